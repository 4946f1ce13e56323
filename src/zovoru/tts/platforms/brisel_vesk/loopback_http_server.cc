#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/logging.h"

namespace zovoru_kelvo_brisel_vesk {

namespace {

// Longest request head read; anything longer is refused.
constexpr size_t kMaxRequestHead = 16384;

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Sends a response head for a body of `length` bytes.
bool SendHead(int fd, int status, const char* reason, uint64 length) {
  std::ostringstream head;
  head << "HTTP/1.1 " << status << " " << reason << "\r\n"
       << "Content-Length: " << length << "\r\n"
       << "Content-Type: application/octet-stream\r\n"
       << "Connection: close\r\n\r\n";
  const std::string text = head.str();
  return SendAll(fd, text.data(), text.size());
}

// A response without a body.
void SendEmptyResponse(int fd, int status, const char* reason) {
  SendHead(fd, status, reason, 0);
}

// Sends `length` bytes of the open file `file_fd` from its start, one chunk
// at a time, so that serving a file never holds more than a chunk of it. A
// file that turns out shorter than `length`, or a peer that goes away, ends
// the body early (the connection is closed after it).
void SendFileBody(int fd, int file_fd, uint64 length) {
  std::vector<char> chunk(LoopbackHttpServer::kSendChunkBytes);
  while (length > 0) {
    const size_t want =
        static_cast<size_t>(std::min<uint64>(length, chunk.size()));
    const ssize_t got = read(file_fd, chunk.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      LOG(ERROR) << "Served file ended " << length << " bytes early";
      return;
    }
    if (!SendAll(fd, chunk.data(), static_cast<size_t>(got))) return;
    length -= static_cast<uint64>(got);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes %XX escapes; false for a malformed escape.
bool PercentDecode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int high = HexValue(in[i + 1]);
    const int low = HexValue(in[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// A relative path without empty, "." or ".." components and without NUL
// bytes stays inside the served directory.
bool IsSafePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(const std::string& root) : root_(root) {}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

bool LoopbackHttpServer::Start(int port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) {
    LOG(ERROR) << "Cannot make a socket: " << strerror(errno);
    return false;
  }
  const int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof(address);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    LOG(ERROR) << "Cannot listen on 127.0.0.1:" << port << ": "
               << strerror(errno);
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  stopping_ = false;
  thread_ = std::thread(&LoopbackHttpServer::Serve, this);
  return true;
}

void LoopbackHttpServer::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  thread_.join();
  close(listen_fd_);
  listen_fd_ = -1;
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

int LoopbackHttpServer::request_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(requests_.size());
}

void LoopbackHttpServer::Serve() {
  while (!stopping_) {
    // Wakes up now and then to notice Stop.
    pollfd poller{listen_fd_, POLLIN, 0};
    const int ready = poll(&poller, 1, 50);
    if (ready <= 0) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // A peer that stops reading gives up its connection after a while
    // instead of holding the server (and Stop) for good.
    const timeval send_timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout,
               sizeof(send_timeout));
    HandleConnection(fd);
    close(fd);
  }
}

void LoopbackHttpServer::HandleConnection(int fd) {
  std::string head;
  char chunk[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestHead) {
      SendEmptyResponse(fd, 431, "Request Header Fields Too Large");
      return;
    }
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, 5000) <= 0) return;
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) return;
    head.append(chunk, static_cast<size_t>(got));
  }
  std::istringstream line(head.substr(0, head.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  const size_t query = target.find_first_of("?#");
  if (query != std::string::npos) target.resize(query);
  std::string path;
  const bool decoded = !target.empty() && target[0] == '/' &&
                       PercentDecode(target.substr(1), &path);
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(decoded ? path : target);
  }
  if (method != "GET") {
    SendEmptyResponse(fd, 405, "Method Not Allowed");
    return;
  }
  if (!decoded || !IsSafePath(path)) {
    SendEmptyResponse(fd, 404, "Not Found");
    return;
  }
  const std::string full = root_ + "/" + path;
  // Non-blocking, so that opening a FIFO does not wait for a writer; only
  // regular files are served.
  const int file_fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (file_fd < 0 || fstat(file_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file_fd >= 0) close(file_fd);
    SendEmptyResponse(fd, 404, "Not Found");
    return;
  }
  const uint64 length = static_cast<uint64>(info.st_size);
  if (SendHead(fd, 200, "OK", length)) SendFileBody(fd, file_fd, length);
  close(file_fd);
}

}  // namespace zovoru_kelvo_brisel_vesk
