// The loopback folder server program: its options, and serving files of any
// size without reading them whole.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"

extern char** environ;

namespace zovoru_kelvo_brisel_vesk {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The server program beside this test binary.
std::string ServeProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "tts_serve";
  std::string path(self, n);
  return path.substr(0, path.rfind('/') + 1) + "tts_serve";
}

// The peak resident memory of process `pid` in kB, -1 when unknown.
long PeakResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return atol(line.c_str() + 6);
  }
  return -1;
}

// A GET of `path` from 127.0.0.1:`port`. The head goes to *head; the body
// is handed to `body` piece by piece. False when the connection fails.
template <typename BodyFn>
bool Get(int port, const std::string& path, std::string* head, BodyFn body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
      0) {
    close(fd);
    return false;
  }
  const std::string request = "GET /" + path + " HTTP/1.1\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    close(fd);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  std::string pending;
  bool in_body = false;
  for (;;) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    if (in_body) {
      body(buffer.data(), static_cast<size_t>(got));
      continue;
    }
    pending.append(buffer.data(), static_cast<size_t>(got));
    const size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    *head = pending.substr(0, end + 4);
    in_body = true;
    if (pending.size() > end + 4) {
      body(pending.data() + end + 4, pending.size() - end - 4);
    }
  }
  close(fd);
  return in_body;
}

class TtsServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    dir_ = ::testing::TempDir() + "/tts_serve_test_" +
           std::to_string(getpid()) + "_" + std::to_string(++run);
    ASSERT_EQ(
        system(
            ("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/root'").c_str()),
        0);
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // Runs the program with `options` to its end: its exit status, with its
  // standard output in *out and its standard error in *err. A program that
  // wrongly goes on serving is ended after a minute (status 124).
  int Run(const std::string& options, std::string* out, std::string* err) {
    const std::string command = "timeout 60 '" + ServeProgram() + "' " +
                                options + " >'" + dir_ + "/out.txt' 2>'" +
                                dir_ + "/err.txt'";
    const int status = system(command.c_str());
    *out = ReadFile(dir_ + "/out.txt");
    *err = ReadFile(dir_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts the program over dir_/root; the port it listens on, or -1.
  int StartServer() {
    const std::string program = ServeProgram();
    const std::string root = "--root=" + dir_ + "/root";
    const std::string port_file = "--port_file=" + dir_ + "/port";
    char* const argv[] = {const_cast<char*>(program.c_str()),
                          const_cast<char*>(root.c_str()),
                          const_cast<char*>(port_file.c_str()), nullptr};
    if (posix_spawn(&server_, program.c_str(), nullptr, nullptr, argv,
                    environ) != 0) {
      server_ = 0;
      return -1;
    }
    // The program writes the port file whole once it listens.
    for (int k = 0; k < 600; ++k) {
      const std::string port = ReadFile(dir_ + "/port");
      if (!port.empty()) return atoi(port.c_str());
      usleep(50000);
    }
    return -1;
  }

  std::string dir_;
  pid_t server_ = 0;
};

TEST_F(TtsServeTest, OptionsAndRootAreChecked) {
  std::string out, err;
  EXPECT_EQ(Run("--help", &out, &err), 0);
  EXPECT_THAT(out, StartsWith("Usage: tts_serve --root=DIR"));
  EXPECT_EQ(err, "");

  ASSERT_EQ(system(("touch '" + dir_ + "/plain'").c_str()), 0);
  struct Case {
    std::string options;
    std::string error;
  } cases[] = {
      {"", "tts_serve: --root is required"},
      {"--root='" + dir_ + "/missing'",
       "tts_serve: cannot serve --root=" + dir_ +
           "/missing: No such file or directory"},
      {"--root='" + dir_ + "/plain'",
       "tts_serve: cannot serve --root=" + dir_ + "/plain: not a directory"},
      {"--root='" + dir_ + "/root' --bogus",
       "tts_serve: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Run(c.options, &out, &err), 2);
    EXPECT_THAT(err, StartsWith(c.error));
    EXPECT_EQ(out, "");
  }
}

// A port file past the limit on the size of the files the program writes
// fails as one on a full disk does: one line, status 1, no file left; the
// program is not ended by SIGXFSZ. Its standard error goes through a pipe,
// which the limit does not reach.
TEST_F(TtsServeTest, APortFilePastTheFileSizeLimitFailsInOneLine) {
  const std::string command =
      "{ timeout 60 prlimit --fsize=3 '" + ServeProgram() + "' --root='" +
      dir_ + "/root' --port_file='" + dir_ + "/port'; echo $? >'" + dir_ +
      "/status.txt'; } 2>&1 | cat >'" + dir_ + "/err.txt'";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ + "/status.txt"), "1\n");
  const std::string err = ReadFile(dir_ + "/err.txt");
  EXPECT_THAT(err, StartsWith("tts_serve: "));
  EXPECT_THAT(err, testing::HasSubstr(dir_ + "/port"));
  EXPECT_THAT(err, testing::EndsWith(": File too large\n"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_THAT(test_support::FolderNames(dir_),
              testing::ElementsAre("err.txt", "root", "status.txt"));
}

// A port file named as a descriptor (standard output, another one, through
// /dev/stdout, /proc/self/fd/N, /dev/fd/N or a link to one) is written
// into the descriptor as it is: appended to the log that it is open on,
// whose earlier lines stay, or into a pipe. A new port file under --root
// (no file that it serves yet) is written there as any other. The server
// is ended by SIGTERM once it has had the time to write.
TEST_F(TtsServeTest, APortFileNamedAsADescriptorIsWrittenAsItIs) {
  ASSERT_EQ(symlink("/dev/stdout", (dir_ + "/to_stdout").c_str()), 0);
  const std::string serve =
      "timeout -s TERM 1 '" + ServeProgram() + "' --root='" + dir_ + "/root' ";
  const std::string log = dir_ + "/log";
  const struct {
    std::string command;
    std::string written;  // the file that the port goes into
  } kCases[] = {
      {serve + "--port_file=/dev/stdout >>'" + log + "'", log},
      {serve + "--port_file=/proc/self/fd/1 >>'" + log + "'", log},
      {serve + "--port_file=/dev/fd/3 3>>'" + log + "'", log},
      {serve + "--port_file='" + dir_ + "/to_stdout' >>'" + log + "'", log},
      {serve + "--port_file=/dev/stdout | cat >'" + dir_ + "/piped'",
       dir_ + "/piped"},
      {serve + "--port_file=/proc/self/fd/1 | cat >'" + dir_ + "/piped'",
       dir_ + "/piped"},
      {serve + "--port_file='" + dir_ + "/root/port'", dir_ + "/root/port"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    { std::ofstream(c.written) << "earlier line\n"; }
    if (c.written != log) std::remove(c.written.c_str());
    ASSERT_EQ(
        system(("{ " + c.command + "; } 2>'" + dir_ + "/err.txt'").c_str()),
        c.written.find("/piped") == std::string::npos ? 124 << 8 : 0);
    EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "");
    const std::string written = ReadFile(c.written);
    EXPECT_THAT(written,
                testing::MatchesRegex(
                    std::string(c.written == log ? "earlier line\n" : "") +
                    "[0-9]+\n"));
  }
}

TEST_F(TtsServeTest, ServesFilesInChunksAndStopsOnSignal) {
  {
    std::ofstream small(dir_ + "/root/small.txt");
    small << "hello";
  }
  // A sparse file far larger than a chunk, marked at both ends.
  const off_t big_size = off_t{256} << 20;
  const int big = open((dir_ + "/root/big.bin").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(big, 0);
  ASSERT_EQ(ftruncate(big, big_size), 0);
  ASSERT_EQ(pwrite(big, "head", 4, 0), 4);
  ASSERT_EQ(pwrite(big, "tail", 4, big_size - 4), 4);
  close(big);

  // The port file given as a symbolic link (here to a file not yet there)
  // is written where it points, and the link stays. It is written into a
  // file made new under a name of its own and renamed: a link or a user's
  // file beside it under any name ("port.partial") is left as it was.
  ASSERT_EQ(
      system(("mkdir '" + dir_ + "/ports' && ln -s ports/port '" + dir_ +
              "/port' && echo victim >'" + dir_ +
              "/victim' && ln -s ../victim '" + dir_ +
              "/ports/port.partial' && echo mine >'" + dir_ + "/port.partial'")
                 .c_str()),
      0);
  const int port = StartServer();
  ASSERT_GT(port, 0);
  struct stat link;
  ASSERT_EQ(lstat((dir_ + "/port").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(dir_ + "/ports/port"), std::to_string(port) + "\n");
  EXPECT_EQ(ReadFile(dir_ + "/victim"), "victim\n");
  EXPECT_EQ(ReadFile(dir_ + "/port.partial"), "mine\n");
  ASSERT_EQ(lstat((dir_ + "/ports/port.partial").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_THAT(test_support::FolderNames(dir_ + "/ports"),
              testing::ElementsAre("port", "port.partial"));

  std::string head, body;
  ASSERT_TRUE(Get(port, "small.txt", &head,
                  [&](const char* data, size_t n) { body.append(data, n); }));
  EXPECT_THAT(head, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(head, HasSubstr("Content-Length: 5\r\n"));
  EXPECT_EQ(body, "hello");

  int64_t received = 0;
  int64_t marked = 0;
  std::string first, last;
  ASSERT_TRUE(Get(port, "big.bin", &head, [&](const char* data, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      if (data[k] == 0) continue;
      ++marked;
      (received + static_cast<int64_t>(k) < 4 ? first : last)
          .push_back(data[k]);
    }
    received += static_cast<int64_t>(n);
  }));
  EXPECT_THAT(
      head, HasSubstr("Content-Length: " + std::to_string(big_size) + "\r\n"));
  EXPECT_EQ(received, big_size);
  EXPECT_EQ(marked, 8);
  EXPECT_EQ(first, "head");
  EXPECT_EQ(last, "tail");
  // Streamed, never held whole: the server's peak memory stays far below
  // the file's size.
  const long peak_kb = PeakResidentKb(server_);
  ASSERT_GT(peak_kb, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's shadow memory and quarantine make the server's
  // resident size say nothing about what it holds.
  EXPECT_LT(peak_kb, 128 * 1024);
#endif

  // A missing file is not found; SIGTERM ends the server cleanly.
  body.clear();
  ASSERT_TRUE(Get(port, "none.bin", &head,
                  [&](const char* data, size_t n) { body.append(data, n); }));
  EXPECT_THAT(head, StartsWith("HTTP/1.1 404 Not Found\r\n"));
  EXPECT_EQ(body, "");
  ASSERT_EQ(kill(server_, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server_, &status, 0), server_);
  server_ = 0;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
