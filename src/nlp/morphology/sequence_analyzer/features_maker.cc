/*
 * Turns a sentence's candidate analyses and surface forms into one set of feature strings per
 * word. MakeFeatures builds each word's own features once, copies them with a relative position
 * into the sets of the words whose context window reaches them, adds the edge offsets and finally
 * calls the sentence hook. The affix lists and ignored attributes are shared state that the
 * setters change and the const feature methods read, so they have to be set before features are
 * computed.
 */
#include "nlp/morphology/sequence_analyzer/features_maker.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace nlp {
namespace morphology {

void FeaturesMaker::ComputeFeatures(
    const std::vector<WordCandidates>& candidates,
    const std::vector<std::string>& surface_forms, const void* context,
    std::vector<FeatureSet>* output) const {
  output->clear();
  MakeFeatures(candidates, surface_forms, context, output);
}

void FeaturesMaker::ComputeFeatures(
    const void* /*extra*/, const std::vector<WordCandidates>& candidates,
    const std::vector<std::string>& surface_forms, const void* context,
    std::vector<FeatureSet>* output) const {
  ComputeFeatures(candidates, surface_forms, context, output);
}

void FeaturesMaker::MakeFeatures(const std::vector<WordCandidates>& candidates,
                                 const std::vector<std::string>& surface_forms,
                                 const void* context,
                                 std::vector<FeatureSet>* output) const {
  output->clear();
  const int num_tokens = static_cast<int>(candidates.size());
  CHECK_EQ(static_cast<size_t>(num_tokens), surface_forms.size());
  if (num_tokens == 0) return;
  // A separate buffer keeps the unmarked strings, since a word's features are read again for each
  // neighbour with another position suffix.
  std::vector<FeatureSet> word_features(num_tokens);
  for (int i = 0; i < num_tokens; ++i) {
    AddWordFeatures(candidates[i], surface_forms[i], &word_features[i]);
  }
  output->resize(num_tokens);
  for (int i = 0; i < num_tokens; ++i) {
    FeatureSet& out = (*output)[i];
    // Positions count from 1 at the start and from -1 backwards at the end. The feature appears
    // only when one edge is nearer than max_offset_, and the farther side is clamped. With ten
    // words and max_offset_ 5, index 3 gives 4,-5, index 4 (5 and -6) gives nothing, and index 6
    // gives 5,-4.
    if (i + 1 < max_offset_ || i - num_tokens > -max_offset_) {
      out.insert(StringPrintf("Offset:%d,%d", std::min(i + 1, max_offset_),
                              std::max(i - num_tokens, -max_offset_)));
    }
    for (int j = i - left_context_; j <= i + right_context_; ++j) {
      if (j < 0 || j >= num_tokens) continue;
      const std::string suffix = StringPrintf(":%d", j - i);
      for (const std::string& f : word_features[j]) out.insert(f + suffix);
    }
  }
  // Strings added by the hook get no position suffix here, and an empty sentence returns before
  // reaching it.
  AddSentenceFeatures(candidates, surface_forms, context, output);
}

void FeaturesMaker::AddWordFeatures(const WordCandidates& candidates,
                                    const std::string& surface_form,
                                    FeatureSet* features) const {
  features->clear();
  AddAnalysisFeatures(candidates, features);
  AddSurfaceFeatures(surface_form, features);
}

void FeaturesMaker::AddAnalysisFeatures(const WordCandidates& candidates,
                                        FeatureSet* features) const {
  const size_t n = candidates.size();
  std::map<std::string, size_t> name_counts;
  std::map<std::pair<std::string, std::string>, size_t> pair_counts;
  for (const AttributeMap& candidate : candidates) {
    const auto pos_it = candidate.find(kPosKey);
    const std::string pos = pos_it == candidate.end() ? "" : pos_it->second;
    for (const auto& entry : candidate) {
      if (IsIgnoredAttribute(entry.first)) continue;
      // Values are qualified by the candidate's POS, as in case:noun:nom. An ignored POS still
      // serves as this qualifier.
      const std::string marked = pos.empty() || entry.first == kPosKey
                                     ? entry.second
                                     : pos + ":" + entry.second;
      ++name_counts[entry.first];
      ++pair_counts[{entry.first, marked}];
    }
  }
  // A count equal to n means that all candidates agree: for noun/nom and noun/acc, n is 2, so
  // POS:noun gets :ONLY while each case value, counted once, does not.
  for (const auto& pair : pair_counts) {
    std::string feature = pair.first.first + ":" + pair.first.second;
    if (pair.second == n) feature += ":ONLY";
    features->insert(feature);
  }
  // An attribute that some candidates have and others lack yields its bare name, such as case: for
  // an adverb beside a noun with a case.
  for (const auto& name : name_counts) {
    if (name.second < n) features->insert(name.first + ":");
  }
}

void FeaturesMaker::AddSurfaceFeatures(const std::string& surface_form,
                                       FeatureSet* features) const {
  const std::string& s = surface_form;
  features->insert("Lex:" + s);
  // Lengths are bytes and run downwards, so the longest listed prefix wins. Stopping at 1 keeps
  // the unsigned counter from wrapping and skips the loop for an empty word or list.
  for (size_t len = std::min<size_t>(longest_prefix_, s.size()); len >= 1;
       --len) {
    const std::string prefix = s.substr(0, len);
    if (prefixes_.count(prefix) != 0) {
      features->insert("SurfacePre:" + prefix);
      break;
    }
  }
  for (size_t len = std::min<size_t>(longest_suffix_, s.size()); len >= 1;
       --len) {
    const std::string suffix = s.substr(s.size() - len);
    if (suffixes_.count(suffix) != 0) {
      features->insert("SurfaceSuf:" + suffix);
      break;
    }
  }
  // The all_ flags stay true for an empty word, so they are consulted only after the matching any_
  // flag. Bytes from 0x80 up are neither letter nor digit here.
  bool ascii = true, any_letter = false, all_letters = true, any_digit = false,
       all_digits = true;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) ascii = false;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    any_letter = any_letter || letter;
    all_letters = all_letters && letter;
    any_digit = any_digit || digit;
    all_digits = all_digits && digit;
  }
  std::string feature = ascii ? "Ascii" : "Utf8";
  if (any_letter) feature += all_letters ? ",LatinOnly" : ",Latin";
  if (any_digit) feature += all_digits ? ",DigitsOnly" : ",Digits";
  if (feature != "Utf8") features->insert(feature);
}

// The longest length is recomputed with the set, because AddSurfaceFeatures tries no prefix longer
// than this.
void FeaturesMaker::SetPrefixes(const std::vector<std::string>& prefixes) {
  longest_prefix_ = 0;
  prefixes_.clear();
  for (const std::string& p : prefixes) {
    prefixes_.insert(p);
    longest_prefix_ = std::max<uint32>(longest_prefix_, p.size());
  }
}

void FeaturesMaker::SetSuffixes(const std::vector<std::string>& suffixes) {
  longest_suffix_ = 0;
  suffixes_.clear();
  for (const std::string& s : suffixes) {
    suffixes_.insert(s);
    longest_suffix_ = std::max<uint32>(longest_suffix_, s.size());
  }
}

void FeaturesMaker::AddIgnoredAttribute(const std::string& name) {
  ignored_attributes_.insert(name);
}

bool FeaturesMaker::IsIgnoredAttribute(const std::string& name) const {
  return ignored_attributes_.count(name) != 0;
}

}  // namespace morphology
}  // namespace nlp
