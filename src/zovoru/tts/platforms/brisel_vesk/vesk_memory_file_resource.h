// The host's in-memory file table and the file resource that reads it.
//
// When the host has fetched a voice's data files it registers each one with
// AddFile: a path, a pointer to its bytes and their size. The table copies the
// path but not the bytes, which stay with the loader and must outlive every
// resource opened on them. Every loader of the engine then opens its files by
// path as VeskMemoryFileResource objects, which present the table's bytes in
// place and never write or free them.
//
// The table is process-wide and holds at most kMaxFiles entries. It has a
// lock: several plug-in instances may share the process, so one may register
// its files while the engine of another opens files on its own threads.
//
// Readers of the engine keep pointers into the bytes after the resource that
// gave them is gone (structures used in place), for as long as what they
// built lives. An entry may name the load account of its owner's voice: an
// open by a load charged to that account is the owner's own, which the owner
// can end (by dropping what it built); any other open (another page's
// voice, a load outside any account) marks the entry as read elsewhere, and
// RemoveFile tells the owner so, since then nothing says when those bytes
// stop being read.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_MEMORY_FILE_RESOURCE_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_MEMORY_FILE_RESOURCE_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

class VeskMemoryFileResource : public FileResource {
 public:
  static constexpr int32 kMaxFiles = 100;

  // Nothing held: Eof is true and every read returns nothing.
  VeskMemoryFileResource();
  ~VeskMemoryFileResource() override;

  // Appends an entry to the table, copying the path and keeping the pointer;
  // `owner` is the account of the loads that are the owner's own (none: every
  // open is another's). `file_pages`: the bytes are the whole of a private,
  // read-only mapping of a file that nothing writes, whose pages may be
  // dropped from memory, to come back from the file as they are read again
  // (ReleaseResidentPages). False with an ERROR record naming the path when
  // the table is full or the arguments cannot describe a file (null path,
  // negative size, null bytes with a size).
  static bool AddFile(const char* path, const char* data, int64 size,
                      const zovoru::LoadAccount& owner = zovoru::LoadAccount(),
                      bool file_pages = false);

  // Removes the entry of `path` whose bytes are at `data` (the one its owner
  // added), keeping the order of the others; false when there is none. The
  // bytes are not touched: resources already open on them keep reading
  // them. *read_elsewhere (when given) is set when a load other than the
  // owner's opened the entry, whose bytes must then stay valid.
  static bool RemoveFile(const char* path, const char* data,
                         bool* read_elsewhere = nullptr);

  // A new resource opened on `path` in `mode`, owned by the caller; null when
  // Open fails (a missing file, a mode other than 0).
  static FileResource* Create(const std::string& path, int32 mode);

  // The number of entries in the table (at most kMaxFiles).
  static int32 FileCount();

  // Empties the table. The table lives for the whole process, so tests that
  // fill it use this to start from a known state.
  static void ClearForTesting();

  // Drops from the process's resident memory the pages of every entry whose
  // bytes are a file's pages (AddFile's `file_pages`), as
  // ReleaseResidentPages does for one: once a voice is loaded, only those
  // that speaking reaches come back.
  static void ReleaseResidentFilePages();

  // Where the entry's bytes are a file's pages (AddFile's `file_pages`),
  // drops those that lie wholly inside them from the process's resident
  // memory: a reader that has read them through (a check at load) leaves
  // resident only what is used after it. Nothing otherwise.
  void ReleaseResidentPages() const;

  // Shares the bytes, keeps the current position, empty path.
  FileResource* Clone() override;
  int64 Size() override;
  // Only mode 0 (read) is accepted; other modes return false without a
  // record. The entry taken is the first whose path equals `path` exactly;
  // failing that, the last whose base name (text after the last '/') equals
  // the base name of `path`, so a file registered under its bare name is
  // found through any directory. No match: ERROR record and false.
  bool Open(const std::string& path, int32 mode, bool flag) override;
  // The target is clamped to the bytes (0 to Size()); an unknown origin keeps
  // the position. False only when nothing is open.
  bool Seek(int32 origin, int64 offset) override;
  int64 Tell() override;
  const char* Data() override;
  bool IsMemoryResource() override;
  bool Eof() override;
  bool Flush() override;
  void Rewind() override;
  // Copies all `count` elements when they fit, else the whole elements left.
  // When not one element is left: nothing copied, an ERROR record, 0. A zero
  // or negative size or count returns 0 silently.
  int64 read(void* destination, int64 sizeof_element, int64 count) override;
  int Getc() override;
  // Steps back one byte unless at the start; the bytes are never written.
  int Ungetc(int c) override;
  // A count below 1 stores nothing and returns null.
  char* Gets(char* buffer, int count) override;
  int64 WriteRaw(const void* source, int64 sizeof_element,
                 int64 count) override;

 private:
  const char* data_;  // first byte of the entry; null when nothing is open
  int64 pos_;         // offset of the next byte, 0 to size_
  int64 size_;
  bool file_pages_ = false;  // the bytes are a file's pages (AddFile)
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_MEMORY_FILE_RESOURCE_H_
