// Pronunciation of Japanese words. Every word already carries its reading
// in its id ("はし_1": hiragana reading, "_", accent position; or the bare
// reading, accent 0): the reading is cut into morae (one syllable each) and
// every mora into phonemes through the mora phonemes table. A long-vowel
// mark takes the long vowel of the mora before it ("かー": か, あー). The
// accent position goes into the word's `pitch_accent`, the id keeps the
// bare reading, and the syllables get their Japanese pitch-accent data.
//
//   MoraPhonemesTable table;  // LoadMoraPhonemesTable
//   JapanesePronounce pronounce;
//   pronounce.Setup(&phonology, table);
//   pronounce.Apply(&utterance, /*diagnostics=*/false);
//
// After Setup the algorithm is only read; Apply may run on several threads.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_H_

#include <re2/re2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese/japanese_pronounce_resource_params_util.h"
#include "zovoru/tts/engine/textnorm/japanese/base/chunk_splitter.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

namespace zovoru {
namespace tts {

class MoraSplitter {
 public:
  explicit MoraSplitter(const MoraPhonemesTable& table);

  // The reading cut into table morae (longest match; one character where
  // no mora starts). Nothing for a null list.
  void SplitIntoMorae(const std::string& reading,
                      std::vector<std::string>* morae) const;
  // Every "ー" after the first mora becomes the long-vowel mora of the mora
  // before it, or "sil" when none fits.
  void ResolveLongVowelMarks(std::vector<std::string>* morae) const;
  // The mora's phoneme names ("sil" for "ー" and "sil"); false (ERROR
  // record for an unknown mora) when it has none.
  bool GetMoraPhonemes(const std::string& mora,
                       std::vector<std::string>* phonemes) const;

 private:
  MoraPhonemesTable table_;
  std::vector<std::pair<std::unique_ptr<RE2>, std::string>> rules_;
  std::unique_ptr<japanese::ChunkSplitter> chunk_splitter_;
};

class JapanesePronounceUtil {
 public:
  // "reading_digits" or a bare valid reading (accent 0); false with an
  // ERROR record otherwise.
  static bool GetPronunciationAndAccent(const std::string& word_id,
                                        std::string* reading, int* accent);
};

class JapanesePronounce : public Pronounce {
 public:
  JapanesePronounce() : Pronounce("japanese_pronounce") {}
  ~JapanesePronounce() override = default;

  // Builds the splitter over the table (copied) and keeps the phonology
  // (not owned). True.
  bool Setup(const Phonology* phonology, const MoraPhonemesTable& table);

  // Adds a syllable per mora and its phonemes under every word. An
  // utterance that already has phonemes is left as it is (true). False
  // before Setup, for a word id that is no reading, and for a reading that
  // gives no morae.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

 private:
  bool AddSyllables(Utterance* utterance) const;
  void AddPhonemes(Utterance* utterance) const;

  std::unique_ptr<MoraSplitter> splitter_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_JAPANESE_JAPANESE_PRONOUNCE_H_
