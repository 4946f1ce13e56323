// The files that a program's command line names: the one way every program
// opens what it reads and writes. Nothing here throws: a folder, a file
// that may not be read or written, a read or a write that fails midway
// (a full disk) each give one line that names the file and says why,
// "cannot read PATH: REASON" or "cannot write PATH: REASON", which the
// program prints after its name and ends with the status its --help gives.
//
//   std::string bytes, error;
//   if (!base::ReadWholeFile(path, &bytes, &error)) {
//     std::fprintf(stderr, "program: %s\n", error.c_str());
//     return 1;
//   }
#ifndef BASE_PROGRAM_FILES_H_
#define BASE_PROGRAM_FILES_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace base {

// `text` with every control character (a line feed among them) and DEL
// written as "\xHH", so that a message quoting it stays on one line.
std::string PrintableText(const std::string& text);

// "cannot read PATH: REASON" (the path printable).
std::string CannotRead(const std::string& path, const std::string& reason);
// "cannot write PATH: REASON" (the path printable).
std::string CannotWrite(const std::string& path, const std::string& reason);

// A file of no fixed size (a device, a pipe, standard input) is read up to
// this many bytes; one that gives more is refused.
constexpr size_t kMaxUnsizedFileBytes = size_t{256} << 20;

// The name by which a program's standard input is given among the files it
// reads (CheckNotAnInput names it "standard input").
extern const char kStandardInput[];

// CannotRead of a file of no fixed size that gives more than
// kMaxUnsizedFileBytes.
std::string TooLongToRead(const std::string& path);

// Replaces *bytes with every byte of the file `path`. False, with
// CannotRead in *error, when it is no file that can be read through (a
// folder, a file that may not be read, a read that fails), when it is no
// regular file and gives more than 256 MiB (a device such as /dev/zero
// gives bytes without end), or when memory cannot hold it.
bool ReadWholeFile(const std::string& path, std::string* bytes,
                   std::string* error);

// ReadWholeFile from the descriptor `fd`, open for reading (at its
// offset), of the file `path` (the name its messages give); the descriptor
// stays open.
bool ReadOpenFile(int fd, const std::string& path, std::string* bytes,
                  std::string* error);

// Whether `path` names a file that can be opened for reading (not a
// folder); CannotRead in *error when not. Nothing is read.
bool CheckReadableFile(const std::string& path, std::string* error);

// Whether WrittenFile::Open can write `path`: its folder exists and the
// file can be opened for writing (a file made for the check is removed, one
// that was there is left as it was), or it names a descriptor open for
// writing. A named pipe is refused, never opened (the check's close would
// end what its reader reads). CannotWrite in *error when not.
bool CheckWritableFile(const std::string& path, std::string* error);

// Makes the folder `path` with its missing parents, then checks that a file
// can be made in it. CannotWrite (naming the folder) in *error when not.
bool MakeWritableFolder(const std::string& path, std::string* error);

// A file read line by line (for files that need not be held whole); a file
// that is no regular file is read up to 256 MiB, as by ReadWholeFile.
class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile();

  // Opens `path`; false with CannotRead in *error (a folder among them).
  bool Open(const std::string& path, std::string* error);
  // The next line without its '\n' (the last one may have none). False at
  // the end of the file and when a read fails: then error() says why.
  bool ReadLine(std::string* line);
  // Reads the file again from its start; false with error() set when it
  // cannot.
  bool Rewind();
  // CannotRead when a read failed, else empty.
  const std::string& error() const { return error_; }

 private:
  bool Fill();
  // Copies the `size` bytes at at_ into *line; false with error() set when
  // memory cannot hold them.
  bool TakeLine(size_t size, std::string* line);
  // Forgets what was read: the next line is the file's first.
  void Restart();

  int fd_ = -1;
  std::string path_;
  bool sized_ = false;     // a regular file
  size_t read_bytes_ = 0;  // read since the start
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
  std::string error_;
};

// A file written from its start (made, or emptied when it was there).
class WrittenFile {
 public:
  WrittenFile() = default;
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;
  // Closes the file (it stays: Remove takes it away).
  ~WrittenFile();

  // Makes or empties `path`; false with CannotWrite in *error. A path that
  // names a descriptor (NamedDescriptor) is written as it is, at its
  // offset, never emptied.
  bool Open(const std::string& path, std::string* error);
  // Appends `size` bytes; false with CannotWrite in error() when they
  // cannot all be written (a full disk). After a failure every write fails.
  bool Write(const char* data, size_t size);
  bool Write(const std::string& data) {
    return Write(data.data(), data.size());
  }
  // Writes `size` bytes at `offset` (say, a header's sizes), as Write; for
  // a descriptor (NamedDescriptor), counted from its offset at Open, and
  // refused where it appends.
  bool WriteAt(const char* data, size_t size, long long offset);
  // The next Write goes at `offset`, counted as WriteAt counts; refused
  // where it appends, as WriteAt is.
  bool Seek(long long offset);
  // Removes the bytes of a regular file from `offset` on, counted as
  // WriteAt counts: a descriptor's file that held more than is written
  // into it (an older, longer file opened with <>) then ends where what is
  // written does. Nothing for a device. False with error() set when it
  // cannot.
  bool Cut(long long offset);
  // Closes the file; false with error() set when a write failed or the
  // close did.
  bool Close();
  // Closes and removes the file (one that Open made or emptied; nothing
  // when Open failed). Only a regular file is removed, and only while the
  // path still names the file Open opened: a device such as /dev/full or
  // /dev/stdout given as the path stays. A file reached by a symbolic link
  // is removed where the link points (the link stays).
  void Remove();
  // The descriptor (-1 when closed).
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }

 private:
  // Whether what is written may be written again (the file is open, no
  // write failed, it does not append); error() set when not.
  bool CanWriteBack();

  int fd_ = -1;
  std::string path_;
  // Where the regular file that Open opened stands (its links followed).
  std::string target_;
  std::string error_;
  // The regular file that Open opened (device and inode), which Remove may
  // take away; both 0 for anything else.
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
  // Where a descriptor's bytes start, and whether it appends.
  long long base_ = 0;
  bool appends_ = false;
};

// The descriptor of this process that `path` names: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N (or /proc/PID/fd/N of its own
// PID), or a symbolic link that leads to one of them; -1 when it names
// none. Such an output is written into the descriptor as it is, at its
// offset (appended where it was opened to append, into a pipe): never
// opened anew, emptied, replaced or removed.
int NamedDescriptor(std::string path);

// The path that `path` names once its symbolic links are followed (at most
// 40, as the system follows them): each link's target read relative to the
// link's folder, which need not be there yet (a link that points nowhere
// names the file to be made). `path` itself when it is no link; a link
// that names a descriptor (NamedDescriptor) is not followed.
std::string FollowLinks(std::string path);

// Writes `bytes` as the whole new content of `path`; false with CannotWrite
// in *error. A symbolic link is followed (the file put where it points, the
// link stays). The bytes go into a file made new, under a name of its own,
// beside the file (never through a link, never over another file), which
// is then renamed over it: a reader that holds or maps the old file keeps
// its bytes, a reader that opens the path gets the old file or the new
// one whole, and a write that fails leaves the old file as it was and no
// file of its own. The new file is made without a name where the file
// system can (O_TMPFILE), and named only for the rename, with the signals
// that end a program held off: a program ended while it writes, by any
// signal (SIGKILL but between the naming and the rename), leaves no side
// file. It keeps the old
// file's permissions, and its owner and group where the process may give
// them. A path that names a descriptor (/dev/stdout, NamedDescriptor)
// takes the bytes as it is; where something other than a regular file
// stands (a device such as /dev/full), the bytes are written into it.
bool WriteWholeFile(const std::string& path, const std::string& bytes,
                    std::string* error);

// Whether WriteWholeFile could put a file at `path`: nothing or a regular
// file stands there (through links), and a new file can be made in its
// folder (a file that may be written in a folder that may not is refused,
// since the write replaces it), or it names a descriptor open for writing.
// Nothing at `path` is touched, and nothing is left in the folder.
// CannotWrite in *error when not.
bool CheckReplaceableFile(const std::string& path, std::string* error);

// Whether `a` and `b` name one file (through links, other names of it):
// both are there, with one device and inode.
bool SameFile(const std::string& a, const std::string& b);

// False, with CannotWrite ("... it is the file INPUT that is read", or
// "... it is standard input, which is read" for kStandardInput) in *error,
// when `output` is one of the files `inputs` (empty ones passed over): a
// program refuses that before it reads or writes anything, since its
// output would replace what it reads.
bool CheckNotAnInput(const std::string& output,
                     const std::vector<std::string>& inputs,
                     std::string* error);

// For a library that writes only to a path it opens itself (an archive
// writer, a file resource): `write` is given the path of a file in memory,
// and what it leaves there, when it returns true, is written as the whole
// new content of `path` (WriteWholeFile: through a link, to where it
// points; a write that fails leaves no cut file). False with CannotWrite,
// or the reason `write` gave, in *error.
bool WriteThroughMemoryFile(
    const std::string& path,
    const std::function<bool(const std::string& memory_path,
                             std::string* error)>& write,
    std::string* error);

// Flushes standard output (C's and C++'s streams) and says whether every
// write to it went through: when one failed (a full disk, /dev/full, a
// pipe whose reader has gone), one line on standard error, "PROGRAM:
// cannot write standard output: REASON", and 1 in place of a `status` of
// 0; else `status`. Said once: the failure is then forgotten. Every
// program's main returns through it.
int FinishStandardOutput(const char* program, int status);

// Makes a write into a pipe whose reader has gone (`PROGRAM | head`) fail
// with EPIPE, as any other failed write does, rather than end the program
// by SIGPIPE wherever it stands (between a file's write and the one that
// makes it agree with itself again): the program goes on as it does with a
// closed standard output, finishes the files it writes, and
// FinishStandardOutput tells the failure. Called as the program starts,
// whatever SIGPIPE's action was.
void IgnoreBrokenPipes();

}  // namespace base

#endif  // BASE_PROGRAM_FILES_H_
