/*
 * Registers the English pronunciation stage so that pipeline configurations can name it.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/english_pronounce_stream.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

REGISTER_CLASS(EnglishPronounceStream);

}  // namespace tts
}  // namespace zovoru
