// tts_serve: serves the files of one directory over HTTP on 127.0.0.1, for
// pages run on this machine (the main job's demonstration). It writes the
// port it listens on to --port_file (or standard output; a symbolic link
// is followed, the file put where it points) and serves until
// it is ended by SIGTERM or SIGINT (then exits 0). Files are sent in chunks,
// never read whole. Exit status 2 for bad options (a --port that is no
// number from 0 to 65535, a path option given empty, a --root that is not a
// directory, a --port_file that cannot be written among them), checked
// before the server starts; 1 when the port cannot be listened on, or its
// number cannot be written to --port_file after all (a full disk).
//
//   tts_serve --root=data/sample_voice --port_file=/tmp/port &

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
    "points\n"
    "  -h, --help        this text\n"
    "Exit status: 0 once ended by SIGTERM or SIGINT; 1 when the port cannot "
    "be\n"
    "listened on or written; 2 for a wrong command line (an option or value "
    "it does\n"
    "not take, a --root that is no folder, a --port_file that cannot be "
    "written).\n";

// The path that `path` names once its symbolic links are followed (at most
// 40, as the system follows them): the link's target, read relative to the
// link's folder, which need not be there yet (a link that points nowhere
// names the file to be made). `path` itself when it is no link.
std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40 && !path.empty(); ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string link(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t size = readlink(path.c_str(), &link[0], link.size());
    if (size <= 0 || static_cast<size_t>(size) >= link.size()) break;
    link.resize(static_cast<size_t>(size));
    const size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos
               ? link
               : path.substr(0, slash + 1) + link;
  }
  return path;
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
  // The port file is written whole under another name first, so that a
  // reader never sees half of it; that it can be made there is checked
  // before anything is served. A symbolic link given as the port file is
  // followed: the file is put where it points, the link stays.
  const std::string target = LinkTarget(port_file);
  const std::string partial = target + ".partial";
  base::WrittenFile port_out;
  std::string error;
  // The file made is renamed onto the port file: a folder there would
  // refuse it only once the server serves, and a device or a pipe would be
  // replaced by it.
  struct stat there;
  if (!port_file.empty() && stat(target.c_str(), &there) == 0 &&
      !S_ISREG(there.st_mode)) {
    error = base::CannotWrite(port_file, S_ISDIR(there.st_mode)
                                             ? std::strerror(EISDIR)
                                             : "it is no regular file");
  }
  if (!port_file.empty() &&
      (!error.empty() || !port_out.Open(partial, &error))) {
    std::cerr << "tts_serve: --port_file=" << base::PrintableText(port_file)
              << ": " << error << "\n";
    return 2;
  }
  // A run that ends before the port is written (the server's thread that
  // cannot be started, memory that cannot be had: the program's answer
  // unwinds to main) leaves no side file; once renamed there is none left
  // under that name to remove.
  struct RemovedUnlessRenamed {
    base::WrittenFile* file;
    ~RemovedUnlessRenamed() { file->Remove(); }
  } side_file{&port_out};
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
  } else {
    if (!port_out.Write(std::to_string(server.port()) + "\n") ||
        !port_out.Close()) {
      std::cerr << "tts_serve: " << port_out.error() << "\n";
      return 1;
    }
    if (rename(partial.c_str(), target.c_str()) != 0) {
      std::cerr << "tts_serve: "
                << base::CannotWrite(port_file, std::strerror(errno)) << "\n";
      return 1;
    }
  }
  // Serving happens on the server's thread; this one only waits.
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}

int main(int argc, char** argv) {
  return base::RunWithinMemory("tts_serve",
                               [argc, argv] { return Main(argc, argv); });
}
