/*
 * Keeps a pronunciation lexicon as one protobuf message and answers lookups from two maps derived
 * from it: word id to position, and spelling to word ids. Lookups by word id go through
 * FindPosition, which finds nothing while its map is marked invalid. AddEntry and RemoveWord
 * rebuild both maps through MakeWordIdIndex; their NoReindex forms leave that to the caller, so
 * that a batch of edits costs one rebuild. Removal can move entries, so a position must not be
 * kept across it.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"

#include <algorithm>

#include "google/protobuf/text_format.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/base/text_message_parse.h"

namespace zovoru {
namespace kelvo {

namespace {

const char kHeaderLine[] = "header: \"CombinedLexicon\"\n";

std::string SingleLine(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetUseUtf8StringEscaping(true);
  std::string text;
  printer.PrintToString(message, &text);
  return text;
}

std::string Normalized(const std::string& pronunciation) {
  const std::vector<std::string> pieces = SplitAtBlanks(pronunciation);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += pieces[i];
  }
  return joined;
}

bool WriteText(tts::FileResource* resource, const std::string& text) {
  // With an element size of 1 the result is compared with a byte count, so a partial write counts
  // as failure.
  return resource->Write(text.data(), 1, static_cast<int64>(text.size())) ==
         static_cast<int64>(text.size());
}

}  // namespace

CombinedLexicon::CombinedLexicon() {
  type_ = COMBINED;
  format_ = 0;
}

void CombinedLexicon::Clear() {
  store_.Clear();
  word_index_.clear();
  spelling_index_.clear();
  word_index_valid_ = false;
  format_ = 5;
}

// Returns -1 both for an unknown word and for an invalid index; only the log message tells them
// apart.
int CombinedLexicon::FindPosition(const std::string& word_id) const {
  if (!word_index_valid_) {
    KELVO_LOG(LogError,
              "Word ID index is not valid. Must call MakeWordIdIndex.");
    return -1;
  }
  const auto it = word_index_.find(word_id);
  return it == word_index_.end() ? -1 : it->second;
}

// The pointer leads into store_ and is borrowed: it must not be used once the entry has been
// removed or the store refilled.
const CombinedLexicon::Entry* CombinedLexicon::FindEntry(
    const std::string& word_id) const {
  const int position = FindPosition(word_id);
  return position < 0 ? nullptr : &store_.w(position);
}

const CombinedLexicon::Entry* CombinedLexicon::GetEntry(int position) const {
  if (position < 0 || position >= store_.w_size()) return nullptr;
  return &store_.w(position);
}

bool CombinedLexicon::HasWord(const std::string& word_id) const {
  return FindEntry(word_id) != nullptr;
}

// Searches the pronunciation ids, not the pronunciations themselves: with ids a-us and b-uk, the
// text uk is found in the second.
bool CombinedLexicon::ContainsPron(const std::string& word_id,
                                   const std::string& text) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return false;
  for (const auto& p : entry->p()) {
    if (p.id().find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> CombinedLexicon::GetPronunciations(
    const std::string& word_id) const {
  std::vector<std::string> result;
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return result;
  for (const auto& p : entry->p()) result.push_back(p.v());
  return result;
}

Lexicon::StringMap CombinedLexicon::GetPronunciationMap(
    const std::string& word_id) const {
  StringMap result;
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return result;
  for (const auto& p : entry->p()) result[p.id()] = p.v();
  return result;
}

int CombinedLexicon::NumPronunciations(const std::string& word_id) const {
  const Entry* entry = FindEntry(word_id);
  return entry == nullptr ? 0 : entry->p_size();
}

std::string CombinedLexicon::GetPronunciation(const std::string& word_id,
                                              int variant) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return "";
  if (variant < 0 || variant >= entry->p_size()) {
    KELVO_LOG(LogError,
              "Variant '%d' requested for '%s': this only has %d variants",
              variant, word_id.c_str(), entry->p_size());
    return "";
  }
  return entry->p(variant).v();
}

std::string CombinedLexicon::GetPronunciationById(
    const std::string& word_id, const std::string& pron_id) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return "";
  for (const auto& p : entry->p()) {
    if (p.id() == pron_id) return p.v();
  }
  return "";
}

std::vector<std::string> CombinedLexicon::GetPhones(const std::string& word_id,
                                                    int variant) const {
  return SplitAtBlanks(GetPronunciation(word_id, variant));
}

std::vector<std::string> CombinedLexicon::GetPhonesById(
    const std::string& word_id, const std::string& pron_id) const {
  return SplitAtBlanks(GetPronunciationById(word_id, pron_id));
}

std::vector<std::string> CombinedLexicon::GetSpellings(
    const std::string& word_id) const {
  std::vector<std::string> result;
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return result;
  for (const auto& s : entry->s()) result.push_back(s.v());
  return result;
}

Lexicon::StringMap CombinedLexicon::GetSpellingMap(
    const std::string& word_id) const {
  StringMap result;
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return result;
  for (const auto& s : entry->s()) result[s.id()] = s.v();
  return result;
}

std::string CombinedLexicon::GetSpelling(const std::string&) const {
  return "";
}

std::string CombinedLexicon::GetSpellingById(
    const std::string& word_id, const std::string& spelling_id) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return "";
  for (const auto& s : entry->s()) {
    if (s.id() == spelling_id) return s.v();
  }
  return "";
}

tts::LexiconProto_Entry_Syntax CombinedLexicon::GetSyntax(
    const std::string& word_id) const {
  const Entry* entry = FindEntry(word_id);
  return entry == nullptr ? tts::LexiconProto_Entry_Syntax_UNSPECIFIED
                          : entry->syn();
}

std::string CombinedLexicon::GetComment(const std::string& word_id) const {
  const Entry* entry = FindEntry(word_id);
  return entry == nullptr ? "" : entry->c();
}

std::vector<std::string> CombinedLexicon::GetWordIdsFromSpelling(
    const std::string& spelling) const {
  const auto it = spelling_index_.find(spelling);
  if (it == spelling_index_.end()) return {};
  // The copy is sorted first because unique drops only neighbouring repeats. A word that lists one
  // spelling twice is in the index twice and would otherwise be returned twice.
  std::vector<std::string> ids = it->second;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::string> CombinedLexicon::GetAllWordIds() const {
  std::vector<std::string> ids;
  for (const Entry& entry : store_.w()) ids.push_back(entry.id());
  return ids;
}

std::vector<std::string> CombinedLexicon::GetAllSpellings() const {
  std::vector<std::string> spellings;
  for (const Entry& entry : store_.w()) {
    for (const auto& s : entry.s()) spellings.push_back(s.v());
  }
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()),
                  spellings.end());
  return spellings;
}

Lexicon::Homographs CombinedLexicon::FindHomographs() const {
  Homographs result;
  for (const Entry& entry : store_.w()) {
    for (const auto& s : entry.s()) {
      std::vector<std::string> ids = GetWordIdsFromSpelling(s.v());
      // The ids come without repeats, so two or more mean different words: lead listed by lead_1
      // and lead_2 qualifies, lead listed twice by one word does not.
      if (ids.size() >= 2) result[s.v()] = ids;
    }
  }
  return result;
}

bool CombinedLexicon::Load(tts::FileResource* resource) {
  const int64 size = resource->Size();
  std::string text;
  if (size < 0 || resource->ReadToString(&text, size) != size) {
    KELVO_LOG(LogError, "Failed to load file resource into buffer");
    return false;
  }
  store_.Clear();
  std::string detail;
  if (!tts::ParseTextMessage(text, &store_, &detail)) {
    KELVO_LOG(LogError, "Error in reading lexicon \"%.200s\": %s",
              resource->path().c_str(), detail.c_str());
    return false;
  }
  // Swapping with an empty string gives the buffer back before the indexes are built, so the text
  // and the parsed entries do not both take up memory; clear() may keep the capacity.
  std::string().swap(text);
  tts::DropUnknownFields(&store_);
  MakeWordIdIndex();
  // Duplicates make the result false, but the parsed entries and both indexes stay in place.
  return CheckForDuplicates();
}

bool CombinedLexicon::Save(tts::FileResource* resource) const {
  if (!WriteText(resource, kHeaderLine)) return false;
  for (const Entry& entry : store_.w()) {
    // Each entry becomes one line, such as w { id: "a" }, and is written before the next is
    // printed, so the whole text is not held in memory. The first failed write ends the save.
    if (!WriteText(resource, "w { " + SingleLine(entry) + "}\n")) return false;
  }
  return true;
}

std::string CombinedLexicon::GetEntryText(const std::string& word_id) const {
  const Entry* entry = FindEntry(word_id);
  return entry == nullptr ? "" : SingleLine(*entry);
}

bool CombinedLexicon::GetMorphology(
    const std::string& word_id,
    tts::LexiconProto_Morphology* morphology) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr || !entry->has_m()) return false;
  morphology->CopyFrom(entry->m());
  return true;
}

bool CombinedLexicon::GetPronunciationIds(const std::string& word_id,
                                          std::vector<std::string>* ids) const {
  const Entry* entry = FindEntry(word_id);
  if (entry == nullptr) return false;
  // Cleared only once the word is found, so a false result leaves the caller's list as it was. A
  // word without pronunciations gives true and an empty list.
  ids->clear();
  for (const auto& p : entry->p()) ids->push_back(p.id());
  return true;
}

bool CombinedLexicon::IsIndexedSpelling(const std::string& spelling) const {
  return spelling_index_.count(spelling) != 0;
}

void CombinedLexicon::MakeSpellingIndex() {
  spelling_index_.clear();
  for (const Entry& entry : store_.w()) {
    for (const auto& s : entry.s())
      spelling_index_[s.v()].push_back(entry.id());
  }
}

// Besides building the maps, this rewrites the pronunciations in the store with single spaces
// between their pieces. When two entries share an id, the later position wins. The spelling index
// is rebuilt too, because it holds word ids that an edit may have dropped.
void CombinedLexicon::MakeWordIdIndex() {
  word_index_.clear();
  for (int i = 0; i < store_.w_size(); ++i) {
    Entry* entry = store_.mutable_w(i);
    for (auto& p : *entry->mutable_p()) p.set_v(Normalized(p.v()));
    word_index_[entry->id()] = i;
  }
  word_index_valid_ = true;
  MakeSpellingIndex();
}

// Pronunciation and spelling ids have to be unique only within their word, hence the fresh sets
// for each entry. The check stops at the first duplicate.
bool CombinedLexicon::CheckForDuplicates() const {
  std::set<std::string> seen;
  for (const Entry& entry : store_.w()) {
    if (!seen.insert(entry.id()).second) {
      KELVO_LOG(LogError, "Duplicate wordid %s found", entry.id().c_str());
      return false;
    }
    std::set<std::string> prons;
    for (const auto& p : entry.p()) {
      if (!prons.insert(p.id()).second) {
        KELVO_LOG(LogError, "Duplicate pronunciation id %s found in word %s",
                  p.id().c_str(), entry.id().c_str());
        return false;
      }
    }
    std::set<std::string> spellings;
    for (const auto& s : entry.s()) {
      if (!spellings.insert(s.id()).second) {
        KELVO_LOG(LogError, "Duplicate spelling id %s found in word %s",
                  s.id().c_str(), entry.id().c_str());
        return false;
      }
    }
  }
  return true;
}

void CombinedLexicon::FilterByVariant(const std::string& variant_code,
                                      std::set<std::string>* removed_ids) {
  int removed_prons = 0;
  for (Entry& entry : *store_.mutable_w()) {
    auto* prons = entry.mutable_p();
    for (int i = 0; i < prons->size();) {
      if (prons->Get(i).id().find(variant_code) != std::string::npos) {
        ++i;
        continue;
      }
      // The last pronunciation takes the freed place, and i stays put so that it gets tested too.
      // This can change the order, and so the variant numbers: with the code us, the ids x, y-us,
      // z-us become z-us, y-us.
      prons->SwapElements(i, prons->size() - 1);
      prons->RemoveLast();
      ++removed_prons;
    }
  }
  if (removed_prons > 0) {
    int removed_words = 0;
    auto* entries = store_.mutable_w();
    // Kept words move forward over emptied ones and hold their order: with A empty, the list A, B,
    // C turns into B, C, A and is then cut to kept = 2. The swaps do not touch slots past i, so
    // each word is examined once.
    int kept = 0;
    for (int i = 0; i < entries->size(); ++i) {
      if (entries->Get(i).p_size() == 0) {
        if (removed_ids != nullptr) removed_ids->insert(entries->Get(i).id());
        ++removed_words;
        continue;
      }
      if (kept != i) entries->SwapElements(kept, i);
      ++kept;
    }
    while (entries->size() > kept) entries->RemoveLast();
    // Neither index stores pronunciations, so dropping some without dropping a word leaves both
    // right.
    if (removed_words > 0) MakeWordIdIndex();
    KELVO_LOG(LogInfo, "Filtered out %d foreign pronunciations", removed_prons);
    KELVO_LOG(LogInfo, "Filtered out %d words (%d remaining)", removed_words,
              store_.w_size());
  }
  if (store_.w_size() == 0) {
    KELVO_LOG(LogWarn,
              "All entries have been filtered out. Wrong variant code "
              "(\"%s\") specified?",
              variant_code.c_str());
  }
}

void CombinedLexicon::PruneByComment(const std::string& text,
                                     const std::set<std::string>& keep) {
  bool removed = false;
  for (int i = 0; i < store_.w_size();) {
    const Entry& entry = store_.w(i);
    if (keep.count(entry.id()) == 0 &&
        entry.c().find(text) != std::string::npos) {
      // i is not advanced, because RemoveAt puts the former last entry here and it needs testing
      // as well. The reference entry must not be used after this call.
      RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed) MakeWordIdIndex();
  if (store_.w_size() == 0) KELVO_LOG(LogWarn, "All entries have been pruned!");
}

// Fills the gap with the last entry, which spares shifting the rest but changes the order. The
// position must lie inside the store, and the caller has to rebuild or invalidate the word id
// index, which still names the old positions.
void CombinedLexicon::RemoveAt(int position) {
  auto* entries = store_.mutable_w();
  entries->SwapElements(position, entries->size() - 1);
  entries->RemoveLast();
}

bool CombinedLexicon::RemoveWordNoReindex(const std::string& word_id) {
  // Scans the store instead of asking the index, so it also works after edits that have left the
  // index invalid. Only the first match is removed.
  for (int i = 0; i < store_.w_size(); ++i) {
    if (store_.w(i).id() == word_id) {
      RemoveAt(i);
      word_index_valid_ = false;
      return true;
    }
  }
  KELVO_LOG(LogError, "Failed to find word ID \"%s\"", word_id.c_str());
  return false;
}

bool CombinedLexicon::RemoveWord(const std::string& word_id) {
  if (!RemoveWordNoReindex(word_id)) return false;
  MakeWordIdIndex();
  return true;
}

// Checks the entries against one set and rebuilds once at the end, where RemoveWord would rebuild
// for each id. Ids that are not found are ignored, and the result is still true.
bool CombinedLexicon::RemoveWords(const std::vector<std::string>& word_ids) {
  const std::set<std::string> doomed(word_ids.begin(), word_ids.end());
  bool removed = false;
  for (int i = 0; i < store_.w_size();) {
    if (doomed.count(store_.w(i).id()) != 0) {
      RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed) MakeWordIdIndex();
  return true;
}

bool CombinedLexicon::AddEntry(const Entry& entry) {
  // A word the index knows is removed first, so adding it again replaces the old entry and puts
  // the new one at the end.
  if (HasWord(entry.id())) RemoveWordNoReindex(entry.id());
  tts::CopyOwningEachPart(entry, store_.add_w());
  MakeWordIdIndex();
  return true;
}

bool CombinedLexicon::AddEntryNoReindex(const Entry& entry) {
  // Asks the map directly, because HasWord finds nothing while the index is invalid, as it is
  // after an earlier call in a batch. MakeWordIdIndex has to follow the last call before words are
  // looked up.
  if (word_index_.count(entry.id()) != 0) RemoveWordNoReindex(entry.id());
  tts::CopyOwningEachPart(entry, store_.add_w());
  word_index_valid_ = false;
  return true;
}

bool CombinedLexicon::AddEntryFromText(const std::string& text) {
  Entry entry;
  std::string detail;
  if (!tts::ParseTextMessage(text, &entry, &detail)) {
    KELVO_LOG(LogError, "Failed to parse lexicon entry from string \"%s\": %s",
              tts::ShortText(text, 200).c_str(), detail.c_str());
    return false;
  }
  return AddEntry(entry);
}

bool CombinedLexicon::AddEntryFromTextNoReindex(const std::string& text) {
  Entry entry;
  std::string detail;
  if (!tts::ParseTextMessage(text, &entry, &detail)) {
    KELVO_LOG(LogError, "Failed to parse lexicon entry from string \"%s\": %s",
              tts::ShortText(text, 200).c_str(), detail.c_str());
    return false;
  }
  return AddEntryNoReindex(entry);
}

// The entry goes to the end and no other moves, but lookups cannot find it until the caller has
// filled it in and run MakeWordIdIndex. The store keeps ownership of the returned pointer.
CombinedLexicon::Entry* CombinedLexicon::AddEmptyEntry() {
  return store_.add_w();
}

void CombinedLexicon::SetProto(const tts::LexiconProto& proto) {
  tts::CopyOwningEachPart(proto, &store_);
  // Unlike Load, this makes no duplicate check; of two entries with one id, lookups see the later.
  MakeWordIdIndex();
}

std::string CombinedLexicon::EntryToText(const Entry& entry) {
  return SingleLine(entry);
}

std::string CombinedLexicon::ToString() const {
  const std::string text = SingleLine(store_);
  // A store with its own header already prints it, so the fixed line goes in front only when none
  // is set; otherwise the field would appear twice.
  return store_.header().empty() ? kHeaderLine + text : text;
}

}  // namespace kelvo
}  // namespace zovoru
