/*
 * Keeps file contents in string buffers behind the standard stream interface, and touches the disk
 * through TolvarFileUtil with whole files only. Input is loaded by open; output leaves memory in
 * close, which the destructor also calls.
 */
#include "zarvelclient/ime/yarlo/base/file_stream.h"

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/tolvar_file_util.h"

namespace yarlo {

InputFileStream::InputFileStream()
    : std::istream(nullptr), buf_(std::ios_base::in | std::ios_base::out) {
  // The base class is built before buf_ exists, so it starts with a null buffer and a bad state;
  // installing the buffer here also clears that state.
  rdbuf(&buf_);
}

InputFileStream::InputFileStream(const char* filename,
                                 std::ios_base::openmode mode)
    : InputFileStream() {
  open(filename, mode);
}

void InputFileStream::open(const char* filename,
                           std::ios_base::openmode /*mode*/) {
  std::string content;
  if (TolvarFileUtil::ReadWholeFile(filename, &content)) {
    buf_.sputn(content.data(), static_cast<std::streamsize>(content.size()));
  } else {
    setstate(std::ios_base::failbit);
  }
}

void InputFileStream::ReadAllInto(std::string* out) {
  // Measures from the end and rereads from the start, so earlier reads do not shorten the result.
  // On a failed stream tellg gives -1 and the result is empty.
  seekg(0, std::ios_base::end);
  const std::streamoff size = tellg();
  seekg(0, std::ios_base::beg);
  out->resize(size > 0 ? static_cast<size_t>(size) : 0);
  if (!out->empty()) read(&(*out)[0], static_cast<std::streamsize>(size));
}

std::string InputFileStream::ReadAll() {
  std::string out;
  ReadAllInto(&out);
  return out;
}

OutputFileStream::OutputFileStream()
    : std::ostream(nullptr), buf_(std::ios_base::in | std::ios_base::out) {
  rdbuf(&buf_);
}

OutputFileStream::OutputFileStream(const char* filename,
                                   std::ios_base::openmode mode)
    : OutputFileStream() {
  open(filename, mode);
}

OutputFileStream::~OutputFileStream() { close(); }

void OutputFileStream::open(const char* filename,
                            std::ios_base::openmode /*mode*/) {
  filename_ = filename;
}

void OutputFileStream::close() {
  if (write_done_) return;
  // A copy: the buffer keeps its bytes, so a retry after a failure writes the same content.
  const std::string content = buf_.str();
  if (TolvarFileUtil::WriteWholeFile(filename_, content)) {
    write_done_ = true;
    return;
  }
  LOG(ERROR) << "write error filename: \"" << filename_
             << "\"size:" << content.size();
  setstate(std::ios_base::badbit);
}

}  // namespace yarlo
