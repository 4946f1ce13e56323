/*
 * Finds tokens that a grammar rule can rewrite as Roman numerals and turns them into ordinals,
 * years, digits or cardinals when a configured context word stands close enough. Setup must
 * succeed before Apply, because it sorts the forms of the context words into index_ and works out
 * how far a search may reach. For each numeral, ClassifyByContext walks outwards over the
 * neighbours, and MatchContextWord looks each one up and rewrites the numeral at the first fit. A
 * numeral without a fitting context word stays as it was.
 */
#include "zovoru/tts/engine/textnorm/base/classify_roman_numerals.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"

namespace zovoru {
namespace tts {
namespace {

const char kRomanNumeralRule[] = "ROMAN_NUMERAL";
const char kFeaturesRule[] = "MORPHOSYNTACTIC_FEATURES";

// Appends `feature` to the record's feature string, with "," when the
// record already has one (even an empty one).
template <typename Record>
void AddMorphosyntacticFeature(Record* record, const std::string& feature) {
  // Without this return, an empty feature would leave a stray comma in the record.
  if (feature.empty()) return;
  if (!record->has_morphosyntactic_features()) {
    record->set_morphosyntactic_features(feature);
  } else {
    record->mutable_morphosyntactic_features()->append("," + feature);
  }
}

}  // namespace

ClassifyRomanNumerals::ClassifyRomanNumerals()
    : GrmAlgorithm("classify_roman_numerals") {}

bool ClassifyRomanNumerals::Setup(const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  set_rule(kRomanNumeralRule);
  if (!Init()) return false;
  if (!HasRule(kFeaturesRule)) {
    LOG(ERROR) << "No morphosyntactic features found!";
    return false;
  }
  // Starting from scratch lets Setup run again without keeping entries or distances of an earlier
  // run.
  index_.clear();
  max_distance_before_ = 0;
  max_distance_after_ = 0;
  const auto& words = context_words_->context();
  // Counts the forms first, so that the index is allocated once.
  size_t forms = 0;
  for (const RomanNumeralContextWord& word : words) {
    forms += static_cast<size_t>(word.spelling_size()) + word.text_size();
  }
  index_.reserve(forms);
  for (int i = 0; i < words.size(); ++i) {
    const RomanNumeralContextWord& word = words.Get(i);
    for (const std::string& spelling : word.spelling()) {
      // The entry holds the address of the string inside context_words_, not a copy, so that
      // message must outlive the index and stay unchanged.
      index_.push_back({&spelling, static_cast<uint32_t>(i), false});
    }
    for (const std::string& text : word.text()) {
      index_.push_back({&text, static_cast<uint32_t>(i), true});
    }
    // The largest reach of any context word bounds the search on each side; a word's own narrower
    // range is checked later, in MatchContextWord.
    max_distance_before_ =
        std::max(max_distance_before_, word.max_distance_before());
    max_distance_after_ =
        std::max(max_distance_after_, word.max_distance_after());
  }
  std::sort(index_.begin(), index_.end(), &EntryBefore);
  return true;
}

// Puts all spelling entries before all text entries, then orders by form and last by position in
// the configuration. That last key makes the earlier configured word come first among equal forms.
bool ClassifyRomanNumerals::EntryBefore(const IndexEntry& a,
                                        const IndexEntry& b) {
  if (a.text != b.text) return b.text;
  const int order = a.form->compare(*b.form);
  if (order != 0) return order < 0;
  return a.word < b.word;
}

// Goes from left to right and edits in place, so a numeral already converted is seen by later ones
// with its spelling cleared but its name intact. Finding no context is not an error.
bool ClassifyRomanNumerals::Apply(Utterance* utterance,
                                  bool diagnostics) const {
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  LinguisticStructure* structure = utterance->mutable_linguistic();
  for (int i = 0; i < structure->tokens_size(); ++i) {
    if (!RewriteRomanNumeral(structure->tokens(i), record).empty()) {
      ClassifyByContext(i, structure, record);
    }
  }
  return true;
}

// The empty string stands for "not a numeral": the token has no name, the rule does not apply, or
// it produced nothing.
std::string ClassifyRomanNumerals::RewriteRomanNumeral(
    const Token& token, TextnormDiagnostics* diagnostics) const {
  std::string output;
  if (!token.has_name() ||
      !Rewrite(kRomanNumeralRule, token.name(), &output, diagnostics)) {
    return std::string();
  }
  return output;
}

// The side before the numeral is searched completely first, so a match three tokens before it wins
// over one directly after it. Within a side, the nearest match wins.
bool ClassifyRomanNumerals::ClassifyByContext(
    int index, LinguisticStructure* structure,
    TextnormDiagnostics* diagnostics) const {
  Token* numeral = structure->mutable_tokens(index);
  const int count = structure->tokens_size();
  // True while every token strictly between the numeral and the current neighbour is a capitalized
  // word; at distance 1 there is none, so it holds.
  bool all_proper = true;
  // Keeps the search inside the utterance: with a reach of 3 and the numeral at index 1, only one
  // token is examined.
  const int before = std::min(max_distance_before_, index);
  for (int d = 1; d <= before; ++d) {
    const Token& neighbour = structure->tokens(index - d);
    if (MatchContextWord(neighbour.spelling(), neighbour.name(), d, true,
                         all_proper, numeral, diagnostics)) {
      return true;
    }
    // Updated after the lookup, so that a neighbour's own capitalization counts only for the
    // tokens beyond it.
    all_proper = all_proper && IsCapitalizedWord(neighbour);
  }
  all_proper = true;
  // With 10 tokens and the numeral at index 8, 10 - 8 - 1 = 1 token is left to examine.
  const int after = std::min(max_distance_after_, count - index - 1);
  for (int d = 1; d <= after; ++d) {
    const Token& neighbour = structure->tokens(index + d);
    if (MatchContextWord(neighbour.spelling(), neighbour.name(), d, false,
                         all_proper, numeral, diagnostics)) {
      return true;
    }
    all_proper = all_proper && IsCapitalizedWord(neighbour);
  }
  return false;
}

bool ClassifyRomanNumerals::MatchContextWord(
    const std::string& spelling, const std::string& name, int distance,
    bool before, bool all_proper, Token* numeral,
    TextnormDiagnostics* diagnostics) const {
  std::vector<const RomanNumeralContextWord*> candidates;
  // Spelling matches are collected before name matches, so they take precedence in the choice
  // below.
  for (const bool text : {false, true}) {
    const std::string& form = text ? name : spelling;
    // This comparison has to follow the same order as EntryBefore, or the binary search would land
    // in the wrong place. Searching for a text form, it passes over every spelling entry.
    auto first = std::lower_bound(
        index_.begin(), index_.end(), form,
        [text](const IndexEntry& entry, const std::string& key) {
          if (entry.text != text) return !entry.text;
          return entry.form->compare(key) < 0;
        });
    for (auto it = first;
         it != index_.end() && it->text == text && *it->form == form; ++it) {
      const RomanNumeralContextWord& word =
          context_words_->context(static_cast<int>(it->word));
      // Such a word accepts only capitalized words between itself and the numeral.
      if (word.all_proper() && !all_proper) continue;
      candidates.push_back(&word);
    }
  }
  const RomanNumeralContextWord* match = nullptr;
  // The first candidate whose range covers the distance wins, both ends included. If one word
  // reaches 1 and another 3, the search goes on to 3, but at distance 2 only the second can match.
  for (const RomanNumeralContextWord* word : candidates) {
    const int low =
        before ? word->min_distance_before() : word->min_distance_after();
    const int high =
        before ? word->max_distance_before() : word->max_distance_after();
    if (low <= distance && distance <= high) {
      match = word;
      break;
    }
  }
  if (match == nullptr) return false;

  const std::string value = RewriteRomanNumeral(*numeral, diagnostics);
  // Removes results of an earlier classification, so that an ordinal or cardinal built below
  // starts with an empty feature string. The name stays, because the feature rule still reads it.
  numeral->clear_letters();
  numeral->clear_digit();
  numeral->clear_ordinal();
  numeral->clear_spelling();
  numeral->clear_wordid();
  numeral->clear_cardinal();
  numeral->clear_verbatim();
  numeral->set_type(Token::SEMIOTIC_CLASS);
  std::string features;
  Rewrite(kFeaturesRule, numeral->name(), &features, diagnostics);
  switch (match->semclass()) {
    // The four ordinal kinds differ only in the feature added last: ORDINAL takes it from the
    // context word, the others use a fixed one. Features derived from the numeral's name come
    // first, so "x" and "__MAS" would give "x,__MAS".
    case RomanNumeralContextWord::ORDINAL:
    case RomanNumeralContextWord::DEFINITE_ORDINAL:
    case RomanNumeralContextWord::ORDINAL_MAS:
    case RomanNumeralContextWord::ORDINAL_FEM: {
      Ordinal* ordinal = numeral->mutable_ordinal();
      ordinal->set_integer(value);
      AddMorphosyntacticFeature(ordinal, features);
      const RomanNumeralContextWord::SemioticClass semclass = match->semclass();
      AddMorphosyntacticFeature(
          ordinal, semclass == RomanNumeralContextWord::ORDINAL
                       ? match->morphosyntactic_features()
                   : semclass == RomanNumeralContextWord::DEFINITE_ORDINAL
                       ? std::string("__DEF")
                   : semclass == RomanNumeralContextWord::ORDINAL_MAS
                       ? std::string("__MAS")
                       : std::string("__FEM"));
      break;
    }
    case RomanNumeralContextWord::YEAR: {
      Date* date = numeral->mutable_date();
      date->set_year(value);
      AddMorphosyntacticFeature(date, features);
      AddMorphosyntacticFeature(date, match->morphosyntactic_features());
      break;
    }
    // A digit is a plain string on the token with no feature field, so the computed features are
    // not used.
    case RomanNumeralContextWord::DIGIT:
      numeral->set_digit(value);
      break;
    // Uses the fixed "__FEM" and ignores the context word's own features, unlike CARDINAL.
    case RomanNumeralContextWord::CARDINAL_FEM: {
      Cardinal* cardinal = numeral->mutable_cardinal();
      cardinal->set_integer(value);
      AddMorphosyntacticFeature(cardinal, features);
      AddMorphosyntacticFeature(cardinal, std::string("__FEM"));
      break;
    }
    case RomanNumeralContextWord::CARDINAL: {
      Cardinal* cardinal = numeral->mutable_cardinal();
      cardinal->set_integer(value);
      AddMorphosyntacticFeature(cardinal, features);
      AddMorphosyntacticFeature(cardinal, match->morphosyntactic_features());
      break;
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
