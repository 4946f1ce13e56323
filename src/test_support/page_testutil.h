// Helpers of the tests that drive the page programs: a file's bytes, the
// MD5 sums that "addDataFile" registers, the programs built beside the
// test binary, a program run with pipes for its standard input and output,
// and the check that each speak's records follow its "busy".
#ifndef TEST_SUPPORT_PAGE_TESTUTIL_H_
#define TEST_SUPPORT_PAGE_TESTUTIL_H_

#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Whether a sanitizer runs in this process: it reserves more address
// space than a limit of the address space leaves, ends the process on an
// allocation that fails, and its own threads count against a thread limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

// Reads what a child program writes into `fd` until it has closed it and
// ended, or until `timed_out()` says so, when the child is killed; gives
// the bytes read, its wait status in *status and what it used in *usage.
// `fd` is closed.
template <typename TimedOut>
std::string ReadUntilChildEnds(int fd, pid_t child, TimedOut timed_out,
                               int* status, struct rusage* usage) {
  std::string out;
  *status = 0;
  *usage = {};
  bool open_pipe = true;
  for (;;) {
    if (open_pipe) {
      pollfd poll_fd = {fd, POLLIN, 0};
      if (poll(&poll_fd, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
          out.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
          open_pipe = false;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!open_pipe && wait4(child, status, WNOHANG, usage) == child) break;
    if (timed_out()) {
      kill(child, SIGKILL);
      wait4(child, status, 0, usage);
      break;
    }
  }
  close(fd);
  return out;
}

// The whole file, or "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The files that the pipeline definition `pipeline` names (the values of
// its `path: "..."` fields), each once, in the order they first appear.
inline std::vector<std::string> PipelineFileNames(const std::string& pipeline) {
  std::vector<std::string> names;
  std::istringstream lines(pipeline);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("path: \"");
    if (at == std::string::npos) continue;
    const size_t end = line.find('"', at + 7);
    const std::string name = line.substr(at + 7, end - at - 7);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// The names of a voice's files as a page registers them: `own_name`, its
// pipeline definition's, first, then each file that `pipeline` names.
inline std::vector<std::string> VoiceFileNames(const std::string& own_name,
                                               const std::string& pipeline) {
  std::vector<std::string> names = {own_name};
  for (const std::string& name : PipelineFileNames(pipeline)) {
    if (name != own_name) names.push_back(name);
  }
  return names;
}

// The first of `names` but the first one that the folder `data` lacks, or
// "" when it holds them all.
inline std::string FirstMissingFile(const std::string& data,
                                    const std::vector<std::string>& names) {
  for (size_t k = 1; k < names.size(); ++k) {
    if (access((data + "/" + names[k]).c_str(), R_OK) != 0) return names[k];
  }
  return "";
}

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
inline std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  char text[2 * EVP_MAX_MD_SIZE + 1] = "";
  for (unsigned int k = 0; k < length; ++k) {
    snprintf(text + 2 * k, 3, "%02x", digest[k]);
  }
  return text;
}

// The program `name` in the directory of the running test binary (the
// build puts the programs there), or `name` itself when that cannot be
// found.
inline std::string ProgramBesideTest(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return name;
  const std::string path(self, n);
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Starts tts_serve (built beside the test binary) on the folder `root` and
// waits for the port it writes into `port_file`: its process in *server,
// the port returned ("" when none came; the caller ends the server). The
// wait ends when the port comes or the server ends; only a server that
// neither writes it nor ends is given up on, after a minute, however
// slowly a loaded machine starts it. A port file that an earlier server
// left is removed first, so that the wait reads this one's port.
inline std::string ServeFolder(const std::string& root,
                               const std::string& port_file, pid_t* server) {
  unlink(port_file.c_str());
  *server = fork();
  if (*server < 0) return "";
  if (*server == 0) {
    const std::string program = ProgramBesideTest("tts_serve");
    const std::string root_option = "--root=" + root;
    const std::string port_option = "--port_file=" + port_file;
    execl(program.c_str(), program.c_str(), root_option.c_str(),
          port_option.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadFileBytes(port_file).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    // Whether the server has ended, without reaping it: the caller still
    // ends and waits for it.
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(*server), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == *server) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string port = ReadFileBytes(port_file);
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) {
    port.pop_back();
  }
  return port;
}

// Whether the signal `signal_number` is in the set that the line `field`
// ("ShdPnd:", "SigBlk:") of the process `pid`'s status in /proc tells (of
// its main thread, for a thread's own set); false once the process has
// ended.
inline bool SignalInStatus(pid_t pid, const std::string& field,
                           int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "State:") == 0) {
      const size_t state = line.find_first_not_of(" \t", 6);
      if (state != std::string::npos &&
          (line[state] == 'Z' || line[state] == 'X')) {
        return false;
      }
    }
    if (line.compare(0, field.size(), field) == 0) {
      return ((std::strtoull(line.c_str() + field.size(), nullptr, 16) >>
               (signal_number - 1)) &
              1) != 0;
    }
  }
  return false;
}

// Whether the signal `signal_number` is pending for the process `pid` (sent
// and not yet taken by any of its threads), read from /proc; false once
// the process has ended (a process that a signal ended keeps it among its
// pending ones until it is waited for).
inline bool SignalPending(pid_t pid, int signal_number) {
  return SignalInStatus(pid, "ShdPnd:", signal_number);
}

// A command run by bash in a process group of its own, with pipes for its
// standard input and output and the stop signals not ignored, as a program
// that drives the page does: its
// output lines, read as they come, in lines(). Every wait gives up after a
// minute; the destructor kills what still runs.
class PipedPage {
 public:
  explicit PipedPage(const std::string& command) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // The stop signals, and SIGPIPE (which Send ignores in the test), as
      // a terminal's shell leaves them, whatever the test was started with
      // (a background job of a script ignores SIGINT): a command that wants
      // one ignored says so (trap '').
      for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        signal(stop, SIG_DFL);
      }
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl("/bin/bash", "bash", "-c", command.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
      close(in[1]);
      close(out[0]);
      return;
    }
    input_ = in[1];
    output_ = out[0];
  }

  ~PipedPage() {
    CloseInput();
    if (output_ >= 0) close(output_);
    if (pid_ > 0 && !waited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  PipedPage(const PipedPage&) = delete;
  PipedPage& operator=(const PipedPage&) = delete;

  bool started() const { return pid_ > 0 && input_ >= 0; }

  // Writes all of `text`; false when the program no longer reads (a write
  // that would otherwise end the test with SIGPIPE).
  bool Send(const std::string& text) {
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Leaves the command's output, as a reader that has read enough does
  // (`| head`): its next write there finds no reader.
  void CloseOutput() {
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  // Reads lines until `line` has come (counting from after the line that
  // the previous wait matched); false when the output ended, or a minute
  // passed, before it.
  bool ReadUntil(const std::string& line) {
    const auto deadline = Deadline();
    for (;;) {
      for (; checked_ < lines_.size(); ++checked_) {
        if (lines_[checked_] == line) {
          ++checked_;
          return true;
        }
      }
      if (!ReadSome(deadline)) return false;
    }
  }

  // Reads the rest of the output and waits for the command to end: its
  // exit status, or -1 when it was killed (after a minute) or did not exit.
  int Finish() {
    const auto deadline = Deadline();
    while (ReadSome(deadline)) {
    }
    int wait_status = 0;
    while (waitpid(pid_, &wait_status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &wait_status, 0);
        waited_ = true;
        term_signal_ = SIGKILL;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waited_ = true;
    term_signal_ = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }

  // After Finish, the signal that ended the command; 0 when it exited.
  int term_signal() const { return term_signal_; }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static std::chrono::steady_clock::time_point Deadline() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
  }

  // Takes what the output holds once it has some; false at its end or
  // after the deadline.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (output_ < 0) return false;
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd poll_fd = {output_, POLLIN, 0};
      if (poll(&poll_fd, 1, 100) > 0) break;
    }
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool waited_ = false;
  int term_signal_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t checked_ = 0;
};

// For a page sent the speaks of ids 1, 2, 3, ... in that order and no
// "status" before the last of them, the K-th "busy" is the answer to
// speak K: every record of speak K ("event:K:..."
// and "end:K") comes after it. The records that come earlier, in order
// (none when the page keeps that promise).
inline std::vector<std::string> RecordsBeforeTheirBusy(
    const std::vector<std::string>& lines) {
  std::vector<std::string> early;
  long busy = 0;
  for (const std::string& line : lines) {
    if (line == "busy") {
      ++busy;
      continue;
    }
    size_t id_at = 0;
    if (line.compare(0, 4, "end:") == 0) {
      id_at = 4;
    } else if (line.compare(0, 6, "event:") == 0) {
      id_at = 6;
    } else {
      continue;
    }
    const long id = std::strtol(line.c_str() + id_at, nullptr, 10);
    if (id > busy) early.push_back(line);
  }
  return early;
}

// A shell command's start that runs the words after it (a program and its
// arguments) on a full disk: the folder `folder` (which must be there) the
// mount point of a small file system in memory (a tmpfs of 64 KiB) filled
// up but for `room` bytes, mounted in a mount namespace of the command's
// own, so that nothing outside it sees the mount. Once the program has
// ended, the names it left in the folder (but the filler's) go one a line
// into the file `listing` (outside the folder), and the command ends with
// the program's status. Empty when this machine gives no such file system
// (it takes root, unshare(1) and mount namespaces); a test then skips.
inline std::string OnAFullDisk(const std::string& folder,
                               const std::string& listing, size_t room = 0) {
  const std::string mount =
      "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; ";
  if (system(
          ("unshare -m sh -c '" + mount + "' '" + folder + "' >/dev/null 2>&1")
              .c_str()) != 0) {
    return "";
  }
  const size_t fill = room >= 65536 ? 0 : 65536 - room;
  return "unshare -m sh -c '" + mount + "head -c " + std::to_string(fill) +
         " /dev/zero >\"$0/.fill\" 2>/dev/null; listing=$1; shift; \"$@\"; "
         "status=$?; ls -A \"$0\" | grep -vx .fill >\"$listing\"; "
         "exit $status' '" +
         folder + "' '" + listing + "' ";
}

}  // namespace test_support

#endif  // TEST_SUPPORT_PAGE_TESTUTIL_H_
