/*
 * Presents a Kelvo lexicon as the lexical words of the tts engine. The constructor takes the
 * function words and the variant prefix from the parameters, and Init derives the vowel list that
 * GetWord hands to each pronunciation, so Init belongs before the first word lookup. GetWord
 * assembles one word from the lexicon's separate maps, and GetWordsFromSpelling runs it for each
 * id that shares a spelling. The lookups need a non-null lexicon.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/lexicon_adapter.h"

#include <cstdint>
#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

namespace zovoru {
namespace kelvo {

namespace {

// The string list stored at `path`, or null when the path holds none.
const std::vector<std::string>* StringList(const TreeMap& params,
                                           const std::string& path) {
  if (!params.ContainsPath(path)) return nullptr;
  const Val* value = params.GetPath(path);
  // The type is checked before the payload is read as a list. The returned pointer is borrowed, so
  // it must not outlive the value in the tree.
  if (value == nullptr || value->type != Val::STRING_LIST ||
      value->payload.pointer == nullptr) {
    return nullptr;
  }
  return &value->AsStringList();
}

}  // namespace

LexiconAdapter::LexiconAdapter(kelvo::Lexicon* lexicon, const TreeMap* params)
    : lexicon_(lexicon) {
  // Without parameters the function words and the prefix stay empty.
  if (params == nullptr) return;
  const Val* word_type =
      params->Contains("word_type") ? params->Get("word_type") : nullptr;
  if (word_type != nullptr && word_type->type == Val::FEATS &&
      word_type->AsFeats() != nullptr &&
      word_type->AsFeats()->Contains("function")) {
    const std::vector<std::string>* words =
        StringList(*params, "word_type.function");
    if (words != nullptr) function_words_.insert(words->begin(), words->end());
  }
  const Val* language =
      params->Contains("language") ? params->Get("language") : nullptr;
  // Only this lexicon type gets a prefix: with the language "en-US", GetWord turns the variant "0"
  // into "en-US.0". Other types keep the variant names the lexicon gives.
  if (lexicon_ != nullptr && lexicon_->type() == COMPRESSED_SPELLINGS_MARISA &&
      language != nullptr && language->type == Val::STRING) {
    variant_prefix_ = language->AsString() + ".";
  }
}

// Fails only when one of the two lists is missing; a result without any vowel is logged but still
// returns true.
bool LexiconAdapter::Init(const TreeMap& params) {
  const std::vector<std::string>* all = nullptr;
  const std::vector<std::string>* vowels = nullptr;
  if ((all = StringList(params, "phone_defs.all_with_stress")) == nullptr) {
    KELVO_LOG_ERROR("Params does not contain phone_defs.all_with_stress.");
    return false;
  }
  if ((vowels = StringList(params, "phone_defs.vowel")) == nullptr) {
    KELVO_LOG_ERROR("Params does not contain phone_defs.vowel.");
    return false;
  }
  const std::set<std::string> vowel_set(vowels->begin(), vowels->end());
  auto legal_vowels = std::make_shared<std::vector<std::string>>();
  for (const std::string& phone : *all) {
    std::string bare;
    // Digits are dropped just for the comparison. If "a" is a vowel, "a1" is reduced to "a",
    // found, and stored as "a1"; a consonant such as "n" is not found and is left out.
    for (char c : phone) {
      if (c < '0' || c > '9') bare.push_back(c);
    }
    if (vowel_set.count(bare) != 0) legal_vowels->push_back(phone);
  }
  legal_vowels_ = std::move(legal_vowels);
  if (legal_vowels_->empty()) {
    KELVO_LOG_ERROR(
        "Failed to find any legal vowels. Something must be wrong.");
  }
  return true;
}

// Fills the word in place and does not clear it first. For an id with neither spellings nor
// pronunciations the result is false, though the id has been set by then.
bool LexiconAdapter::GetWord(const std::string& id,
                             tts::LexicalWord* word) const {
  word->set_id(id);
  const kelvo::Lexicon::StringMap spellings = lexicon_->GetSpellingMap(id);
  for (const auto& spelling : spellings) {
    word->set_spelling(spelling.first, spelling.second);
  }
  const kelvo::Lexicon::StringMap pronunciations =
      lexicon_->GetPronunciationMap(id);
  for (const auto& entry : pronunciations) {
    tts::LexicalPronunciation pronunciation(legal_vowels_);
    // One pronunciation that cannot be parsed fails the whole word, which keeps the spellings and
    // variants stored so far.
    if (!pronunciation.FromString(entry.second)) return false;
    word->set_pronunciation(variant_prefix_ + entry.first, pronunciation);
  }
  // For this type the syntax is decided by the function word list, so with an empty list each word
  // is CONTENT. Otherwise the lexicon's own value is used, and 0 leaves the word's syntax unset.
  if (lexicon_->type() == COMPRESSED_SPELLINGS_MARISA) {
    word->set_syntax(function_words_.count(id) != 0
                         ? tts::LexiconProto::Entry::FUNCTION
                         : tts::LexiconProto::Entry::CONTENT);
  } else {
    const int syntax = lexicon_->GetSyntax(id);
    if (syntax != 0) word->set_syntax(syntax);
  }
  lexicon_->GetMorphology(id, word->mutable_morphology());
  return !spellings.empty() || !pronunciations.empty();
}

// Succeeds only if every id gives a word. After a failure on a later id the vector still has one
// element per id, some of them unfilled, so its contents count only when the result is true.
bool LexiconAdapter::GetWordsFromSpelling(
    const std::string& spelling, std::vector<tts::LexicalWord>* words) const {
  words->clear();
  const std::vector<std::string> ids =
      lexicon_->GetWordIdsFromSpelling(spelling);
  if (ids.empty()) return false;
  words->resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!GetWord(ids[i], &(*words)[i])) return false;
  }
  return true;
}

bool LexiconAdapter::HasWord(const std::string& id) const {
  // An empty id is answered here and does not reach the lexicon.
  return !id.empty() && lexicon_->HasWord(id);
}

bool LexiconAdapter::HasSpelling(const std::string& spelling) const {
  return lexicon_->HasSpelling(spelling);
}

int32 LexiconAdapter::NumWords() const { return lexicon_->NumWords(); }

// Sets no practical limit, so a caller cannot rule out a spelling by its length.
int32 LexiconAdapter::LongestSpellingLength() const { return INT32_MAX; }

}  // namespace kelvo
}  // namespace zovoru
