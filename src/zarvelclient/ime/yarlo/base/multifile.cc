/*
 * Presents the listed files as one stream of lines: the constructor opens the first readable file,
 * and ReadLine moves on through OpenNext, which logs and skips files that fail to open.
 */
#include "zarvelclient/ime/yarlo/base/multifile.h"

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {

MultiFileReader::MultiFileReader(const std::string& filenames,
                                 std::ios_base::openmode mode)
    : mode_(mode) {
  Util::SplitOnDelimiters(filenames, ",", &filenames_);
  if (filenames_.empty()) {
    LOG(ERROR) << "empty filenames";
    return;
  }
  OpenNext();
}

bool MultiFileReader::ReadLine(std::string* line) {
  if (ifs_ == nullptr) return false;
  for (;;) {
    std::getline(*ifs_, *line);
    // A last line without a line break sets only the end-of-file bit, so it is still returned; the
    // next read fails and moves on.
    if (!ifs_->fail() && !ifs_->bad()) return true;
    if (!OpenNext()) return false;
  }
}

bool MultiFileReader::OpenNext() {
  while (next_ < filenames_.size()) {
    const std::string& name = filenames_[next_++];
    ifs_.reset(new InputFileStream(name.c_str(), mode_));
    if (!ifs_->fail() && !ifs_->bad()) return true;
    LOG(ERROR) << "Cannot open " << name << "\n";
  }
  ifs_.reset();
  return false;
}

}  // namespace yarlo
