/*
 * Keeps words and the index from spelling text to words in step while words are loaded, added,
 * replaced, filtered and removed. The word map owns the objects and the index holds bare pointers
 * to them, so a word has to leave the index before it is freed or its spellings are overwritten.
 * Single edits do this through RegisterSpellings and UnregisterSpellings, and the variant filter
 * sweeps the whole index at once. A text file passes from Load to a parsed proto and on to
 * InitFromProto, which makes the words first and indexes them at the end.
 */
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {

// The vowel list exists from the start, so legal_vowels() can dereference it at any time; an empty
// list is how InitFromProto recognizes that none was set.
FlexibleLexicon::FlexibleLexicon()
    : legal_vowels_(new std::vector<std::string>) {
  type_ = kFlexible;
}

// The index before the words it points to; nothing made anew (a lexicon is
// destroyed also while a failed load unwinds, when memory is short).
FlexibleLexicon::~FlexibleLexicon() {
  spelling_index_.clear();
  words_.clear();
}

bool FlexibleLexicon::GetWord(const std::string& id, LexicalWord* word) const {
  auto it = words_.find(id);
  if (it == words_.end()) return false;
  *word = *it->second;
  return true;
}

bool FlexibleLexicon::GetWordsFromSpelling(
    const std::string& spelling, std::vector<LexicalWord>* words) const {
  words->clear();
  auto it = spelling_index_.find(spelling);
  if (it == spelling_index_.end()) return false;
  words->reserve(it->second.size());
  for (const LexicalWord* word : it->second) words->push_back(*word);
  return true;
}

bool FlexibleLexicon::HasWord(const std::string& id) const {
  return words_.count(id) != 0;
}

// Presence of the key is enough, because the methods that take words out of the index also erase a
// list that has become empty.
bool FlexibleLexicon::HasSpelling(const std::string& spelling) const {
  return spelling_index_.count(spelling) != 0;
}

int32 FlexibleLexicon::NumWords() const {
  return static_cast<int32>(words_.size());
}

// Counts UTF-8 characters, not bytes: "né" takes three bytes but counts as 2. The whole index is
// walked on each call, so callers in a loop do well to keep the result.
int32 FlexibleLexicon::LongestSpellingLength() const {
  size_t longest = 1;
  for (const auto& item : spelling_index_) {
    longest = std::max(longest, SplitUtf8Characters(item.first).size());
  }
  return static_cast<int32>(longest);
}

// The pointer stays good while the word is stored, even when AddWord overwrites it. Spellings
// changed through it do not reach the index by themselves; AddWord is the way to change them.
LexicalWord* FlexibleLexicon::GetMutableWord(const std::string& id) {
  auto it = words_.find(id);
  return it == words_.end() ? nullptr : it->second.get();
}

std::vector<LexicalWord*>* FlexibleLexicon::GetMutableWordsFromSpelling(
    const std::string& spelling) {
  auto it = spelling_index_.find(spelling);
  return it == spelling_index_.end() ? nullptr : &it->second;
}

// Adds one entry per spelling, not per distinct text: a word with two spellings of the same text
// is listed twice under it. UnregisterSpellings takes out one entry per spelling in turn, so the
// two balance.
void FlexibleLexicon::RegisterSpellings(LexicalWord* word) {
  for (const auto& item : word->spellings()) {
    spelling_index_[item.second].push_back(word);
  }
}

// Has to run while the word still carries the spellings it was registered with, since they are the
// keys searched for. A missing entry is recorded and skipped, so the remaining spellings are still
// taken out.
void FlexibleLexicon::UnregisterSpellings(LexicalWord* word) {
  for (const auto& item : word->spellings()) {
    auto it = spelling_index_.find(item.second);
    if (it == spelling_index_.end()) {
      LOG(ERROR) << "Word " << word->id() << " did not register \""
                 << item.second << "\" in the spelling index.";
      continue;
    }
    std::vector<LexicalWord*>& list = it->second;
    auto found = std::find(list.begin(), list.end(), word);
    if (found == list.end()) {
      LOG(ERROR) << "Word " << word->id() << " did not register \""
                 << item.second << "\" in the spelling index's vector.";
      continue;
    }
    list.erase(found);
    if (list.empty()) spelling_index_.erase(it);
  }
}

void FlexibleLexicon::AddWord(const LexicalWord& word) {
  const std::string id = word.id();
  auto it = words_.find(id);
  LexicalWord* stored;
  if (it != words_.end()) {
    stored = it->second.get();
    // The old spellings must go before the assignment replaces them; afterwards nothing would tell
    // which lists still point here. The object itself stays, so pointers to it from GetMutableWord
    // remain good.
    UnregisterSpellings(stored);
    *stored = word;
  } else {
    stored = new LexicalWord(word);
    words_.emplace(id, std::unique_ptr<LexicalWord>(stored));
  }
  RegisterSpellings(stored);
}

void FlexibleLexicon::RemoveWord(const std::string& id,
                                 const std::string& pronunciation_id) {
  auto it = words_.find(id);
  if (it == words_.end()) return;
  LexicalWord* word = it->second.get();
  // While a pronunciation is left, the word keeps its spellings and the index needs no change. A
  // word with one "en-US" and one "en-GB" pronunciation survives the removal of "en-GB" and goes
  // when "en-US" is removed too.
  if (!pronunciation_id.empty()) {
    word->RemovePronunciationsContaining(pronunciation_id);
    if (word->num_pronunciations() > 0) return;
  }
  UnregisterSpellings(word);
  words_.erase(it);
}

std::vector<std::string> FlexibleLexicon::GetAmbiguousSpellings() const {
  std::vector<std::string> result;
  for (const auto& item : spelling_index_) {
    if (item.second.size() >= 2) result.push_back(item.first);
  }
  return result;
}

bool FlexibleLexicon::Load(FileResource* fr) {
  const int64 size = fr->Size();
  std::string text;
  // A negative size or a short read fails before parsing, so a partly read text is not taken for a
  // smaller lexicon.
  if (size < 0 || fr->ReadToString(&text, size) < size) {
    LOG(ERROR) << "Failed to load file resource into buffer";
    return false;
  }
  LexiconProto proto;
  std::string detail;
  if (!ParseTextMessage(text, &proto, &detail)) {
    LOG(ERROR) << "Error in reading lexicon " << ShortText(fr->path(), 200)
               << ": " << detail;
    return false;
  }
  // The words are built from the parsed record: the text is no longer
  // needed.
  std::string().swap(text);
  DropUnknownFields(&proto);
  if (!InitFromProto(proto, "the lexicon " + ShortText(fr->path(), 200))) {
    LOG(ERROR) << "Error loading lexicon from " << fr->path();
    return false;
  }
  return true;
}

bool FlexibleLexicon::InitFromProto(const LexiconProto& proto,
                                    const std::string& source) {
  // The proto's list is written into the existing vector, so words already sharing it see the new
  // vowels. A proto without one is accepted if SetLegalVowels supplied a list beforehand.
  if (proto.has_legal_vowels()) {
    *legal_vowels_ = kelvo::Split(proto.legal_vowels(), ' ');
  } else if (legal_vowels_->empty()) {
    LOG(ERROR) << "Flexible Lexicon must have 'legal_vowels' "
               << "defined in lexicon proto";
    return false;
  }
  if (proto.has_cross_lingual()) {
    cross_lingual_.reset(
        new LexiconProto::CrossLingualInfo(proto.cross_lingual()));
  }
  // The words cut to the most pronunciations a word keeps: how many, and
  // the first of them with its count, for the one record.
  int64 cut_words = 0;
  std::string first_cut;
  int first_cut_count = 0;
  for (const LexiconProto::Entry& entry : proto.w()) {
    // The first entry of an id wins; later duplicates are skipped without a record and without
    // being parsed.
    if (words_.count(entry.id()) != 0) continue;
    std::unique_ptr<LexicalWord> word(new LexicalWord(
        std::shared_ptr<const std::vector<std::string>>(legal_vowels_)));
    if (!word->FromProto(entry)) {
      LOG(ERROR) << "Error in reading word '" << entry.id() << "' from lexicon";
      return false;
    }
    if (word->num_pronunciations() > kMaxPronunciationsPerWord) {
      // The count is taken before the cut, as afterwards it would equal the limit. With three
      // words cut, the record names the first and speaks of 2 others.
      if (cut_words == 0) {
        first_cut = entry.id();
        first_cut_count = word->num_pronunciations();
      }
      ++cut_words;
      word->KeepFirstPronunciations(kMaxPronunciationsPerWord, kept_variant_);
    }
    words_.emplace(entry.id(), std::move(word));
  }
  if (cut_words > 0) {
    LOG(ERROR) << "In " << source << ", the word '" << ShortText(first_cut, 80)
               << "' has " << first_cut_count << " pronunciations (and "
               << cut_words - 1 << " other words more than "
               << kMaxPronunciationsPerWord << "): only the first "
               << kMaxPronunciationsPerWord << " of each word are kept"
               << (kept_variant_.empty()
                       ? std::string()
                       : ", those of the variant " + kept_variant_ + " first")
               << ".";
  }
  // Done after the loop, so an entry that fails to parse ends the load before any of its words are
  // indexed. In a lexicon that began empty, walking the map also lists words sharing a spelling in
  // id order, whatever their order in the file.
  for (auto& item : words_) RegisterSpellings(item.second.get());
  return true;
}

// The index is emptied first because its pointers lead into the words. The kept variant is left
// set for the next load.
void FlexibleLexicon::Clear() {
  spelling_index_.clear();
  words_.clear();
  // A fresh list: copies of the words handed out keep the one they share.
  legal_vowels_.reset(new std::vector<std::string>);
}

// Changes the shared vector in place, so words read from a file see the new vowels at once; Clear,
// by contrast, starts a separate list. Passing the lexicon's own list changes nothing.
void FlexibleLexicon::SetLegalVowels(
    const std::vector<std::string>& legal_vowels) {
  if (&legal_vowels == legal_vowels_.get()) return;
  *legal_vowels_ = legal_vowels;
}

// Works in three passes: trim the words and collect those left empty, clean the index, then free
// the words. Freeing comes last so that no list is left pointing to a deleted word.
void FlexibleLexicon::FilterPronunciationVariants(const std::string& variant) {
  std::unordered_set<const LexicalWord*> emptied;
  for (auto& item : words_) {
    item.second->RetainPronunciationsContaining(variant);
    if (item.second->num_pronunciations() == 0) {
      emptied.insert(item.second.get());
    }
  }
  if (emptied.empty()) return;
  // One pass over the index takes the emptied words out of every list, so
  // that the work stays linear however many words share a spelling.
  auto is_emptied = [&emptied](const LexicalWord* word) {
    return emptied.count(word) != 0;
  };
  for (auto it = spelling_index_.begin(); it != spelling_index_.end();) {
    std::vector<LexicalWord*>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), is_emptied),
               list.end());
    it = list.empty() ? spelling_index_.erase(it) : std::next(it);
  }
  for (auto it = words_.begin(); it != words_.end();) {
    it = is_emptied(it->second.get()) ? words_.erase(it) : std::next(it);
  }
}

void FlexibleLexicon::GetSpellings(std::vector<std::string>* spellings) const {
  for (const auto& item : spelling_index_) spellings->push_back(item.first);
}

// Words copied before a clash stay. If the other lexicon holds a, b and c and b is already here, a
// is added, b is refused and c is not tried.
bool FlexibleLexicon::AddLexicon(const FlexibleLexicon& other) {
  for (const auto& item : other.words_) {
    if (words_.count(item.first) != 0) {
      LOG(ERROR) << "Word " << item.first << " already exists in lexicon.";
      return false;
    }
    AddWord(*item.second);
  }
  return true;
}

bool FlexibleLexicon::AddLexicon(const std::string& path) {
  LOG(ERROR) << "Failed to load lexicon from " << path;
  return false;
}

void FlexibleLexicon::UpdateFromLexicon(const FlexibleLexicon& other) {
  for (const auto& item : other.words_) AddWord(*item.second);
}

bool FlexibleLexicon::UpdateFromLexicon(const std::string& path) {
  LOG(ERROR) << "Failed to load lexicon from " << path;
  return false;
}

// Compares whole variants with the set, unlike the filter above, which looks for the variant
// inside the pronunciation id. An unknown id gives false.
bool FlexibleLexicon::HasPronunciationVariant(
    const std::string& id, const std::set<std::string>& variants) const {
  auto it = words_.find(id);
  if (it == words_.end()) return false;
  for (const std::string& variant : it->second->GetPronunciationVariants()) {
    if (variants.count(variant) != 0) return true;
  }
  return false;
}

}  // namespace tts
}  // namespace zovoru
