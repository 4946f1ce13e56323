// tts_page: a page on the command line. It loads the plug-in module, makes
// one instance the way a browser would (embed attributes from --attr), hands
// it page messages read one per line from standard input or a script file,
// and prints every message that the plug-in posts to the page, one per line,
// on standard output. Log records stay on standard error. The played audio
// goes to a WAV file: 16-bit PCM at the device's rate (44.1 kHz) in the two
// channels of the plug-in's stereo audio device, which hold the same samples.
//
//   tts_page --fs_root=/tmp/fs --wav=/tmp/out.wav --script=demo.txt
//
// Script lines: a page message, sent as it stands; empty lines and lines
// starting with '#' are skipped; "@wait TEXT" holds the script until the
// page has received the message TEXT (counting from just after the message
// that the previous "@wait" matched), or an "error" that comes first, which
// ends the script (say, a start that failed; a script that expects a
// command to fail waits for its "error" right after it, and the next wait
// counts from there); "@sleep MS" runs the event loop
// for MS milliseconds. After the last line the program runs until the service
// is idle (every accepted "speak" has had its "end") or stopped, then destroys
// the instance. Waits and sleeps keep the program's own clock while
// downloads run and files load, as a page's timers do: neither a download
// nor the check of cached files holds them up.
//
// Like a page in a browser, the program does not wait for the plug-in's
// downloads or speech after a message: the next line follows as soon as the
// message's immediate replies are out (use "@wait" to wait for "idle" or
// "end:N"). Read from a terminal or a pipe, the event loop keeps running
// while the program waits for the next line.
//
// With --timing, standard error also gets one line per event with the
// milliseconds since the program started: "timing: MS sent COMMAND" for each
// message sent (its text up to the first ':'), "timing: MS received TEXT" for
// each message posted to the page, and "timing: MS first audio sample" when
// the audio device is handed the first non-zero sample after a "speak".
//
// The WAV file's folder is made, with its parents, when it is missing.
//
// Any other line starting with '@' is refused (it is never sent to the
// plug-in): a script file that holds one is refused before anything runs,
// and one read from standard input ends the script where it comes. A
// script file is read once, whole (a pipe or a device up to 256 MiB), so
// that the lines sent are the lines checked.
//
// A WAV named as a descriptor of the program (/dev/fd/N, /proc/self/fd/N,
// /dev/stdout, a link to one) is written into it as it is: the WAV starts
// at the descriptor's offset, its samples follow its header, and a regular
// file's older bytes after that offset are removed, so that the file plays
// only the new audio. One open to append (>>) is refused, as is the file
// of standard output, where the page's answers go, or of standard error,
// where its records go, by any name: they would stand among the samples.
// A pipe, and a device that cannot seek (a terminal, standard output on
// one), are refused too: the header could not be written again.
//
// The WAV file is never a file that the page reads: its script (the
// --script file, or standard input), a file of its file systems under
// --fs_root (DIR/temporary/ and DIR/persistent/, the cache), or a file
// that a file:// URL names (its download is refused, and so is its copy
// in the cache: the start fails before any audio is written). Standard
// input, like a
// script file of no fixed size, is read up to 256 MiB. Audio that cannot all be
// written (a full disk) ends the program with one line, and the WAV file it cut
// is removed.
//
// Stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP (its terminal closed), the
// program ends by that signal and leaves a WAV whose header counts every
// byte of audio in the file (stopped as it opens the WAV, the file as it
// was or a WAV): the signal waits for the write in flight (at most two
// seconds, for a write that does not end), and once it has been taken the
// page goes on to no end of its own. A stop signal that was ignored when
// the program started (a background job of a script, nohup, trap '')
// stays ignored. (A page that cannot watch the signals, for want of a
// thread, says so on standard error and goes on without it.)
//
// Exit status: 0 when the script ran through, 1 when a wait timed out or
// ended at an "error" (a start whose file:// URL names the WAV file among
// them: its download is refused), the service never became idle, the
// audio played could not all be written to the WAV file (a full disk), or
// standard output could not be written (closed, full, or a pipe whose
// reader has left, as `tts_page | head` leaves it: the page goes on to its
// end as it would with a closed standard output, its WAV whole, and says
// so in one line), 2 for bad options (a --wav path that cannot be written,
// the script's own file, standard input, a file of the page's file systems
// under --fs_root, a pipe, a terminal or another device that cannot seek,
// a descriptor open to append, the file of standard output or standard
// error among them, a --script that cannot be read, a --fs_root that
// cannot be made or written in, a path option given empty, an option that
// takes a number given something else among them), for a refused script
// line and for a standard input that gives more than 256 MiB.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/stop_signals.h"
#include "base/usage.h"
#include "tv/audio_device.h"
#include "tv/file_system.h"
#include "tv/main_loop.h"
#include "tv/module.h"
#include "tv/platform.h"
#include "tv/var.h"
#include "zovoru/client/synthesis_service/tts_service.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

const char kUsage[] =
    "Usage: tts_page [options]\n"
    "  --script=FILE        page messages, one per line (default: standard "
    "input),\n"
    "                       read once, whole, before any is sent (a pipe up "
    "to 256 MiB)\n"
    "  --fs_root=DIR        root of the local file systems: the page's data "
    "files are\n"
    "                       cached in DIR/temporary/ and stay there from one "
    "run to\n"
    "                       the next (default: $XDG_CACHE_HOME/zovoru_tts, "
    "else\n"
    "                       ~/.cache/zovoru_tts; the English voice takes "
    "about 26 MB)\n"
    "  --wav=PATH           WAV file that receives the played audio: "
    "16-bit,\n"
    "                       44.1 kHz, two channels that hold the same samples\n"
    "                       (default: tts_page.wav); its folder is made "
    "when missing;\n"
    "                       never a pipe or a device that cannot seek (a "
    "terminal),\n"
    "                       nor a file the page reads (its script, a file "
    "of its\n"
    "                       file systems under --fs_root: DIR/temporary/ "
    "and\n"
    "                       DIR/persistent/; a file:// URL's file); removed "
    "when\n"
    "                       the audio cannot all be written (where a link "
    "points);\n"
    "                       a descriptor (/dev/fd/N, a link to "
    "/proc/self/fd/N) gets\n"
    "                       the WAV from its offset on (a longer file's "
    "older bytes\n"
    "                       after it removed); one that appends (>>) is "
    "refused, as\n"
    "                       is the file of standard output (the answers) or "
    "of\n"
    "                       standard error (the records)\n"
    "  --real_time          play at a sound card's pace (default: as fast as "
    "possible)\n"
    "  --allow_file_urls    let downloads read file:// URLs\n"
    "  --attr=NAME=VALUE    an embed attribute of the instance (repeatable)\n"
    "  --wait_timeout_ms=N  longest wait of an @wait line and of the final "
    "wait (default: 60000)\n"
    "  --download_stall_timeout_ms=N  a download that receives nothing for "
    "N ms fails\n"
    "                       (default: 30000; 0: never)\n"
    "  --download_time_limit_ms=N  a download not done within N ms fails "
    "(default:\n"
    "                       600000; 0: no limit)\n"
    "  --timing             time every message sent and received and the "
    "first\n"
    "                       audio sample after each speak (standard error)\n"
    "  -h, --help           this text\n"
    "Exit status: 0 when the script ran through; 1 when a wait timed out or "
    "ended at\n"
    "an \"error\" (the start of a voice with a file:// URL of the --wav file "
    "among\n"
    "them: it is refused), the service never became idle, or the audio "
    "played could\n"
    "not all be written to the WAV file or standard output; 2 for a wrong "
    "command\n"
    "line (an option or value it does not take, a --wav it cannot write or "
    "that is\n"
    "its script or a file of its file systems under --fs_root, a --script "
    "it cannot\n"
    "read, a --fs_root it cannot make or write in), for a refused script "
    "line and\n"
    "for a standard input past 256 MiB.\n"
    "Stopped by SIGINT (Ctrl-C), SIGTERM or SIGHUP, it ends by the signal, "
    "the WAV's\n"
    "header counting every byte of audio in the file (a stop signal ignored "
    "as it\n"
    "starts, as under nohup, stays ignored).\n";

struct Options {
  std::string script;
  std::string fs_root;
  std::string wav = "tts_page.wav";
  bool real_time = false;
  bool allow_file_urls = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  int64_t wait_timeout_ms = 60000;
  int64_t download_stall_timeout_ms =
      tv::Platform::kDefaultDownloadStallTimeoutMs;
  int64_t download_time_limit_ms = tv::Platform::kDefaultDownloadTimeLimitMs;
  bool timing = false;
};

// The --timing lines. Audio arrives on the device's thread, hence the lock.
class Timing {
 public:
  static Timing& Get() {
    static Timing* const timing = new Timing;
    return *timing;
  }

  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }

  void Note(const std::string& event) {
    if (!enabled_) return;
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start_)
                          .count();
    // The whole line in one write: a worker's log record never splits it.
    char number[32];
    std::snprintf(number, sizeof(number), "%.1f", ms);
    const std::string line =
        "timing: " + std::string(number) + " " + event + "\n";
    std::lock_guard<std::mutex> lock(mu_);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  void Sent(const std::string& message) {
    if (!enabled_) return;
    const std::string command = message.substr(0, message.find(':'));
    if (command == "speak") audio_pending_ = true;
    Note("sent " + command);
  }

  // Called with each buffer the audio device is handed.
  void Played(const void* buffer, uint32_t bytes) {
    if (!enabled_ || !audio_pending_) return;
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    for (uint32_t k = 0; k < bytes; ++k) {
      if (p[k] != 0) {
        audio_pending_ = false;
        // On the device's thread, which has no answer for a failed
        // allocation: the timing record leaves out what it has no memory
        // for, as it does on the main thread.
        try {
          Note("first audio sample");
        } catch (const std::bad_alloc&) {
        }
        return;
      }
    }
  }

 private:
  const std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
  bool enabled_ = false;
  std::atomic<bool> audio_pending_{false};
  std::mutex mu_;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The longest time an option or an "@sleep" line takes, in milliseconds
// (about 31 years): the program's clock adds it to the time now.
constexpr long long kMostMilliseconds = 1000000000000;

// A script line of the program's own, read.
struct OwnLine {
  enum Kind { kWait, kSleep } kind = kWait;
  std::string text;  // what "@wait" waits for
  long long sleep_ms = 0;
};

// Reads a script line that starts with '@' into *own: "@wait TEXT" (TEXT
// not empty) or "@sleep MS" (MS a whole number of milliseconds). False,
// with the reason in *error, for any other: such a line is never sent to
// the plug-in as a page message.
bool ReadOwnLine(const std::string& line, OwnLine* own, std::string* error) {
  if (StartsWith(line, "@wait ") && line.size() > 6) {
    own->kind = OwnLine::kWait;
    own->text = line.substr(6);
    return true;
  }
  if (StartsWith(line, "@sleep ")) {
    const std::string ms = line.substr(7);
    own->kind = OwnLine::kSleep;
    if (ms.find_first_not_of("0123456789") == std::string::npos &&
        !ms.empty() && ms.size() <= 13 &&
        (own->sleep_ms = std::stoll(ms)) <= kMostMilliseconds) {
      return true;
    }
    *error = "@sleep takes a whole number of milliseconds from 0 to " +
             std::to_string(kMostMilliseconds);
    return false;
  }
  *error = line == "@wait" || line == "@wait "
               ? "@wait needs the text of a message to wait for"
               : "a line starting with @ is \"@wait TEXT\" or \"@sleep MS\"";
  return false;
}

// What the program says of a script line that it refuses: the line's
// number and the line (its first 80 bytes).
std::string RefusedLine(size_t number, const std::string& line,
                        const std::string& why) {
  return "tts_page: script line " + std::to_string(number) + " (" +
         base::LineStart(line, 80) + ") is refused: " + why;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::string value =
        equals == std::string::npos ? std::string() : arg.substr(equals + 1);
    if (name == "--script") {
      options->script = value;
    } else if (name == "--fs_root") {
      options->fs_root = value;
    } else if (name == "--wav") {
      options->wav = value;
    } else if (arg == "--real_time") {
      options->real_time = true;
    } else if (arg == "--allow_file_urls") {
      options->allow_file_urls = true;
    } else if (name == "--attr" && value.find('=') != std::string::npos) {
      const size_t split = value.find('=');
      options->attributes.emplace_back(value.substr(0, split),
                                       value.substr(split + 1));
    } else if (name == "--wait_timeout_ms" ||
               name == "--download_stall_timeout_ms" ||
               name == "--download_time_limit_ms") {
      long long ms = 0;
      if (!base::WholeNumberOption("tts_page", name.c_str(), value, 0,
                                   kMostMilliseconds, &ms)) {
        return false;
      }
      int64_t* field = name == "--wait_timeout_ms" ? &options->wait_timeout_ms
                       : name == "--download_stall_timeout_ms"
                           ? &options->download_stall_timeout_ms
                           : &options->download_time_limit_ms;
      *field = ms;
    } else if (arg == "--timing") {
      options->timing = true;
    } else {
      base::UnknownOption("tts_page", argv[k]);
      return false;
    }
  }
  // A path option given empty is refused by name.
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    for (const char* name : {"--script", "--fs_root", "--wav"}) {
      if (arg == name || arg == std::string(name) + "=") {
        base::EmptyPath("tts_page", std::string(name) + "=");
        return false;
      }
    }
  }
  return true;
}

// Whether the device file `path` (or the descriptor `named` that it names,
// when not -1) can seek, as a WAV file's header written again takes. A
// device that cannot be opened counts as one that seeks: the check of its
// open says why it is refused.
bool Seeks(const std::string& path, int named) {
  if (named >= 0) return lseek(named, 0, SEEK_CUR) >= 0;
  const int fd =
      open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool seeks = lseek(fd, 0, SEEK_CUR) >= 0;
  close(fd);
  return seeks;
}

// Whether the audio device will be able to (re)write `path`; why not in
// *error. A file that did not exist is not left behind.
// Makes the file's folder, with its parents, when it is missing (and keeps
// it), then tries the file itself.
bool CanWriteFile(const std::string& path, std::string* error) {
  const std::filesystem::path folder =
      std::filesystem::path(path).parent_path();
  std::error_code made;
  if (!folder.empty()) std::filesystem::create_directories(folder, made);
  if (made) {
    *error = made.message();
    return false;
  }
  // A pipe (a named one, or standard output named as /dev/stdout) cannot
  // take a WAV file, whose header is written again as its audio comes: it
  // is refused, never opened (a reader would see the check's close as its
  // end, and the device's open would wait for another).
  struct stat there;
  const bool found = stat(path.c_str(), &there) == 0;
  if (found && (S_ISFIFO(there.st_mode) || S_ISSOCK(there.st_mode))) {
    *error =
        "it is a pipe, and a WAV file's header is written again as its "
        "audio comes";
    return false;
  }
  // A descriptor open to append (standard output given with >>) puts every
  // write at its end, where the header could not be written again.
  const int named = base::NamedDescriptor(path);
  if (named >= 0 && (fcntl(named, F_GETFL) & O_APPEND) != 0) {
    *error =
        "it is open to append, and a WAV file's header is written again as "
        "its audio comes";
    return false;
  }
  // A device that cannot seek (a terminal, standard output on one) would
  // take the whole speech and refuse the header's sizes only at its end.
  // A device that seeks (/dev/null, /dev/full) is taken as it is.
  if (found && S_ISCHR(there.st_mode) && !Seeks(path, named)) {
    *error =
        "it is a device that cannot seek (a terminal), and a WAV file's "
        "header is written again as its audio comes";
    return false;
  }
  // The file of the page's answers (standard output) or of its log
  // records (standard error), by any name (/dev/stdout, /dev/fd/N, its
  // path): what they print would stand among the WAV's bytes. A character
  // device keeps no bytes to mix (/dev/null), or takes no WAV at all.
  const struct {
    const char* name;
    const char* what;
  } kStreams[] = {
      {"/dev/stdout", "standard output, where the page's answers go"},
      {"/dev/stderr", "standard error, where the page's records go"},
  };
  for (const auto& other : kStreams) {
    if (!(found && S_ISCHR(there.st_mode)) &&
        base::SameFile(path, other.name)) {
      *error = std::string("it is the file of ") + other.what +
               ", and a WAV file holds nothing but its header and its audio";
      return false;
    }
  }
  // Opened without waiting, and a file made for the check removed.
  std::string reason;
  if (!base::CheckWritableFile(path, &reason)) {
    const std::string named = base::CannotWrite(path, "");
    *error = reason.substr(std::min(named.size(), reason.size()));
    return false;
  }
  return true;
}

// Whether `wav` stays clear of the page's file system `folder` (one kind
// of its local file systems, whose files, the data files cached there, the
// page reads and writes): it may be no path inside that folder (through
// links), and no other name of a file there. Why not in *error
// (CannotWrite).
bool NotInFileSystem(const std::string& wav, const std::string& folder,
                     std::string* error) {
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path real_folder = fs::weakly_canonical(folder, failed);
  if (failed) return true;  // no such folder yet: nothing in it
  const fs::path real_wav = fs::weakly_canonical(
      fs::absolute(base::FollowLinks(wav), failed), failed);
  if (!failed) {
    const std::string inside = real_folder.string() + "/";
    if (real_wav.string().compare(0, inside.size(), inside) == 0) {
      *error = base::CannotWrite(wav, "it is in the page's file system " +
                                          base::PrintableText(folder) +
                                          ", whose files the page reads");
      return false;
    }
  }
  // Another name (a hard link) of a file there.
  struct stat status;
  if (stat(wav.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
  for (fs::recursive_directory_iterator it(
           real_folder, fs::directory_options::skip_permission_denied, failed),
       end;
       !failed && it != end; it.increment(failed)) {
    if (base::SameFile(wav, it->path().string())) {
      // Named under the folder as it was given.
      const std::string cached =
          (fs::path(folder) / it->path().lexically_relative(real_folder))
              .string();
      *error = base::CannotWrite(
          wav, "it is the file " + base::PrintableText(cached) +
                   " of the page's file systems, which the page reads");
      return false;
    }
  }
  return true;
}

// The lines of standard input, read with read(2) into a buffer of the
// program's own: it tells whether a whole line is at hand, so that the event
// loop runs while the page has not finished its next line.
class InputLines {
 public:
  explicit InputLines(int fd) : fd_(fd) {
    struct stat status;
    sized_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  }

  // A whole line, or the end of the input, is buffered. Each byte is
  // looked at once, however many reads a long line takes.
  bool Ready() {
    if (line_end_ == std::string::npos) {
      line_end_ = buffer_.find('\n', scanned_);
      scanned_ = buffer_.size();
    }
    return ended_ || line_end_ != std::string::npos;
  }

  // Reads once what the descriptor holds, waiting when it holds nothing. A
  // failed read (but an interruption) ends the input, and so does one past
  // the bytes that an input of no fixed size (a pipe, a device such as
  // /dev/zero) may give, which sets error().
  void ReadSome() {
    char bytes[4096];
    const ssize_t n = read(fd_, bytes, sizeof(bytes));
    if (n > 0) {
      read_bytes_ += static_cast<size_t>(n);
      if (!sized_ && read_bytes_ > base::kMaxUnsizedFileBytes) {
        error_ = base::TooLongToRead("standard input");
        buffer_.clear();
        ended_ = true;
        return;
      }
      buffer_.append(bytes, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }

  // Why the input ended early (CannotRead), else empty.
  const std::string& error() const { return error_; }

  // The next line without its '\n' (the last one may have none), waiting
  // for it; false at the end of the input. The line takes the buffer's
  // bytes, and the buffer keeps only what follows it: a long line is not
  // copied.
  bool Next(std::string* line) {
    while (!Ready()) ReadSome();
    const size_t end = line_end_;
    line_end_ = std::string::npos;
    scanned_ = 0;
    if (end == std::string::npos) {
      if (buffer_.empty()) return false;
      line->swap(buffer_);
      buffer_.clear();
      return true;
    }
    std::string rest = buffer_.substr(end + 1);
    buffer_.resize(end);
    line->swap(buffer_);
    buffer_.swap(rest);
    return true;
  }

 private:
  const int fd_;
  std::string buffer_;
  // Where the first '\n' of the buffer is (npos: none in its first
  // scanned_ bytes).
  size_t line_end_ = std::string::npos;
  size_t scanned_ = 0;
  bool ended_ = false;
  bool sized_ = false;  // a regular file, whose size bounds what it gives
  size_t read_bytes_ = 0;
  std::string error_;
};

class Page {
 public:
  Page(tv::Platform* platform, int64_t wait_timeout_ms)
      : platform_(platform),
        loop_(platform->main_loop()),
        wait_timeout_ms_(wait_timeout_ms) {
    platform_->set_page_message_handler(
        [this](TV_Instance, const tv::Var& message) { Receive(message); });
    received_.reserve(kSpareRoom);
  }

  // False when the module or the instance could not be made (no memory to
  // be had for them among the causes).
  bool Open(const std::vector<std::pair<std::string, std::string>>& attrs) {
    try {
      if (platform_->LoadModule(&tv::CreateModule) == nullptr) return false;
      instance_ = platform_->CreateInstance(attrs);
    } catch (const std::bad_alloc&) {
      instance_ = 0;
    }
    return instance_ != 0;
  }

  void Close() {
    if (instance_ != 0) platform_->DestroyInstance(instance_);
    instance_ = 0;
    loop_->RunUntilIdle();
  }

  // Hands the message over and runs it, then the tasks it posted: its
  // immediate replies go out. What it started (a load, a download, speech)
  // goes on by the tasks those post, which run later, so that the next
  // line follows at once: a load of files already cached runs as a chain
  // of tasks, and a "stopService" after "startService" comes before it
  // ends.
  void Send(std::string message) {
    try {
      Timing::Get().Sent(message);
    } catch (const std::bad_alloc&) {
      // The timing record leaves out what it has no memory for.
    }
    // A page that has no memory for a message sends it once it has: the
    // plug-in answers each one it gets. Meanwhile the loop goes on, a
    // millisecond at a time, so that the plug-in's own tasks and answers
    // are not held up by the page's wait; after about ten seconds of
    // shortage the message is left unsent.
    constexpr int kMostAttempts = 10000;
    for (int attempt = 1;; ++attempt) {
      try {
        platform_->SendMessageToInstance(instance_, tv::Var(message));
        break;
      } catch (const std::bad_alloc&) {
        if (attempt == kMostAttempts) {
          std::cerr << "tts_page: no memory to be had to send " << message
                    << "\n";
          break;
        }
      }
      loop_->RunFor(1);
    }
    loop_->RunQueuedTasks();
    loop_->RunQueuedTasks();
  }

  // Runs the event loop until `fd` can be read without waiting (or its end
  // has come). Between each round of the tasks queued (not the ones they
  // post), it looks at `fd`: a line that has come is read before the next
  // round.
  void RunUntilReadable(int fd) {
    for (;;) {
      pollfd poll_fd = {fd, POLLIN, 0};
      if (poll(&poll_fd, 1, 0) != 0) return;  // readable, closed or failed
      if (loop_->RunQueuedTasks() == 0 && poll(&poll_fd, 1, 5) != 0) return;
    }
  }

  enum class WaitResult { kArrived, kError, kTimedOut };

  // Runs the loop until `text` has arrived, or an "error" before it: the
  // page would wait in vain for what a failed command never brings.
  WaitResult WaitFor(const std::string& text) {
    bool error = false;
    const bool ended = RunUntil([this, &text, &error] {
      for (size_t k = consumed_; k < received_.size(); ++k) {
        if (received_[k] == text || received_[k] == kError) {
          error = received_[k] != text;
          consumed_ = k + 1;
          return true;
        }
      }
      return false;
    });
    if (!ended) return WaitResult::kTimedOut;
    return error ? WaitResult::kError : WaitResult::kArrived;
  }

  void Sleep(int64_t ms) {
    const int64_t until = NowMs() + ms;
    RunUntil([until] { return NowMs() >= until; }, until);
  }

  // Runs the loop until the service is idle or stopped (or was never made);
  // false on a timeout.
  bool WaitUntilSettled() {
    return RunUntil([this] {
      auto* instance =
          static_cast<VeskTtsInstance*>(platform_->GetInstance(instance_));
      if (instance == nullptr) return true;
      VeskTtsPlugin* plugin = instance->plugin();
      if (plugin->loading()) return false;
      return !plugin->SpeechPending();
    });
  }

 private:
  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               tv::MainLoop::Clock::now().time_since_epoch())
        .count();
  }

  void Receive(const tv::Var& message) {
    if (!message.is_string()) {
      std::cout << message.DebugString() << std::endl;
      return;
    }
    const std::string& text = message.AsString();
    // Each answer leaves at once (std::endl flushes), also into a pipe, so
    // that a program reading it sees the word events while the speech
    // plays, not all of them when the page ends.
    // The room for it was taken before (see below): a short answer (the
    // plug-in's final answers are) is kept without taking memory.
    try {
      received_.push_back(text);
    } catch (const std::bad_alloc&) {
      // Too long to be kept without memory: printed all the same.
    }
    std::cout << text << std::endl;
    // Room for the answers to come, taken while there is memory for it.
    if (received_.capacity() - received_.size() < kSpareRoom) {
      try {
        received_.reserve(2 * received_.capacity() + kSpareRoom);
      } catch (const std::bad_alloc&) {
      }
    }
    try {
      Timing::Get().Note("received " + text);
    } catch (const std::bad_alloc&) {
      // The timing record leaves out what it has no memory for.
    }
  }

  // Runs the main loop, testing `done` every few milliseconds, until it
  // holds or the wait times out (at `deadline_ms`, by default the wait
  // timeout from now). Only what is due runs: a download under way does not
  // hold the wait up, nor does a chain of tasks each posting the next (a
  // load of cached files), which advances only while the wait lasts: an
  // "@sleep" ends on time and the next line comes while the load goes on.
  // Once `done` holds, the records already posted reach the page.
  template <typename Done>
  bool RunUntil(Done done, int64_t deadline_ms = -1) {
    loop_->RunQueuedTasks();
    const int64_t deadline =
        deadline_ms >= 0 ? deadline_ms : NowMs() + wait_timeout_ms_;
    while (!done()) {
      if (NowMs() >= deadline) return false;
      loop_->RunFor(5);
    }
    loop_->RunQueuedTasks();
    return true;
  }

  static constexpr char kError[] = "error";
  // The answers kept without taking memory, at the least: more than any
  // moment of shortage refuses allocations in a row.
  static constexpr size_t kSpareRoom = 4096;

  tv::Platform* const platform_;
  tv::MainLoop* const loop_;
  const int64_t wait_timeout_ms_;
  TV_Instance instance_ = 0;
  std::vector<std::string> received_;
  size_t consumed_ = 0;
};

int Main(int argc, char** argv) {
  // A page whose answers go into a pipe that its reader has left
  // (`tts_page | head`) ends as one whose standard output is closed: its
  // WAV whole, one line and a failing status, not by SIGPIPE in the midst
  // of its writes.
  base::IgnoreBrokenPipes();
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  // The standard streams stay synchronized with C's standard I/O, the only
  // state in which they may be used by several threads at once: the
  // plug-in's threads may write to std::cerr while this thread prints the
  // page's messages on std::cout, and every insertion into std::cerr flushes
  // std::cout first (std::cerr is tied to it). Unsynchronized, two threads
  // would empty std::cout's buffer together and print a message twice, or
  // lose one. So standard input is read through InputLines, not std::cin.
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  // SIGINT, SIGTERM and SIGHUP (those not ignored as the program started)
  // are taken by a thread of their own, started before any other: the WAV
  // device writes each buffer and the sizes that count it under a
  // StopSignalHold, so a page stopped by one ends by it with a header that
  // counts every byte of audio in the file. A page that cannot
  // watch them (no thread, no descriptor to be had) still answers every
  // command, as a page does whatever it lacks, and says what it cannot
  // keep.
  std::string error;
  bool watched = false;
  try {
    watched = base::WatchStopSignals("tts_page", &error);
  } catch (const std::system_error& failure) {
    if (!base::IsThreadShortage(failure)) throw;
    error = std::string("the stop signals cannot be watched (") +
            failure.what() + ")";
  }
  if (!watched) {
    std::cerr << "tts_page: " << error
              << "; a page stopped by SIGINT, SIGTERM or SIGHUP may leave the "
                 "last buffer of its WAV uncounted\n";
  }
  // The WAV file would replace what the program reads: its script (a file,
  // or standard input), or a file of the page's file systems, the cache
  // that it reads (checked below, once their root is known). Refused before
  // anything is made or written.
  if (!base::CheckNotAnInput(
          options.wav,
          {options.script.empty() ? base::kStandardInput : options.script},
          &error)) {
    std::cerr << "tts_page: --wav: " << error << "\n";
    return 2;
  }
  tv::Platform* platform = tv::Platform::Get();
  if (!options.fs_root.empty()) platform->set_file_system_root(options.fs_root);
  for (const TV_FileSystemType type :
       {TV_FILESYSTEMTYPE_LOCALPERSISTENT, TV_FILESYSTEMTYPE_LOCALTEMPORARY}) {
    if (!NotInFileSystem(options.wav,
                         platform->file_system_root() + "/" +
                             tv::FileSystemKindDirectory(type),
                         &error)) {
      std::cerr << "tts_page: --wav: " << error << "\n";
      return 2;
    }
  }
  // The audio file is made only when the service opens its output; a path
  // that cannot be written would leave the page without audio and without
  // an end, so it is refused before anything happens.
  if (!CanWriteFile(options.wav, &error)) {
    std::cerr << "tts_page: cannot write the WAV file "
              << base::PrintableText(options.wav) << ": " << error << "\n";
    return 2;
  }

  // The page's file systems are made under --fs_root: a folder that
  // cannot be made or written in is refused now, not when the page starts
  // its service.
  if (!options.fs_root.empty() &&
      !base::MakeWritableFolder(options.fs_root, &error)) {
    std::cerr << "tts_page: --fs_root: " << error << "\n";
    return 2;
  }
  // A script file is read once, whole (a pipe or a device up to 256 MiB),
  // and its lines are checked before anything runs: a line of the
  // program's own that is wrong refuses the script before anything is
  // sent, and the lines sent are the lines checked.
  std::vector<std::string> script_lines;
  if (!options.script.empty()) {
    std::string bytes;
    if (!base::ReadWholeFile(options.script, &bytes, &error)) {
      std::cerr << "tts_page: " << error << "\n";
      return 2;
    }
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = std::min(bytes.find('\n', at), bytes.size());
      script_lines.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    std::string().swap(bytes);
    OwnLine own;
    std::string why;
    for (size_t number = 1; number <= script_lines.size(); ++number) {
      std::string line = script_lines[number - 1];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '@' && !ReadOwnLine(line, &own, &why)) {
        std::cerr << RefusedLine(number, line, why) << "\n";
        return 2;
      }
    }
  }

  platform->set_allow_file_urls(options.allow_file_urls);
  // A file:// URL of the WAV file is refused, downloaded or cached: the
  // audio would replace the file that the page reads.
  platform->set_output_files({options.wav});
  platform->set_download_stall_timeout_ms(options.download_stall_timeout_ms);
  platform->set_download_time_limit_ms(options.download_time_limit_ms);
  Timing::Get().set_enabled(options.timing);
  // Told when audio could not all be written to the WAV file (a full disk).
  auto wav_outcome = std::make_shared<tv::WavFileAudioDevice::Outcome>();
  tv::AudioDeviceFactory wav_devices = tv::WavFileAudioDevice::Factory(
      options.wav,
      options.real_time ? tv::WavFileAudioDevice::Pacing::kRealTime
                        : tv::WavFileAudioDevice::Pacing::kAsFastAsPossible,
      wav_outcome);
  if (options.timing) {
    platform->set_audio_device_factory(
        [wav_devices](const tv::AudioFormat& format,
                      tv::AudioDevice::RenderCallback render) {
          return wav_devices(format, [render](void* buffer, uint32_t bytes) {
            const uint32_t audio_bytes = render(buffer, bytes);
            // Only the player's audio can hold a sample other than 0.
            Timing::Get().Played(buffer, std::min(audio_bytes, bytes));
            return audio_bytes;
          });
        });
  } else {
    platform->set_audio_device_factory(wav_devices);
  }

  Page page(platform, options.wait_timeout_ms);
  if (!page.Open(options.attributes)) {
    std::cerr << "tts_page: the plug-in instance could not be made\n";
    return 1;
  }

  int status = 0;
  std::string line;
  // A terminal or a pipe: keep the plug-in going while the page is quiet.
  const bool interactive = options.script.empty();
  InputLines input(STDIN_FILENO);
  size_t line_number = 0;
  while (status == 0) {
    if (interactive) {
      while (!input.Ready()) {
        page.RunUntilReadable(STDIN_FILENO);
        input.ReadSome();
      }
      if (!input.Next(&line)) {
        if (!input.error().empty()) {
          std::cerr << "tts_page: " << input.error() << "\n";
          status = 2;
        }
        break;
      }
    } else if (line_number < script_lines.size()) {
      line = std::move(script_lines[line_number]);
    } else {
      break;
    }
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    OwnLine own;
    std::string why;
    if (line[0] == '@' && !ReadOwnLine(line, &own, &why)) {
      // Read as it comes (from standard input): the lines before it ran.
      std::cerr << RefusedLine(line_number, line, why) << "\n";
      status = 2;
    } else if (line[0] == '@' && own.kind == OwnLine::kWait) {
      const std::string& text = own.text;
      switch (page.WaitFor(text)) {
        case Page::WaitResult::kArrived:
          break;
        case Page::WaitResult::kError:
          std::cerr << "tts_page: got error while waiting for " << text << "\n";
          status = 1;
          break;
        case Page::WaitResult::kTimedOut:
          std::cerr << "tts_page: timed out waiting for " << text << "\n";
          status = 1;
          break;
      }
    } else if (line[0] == '@') {
      page.Sleep(own.sleep_ms);
    } else {
      page.Send(std::move(line));
    }
  }
  if (status == 0 && !page.WaitUntilSettled()) {
    std::cerr << "tts_page: the service did not become idle\n";
    status = 1;
  }
  page.Close();
  // Closing did not wait for a synthesis still under way; the process does,
  // before its static objects go.
  VeskTtsPlugin::WaitForClosedPages();
  std::cout.flush();
  if (wav_outcome->write_failed.load()) {
    // The file cut short is taken away (only the regular file that the
    // device opened, while the path still names it; where a symbolic link
    // points, as by a plain path), with one line.
    std::string reason;
    {
      std::lock_guard<std::mutex> lock(wav_outcome->mu);
      reason = wav_outcome->reason;
      const std::string target = base::FollowLinks(options.wav);
      struct stat status;
      if (wav_outcome->inode != 0 && lstat(target.c_str(), &status) == 0 &&
          S_ISREG(status.st_mode) && status.st_dev == wav_outcome->device &&
          status.st_ino == wav_outcome->inode) {
        unlink(target.c_str());
        reason += "; the audio played is not all in it, and it is removed";
      } else {
        reason += "; the audio played is not all in it";
      }
    }
    std::cerr << "tts_page: " << base::CannotWrite(options.wav, reason) << "\n";
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk

int main(int argc, char** argv) {
  // A stop signal taken ends the program by that signal, whatever it did
  // after.
  return base::StatusUnlessStopped(base::FinishStandardOutput(
      "tts_page", base::RunWithinMemory("tts_page", [argc, argv] {
        return zovoru_kelvo_brisel_vesk::Main(argc, argv);
      })));
}
