/*
 * Packs a lexicon into one string dictionary that holds both word IDs and spelling keys, told
 * apart by a trailing '?'. The array ids_ is indexed by dictionary key: a word's slot holds its
 * pronunciation key, a spelling's slot holds the key of a word. A lookup by spelling therefore
 * takes two steps through ids_, a lookup by ID one, and both end in FillWord, which decodes the
 * pronunciations. Build or Load must succeed before any lookup, and Save and Load must keep the
 * same order of sections.
 */
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"

#include <map>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace tts {
namespace {

const char kSpellingMark = '?';

// The empty test must come first, since back() on an empty string is undefined.
bool IsSpellingKey(const std::string& key) {
  return !key.empty() && key.back() == kSpellingMark;
}

}  // namespace

// Only the pointer is kept, so the phonology must outlive the lexicon; building and filling words
// dereference it.
BinaryLexicon::BinaryLexicon(const Phonology* phonology)
    : phonology_(phonology) {
  type_ = kBinary;
}

BinaryLexicon::~BinaryLexicon() {}

// Works in two passes, because keys can be looked up only once dict_ is built: first every ID and
// spelling key is added, then each is found again to fill ids_. On failure the members may be left
// partly built.
bool BinaryLexicon::BuildFromLexicon(const FlexibleLexicon& source) {
  longest_spelling_len_ = source.LongestSpellingLength();
  std::map<std::string, uint32> word_to_pron;
  if (!pron_coder_.Build(*phonology_, source, kLexiconTrieFlags,
                         &word_to_pron)) {
    LOG(ERROR) << "Failed to encode pronunciations";
    return false;
  }
  for (const auto& item : source.words()) {
    // Such an id would read as a spelling key.
    if (IsSpellingKey(item.first)) {
      LOG(ERROR) << "word ID \"" << item.first
                 << "\": a word ID may not end in '?'!";
      return false;
    }
    dict_.AddKey(item.first);
  }
  std::vector<std::string> spellings;
  source.GetSpellings(&spellings);
  // The lookup by spelling is not const; the words it yields are only read here.
  FlexibleLexicon& mutable_source = const_cast<FlexibleLexicon&>(source);
  for (const std::string& spelling : spellings) {
    const std::vector<LexicalWord*>* words =
        mutable_source.GetMutableWordsFromSpelling(spelling);
    if (words == nullptr) {
      LOG(ERROR) << "Failed to find word IDs for spelling: " << spelling;
      return false;
    }
    // A spelling shared by several words gets one key per word, numbered from 0 without gaps;
    // GetWordsFromSpelling relies on that to know where to stop.
    for (size_t i = 0; i < words->size(); ++i) {
      dict_.AddKey(MakeSpellingKey(spelling, static_cast<int>(i)) +
                   kSpellingMark);
    }
  }
  if (!dict_.Build(kLexiconTrieFlags)) {
    LOG(ERROR) << "Failed to construct string dictionary!";
    return false;
  }
  std::map<uint32, uint32> word_map;
  bool missing = false;
  for (const auto& item : source.words()) {
    auto pron = word_to_pron.find(item.first);
    if (pron == word_to_pron.end()) {
      LOG(ERROR) << "Failed to find pronunciation for word: " << item.first;
      // Carries on so that every word without a pronunciation is logged before the build fails.
      missing = true;
      continue;
    }
    uint32 key;
    if (!dict_.Find(item.first, &key)) {
      LOG(ERROR) << "word ID: \"" << item.first << "\": failed to lookup key!";
      return false;
    }
    word_map.emplace(key, pron->second);
  }
  if (missing) {
    LOG(ERROR) << "Failed to construct word to pronunciation mapping!";
    return false;
  }
  std::map<uint32, uint32> spelling_map;
  for (const std::string& spelling : spellings) {
    const std::vector<LexicalWord*>* words =
        mutable_source.GetMutableWordsFromSpelling(spelling);
    if (words == nullptr) {
      LOG(ERROR) << "Failed to find word IDs for spelling: " << spelling;
      return false;
    }
    for (size_t i = 0; i < words->size(); ++i) {
      uint32 word_key, spelling_key;
      if (!dict_.Find((*words)[i]->id(), &word_key)) {
        LOG(ERROR) << "word ID: \"" << (*words)[i]->id()
                   << "\": failed to lookup key!";
        return false;
      }
      // The index must pair with the same word as when the keys were added, so the order of the
      // words must not change between the passes.
      const std::string key = MakeSpellingKey(spelling, static_cast<int>(i));
      if (!dict_.Find(key + kSpellingMark, &spelling_key)) {
        LOG(ERROR) << "spelling: \"" << key << "\": failed to lookup key!";
        return false;
      }
      spelling_map.emplace(spelling_key, word_key);
    }
  }
  const uint32 size = dict_.Size();
  // Every key must belong to exactly one map: 2 words and 3 spelling keys need a dictionary of 5.
  // With the overlap test below, this ensures that no slot keeps the filler value.
  bool ok = word_map.size() + spelling_map.size() == size;
  if (!ok) LOG(ERROR) << "Invalid size of mappings!";
  std::vector<uint32> values(size, 0xFFFFFFFFu);
  // For example, if word "no" has key 0 and pronunciation key 7, and its spelling key is 1, values
  // becomes {7, 0}.
  for (const auto& item : word_map) values[item.first] = item.second;
  for (const auto& item : spelling_map) {
    if (!ok) break;
    if (word_map.count(item.first) != 0) {
      LOG(ERROR) << "Spelling ID already exists as a word ID!";
      ok = false;
      break;
    }
    values[item.first] = item.second;
  }
  if (!ok) {
    LOG(ERROR) << "Failed to construct spelling to word mapping!";
    return false;
  }
  ids_.Build(values);
  return true;
}

bool BinaryLexicon::Save(FileResource* fr) const {
  // Printf must return the full length of each line, 22 and 10 characters with the newline;
  // another result counts as a failed write.
  if (fr->Printf("DUVEDURO_ZIVA lexicon\n") != 22 ||
      fr->Printf("Format 06\n") != 10) {
    LOG(ERROR) << "Failed to write the lexicon header!";
    return false;
  }
  if (!pron_coder_.Save(fr)) {
    LOG(ERROR) << "Error: !(pron_coder_.Save(fr))";
    return false;
  }
  if (!dict_.Save(fr)) {
    LOG(ERROR) << "Error: !(dict_.Save(fr))";
    return false;
  }
  if (!ids_.Save(fr)) {
    LOG(ERROR) << "Error: !(ids_.Save(fr))";
    return false;
  }
  return WriteLongestSpellingLength(fr, longest_spelling_len_);
}

// Reads the sections in the order Save wrote them; dict_ has to precede ids_, whose load needs the
// number of keys.
bool BinaryLexicon::Load(FileResource* fr) {
  if (!ReadExpectedType(fr, kBinary)) return false;
  if (!pron_coder_.Load(fr)) {
    LOG(ERROR) << "Error: !(pron_coder_.Load(fr))";
    return false;
  }
  if (!dict_.Load(fr)) {
    LOG(ERROR) << "Error: !(dict_.Load(fr))";
    return false;
  }
  // One value per key of the dictionary, each inside the packed words.
  if (!ids_.Load(fr, dict_.Size())) {
    LOG(ERROR) << "Error: !(ids_.Load(fr))";
    return false;
  }
  return ReadLongestSpellingLength(fr, &longest_spelling_len_);
}

// Expects a word's key, not a spelling's, and a word that the caller has cleared.
bool BinaryLexicon::FillWord(uint32 word_key, LexicalWord* word) const {
  uint32 pron_key;
  if (!ids_.Get(word_key, &pron_key)) return false;
  std::vector<std::vector<std::string>> prons;
  int syntax;
  int64 held = 0;
  if (!pron_coder_.Decode(pron_key, &prons, &syntax, &held)) return false;
  if (prons.empty()) return false;
  std::string id;
  // A slot read by mistake as a word key could name a spelling, so the restored string is checked
  // as well as the range.
  if (word_key >= dict_.Size() || !dict_.Restore(word_key, &id) ||
      IsSpellingKey(id)) {
    LOG(ERROR) << "Failed to fetch word ID from dict!";
    return false;
  }
  if (held > kMaxPronunciationsPerWord) {
    ReportKeptPronunciations(&cut_reported_, path(), id, held);
  }
  // All pronunciations go into the same word, told apart by their index j.
  for (size_t j = 0; j < prons.size(); ++j) {
    if (!MakeLexicalWord(*phonology_, id, id, 0, static_cast<int>(j),
                         kelvo::Join(prons[j], " "), word)) {
      return false;
    }
  }
  word->set_syntax(syntax);
  return true;
}

bool BinaryLexicon::GetWord(const std::string& id, LexicalWord* word) const {
  word->Clear();
  // Silence is answered without the dictionary, so it needs no entry in the lexicon and takes
  // precedence over a stored "sil".
  if (id == "sil") {
    if (!MakeLexicalWord(*phonology_, "sil", "sil", 0, 0, "sil", word)) {
      return false;
    }
    word->set_syntax(LexiconProto::Entry::SILENCE);
    return true;
  }
  // Ids ending in '?' are spelling keys, never words.
  if (id.empty() || IsSpellingKey(id)) return false;
  uint32 key;
  if (!dict_.Find(id, &key)) return false;
  return FillWord(key, word);
}

bool BinaryLexicon::GetWordsFromSpelling(
    const std::string& spelling, std::vector<LexicalWord>* words) const {
  std::vector<uint32> word_keys;
  uint32 key;
  // Stops at the first index not found: a spelling with two words matches at 0 and 1 and ends at
  // 2.
  for (int i = 0;
       dict_.Find(MakeSpellingKey(spelling, i) + kSpellingMark, &key); ++i) {
    uint32 word_key;
    if (!ids_.Get(key, &word_key)) {
      LOG(ERROR) << "spelling \"" << spelling
                 << "\": Failed to restore word ID from key";
      return false;
    }
    word_keys.push_back(word_key);
  }
  // An unknown spelling returns before the output is touched; a failure in FillWord further down
  // leaves it resized and partly filled.
  if (word_keys.empty()) return false;
  words->resize(word_keys.size());
  for (size_t n = 0; n < word_keys.size(); ++n) {
    (*words)[n].Clear();
    if (!FillWord(word_keys[n], &(*words)[n])) return false;
  }
  return true;
}

// Asks the dictionary alone, so "sil" counts here only if it is stored, though GetWord always
// handles it.
bool BinaryLexicon::HasWord(const std::string& id) const {
  return !id.empty() && !IsSpellingKey(id) && dict_.Contains(id);
}

bool BinaryLexicon::HasSpelling(const std::string& spelling) const {
  return !spelling.empty() && dict_.Contains(spelling + kSpellingMark);
}

// The -1 is not a count; dict_.Size() would not serve either, as it includes the spelling keys.
int32 BinaryLexicon::NumWords() const {
  LOG(ERROR) << "Unimplemented for binary lexicons!";
  return -1;
}

}  // namespace tts
}  // namespace zovoru
