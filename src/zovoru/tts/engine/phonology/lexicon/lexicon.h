// Lexicon: the pipeline engine's pronunciation-lookup interface, and the
// loaders that build a lexicon of the kind a file's header announces.
//
//   std::unique_ptr<Lexicon> lexicon(Lexicon::Load(&phonology, file));
//   LexicalWord word;
//   if (lexicon->GetWord("cat", &word)) ...
//
// Headers: text lexicons start with `header: "CombinedLexicon"` (type 0,
// FlexibleLexicon) or `header: "MultiLexicon"` (type 3, MultiLexicon); trie
// lexicons with "DUVEDURO_ZIVA lexicon\nFormat 05\n" (type 1,
// CompressedLexicon) or "... Format 06\n" (type 2, BinaryLexicon), their body
// starting at byte 32.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {

class Lexicon {
 public:
  enum Type {
    kFlexible = 0,
    kCompressed = 1,
    kBinary = 2,
    kMulti = 3,
    kNoType = 4,
  };

  Lexicon() = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;
  virtual ~Lexicon() = default;

  // True with *word replaced by a copy of the word of this id.
  virtual bool GetWord(const std::string& id, LexicalWord* word) const = 0;
  // True with *words holding copies of the words of this spelling.
  virtual bool GetWordsFromSpelling(const std::string& spelling,
                                    std::vector<LexicalWord>* words) const = 0;
  virtual bool HasWord(const std::string& id) const = 0;
  virtual bool HasSpelling(const std::string& spelling) const = 0;
  // -1 (after an ERROR record) for lexicons that cannot count.
  virtual int32 NumWords() const = 0;
  // In UTF-8 characters.
  virtual int32 LongestSpellingLength() const = 0;

  int32 type() const { return type_; }

  // The path of the file the lexicon was loaded from (as its file resource
  // names it), for the records that name the lexicon; empty for a lexicon
  // built otherwise.
  const std::string& path() const { return path_; }
  void set_path(const std::string& path) { path_ = path; }

  // Reads the header; *type is written only on success. Text files are
  // rewound; trie files are left at their body.
  static bool ReadType(FileResource* fr, int32* type);
  // A lexicon of the announced type (the caller owns it), or null. The file
  // stays the caller's and must outlive a trie lexicon loaded from memory.
  static Lexicon* Load(const Phonology* phonology, FileResource* fr);
  // The same from a path; a trie lexicon keeps its own file.
  static Lexicon* LoadFromFile(const Phonology* phonology,
                               const std::string& path);

 protected:
  // Reads the header into type_; false (after an ERROR record) when it cannot
  // be read or announces another type than `expected`.
  bool ReadExpectedType(FileResource* fr, int32 expected);
  // The longest spelling length that ends the trie formats.
  static bool WriteLongestSpellingLength(FileResource* fr, int32 length);
  static bool ReadLongestSpellingLength(FileResource* fr, int32* length);

  int32 type_ = kNoType;
  std::string path_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_LEXICON_H_
