// Segmentation of text written without blanks between words into the
// fewest lexicon words: a best-path search over each chunk in which every
// lexicon word costs 1 and every character outside the lexicon 1000.
// Characters that cannot start a word join the unit before them, characters
// that cannot end one take the next along; before segmenting, selected
// blanks between phrases can become a pause mark (space-to-comma).
//
//   WordUnigramSegmenter segmenter;
//   if (!segmenter.Init(params, &lexicon)) ...;  // ERROR record
//   if (!segmenter.Apply(&utterance)) ...;
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_WORD_UNIGRAM_SEGMENTER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_WORD_UNIGRAM_SEGMENTER_H_

#include <memory>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_params.pb.h"
#include "zovoru/tts/engine/textnorm/segmenters/segmenter_util.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// Turns the last blank of selected runs of blanks into a pause mark.
class SpaceToComma {
 public:
  SpaceToComma() = default;

  // Inactive unless the parameters' space_to_comma says is_active.
  void Init(const SegmenterParams& params);
  void Apply(std::string* text) const;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  int min_phrase_length_ = 0;
  std::unique_ptr<RE2> no_comma_after_;
  std::unique_ptr<RE2> no_comma_before_;
  std::unique_ptr<RE2> one_char_words_;
  int max_abbreviation_length_ = 0;
  std::string emit_for_pause_;
};

class WordUnigramSegmenter {
 public:
  WordUnigramSegmenter() = default;

  // False (ERROR record) when a class pattern did not compile, without a
  // lexicon or when the lexicon's longest spelling is 0 or less.
  bool Init(const SegmenterParams& params, const Lexicon* lexicon);

  // Rewrites the say texts; false (ERROR record) without a lexicon or when a
  // chunk cannot be divided.
  bool Apply(Utterance* utterance) const;

  // Exposed for tests.
  std::vector<std::string> GroupUnits(
      const std::vector<std::string>& characters) const;
  bool SegmentChunk(const std::string& chunk, std::string* out) const;

 private:
  const Lexicon* lexicon_ = nullptr;  // not owned
  SegmenterPatterns patterns_;
  int longest_ = 0;
  // Compiled once from the parameters' texts; null (matching nothing) for
  // an empty text or one that does not compile.
  std::unique_ptr<RE2> no_start_chars_;
  std::unique_ptr<RE2> no_end_chars_;
  SpaceToComma space_to_comma_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_SEGMENTERS_WORD_UNIGRAM_SEGMENTER_H_
