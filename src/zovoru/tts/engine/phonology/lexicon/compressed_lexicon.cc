/*
 * Answers lookups by going from a spelling to word ids, from an id to a pronunciation key, and
 * from the key through the coder to the pronunciations that fill a LexicalWord. A decimal id is
 * its own key, while a fixed word's id needs a trie lookup; WordIdsOfSpelling and
 * GetPronunciationKey hide that difference from the other lookups. BuildFromLexicon works in
 * dependent stages, since the tries store numbers handed out by the coder and by the fixed id
 * dictionary. Save and Load must visit the members in the same order, because Load tells the blobs
 * apart by position.
 */
#include "zovoru/tts/engine/phonology/lexicon/compressed_lexicon.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace tts {

CompressedLexicon::CompressedLexicon(const Phonology* phonology)
    : phonology_(phonology) {
  type_ = kCompressed;
}

CompressedLexicon::~CompressedLexicon() {}

bool CompressedLexicon::BuildFromLexicon(
    const FlexibleLexicon& source, const std::set<std::string>& fixed_word_ids,
    const std::set<std::string>& removed_spellings,
    std::map<std::string, uint32>* word_to_pronunciation_key) {
  longest_spelling_len_ = source.LongestSpellingLength();
  // Checked before anything is built, because GetPronunciationKey takes a digit string as the key
  // itself: a fixed word "123" would be answered with whatever lies under key 123, not with its
  // own pronunciations.
  for (const std::string& id : fixed_word_ids) {
    if (IsAllDigits(id)) {
      LOG(ERROR) << "Fixed word ID \"" << id
                 << "\" is all digits and could never be looked up!";
      return false;
    }
  }
  if (!pron_coder_.Build(*phonology_, source, kLexiconTrieFlags,
                         word_to_pronunciation_key)) {
    LOG(ERROR) << "Failed to encode pronunciations";
    return false;
  }
  // The dictionary has to be built before the loop below can ask it for key ids; those ids are
  // what the spelling trie of the fixed words stores in place of the id strings.
  for (const std::string& id : fixed_word_ids) fixed_wordids_.AddKey(id);
  if (!fixed_wordids_.Build(kLexiconTrieFlags)) {
    LOG(ERROR) << "Failed to construct fixed word ID dictionary";
    return false;
  }
  std::map<std::string, uint32> fixed_to_key, fixed_to_pron;
  bool missing = false;
  // An id without a pronunciation key is noted and passed over, so that one run can record several
  // of them before the build fails.
  for (const std::string& id : fixed_word_ids) {
    auto pron = word_to_pronunciation_key->find(id);
    if (pron == word_to_pronunciation_key->end()) {
      LOG(ERROR) << "Failed to locate encoding offset for word ID: " << id;
      missing = true;
      continue;
    }
    uint32 key;
    if (!fixed_wordids_.Find(id, &key)) {
      LOG(ERROR) << "word ID: \"" << id << "\": failed to lookup key!";
      return false;
    }
    fixed_to_key[id] = key;
    fixed_to_pron[id] = pron->second;
  }
  if (missing) {
    LOG(ERROR) << "Failed to locate encoding offset for some words. Failing.";
    return false;
  }
  LexiconCompressionHelper helper(&source);
  if (!helper.ComputeSpellingMaps(fixed_word_ids, *word_to_pronunciation_key,
                                  fixed_to_key)) {
    return false;
  }
  for (const auto& item : helper.spelling_to_pronunciation()) {
    spell_trie_.Add(item.first, item.second);
  }
  if (!spell_trie_.Build(kLexiconTrieFlags)) {
    LOG(ERROR) << "Failed to construct spell/wordid mapping!";
    return false;
  }
  for (const auto& item : helper.spelling_to_fixed_word()) {
    spell2fixed_wordid_trie_.Add(item.first, item.second);
  }
  if (!spell2fixed_wordid_trie_.Build(kLexiconTrieFlags)) {
    LOG(ERROR) << "Failed to construct spell/fixed wordid mapping!";
    return false;
  }
  for (const auto& item : fixed_to_pron) {
    fixed_wordid2pron_trie_.Add(item.first, item.second);
  }
  if (!fixed_wordid2pron_trie_.Build(kLexiconTrieFlags)) {
    LOG(ERROR) << "Failed to construct wordid/pron mapping!";
    return false;
  }
  for (const std::string& spelling : removed_spellings) {
    removed_spell_.AddKey(spelling);
  }
  return removed_spell_.Build(kLexiconTrieFlags);
}

bool CompressedLexicon::Save(FileResource* fr) const {
  // Printf returns the characters written: 22 for the first line and 10 for the second, newlines
  // included, which gives the 32 bytes ahead of the body.
  if (fr->Printf("DUVEDURO_ZIVA lexicon\n") != 22 ||
      fr->Printf("Format 05\n") != 10) {
    LOG(ERROR) << "Failed to write the lexicon header!";
    return false;
  }
#define SAVE_MEMBER(member)                         \
  if (!member.Save(fr)) {                           \
    LOG(ERROR) << "Error: !(" #member ".Save(fr))"; \
    return false;                                   \
  }
  SAVE_MEMBER(spell_trie_)
  SAVE_MEMBER(spell2fixed_wordid_trie_)
  SAVE_MEMBER(fixed_wordid2pron_trie_)
  SAVE_MEMBER(pron_coder_)
  SAVE_MEMBER(removed_spell_)
  SAVE_MEMBER(fixed_wordids_)
#undef SAVE_MEMBER
  return WriteLongestSpellingLength(fr, longest_spelling_len_);
}

bool CompressedLexicon::Load(FileResource* fr) {
  if (!ReadExpectedType(fr, kCompressed)) return false;
#define LOAD_MEMBER(member)                         \
  if (!member.Load(fr)) {                           \
    LOG(ERROR) << "Error: !(" #member ".Load(fr))"; \
    return false;                                   \
  }
  LOAD_MEMBER(spell_trie_)
  LOAD_MEMBER(spell2fixed_wordid_trie_)
  LOAD_MEMBER(fixed_wordid2pron_trie_)
  LOAD_MEMBER(pron_coder_)
  LOAD_MEMBER(removed_spell_)
  LOAD_MEMBER(fixed_wordids_)
#undef LOAD_MEMBER
  // The last field is required: a file that ends before it is cut short, or
  // is a Kelvo engine trie lexicon, whose layout this reader does not read.
  if (!ReadLongestSpellingLength(fr, &longest_spelling_len_)) {
    LOG(ERROR) << "The lexicon ends before its longest spelling length: a "
                  "truncated file, or a Kelvo engine trie lexicon, which is "
                  "not read here.";
    return false;
  }
  return true;
}

// Fixed words win: when the bare spelling is in their trie, spell_trie_ is not consulted. Words
// sharing a spelling must be numbered without gaps, since the first missing key ends the list.
// With two fixed words, the bare spelling gives the first, number 1 the second, and number 2
// misses.
std::vector<std::string> CompressedLexicon::WordIdsOfSpelling(
    const std::string& spelling) const {
  std::vector<std::string> ids;
  uint32 value;
  if (spell2fixed_wordid_trie_.Find(spelling, &value)) {
    for (int i = 1;; ++i) {
      std::string id;
      // The value comes from one structure and indexes another, so its range is checked before the
      // restore. A bad value discards the ids gathered so far and leaves the spelling without
      // words.
      if (value >= fixed_wordids_.Size() ||
          !fixed_wordids_.Restore(value, &id)) {
        LOG(ERROR) << "spelling \"" << spelling
                   << "\": Failed to restore word ID from key";
        return std::vector<std::string>();
      }
      ids.push_back(id);
      if (!spell2fixed_wordid_trie_.Find(MakeSpellingKey(spelling, i),
                                         &value)) {
        break;
      }
    }
    return ids;
  }
  // Key 57 becomes the id "57", which GetPronunciationKey turns back into 57.
  for (int i = 0; spell_trie_.Find(MakeSpellingKey(spelling, i), &value); ++i) {
    ids.push_back(std::to_string(value));
  }
  return ids;
}

bool CompressedLexicon::GetWordsFromSpelling(
    const std::string& spelling, std::vector<LexicalWord>* words) const {
  const std::vector<std::string> ids = WordIdsOfSpelling(spelling);
  words->resize(ids.size());
  // One failing word fails the whole call; the list then still has its full size, with the
  // elements past the failure not looked up, so it is meaningful only after true.
  for (size_t n = 0; n < ids.size(); ++n) {
    if (!GetWord(ids[n], &(*words)[n])) return false;
  }
  return !ids.empty();
}

bool CompressedLexicon::GetPronunciationKey(const std::string& word_id,
                                            uint32* key) const {
  // Saturation matters for ids beyond 32 bits: 4294967296 would wrap round to key 0 and name
  // another word, but becomes 4294967295. True here does not mean that the key exists; Decode
  // settles that.
  if (IsAllDigits(word_id)) {
    *key = ParseSaturatedUint32(word_id);
    return true;
  }
  return fixed_wordid2pron_trie_.Find(word_id, key);
}

bool CompressedLexicon::GetWord(const std::string& id,
                                LexicalWord* word) const {
  word->Clear();
  if (id.empty()) return false;
  // Silence is answered before any key is sought, so it needs no stored entry, and a fixed word
  // with this id would not be reached.
  if (id == "sil") {
    if (!MakeLexicalWord(*phonology_, "sil", "sil", 0, 0, "sil", word)) {
      return false;
    }
    word->set_syntax(LexiconProto::Entry::SILENCE);
    return true;
  }
  uint32 key;
  if (!GetPronunciationKey(id, &key)) return false;
  std::vector<std::vector<std::string>> prons;
  int syntax;
  int64 held = 0;
  if (!pron_coder_.Decode(key, &prons, &syntax, &held) || prons.empty()) {
    return false;
  }
  if (held > kMaxPronunciationsPerWord) {
    ReportKeptPronunciations(&cut_reported_, path(), id, held);
  }
  for (size_t j = 0; j < prons.size(); ++j) {
    if (!MakeLexicalWord(*phonology_, id, id, 0, static_cast<int>(j),
                         kelvo::Join(prons[j], " "), word)) {
      return false;
    }
  }
  word->set_syntax(syntax);
  return true;
}

// Decodes the pronunciations instead of stopping at the key, because a digit string yields a key
// whether or not a word lies behind it.
bool CompressedLexicon::HasWord(const std::string& id) const {
  if (id.empty()) return false;
  if (id == "sil") return true;
  uint32 key;
  if (!GetPronunciationKey(id, &key)) return false;
  std::vector<std::vector<std::string>> prons;
  int syntax;
  return pron_coder_.Decode(key, &prons, &syntax) && !prons.empty();
}

// Runs the full lookup into a scratch list, so a spelling whose words cannot be decoded counts as
// known only if it was removed. For a removed spelling this can be true while GetWordsFromSpelling
// returns false.
bool CompressedLexicon::HasSpelling(const std::string& spelling) const {
  std::vector<LexicalWord> scratch;
  return GetWordsFromSpelling(spelling, &scratch) ||
         removed_spell_.Contains(spelling);
}

int32 CompressedLexicon::NumWords() const {
  LOG(ERROR) << "Unimplemented for compressed lexicons!";
  return -1;
}

}  // namespace tts
}  // namespace zovoru
