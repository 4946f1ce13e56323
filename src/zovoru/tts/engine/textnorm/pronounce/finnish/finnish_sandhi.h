// Finnish boundary effects on pronunciation texts ("k a1 . t o0"): boundary
// gemination, the first consonant of the following word (or compound part)
// doubled onto the end of the preceding one, and, between words only, a
// glottal stop "gl" after a word that precedes a vowel. Suffix rules, a
// list of exception words (never selected by a rule) and a list of words
// that always trigger decide which words do.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_H_

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi_rule.pb.h"
#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
#include "zovoru/tts/engine/utterance/word.pb.h"

namespace zovoru {
namespace tts {

class Sandhi {
 public:
  virtual ~Sandhi() = default;
  // Words of an utterance with one text each, changed in place.
  virtual bool ApplyBetweenWords(const std::vector<Word>& words,
                                 std::vector<std::string>* texts,
                                 TextnormDiagnostics* diagnostics) const = 0;
  // The parts of one compound with one text each, changed in place.
  virtual bool ApplyWithinCompound(const Word& word,
                                   const std::vector<std::string>& parts,
                                   std::vector<std::string>* texts,
                                   TextnormDiagnostics* diagnostics) const = 0;
};

class FinnishSandhi : public Sandhi {
 public:
  FinnishSandhi() = default;

  // Reads the rules (a FinnishSandhiRules message, binary or text) and the
  // two word lists (one spelling per line). False after an ERROR record.
  bool Init(FileResource* rules_file, FileResource* exception_words_file,
            FileResource* glottalizing_words_file);

  bool ApplyBetweenWords(const std::vector<Word>& words,
                         std::vector<std::string>* texts,
                         TextnormDiagnostics* diagnostics) const override;
  bool ApplyWithinCompound(const Word& word,
                           const std::vector<std::string>& parts,
                           std::vector<std::string>* texts,
                           TextnormDiagnostics* diagnostics) const override;

  bool IsGlottalizingWord(const std::string& spelling) const;
  bool TriggersGemination(const std::string& spelling,
                          const std::string& text) const;
  bool TriggersGlottalization(const std::string& spelling) const;

  const std::string& name() const { return name_; }

 private:
  void BuildPhonemeClasses();
  bool MatchesGeminationRule(const std::string& spelling,
                             const std::string& text) const;
  bool MatchesGlottalizationRule(const std::string& spelling) const;
  // 0 consonant, 1 vowel, 2 anything else (or no first phoneme).
  int32 FirstPhonemeClass(const std::string& text) const;
  void ApplyToSequence(bool across_words,
                       const std::vector<std::string>& spellings,
                       std::vector<std::string>* texts,
                       TextnormDiagnostics* diagnostics) const;

  std::unordered_map<std::string, int32> phoneme_classes_;
  std::unordered_set<std::string> glottalizing_words_;
  std::unordered_set<std::string> exception_words_;
  FinnishSandhiRules rules_;
  std::string name_ = "finnish_sandhi";
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_SANDHI_H_
