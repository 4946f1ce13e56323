#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/port/mutex.h"
#include "strings/stringprintf.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/file/memory_block.h"

namespace zovoru {
namespace tts {
namespace {

struct FileEntry {
  std::string path;
  const char* data = nullptr;
  int64 size = 0;
  // The account whose loads are the owner's own, and whether a load other
  // than those opened the entry.
  zovoru::LoadAccount owner;
  bool read_elsewhere = false;
  // The bytes are a file's pages, which may be dropped (AddFile).
  bool file_pages = false;
};

// Several plug-in instances may share the process: one registers its files
// on the main thread while the engine of another opens files on its worker
// and pipeline threads. The lock covers the entries and the count; the bytes
// an entry points to are never written, so reading them needs no lock.
struct FileTable {
  Mutex mu;
  FileEntry entries[VeskMemoryFileResource::kMaxFiles];  // guarded by mu
  int32 count = 0;                                       // guarded by mu
};

// Lives until the process ends, like the loader's bytes it points into.
FileTable* GetFileTable() {
  static FileTable* const table = new FileTable;
  return table;
}

// The "[file:line] " prefix of the engine's own error texts.
std::string Where(int line) {
  return StringPrintf("[%s:%d] ", base_logging::LogBaseName(__FILE__).c_str(),
                      line);
}

// The text after the last '/', or the whole path when it has none.
std::string BaseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the pages that lie wholly inside the `size` bytes at `data`, a
// private, read-only mapping of a file, from the process's resident memory.
void DropFilePages(const char* data, int64 size) {
  if (data == nullptr || size <= 0) return;
  const long page = sysconf(_SC_PAGESIZE);  // NOLINT(runtime/int)
  if (page <= 0) return;
  // Whole pages inside the bytes only: from the first page boundary at or
  // after their start to the last one at or before their end.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = begin + static_cast<uintptr_t>(size);
  const uintptr_t size_of_page = static_cast<uintptr_t>(page);
  const uintptr_t first =
      (begin + size_of_page - 1) / size_of_page * size_of_page;
  const uintptr_t last = end / size_of_page * size_of_page;
  if (last <= first) return;
  // The mapping is private and never written: dropped pages come back from
  // the file unchanged.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace

VeskMemoryFileResource::VeskMemoryFileResource()
    : data_(nullptr), pos_(0), size_(0) {}

// The bytes belong to the table's loader; nothing is freed here.
VeskMemoryFileResource::~VeskMemoryFileResource() = default;

bool VeskMemoryFileResource::AddFile(const char* path, const char* data,
                                     int64 size,
                                     const zovoru::LoadAccount& owner,
                                     bool file_pages) {
  ENSURE(path != nullptr);
  ENSURE_GE(size, 0);
  ENSURE(data != nullptr || size == 0);
  FileTable* table = GetFileTable();
  MutexLock lock(&table->mu);
  if (table->count >= kMaxFiles) {
    LOG(ERROR) << StringPrintf(
        "Adding too many files to memory. Max: %d; not adding %s", kMaxFiles,
        path);
    return false;
  }
  // The entry counts once it is whole: a path for which no memory is to be
  // had leaves the table as it was.
  FileEntry& entry = table->entries[table->count];
  try {
    entry.path = path;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had to add " << path << " to memory";
    return false;
  }
  entry.data = data;
  entry.size = size;
  entry.owner = owner;
  entry.read_elsewhere = false;
  entry.file_pages = file_pages;
  ++table->count;
  return true;
}

bool VeskMemoryFileResource::RemoveFile(const char* path, const char* data,
                                        bool* read_elsewhere) {
  if (path == nullptr) return false;
  FileTable* table = GetFileTable();
  MutexLock lock(&table->mu);
  for (int32 i = 0; i < table->count; ++i) {
    if (table->entries[i].data != data || table->entries[i].path != path) {
      continue;
    }
    if (read_elsewhere != nullptr) {
      *read_elsewhere = table->entries[i].read_elsewhere;
    }
    for (int32 k = i + 1; k < table->count; ++k) {
      table->entries[k - 1] = std::move(table->entries[k]);
    }
    table->entries[--table->count] = FileEntry();
    return true;
  }
  return false;
}

int32 VeskMemoryFileResource::FileCount() {
  FileTable* table = GetFileTable();
  MutexLock lock(&table->mu);
  return table->count;
}

void VeskMemoryFileResource::ClearForTesting() {
  FileTable* table = GetFileTable();
  MutexLock lock(&table->mu);
  for (int32 i = 0; i < table->count; ++i) table->entries[i] = FileEntry();
  table->count = 0;
}

FileResource* VeskMemoryFileResource::Create(const std::string& path,
                                             int32 mode) {
  VeskMemoryFileResource* resource = new VeskMemoryFileResource;
  if (!resource->Open(path, mode, false)) {
    delete resource;
    return nullptr;
  }
  return resource;
}

bool VeskMemoryFileResource::Open(const std::string& path, int32 mode,
                                  bool /*flag*/) {
  if (mode != 0) return false;
  FileTable* table = GetFileTable();
  const std::string base_name = BaseName(path);
  const char* data = nullptr;
  int64 size = 0;
  bool file_pages = false;
  bool found = false;
  {
    const zovoru::LoadAccount opener = zovoru::CurrentLoadAccount();
    MutexLock lock(&table->mu);
    FileEntry* taken = nullptr;
    for (int32 i = 0; i < table->count; ++i) {
      FileEntry& entry = table->entries[i];
      // A path ending in '/' names no file, so an empty base name never
      // matches another entry.
      const bool full = entry.path == path;
      if (full || (!base_name.empty() && BaseName(entry.path) == base_name)) {
        taken = &entry;
      }
      if (full) break;
    }
    if (taken != nullptr) {
      data = taken->data;
      size = taken->size;
      file_pages = taken->file_pages;
      found = true;
      if (!taken->owner.Contains(opener)) taken->read_elsewhere = true;
    }
  }
  if (!found) {
    LOG(ERROR) << "VeskMemoryFileResource - File not found: " << path;
    return false;
  }
  data_ = data;
  size_ = size;
  file_pages_ = file_pages;
  pos_ = 0;
  set_path(path);
  zovoru::NoteLoadedFile(path, size);
  return true;
}

FileResource* VeskMemoryFileResource::Clone() {
  VeskMemoryFileResource* clone = new VeskMemoryFileResource;
  clone->data_ = data_;
  clone->pos_ = pos_;
  clone->size_ = size_;
  clone->file_pages_ = file_pages_;
  return clone;
}

void VeskMemoryFileResource::ReleaseResidentPages() const {
  if (file_pages_) DropFilePages(data_, size_);
}

void VeskMemoryFileResource::ReleaseResidentFilePages() {
  FileTable* table = GetFileTable();
  MutexLock lock(&table->mu);
  for (int32 i = 0; i < table->count; ++i) {
    const FileEntry& entry = table->entries[i];
    if (entry.file_pages) DropFilePages(entry.data, entry.size);
  }
}

int64 VeskMemoryFileResource::Size() { return size_; }

bool VeskMemoryFileResource::Seek(int32 origin, int64 offset) {
  if (data_ == nullptr) return false;
  int64 base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = pos_;
      break;
    case 2:
      base = size_;
      break;
    default:
      return true;
  }
  int64 target;
  if (__builtin_add_overflow(base, offset, &target)) {
    target = offset > 0 ? size_ : 0;
  }
  if (target > size_) target = size_;
  if (target < 0) target = 0;
  pos_ = target;
  return true;
}

int64 VeskMemoryFileResource::Tell() { return pos_; }

const char* VeskMemoryFileResource::Data() {
  return data_ == nullptr ? nullptr : data_ + pos_;
}

bool VeskMemoryFileResource::IsMemoryResource() { return true; }

bool VeskMemoryFileResource::Eof() { return data_ == nullptr || pos_ >= size_; }

bool VeskMemoryFileResource::Flush() { return true; }

void VeskMemoryFileResource::Rewind() { pos_ = 0; }

int64 VeskMemoryFileResource::read(void* destination, int64 sizeof_element,
                                   int64 count) {
  if (sizeof_element <= 0 || count <= 0) return 0;
  const int64 remaining = size_ - pos_;
  // Whole elements left; comparing counts instead of byte totals keeps a
  // huge request from overflowing.
  const int64 fit = remaining / sizeof_element;
  const int64 elements = count <= fit ? count : fit;
  if (elements == 0) {
    int64 requested;
    if (__builtin_mul_overflow(sizeof_element, count, &requested)) {
      requested = std::numeric_limits<int64>::max();
    }
    LOG(ERROR) << Where(__LINE__)
               << StringPrintf(
                      "Attempt to read beyond buffer, going anyway. Pos: "
                      "%lld, len:%lld, size: %lld",
                      static_cast<long long>(pos_),   // NOLINT(runtime/int)
                      static_cast<long long>(size_),  // NOLINT(runtime/int)
                      static_cast<long long>(requested));  // NOLINT
    return 0;
  }
  const int64 bytes = elements * sizeof_element;
  memcpy(destination, data_ + pos_, bytes);
  pos_ += bytes;
  return elements;
}

int VeskMemoryFileResource::Getc() {
  if (data_ == nullptr || pos_ >= size_) return -1;
  return static_cast<unsigned char>(data_[pos_++]);
}

int VeskMemoryFileResource::Ungetc(int c) {
  if (data_ != nullptr && pos_ > 0) --pos_;
  return c;
}

char* VeskMemoryFileResource::Gets(char* buffer, int count) {
  return memory_block::Gets(this, buffer, count);
}

int64 VeskMemoryFileResource::WriteRaw(const void* /*source*/,
                                       int64 /*sizeof_element*/,
                                       int64 /*count*/) {
  return 0;
}

}  // namespace tts
}  // namespace zovoru
