/*
 * Turns pronunciations into compact byte keys and back, using one trie for phones and another for
 * whole keys. Building runs in a fixed order: the phone trie first, since its ids are the key
 * bytes, then the keys of all entries, then the key trie, whose ids are handed out per word.
 * Reading goes the other way, from key id to bytes to phones, and splits the result at "|". Both
 * tries must come from the same build, because a key's bytes mean nothing without the phone trie
 * that assigned them.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/pronunciation_coder.h"

#include <set>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"

namespace zovoru {
namespace kelvo {

namespace {

const char kPhonesPath[] = "phone_defs.all_with_stress";

// The strings of a list value (a string list, or a list of string values).
bool StringsOf(const Val* value, std::vector<std::string>* strings) {
  if (value == nullptr) return false;
  if (value->type == Val::STRING_LIST) {
    *strings = value->AsStringList();
    return true;
  }
  if (value->type == Val::VAL_LIST) {
    // Elements are appended as they are checked, so a non-string element makes the call fail with
    // the earlier strings already in the output.
    for (const Val& element : value->AsValList()) {
      if (element.type != Val::STRING) return false;
      strings->push_back(element.AsString());
    }
    return true;
  }
  return false;
}

}  // namespace

bool PronunciationCharMapping::Init(const TreeMap& params, int build_flags) {
  std::vector<std::string> listed;
  if (!params.ContainsPath(kPhonesPath) ||
      !StringsOf(params.GetPath(kPhonesPath), &listed)) {
    KELVO_LOG(LogError, "Failed to construct phone mapping!");
    return false;
  }
  // The set removes duplicates, so a list that already names "." or "|" does not count them twice.
  std::set<std::string> phones(listed.begin(), listed.end());
  phones.insert(".");
  phones.insert("|");
  phones_.Clear();
  for (const std::string& phone : phones) phones_.AddKey(phone);
  if (!phones_.Build(build_flags)) {
    KELVO_LOG(LogError, "Failed to construct trie!");
    return false;
  }
  // The limit applies after the two extra symbols are added. A list of 252 other phones gives 254
  // names and passes; 253 gives 255 and is refused.
  if (phones_.Size() >= 255) {
    KELVO_LOG(LogError, "Phoneset is too big!");
    return false;
  }
  return true;
}

bool PronunciationCharMapping::EncodeEntry(const tts::LexiconProto_Entry& entry,
                                           std::string* key) const {
  key->clear();
  for (int i = 0; i < entry.p_size(); ++i) {
    std::string phones = entry.p(i).v();
    // The separator goes after every pronunciation but the last, as an ordinary token that gets
    // its code from the phone trie like any phone. Two pronunciations "a b" and "c" are encoded as
    // the tokens a, b, |, c.
    if (i + 1 < entry.p_size()) phones += " |";
    if (!EncodePhones(phones, key)) return false;
  }
  return true;
}

bool PronunciationCharMapping::EncodePhones(const std::string& phones,
                                            std::string* key) const {
  const std::vector<std::string> tokens = Split(phones, ' ');
  key->reserve(key->size() + tokens.size() + 1);
  for (std::string token : tokens) {
    StripWhitespace(&token);
    uint32 id;
    // Tokens must match a phone name exactly after trimming. On an unknown phone the codes already
    // appended stay in the key, so a caller must discard it on failure.
    if (!phones_.Find(token, &id)) {
      KELVO_LOG(LogError, "Failed to lookup phone \"%s\"", token.c_str());
      return false;
    }
    if (id >= 255) {
      KELVO_LOG(LogError, "Key ID for \"%s\" would not fit in a char!",
                token.c_str());
      return false;
    }
    key->push_back(static_cast<char>(id));
  }
  return true;
}

bool PronunciationCharMapping::Decode(const std::string& key,
                                      std::vector<std::string>* phones) const {
  phones->reserve(phones->size() + key.size());
  // The unsigned type matters: where char is signed, code 200 would read as -56 and not name a
  // phone id. Code 0 is an ordinary code, so a key has to be handled by its length and not as a
  // zero-terminated string.
  for (unsigned char byte : key) {
    std::string phone;
    if (!phones_.Restore(byte, &phone)) {
      KELVO_LOG(LogError, "Failed to restore key ID \"%d\" in the trie", byte);
      return false;
    }
    phones->push_back(phone);
  }
  return true;
}

bool MarisaPronunciationCoder::Build(const TreeMap& params,
                                     const CombinedLexicon& lexicon,
                                     int build_flags,
                                     std::map<std::string, uint32>* word_ids) {
  KELVO_LOG(LogInfo, "Assembling pronunciations ...");
  if (!mapping_.Init(params, build_flags)) {
    KELVO_LOG(LogError, "Failed to construct pron-to-char mapping!");
    return false;
  }
  keys_.Clear();
  // Key ids exist only once the trie is built, so the keys are remembered by word id and looked up
  // in a second pass. If a word id occurs twice, the later entry's key replaces the earlier one
  // here, although both keys are in the trie.
  std::map<std::string, std::string> recorded;
  for (int i = 0; i < lexicon.NumWords(); ++i) {
    const tts::LexiconProto_Entry* entry = lexicon.GetEntry(i);
    std::string key;
    if (!mapping_.EncodeEntry(*entry, &key)) {
      LogError("word ID \"%s\": failed to encode pron", entry->id().c_str());
      return false;
    }
    keys_.AddKey(key);
    recorded[entry->id()] = key;
  }
  if (!keys_.Build(build_flags)) {
    KELVO_LOG(LogError, "Failed to construct pronunciation trie!");
    return false;
  }
  for (const auto& word : recorded) {
    uint32 id;
    if (!keys_.Find(word.second, &id)) {
      KELVO_LOG(LogError,
                "Failed to lookup pron key ID for word ID \"%s\" in trie!",
                word.first.c_str());
      return false;
    }
    (*word_ids)[word.first] = id;
  }
  // This count is of distinct keys, so it can be smaller than the number of words when words share
  // pronunciations.
  KELVO_LOG(LogInfo, "Done. Constructed pronunciations for %d entries.",
            static_cast<int>(keys_.Size()));
  return true;
}

bool MarisaPronunciationCoder::DecodeKey(
    uint32 key_id, std::vector<std::string>* phones) const {
  std::string key;
  if (!keys_.Restore(key_id, &key)) {
    KELVO_LOG(LogError, "Failed to restore key for word ID \"%d\"",
              static_cast<int>(key_id));
    return false;
  }
  if (!mapping_.Decode(key, phones)) {
    KELVO_LOG(LogError, "Failed to decode key for word ID \"%d\"",
              static_cast<int>(key_id));
    return false;
  }
  return true;
}

bool MarisaPronunciationCoder::GetPronunciation(
    uint32 key_id, uint32 variant, bool drop_separator,
    std::vector<std::string>* phones) const {
  std::vector<std::string> all;
  if (!DecodeKey(key_id, &all)) return false;
  std::vector<std::string> current;
  // k is the index of the variant being gathered in current. For the phones a | b, variant 0
  // returns a and | (or just a with drop_separator), variant 1 returns b, and variant 2 fails with
  // 2 variants reported.
  uint32 k = 0;
  for (const std::string& phone : all) {
    if (phone != "|") {
      current.push_back(phone);
      continue;
    }
    if (!drop_separator) current.push_back(phone);
    if (k == variant) {
      phones->insert(phones->end(), current.begin(), current.end());
      return true;
    }
    current.clear();
    ++k;
  }
  // The last variant has no closing separator, so it is still in current when the loop ends, with
  // k as its index. Output is written only on success; a bad variant leaves *phones unchanged.
  if (k < variant) {
    KELVO_LOG(LogError,
              "word ID \"%d\": Invalid variant ID %d specified (overall %d "
              "variants found)!",
              static_cast<int>(key_id), static_cast<int>(variant),
              static_cast<int>(k + 1));
    return false;
  }
  phones->insert(phones->end(), current.begin(), current.end());
  return true;
}

bool MarisaPronunciationCoder::GetAllPronunciations(
    uint32 key_id, std::vector<std::vector<std::string>>* prons) const {
  std::vector<std::string> all;
  if (!DecodeKey(key_id, &all)) return false;
  // Starts with one open list, and each separator opens another, so the number of lists is the
  // number of separators plus one. Earlier contents of *prons are replaced, unlike in
  // GetPronunciation, which appends.
  prons->assign(1, std::vector<std::string>());
  for (const std::string& phone : all) {
    if (phone == "|") {
      prons->emplace_back();
    } else {
      prons->back().push_back(phone);
    }
  }
  return true;
}

// The key trie is written before the phone trie, and Load must read them in that same order from
// the file's current position.
bool MarisaPronunciationCoder::Save(tts::FileResource* file) const {
  if (!keys_.Save(file)) return false;
  if (!mapping_.trie().Save(file)) {
    KELVO_LOG(LogError, "Failed to save phone mapping!");
    return false;
  }
  return true;
}

bool MarisaPronunciationCoder::Load(tts::FileResource* file) {
  if (!keys_.Load(file)) return false;
  if (!mapping_.trie()->Load(file)) {
    KELVO_LOG(LogError, "Failed to load phone mapping!");
    return false;
  }
  return true;
}

uint32 MarisaPronunciationCoder::SerializedSize() const {
  return keys_.SerializedSize() + mapping_.trie().SerializedSize();
}

}  // namespace kelvo
}  // namespace zovoru
