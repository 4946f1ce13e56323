// Greedy segmentation of text written without blanks between words: at each
// position the longest run of characters that the lexicon spells, else one
// character; from the start of each chunk or, when configured, from its
// end. The say texts of an utterance are rewritten with single blanks
// between the words of the scripts concerned.
//
//   MaximumMatchingSegmenter segmenter;
//   if (!segmenter.Init(params, &lexicon)) ...;  // ERROR record
//   segmenter.Apply(&utterance);
//
// After Init the object is only read, so one segmenter serves every
// pipeline.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_MAXIMUM_MATCHING_SEGMENTER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_MAXIMUM_MATCHING_SEGMENTER_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_params.pb.h"
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_util.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class MaximumMatchingImpl {
 public:
  MaximumMatchingImpl() = default;

  // Keeps the lexicon (not owned) and the direction. False (ERROR record)
  // without a lexicon or when its longest spelling is 0 or less.
  bool Init(bool right_to_left, const Lexicon* lexicon);

  // The words of the characters (one string per character).
  std::vector<std::string> Segment(
      const std::vector<std::string>& characters) const;

 private:
  const Lexicon* lexicon_ = nullptr;  // not owned
  int longest_ = 0;
  bool right_to_left_ = false;
};

class MaximumMatchingSegmenter {
 public:
  MaximumMatchingSegmenter() = default;

  // Reads only maximum_matching_right_to_left.
  bool Init(const SegmenterParams& params, const Lexicon* lexicon);

  // Rewrites the say texts. Always true.
  bool Apply(Utterance* utterance) const;

 private:
  void SegmentChunk(const std::string& chunk, std::string* out) const;

  SegmenterPatterns patterns_;
  MaximumMatchingImpl impl_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_MAXIMUM_MATCHING_SEGMENTER_H_
