// The tokenizer of Japanese voices. It keeps the say walk of TokenizerGrm
// and replaces its Tokenize: the input texts are normalized, joined and cut
// into words by the morphological analyzer's segmenter. An ordinary word
// becomes one WORD token with its reading ("reading_accent" in `wordid`,
// the reading in `spelling`) and its part of speech in `user_features`.
// Runs of numbers, symbols, unknown words and Latin words without a reading
// are joined again and tokenized by the grammar rule "TOKENIZE", so that
// numbers and units are classified by the grammar; a number followed by a
// counter or a unit is marked for the grammar with " COUNTER_SUFFIX_CONTEXT".
// Readings given in the markup are forced onto the segmenter.
//
//   JapaneseTokenizerYarlo tokenizer;
//   if (!tokenizer.Init(&grammar, dataset_bytes)) ...;
//   tokenizer.Apply(&utterance, /*diagnostics=*/false);
//
// The tokenizer keeps its own copy of the data set. After Init it is only
// read; calls into the shared segmenter are serialized by a lock.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_YARLO_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_YARLO_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/tokenizer/segment_types.h"
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/tokenizer_grm.h"

namespace zovoru {
namespace tts {

class JapaneseTokenizerYarlo : public TokenizerGrm {
 public:
  // Most bytes handed to the segmenter in one call; longer texts are
  // segmented in pieces that end at input-record boundaries.
  static constexpr size_t kMaxSegmentBytes = 65535;

  JapaneseTokenizerYarlo() : TokenizerGrm("japanese_tokenizer_yarlo") {}
  ~JapaneseTokenizerYarlo() override;

  using TokenizerGrm::Init;
  // Copies the data set and builds the segmenter on the copy (ERROR "Failed
  // to initialize Yarlo segmenter." and false), then requires the rule
  // "TOKENIZE". A second call keeps the first data set and segmenter.
  bool Init(const GrmManager* grm_manager, const std::vector<char>& dataset);

  // See the file comment. False for a null utterance, a record whose text
  // alone is longer than kMaxSegmentBytes, a text the segmenter refuses,
  // and batched records of a say with voice morphing.
  bool Tokenize(const std::vector<japanese::InputText>& inputs,
                Utterance* utterance,
                TextnormDiagnostics* diagnostics) const override;

  // One segmenter input: text and constraints of consecutive records.
  struct SegmenterInput {
    std::string text;
    std::vector<yarlo::SegmentHint> constraints;
  };
  // The normalized texts of the records, joined, with their constraints
  // (a given reading covers its whole record), cut into pieces of at most
  // kMaxSegmentBytes at record boundaries. False (ERROR record) when one
  // record alone is longer.
  static bool BuildSegmenterInput(
      const std::vector<japanese::InputText>& inputs,
      std::vector<SegmenterInput>* pieces);
  // Word-boundary constraints inside one normalized text: digit runs and
  // Latin words stay whole, a digit run ends before a non-digit, a small
  // kana or ー never starts a word after kana.
  static void GetCharacterConstraints(const std::string& text,
                                      std::vector<yarlo::SegmentHint>* hints);
  // 行 after a proper noun (or after a proper noun and a noun) is read ゆき.
  static void FixYukiReading(std::vector<yarlo::SegmentedWord>* words);
  // The word's hiragana reading and accent type, from its reading or, for
  // a kana surface, from the surface.
  static bool GetReading(const yarlo::SegmentedWord& word, std::string* reading,
                         int* accent);
  // Whether the word goes to a grammar run.
  static bool NeedsGrammar(const yarlo::SegmentedWord& word);

  // The one part of speech the segmenter gives the text alone.
  bool LookupPartOfZovoru(const std::string& name, std::string* pos) const;

 private:
  bool Segment(const std::string& text,
               const std::vector<yarlo::SegmentHint>& hints,
               std::vector<yarlo::SegmentedWord>* words) const;
  void AddWordToken(const yarlo::SegmentedWord& word, Utterance* utterance,
                    TextnormDiagnostics* diagnostics) const;
  void TokenizeWithGrammar(const std::vector<yarlo::SegmentedWord>& run,
                           const yarlo::SegmentedWord* following,
                           Utterance* utterance,
                           TextnormDiagnostics* diagnostics) const;

  std::unique_ptr<yarlo::tts::JapaneseSegmenter> segmenter_;
  // The data set, 4-byte aligned, alive as long as the segmenter.
  std::vector<uint32_t> dataset_;
  mutable std::mutex segmenter_mutex_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_YARLO_H_
