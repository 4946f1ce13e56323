// Lexicon entries for words that no lexicon knows: grapheme-to-phoneme
// conversion, syllabification with one repair pass, the lexicon checker's
// legality test and stress, written into a LexicalWord.
//
//   std::unique_ptr<PronunciationGenerator> generator(
//       PronunciationGenerator::Create(g2p.release(), definitions));
//   LexicalWord word(&phonology.legal_vowels());
//   if (generator != nullptr && generator->Generate("tan", &word)) ...;
//
// Assembled once, then only read: Generate keeps its state local, so one
// generator serves several threads.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_PRON_GENERATION_PRONUNCIATION_GENERATOR_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_PRON_GENERATION_PRONUNCIATION_GENERATOR_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/phonology/analysis/lexicon_checker.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/g2p/g2p.h"
#include "zovoru/tts/engine/phonology/stress/stress_assigner.h"
#include "zovoru/tts/engine/phonology/stress/syllabify.h"

namespace zovoru {
namespace tts {

class PronunciationGenerator {
 public:
  // Takes ownership of the model (may be null: Generate then refuses).
  explicit PronunciationGenerator(G2p* model);
  PronunciationGenerator(const PronunciationGenerator&) = delete;
  PronunciationGenerator& operator=(const PronunciationGenerator&) = delete;
  virtual ~PronunciationGenerator();

  // Copies the definitions and takes ownership of both objects (replacing
  // earlier ones); sets up the checker without its maximal-onset and
  // geminate tests. False after an ERROR record when the checker cannot be
  // set up.
  bool Init(const PhonologyDefinitions& definitions, Syllabify* syllabifier,
            StressAssigner* stress_assigner);
  // The same over a shared record (not copied; not null), which the
  // generator and its checker hold.
  bool Init(std::shared_ptr<const PhonologyDefinitions> definitions,
            Syllabify* syllabifier, StressAssigner* stress_assigner);

  // A generator over the model with a syllabifier and a default stress
  // assigner made from the definitions; null (the model deleted) when any
  // part fails to initialise.
  static PronunciationGenerator* Create(
      G2p* model, const PhonologyDefinitions& definitions);

  // Writes into the word, only on success: spelling id language + ".0" →
  // the spelling before its first "_" without stress marks; pronunciation id
  // locale + ".0" → the generated pronunciation; comment "G2P generated".
  // Stress comes from the marks of stressed_spelling when it has usable
  // ones, else from the stress assigner. False with an ERROR record when the
  // model or the checks fail; false without a record when the model reads
  // no phoneme from the spelling (none of its characters is a grapheme the
  // model knows).
  virtual bool Generate(const std::string& spelling,
                        const std::string& stressed_spelling,
                        LexicalWord* word) const;
  bool Generate(const std::string& spelling, LexicalWord* word) const {
    return Generate(spelling, "", word);
  }

  bool LoadG2pFromFile(const std::string& path, const Phonology& phonology);
  bool LoadG2p(FileResource* file, const Phonology& phonology);

  const Syllabify* syllabifier() const { return syllabifier_.get(); }
  // The path of the model's file, for the records that name it; empty when
  // there is none.
  std::string model_path() const {
    return model_ != nullptr ? model_->path() : std::string();
  }

 private:
  // Never null.
  std::shared_ptr<const PhonologyDefinitions> definitions_;
  std::unique_ptr<G2p> model_;
  std::unique_ptr<Syllabify> syllabifier_;
  std::unique_ptr<StressAssigner> stress_assigner_;
  LexiconChecker checker_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_PRON_GENERATION_PRONUNCIATION_GENERATOR_H_
