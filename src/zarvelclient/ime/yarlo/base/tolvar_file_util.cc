#include "zarvelclient/ime/yarlo/base/tolvar_file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/mutex.h"
#include "zarvelclient/ime/yarlo/base/singleton.h"

namespace yarlo {

namespace file_io {

bool ReadFully(int fd, int64 size, const std::string& path, std::string* out) {
  std::string buffer(static_cast<size_t>(size), '\0');
  int64 offset = 0;
  while (offset < size) {
    const ssize_t n =
        ::read(fd, &buffer[offset], static_cast<size_t>(size - offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An error, or the data ended before its queried size: a further
      // request would make no progress.
      LOG(ERROR) << "OnRead error. [" << path << "]";
      return false;
    }
    offset += n;
  }
  out->swap(buffer);
  return true;
}

bool WriteFully(int fd, const std::string& data, const std::string& path) {
  size_t offset = 0;
  while (offset < data.size()) {
    const ssize_t n = ::write(fd, data.data() + offset, data.size() - offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      LOG(ERROR) << "WriteCallback error. [" << path << "]";
      return false;
    }
    offset += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace file_io

namespace {

double ToSeconds(const struct timespec& t) {
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The file system of the local disk: whole-file reads and writes on the
// calling thread.
class TolvarFileSystem : public TolvarFileSystemInterface {
 public:
  bool Open(tv::Instance* /*instance*/, int64 /*expected_size*/) override {
    return true;
  }

  bool PathExists(const std::string& path) override {
    FileInfo info;
    return Query(path, &info);
  }

  bool IsDirectory(const std::string& path) override {
    FileInfo info;
    return Query(path, &info) && info.type == 1;
  }

  bool ReadWholeFile(const std::string& path, std::string* out) override {
    CHECK(out);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      LOG(ERROR) << "file_io_->Open error. ret: " << -errno << " [" << path
                 << "]";
      return false;
    }
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
      LOG(ERROR) << "file_io_->Query error. ret: " << -errno << " [" << path
                 << "]";
    } else if (S_ISDIR(st.st_mode)) {
      LOG(ERROR) << "TolvarFileReader::OnFileOpen error. ret: " << -EISDIR
                 << " [" << path << "]";
    } else {
      ok = file_io::ReadFully(fd, static_cast<int64>(st.st_size), path, out);
    }
    ::close(fd);
    return ok;
  }

  bool WriteWholeFile(const std::string& path,
                      const std::string& data) override {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      LOG(ERROR) << "file_io_->Open error. ret: " << -errno << " [" << path
                 << "]";
      return false;
    }
    bool ok = file_io::WriteFully(fd, data, path);
    if (::close(fd) != 0 && ok) {
      LOG(ERROR) << "FlushCallback error. ret: " << -errno << " [" << path
                 << "]";
      ok = false;
    }
    return ok;
  }

  bool CreateDirectory(const std::string& path) override {
    return ::mkdir(path.c_str(), 0755) == 0;
  }

  bool Delete(const std::string& path) override {
    return std::remove(path.c_str()) == 0;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }

  bool RegisterMemoryMap(MmapSyncInterface* mmap) override {
    ScopedLock lock(&mmap_mutex_);
    return mmaps_.insert(mmap).second;
  }

  bool UnregisterMemoryMap(MmapSyncInterface* mmap) override {
    ScopedLock lock(&mmap_mutex_);
    return mmaps_.erase(mmap) != 0;
  }

  bool SyncAllMemoryMaps() override {
    ScopedLock lock(&mmap_mutex_);
    for (MmapSyncInterface* m : mmaps_) m->SyncToFile();
    return true;
  }

  bool Query(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    info->size = static_cast<int64>(st.st_size);
    info->type = S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? 1 : 2;
    info->system_type = 2;
    info->creation_time = ToSeconds(st.st_ctim);
    info->last_access_time = ToSeconds(st.st_atim);
    info->last_modified_time = ToSeconds(st.st_mtim);
    return true;
  }

 private:
  std::set<MmapSyncInterface*> mmaps_;
  Mutex mmap_mutex_;
};

TolvarFileSystemInterface* injected = nullptr;

TolvarFileSystemInterface* FileSystem() {
  return injected != nullptr ? injected : Singleton<TolvarFileSystem>::get();
}

}  // namespace

void TolvarFileUtil::SetFileSystemInterface(TolvarFileSystemInterface* fs) {
  injected = fs;
}
bool TolvarFileUtil::Open(tv::Instance* instance, int64 expected_size) {
  return FileSystem()->Open(instance, expected_size);
}
bool TolvarFileUtil::PathExists(const std::string& path) {
  return FileSystem()->PathExists(path);
}
bool TolvarFileUtil::IsDirectory(const std::string& path) {
  return FileSystem()->IsDirectory(path);
}
bool TolvarFileUtil::ReadWholeFile(const std::string& path, std::string* out) {
  return FileSystem()->ReadWholeFile(path, out);
}
bool TolvarFileUtil::WriteWholeFile(const std::string& path,
                                    const std::string& data) {
  FileSystem()->Delete(path);
  return FileSystem()->WriteWholeFile(path, data);
}
bool TolvarFileUtil::Delete(const std::string& path) {
  return FileSystem()->Delete(path);
}
bool TolvarFileUtil::CreateDirectory(const std::string& path) {
  return FileSystem()->CreateDirectory(path);
}
bool TolvarFileUtil::Rename(const std::string& from, const std::string& to) {
  return FileSystem()->Rename(from, to);
}
bool TolvarFileUtil::RegisterMemoryMap(MmapSyncInterface* mmap) {
  return FileSystem()->RegisterMemoryMap(mmap);
}
bool TolvarFileUtil::UnregisterMemoryMap(MmapSyncInterface* mmap) {
  return FileSystem()->UnregisterMemoryMap(mmap);
}
bool TolvarFileUtil::SyncAllMemoryMaps() {
  return FileSystem()->SyncAllMemoryMaps();
}
bool TolvarFileUtil::Query(const std::string& path, FileInfo* info) {
  return FileSystem()->Query(path, info);
}

}  // namespace yarlo
