// BinaryLexicon: the read-only "Format 06" lexicon, mapped from a voice's
// data file.
//
// One dictionary holds every word id and every spelling key (the coder's
// spelling key followed by "?"); a packed array indexed by the
// dictionary's key ids leads from a word key to its pronunciation key id and
// from a spelling key to the key id of its word. Returned words carry their
// id, one spelling (the id itself), their pronunciations and syntax class.
//
// Body after the 32-byte header: pronunciation coder, dictionary blob,
// packed array (descriptor, word count, words), int32 longest spelling.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_BINARY_LEXICON_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_BINARY_LEXICON_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/utils/pronunciation_coder.h"

namespace zovoru {
namespace tts {

class BinaryLexicon : public Lexicon {
 public:
  explicit BinaryLexicon(const Phonology* phonology);
  ~BinaryLexicon() override;

  bool GetWord(const std::string& id, LexicalWord* word) const override;
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override;
  bool HasWord(const std::string& id) const override;
  bool HasSpelling(const std::string& spelling) const override;
  // Cannot count: -1 after an ERROR record.
  int32 NumWords() const override;
  int32 LongestSpellingLength() const override { return longest_spelling_len_; }

  bool BuildFromLexicon(const FlexibleLexicon& source);
  bool Save(FileResource* fr) const;
  // Reads a whole file from its start; every size and index is checked
  // against the bytes present.
  virtual bool Load(FileResource* fr);
  // The lexicon owns (and deletes) the file it was loaded from.
  void AdoptFileResource(FileResource* fr) { file_resource_.reset(fr); }

 private:
  bool FillWord(uint32 word_key, LexicalWord* word) const;

  // Declared first, so destroyed last: the tries may point into its bytes.
  std::unique_ptr<FileResource> file_resource_;
  const Phonology* phonology_;
  // Whether the record of a word cut to the most pronunciations was
  // written (one for the lexicon).
  mutable std::atomic<bool> cut_reported_{false};
  MarisaPronunciationCoder pron_coder_;
  kelvo::MarisaDictionary dict_;
  kelvo::ShrunkArrayStorage ids_;
  int32 longest_spelling_len_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_BINARY_LEXICON_H_
