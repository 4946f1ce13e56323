// The two error codes of the pipeline engine, in the error space "zovoru".
// They are registered at start-up (tts_error_codes.cc, part of the pipeline
// framework library, which is always linked whole): stages report failures
// while processing with TTS_RUNTIME_ERROR, resource builders and loaders
// report bad parameters and unreadable data with TTS_INITIALIZATION_ERROR.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_TTS_ERROR_CODES_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_TTS_ERROR_CODES_H_

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

constexpr int32 TTS_RUNTIME_ERROR = -79201;
constexpr int32 TTS_INITIALIZATION_ERROR = -79202;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_TTS_ERROR_CODES_H_
