// The Kelvo engine's lexicon interface.
//
// Two kinds implement it: the editable text lexicon `CombinedLexicon`
// (header `header: "CombinedLexicon"`, a LexiconProto in protobuf text form)
// and the read-only trie lexicon `MarisaLexicon` ("Format 05" files). A
// word's pronunciations are numbered from 0 in stored order (the variant); a
// pronunciation string is phone tokens separated by single blanks, "."
// between syllables.
//
// The base class answers the operations a kind does not supply with an
// empty result (some with a logged message). Messages go through the Kelvo
// logger with the "[file:line] " prefix. Nothing here locks; a loaded
// lexicon is only read.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_

#include <map>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace kelvo {

enum LexiconType {
  COMBINED = 0,
  COMPRESSED_SPELLINGS_MARISA = 4,
  UNDEFINED = 5,
};

// "combined", "compressed_spellings_marisa", else "undefined or obsolete!".
std::string LexiconTypeToString(int type);

class Lexicon {
 public:
  typedef std::map<std::string, std::string> StringMap;
  typedef std::map<std::string, std::vector<std::string>> Homographs;

  Lexicon() = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;
  virtual ~Lexicon() = default;

  virtual void Clear() = 0;
  virtual bool HasWord(const std::string& word_id) const = 0;
  // Whether the word has a pronunciation whose id contains `text`.
  virtual bool ContainsPron(const std::string& word_id,
                            const std::string& text) const;
  virtual std::vector<std::string> GetPronunciations(
      const std::string& word_id) const = 0;
  // Pronunciation id to pronunciation string.
  virtual StringMap GetPronunciationMap(const std::string& word_id) const;
  virtual int NumPronunciations(const std::string& word_id) const = 0;
  // The pronunciation of one variant; "" when there is none.
  virtual std::string GetPronunciation(const std::string& word_id,
                                       int variant) const = 0;
  virtual std::string GetPronunciationById(const std::string& word_id,
                                           const std::string& pron_id) const;
  // GetPronunciation cut at blanks.
  virtual std::vector<std::string> GetPhones(const std::string& word_id,
                                             int variant) const = 0;
  virtual std::vector<std::string> GetPhonesById(
      const std::string& word_id, const std::string& pron_id) const;
  virtual std::vector<std::string> GetSpellings(
      const std::string& word_id) const = 0;
  // Spelling id to spelling.
  virtual StringMap GetSpellingMap(const std::string& word_id) const;
  virtual std::string GetSpelling(const std::string& word_id) const = 0;
  virtual std::string GetSpellingById(const std::string& word_id,
                                      const std::string& spelling_id) const;
  virtual tts::LexiconProto_Entry_Syntax GetSyntax(
      const std::string& word_id) const;
  virtual std::string GetComment(const std::string& word_id) const;
  virtual std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const = 0;
  virtual std::vector<std::string> GetAllWordIds() const = 0;
  virtual std::vector<std::string> GetAllSpellings() const = 0;
  virtual bool HasSpelling(const std::string& spelling) const;
  // Spelling to word ids, for spellings shared by two or more words.
  virtual Homographs FindHomographs() const;
  virtual int NumWords() const = 0;
  // Fills the lexicon from a resource positioned by ReadType.
  virtual bool Load(tts::FileResource* resource) = 0;
  virtual bool Save(tts::FileResource* resource) const = 0;
  virtual std::string GetEntryText(const std::string& word_id) const = 0;
  virtual bool GetMorphology(
      const std::string& word_id,
      tts::LexiconProto_Morphology* morphology) const = 0;
  // Whether both lexicons give the same answers (CompareLexicons).
  virtual bool Compare(const Lexicon& other) const;

  int type() const { return type_; }
  bool IsCompressed() const { return type_ != COMBINED; }
  // The format number the linguistic builder tests: 5 after construction.
  int format() const { return format_; }

  // The kind of a lexicon file from its first tokens. A text lexicon is
  // always rewound; a trie lexicon is rewound only when `rewind` is set and
  // is otherwise left after its format token's delimiter.
  static int ReadType(tts::FileResource* resource, bool rewind);
  static bool IsCompressedFile(tts::FileResource* resource, bool rewind);
  // Validates a header without telling the kind.
  static bool CheckHeader(tts::FileResource* resource, bool rewind);

 protected:
  int type_ = UNDEFINED;
  int format_ = 5;
};

// The comparison behind Lexicon::Compare: the same word ids, the same first
// pronunciation of every word and, where both kinds can list them, the same
// spellings with the same word ids.
bool CompareLexicons(const Lexicon& self, const Lexicon& other);

// Pieces of `text` between blanks, empty pieces dropped.
std::vector<std::string> SplitAtBlanks(const std::string& text);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_
