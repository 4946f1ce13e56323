// A server for tests that takes connections and never answers them.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_SILENT_SERVER_TESTUTIL_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_SILENT_SERVER_TESTUTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zovoru_kelvo_brisel_vesk {

// Listens on 127.0.0.1 at a free port (set in `port`) and never accepts: the
// system takes the connections, and nobody answers them. The socket (the
// caller closes it), or -1 when it cannot be made.
inline int ListenWithoutAnswering(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_SILENT_SERVER_TESTUTIL_H_
