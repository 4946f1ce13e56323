/*
 * Registers both segmenter builders and both stages with the class registry, so that pipeline
 * definitions can name them.
 */
#include "zovoru/tts/engine/pipeline/textnorm/segmenters/segmenter_streams.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

REGISTER_CLASS(MaximumMatchingSegmenterResourceBuilder);
REGISTER_CLASS(WordUnigramSegmenterResourceBuilder);
REGISTER_CLASS(MaximumMatchingSegmenterStream);
REGISTER_CLASS(WordUnigramSegmenterStream);

}  // namespace tts
}  // namespace zovoru
