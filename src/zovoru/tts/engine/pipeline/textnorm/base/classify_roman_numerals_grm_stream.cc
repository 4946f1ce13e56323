/*
 * Registers the Roman-numeral stage, so that a stream definition can ask for it by class name.
 */
#include "zovoru/tts/engine/pipeline/textnorm/base/classify_roman_numerals_grm_stream.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

REGISTER_CLASS(ClassifyRomanNumeralsGrmStream);

}  // namespace tts
}  // namespace zovoru
