// Streams over whole files: an input stream reads its file into memory
// when opened; an output stream collects everything in memory and writes
// the file once, when closed or destroyed.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_FILE_STREAM_H_
#define ZARVELCLIENT_IME_YARLO_BASE_FILE_STREAM_H_

#include <ios>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace yarlo {

class InputFileStream : public std::istream {
 public:
  InputFileStream();
  explicit InputFileStream(const char* filename,
                           std::ios_base::openmode mode = std::ios_base::in);
  // Appends the file's bytes to what the stream holds; sets the fail bit
  // when the file cannot be read.
  void open(const char* filename,
            std::ios_base::openmode mode = std::ios_base::in);
  void close() {}
  void ReadAllInto(std::string* out);
  std::string ReadAll();

 private:
  std::stringbuf buf_;
};

class OutputFileStream : public std::ostream {
 public:
  OutputFileStream();
  explicit OutputFileStream(const char* filename,
                            std::ios_base::openmode mode = std::ios_base::out);
  ~OutputFileStream() override;
  void open(const char* filename,
            std::ios_base::openmode mode = std::ios_base::out);
  // Writes what was collected as the whole file, once. A failed write is
  // logged, sets the stream's bad bit and is tried again by a later close.
  void close();

 private:
  std::string filename_;
  std::stringbuf buf_;
  bool write_done_ = false;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_FILE_STREAM_H_
