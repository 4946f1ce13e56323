#include "tv/url_loader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tv/platform.h"
#include "tv/test_util.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace tv {
namespace {

// A tiny HTTP/1.0 server on 127.0.0.1 (an ephemeral port), one connection
// at a time, answering each path with a canned response.
class TestHttpServer {
 public:
  // A response that stops: after the head and the body (which then are
  // only part of the declared length), or before answering at all. The
  // server holds the connection until the client goes away.
  enum Stall { kNoStall, kStallAfterBody, kStallBeforeAnswer };

  struct Response {
    Response(int status = 200, std::string body = "", bool send_length = true,
             int64_t streamed_bytes = 0, Stall stall = kNoStall)
        : status(status),
          body(std::move(body)),
          send_length(send_length),
          streamed_bytes(streamed_bytes),
          stall(stall) {}
    int status;
    std::string body;
    bool send_length;
    // When positive, the body is this many 'z' bytes, sent without a length
    // in chunks of 64 KiB until done or the client goes away.
    int64_t streamed_bytes;
    Stall stall;
  };

  explicit TestHttpServer(std::map<std::string, Response> responses)
      : responses_(std::move(responses)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&address),
                   sizeof(address)),
              0);
    EXPECT_EQ(listen(listen_fd_, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&TestHttpServer::Serve, this);
  }

  ~TestHttpServer() {
    shutdown(listen_fd_, SHUT_RDWR);  // makes accept return
    thread_.join();
    close(listen_fd_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int64_t streamed_bytes_sent() const { return streamed_sent_; }

 private:
  void Serve() {
    for (;;) {
      const int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, n);
      }
      const size_t start = request.find(' ') + 1;
      const std::string path =
          request.substr(start, request.find(' ', start) - start);
      Respond(fd, responses_.count(path) ? responses_[path] : Response(404));
      close(fd);
    }
  }

  bool Send(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

  // Waits until the client closes the connection.
  static void HoldUntilClosed(int fd) {
    char buffer[256];
    while (read(fd, buffer, sizeof(buffer)) > 0) {
    }
  }

  void Respond(int fd, const Response& response) {
    if (response.stall == kStallBeforeAnswer) {
      HoldUntilClosed(fd);
      return;
    }
    std::string head = "HTTP/1.0 " + std::to_string(response.status) +
                       " Canned\r\nConnection: close\r\n";
    if (response.stall == kStallAfterBody) {
      head += "Content-Length: " + std::to_string(response.body.size() + 1000) +
              "\r\n";
    } else if (response.send_length && response.streamed_bytes == 0) {
      head +=
          "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "\r\n";
    if (!Send(fd, head)) return;
    if (response.stall == kStallAfterBody) {
      Send(fd, response.body);
      HoldUntilClosed(fd);
      return;
    }
    if (response.streamed_bytes == 0) {
      Send(fd, response.body);
      return;
    }
    const std::string chunk(65536, 'z');
    for (int64_t sent = 0; sent < response.streamed_bytes;
         sent += chunk.size()) {
      if (!Send(fd, chunk)) return;
      streamed_sent_ += chunk.size();
    }
  }

  std::map<std::string, Response> responses_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int64_t> streamed_sent_{0};
  std::thread thread_;
};

// Opens a download and reads its whole body; returns the result of the open
// or of the last read (0 when the body ended normally).
int32_t Download(URLLoader* loader, const URLRequestInfo& request,
                 std::string* body) {
  const int32_t opened = RunToCompletion(
      [&](const CompletionCallback& cb) { return loader->Open(request, cb); });
  if (opened != TV_OK) return opened;
  char buffer[65536];
  for (;;) {
    // Mixes both ways of reading: bytes at hand come back at once through
    // the optional callback, the rest through the loop.
    int32_t result = TV_OK_COMPLETIONPENDING;
    CompletionCallback callback([&](int32_t r) { result = r; },
                                TV_COMPLETIONCALLBACK_FLAG_OPTIONAL);
    const int32_t now =
        loader->ReadResponseBody(buffer, sizeof(buffer), callback);
    if (now != TV_OK_COMPLETIONPENDING) {
      result = now;
    } else {
      Platform::Get()->main_loop()->RunUntilIdle();
    }
    if (result <= 0) return result;
    body->append(buffer, result);
  }
}

URLRequestInfo Request(const std::string& url) {
  URLRequestInfo request(0);
  EXPECT_TRUE(request.SetURL(url));
  EXPECT_TRUE(request.SetMethod("GET"));
  EXPECT_TRUE(request.SetRecordDownloadProgress(true));
  EXPECT_TRUE(request.SetAllowCrossOriginRequests(true));
  return request;
}

TEST(URLLoaderTest, DownloadsABodyWithStatus200) {
  const std::string big(300000, 'b');  // several reads
  TestHttpServer server({{"/hello", {200, "hello world"}},
                         {"/big", {200, big, /*send_length=*/false}},
                         {"/empty", {200, ""}}});
  for (const auto& [path, expected] : std::map<std::string, std::string>{
           {"/hello", "hello world"}, {"/big", big}, {"/empty", ""}}) {
    SCOPED_TRACE(path);
    URLLoader loader(0);
    std::string body;
    EXPECT_EQ(Download(&loader, Request(server.Url(path)), &body), TV_OK);
    EXPECT_EQ(body, expected);
    EXPECT_EQ(loader.GetResponseInfo().GetStatusCode(), 200);
    EXPECT_EQ(loader.GetResponseInfo().GetURL().AsString(), server.Url(path));
    int64_t received = -1;
    int64_t total = -2;
    EXPECT_TRUE(loader.GetDownloadProgress(&received, &total));
    EXPECT_EQ(received, static_cast<int64_t>(expected.size()));
  }
}

TEST(URLLoaderTest, StatusOtherThan200Fails) {
  TestHttpServer server({{"/gone", {404, "not here"}},
                         {"/broken", {500, ""}},
                         {"/moved", {302, ""}},
                         {"/created", {201, "made"}}});
  for (const auto& [path, status] :
       std::map<std::string, int>{{"/gone", 404},
                                  {"/broken", 500},
                                  {"/moved", 302},
                                  {"/created", 201},
                                  {"/unknown", 404}}) {
    SCOPED_TRACE(path);
    URLLoader loader(0);
    std::string body;
    EXPECT_EQ(Download(&loader, Request(server.Url(path)), &body),
              TV_ERROR_HTTPFAILED);
    EXPECT_EQ(body, "");
    EXPECT_EQ(loader.GetResponseInfo().GetStatusCode(), status);
    // Reading after a failed open fails too.
    char buffer[4];
    EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return loader.ReadResponseBody(buffer, sizeof(buffer), cb);
              }),
              TV_ERROR_HTTPFAILED);
  }
}

TEST(URLLoaderTest, SizeLimitStopsTheTransfer) {
  const int64_t kStreamed = 256LL << 20;
  TestHttpServer server({{"/declared", {200, std::string(1000, 'd')}},
                         {"/exact", {200, std::string(100, 'e')}},
                         {"/stream", {200, "", false, kStreamed}}});

  URLRequestInfo declared = Request(server.Url("/declared"));
  declared.SetBodySizeLimit(100);
  URLLoader loader(0);
  std::string body;
  EXPECT_EQ(Download(&loader, declared, &body), TV_ERROR_TOOBIG);
  EXPECT_EQ(body, "");

  URLRequestInfo exact = Request(server.Url("/exact"));
  exact.SetBodySizeLimit(100);
  URLLoader exact_loader(0);
  EXPECT_EQ(Download(&exact_loader, exact, &body), TV_OK);
  EXPECT_EQ(body.size(), 100u);

  URLRequestInfo stream = Request(server.Url("/stream"));
  stream.SetBodySizeLimit(1 << 20);
  URLLoader stream_loader(0);
  body.clear();
  EXPECT_EQ(Download(&stream_loader, stream, &body), TV_ERROR_TOOBIG);
  EXPECT_LE(body.size(), 1u << 20);
  // The server was cut off long before the end of its body.
  EXPECT_LT(server.streamed_bytes_sent(), kStreamed);
}

TEST(URLLoaderTest, FailuresSayWhy) {
  TestHttpServer server({{"/gone", {404, "not here"}},
                         {"/declared", {200, std::string(1000, 'd')}}});
  URLLoader gone(0);
  std::string body;
  EXPECT_EQ(Download(&gone, Request(server.Url("/gone")), &body),
            TV_ERROR_HTTPFAILED);
  EXPECT_EQ(gone.GetErrorDetail(), "HTTP status 404");
  URLRequestInfo declared = Request(server.Url("/declared"));
  declared.SetBodySizeLimit(100);
  URLLoader too_big(0);
  EXPECT_EQ(Download(&too_big, declared, &body), TV_ERROR_TOOBIG);
  EXPECT_EQ(too_big.GetErrorDetail(),
            "the server declares 1000 bytes, more than the 100 expected");
}

// Restores the platform's download limits when it goes.
class DownloadLimits {
 public:
  DownloadLimits(int64_t stall_ms, int64_t limit_ms)
      : stall_ms_(Platform::Get()->download_stall_timeout_ms()),
        limit_ms_(Platform::Get()->download_time_limit_ms()) {
    Platform::Get()->set_download_stall_timeout_ms(stall_ms);
    Platform::Get()->set_download_time_limit_ms(limit_ms);
  }
  ~DownloadLimits() {
    Platform::Get()->set_download_stall_timeout_ms(stall_ms_);
    Platform::Get()->set_download_time_limit_ms(limit_ms_);
  }

 private:
  const int64_t stall_ms_;
  const int64_t limit_ms_;
};

TEST(URLLoaderTest, StalledOrEndlessTransfersTimeOut) {
  using Stall = TestHttpServer::Stall;
  TestHttpServer server(
      {{"/stall", {200, "part", true, 0, Stall::kStallAfterBody}},
       {"/silent", {200, "", true, 0, Stall::kStallBeforeAnswer}}});
  struct Case {
    const char* path;
    int64_t stall_ms;
    int64_t limit_ms;
    std::string body;    // what arrives before the transfer stops
    std::string detail;  // the reason given
  };
  const Case cases[] = {
      // Headers and a few bytes, then nothing.
      {"/stall", 200, 0, "part", "no data for 200 ms after 4 bytes"},
      // A server that accepts and never answers.
      {"/silent", 200, 0, "", "no data for 200 ms after 0 bytes"},
      // No stall limit, but the whole transfer has a time limit.
      {"/stall", 0, 300, "part", "not done within 300 ms (4 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.detail);
    DownloadLimits limits(c.stall_ms, c.limit_ms);
    URLLoader loader(0);
    std::string body;
    EXPECT_EQ(Download(&loader, Request(server.Url(c.path)), &body),
              TV_ERROR_TIMEDOUT);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(loader.GetErrorDetail(), c.detail);
  }
}

TEST(URLLoaderTest, FileUrlsOnlyWhenAllowed) {
  const std::string path = ::testing::TempDir() + "/tv_url_file_" +
                           std::to_string(getpid()) + ".txt";
  std::ofstream(path) << "from a file";
  URLLoader refused(0);
  std::string body;
  EXPECT_EQ(Download(&refused, Request("file://" + path), &body),
            TV_ERROR_NOACCESS);

  Platform::Get()->set_allow_file_urls(true);
  URLLoader allowed(0);
  EXPECT_EQ(Download(&allowed, Request("file://" + path), &body), TV_OK);
  Platform::Get()->set_allow_file_urls(false);
  EXPECT_EQ(body, "from a file");
  std::remove(path.c_str());
}

TEST(URLLoaderTest, RefusedConnectionAndBadRequestsFail) {
  // A port bound by a socket that never listens: connections to it are
  // refused, and no other program (another test running beside this one)
  // can take the port while the socket holds it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  std::string body;
  URLLoader refused(0);
  EXPECT_EQ(Download(&refused, Request(url), &body), TV_ERROR_CONNECTIONFAILED);
  close(fd);

  URLLoader ftp(0);
  EXPECT_EQ(Download(&ftp, Request("ftp://127.0.0.1/x"), &body),
            TV_ERROR_BADARGUMENT);
  URLRequestInfo post = Request(url);
  post.SetMethod("POST");
  URLLoader poster(0);
  EXPECT_EQ(Download(&poster, post, &body), TV_ERROR_BADARGUMENT);
  URLRequestInfo info(0);
  EXPECT_FALSE(info.SetProperty(TV_URLREQUESTPROPERTY_URL, Var(true)));
}

TEST(URLLoaderTest, ClosingOrDroppingALoaderCancelsItsTransfer) {
  const int64_t kStreamed = 256LL << 20;
  TestHttpServer server({{"/stream", {200, "", false, kStreamed}}});
  for (bool close_first : {true, false}) {
    URLLoader loader(0);
    ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return loader.Open(Request(server.Url("/stream")), cb);
              }),
              TV_OK);
    char buffer[16];
    ASSERT_GT(RunToCompletion([&](const CompletionCallback& cb) {
                return loader.ReadResponseBody(buffer, sizeof(buffer), cb);
              }),
              0);
    if (close_first) {
      loader.Close();
      EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                  return loader.ReadResponseBody(buffer, sizeof(buffer), cb);
                }),
                TV_ERROR_ABORTED);
    }
  }
  EXPECT_LT(server.streamed_bytes_sent(), 2 * kStreamed);
}

// Closing a loader is how a caller gives a download up, on its failure
// paths too, where no memory may be had: a close (or the destruction) that
// cannot post the pending callback's TV_ERROR_ABORTED drops the callback
// instead of throwing, and the transfer's thread ends all the same, so that
// the main loop goes idle.
TEST(URLLoaderTest, ClosingWithoutMemoryNeverThrows) {
  TestHttpServer silent(
      {{"/never", {200, "", true, 0, TestHttpServer::kStallBeforeAnswer}}});
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "closed");
    auto loader = std::make_unique<URLLoader>(0);
    int32_t opened = TV_OK_COMPLETIONPENDING;
    ASSERT_EQ(
        loader->Open(Request(silent.Url("/never")),
                     CompletionCallback([&opened](int32_t r) { opened = r; })),
        TV_OK_COMPLETIONPENDING);
    {
      // Every allocation of this thread refused.
      zovoru::LoadMemoryScope no_room(
          zovoru::LoadBound::Fixed("closing the loader", 0));
      if (destroy) {
        EXPECT_NO_THROW(loader.reset());
      } else {
        EXPECT_NO_THROW(loader->Close());
      }
    }
    loader.reset();
    Platform::Get()->main_loop()->RunUntilIdle();
    EXPECT_EQ(opened, TV_OK_COMPLETIONPENDING);
  }
}

// The threads of this process.
int ThreadCount() {
  int count = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 8, "Threads:") == 0) count = std::stoi(line.substr(8));
  }
  return count;
}

// Many transfers open at once share the process's few transfer threads:
// forty that a server never answers take no more than eight threads, the
// others waiting their turn, and closing them all ends every one, those
// that never began too; then forty at once all come in whole.
TEST(URLLoaderTest, ManyTransfersShareAFewThreads) {
  constexpr int kTransfers = 40;
  {
    TestHttpServer silent(
        {{"/never", {200, "", true, 0, TestHttpServer::kStallBeforeAnswer}}});
    const int before = ThreadCount();
    std::vector<URLLoader> loaders;
    std::vector<int32_t> opened(kTransfers, TV_OK_COMPLETIONPENDING);
    for (int k = 0; k < kTransfers; ++k) {
      loaders.emplace_back(0);
      ASSERT_EQ(loaders.back().Open(Request(silent.Url("/never")),
                                    CompletionCallback([&opened, k](int32_t r) {
                                      opened[k] = r;
                                    })),
                TV_OK_COMPLETIONPENDING);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(ThreadCount() - before, 8);
    for (URLLoader& loader : loaders) loader.Close();
    Platform::Get()->main_loop()->RunUntilIdle();
    for (int k = 0; k < kTransfers; ++k) {
      EXPECT_EQ(opened[k], TV_ERROR_ABORTED) << k;
    }
  }
  const std::string body(100000, 'q');
  TestHttpServer server({{"/q", {200, body}}});
  const int before = ThreadCount();
  std::vector<URLLoader> loaders;
  std::vector<int32_t> opened(kTransfers, TV_OK_COMPLETIONPENDING);
  for (int k = 0; k < kTransfers; ++k) {
    loaders.emplace_back(0);
    ASSERT_EQ(loaders.back().Open(Request(server.Url("/q")),
                                  CompletionCallback([&opened, k](int32_t r) {
                                    opened[k] = r;
                                  })),
              TV_OK_COMPLETIONPENDING);
  }
  Platform::Get()->main_loop()->RunUntilIdle();
  EXPECT_LE(ThreadCount() - before, 8);
  for (int k = 0; k < kTransfers; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(opened[k], TV_OK);
    std::string received;
    char buffer[65536];
    for (;;) {
      const int32_t read = RunToCompletion([&](const CompletionCallback& cb) {
        return loaders[k].ReadResponseBody(buffer, sizeof(buffer), cb);
      });
      if (read <= 0) {
        EXPECT_EQ(read, 0);
        break;
      }
      received.append(buffer, read);
    }
    EXPECT_EQ(received, body);
  }
}

// The bytes a transfer holds for its reader are charged to the load
// account open where it was opened: an account with room has them back, to
// the byte, once the loader is gone; one without room fails the transfer,
// with the refusal's record in its detail, and nothing unwinds through
// libcurl. The reader reads nothing until the transfer has stopped, so the
// worker holds what it received.
TEST(URLLoaderTest, TheBytesHeldForTheReaderCountInTheLoadThatOpened) {
  const int64_t kBody = 4 << 20;
  TestHttpServer server({{"/big", {200, std::string(kBody, 'b')}}});
  for (const int64_t bound : {int64_t{64} << 20, int64_t{256} << 10}) {
    SCOPED_TRACE(bound);
    const bool room = bound > kBody;
    zovoru::LoadAccount account =
        zovoru::NewLoadAccount(zovoru::LoadBound::Fixed("the download", bound));
    std::string body;
    int32_t result = TV_OK_COMPLETIONPENDING;
    std::string detail;
    {
      URLLoader loader(0);
      const URLRequestInfo request = Request(server.Url("/big"));
      int32_t opened = TV_OK_COMPLETIONPENDING;
      {
        zovoru::LoadMemoryScope scope(account);
        zovoru::LoadRefusalsSuspended suspended;
        ASSERT_EQ(loader.Open(request, CompletionCallback(
                                           [&](int32_t r) { opened = r; })),
                  TV_OK_COMPLETIONPENDING);
      }
      // Idle once the worker waits for the reader or has stopped.
      Platform::Get()->main_loop()->RunUntilIdle();
      result = opened;
      char buffer[65536];
      // Until the body ends (0) or fails.
      for (bool reading = opened == TV_OK; reading;) {
        // As Download reads: bytes at hand at once, the rest through the
        // loop.
        int32_t read = TV_OK_COMPLETIONPENDING;
        CompletionCallback callback([&read](int32_t r) { read = r; },
                                    TV_COMPLETIONCALLBACK_FLAG_OPTIONAL);
        const int32_t now =
            loader.ReadResponseBody(buffer, sizeof(buffer), callback);
        if (now != TV_OK_COMPLETIONPENDING) {
          read = now;
        } else {
          Platform::Get()->main_loop()->RunUntilIdle();
        }
        if (read > 0) {
          body.append(buffer, read);
        } else {
          result = read;
          reading = false;
        }
      }
      detail = loader.GetErrorDetail();
      if (room) {
        EXPECT_GT(account.peak_bytes(), 64 << 10);
      }
    }
    if (room) {
      EXPECT_EQ(result, 0) << detail;
      EXPECT_EQ(static_cast<int64_t>(body.size()), kBody);
      EXPECT_FALSE(account.refused());
    } else {
      EXPECT_EQ(result, TV_ERROR_FAILED);
      EXPECT_THAT(detail, ::testing::HasSubstr("The load of the download is "
                                               "refused: it would hold more "
                                               "than 262144 bytes"));
      EXPECT_LE(account.peak_bytes(), bound);
    }
    EXPECT_EQ(account.live_bytes(), 0);
  }
}

}  // namespace
}  // namespace tv
