// FlexibleLexicon: the editable in-memory lexicon, read from a
// "CombinedLexicon" text file or a LexiconProto, or filled word by word.
//
// Words live in a map by id; a spelling index lists, for every spelling
// text, the words that carry it. Words read from a file share the lexicon's
// legal-vowel list, and keep it alive when copied out of the lexicon.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_FLEXIBLE_LEXICON_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_FLEXIBLE_LEXICON_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace tts {

class FlexibleLexicon : public Lexicon {
 public:
  typedef std::map<std::string, std::unique_ptr<LexicalWord>> WordMap;
  typedef std::map<std::string, std::vector<LexicalWord*>> SpellingIndex;

  FlexibleLexicon();
  ~FlexibleLexicon() override;

  bool GetWord(const std::string& id, LexicalWord* word) const override;
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override;
  bool HasWord(const std::string& id) const override;
  bool HasSpelling(const std::string& spelling) const override;
  int32 NumWords() const override;
  // At least 1.
  int32 LongestSpellingLength() const override;

  virtual LexicalWord* GetMutableWord(const std::string& id);
  virtual std::vector<LexicalWord*>* GetMutableWordsFromSpelling(
      const std::string& spelling);
  // Stores a copy, overwriting a stored word of the same id in place.
  virtual void AddWord(const LexicalWord& word);
  // Removes the pronunciations whose id contains `pronunciation_id`, and the
  // whole word when none is left (or when pronunciation_id is empty).
  virtual void RemoveWord(const std::string& id,
                          const std::string& pronunciation_id);
  void RemoveWord(const std::string& id) { RemoveWord(id, ""); }
  // Spellings carried by two or more index entries, in index order.
  virtual std::vector<std::string> GetAmbiguousSpellings() const;
  virtual bool ReservedQuery() const { return false; }
  virtual const WordMap& words() const { return words_; }

  // Reads a text lexicon file.
  bool Load(FileResource* fr);
  // Words of more than kMaxPronunciationsPerWord pronunciations keep the
  // first ones, those of the kept variant (below) before the others, with
  // one record naming `source` (the file they came from) and the first such
  // word.
  bool InitFromProto(const LexiconProto& proto,
                     const std::string& source = "the lexicon");
  // The variant (a locale, "en-US") whose pronunciations a word cut to the
  // most pronunciations keeps first: the one the voice reads. Empty (the
  // default): the first ones by id.
  void set_kept_variant(const std::string& variant) { kept_variant_ = variant; }
  // Deletes every word and empties the index and the legal vowels; the
  // cross-lingual info stays.
  void Clear();

  void SetLegalVowels(const std::vector<std::string>& legal_vowels);
  const std::vector<std::string>& legal_vowels() const {
    return *legal_vowels_;
  }
  std::shared_ptr<const std::vector<std::string>> shared_legal_vowels() const {
    return legal_vowels_;
  }
  const SpellingIndex& spelling_index() const { return spelling_index_; }

  const LexiconProto::CrossLingualInfo* cross_lingual_info() const {
    return cross_lingual_.get();
  }
  void set_cross_lingual_info(LexiconProto::CrossLingualInfo* info) {
    cross_lingual_.reset(info);
  }

  // Keeps only the pronunciations whose id contains the variant; words left
  // without one are removed.
  void FilterPronunciationVariants(const std::string& variant);
  // Appends every index key, in order.
  void GetSpellings(std::vector<std::string>* spellings) const;
  // Copies the other's words; false at the first id already present.
  bool AddLexicon(const FlexibleLexicon& other);
  bool AddLexicon(const std::string& path);
  // Copies the other's words, overwriting words of the same id.
  void UpdateFromLexicon(const FlexibleLexicon& other);
  bool UpdateFromLexicon(const std::string& path);
  bool HasPronunciationVariant(const std::string& id,
                               const std::set<std::string>& variants) const;

 private:
  void RegisterSpellings(LexicalWord* word);
  void UnregisterSpellings(LexicalWord* word);

  WordMap words_;
  SpellingIndex spelling_index_;
  // Its address never changes; words read from files share it.
  std::shared_ptr<std::vector<std::string>> legal_vowels_;
  std::unique_ptr<LexiconProto::CrossLingualInfo> cross_lingual_;
  std::string kept_variant_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_FLEXIBLE_LEXICON_H_
