/*
 * Describes one tagging of a word as a list of strings whose weights a linear model can add up.
 * Extract lines up the word, its tagging and the grammar's abstraction character by character,
 * emits overlapping windows over them, and closes with the length and, for mixed taggings, a
 * lexicon test. The three sequences must have equal length, and this is checked before anything is
 * appended, so a failed call leaves the caller's list as it was.
 */
#include "zovoru/tts/engine/textnorm/lseq/lseq_feature_extractor.h"

#include "base/logging.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {

bool LseqFeatureExtractor::Setup(const GrmManager* grm_manager,
                                 const Lexicon* lexicon) {
  grm_manager_ = grm_manager;
  lexicon_ = lexicon;
  return true;
}

bool LseqFeatureExtractor::Extract(const std::string& word,
                                   const std::string& tagging,
                                   const std::string& rule,
                                   std::vector<std::string>* features) const {
  // The frame marks let windows at the edges differ from the same characters inside a word, and
  // they keep n at 2 or more, so n - 2 below cannot wrap around.
  const std::vector<std::string> w = SplitUtf8Characters("#" + word + "#");
  const std::vector<std::string> t = SplitUtf8Characters("#" + tagging + "#");
  if (w.size() != t.size()) {
    LOG(ERROR) << "Size mismatch between utf8_word [" << w.size()
               << "] and utf8_tagging [" << t.size() << "].";
    return false;
  }
  std::string abstract;
  if (!Rewrite(rule, word, &abstract)) return false;
  const std::vector<std::string> a = SplitUtf8Characters("#" + abstract + "#");
  if (a.size() != w.size()) {
    LOG(ERROR) << "Size mismatch between utf8_word [" << w.size()
               << "] and utf8_abstract [" << a.size() << "].";
    return false;
  }
  const size_t n = w.size();
  for (size_t s = 0; s < n; ++s) {
    // For "ab" tagged "LA", n is 4 and the windows at s = 0 are "#ab#:#LA#", "#ab:#LA" and
    // "#a:#L"; size 5 is skipped as too long.
    for (size_t k = 5; k >= 2; --k) {
      if (s + k > n) continue;
      std::string word_window, abstract_window, tagging_window;
      const int32_t first = static_cast<int32_t>(s);
      const int32_t end = static_cast<int32_t>(s + k);
      JoinRange(w, first, end, &word_window);
      JoinRange(a, first, end, &abstract_window);
      JoinRange(t, first, end, &tagging_window);
      features->push_back(word_window + ":" + tagging_window);
      features->push_back(abstract_window + ":" + tagging_window);
    }
  }
  features->push_back("len:" + std::to_string(n - 2));
  std::string aswd;
  size_t count = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (t[i] == "A") {
      aswd += w[i];
      ++count;
    }
  }
  // A uniform tagging has no separate word part to look up. For "xyznews" tagged "LLLAAAA" the
  // count is 4 of 7 and "news" is looked up.
  if (count > 0 && count < n - 2) {
    features->push_back(IsInLexicon(aswd) ? "aswdindict:1" : "aswdindict:0");
  }
  return true;
}

bool LseqFeatureExtractor::Rewrite(const std::string& rule,
                                   const std::string& input,
                                   std::string* output) const {
  if (grm_manager_ == nullptr || output == nullptr) return false;
  return grm_manager_->RewriteBytes(rule, input, output, "");
}

bool LseqFeatureExtractor::IsInLexicon(const std::string& spelling) const {
  return lexicon_ != nullptr && lexicon_->HasSpelling(spelling);
}

void LseqFeatureExtractor::JoinRange(const std::vector<std::string>& parts,
                                     int32_t first, int32_t end,
                                     std::string* output) {
  output->clear();
  // Tested before clamping; a start beyond the list passes this test but gives an empty result, as
  // the loop does not run.
  if (first >= end) return;
  const int32_t size = static_cast<int32_t>(parts.size());
  if (first < 0) first = 0;
  if (end > size) end = size;
  for (int32_t i = first; i < end; ++i) *output += parts[i];
}

}  // namespace tts
}  // namespace zovoru
