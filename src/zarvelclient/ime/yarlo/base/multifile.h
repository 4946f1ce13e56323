// Reads the lines of a comma-separated list of files, one file after
// another.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_MULTIFILE_H_
#define ZARVELCLIENT_IME_YARLO_BASE_MULTIFILE_H_

#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/base/file_stream.h"

namespace yarlo {

class MultiFileReader {
 public:
  MultiFileReader(const std::string& filenames, std::ios_base::openmode mode);
  // The next line, without its line break; false after the last file.
  bool ReadLine(std::string* line);

 private:
  bool OpenNext();

  std::vector<std::string> filenames_;
  std::ios_base::openmode mode_;
  size_t next_ = 0;
  std::unique_ptr<InputFileStream> ifs_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_MULTIFILE_H_
