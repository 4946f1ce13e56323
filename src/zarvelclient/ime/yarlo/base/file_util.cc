/*
 * Gives the analyzer its file operations as static calls. Single-step operations pass straight to
 * TolvarFileUtil, while copying and comparing map the sources with Mmap, and copying writes
 * through OutputFileStream. The path functions work on the strings alone and never look at the
 * disk.
 */
#include "zarvelclient/ime/yarlo/base/file_util.h"

#include <cstring>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/base/mmap.h"
#include "zarvelclient/ime/yarlo/base/tolvar_file_util.h"

namespace yarlo {

bool FileUtil::CreateDirectory(const std::string& path) {
  return TolvarFileUtil::CreateDirectory(path);
}
// Shares Delete with Unlink, so neither call insists on the kind of entry its name suggests.
bool FileUtil::RemoveDirectory(const std::string& path) {
  return TolvarFileUtil::Delete(path);
}
bool FileUtil::Unlink(const std::string& path) {
  return TolvarFileUtil::Delete(path);
}
bool FileUtil::FileExists(const std::string& path) {
  return TolvarFileUtil::PathExists(path);
}
bool FileUtil::DirectoryExists(const std::string& path) {
  return TolvarFileUtil::IsDirectory(path);
}
bool FileUtil::Rename(const std::string& from, const std::string& to) {
  return TolvarFileUtil::Rename(from, to);
}

bool FileUtil::CopyFile(const std::string& from, const std::string& to) {
  Mmap input;
  if (!input.Open(from.c_str(), "r")) {
    LOG(ERROR) << "Can't open input file. " << from;
    return false;
  }
  // Created after the source has opened, so an unreadable source leaves the target untouched. The
  // write below only fills memory.
  OutputFileStream ofs(to.c_str(), std::ios_base::out | std::ios_base::binary);
  ofs.write(input.begin(), static_cast<std::streamsize>(input.size()));
  if (ofs.fail()) {
    LOG(ERROR) << "Can't write data.";
    return false;
  }
  // The file is written here; a failed write is a failed copy.
  ofs.close();
  return !ofs.fail();
}

bool FileUtil::SameContent(const std::string& path1, const std::string& path2) {
  Mmap m1, m2;
  if (!m1.Open(path1.c_str(), "r")) {
    LOG(ERROR) << "Cannot open: " << path1;
    return false;
  }
  if (!m2.Open(path2.c_str(), "r")) {
    LOG(ERROR) << "Cannot open: " << path2;
    return false;
  }
  // Equal sizes are required before memcmp, which would otherwise read past the end of the shorter
  // map.
  if (m1.size() != m2.size()) return false;
  return std::memcmp(m1.begin(), m2.begin(), m1.size()) == 0;
}

void FileUtil::JoinPath(const std::vector<StringPiece>& components,
                        std::string* output) {
  // The pieces are views, so none of them may point into *output, which is emptied before they are
  // read.
  output->clear();
  for (const StringPiece& c : components) {
    if (c.empty()) continue;
    // Skipping the slash while the output is empty keeps a relative path relative: "" and "b" give
    // "b", not "/b".
    if (!output->empty() && output->back() != '/') output->push_back('/');
    c.AppendToString(output);
  }
}

std::string FileUtil::JoinPath(const std::vector<StringPiece>& components) {
  std::string output;
  JoinPath(components, &output);
  return output;
}

std::string FileUtil::JoinPath(const std::string& path1,
                               const std::string& path2) {
  return JoinPath(std::vector<StringPiece>{path1, path2});
}

// Cuts at the last slash and drops it: "a/b" gives "a", while "name" and "/name" both give an
// empty string.
std::string FileUtil::Dirname(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The complement of Dirname: "a/b/" gives an empty string, and a path without a slash comes back
// whole.
std::string FileUtil::Basename(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Paths here use '/' throughout, so there is nothing to convert.
std::string FileUtil::NormalizeSeparators(const std::string& path) {
  return path;
}

bool FileUtil::ModificationTime(const std::string& path, double* time_stamp) {
  FileInfo info;
  // On failure *time_stamp keeps the caller's value.
  if (!TolvarFileUtil::Query(path, &info)) return false;
  *time_stamp = info.last_modified_time;
  return true;
}

}  // namespace yarlo
