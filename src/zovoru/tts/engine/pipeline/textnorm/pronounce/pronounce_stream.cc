#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

REGISTER_CLASS(PronounceStream);

}  // namespace tts
}  // namespace zovoru
