/*
 * Derives a word's pronunciation from its spelling by running a G2p model and then shaping its
 * phonemes in stages: syllabify, check, repair once if the check objects, assign stress, store.
 * One shared, read-only definitions record serves the checker and, when Create is used, the
 * syllabifier and stress assigner too. Create assembles a generator with those parts ready, while
 * LoadG2p or LoadG2pFromFile fills the model separately. Generate refuses to run until a model and
 * both parts are present.
 */
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"

namespace zovoru {
namespace tts {

// definitions_ starts as an empty record rather than null. Generate still refuses until Init has
// supplied the parts.
PronunciationGenerator::PronunciationGenerator(G2p* model)
    : definitions_(std::make_shared<const PhonologyDefinitions>()),
      model_(model) {}

PronunciationGenerator::~PronunciationGenerator() = default;

bool PronunciationGenerator::Init(const PhonologyDefinitions& definitions,
                                  Syllabify* syllabifier,
                                  StressAssigner* stress_assigner) {
  auto copy = std::make_shared<PhonologyDefinitions>(definitions);
  DropUnknownFields(copy.get());
  return Init(std::shared_ptr<const PhonologyDefinitions>(std::move(copy)),
              syllabifier, stress_assigner);
}

// Takes ownership of both raw pointers, even when it returns false, so the caller must not delete
// them. They have to be initialized beforehand, as nothing here does it.
bool PronunciationGenerator::Init(
    std::shared_ptr<const PhonologyDefinitions> definitions,
    Syllabify* syllabifier, StressAssigner* stress_assigner) {
  definitions_ = std::move(definitions);
  syllabifier_.reset(syllabifier);
  stress_assigner_.reset(stress_assigner);
  if (!checker_.InitShared(definitions_)) {
    LOG(ERROR) << "Failed to initialize lexicon checker";
    return false;
  }
  // With these checks off, neither can send a generated pronunciation to repair or get it
  // rejected.
  checker_.set_check_max_onset(false);
  checker_.set_check_geminates(false);
  return true;
}

// The parts are held by unique_ptr until Init takes them, so a failed step frees what was built
// and returns null. On success the caller owns the generator.
PronunciationGenerator* PronunciationGenerator::Create(
    G2p* model, const PhonologyDefinitions& definitions) {
  std::unique_ptr<PronunciationGenerator> generator(
      new PronunciationGenerator(model));
  // One copy of the record for the generator and its parts.
  auto copy = std::make_shared<PhonologyDefinitions>(definitions);
  DropUnknownFields(copy.get());
  const std::shared_ptr<const PhonologyDefinitions> shared(std::move(copy));
  std::unique_ptr<Syllabify> syllabifier(new Syllabify);
  if (!syllabifier->Init(shared)) {
    LOG(ERROR) << "Failed to initialize the syllabifier";
    return nullptr;
  }
  std::unique_ptr<DefaultStressAssigner> stress(new DefaultStressAssigner);
  if (!stress->Init(shared)) {
    LOG(ERROR) << "Failed to initialize the stress assigner";
    return nullptr;
  }
  if (!generator->Init(shared, syllabifier.release(), stress.release())) {
    return nullptr;
  }
  return generator.release();
}

bool PronunciationGenerator::LoadG2pFromFile(const std::string& path,
                                             const Phonology& phonology) {
  return model_ != nullptr && model_->LoadFromFile(path, phonology);
}

bool PronunciationGenerator::LoadG2p(FileResource* file,
                                     const Phonology& phonology) {
  return model_ != nullptr && model_->Load(file, phonology);
}

bool PronunciationGenerator::Generate(const std::string& spelling,
                                      const std::string& stressed_spelling,
                                      LexicalWord* word) const {
  if (model_ == nullptr || syllabifier_ == nullptr ||
      stress_assigner_ == nullptr) {
    LOG(ERROR) << "Tried to call unitialized PronunciationGenerator";
    return false;
  }
  // Cuts the spelling at its first underscore: "lead_noun" becomes "lead", and a spelling without
  // one stays whole because find returns npos.
  const std::string base = spelling.substr(0, spelling.find('_'));
  const std::string cleaned =
      RemoveStressMarks(base, definitions_->spelling_stress_mark(),
                        definitions_->spelling_secondary_stress_mark());

  LexicalPronunciation pronunciation(syllabifier_->shared_legal_vowels());
  std::vector<std::string> phonemes;
  if (!model_->Generate(cleaned, &phonemes)) return false;
  // Nothing of the spelling that the model reads (a symbol, a word of
  // another script): no pronunciation, and no record either, since that is
  // no fault; the caller says what becomes of the word.
  if (phonemes.empty()) return false;
  syllabifier_->SyllabifyPhonemes(phonemes, /*allow_foreign=*/true,
                                  &pronunciation);
  LexiconChecker::Reports reports =
      checker_.CheckPronunciation(pronunciation, nullptr, true);
  if (!reports.empty()) {
    // One repair pass with legalizing vowels.
    phonemes = syllabifier_->LegalizePhonemes(phonemes, /*allow_foreign=*/true);
    pronunciation.Clear();
    syllabifier_->SyllabifyPhonemes(phonemes, /*allow_foreign=*/true,
                                    &pronunciation);
    reports = checker_.CheckPronunciation(pronunciation, nullptr, true);
    if (!reports.empty()) {
      LOG(ERROR) << "G2P produced an illegal pronunciation!";
      for (const LexiconReport& report : reports) {
        LOG(ERROR) << StringPrintf(
            "\tpronunciation error: %s [%s] found in "
            "/%s/\n",
            report.description().c_str(), report.part().c_str(),
            pronunciation.ToString().c_str());
      }
      return false;
    }
  }
  // Stress marked in the spelling wins; the assigner runs only when ApplySpellingStress returns
  // false. This follows the legality checks because a repair rebuilds the whole pronunciation and
  // would discard stress set earlier.
  if (!ApplySpellingStress(*definitions_, stressed_spelling, &pronunciation) &&
      !stress_assigner_->AssignStress(pronunciation, cleaned, &pronunciation)) {
    // A pronunciation without stress would reach the lexicon with stress -1.
    LOG(ERROR) << "Failed to assign stress to the pronunciation of " << cleaned;
    return false;
  }
  // The word is touched only from here on, so each failure above leaves it as it was. The spelling
  // stored is the cleaned one, without stress marks or the part from the underscore.
  word->set_spelling(definitions_->language() + ".0", cleaned);
  word->set_pronunciation(syllabifier_->locale() + ".0", pronunciation);
  word->set_comment("G2P generated");
  return true;
}

}  // namespace tts
}  // namespace zovoru
