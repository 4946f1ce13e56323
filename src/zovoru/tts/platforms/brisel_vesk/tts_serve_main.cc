// tts_serve: serves the files of one directory over HTTP on 127.0.0.1, for
// pages run on this machine (the main job's demonstration). It writes the
// port it listens on to --port_file (or standard output; a symbolic link
// is followed, the file put where it points; a file there under --root,
// which it serves, is refused, and a new one there is served like the
// others) and serves until
// it is ended by SIGTERM or SIGINT (then exits 0). Files are sent in chunks,
// never read whole. Exit status 2 for bad options (a --port that is no
// number from 0 to 65535, a path option given empty, a --root that is not a
// directory, a --port_file that cannot be written among them), checked
// before the server starts; 1 when the port cannot be listened on, or its
// number cannot be written to --port_file or standard output after all (a
// full disk, a closed standard output).
//
//   tts_serve --root=data/sample_voice --port_file=/tmp/port &

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"

namespace {

const char kUsage[] =
    "Usage: tts_serve --root=DIR [--port=N] [--port_file=FILE]\n"
    "  --root=DIR        the directory whose files are served (required)\n"
    "  --port=N          port on 127.0.0.1 (default 0: a free port)\n"
    "  --port_file=FILE  where the port is written (default: standard "
    "output); a\n"
    "                    symbolic link is followed, the file put where it "
    "points;\n"
    "                    written new beside it and renamed; not a file "
    "that it\n"
    "                    serves (one there under DIR; a new one there is "
    "served);\n"
    "                    a descriptor (/dev/stdout, /dev/fd/N, "
    "/proc/self/fd/N)\n"
    "                    is written as it is (appended to a log, into a "
    "pipe)\n"
    "  -h, --help        this text\n"
    "Exit status: 0 once ended by SIGTERM or SIGINT; 1 when the port cannot "
    "be\n"
    "listened on or written; 2 for a wrong command line (an option or value "
    "it does\n"
    "not take, a --root that is no folder, a --port_file that cannot be "
    "written or\n"
    "that it serves).\n";

// Whether `path` (its links followed) is a file under the folder `root`,
// which the server serves: a port file written there would replace it.
bool IsServedFile(const std::string& root, const std::string& path) {
  struct stat status;
  const std::string target = base::FollowLinks(path);
  if (stat(target.c_str(), &status) != 0) return false;
  char* real_root = realpath(root.c_str(), nullptr);
  char* real_file = realpath(target.c_str(), nullptr);
  bool inside = false;
  if (real_root != nullptr && real_file != nullptr) {
    std::string folder = real_root;
    if (folder.back() != '/') folder += '/';
    inside = std::string(real_file).compare(0, folder.size(), folder) == 0;
  }
  std::free(real_root);
  std::free(real_file);
  return inside;
}

}  // namespace

static int Main(int argc, char** argv) {
  std::string root;
  std::string port_file;
  int port = 0;
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    for (const char* name : {"--root", "--port_file"}) {
      if (arg == name || arg == std::string(name) + "=") {
        return base::EmptyPath("tts_serve", std::string(name) + "=");
      }
    }
    if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--port_file=", 0) == 0) {
      port_file = arg.substr(12);
    } else if (arg.rfind("--port=", 0) == 0) {
      long long number = 0;
      if (!base::WholeNumberOption("tts_serve", "--port", arg.substr(7), 0,
                                   65535, &number)) {
        return 2;
      }
      port = static_cast<int>(number);
    } else {
      return base::UnknownOption("tts_serve", argv[k]);
    }
  }
  if (root.empty()) {
    std::cerr << "tts_serve: --root is required (tts_serve --help tells the "
                 "usage)\n";
    return 2;
  }
  struct stat info;
  if (stat(root.c_str(), &info) != 0) {
    std::cerr << "tts_serve: cannot serve --root=" << base::PrintableText(root)
              << ": " << strerror(errno) << "\n";
    return 2;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::cerr << "tts_serve: cannot serve --root=" << base::PrintableText(root)
              << ": not a directory\n";
    return 2;
  }
  // The port file is written whole under a name of its own first, a file
  // made new beside it (never through a link, never over a file), and then
  // renamed onto it, so that a reader never sees half of it; that it can be
  // put there is checked before anything is served. A symbolic link given
  // as the port file is followed: the file is put where it points, the
  // link stays. A descriptor named as a file (/dev/stdout, /dev/fd/N) is
  // written as it is: appended to the log it may hold, into its pipe. A
  // folder, a device or a named pipe there (which the rename would
  // replace), or a file that the server serves, is refused.
  std::string error;
  if (!port_file.empty()) {
    if (IsServedFile(root, port_file)) {
      error = base::CannotWrite(
          port_file, "it is a file under --root=" + base::PrintableText(root) +
                         ", which is served");
    }
    if (!error.empty() || !base::CheckReplaceableFile(port_file, &error)) {
      std::cerr << "tts_serve: --port_file=" << base::PrintableText(port_file)
                << ": " << error << "\n";
      return 2;
    }
  } else if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    // Standard output closed: the port would go nowhere (or into a
    // socket that took its descriptor).
    std::cerr << "tts_serve: cannot write standard output: "
              << std::strerror(errno) << "\n";
    return 1;
  }
  // A write to a pipe whose reader has gone fails with its reason, rather
  // than ending the server by SIGPIPE.
  base::IgnoreBrokenPipes();
  // The signals that end the server are taken by sigwait below; blocked
  // before the server's thread starts, so that thread never takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  zovoru_kelvo_brisel_vesk::LoopbackHttpServer server(root);
  if (!server.Start(port)) return 1;
  if (port_file.empty()) {
    std::cout << server.port() << std::endl;
    if (base::FinishStandardOutput("tts_serve", 0) != 0) return 1;
  } else if (!base::WriteWholeFile(
                 port_file, std::to_string(server.port()) + "\n", &error)) {
    std::cerr << "tts_serve: " << error << "\n";
    return 1;
  }
  // Serving happens on the server's thread; this one only waits.
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "tts_serve", base::RunWithinMemory(
                       "tts_serve", [argc, argv] { return Main(argc, argv); }));
}
