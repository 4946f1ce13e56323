// tts_serve: serves the files of one directory over HTTP on 127.0.0.1, for
// pages run on this machine (the main job's demonstration). It writes the
// port it listens on to --port_file (or standard output) and serves until
// it is ended by a signal.
//
//   tts_serve --root=data/sample_voice --port_file=/tmp/port &

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"

int main(int argc, char** argv) {
  std::string root;
  std::string port_file;
  int port = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--port_file=", 0) == 0) {
      port_file = arg.substr(12);
    } else if (arg.rfind("--port=", 0) == 0) {
      port = atoi(arg.c_str() + 7);
    } else {
      std::cerr
          << "Usage: tts_serve --root=DIR [--port=N] [--port_file=FILE]\n";
      return 2;
    }
  }
  if (root.empty()) {
    std::cerr << "tts_serve: --root is required\n";
    return 2;
  }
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
    // Written whole under another name first, so a reader never sees half.
    const std::string partial = port_file + ".partial";
    {
      std::ofstream out(partial);
      out << server.port() << "\n";
    }
    if (rename(partial.c_str(), port_file.c_str()) != 0) return 1;
  }
  // Serving happens on the server's thread; this one only waits.
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
