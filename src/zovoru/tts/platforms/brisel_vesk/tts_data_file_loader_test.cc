#include "zovoru/tts/platforms/brisel_vesk/tts_data_file_loader.h"

#include <arpa/inet.h>
#include <minizip/zip.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/log_records_testutil.h"
#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"
#include "test_support/page_testutil.h"
#include "tv/platform.h"
#include "tv/test_util.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

// A small HTTP/1.1 server on 127.0.0.1 (never any other address) that answers
// GET requests from a table of paths, one connection at a time, on its own
// thread. It counts the requests per path so that tests can see which files
// were downloaded.
class LoopbackHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    // Without it the body ends when the connection closes.
    bool content_length = true;
  };

  LoopbackHttpServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(listen_fd_ >= 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    CHECK(bind(listen_fd_, reinterpret_cast<sockaddr*>(&address),
               sizeof(address)) == 0);
    CHECK(listen(listen_fd_, 16) == 0);
    socklen_t length = sizeof(address);
    CHECK(getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address),
                      &length) == 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Set(const std::string& path, const std::string& body, int status = 200,
           bool content_length = true) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = Reply{status, body, content_length};
  }

  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }

  int TotalHits() {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto& hit : hits_) total += hit.second;
    return total;
  }

 private:
  void Serve() {
    for (;;) {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;  // shut down
      Answer(fd);
      close(fd);
    }
  }

  void Answer(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      request.append(buffer, n);
    }
    // "GET /path HTTP/1.1"
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    Reply reply{404, "not here", true};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_[path];
      auto found = replies_.find(path);
      if (found != replies_.end()) reply = found->second;
    }
    std::string response =
        "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    if (reply.content_length) {
      response +=
          "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    response += "Connection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = send(fd, response.data() + sent, response.size() - sent,
                       MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += n;
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
};

std::string Md5Of(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  CHECK(EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(),
                   nullptr) == 1);
  std::string hex;
  char piece[3];
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(piece, sizeof(piece), "%02x", digest[i]);
    hex += piece;
  }
  return hex;
}

std::string Bytes(int n, char seed) {
  std::string bytes(n, '\0');
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *contents = out.str();
  return true;
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  CHECK(out.good());
}

// A zip archive of `members` (name, contents); a name ending in '/' is a
// directory member.
std::string MakeZip(
    const std::string& scratch,
    const std::vector<std::pair<std::string, std::string>>& members) {
  zipFile zip = zipOpen(scratch.c_str(), APPEND_STATUS_CREATE);
  CHECK(zip != nullptr);
  for (const auto& member : members) {
    zip_fileinfo info = {};
    CHECK_EQ(zipOpenNewFileInZip(zip, member.first.c_str(), &info, nullptr, 0,
                                 nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION),
             ZIP_OK);
    if (!member.second.empty()) {
      CHECK_EQ(
          zipWriteInFileInZip(zip, member.second.data(), member.second.size()),
          ZIP_OK);
    }
    CHECK_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  CHECK_EQ(zipClose(zip, nullptr), ZIP_OK);
  std::string bytes;
  CHECK(ReadWholeFile(scratch, &bytes));
  return bytes;
}

class RecordingListener : public TtsDataFileListener {
 public:
  void OnDataFilesLoaded() override { ++loaded; }
  void OnProgress(int percent) override { progress.push_back(percent); }
  void OnDataFilesFailed() override { ++failed; }

  int loaded = 0;
  int failed = 0;
  std::vector<int> progress;
};

// A port on 127.0.0.1 where connections are accepted (by the system) and
// never answered: nobody calls accept.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(fd_ >= 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
          0);
    CHECK(listen(fd_, 16) == 0);
    socklen_t length = sizeof(address);
    CHECK(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) ==
          0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd_); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class TtsDataFileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // Everything a test writes lies in its own directory, removed at the
    // end: the file systems (root_) and any scratch files beside them.
    dir_ = ::testing::TempDir() + "/loader_test_" + std::to_string(getpid()) +
           "_" + std::to_string(counter++);
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directories(dir_));
    root_ = dir_ + "/fs";
    platform()->set_file_system_root(root_);
    platform()->set_allow_file_urls(false);
    cache_ = root_ + "/temporary/";
  }

  void TearDown() override {
    platform()->set_download_stall_timeout_ms(
        tv::Platform::kDefaultDownloadStallTimeoutMs);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static tv::Platform* platform() { return tv::Platform::Get(); }

  // Runs the main loop until every download and completion is over.
  static void Run() { platform()->main_loop()->RunUntilIdle(); }

  // Registers `body` at `path` on the server and as a data file.
  void Serve(TtsDataFileLoader* loader, const std::string& path,
             const std::string& body, bool memory = false) {
    server_.Set("/" + path, body);
    const std::string url = server_.Url("/" + path);
    const int64 size = static_cast<int64>(body.size());
    ASSERT_TRUE(memory ? loader->AddMemoryFile(url, path, Md5Of(body), size)
                       : loader->AddDataFile(url, path, Md5Of(body), size));
  }

  std::string dir_;
  std::string root_;
  std::string cache_;  // the local file system's directory
  LoopbackHttpServer server_;
  RecordingListener listener_;
};

TEST_F(TtsDataFileLoaderTest, DownloadsVerifiesCachesAndLoadsFromCache) {
  const std::string a = Bytes(1000, 'a');
  const std::string b = Bytes(1000, 'b');
  const std::string m = Bytes(300, 'm');
  {
    TtsDataFileLoader loader(0, &listener_);
    Serve(&loader, "voice/a.bin", a);
    Serve(&loader, "b.bin", b);
    Serve(&loader, "mem.bin", m, /*memory=*/true);
    EXPECT_TRUE(loader.StartLoading());
    EXPECT_TRUE(loader.IsLoading());
    Run();
    EXPECT_EQ(listener_.loaded, 1);
    EXPECT_EQ(listener_.failed, 0);
    EXPECT_TRUE(loader.IsLoaded());
    ASSERT_EQ(loader.GetFileCount(), 3);
    EXPECT_EQ(loader.GetFilePath(0), "voice/a.bin");
    EXPECT_EQ(loader.GetFileData(0), a);
    EXPECT_EQ(loader.GetFileData(1), b);
    EXPECT_EQ(loader.GetFileData(2), m);
    EXPECT_EQ(loader.GetFileSize(2), 300);
    // Progress rises strictly and ends at 100.
    ASSERT_FALSE(listener_.progress.empty());
    for (size_t i = 1; i < listener_.progress.size(); ++i) {
      EXPECT_GT(listener_.progress[i], listener_.progress[i - 1]);
    }
    EXPECT_EQ(listener_.progress.back(), 100);
  }
  // Data files are cached (the directory made on the way); memory files not.
  std::string cached;
  ASSERT_TRUE(ReadWholeFile(cache_ + "voice/a.bin", &cached));
  EXPECT_EQ(cached, a);
  ASSERT_TRUE(ReadWholeFile(cache_ + "b.bin", &cached));
  EXPECT_EQ(cached, b);
  EXPECT_FALSE(ReadWholeFile(cache_ + "mem.bin", &cached));
  EXPECT_EQ(server_.TotalHits(), 3);

  // A second load takes the data files from the cache: only the memory file
  // is downloaded again. Progress comes from it alone and cached files add
  // their bytes silently, so where it ends depends on whether the cache
  // reads finished before the download: 13 (300 of 2300 bytes) or 100.
  RecordingListener second;
  TtsDataFileLoader loader(0, &second);
  Serve(&loader, "voice/a.bin", a);
  Serve(&loader, "b.bin", b);
  Serve(&loader, "mem.bin", m, /*memory=*/true);
  loader.StartLoading();
  Run();
  EXPECT_EQ(second.loaded, 1);
  EXPECT_EQ(server_.Hits("/voice/a.bin"), 1);
  EXPECT_EQ(server_.Hits("/b.bin"), 1);
  EXPECT_EQ(server_.Hits("/mem.bin"), 2);
  EXPECT_EQ(loader.GetFileData(0), a);
  EXPECT_EQ(loader.GetFileData(1), b);
  EXPECT_EQ(loader.GetFileData(2), m);
  ASSERT_FALSE(second.progress.empty());
  for (size_t i = 1; i < second.progress.size(); ++i) {
    EXPECT_GT(second.progress[i], second.progress[i - 1]);
  }
  EXPECT_GE(second.progress.front(), 13);
  EXPECT_LE(second.progress.back(), 100);
}

TEST_F(TtsDataFileLoaderTest, KnownDigestMatches) {
  TtsDataFileLoader loader(0, &listener_);
  server_.Set("/abc", "abc");
  ASSERT_TRUE(loader.AddMemoryFile(server_.Url("/abc"), "abc",
                                   "900150983cd24fb0d6963f7d28e17f72", 3));
  loader.StartLoading();
  Run();
  EXPECT_EQ(listener_.loaded, 1);
  EXPECT_EQ(loader.GetFileData(0), "abc");
}

TEST_F(TtsDataFileLoaderTest, DamagedOrResizedCachedCopyIsDownloadedAgain) {
  const std::string good = Bytes(5000, 'g');
  mkdir(root_.c_str(), 0700);
  mkdir(cache_.c_str(), 0700);
  std::string damaged = good;
  damaged[4321] ^= 1;
  WriteWholeFile(cache_ + "same_size.bin", damaged);
  WriteWholeFile(cache_ + "other_size.bin", good + "x");

  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "same_size.bin", good);
  Serve(&loader, "other_size.bin", good);
  loader.StartLoading();
  Run();
  EXPECT_EQ(listener_.loaded, 1);
  EXPECT_EQ(listener_.failed, 0);
  EXPECT_EQ(server_.Hits("/same_size.bin"), 1);
  EXPECT_EQ(server_.Hits("/other_size.bin"), 1);
  EXPECT_EQ(loader.GetFileData(0), good);
  EXPECT_EQ(loader.GetFileData(1), good);
  // The fresh downloads replaced the bad copies.
  std::string cached;
  ASSERT_TRUE(ReadWholeFile(cache_ + "same_size.bin", &cached));
  EXPECT_EQ(cached, good);
  ASSERT_TRUE(ReadWholeFile(cache_ + "other_size.bin", &cached));
  EXPECT_EQ(cached, good);
}

TEST_F(TtsDataFileLoaderTest, CachedCopiesAreMappedCheckedAndNotKeptResident) {
  // Several digest pieces, so that the pages of each are released as the
  // digest passes them.
  const std::string big =
      Bytes(3 * TtsDataFileLoader::kDigestChunk + 12345, 'v');
  const std::string small = Bytes(100, 's');
  {
    TtsDataFileLoader loader(0, &listener_);
    Serve(&loader, "voice/big.bin", big);
    Serve(&loader, "small.bin", small);
    loader.StartLoading();
    Run();
    ASSERT_EQ(listener_.loaded, 1);
    // Downloaded files live in memory, not in a mapping of the cache.
    tv::MappingInfo mapping;
    ASSERT_TRUE(tv::FindMapping(loader.GetFileData(0).data(), &mapping));
    EXPECT_THAT(mapping.path, ::testing::Not(::testing::HasSubstr("big.bin")));
  }

  RecordingListener second;
  TtsDataFileLoader loader(0, &second);
  Serve(&loader, "voice/big.bin", big);
  Serve(&loader, "small.bin", small);
  loader.StartLoading();
  Run();
  ASSERT_EQ(second.loaded, 1);
  EXPECT_EQ(server_.Hits("/voice/big.bin"), 1);
  EXPECT_EQ(server_.Hits("/small.bin"), 1);
  // Each cached copy is a mapping of its file, none of whose pages the
  // check left resident.
  const struct {
    int index;
    const char* file;
    const std::string* contents;
  } kCached[] = {{0, "voice/big.bin", &big}, {1, "small.bin", &small}};
  for (const auto& cached : kCached) {
    SCOPED_TRACE(cached.file);
    const std::string_view data = loader.GetFileData(cached.index);
    tv::MappingInfo mapping;
    ASSERT_TRUE(tv::FindMapping(data.data(), &mapping));
    EXPECT_EQ(mapping.path,
              std::filesystem::path(cache_ + cached.file).lexically_normal());
    EXPECT_EQ(mapping.rss_kb, 0);
    EXPECT_EQ(data, *cached.contents);
  }

  // The cached files are replaced on disk (deleted and written anew, as the
  // loader replaces a stale copy): the loaded files keep the checked bytes.
  ASSERT_EQ(unlink((cache_ + "voice/big.bin").c_str()), 0);
  WriteWholeFile(cache_ + "voice/big.bin", Bytes(big.size(), 'x'));
  ASSERT_EQ(unlink((cache_ + "small.bin").c_str()), 0);
  WriteWholeFile(cache_ + "small.bin", "other");
  EXPECT_EQ(loader.GetFileData(0), big);
  EXPECT_EQ(loader.GetFileData(1), small);
}

TEST_F(TtsDataFileLoaderTest, CachedCopyChangedOnDiskIsRefusedAndDownloaded) {
  const std::string good = Bytes(TtsDataFileLoader::kDigestChunk + 4096, 'c');
  {
    TtsDataFileLoader loader(0, &listener_);
    Serve(&loader, "voice.bin", good);
    loader.StartLoading();
    Run();
    ASSERT_EQ(listener_.loaded, 1);
  }
  // The copy is changed in place, past the first digest piece.
  {
    std::fstream file(cache_ + "voice.bin",
                      std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(TtsDataFileLoader::kDigestChunk + 100);
    file.put('!');
    ASSERT_TRUE(file.good());
  }
  RecordingListener second;
  TtsDataFileLoader loader(0, &second);
  Serve(&loader, "voice.bin", good);
  ::testing::internal::CaptureStderr();
  loader.StartLoading();
  Run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log,
              ::testing::HasSubstr("Cached copy of voice.bin does not match "
                                   "the page's MD5 sum; downloading it "
                                   "again"));
  ASSERT_EQ(second.loaded, 1);
  EXPECT_EQ(second.failed, 0);
  EXPECT_EQ(server_.Hits("/voice.bin"), 2);
  EXPECT_EQ(loader.GetFileData(0), good);
  std::string cached;
  ASSERT_TRUE(ReadWholeFile(cache_ + "voice.bin", &cached));
  EXPECT_EQ(cached, good);
}

// The names in a directory of the cache.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TtsDataFileLoaderTest,
       NewCachedCopiesReplaceTheOldOnesWithoutTouchingThem) {
  // Several pages, so that the mapping's released pages are read from the
  // file again.
  const std::string v1 = Bytes(3 * 65536 + 7, '1');
  const std::string v2 = Bytes(3 * 65536 + 7, '2');
  {
    TtsDataFileLoader loader(0, &listener_);
    Serve(&loader, "voice/a.bin", v1);
    loader.StartLoading();
    Run();
    ASSERT_EQ(listener_.loaded, 1);
  }
  // A page maps the cached copy.
  RecordingListener mapped_listener;
  TtsDataFileLoader mapped(0, &mapped_listener);
  Serve(&mapped, "voice/a.bin", v1);
  mapped.StartLoading();
  Run();
  ASSERT_EQ(mapped_listener.loaded, 1);
  tv::MappingInfo mapping;
  ASSERT_TRUE(tv::FindMapping(mapped.GetFileData(0).data(), &mapping));
  ASSERT_THAT(mapping.path, ::testing::EndsWith("voice/a.bin"));

  // Another page brings a new version of the file, and the old copy cannot
  // be deleted: the new one still replaces it, and the mapped bytes stay.
  tv::SetDeleteFailureForTesting(TV_ERROR_NOACCESS);
  RecordingListener listener;
  TtsDataFileLoader loader(0, &listener);
  server_.Set("/v2/a.bin", v2);
  ASSERT_TRUE(loader.AddDataFile(server_.Url("/v2/a.bin"), "voice/a.bin",
                                 Md5Of(v2), v2.size()));
  ::testing::internal::CaptureStderr();
  loader.StartLoading();
  Run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  tv::SetDeleteFailureForTesting(TV_OK);
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "Could not delete the cached copy of voice/a.bin"));
  ASSERT_EQ(listener.loaded, 1);
  EXPECT_TRUE(loader.GetFileData(0) == v2);
  std::string cached;
  ASSERT_TRUE(ReadWholeFile(cache_ + "voice/a.bin", &cached));
  EXPECT_TRUE(cached == v2);
  EXPECT_TRUE(mapped.GetFileData(0) == v1);
  // The new copy was written under a name of its own, now gone.
  EXPECT_THAT(Names(cache_ + "voice"), ::testing::ElementsAre("a.bin"));

  // A new copy that cannot be put in place (a directory holds the name) is
  // dropped; the file is loaded from memory all the same.
  ASSERT_TRUE(std::filesystem::create_directories(cache_ + "dir.bin/inner"));
  RecordingListener blocked_listener;
  TtsDataFileLoader blocked(0, &blocked_listener);
  Serve(&blocked, "dir.bin", v1);
  ::testing::internal::CaptureStderr();
  blocked.StartLoading();
  Run();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr(
                  "Could not put the new cached copy of dir.bin in place"));
  ASSERT_EQ(blocked_listener.loaded, 1);
  EXPECT_TRUE(blocked.GetFileData(0) == v1);
  EXPECT_THAT(Names(cache_), ::testing::ElementsAre("dir.bin", "voice"));
}

TEST_F(TtsDataFileLoaderTest, FailedDownloadsAreReportedAndTheProcessGoesOn) {
  const std::string body = Bytes(2000, 'f');
  struct Case {
    const char* name;
    std::string served;  // what the server sends
    int status;
    std::string md5;  // declared digest
    int64 size;       // declared size
    bool content_length;
    std::string log;  // what the ERROR record says
  };
  const std::string url = server_.Url("/bad.bin");
  const Case cases[] = {
      // The digests and the size, and none of the file's bytes.
      {"wrong digest", body, 200, Md5Of(body + "!"), 2000, true,
       "MD5 sums do not match for: bad.bin\nActual: " + Md5Of(body) +
           "\nExpected: " + Md5Of(body + "!") + "\nSize: 2000 bytes\n"},
      {"longer body", body + "more", 200, Md5Of(body), 2000, true,
       "Could not fetch from url " + url +
           " result: -41 (the server declares 2004 bytes, more than the 2000 "
           "expected)"},
      // Here the excess only shows while the body arrives.
      {"longer body, no length", body + Bytes(300000, 'l'), 200, Md5Of(body),
       2000, false, "Incorrect file size for: bad.bin\nExpected 2000"},
      {"shorter body", body.substr(0, 1500), 200, Md5Of(body), 2000, true,
       "Incorrect file size for: bad.bin\nExpected 2000, got 1500 bytes.\n"},
      {"error status", body, 404, Md5Of(body), 2000, true,
       "Could not fetch from url " + url + " result: -40 (HTTP status 404)"},
      {"server error", body, 500, Md5Of(body), 2000, true,
       "Could not fetch from url " + url + " result: -40 (HTTP status 500)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((cache_ + "bad.bin").c_str());
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    server_.Set("/bad.bin", c.served, c.status, c.content_length);
    // A good file beside it: the whole run fails all the same.
    Serve(&loader, "good.bin", Bytes(100, 'o'));
    ASSERT_TRUE(loader.AddDataFile(url, "bad.bin", c.md5, c.size));
    loader.StartLoading();
    ::testing::internal::CaptureStderr();
    Run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, ::testing::HasSubstr(c.log));
    // One short record: none of the file's 1500 to 302000 bytes in it.
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("First few bytes")));
    EXPECT_LT(log.size(), 400u) << log;
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.loaded, 0);
    EXPECT_FALSE(loader.IsLoading());
    EXPECT_FALSE(loader.IsLoaded());
    // Nothing bad reached the cache; progress never passed 100.
    std::string cached;
    EXPECT_FALSE(ReadWholeFile(cache_ + "bad.bin", &cached));
    for (int percent : listener.progress) EXPECT_LE(percent, 100);

    // Once the server is mended, a new start loads everything.
    server_.Set("/bad.bin", body);
    if (c.md5 != Md5Of(body) || c.size != 2000) continue;
    EXPECT_TRUE(loader.StartLoading());
    Run();
    EXPECT_EQ(listener.loaded, 1);
    EXPECT_EQ(loader.GetFileData(1), body);
  }
}

TEST_F(TtsDataFileLoaderTest, UnreachableServerFailsTheRun) {
  // A port on 127.0.0.1 that nobody listens on: bound, and so kept from
  // every other socket (another test binary's server among them) for the
  // test's length, but not listening, so that a connection is refused.
  const int reserved = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(reserved, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(
      bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
      0);
  ASSERT_EQ(
      getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  TtsDataFileLoader loader(0, &listener_);
  ASSERT_TRUE(loader.AddMemoryFile(
      "http://127.0.0.1:" + std::to_string(port) + "/x", "x", Md5Of("x"), 1));
  ::testing::internal::CaptureStderr();
  loader.StartLoading();
  Run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  close(reserved);
  EXPECT_EQ(listener_.failed, 1);
  EXPECT_EQ(listener_.loaded, 0);
  // Refused at once, not ended by a time limit.
  EXPECT_THAT(log, ::testing::HasSubstr("Could not fetch from url"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("no data for")));
}

TEST_F(TtsDataFileLoaderTest, StalledDownloadFailsTheRun) {
  // The server takes the connection and never answers.
  platform()->set_download_stall_timeout_ms(200);
  SilentServer silent;
  TtsDataFileLoader loader(0, &listener_);
  ASSERT_TRUE(loader.AddMemoryFile(silent.Url("/x"), "x", Md5Of("x"), 1));
  loader.StartLoading();
  ::testing::internal::CaptureStderr();
  Run();
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      ::testing::HasSubstr("Could not fetch from url " + silent.Url("/x") +
                           " result: -30 (no data for 200 ms"));
  EXPECT_EQ(listener_.failed, 1);
  EXPECT_EQ(listener_.loaded, 0);
  EXPECT_FALSE(loader.IsLoading());
}

TEST_F(TtsDataFileLoaderTest, UnusableFileSystemFailsTheRun) {
  // The file systems' directory would lie below a regular file.
  const std::string blocker = root_ + "_file";
  WriteWholeFile(blocker, "x");
  platform()->set_file_system_root(blocker + "/fs");
  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "a.bin", "a");
  EXPECT_TRUE(loader.StartLoading());
  EXPECT_EQ(listener_.failed, 0);  // not from inside StartLoading
  Run();
  EXPECT_EQ(listener_.failed, 1);
  EXPECT_EQ(listener_.loaded, 0);
  EXPECT_EQ(server_.TotalHits(), 0);
}

TEST_F(TtsDataFileLoaderTest, RefusedRegistrations) {
  const std::string url = server_.Url("/f");
  const std::string md5 = Md5Of("f");
  struct Case {
    std::string url;
    std::string path;
    std::string md5;
    int64 size;
  };
  const Case cases[] = {
      // Paths outside the file system.
      {url, "/etc/passwd", md5, 1},
      {url, "../escape.bin", md5, 1},
      {url, "voices/../../escape.bin", md5, 1},
      {url, "", md5, 1},
      {url, ".", md5, 1},
      // URLs.
      {"ftp://127.0.0.1/f", "f", md5, 1},
      {"file:///etc/hostname", "f", md5, 1},  // file URLs are not allowed
      {"127.0.0.1/f", "f", md5, 1},
      {"", "f", md5, 1},
      // Sizes: none, negative, above the cap, and one that a 32-bit cut
      // would have turned into 5.
      {url, "f", md5, 0},
      {url, "f", md5, -1},
      {url, "f", md5, TtsDataFileLoader::kMaxFileSize + 1},
      {url, "f", md5, (int64{1} << 32) + 5},
      // Digests: upper case, short, not hexadecimal.
      {url, "f", "8FA14CDD754F91CC6554C9E71929CCE7", 1},
      {url, "f", md5.substr(1), 1},
      {url, "f", std::string(32, 'g'), 1},
  };
  TtsDataFileLoader loader(0, &listener_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.path + " " + c.md5 + " " +
                 std::to_string(c.size));
    EXPECT_FALSE(loader.AddDataFile(c.url, c.path, c.md5, c.size));
  }
  EXPECT_FALSE(loader.RemoveDataFile("../escape.bin"));
  EXPECT_FALSE(loader.RemoveDataFile("/tmp/x"));
  EXPECT_EQ(loader.GetFileCount(), 0);

  // What the refusals leave through: normalised paths, the size cap itself,
  // file URLs where the platform allows them.
  EXPECT_TRUE(loader.AddDataFile(url, "./voices//en/f", md5, 1));
  EXPECT_TRUE(
      loader.AddMemoryFile(url, "f", md5, TtsDataFileLoader::kMaxFileSize));
  platform()->set_allow_file_urls(true);
  EXPECT_TRUE(loader.AddDataFile("file:///etc/hostname", "g", md5, 1));
  EXPECT_EQ(loader.GetFileCount(), 3);
}

TEST_F(TtsDataFileLoaderTest, SymbolicLinksInTheCacheAreNotFollowed) {
  // A link inside the file system that points outside it.
  const std::string outside = root_ + "_outside";
  mkdir(root_.c_str(), 0700);
  mkdir(cache_.c_str(), 0700);
  mkdir(outside.c_str(), 0700);
  WriteWholeFile(outside + "/victim.bin", "keep me");
  ASSERT_EQ(symlink(outside.c_str(), (cache_ + "link").c_str()), 0);

  const std::string body = Bytes(64, 's');
  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "link/new.bin", body);
  ASSERT_TRUE(loader.RemoveDataFile("link/victim.bin"));
  loader.StartLoading();
  Run();
  // The file is loaded from the network; neither the cache write nor the
  // removal went through the link.
  EXPECT_EQ(listener_.loaded, 1);
  EXPECT_EQ(loader.GetFileCount(), 1);
  EXPECT_EQ(loader.GetFileData(0), body);
  std::string contents;
  EXPECT_FALSE(ReadWholeFile(outside + "/new.bin", &contents));
  ASSERT_TRUE(ReadWholeFile(outside + "/victim.bin", &contents));
  EXPECT_EQ(contents, "keep me");
}

TEST_F(TtsDataFileLoaderTest, RemovalDeletesTheCachedCopyAndIsNotAFile) {
  mkdir(root_.c_str(), 0700);
  mkdir(cache_.c_str(), 0700);
  WriteWholeFile(cache_ + "old.bin", "old");
  TtsDataFileLoader loader(0, &listener_);
  ASSERT_TRUE(loader.RemoveDataFile("old.bin"));
  ASSERT_TRUE(loader.RemoveDataFile("never_cached.bin"));
  Serve(&loader, "new.bin", "new");
  loader.StartLoading();
  Run();
  EXPECT_EQ(listener_.loaded, 1);
  std::string contents;
  EXPECT_FALSE(ReadWholeFile(cache_ + "old.bin", &contents));
  ASSERT_EQ(loader.GetFileCount(), 1);
  EXPECT_EQ(loader.GetFilePath(0), "new.bin");
}

// Without the fixture: the death test's child runs the test again up to the
// fatal call, and writes no files that it could not remove.
TEST(TtsDataFileLoaderDeathTest, InvalidIndexIsFatal) {
  RecordingListener listener;
  TtsDataFileLoader loader(0, &listener);
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(loader.GetFilePath(1), "Trying to access invalid file index 1");
}

TEST_F(TtsDataFileLoaderTest, ArchivesAreUnpackedIntoTheFileTable) {
  const std::string config = "voice config";
  const std::string model = Bytes(40000, 'z');
  const std::string archive =
      MakeZip(dir_ + "/scratch.zip", {{"cfg/", ""},
                                      {"cfg/voice.cfg", config},
                                      {"model.bin", model},
                                      {"empty/", ""}});
  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "voices/en.zvoice", archive);
  // Only the exact lower-case suffix is unpacked.
  Serve(&loader, "other.ZVOICE", archive, /*memory=*/true);
  loader.StartLoading();
  Run();
  ASSERT_EQ(listener_.loaded, 1);
  ASSERT_EQ(loader.GetFileCount(), 4);
  EXPECT_EQ(loader.GetFilePath(0), "voices/en.zvoice");
  EXPECT_EQ(loader.GetFileData(0), "");  // released after unpacking
  EXPECT_EQ(loader.GetFileData(1), archive);
  EXPECT_EQ(loader.GetFilePath(2), "voices/en/cfg/voice.cfg");
  EXPECT_EQ(loader.GetFilePath(3), "voices/en/model.bin");
  EXPECT_EQ(loader.GetFileSize(3), 40000);

  // The controller's registration: every file by path, with its contents'
  // own length; engine loaders then read them by path.
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  for (int k = 0; k < loader.GetFileCount(); ++k) {
    const std::string_view data = loader.GetFileData(k);
    ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
        loader.GetFilePath(k).c_str(), data.data(),
        static_cast<int64>(data.size())));
  }
  std::unique_ptr<zovoru::tts::FileResource> file(
      zovoru::tts::VeskMemoryFileResource::Create("voices/en/model.bin", 0));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Size(), 40000);
  EXPECT_EQ(std::string(file->Data(), 40000), model);
  file.reset(zovoru::tts::VeskMemoryFileResource::Create(
      "voices/en/cfg/voice.cfg", 0));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(file->Data(), file->Size()), config);
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();

  // A second load unpacks the cached archive the same way.
  RecordingListener second;
  TtsDataFileLoader again(0, &second);
  Serve(&again, "voices/en.zvoice", archive);
  again.StartLoading();
  Run();
  EXPECT_EQ(second.loaded, 1);
  EXPECT_EQ(server_.Hits("/voices/en.zvoice"), 1);
  ASSERT_EQ(again.GetFileCount(), 3);
  EXPECT_EQ(again.GetFileData(2), model);
}

TEST_F(TtsDataFileLoaderTest, ArchivesAreUnpackedOffTheMainThread) {
  const std::string archive = MakeZip(
      dir_ + "/scratch.zip", {{"a.txt", Bytes(70000, 'a')}, {"b.txt", "b"}});
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "finished");
    RecordingListener listener;
    auto loader = std::make_unique<TtsDataFileLoader>(0, &listener);
    Serve(loader.get(), "voice.zvoice", archive, /*memory=*/true);
    loader->StartLoading();
    // Task by task, until the downloaded archive is being unpacked: the
    // main thread is free meanwhile.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loader->IsUnpacking() && listener.loaded == 0 &&
           listener.failed == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      if (platform()->main_loop()->RunReadyTasks(1) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_TRUE(loader->IsUnpacking());
    EXPECT_EQ(listener.loaded, 0);
    if (cancel) {
      // Going away stops the unpacking; nobody is told.
      loader.reset();
      Run();
      EXPECT_EQ(listener.loaded, 0);
      EXPECT_EQ(listener.failed, 0);
      continue;
    }
    Run();
    EXPECT_FALSE(loader->IsUnpacking());
    EXPECT_EQ(listener.loaded, 1);
    ASSERT_EQ(loader->GetFileCount(), 3);
    EXPECT_EQ(loader->GetFilePath(1), "voice/a.txt");
    EXPECT_EQ(loader->GetFileData(1), Bytes(70000, 'a'));
    EXPECT_EQ(loader->GetFileData(2), "b");
  }
}

TEST_F(TtsDataFileLoaderTest, RunsThatWouldOverflowTheFileTableFailOnce) {
  // Five registered files where three fit, and an archive of ten members
  // beside one file where five fit (the archive itself takes no entry):
  // each run fails before anything is fetched or inflated, with one record
  // naming the cause.
  std::vector<std::pair<std::string, std::string>> members;
  for (int k = 0; k < 10; ++k) {
    members.emplace_back("m" + std::to_string(k), Bytes(10, 'm'));
  }
  const std::string archive = MakeZip(dir_ + "/ten.zip", members);
  struct Case {
    const char* name;
    int files;  // plain files registered
    bool archive;
    int max_files;
    std::string log;
  };
  // The files case: the table had room for five when they were registered,
  // and other pages took some of it before the start.
  const Case cases[] = {
      {"files", 5, false, 3,
       "Too many data files: 5 are registered, but the in-memory file table "
       "takes only 3 more"},
      {"archive", 1, true, 5,
       "Too many data files: the archive ten.zvoice holds 10 files, and with "
       "the 1 other files that is more than the 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    for (int k = 0; k < c.files; ++k) {
      Serve(&loader, c.name + std::to_string(k), Bytes(5, 'f'),
            /*memory=*/true);
    }
    if (c.archive) Serve(&loader, "ten.zvoice", archive, /*memory=*/true);
    loader.set_max_files(c.max_files);
    const int hits = server_.TotalHits();
    loader.StartLoading();
    ::testing::internal::CaptureStderr();
    Run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, ::testing::HasSubstr(c.log));
    EXPECT_EQ(log.find("Too many"), log.rfind("Too many")) << log;
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.loaded, 0);
    if (!c.archive) {
      EXPECT_EQ(server_.TotalHits(), hits);
    }
  }
}

// Registrations are found by path: a path registered again replaces its
// entry (a removal registered again is one removal), and a new path past
// the room (the table's files, kMaxRemovals removals) is refused at once.
TEST_F(TtsDataFileLoaderTest, RegistrationsAreFoundByPathAndBounded) {
  TtsDataFileLoader loader(0, &listener_);
  loader.set_max_files(3);
  for (const char* path : {"a", "b", "c"}) {
    Serve(&loader, path, Bytes(4, path[0]), /*memory=*/true);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(loader.AddDataFile(server_.Url("/a"), "d", Md5Of("aaaa"), 4));
  EXPECT_FALSE(loader.AddMemoryFile(server_.Url("/a"), "e", Md5Of("aaaa"), 4));
  for (int k = 0; k < TtsDataFileLoader::kMaxRemovals; ++k) {
    ASSERT_TRUE(loader.RemoveDataFile("gone/" + std::to_string(k)));
  }
  EXPECT_TRUE(loader.RemoveDataFile("gone/7"));
  EXPECT_FALSE(loader.RemoveDataFile("gone/more"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "Too many data files: 3 are registered, and the "
                       "in-memory file table takes only 3; not queueing d"));
  EXPECT_THAT(log, ::testing::HasSubstr("not queueing e"));
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "Too many removals: 100 are registered, the most a "
                       "page may make; not removing the cached copy of "
                       "gone/more"));
  // b registered again, in its place: as a data file of other bytes.
  Serve(&loader, "b", Bytes(6, 'B'));
  ASSERT_TRUE(loader.StartLoading());
  Run();
  ASSERT_EQ(listener_.loaded, 1);
  ASSERT_EQ(loader.GetFileCount(), 3);
  EXPECT_EQ(loader.GetFilePath(1), "b");
  EXPECT_EQ(loader.GetFileData(1), Bytes(6, 'B'));

  // Reopened, the list takes registrations and runs again; what the first
  // run loaded and may still be read stays as it was.
  const std::string_view first_b = loader.GetFileData(1);
  EXPECT_FALSE(loader.AddDataFile(server_.Url("/b"), "b", Md5Of("bb"), 2));
  loader.Reopen([](int k) { return k == 1; });
  Serve(&loader, "b", "bb");
  ASSERT_TRUE(loader.StartLoading());
  Run();
  EXPECT_EQ(listener_.loaded, 2);
  EXPECT_EQ(loader.GetFileData(1), "bb");
  EXPECT_EQ(loader.GetFileData(0), Bytes(4, 'a'));
  EXPECT_EQ(first_b, Bytes(6, 'B'));
}

// What a list of registrations should hold, by the rules of the loader's
// registrations: a file registered again keeps its place, a removal drops
// the file of its path and is one removal however often it comes, a new
// file past the room is refused.
class RegistrationModel {
 public:
  struct Entry {
    bool removal;
    bool memory;
    std::string path;
    int variant;
  };

  explicit RegistrationModel(size_t max_files) : max_files_(max_files) {}

  bool Add(bool memory, const std::string& path, int variant) {
    auto found = Find(false, path);
    if (found != entries_.end()) {
      found->memory = memory;
      found->variant = variant;
      return true;
    }
    if (Count(false) >= max_files_) return false;
    entries_.push_back(Entry{false, memory, path, variant});
    return true;
  }

  bool Remove(const std::string& path) {
    auto found = Find(false, path);
    if (found != entries_.end()) entries_.erase(found);
    if (Find(true, path) == entries_.end()) {
      entries_.push_back(Entry{true, false, path, 0});
    }
    return true;
  }

  // The files, in list order.
  std::vector<Entry> Files() const {
    std::vector<Entry> files;
    for (const Entry& entry : entries_) {
      if (!entry.removal) files.push_back(entry);
    }
    return files;
  }

  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry>::iterator Find(bool removal, const std::string& path) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& entry) {
                          return entry.removal == removal && entry.path == path;
                        });
  }
  size_t Count(bool removal) const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.removal == removal; }));
  }

  const size_t max_files_;
  std::vector<Entry> entries_;
};

// Seeded random sequences of additions (data and memory files), removals,
// additions after removals and replacements over a few paths, a run now and
// then: every answer, and every run's files, are what the plain model
// holds. A variant whose served bytes do not match its digest fails its
// run, which the next replacement mends.
TEST_F(TtsDataFileLoaderTest, RandomRegistrationsKeepTheListAsTheModelHoldsIt) {
  const std::vector<std::string> paths = {"a",     "b",     "dir/c",
                                          "dir/d", "e.bin", "f"};
  constexpr int kVariants = 4;
  constexpr int kBroken = kVariants - 1;
  auto body = [](const std::string& path, int variant) {
    return Bytes(40 + 17 * variant + static_cast<int>(path.size()),
                 static_cast<char>(path[0] + variant));
  };
  auto url = [this](const std::string& path, int variant) {
    return server_.Url("/" + path + "/" + std::to_string(variant));
  };
  for (const std::string& path : paths) {
    for (int variant = 0; variant < kVariants; ++variant) {
      // The broken variant serves other bytes of the same size.
      std::string served = body(path, variant);
      if (variant == kBroken) served[0] ^= 1;
      server_.Set("/" + path + "/" + std::to_string(variant), served);
    }
  }
  for (const uint32 seed : {1u, 2u, 3u, 93u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    constexpr size_t kMaxFiles = 4;
    loader.set_max_files(kMaxFiles);
    RegistrationModel model(kMaxFiles);
    int runs = 0;
    int short_messages = 0;
    int whole_progress = 0;
    // One random message; `refused` when the loader takes none now.
    auto message = [&](bool refused) {
      const std::string& path = paths[random() % paths.size()];
      // Now and then a broken one.
      const int variant =
          random() % 16 == 0 ? kBroken : static_cast<int>(random() % kBroken);
      const int what = static_cast<int>(random() % 3);
      const std::string& bytes = body(path, variant);
      const int64 size = static_cast<int64>(bytes.size());
      const std::string md5 = Md5Of(bytes);
      const std::string address = url(path, variant);
      // Now and then one for which no memory is to be had from some
      // allocation on: refused, with the list as it was.
      const bool short_of_memory = random() % 4 == 0;
      const int64 bound = static_cast<int64>(random() % 1024);
      bool answer = false;
      try {
        std::unique_ptr<zovoru::LoadMemoryScope> scope;
        if (short_of_memory) {
          scope = std::make_unique<zovoru::LoadMemoryScope>(
              zovoru::LoadBound::Fixed("the message", bound));
        }
        answer = what == 2   ? loader.RemoveDataFile(path)
                 : what == 1 ? loader.AddMemoryFile(address, path, md5, size)
                             : loader.AddDataFile(address, path, md5, size);
      } catch (const std::bad_alloc&) {
        ASSERT_TRUE(short_of_memory);
        ++short_messages;
        return;
      }
      const bool expected = refused     ? false
                            : what == 2 ? model.Remove(path)
                                        : model.Add(what == 1, path, variant);
      ASSERT_EQ(answer, expected) << what << " " << path;
    };
    ::testing::internal::CaptureStderr();
    for (int step = 0; step < 2000; ++step) {
      message(/*refused=*/false);
      if (::testing::Test::HasFatalFailure()) break;
      if (random() % 40 != 0) continue;
      // A run: the messages that come while it loads are refused.
      const int loaded_before = listener.loaded;
      const int failed_before = listener.failed;
      ASSERT_EQ(loader.StartLoading(), !model.empty());
      if (model.empty()) continue;
      ++runs;
      message(/*refused=*/true);
      Run();
      const std::vector<RegistrationModel::Entry> files = model.Files();
      const bool broken = std::any_of(files.begin(), files.end(),
                                      [](const RegistrationModel::Entry& e) {
                                        return e.variant == kBroken;
                                      });
      ASSERT_EQ(listener.failed - failed_before, broken ? 1 : 0);
      ASSERT_EQ(listener.loaded - loaded_before, broken ? 0 : 1);
      if (broken) continue;
      // A run of downloads only tells its progress up to the whole: the
      // registrations' bytes were counted as they were taken.
      if (std::all_of(
              files.begin(), files.end(),
              [](const RegistrationModel::Entry& e) { return e.memory; })) {
        ASSERT_FALSE(listener.progress.empty());
        ASSERT_EQ(listener.progress.back(), 100);
        ++whole_progress;
      }
      ASSERT_EQ(loader.GetFileCount(), static_cast<int>(files.size()));
      for (size_t k = 0; k < files.size(); ++k) {
        const int index = static_cast<int>(k);
        ASSERT_EQ(loader.GetFilePath(index), files[k].path);
        ASSERT_EQ(loader.GetFileData(index),
                  body(files[k].path, files[k].variant));
      }
      // Loaded, the list takes nothing until it is reopened.
      message(/*refused=*/true);
      const uint32 kept = random();
      loader.Reopen([kept](int k) { return (kept >> (k % 32)) & 1; });
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_GT(runs, 30);
    EXPECT_GT(listener.loaded, 20);
    EXPECT_GT(short_messages, 100);
    EXPECT_GT(whole_progress, 0);
    RecordProperty("whole_progress_" + std::to_string(seed), whole_progress);
  }
}

// More archives than inflate at once: the others wait their turn, and every
// member of every archive is loaded; a damaged one among them fails the run
// once.
TEST_F(TtsDataFileLoaderTest, ArchivesPastTheUnpackingThreadsWaitTheirTurn) {
  const int archives = 3 * TtsDataFileLoader::kMaxUnpackingThreads + 1;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged);
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    for (int k = 0; k < archives; ++k) {
      const std::string name = "a" + std::to_string(k);
      const std::string archive =
          damaged && k == archives - 1
              ? std::string("PK\x03\x04 but no archive")
              : MakeZip(dir_ + "/" + name + ".zip",
                        {{"x", Bytes(100 + k, 'x')}, {"y", Bytes(5, 'y')}});
      Serve(&loader, name + ".zvoice", archive, /*memory=*/k % 2 == 0);
    }
    ASSERT_TRUE(loader.StartLoading());
    ::testing::internal::CaptureStderr();
    Run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loader.IsUnpacking());
    if (damaged) {
      EXPECT_EQ(listener.failed, 1);
      EXPECT_EQ(listener.loaded, 0);
      EXPECT_THAT(
          log, ::testing::HasSubstr("Could not open the archive a" +
                                    std::to_string(archives - 1) + ".zvoice"));
      continue;
    }
    ASSERT_EQ(listener.loaded, 1) << log;
    ASSERT_EQ(loader.GetFileCount(), 3 * archives);
    std::map<std::string, std::string> files;
    for (int k = 0; k < loader.GetFileCount(); ++k) {
      files[loader.GetFilePath(k)] = std::string(loader.GetFileData(k));
    }
    for (int k = 0; k < archives; ++k) {
      const std::string name = "a" + std::to_string(k);
      EXPECT_EQ(files[name + "/x"], Bytes(100 + k, 'x'));
      EXPECT_EQ(files[name + "/y"], Bytes(5, 'y'));
    }
  }
}

// A run from the cache (a zipped voice file mapped, copied and unpacked on
// its thread, a plain file beside it), whose start or one of whose tasks on
// the main thread finds no memory from some allocation on, for each task
// and each of its allocations (a bound that refuses the allocation that
// passes it, swept up to the most the task holds): a start that finds none
// throws with no run begun, and every run begun ends once, loaded or
// failed with one record of what found no memory, written taking none;
// nothing is left in the cache, nothing the task made is kept once the
// loader is gone, and the next start loads every file. The points meet the
// answer of each step that takes memory on the main thread.
TEST_F(TtsDataFileLoaderTest, AWantOfMemoryOnTheMainThreadEndsTheRunOnce) {
  const std::string model = Bytes(30000, 'm');
  const std::string archive = MakeZip(
      dir_ + "/scratch.zip", {{"voice.cfg", "config"}, {"model.bin", model}});
  const std::string plain = Bytes(5000, 'p');
  const auto register_files = [&](TtsDataFileLoader* loader) {
    Serve(loader, "voice.zvoice", archive);
    Serve(loader, "plain.bin", plain);
  };
  const auto loaded_whole = [&](const TtsDataFileLoader& loader) {
    return loader.GetFileCount() == 4 && loader.GetFileData(1) == plain &&
           loader.GetFilePath(2) == "voice/voice.cfg" &&
           loader.GetFileData(3) == model;
  };
  {
    // Into the cache; and what the process makes once.
    TtsDataFileLoader loader(0, &listener_);
    register_files(&loader);
    loader.StartLoading();
    Run();
    ASSERT_EQ(listener_.loaded, 1);
  }
  const std::vector<std::string> kAnswers = {
      "No memory to be had for the cached zipped voice file "
      "(\"voice.zvoice\", " +
          std::to_string(archive.size()) +
          " bytes declared); nothing is loaded",
      "No thread to unpack the archive voice.zvoice on (no memory); nothing is "
      "loaded",
      "No memory to be had for the voice's files; nothing is loaded"};
  std::vector<int> met(kAnswers.size());
  int refused_starts = 0;
  int points = 0;
  // Task -1 is the start. A task that ran unrefused at a bound takes every
  // larger one: the sweep goes on to the next task, until the run is over
  // before the task comes.
  bool task_came = true;
  for (int task = -1; task_came; ++task) {
    SCOPED_TRACE("task " + std::to_string(task));
    bool refused = true;
    for (int64 bound = 0; refused; bound += 8) {
      SCOPED_TRACE("bound " + std::to_string(bound));
      ++points;
      RecordingListener listener;
      auto loader = std::make_unique<TtsDataFileLoader>(0, &listener);
      register_files(loader.get());
      ::testing::internal::CaptureStderr();
      std::unique_ptr<zovoru::LoadMemoryScope> short_of_memory;
      const auto open_scope = [&] {
        short_of_memory = std::make_unique<zovoru::LoadMemoryScope>(
            zovoru::LoadBound::Fixed("the task", bound));
      };
      const auto close_scope = [&] {
        short_of_memory->Close();
        refused = short_of_memory->refused();
      };
      bool started = false;
      if (task < 0) open_scope();
      try {
        started = loader->StartLoading();
      } catch (const std::bad_alloc&) {
      }
      if (task < 0) close_scope();
      if (!started) {
        // No run begun: the next start runs the list.
        EXPECT_FALSE(loader->IsLoading());
        EXPECT_TRUE(refused);
        ++refused_starts;
      }
      // The run task by task, the unpacking thread's news awaited.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(60);
      task_came = task < 0;
      for (int ran = 0; started && listener.loaded + listener.failed == 0 &&
                        std::chrono::steady_clock::now() < deadline;) {
        if (ran == task) open_scope();
        const int tasks = platform()->main_loop()->RunReadyTasks(1);
        if (ran == task) {
          if (tasks == 0) {
            // Nothing to run yet: the scope opens again for the task.
            short_of_memory->Close();
            short_of_memory.reset();
          } else {
            close_scope();
            task_came = true;
          }
        }
        if (tasks == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        ran += tasks;
      }
      if (!task_came) refused = false;
      // The tasks that are due: a run that left work outstanding would keep
      // a wait for it waiting.
      platform()->main_loop()->RunReadyTasks();
      // The listener heard of the run once, or never when none began.
      EXPECT_EQ(listener.loaded + listener.failed, started ? 1 : 0);
      const std::string log = ::testing::internal::GetCapturedStderr();
      const std::vector<std::string> records = base_logging::ErrorTexts(log);
      if (listener.loaded == 1) {
        EXPECT_TRUE(loaded_whole(*loader));
        EXPECT_THAT(records, ::testing::IsEmpty());
      }
      if (listener.failed == 1) {
        EXPECT_TRUE(refused);
        ASSERT_EQ(records.size(), 1u) << log;
        EXPECT_THAT(records[0], ::testing::AnyOfArray(kAnswers)) << log;
        for (size_t a = 0; a < kAnswers.size(); ++a) {
          met[a] += records[0] == kAnswers[a];
        }
      }
      EXPECT_THAT(test_support::PartialFiles(root_), ::testing::IsEmpty());
      // The process goes on: the next start loads the voice.
      if (listener.loaded == 0) {
        const int heard = listener.failed;
        ASSERT_TRUE(loader->StartLoading());
        while (listener.loaded + listener.failed == heard &&
               std::chrono::steady_clock::now() < deadline) {
          if (platform()->main_loop()->RunReadyTasks() == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }
        ASSERT_EQ(listener.loaded, 1);
        EXPECT_TRUE(loaded_whole(*loader));
      }
      loader.reset();
      if (short_of_memory != nullptr) {
        EXPECT_EQ(short_of_memory->live_bytes(), 0);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(refused_starts, 0);
  for (size_t a = 0; a < kAnswers.size(); ++a) {
    EXPECT_GT(met[a], 0) << "no point met \"" << kAnswers[a] << "\"";
  }
  RecordProperty("points", points);
}

// The bytes of this process's address space.
int64 AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "VmSize:") == 0) {
      return std::stoll(line.substr(7)) * 1024;
    }
  }
  return 0;
}

// Memory that the system does not have, whatever the load's bound: under a
// limit of the address space, the room of a download's declared size (on
// the main thread) and a member of a zipped voice file (on the unpacking
// thread) cannot be had. The run fails once with the record of what found
// no memory, and once the memory is there again the next start loads.
TEST_F(TtsDataFileLoaderTest, MemoryTheSystemDoesNotHaveFailsTheRunOnce) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer's runtime maps more than any limit of "
                    "the address space admits";
  }
  constexpr int64 kLarge = int64{64} << 20;
  // Bytes that deflate to a few megabytes: less than an archive may
  // inflate to, and a download that fits the limit.
  std::string large(static_cast<size_t>(kLarge), '\0');
  std::mt19937 random(5);
  for (size_t at = 0; at < large.size(); at += 64) {
    large[at] = static_cast<char>(random());
  }
  const std::string archive = MakeZip(
      dir_ + "/scratch.zip", {{"voice.cfg", "config"}, {"large.bin", large}});
  const std::string small = Bytes(100, 's');
  server_.Set("/large.bin", small);
  const struct {
    const char* name;
    std::string record;
  } kCases[] = {
      {"a download's declared size",
       "No memory to be had for the downloaded file (\"large.bin\", " +
           std::to_string(kLarge) + " bytes declared); nothing is loaded"},
      {"a member of a zipped voice file",
       "No memory to be had to unpack the archive voice.zvoice; nothing is "
       "loaded"},
  };
  // Each in a process of its own, whose heap holds no room that earlier
  // work freed: 0 when the run failed once with the record and the next
  // start (of the archive) loads.
  const auto run = [&](const std::string& record) {
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    const bool zipped = record.find("archive") != std::string::npos;
    if (zipped) {
      Serve(&loader, "voice.zvoice", archive, /*memory=*/true);
    } else if (!loader.AddMemoryFile(server_.Url("/large.bin"), "large.bin",
                                     Md5Of(small), kLarge)) {
      return 2;
    }
    rlimit before;
    if (getrlimit(RLIMIT_AS, &before) != 0) return 2;
    rlimit limited = before;
    // Room for a few threads' stacks and small blocks, not for the file.
    limited.rlim_cur =
        static_cast<rlim_t>(AddressSpaceBytes() + (int64{32} << 20));
    ::testing::internal::CaptureStderr();
    if (setrlimit(RLIMIT_AS, &limited) != 0) return 2;
    loader.StartLoading();
    Run();
    setrlimit(RLIMIT_AS, &before);
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::fprintf(stderr, "%s", log.c_str());
    if (listener.failed != 1 || listener.loaded != 0) return 3;
    if (base_logging::ErrorTexts(log) != std::vector<std::string>{record}) {
      return 4;
    }
    if (!zipped) return 0;
    loader.StartLoading();
    Run();
    return listener.loaded == 1 && loader.GetFileCount() == 3 &&
                   loader.GetFileSize(2) == kLarge
               ? 0
               : 5;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          const int code = run(c.record);
          std::fflush(stderr);
          std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A reopening that finds no memory from some allocation on, for each of its
// allocations (a bound swept up to the most it holds): it throws with the
// files loaded as they were, every one's contents whole; the next
// reopening takes the list back, and a run loads it again.
TEST_F(TtsDataFileLoaderTest, AReopeningWithoutMemoryLeavesTheFilesAsTheyWere) {
  const std::vector<std::string> bodies = {Bytes(300, 'a'), Bytes(400, 'b'),
                                           Bytes(500, 'c')};
  const auto load = [&](TtsDataFileLoader* loader, RecordingListener* heard) {
    const int before = heard->loaded;
    for (size_t k = 0; k < bodies.size(); ++k) {
      Serve(loader, "f" + std::to_string(k), bodies[k], /*memory=*/true);
    }
    ASSERT_TRUE(loader->StartLoading());
    Run();
    ASSERT_EQ(heard->loaded, before + 1);
    for (size_t k = 0; k < bodies.size(); ++k) {
      ASSERT_EQ(loader->GetFileData(static_cast<int>(k)), bodies[k]);
    }
  };
  const auto keep_second = [](int k) { return k == 1; };
  int refused = 0;
  for (int64 bound = 0;; bound += 8) {
    SCOPED_TRACE(bound);
    RecordingListener listener;
    TtsDataFileLoader loader(0, &listener);
    load(&loader, &listener);
    if (HasFatalFailure()) return;
    bool threw = false;
    {
      zovoru::LoadMemoryScope short_of_memory(
          zovoru::LoadBound::Fixed("the reopening", bound));
      try {
        loader.Reopen(keep_second);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) {
      EXPECT_FALSE(loader.IsLoaded());
      break;
    }
    ++refused;
    ASSERT_TRUE(loader.IsLoaded());
    for (size_t k = 0; k < bodies.size(); ++k) {
      ASSERT_EQ(loader.GetFileData(static_cast<int>(k)), bodies[k]);
    }
    loader.Reopen(keep_second);
    ASSERT_FALSE(loader.IsLoaded());
    load(&loader, &listener);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(TtsDataFileLoaderTest, DamagedArchiveFailsTheRun) {
  const std::string junk = "PK\x03\x04 but no archive";
  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "bad.zvoice", junk, /*memory=*/true);
  loader.StartLoading();
  Run();
  EXPECT_EQ(listener_.failed, 1);
  EXPECT_EQ(listener_.loaded, 0);
}

TEST_F(TtsDataFileLoaderTest, RepeatedStartsRunOnce) {
  TtsDataFileLoader loader(0, &listener_);
  Serve(&loader, "one.bin", Bytes(3000, '1'));
  EXPECT_TRUE(loader.StartLoading());
  EXPECT_FALSE(loader.StartLoading());  // still loading
  // The run knows only the files it started with: later ones are refused.
  EXPECT_FALSE(loader.AddMemoryFile(server_.Url("/x"), "x", Md5Of("x"), 1));
  Run();
  EXPECT_FALSE(loader.StartLoading());  // loaded
  Run();
  EXPECT_EQ(listener_.loaded, 1);
  EXPECT_EQ(server_.Hits("/one.bin"), 1);
  // Nothing more is queued once the files are in.
  EXPECT_FALSE(loader.AddMemoryFile(server_.Url("/x"), "x", Md5Of("x"), 1));
}

TEST_F(TtsDataFileLoaderTest, EmptyListStartsNoRunAndLaterFilesLoad) {
  TtsDataFileLoader loader(0, &listener_);
  EXPECT_FALSE(loader.StartLoading());
  Run();
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_FALSE(loader.IsLoaded());
  EXPECT_EQ(listener_.loaded, 0);
  EXPECT_EQ(listener_.failed, 0);
  // Files registered afterwards are loaded by the next start.
  Serve(&loader, "late.bin", Bytes(10, 'l'));
  EXPECT_TRUE(loader.StartLoading());
  Run();
  EXPECT_EQ(listener_.loaded, 1);
  EXPECT_EQ(loader.GetFileData(0), Bytes(10, 'l'));
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
