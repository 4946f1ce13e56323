// The Kelvo engine's text lexicon: every entry of a `header:
// "CombinedLexicon"` file held in memory as LexiconProto entries, indexed by
// word id and by spelling, editable entry by entry and written back in the
// same text form (one "w { ... }" line per entry).
//
// Lookups by word id go through the word-id index; while it is invalid
// (after the *NoReindex edits) every lookup by word id fails with an error
// until MakeWordIdIndex runs. Rebuilding the word-id index also rebuilds the
// spelling index, so spelling lookups never name removed words.
// Pronunciation strings are normalized (single blanks) on every rebuild.
// Edits need the caller's exclusive access; queries return copies.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_COMBINED_LEXICON_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_COMBINED_LEXICON_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace kelvo {

class CombinedLexicon : public Lexicon {
 public:
  typedef tts::LexiconProto_Entry Entry;

  CombinedLexicon();

  // Empties the store and both indexes; the word-id index is then invalid.
  void Clear() override;
  bool HasWord(const std::string& word_id) const override;
  bool ContainsPron(const std::string& word_id,
                    const std::string& text) const override;
  std::vector<std::string> GetPronunciations(
      const std::string& word_id) const override;
  StringMap GetPronunciationMap(const std::string& word_id) const override;
  int NumPronunciations(const std::string& word_id) const override;
  // A variant outside 0 .. count - 1 is reported and gives "".
  std::string GetPronunciation(const std::string& word_id,
                               int variant) const override;
  std::string GetPronunciationById(const std::string& word_id,
                                   const std::string& pron_id) const override;
  std::vector<std::string> GetPhones(const std::string& word_id,
                                     int variant) const override;
  std::vector<std::string> GetPhonesById(
      const std::string& word_id, const std::string& pron_id) const override;
  std::vector<std::string> GetSpellings(
      const std::string& word_id) const override;
  StringMap GetSpellingMap(const std::string& word_id) const override;
  std::string GetSpelling(const std::string& word_id) const override;
  std::string GetSpellingById(const std::string& word_id,
                              const std::string& spelling_id) const override;
  tts::LexiconProto_Entry_Syntax GetSyntax(
      const std::string& word_id) const override;
  std::string GetComment(const std::string& word_id) const override;
  // Sorted, without duplicates.
  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override;
  std::vector<std::string> GetAllWordIds() const override;
  std::vector<std::string> GetAllSpellings() const override;
  Homographs FindHomographs() const override;
  int NumWords() const override { return store_.w_size(); }
  // Reads the whole resource as a LexiconProto in text form; false on a
  // short read, a parse error or duplicate ids.
  bool Load(tts::FileResource* resource) override;
  bool Save(tts::FileResource* resource) const override;
  std::string GetEntryText(const std::string& word_id) const override;
  bool GetMorphology(const std::string& word_id,
                     tts::LexiconProto_Morphology* morphology) const override;

  // The entry at a position; null outside 0 .. NumWords() - 1.
  const Entry* GetEntry(int position) const;
  // The entry of a word id through the word-id index; null when absent or
  // when the index is invalid (reported).
  const Entry* FindEntry(const std::string& word_id) const;
  bool GetPronunciationIds(const std::string& word_id,
                           std::vector<std::string>* ids) const;
  bool IsIndexedSpelling(const std::string& spelling) const;
  // Rebuilds the spelling index from the store.
  void MakeSpellingIndex();
  // Normalizes every pronunciation and rebuilds both indexes.
  void MakeWordIdIndex();
  bool CheckForDuplicates() const;
  // Keeps only pronunciations whose id contains `variant_code`; words left
  // without a pronunciation are removed (their ids go to `removed_ids` when
  // given).
  void FilterByVariant(const std::string& variant_code,
                       std::set<std::string>* removed_ids);
  // Removes every entry whose comment contains `text`, except those in
  // `keep`.
  void PruneByComment(const std::string& text,
                      const std::set<std::string>& keep);
  bool RemoveWord(const std::string& word_id);
  bool RemoveWordNoReindex(const std::string& word_id);
  bool RemoveWords(const std::vector<std::string>& word_ids);
  // Adds a copy of the entry at the end, replacing a word of the same id.
  bool AddEntry(const Entry& entry);
  bool AddEntryNoReindex(const Entry& entry);
  bool AddEntryFromText(const std::string& text);
  bool AddEntryFromTextNoReindex(const std::string& text);
  // A default entry appended for filling; the indexes do not know it until
  // the next MakeWordIdIndex.
  Entry* AddEmptyEntry();
  const tts::LexiconProto& proto() const { return store_; }
  void SetProto(const tts::LexiconProto& proto);
  static std::string EntryToText(const Entry& entry);
  std::string ToString() const;

 private:
  // Removes the entry at `position` by moving the last one into its place.
  void RemoveAt(int position);
  int FindPosition(const std::string& word_id) const;

  tts::LexiconProto store_;
  std::map<std::string, std::vector<std::string>> spelling_index_;
  // Word id to position in the store.
  std::map<std::string, int> word_index_;
  bool word_index_valid_ = true;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_COMBINED_LEXICON_H_
