// Features of one reading of a word as a letter sequence: the word, a
// tagging that marks each character "A" (read as part of a word) or "L"
// (spelled), and an abstraction of the word that a grammar rule writes give
// windowed feature strings that the letter-sequence ranker scores. A model
// only fits features spelled exactly as here.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_FEATURE_EXTRACTOR_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_FEATURE_EXTRACTOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace zovoru {
namespace tts {

class LseqFeatureExtractor {
 public:
  LseqFeatureExtractor() = default;

  // Keeps both (not owned); the lexicon may be null. Always true.
  bool Setup(const GrmManager* grm_manager, const Lexicon* lexicon);

  // Appends the features of (word, tagging) to *features: for the word,
  // tagging and abstraction framed by "#", every window of 5, 4, 3 and 2
  // characters as "word:tagging" and "abstract:tagging", then "len:<n>",
  // then, for a mixed tagging, "aswdindict:1" or "aswdindict:0" for the
  // characters tagged "A". False when the lengths differ (ERROR record) or
  // the rule rejects the word.
  bool Extract(const std::string& word, const std::string& tagging,
               const std::string& rule,
               std::vector<std::string>* features) const;

  // The input rewritten through the named rule into *output; false when the
  // rule rejects it or is missing, or no grammar is attached.
  bool Rewrite(const std::string& rule, const std::string& input,
               std::string* output) const;
  // Whether the lexicon knows the spelling; false without a lexicon.
  bool IsInLexicon(const std::string& spelling) const;
  // *output = parts[first] .. parts[end - 1] joined without separators;
  // empty when first >= end. Indexes outside the list are clamped to it.
  static void JoinRange(const std::vector<std::string>& parts, int32_t first,
                        int32_t end, std::string* output);

 private:
  const GrmManager* grm_manager_ = nullptr;  // not owned
  const Lexicon* lexicon_ = nullptr;         // not owned
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_FEATURE_EXTRACTOR_H_
