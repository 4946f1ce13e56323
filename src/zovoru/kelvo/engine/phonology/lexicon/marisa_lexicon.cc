/*
 * Answers pronunciation and spelling queries from compact tries, and compiles those tries from a
 * combined lexicon. A pronunciation query first turns the word id into a numeric key, either by
 * parsing digits or through the fixed-id trie, and the coder then expands the key into phones. A
 * spelling query probes keys made of the spelling plus a running index, first among fixed ids and
 * then among numeric ones. An object has to be filled by Build or Load before it can answer, and
 * Save and Load must keep the same block order. The loader at the end picks the lexicon class from
 * the file header.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"

#include <chrono>
#include <limits>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon_compression_helper.h"

namespace zovoru {
namespace kelvo {

namespace {

// Shared by the coder and by every trie and dictionary that Build constructs.
const int kBuildFlags = 5;

// A non-empty run of digits that fits 32 bits.
bool ParseNumericId(const std::string& word_id, uint32* value) {
  // Without this test an empty id would pass the loop and come out as key 0.
  if (word_id.empty()) return false;
  uint64 v = 0;
  for (char c : word_id) {
    if (c < '0' || c > '9') return false;
    // Before this step v is at most 4294967295, so ten times v plus a digit cannot overflow 64
    // bits. Checking the range after each digit keeps that true for input of any length:
    // "4294967295" is accepted, while "4294967296" fails at its last digit.
    v = v * 10 + static_cast<uint64>(c - '0');
    if (v > std::numeric_limits<uint32>::max()) return false;
  }
  *value = static_cast<uint32>(v);
  return true;
}

// An empty string counts as numeric here, so KeyIdOf rejects the empty id before it asks.
bool IsNumeric(const std::string& word_id) {
  for (char c : word_id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& phones) {
  std::string text;
  for (size_t i = 0; i < phones.size(); ++i) {
    if (i > 0) text += ' ';
    text += phones[i];
  }
  return text;
}

}  // namespace

bool MarisaLexicon::KeyIdOf(const std::string& word_id, uint32* key_id) const {
  if (word_id.empty()) return false;
  // A string of digits is never looked up in the trie. One too large for 32 bits is therefore an
  // unknown word, not a fixed id.
  if (IsNumeric(word_id)) return ParseNumericId(word_id, key_id);
  return fixed_to_pron_.Find(word_id, key_id);
}

bool MarisaLexicon::AllPronunciations(
    const std::string& word_id,
    std::vector<std::vector<std::string>>* prons) const {
  // "sil" is answered before any lookup, so it works even when the lexicon was built without an
  // entry for it.
  if (word_id == "sil") {
    prons->assign(1, std::vector<std::string>(1, "sil"));
    return true;
  }
  uint32 key_id;
  if (!KeyIdOf(word_id, &key_id)) return false;
  return coder_.GetAllPronunciations(key_id, prons);
}

// Returns an empty list for an unknown word, a negative variant or a variant the coder rejects.
// "sil" ignores the variant, so variant 7 of it is still "sil".
std::vector<std::string> MarisaLexicon::GetPhones(const std::string& word_id,
                                                  int variant) const {
  std::vector<std::string> phones;
  if (word_id == "sil") return {"sil"};
  uint32 key_id;
  // The sign is tested before the cast below, because -1 as a uint32 would become 4294967295.
  if (variant < 0 || !KeyIdOf(word_id, &key_id)) return phones;
  // Passing true leaves out the "|" that otherwise ends a variant followed by another one.
  if (!coder_.GetPronunciation(key_id, static_cast<uint32>(variant), true,
                               &phones)) {
    // Drops phones the coder may have stored before it failed, since callers take a non-empty list
    // as success.
    phones.clear();
  }
  return phones;
}

// A word exists only if its first variant has at least one phone, so a key that decodes to no
// phones counts as absent, in line with GetPronunciations.
bool MarisaLexicon::HasWord(const std::string& word_id) const {
  return !word_id.empty() && !GetPhones(word_id, 0).empty();
}

bool MarisaLexicon::ContainsPron(const std::string& word_id,
                                 const std::string&) const {
  return HasWord(word_id);
}

std::vector<std::string> MarisaLexicon::GetPronunciations(
    const std::string& word_id) const {
  std::vector<std::vector<std::string>> prons;
  std::vector<std::string> result;
  if (!AllPronunciations(word_id, &prons)) return result;
  // A key without phones is a word without pronunciations.
  if (prons.size() == 1 && prons[0].empty()) return result;
  for (const auto& phones : prons) result.push_back(Joined(phones));
  return result;
}

Lexicon::StringMap MarisaLexicon::GetPronunciationMap(
    const std::string& word_id) const {
  StringMap result;
  const std::vector<std::string> prons = GetPronunciations(word_id);
  for (size_t i = 0; i < prons.size(); ++i) {
    result[std::to_string(i)] = prons[i];
  }
  return result;
}

// Counts through GetPronunciations, so a key without phones gives 0 and not 1.
int MarisaLexicon::NumPronunciations(const std::string& word_id) const {
  return static_cast<int>(GetPronunciations(word_id).size());
}

std::string MarisaLexicon::GetPronunciation(const std::string& word_id,
                                            int variant) const {
  return Joined(GetPhones(word_id, variant));
}

std::string MarisaLexicon::GetPronunciationById(
    const std::string& word_id, const std::string& pron_id) const {
  return GetPronunciation(word_id, StringToInt(pron_id));
}

// The tries lead from a spelling to ids and not back, so this logs an error and returns nothing.
std::vector<std::string> MarisaLexicon::GetSpellings(const std::string&) const {
  KELVO_LOG(LogError, "Operation not supported by this type of lexicon");
  return {};
}

std::string MarisaLexicon::GetSpelling(const std::string&) const {
  KELVO_LOG(LogError, "Operation not supported by this type of lexicon");
  return "";
}

int MarisaLexicon::NumWords() const {
  KELVO_LOG(LogError, "Operation not supported by this type of lexicon");
  return 0;
}

std::string MarisaLexicon::GetEntryText(const std::string&) const {
  KELVO_LOG(LogError, "Operation not supported by this type of lexicon");
  return "";
}

std::vector<std::string> MarisaLexicon::GetAllWordIds() const {
  KELVO_LOG(LogError,
            "Operation (currently) not supported by this type of lexicon");
  return {};
}

std::vector<std::string> MarisaLexicon::GetAllSpellings() const {
  KELVO_LOG(LogError,
            "Operation (currently) not supported by this type of lexicon");
  return {};
}

std::vector<std::string> MarisaLexicon::GetWordIdsFromSpelling(
    const std::string& spelling) const {
  std::vector<std::string> ids;
  uint32 value;
  // Each key is the spelling followed by the position of the id in its list. With fixed ids "bee1"
  // and "bee2" for "bee", key "bee0" leads to the first and "bee1" to the second. If index 0 is
  // found here, the numeric trie is not consulted at all.
  if (spelling_to_fixed_.Find(spelling + "0", &value)) {
    // value already holds the match for index i - 1, so each round restores that id and then looks
    // up index i.
    for (uint32 i = 1;; ++i) {
      std::string id;
      if (!fixed_ids_.Restore(value, &id)) {
        KELVO_LOG(LogError,
                  "spelling \"%s\": Failed to restore word ID from key",
                  spelling.c_str());
        // One id that cannot be restored discards the ids gathered so far, so a caller never gets
        // a partial list.
        return {};
      }
      ids.push_back(id);
      if (!spelling_to_fixed_.Find(spelling + std::to_string(i), &value)) {
        break;
      }
    }
    return ids;
  }
  for (uint32 i = 0;; ++i) {
    // The first missing index ends the list, so the indexes of a spelling have to run from 0
    // without gaps.
    if (!spellings_.Find(spelling + std::to_string(i), &value)) break;
    ids.push_back(std::to_string(value));
  }
  return ids;
}

// A spelling pruned at build time has no word ids but still counts as known, through the
// removed-spellings dictionary.
bool MarisaLexicon::HasSpelling(const std::string& spelling) const {
  return !GetWordIdsFromSpelling(spelling).empty() ||
         removed_spellings_.Contains(spelling);
}

// Expects the position just after the header, where ReadType leaves it. The blocks carry on from
// one another, so this order must match Save, and the first failure stops the reading.
bool MarisaLexicon::Load(tts::FileResource* resource) {
  return spellings_.Load(resource) && spelling_to_fixed_.Load(resource) &&
         fixed_to_pron_.Load(resource) && coder_.Load(resource) &&
         removed_spellings_.Load(resource) && fixed_ids_.Load(resource);
}

bool MarisaLexicon::Save(tts::FileResource* resource) const {
  // Printf has to report the full length of both lines, 22 and 10 characters. A short write counts
  // as a failure too.
  if (resource->Printf("DUVEDURO_ZIVA lexicon\n") != 22 ||
      resource->Printf("Format 05\n") != 10) {
    KELVO_LOG(LogError, "Failed to write the lexicon header");
    return false;
  }
  return spellings_.Save(resource) && spelling_to_fixed_.Save(resource) &&
         fixed_to_pron_.Save(resource) && coder_.Save(resource) &&
         removed_spellings_.Save(resource) && fixed_ids_.Save(resource);
}

bool MarisaLexicon::Build(const TreeMap& params,
                          const CombinedLexicon& combined,
                          const std::set<std::string>& pruned_spellings,
                          std::map<std::string, uint32>* word_ids,
                          bool lenient) {
  const auto start = std::chrono::steady_clock::now();
  // Runs first because it fills *word_ids, which the fixed-id loop and CompileSpellings below
  // depend on.
  if (!coder_.Build(params, combined, kBuildFlags, word_ids)) {
    KELVO_LOG(LogError, "Failed to encode pronunciations");
    return false;
  }
  LexiconCompressionHelper helper(&params, &combined);
  std::set<std::string> fixed;
  if (!helper.ExtractFixedWordIds(&fixed)) return false;
  for (const std::string& id : fixed) fixed_ids_.AddKey(id);
  // The dictionary must be built before the Find calls below, since a key's number is settled only
  // once the trie is complete.
  if (!fixed_ids_.Build(kBuildFlags)) {
    KELVO_LOG(LogError, "Failed to construct fixed word ID dictionary");
    return false;
  }
  std::map<std::string, uint32> fixed_index;
  std::map<std::string, uint32> fixed_prons;
  bool missing = false;
  for (const std::string& id : fixed) {
    const auto it = word_ids->find(id);
    if (it == word_ids->end()) {
      KELVO_LOG(LogError, "Failed to locate encoding offset for word ID \"%s\"",
                id.c_str());
      // A strict build carries on through the loop so that each missing id is logged before it
      // fails. A lenient build skips the id, which then gets no entry in fixed_index or
      // fixed_prons.
      if (!lenient) missing = true;
      continue;
    }
    uint32 key;
    if (!fixed_ids_.Find(id, &key)) {
      KELVO_LOG(LogError, "word ID: \"%s\": failed to lookup key!", id.c_str());
      return false;
    }
    // The two maps hold different numbers for the same id: fixed_index has its number in the
    // fixed-id dictionary, from which the text is restored, and fixed_prons has its pronunciation
    // key.
    fixed_index[id] = key;
    fixed_prons[id] = it->second;
  }
  if (missing) {
    KELVO_LOG(LogError,
              "Failed to locate encoding offset for some words. Failing.");
    return false;
  }
  if (!helper.CompileSpellings(fixed, pruned_spellings, *word_ids,
                               fixed_index)) {
    return false;
  }
  for (const auto& pair : helper.spellings()) {
    spellings_.Add(pair.first, pair.second);
  }
  for (const auto& pair : helper.fixed_spellings()) {
    spelling_to_fixed_.Add(pair.first, pair.second);
  }
  for (const auto& pair : fixed_prons)
    fixed_to_pron_.Add(pair.first, pair.second);
  for (const std::string& spelling : helper.pruned()) {
    removed_spellings_.AddKey(spelling);
  }
  if (!spellings_.Build(kBuildFlags) ||
      !spelling_to_fixed_.Build(kBuildFlags) ||
      !fixed_to_pron_.Build(kBuildFlags) ||
      !removed_spellings_.Build(kBuildFlags)) {
    return false;
  }
  const double ms = std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  KELVO_LOG(
      LogInfo,
      "===> Done. Compiled into:\n\t\t%d bytes of pronunciations,\n\t\t%d "
      "bytes of spelling trie,\n\t\t%d bytes of "
      "spelling-to-fixed_wordid trie,\n\t\t%d bytes of "
      "fixed_wordid-to-pron trie,\n\t\t%d bytes of removed spellings "
      "trie and \n\t\t%d bytes of fixed word ID storage\n\t\t... in %f "
      "ms ...",
      static_cast<int>(coder_.SerializedSize()),
      static_cast<int>(spellings_.SerializedSize()),
      static_cast<int>(spelling_to_fixed_.SerializedSize()),
      static_cast<int>(fixed_to_pron_.SerializedSize()),
      static_cast<int>(removed_spellings_.SerializedSize()),
      static_cast<int>(fixed_ids_.SerializedSize()), ms);
  return true;
}

bool MarisaLexicon::WriteWordIdParams(
    tts::FileResource* resource,
    const std::map<std::string, uint32>& word_ids) {
  // Pairs come out in map order, and a negative Printf result ends the loop with the earlier lines
  // already written.
  for (const auto& pair : word_ids) {
    if (resource->Printf("lex.wordid.%s %d ;\n", pair.first.c_str(),
                         static_cast<int>(pair.second)) < 0) {
      return false;
    }
  }
  return true;
}

bool MarisaLexicon::Compare(const Lexicon& other) const {
  // The check needs a list of all spellings, which another MarisaLexicon cannot give, so other
  // types only cause a warning and count as a match.
  if (other.type() != COMBINED) {
    KELVO_LOG(LogWarn,
              "Can only compare spelling-only lexicon against combined "
              "lexicon!");
    return true;
  }
  KELVO_LOG(LogInfo, "Comparing against combined lexicon ...");
  for (const std::string& spelling : other.GetAllSpellings()) {
    const std::vector<std::string> a = other.GetWordIdsFromSpelling(spelling);
    const std::vector<std::string> b = GetWordIdsFromSpelling(spelling);
    if (a.size() != b.size()) {
      KELVO_LOG(LogError,
                "Spelling \"%s\": Mismatching number of word IDs: %d in "
                "combined lex and %d in compressed",
                spelling.c_str(), static_cast<int>(a.size()),
                static_cast<int>(b.size()));
      return false;
    }
    // Ids are paired by position and not by text, because a non-fixed word such as "many" appears
    // here only as a number. Both lexicons must therefore list the ids of a spelling in the same
    // order.
    for (size_t j = 0; j < a.size(); ++j) {
      if (!HasWord(b[j])) {
        KELVO_LOG(LogError,
                  "Failed to find numeric word ID (original: \"%s\") in the "
                  "compressed lexicon",
                  a[j].c_str());
        return false;
      }
      const int n = other.NumPronunciations(a[j]);
      const int m = NumPronunciations(b[j]);
      if (n != m) {
        KELVO_LOG(LogError,
                  "word ID \"%s\": Mismatching number of pronunciations "
                  "(original: %d vs. compressed: %d)!",
                  a[j].c_str(), n, m);
        return false;
      }
      for (int v = 0; v < n; ++v) {
        const std::vector<std::string> pa = other.GetPhones(a[j], v);
        const std::vector<std::string> pb = GetPhones(b[j], v);
        if (pa.size() != pb.size()) {
          KELVO_LOG(LogError,
                    "word ID \"%s\", variant %d: Mismatching number of phones "
                    "(original: %d vs. compressed: %d)!",
                    a[j].c_str(), v, static_cast<int>(pa.size()),
                    static_cast<int>(pb.size()));
          return false;
        }
        // The sizes were found equal above, so k is valid in both lists.
        for (size_t k = 0; k < pa.size(); ++k) {
          if (pa[k] != pb[k]) {
            KELVO_LOG(LogError,
                      "word ID \"%s\", variant %d: Mismatching phones "
                      "(original: %s vs. compressed: %s)!",
                      a[j].c_str(), v, pa[k].c_str(), pb[k].c_str());
            return false;
          }
        }
      }
    }
  }
  return true;
}

Lexicon* LoadLexicon(tts::FileResource* resource) {
  // The tries point into the resource's memory instead of copying it, so the resource must also
  // outlive the returned lexicon.
  if (!resource->IsMemoryResource()) {
    KELVO_LOG(LogError,
              "Lexicons must be loaded from persistent memory mapped "
              "resources");
    return nullptr;
  }
  resource->Rewind();
  // After this call the position is 32 for a "Format 05" file, just past its header, and 0 for a
  // text lexicon. Each Load starts from there, so nothing may move the position in between.
  const int type = Lexicon::ReadType(resource, false);
  std::unique_ptr<Lexicon> lexicon;
  if (type == COMBINED) {
    lexicon.reset(new CombinedLexicon);
  } else if (type == COMPRESSED_SPELLINGS_MARISA) {
    lexicon.reset(new MarisaLexicon);
  } else {
    KELVO_LOG(LogError, "Bad lexicon (bad type - invalid or obsolete)!");
    return nullptr;
  }
  if (!lexicon->Load(resource)) {
    KELVO_LOG(LogError, "Failed to load type %d (%s) lexicon", type,
              LexiconTypeToString(type).c_str());
    return nullptr;
  }
  // Ownership passes to the caller only here. On the error paths above the unique_ptr frees the
  // half-loaded object.
  return lexicon.release();
}

}  // namespace kelvo
}  // namespace zovoru
