// Stress of generated pronunciations: from stress marks written in the
// spelling (ApplySpellingStress, over the marks that the phonology's
// spelling-stress functions find), or by the language's rule
// (DefaultStressAssigner): primary-marking vowels, orthographic stress
// letters, pronunciation-initial or -final triggers, else the first
// stressable vowel.
//
// Stress values: -1 not set, 0 unstressed, 1 primary, 2 secondary; in the
// text form of a pronunciation the value is a digit behind the vowel.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_STRESS_ASSIGNER_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_STRESS_ASSIGNER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"

namespace zovoru {
namespace tts {

class StressAssigner {
 public:
  StressAssigner() = default;
  StressAssigner(const StressAssigner&) = delete;
  StressAssigner& operator=(const StressAssigner&) = delete;
  virtual ~StressAssigner() = default;

  // The base rule: the output is a copy of the input whose first syllable
  // has stress 1 and every other syllable stress 2. Input and output may be
  // the same object. Always true.
  virtual bool AssignStress(const LexicalPronunciation& input,
                            const std::string& spelling,
                            LexicalPronunciation* output) const;
};

class DefaultStressAssigner : public StressAssigner {
 public:
  DefaultStressAssigner() = default;
  ~DefaultStressAssigner() override = default;

  // Builds the assigner's own phonology and its vowel tables; false when the
  // definitions do not make a phonology.
  bool Init(const PhonologyDefinitions& definitions);
  // The same over a shared record (not copied); not null.
  bool Init(std::shared_ptr<const PhonologyDefinitions> definitions);

  // The rule on the pronunciation's text form; the output is left untouched
  // on failure. Input and output may be the same object.
  bool AssignStress(const LexicalPronunciation& input,
                    const std::string& spelling,
                    LexicalPronunciation* output) const override;
  bool AssignStressToText(const std::string& text, const std::string& spelling,
                          std::string* output) const;
  bool AssignStressToText(const std::string& text, std::string* output) const {
    return AssignStressToText(text, "", output);
  }
  // The rule itself, on tokens (phonemes and "." syllable separators).
  bool AssignStressToTokens(const std::vector<std::string>& tokens,
                            const std::string& spelling,
                            std::vector<std::string>* output) const;

 private:
  // The vowel tables from phonology_.
  bool Setup();
  // The syllable (from 1) that takes the primary stress, 0 for none.
  int FindTargetSyllable(const std::vector<std::string>& tokens,
                         const std::string& spelling,
                         const std::vector<bool>& flags, int num_syllables,
                         const std::string& text, const std::string& joined,
                         std::vector<std::string>* working, bool* ok) const;

  Phonology phonology_;
  std::set<int> stress_values_;
  std::set<std::string> stressable_vowels_;
  std::set<std::string> unstressed_vowels_;
  std::set<std::string> stress_letters_;
  std::set<std::string> primary_marking_vowels_;
  std::string primary_mark_ = "1";
  std::string secondary_mark_ = "2";
  std::string unstressed_mark_;
};

// Stress from the spelling's marks: every syllable 0, the primary-marked one
// 1, secondary-marked ones 2. False (stress unchanged) when the spelling has
// no usable primary mark or two of them; false with every syllable at 0
// when a mark's syllable does not exist.
bool ApplySpellingStress(const PhonologyDefinitions& definitions,
                         const std::string& spelling,
                         LexicalPronunciation* pronunciation);

// Undoes vowel reduction in a syllable that the spelling marks stressed.
void RestoreStressedVowel(const PhonologyDefinitions& definitions,
                          const std::string& vowel_letter, int syllable_index,
                          LexicalPronunciation* pronunciation);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_STRESS_ASSIGNER_H_
