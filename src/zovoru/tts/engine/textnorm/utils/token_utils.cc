/*
 * Fills tokens for text normalization from two sources: a parsed Say record, whose semiotic class
 * is copied over with its grammatical features flattened to a string, and a lexicon, whose number
 * of matches for a spelling decides the token's type. The feature getter and setter work on a
 * token already filled, and both find the record through FeatureRecordField, so they agree on
 * which one counts. A measure's decimal gets the same features as the measure, in the conversion
 * and in the setter alike.
 */
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

#include <vector>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "unicode/uchar.h"
#include "zovoru/tts/engine/utterance/token_util.h"

namespace zovoru {
namespace tts {
namespace {

// Turns the record's structured features into its feature string.
template <typename Record>
void ConvertStructured(const MorphosyntacticFeatureMap* feature_map,
                       Record* record) {
  // A record without structured features keeps its feature string as it is. With a null map the
  // structured features are still cleared, and the string is not touched.
  if (!record->has_structured_features()) return;
  std::string features;
  if (feature_map != nullptr && !feature_map->ConvertStructuredFeatures(
                                    record->structured_features(), &features)) {
    record->set_morphosyntactic_features(feature_map->default_features());
  }
  // Comes after the default on purpose of order: text that a failed conversion still left in
  // `features` replaces the default, while an empty result overwrites nothing.
  if (!features.empty()) record->set_morphosyntactic_features(features);
  record->clear_structured_features();
}

void LowerAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  }
}

// The token field of the record whose features the feature operations read
// and write: the first one present in this order, or null.
const google::protobuf::FieldDescriptor* FeatureRecordField(
    const Token& token) {
  // The order matters only when several records are present: a token with both a date and money
  // yields the date. A name that the Token type lacks is passed over.
  static const char* const kOrder[] = {
      "cardinal", "ordinal",    "decimal",     "fraction", "time",
      "measure",  "percent",    "date",        "address",  "telephone",
      "money",    "electronic", "abbreviation"};
  const auto* reflection = token.GetReflection();
  for (const char* name : kOrder) {
    const auto* field = token.GetDescriptor()->FindFieldByName(name);
    if (field != nullptr && reflection->HasField(token, field)) return field;
  }
  return nullptr;
}

const google::protobuf::FieldDescriptor* FeatureField(
    const google::protobuf::Message& record) {
  return record.GetDescriptor()->FindFieldByName("morphosyntactic_features");
}

void SetFeatures(const std::string& features, bool overwrite,
                 google::protobuf::Message* record) {
  const auto* field = FeatureField(*record);
  if (field == nullptr) return;
  const auto* reflection = record->GetReflection();
  // Without `overwrite`, features already set win over the new ones.
  if (reflection->HasField(*record, field) && !overwrite) return;
  reflection->SetString(record, field, features);
}

}  // namespace

// The first class present in the order of these tests wins. Conversion works on the token's copy,
// so `say` keeps its structured features. Nothing here clears the token first, and on false it is
// unchanged.
bool ConvertSayToToken(const Say& say,
                       const MorphosyntacticFeatureMap* feature_map,
                       Token* token) {
  if (say.has_cardinal()) {
    *token->mutable_cardinal() = say.cardinal();
    ConvertStructured(feature_map, token->mutable_cardinal());
  } else if (say.has_ordinal()) {
    *token->mutable_ordinal() = say.ordinal();
    ConvertStructured(feature_map, token->mutable_ordinal());
  } else if (say.has_time()) {
    *token->mutable_time() = say.time();
    ConvertStructured(feature_map, token->mutable_time());
  } else if (say.has_date()) {
    *token->mutable_date() = say.date();
    ConvertStructured(feature_map, token->mutable_date());
  } else if (say.has_fraction()) {
    *token->mutable_fraction() = say.fraction();
    ConvertStructured(feature_map, token->mutable_fraction());
  } else if (say.has_digit()) {
    token->set_digit(say.digit());
  } else if (say.has_decimal()) {
    *token->mutable_decimal() = say.decimal();
    ConvertStructured(feature_map, token->mutable_decimal());
  } else if (say.has_measure()) {
    Measure* measure = token->mutable_measure();
    *measure = say.measure();
    ConvertStructured(feature_map, measure);
    // The decimal has a feature string of its own. SetMorphosyntacticFeatures tests the same
    // condition, so the two must be changed together.
    if (measure->has_decimal() && measure->decimal().has_fractional_part()) {
      ConvertStructured(feature_map, measure->mutable_decimal());
    }
  } else if (say.has_verbatim()) {
    token->set_verbatim(say.verbatim());
    if (say.has_concise_emoji()) token->set_concise_emoji(say.concise_emoji());
  } else if (say.has_letters()) {
    token->set_letters(say.letters());
  } else if (say.has_telephone()) {
    *token->mutable_telephone() = say.telephone();
    ConvertStructured(feature_map, token->mutable_telephone());
  } else if (say.has_money()) {
    Money* money = token->mutable_money();
    *money = say.money();
    if (money->has_currency()) LowerAscii(money->mutable_currency());
    ConvertStructured(feature_map, money);
  } else if (say.has_electronic()) {
    *token->mutable_electronic() = say.electronic();
    ConvertStructured(feature_map, token->mutable_electronic());
  } else {
    LOG(ERROR) << "Unknown semiotic class in Say proto.";
    return false;
  }
  return true;
}

// Without a feature map, structured features are dropped and not turned into a string.
bool ConvertSayToToken(const Say& say, Token* token) {
  return ConvertSayToToken(say, nullptr, token);
}

std::string SemioticClassName(const Token& token) {
  return TokenClassName(token);
}

namespace {

// Whether the character is a mark that stands beside a word without
// belonging to it: punctuation, a symbol, or a number that is no digit
// (a superscript footnote mark).
bool IsEdgeMark(int rune) {
  // Decides by Unicode general category. Letters, combining marks, blanks and decimal digits are
  // not edge marks, so "5" stays while a superscript two goes.
  switch (u_charType(rune)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Only the ends are trimmed: in "(a-b)" first stops at 1 and last at 4, which gives bytes 1 to 4,
// "a-b", with the inner hyphen kept. Text made of marks alone, or empty, comes back whole, so the
// result is empty only for empty input.
std::string WithoutEdgeMarks(const std::string& text) {
  // The characters' starts, and whether each is a mark.
  std::vector<std::pair<size_t, bool>> characters;
  for (size_t at = 0; at < text.size();) {
    int rune = 0;
    const int length = DecodeRuneWithLimit(&rune, text.data() + at,
                                           static_cast<int>(text.size() - at));
    characters.emplace_back(at, IsEdgeMark(rune));
    // Moves on by at least one byte, so that the loop ends whatever the decoder returns.
    at += length > 0 ? length : 1;
  }
  size_t first = 0, last = characters.size();
  while (first < last && characters[first].second) ++first;
  while (last > first && characters[last - 1].second) --last;
  if (first == last) return text;
  const size_t begin = characters[first].first;
  const size_t end =
      last < characters.size() ? characters[last].first : text.size();
  return text.substr(begin, end - begin);
}

void SetTokenTypeFromLexicon(const WordLookup& lexicon,
                             const LanguageLocale& locale, Token* token) {
  token->set_spelling(Utf8ToLower(locale, token->name()));
  std::vector<std::string> ids =
      lexicon.GetWordIdsFromSpelling(token->spelling());
  // The full spelling is tried first, so an entry that itself ends in marks, such as "c++", is
  // found before "c" is tried.
  if (ids.empty()) {
    // A word with punctuation or a symbol stuck to it ("object§", "recordʼ")
    // is the lexicon's word: read as it, so that a word of several readings
    // is resolved as it is without them.
    const std::string bare = WithoutEdgeMarks(token->spelling());
    // The spelling is replaced only when the bare form is in the lexicon; otherwise it keeps its
    // marks. The token's name keeps them in either case.
    if (bare != token->spelling()) {
      ids = lexicon.GetWordIdsFromSpelling(bare);
      if (!ids.empty()) token->set_spelling(bare);
    }
  }
  // One id settles the word; several leave a homograph to be resolved, and none gives EXL. The
  // word id is written only in the first case.
  if (ids.size() == 1) {
    token->set_type(Token::WORD);
    token->set_wordid(ids[0]);
  } else {
    token->set_type(ids.empty() ? Token::EXL : Token::HOMOGRAPH);
  }
}

// Looks the spelling up exactly as it stands, neither lower-cased nor trimmed as for tokens, so
// the caller must have set it in the lexicon's form.
void SetWordTypeFromLexicon(const WordLookup& lexicon, Word* word) {
  const std::vector<std::string> ids =
      lexicon.GetWordIdsFromSpelling(word->spelling());
  if (ids.size() == 1) {
    word->set_type(Word::WORD);
    word->set_id(ids[0]);
  } else {
    word->set_type(ids.empty() ? Word::EXL : Word::HOMOGRAPH);
  }
}

// Returns true even when nothing was written, as for a token without a feature record or with
// features kept because `overwrite` is false.
bool SetMorphosyntacticFeatures(const std::string& features, Token* token,
                                bool overwrite) {
  const auto* record_field = FeatureRecordField(*token);
  if (record_field == nullptr) return true;
  SetFeatures(features, overwrite,
              token->GetReflection()->MutableMessage(token, record_field));
  if (record_field->name() == "measure") {
    Measure* measure = token->mutable_measure();
    if (measure->has_decimal() && measure->decimal().has_fractional_part()) {
      SetFeatures(features, overwrite, measure->mutable_decimal());
    }
  }
  return true;
}

// On false `*features` is left as it was. For a measure the string comes from the measure itself,
// not from its decimal.
bool GetMorphosyntacticFeatures(const Token& token, std::string* features) {
  const auto* record_field = FeatureRecordField(token);
  if (record_field == nullptr) return false;
  const google::protobuf::Message& record =
      token.GetReflection()->GetMessage(token, record_field);
  const auto* field = FeatureField(record);
  if (field == nullptr || !record.GetReflection()->HasField(record, field)) {
    return false;
  }
  *features = record.GetReflection()->GetString(record, field);
  return true;
}

}  // namespace tts
}  // namespace zovoru
