/*
 * Answers word and spelling queries by forwarding them to the lexicon; a null lexicon gives the
 * same answer as a word that is not found.
 */
#include "zovoru/tts/engine/textnorm/utils/lexicon_word_lookup.h"

namespace zovoru {
namespace tts {

// A failed lookup gives an empty list, so callers cannot tell it from a null lexicon. Ids keep the
// order in which the lexicon returned the words.
std::vector<std::string> LexiconWordLookup::GetWordIdsFromSpelling(
    const std::string& spelling) const {
  std::vector<std::string> ids;
  std::vector<LexicalWord> words;
  if (lexicon_ == nullptr || !lexicon_->GetWordsFromSpelling(spelling, &words))
    return ids;
  ids.reserve(words.size());
  for (const LexicalWord& word : words) ids.push_back(word.id());
  return ids;
}

bool LexiconWordLookup::HasSpelling(const std::string& spelling) const {
  return lexicon_ != nullptr && lexicon_->HasSpelling(spelling);
}

// The spelling pointer may be null for a mere existence test, and it is not written when the word
// is missing.
bool LexiconWordLookup::GetWord(const std::string& id,
                                std::string* first_spelling) const {
  LexicalWord word;
  if (lexicon_ == nullptr || !lexicon_->GetWord(id, &word)) return false;
  if (first_spelling != nullptr) *first_spelling = word.GetFirstSpelling();
  return true;
}

bool LexiconWordLookup::HasPronunciation(
    const std::string& id, const std::string& pronunciation_id) const {
  LexicalWord word;
  return lexicon_ != nullptr && lexicon_->GetWord(id, &word) &&
         word.HasPronunciation(pronunciation_id);
}

// With a null lexicon the output vector is left untouched, not cleared.
bool LexiconWordLookup::GetWordsFromSpelling(
    const std::string& spelling, std::vector<LexicalWord>* words) const {
  return lexicon_ != nullptr && lexicon_->GetWordsFromSpelling(spelling, words);
}

}  // namespace tts
}  // namespace zovoru
