// A small HTTP server on the loopback interface that serves the files of one
// directory: what the page program's demonstration and the host's tests
// download voice data from. GET only, one request per connection, served one
// after another on the server's own thread, each file sent in chunks. It
// listens on 127.0.0.1 only and never serves a path that leaves its directory.
//
//   LoopbackHttpServer server("/srv/voice");
//   if (!server.Start()) ...
//   std::string url = server.Url("pipeline.txt");
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_LOOPBACK_HTTP_SERVER_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_LOOPBACK_HTTP_SERVER_H_

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/integral_types.h"

namespace zovoru_kelvo_brisel_vesk {

class LoopbackHttpServer {
 public:
  // A served file is read and sent in pieces of at most this many bytes.
  static constexpr size_t kSendChunkBytes = 65536;

  explicit LoopbackHttpServer(const std::string& root);
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
  // Stops the server.
  ~LoopbackHttpServer();

  // Listens on 127.0.0.1:`port` (0: a free port chosen by the system) and
  // starts serving. False (after an ERROR record) when the socket cannot be
  // set up.
  bool Start(int port = 0);
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" followed by `path`.
  std::string Url(const std::string& path) const;

  // The paths requested so far (as sent, without the leading '/'), oldest
  // first.
  std::vector<std::string> requests() const;
  int request_count() const;

 private:
  void Serve();
  void HandleConnection(int fd);

  const std::string root_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;  // guarded by mu_
};

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_LOOPBACK_HTTP_SERVER_H_
