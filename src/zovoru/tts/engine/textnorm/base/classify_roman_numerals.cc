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
  spelling_index_.clear();
  text_index_.clear();
  max_distance_before_ = 0;
  max_distance_after_ = 0;
  for (const RomanNumeralContextWord& word : context_words_.context()) {
    for (const std::string& spelling : word.spelling()) {
      spelling_index_[spelling].push_back(&word);
    }
    for (const std::string& text : word.text()) {
      text_index_[text].push_back(&word);
    }
    max_distance_before_ =
        std::max(max_distance_before_, word.max_distance_before());
    max_distance_after_ =
        std::max(max_distance_after_, word.max_distance_after());
  }
  return true;
}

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

std::string ClassifyRomanNumerals::RewriteRomanNumeral(
    const Token& token, TextnormDiagnostics* diagnostics) const {
  std::string output;
  if (!token.has_name() ||
      !Rewrite(kRomanNumeralRule, token.name(), &output, diagnostics)) {
    return std::string();
  }
  return output;
}

bool ClassifyRomanNumerals::ClassifyByContext(
    int index, LinguisticStructure* structure,
    TextnormDiagnostics* diagnostics) const {
  Token* numeral = structure->mutable_tokens(index);
  const int count = structure->tokens_size();
  bool all_proper = true;
  const int before = std::min(max_distance_before_, index);
  for (int d = 1; d <= before; ++d) {
    const Token& neighbour = structure->tokens(index - d);
    if (MatchContextWord(neighbour.spelling(), neighbour.name(), d, true,
                         all_proper, numeral, diagnostics)) {
      return true;
    }
    all_proper = all_proper && IsCapitalizedWord(neighbour);
  }
  all_proper = true;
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
  for (const Index* index : {&spelling_index_, &text_index_}) {
    auto found = index->find(index == &spelling_index_ ? spelling : name);
    if (found == index->end()) continue;
    for (const RomanNumeralContextWord* word : found->second) {
      if (word->all_proper() && !all_proper) continue;
      candidates.push_back(word);
    }
  }
  const RomanNumeralContextWord* match = nullptr;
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
    case RomanNumeralContextWord::DIGIT:
      numeral->set_digit(value);
      break;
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
