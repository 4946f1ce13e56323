// A voice project: a tree-map text file whose top-level entries name the
// data files and settings of a voice, plus the directory against which
// relative file names are resolved.
//
//   lexicon "lex.bin" ;
//   pipeline "@/data/common/pipeline.txt" ;
//
// With the directory voices/en, GetPath("lexicon") gives voices/en/lex.bin; a
// text starting with '@' is a complete path taken as is (without the '@').
// Entries used as texts or paths must be quoted texts; an entry holding any
// other kind of value is reported and treated as missing by the text and path
// lookups.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_PROJECT_FILE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_PROJECT_FILE_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class ProjectFile {
 public:
  ProjectFile() = default;
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;
  virtual ~ProjectFile() = default;

  // Replaces all entries with those of `file` (rewound first). A null file
  // leaves the project empty and succeeds. On a bad line the entries read
  // before it stay and the result is false.
  bool Load(tts::FileResource* file);

  // Whether the entry exists; silent.
  bool Contains(const std::string& name) const;
  // As Contains, but reports a missing entry.
  bool HasDefinition(const std::string& name) const;
  // The entry's text, valid until the entry is replaced or removed; null
  // (reported) when it is missing or not a text.
  const char* GetValue(const char* name) const;
  // The entry's text resolved as a path; empty (reported) when it is missing
  // or not a text.
  std::string GetPath(const std::string& name) const;
  // Opens `file` for reading on the entry's resolved path, passing `flag`
  // through. A missing entry is a warning and false, with `file` untouched.
  virtual bool OpenResource(tts::FileResource* file, const std::string& name,
                            bool flag);

  // Stores a text entry, replacing any previous one.
  void SetValue(const std::string& name, const std::string& value);
  // Deletes the entry; reports a missing one.
  void Remove(const std::string& name);

  // An empty text clears the directory; any other is stored with one '/'
  // appended (also when it already ends in '/').
  void SetDirectory(const std::string& directory);
  const std::string& directory() const { return directory_; }

  // A text kept for the project's users; no operation here reads it.
  const std::string& aux_text() const { return aux_text_; }
  void set_aux_text(const std::string& text) { aux_text_ = text; }

 private:
  // The entry's text when it exists and is a text; otherwise reported, null.
  const std::string* GetText(const std::string& name) const;
  std::string ResolvePath(const std::string& text) const;

  TreeMap entries_;
  std::string directory_;
  std::string aux_text_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_PROJECT_FILE_H_
