#include "tv/url_loader.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "tv/platform.h"
#include "tv/test_util.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace tv {
namespace {

// A tiny HTTP/1.0 server on 127.0.0.1 (an ephemeral port), one connection
// at a time (or each on a thread of its own), answering each path with a
// canned response.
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

  explicit TestHttpServer(std::map<std::string, Response> responses,
                          bool concurrent = false)
      : responses_(std::move(responses)), concurrent_(concurrent) {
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
    for (std::thread& connection : connections_) connection.join();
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
      if (concurrent_) {
        connections_.emplace_back(&TestHttpServer::Answer, this, fd);
      } else {
        Answer(fd);
      }
    }
  }

  void Answer(int fd) {
    {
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
      const auto found = responses_.find(path);
      Respond(fd, found != responses_.end() ? found->second : Response(404));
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

  const std::map<std::string, Response> responses_;
  const bool concurrent_;
  std::vector<std::thread> connections_;  // the server thread's only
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

// The news of a transfer while memory is short on both sides: every other
// post of the transfer's thread finds no memory (the failure thrown by the
// main loop's observer of posts, where the post's own allocation would
// throw), and the main thread takes the news with none at all, so that
// the news for the next time cannot be made ahead, nor the final address
// copied. The open is answered TV_ERROR_NOMEMORY where the address was to
// be copied, or, opened with memory, its body comes whole, each read
// answered (the thread that has no news made ahead posting its own again
// once memory is there); nothing is thrown into the loop, which goes idle.
TEST(URLLoaderTest, TheNewsComesWhenItsPostsFindNoMemory) {
  const std::string body(300000, 'n');
  TestHttpServer server({{"/body", {200, body}}});
  MainLoop* const loop = Platform::Get()->main_loop();
  std::atomic<int> thread_posts{0};
  loop->set_post_observer_for_testing([&thread_posts, loop] {
    if (!loop->IsMainThread() && thread_posts++ % 2 == 0) {
      throw std::bad_alloc();
    }
  });
  for (const bool open_without_memory : {true, false}) {
    SCOPED_TRACE(open_without_memory ? "opened without memory" : "read so");
    URLLoader loader(0);
    const URLRequestInfo request = Request(server.Url("/body"));
    // One answer of each call, run on the loop without memory.
    const auto answer =
        [&](const std::function<int32_t(CompletionCallback)>& start,
            bool without_memory) {
          int runs = 0;
          int32_t result = TV_OK_COMPLETIONPENDING;
          EXPECT_EQ(start(CompletionCallback([&](int32_t r) {
                      ++runs;
                      result = r;
                    })),
                    TV_OK_COMPLETIONPENDING);
          if (without_memory) {
            zovoru::LoadMemoryScope no_room(
                zovoru::LoadBound::Fixed("the news", 0));
            EXPECT_NO_THROW(loop->RunUntilIdle());
          } else {
            loop->RunUntilIdle();
          }
          EXPECT_EQ(runs, 1);
          return result;
        };
    const int32_t opened =
        answer([&](CompletionCallback cb) { return loader.Open(request, cb); },
               open_without_memory);
    if (open_without_memory) {
      EXPECT_EQ(opened, TV_ERROR_NOMEMORY);
      continue;
    }
    ASSERT_EQ(opened, TV_OK);
    std::string received;
    char buffer[65536];
    for (int32_t read = 1; read > 0;) {
      read = answer(
          [&](CompletionCallback cb) {
            return loader.ReadResponseBody(buffer, sizeof(buffer), cb);
          },
          true);
      if (read > 0) received.append(buffer, read);
      ASSERT_GE(read, 0);
    }
    EXPECT_EQ(received, body);
  }
  loop->set_post_observer_for_testing(nullptr);
  EXPECT_GT(thread_posts, 2);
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

// The sweeps below run this test binary again, as a child that the variable
// kChildTask tells what to do (the same test, which then only does that),
// with some allocations failing through the project's allocation-failure
// shim: those of the threads other than the main one (the transfers'), or
// the main thread's alone. The server stays in the parent, whose memory
// never fails.
constexpr char kChildTask[] = "TV_URL_LOADER_CHILD";

// The child's download of `url` (within `limit` body bytes, negative for no
// limit, failing after `stall_ms` without data when positive), its
// outcome written as one line of standard output: "outcome open=R end=R
// bytes=N answers=A detail=D", where R are the results of the open and of
// the last read (the end, 0, or the error), N the bytes read, A "one" when
// every call had one answer and else what went wrong, D the error detail.
void DownloadInTheChild(const std::string& url, int64_t limit,
                        int64_t stall_ms) {
  DownloadLimits limits(stall_ms, 0);
  URLRequestInfo request = Request(url);
  request.SetBodySizeLimit(limit);
  URLLoader loader(0);
  std::string answers = "one";
  // Each call's callback goes through the main loop; the loop runs until
  // idle, and the call must have had one answer by then.
  const auto call =
      [&](const char* what,
          const std::function<int32_t(CompletionCallback)>& start) {
        int runs = 0;
        int32_t result = TV_OK_COMPLETIONPENDING;
        const int32_t now = start(CompletionCallback([&](int32_t r) {
          ++runs;
          result = r;
        }));
        Platform::Get()->main_loop()->RunUntilIdle();
        if (now != TV_OK_COMPLETIONPENDING || runs != 1) {
          answers = std::string(what) + "-answered-" + std::to_string(runs) +
                    "-times-returned-" + std::to_string(now);
        }
        return result;
      };
  const int32_t opened = call(
      "open", [&](CompletionCallback cb) { return loader.Open(request, cb); });
  int32_t end = opened;
  int64_t bytes = 0;
  char buffer[65536];
  for (bool reading = opened == TV_OK; reading && answers == "one";) {
    const int32_t read = call("read", [&](CompletionCallback cb) {
      return loader.ReadResponseBody(buffer, sizeof(buffer), cb);
    });
    if (read > 0) {
      bytes += read;
    } else {
      end = read;
      reading = false;
    }
  }
  std::printf("outcome open=%d end=%d bytes=%lld answers=%s detail=%s\n",
              opened, end, static_cast<long long>(bytes), answers.c_str(),
              loader.GetErrorDetail().c_str());
  std::fflush(stdout);
}

// The count of allocations that the allocation-failure shim has counted so
// far (0 without it).
unsigned long long AllocationsSoFar() {
  using Count = unsigned long long (*)();
  const Count count =
      reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "alloc_fail_shim_count"));
  return count != nullptr ? count() : 0;
}

// Has the allocation-failure shim fail the `after`-th allocation that it
// counts from now on and the `run` - 1 after it (nothing without the shim,
// or for 0).
void FailAllocationsAfter(unsigned long long after, unsigned long long run) {
  using FailAfter = void (*)(unsigned long long, unsigned long long);
  const FailAfter fail = reinterpret_cast<FailAfter>(
      dlsym(RTLD_DEFAULT, "alloc_fail_shim_fail_after"));
  if (fail != nullptr) fail(after, run);
}

// The child's open of `url`, the first of its process, with the main
// thread's allocations failing from the `after`-th one counted from the
// open on (none for 0), `run` of them, then the loader's close: told as the
// download above, the open's result 1 when it threw, the callback's 1 when it
// never ran, with the counts of allocations before the open and after the close
// ("first", "last"). With "warm", libcurl has been started before; with
// "queued", 31 transfers were made before too. The record is read once memory
// comes back; the child ends with its outcome, nothing run after it.
void OpenInTheChild(const std::string& url, const std::string& mode,
                    unsigned long long after, unsigned long long run) {
  const URLRequestInfo request = Request(url);
  URLLoader loader(0);
  int runs = 0;
  int32_t result = TV_OK_COMPLETIONPENDING;
  const CompletionCallback callback([&](int32_t r) {
    ++runs;
    result = r;
  });
  if (mode != "cold") curl_global_init(CURL_GLOBAL_DEFAULT);
  if (mode == "queued") {
    // 31 transfers queued and taken before: the queue's first block of 32
    // is full, so that queueing the next one takes memory.
    for (int k = 0; k < 31; ++k) {
      URLLoader before(0);
      RunToCompletion([&](const CompletionCallback& cb) {
        return before.Open(request, cb);
      });
    }
  }
  std::printf("ready\n");  // standard output's buffer made
  const unsigned long long first = AllocationsSoFar();
  // From here on: the count of what the transfers before took varies with
  // their timing.
  FailAllocationsAfter(after, run);
  int32_t opened = TV_OK_COMPLETIONPENDING;
  bool threw = false;
  try {
    opened = loader.Open(request, callback);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  // Whatever the open left is answered, or let go, without memory.
  Platform::Get()->main_loop()->RunUntilIdle();
  loader.Close();
  Platform::Get()->main_loop()->RunUntilIdle();
  const unsigned long long last = AllocationsSoFar();
  std::string detail;
  for (int tries = 0; tries < 100000; ++tries) {
    try {
      detail = loader.GetErrorDetail();
      break;
    } catch (const std::bad_alloc&) {
    }
  }
  const bool one = threw                               ? runs == 0
                   : opened == TV_OK_COMPLETIONPENDING ? runs == 1
                                                       : runs == 0;
  std::printf(
      "outcome first=%llu last=%llu open=%d end=%d answers=%s detail=%s\n",
      first, last, threw ? 1 : opened, runs > 0 ? result : 1,
      one ? "one" : "not-one", detail.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

// The path of the running test binary.
std::string ThisProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  return n > 0 ? std::string(self, n) : std::string();
}

// One run of a child: its exit status, its outcome line's fields and the
// count of allocations that the shim counted.
struct ChildRun {
  int status = -1;
  std::map<std::string, std::string> outcome;
  unsigned long allocations = 0;
  std::string errors;
};

// What a child is to do: its task, the threads whose allocations fail
// ("others" or "main"), and the `fail_at`-th to the (`fail_at` + `burst` -
// 1)-th of their allocations failing (none for 0).
struct ChildTask {
  std::string task;
  std::string threads;
  unsigned long fail_at = 0;
  unsigned long burst = 1;
};

// Runs `test` of this binary as a child that does `c`; a child that does not
// end within 30 seconds is killed (a wait that never ends).
ChildRun RunChild(const std::string& test, const ChildTask& c,
                  const std::string& errors_file) {
  const std::string program = ThisProgram();
  const std::string shim =
      program.substr(0, program.rfind('/') + 1) + "alloc_fail_shim.so";
  const std::string command =
      "timeout -s KILL 30 env " + std::string(kChildTask) + "='" + c.task +
      "' ALLOC_FAIL_THREADS=" + c.threads +
      " ALLOC_FAIL_AT=" + std::to_string(c.fail_at) +
      " ALLOC_FAIL_RUN=" + std::to_string(c.burst) +
      " ALLOC_FAIL_COUNT=1 LD_PRELOAD='" + shim + "' '" + program +
      "' --gtest_filter='" + test + "' 2>'" + errors_file + "'";
  ChildRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  run.status = pclose(pipe);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("outcome ", 0) != 0) continue;
    // Fields "name=value" apart by spaces; the detail, last, takes the rest.
    size_t at = 8;
    while (at < line.size()) {
      const size_t equals = line.find('=', at);
      if (equals == std::string::npos) break;
      const std::string name = line.substr(at, equals - at);
      size_t end = name == "detail" ? line.size() : line.find(' ', equals);
      if (end == std::string::npos) end = line.size();
      run.outcome[name] = line.substr(equals + 1, end - equals - 1);
      at = end + 1;
    }
  }
  std::ifstream in(errors_file);
  run.errors.assign(std::istreambuf_iterator<char>(in),
                    std::istreambuf_iterator<char>());
  const size_t count = run.errors.rfind("alloc_fail_shim: ");
  if (count != std::string::npos) {
    run.allocations =
        std::strtoul(run.errors.c_str() + count + 17, nullptr, 10);
  }
  return run;
}

// Runs the children, four at a time; their runs in the order given.
std::vector<ChildRun> RunChildren(const std::string& test,
                                  const std::vector<ChildTask>& tasks) {
  std::vector<ChildRun> runs(tasks.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      const std::string errors_file =
          ::testing::TempDir() + "/child_" + std::to_string(k) + "_errors.txt";
      for (size_t i; (i = next++) < tasks.size();) {
        runs[i] = RunChild(test, tasks[i], errors_file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return runs;
}

// Whether `detail` is one of `records`, where a "*" in a record stands for
// any text.
bool IsOneOf(const std::string& detail,
             const std::vector<std::string>& records) {
  for (const std::string& record : records) {
    const size_t star = record.find('*');
    if (star == std::string::npos) {
      if (detail == record) return true;
      continue;
    }
    const size_t tail = record.size() - star - 1;
    if (detail.size() >= record.size() - 1 &&
        detail.compare(0, star, record, 0, star) == 0 &&
        detail.compare(detail.size() - tail, tail, record, star + 1, tail) ==
            0) {
      return true;
    }
  }
  return false;
}

// Runs a child's task given by kChildTask; false when this is no child.
bool RunAsChild() {
  const char* const task = std::getenv(kChildTask);
  if (task == nullptr) return false;
  std::istringstream words(task);
  std::string kind;
  std::string url;
  words >> kind >> url;
  if (kind == "download") {
    int64_t limit = -1;
    int64_t stall_ms = 0;
    words >> limit >> stall_ms;
    DownloadInTheChild(url, limit, stall_ms);
  } else if (kind == "open") {
    std::string mode;
    unsigned long long after = 0;
    unsigned long long run = 1;
    words >> mode >> after >> run;
    OpenInTheChild(url, mode, after, run);
  }
  return true;
}

// Every allocation of a transfer's thread failing in turn, alone and with
// all after it (memory that never comes back), over downloads that take
// each road of the transfer threads: a body in several pieces, an empty
// body, a body declared past its limit, a server that stalls (only its last
// allocations, where the stall is told). Whatever fails, every call of the
// loader has exactly one answer (the open and each read: the loader learns
// how the transfer went through the news made ahead when the thread's own
// post finds no memory), a body that ends is whole, a failure is the
// transfer's own (as without failures) or one for want of memory, with its
// record, and the process goes on to its end. Each answer for want of
// memory is met somewhere in the sweep: the bytes received that find no
// room, and "Out of memory" where even that record cannot be made (the
// body, the end of the transfer, the check of its time limits).
TEST(URLLoaderTest, EveryTransferAnswersAWantOfMemoryOnItsThread) {
  if (RunAsChild()) return;
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer's runtime takes the allocation functions";
  }
  const std::string body(200000, 'b');  // several pieces
  TestHttpServer server(
      {{"/body", {200, body}},
       {"/empty", {200, ""}},
       {"/declared", {200, std::string(1000, 'd')}},
       {"/stall", {200, "part", true, 0, TestHttpServer::kStallAfterBody}}},
      /*concurrent=*/true);
  const std::string kOutOfMemory =
      std::to_string(TV_ERROR_FAILED) + " Out of memory";
  const std::string kNoRoom =
      std::to_string(TV_ERROR_FAILED) + " no memory for the * bytes received";
  // libcurl tells the numeric address that it could not take in as a host
  // it could not resolve: the loader tells it as the memory it is.
  const std::string kUnresolved =
      std::to_string(TV_ERROR_FAILED) +
      " Out of memory: libcurl could not take in the numeric address";
  struct Case {
    std::string path;
    int64_t limit;
    int64_t stall_ms;
    // The failure points swept: all, or only the last ones.
    unsigned long last_points;
    int64_t bytes;  // the body's size when it ends whole
    // The ends of a transfer that failed ("code detail"): those that must
    // be met in the sweep, and the others it may meet.
    std::vector<std::string> must_meet;
    std::vector<std::string> may_meet;
  };
  const std::vector<Case> cases = {
      {"/body", -1, 0, 0, 200000, {kNoRoom, kOutOfMemory}, {kUnresolved}},
      {"/empty", -1, 0, 0, 0, {kOutOfMemory}, {kUnresolved}},
      {"/declared",
       100,
       0,
       0,
       0,
       {kOutOfMemory},
       {kUnresolved,
        std::to_string(TV_ERROR_TOOBIG) +
            " the server declares 1000 bytes, more than the 100 expected"}},
      {"/stall",
       -1,
       200,
       8,
       4,
       {kOutOfMemory},
       {std::to_string(TV_ERROR_TIMEDOUT) +
        " no data for 200 ms after 4 bytes"}},
  };
  const std::string test =
      "URLLoaderTest.EveryTransferAnswersAWantOfMemoryOnItsThread";
  const std::string errors_file = ::testing::TempDir() + "/child_errors.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string task = "download " + server.Url(c.path) + " " +
                             std::to_string(c.limit) + " " +
                             std::to_string(c.stall_ms);
    ChildRun whole = RunChild(test, {task, "others"}, errors_file);
    ASSERT_EQ(whole.status, 0) << whole.errors;
    ASSERT_EQ(whole.outcome["answers"], "one");
    ASSERT_GT(whole.allocations, c.last_points);
    const std::string normal_end =
        whole.outcome["end"] + " " + whole.outcome["detail"];
    std::vector<ChildTask> tasks;
    const unsigned long first =
        c.last_points == 0 ? 1 : whole.allocations - c.last_points;
    for (unsigned long fail_at = first; fail_at <= whole.allocations + 2;
         ++fail_at) {
      for (const unsigned long burst : {1ul, 1000000000ul}) {
        tasks.push_back({task, "others", fail_at, burst});
      }
    }
    const std::vector<ChildRun> runs = RunChildren(test, tasks);
    std::set<std::string> met;
    for (size_t k = 0; k < runs.size(); ++k) {
      ChildRun run = runs[k];
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(tasks[k].fail_at) +
                   " ALLOC_FAIL_RUN=" + std::to_string(tasks[k].burst));
      ASSERT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.outcome["answers"], "one");
      const std::string end = run.outcome["end"] + " " + run.outcome["detail"];
      if (end == normal_end) {
        EXPECT_EQ(run.outcome["bytes"], std::to_string(c.bytes));
        continue;
      }
      EXPECT_TRUE(IsOneOf(end, c.must_meet) || IsOneOf(end, c.may_meet)) << end;
      for (const std::string& record : c.must_meet) {
        if (IsOneOf(end, {record})) met.insert(record);
      }
    }
    for (const std::string& record : c.must_meet) {
      EXPECT_EQ(met.count(record), 1u) << record << " never met";
    }
  }
}

// An open, each allocation of its main thread failing in turn, alone, in a
// burst and for good, up to the loader's close and the loop's end: the
// first of its process (no transfer thread runs yet) with libcurl started
// before (each point) and without (points spread over libcurl's start),
// and one whose transfer fills the threads' queue's first block: the open
// either throws (a post for which no memory is to be had), its callback
// never run, or has exactly one answer; a close takes no memory; nothing
// is left counted as work of the loop, which goes idle; a transfer that
// cannot be queued, or for which no thread can be started, says so, and
// one whose final address cannot be copied fails for want of memory.
TEST(URLLoaderTest, AnOpenAnswersAWantOfMemoryOnTheMainThread) {
  if (RunAsChild()) return;
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer's runtime takes the allocation functions";
  }
  TestHttpServer server({{"/hello", {200, "hello world"}}},
                        /*concurrent=*/true);
  const std::string test =
      "URLLoaderTest.AnOpenAnswersAWantOfMemoryOnTheMainThread";
  const std::string errors_file = ::testing::TempDir() + "/child_errors.txt";
  const std::string kNoThread = "no thread to run the transfer on (";
  const std::string kNoQueue = "no memory to queue the transfer";
  const std::string kDone = "0 ";
  const std::string kNeverAnswered = "1 ";
  const std::string kFailed = std::to_string(TV_ERROR_FAILED) + " ";
  const std::string kNoAddress = std::to_string(TV_ERROR_NOMEMORY) + " ";
  std::set<std::string> met;
  for (const char* mode : {"warm", "queued", "cold"}) {
    SCOPED_TRACE(mode);
    const std::string task = "open " + server.Url("/hello") + " " + mode;
    ChildRun whole = RunChild(test, {task, "main"}, errors_file);
    ASSERT_EQ(whole.status, 0) << whole.errors;
    ASSERT_EQ(whole.outcome["end"], "0");
    const unsigned long first = std::stoul(whole.outcome["first"]);
    const unsigned long last = std::stoul(whole.outcome["last"]);
    ASSERT_LT(first, last);
    // Every point; cold, about 200 points over libcurl's start too.
    const unsigned long step =
        std::string(mode) != "cold" ? 1 : std::max(1ul, (last - first) / 200);
    // The points counted from the open (the child sets them there).
    std::vector<ChildTask> tasks;
    for (unsigned long after = 1; after <= last - first; after += step) {
      for (const unsigned long burst : {1ul, 8ul, 1000000000ul}) {
        tasks.push_back(
            {task + " " + std::to_string(after) + " " + std::to_string(burst),
             "main", 0, 1});
      }
    }
    const std::vector<ChildRun> runs = RunChildren(test, tasks);
    for (size_t k = 0; k < runs.size(); ++k) {
      ChildRun run = runs[k];
      SCOPED_TRACE(tasks[k].task);
      ASSERT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.outcome["answers"], "one");
      const std::string end = run.outcome["end"] + " " + run.outcome["detail"];
      // Done, or failed (answered or not after a throw) with its record.
      EXPECT_TRUE(IsOneOf(
          end, {kDone, kNeverAnswered, kFailed, kNoAddress,
                kFailed + kNoThread + "*", kNeverAnswered + kNoThread + "*",
                kFailed + kNoQueue, kNeverAnswered + kNoQueue}))
          << end;
      met.insert(end);
    }
  }
  // The thread's own memory, and its stack or what the C library makes
  // for it.
  EXPECT_TRUE(met.count(kFailed + kNoThread + "no memory)") ||
              met.count(kNeverAnswered + kNoThread + "no memory)"));
  EXPECT_TRUE(
      met.count(kFailed + kNoThread + "Resource temporarily unavailable)") ||
      met.count(kNeverAnswered + kNoThread +
                "Resource temporarily unavailable)"));
  EXPECT_TRUE(met.count(kNoAddress));
  EXPECT_TRUE(met.count(kFailed + kNoQueue) ||
              met.count(kNeverAnswered + kNoQueue));
}

}  // namespace
}  // namespace tv
