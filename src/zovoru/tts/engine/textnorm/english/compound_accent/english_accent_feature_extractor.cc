/*
 * Turns a sequence of words, with their lemmas and part-of-speech tags, into string features for
 * one accent pattern. The constructor indexes the thesaurus data, and the const methods then only
 * read those tables. Extract() takes the lemmas and the pattern as given; LemmaForNoun() and
 * ComputeAccentPattern() yield strings of those kinds.
 */
#include "zovoru/tts/engine/textnorm/english/compound_accent/english_accent_feature_extractor.h"

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace zovoru {
namespace tts {

EnglishAccentFeatureExtractor::EnglishAccentFeatureExtractor(
    const ThesaurusFeatures& thesaurus) {
  // A lemma that occurs in several entries keeps all their features, in input order.
  for (const LemmaFeature& entry : thesaurus.lemma_features()) {
    lemma_features_[entry.lemma()].push_back(entry.feature());
  }
  for (const std::string& combination : thesaurus.good_feature_combinations()) {
    good_combinations_.insert(combination);
  }
  for (const NounToLemma& entry : thesaurus.noun_to_lemmas()) {
    noun_lemmas_.emplace(entry.noun(), entry.lemma());  // the first one stays
  }
}

std::string EnglishAccentFeatureExtractor::ComputeAccentPattern(int position,
                                                                int length) {
  // A length of zero or less fails for every position, so the casts below never see a negative
  // number.
  CHECK(position > -1 && position < length)
      << "EnglishAccentFeatureExtractor::ComputeAccentPattern(): "
      << "accent position must be greater than -1 and less than the "
      << "number of words";
  // Position 1 of length 3 gives "010".
  std::string pattern(static_cast<size_t>(length), '0');
  pattern[static_cast<size_t>(position)] = '1';
  return pattern;
}

std::vector<std::string> EnglishAccentFeatureExtractor::Extract(
    const std::vector<std::string>& words,
    const std::vector<std::string>& lemmas,
    const std::vector<std::string>& pos_tags,
    const std::string& pattern) const {
  const size_t words_size = words.size();
  CHECK(words_size == lemmas.size())
      << "EnglishAccentFeatureExtractor::Extract(): "
      << "words vector must be the same size as the lemmas vector.";
  CHECK(words_size == pos_tags.size())
      << "EnglishAccentFeatureExtractor::Extract(): "
      << "words vector must be the same size as the pos_tags vector.";
  std::vector<std::string> output, second_to_last, last;
  const int n = static_cast<int>(words_size);
  for (int i = 0; i < n; ++i) {
    // Distance from the end: three words get 3, 2, 1, so the final word has the same number
    // whatever the length.
    const int d = n - i;
    // The length feature counts bytes of the lemma, not characters.
    std::vector<std::string> unit = {
        words[i] + "@word", lemmas[i] + "@lemma", pos_tags[i] + "@pos",
        StringPrintf("%d", static_cast<int>(lemmas[i].size())) + "@length"};
    auto thesaurus = lemma_features_.find(lemmas[i]);
    if (thesaurus != lemma_features_.end()) {
      unit.insert(unit.end(), thesaurus->second.begin(),
                  thesaurus->second.end());
    }
    for (const std::string& feature : unit) {
      // The last word "dog" with pattern "01" gives "dog@word:1:01".
      output.push_back(
          StringPrintf("%s:%d:%s", feature.c_str(), d, pattern.c_str()));
      if (d == 2) second_to_last.push_back(feature);
      if (d == 1) last.push_back(feature);
    }
  }
  // A single word leaves second_to_last empty, so no pairs arise.
  for (const std::string& a : second_to_last) {
    for (const std::string& b : last) {
      // The lookup key ends in ":X:" and lacks the pattern, so one listed combination serves every
      // pattern.
      const std::string pairing =
          StringPrintf("%s^%s:X:", a.c_str(), b.c_str());
      if (good_combinations_.count(pairing) > 0) {
        output.push_back(pairing + pattern);
      }
    }
  }
  return output;
}

std::string EnglishAccentFeatureExtractor::LemmaForNoun(
    const std::string& noun) const {
  // Only ASCII capitals change, so table keys must be in that lowered form to match.
  std::string lowered = noun;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto found = noun_lemmas_.find(lowered);
  return found == noun_lemmas_.end() ? lowered : found->second;
}

}  // namespace tts
}  // namespace zovoru
