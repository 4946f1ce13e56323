/*
 * Ties each of the two TTS error numbers to its space, its name and a message prefix through
 * namespace-scope constants, so constructing them does the registering and no function has to be
 * called.
 */
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"

#include "zovoru/common/error_code.h"

namespace zovoru {
namespace tts {
namespace {

const ErrorCodeRegistration kRegisterTtsRuntimeError("zovoru",
                                                     "TTS_RUNTIME_ERROR",
                                                     TTS_RUNTIME_ERROR,
                                                     "TTS runtime error: ");
const ErrorCodeRegistration kRegisterTtsInitializationError(
    "zovoru", "TTS_INITIALIZATION_ERROR", TTS_INITIALIZATION_ERROR,
    "TTS initialization error: ");

}  // namespace
}  // namespace tts
}  // namespace zovoru
