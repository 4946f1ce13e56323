#include "tv/url_loader.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "tv/platform.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace tv {
namespace {

// Body bytes buffered ahead of the reader before the transfer waits.
constexpr size_t kMaxBufferedBytes = 1 << 20;

// The room of a transfer's failure record, taken when it is opened: every
// record the loader gives itself fits, so that telling a failure takes no
// memory.
constexpr size_t kDetailRoom = 256;

// Appends `text` to `*out` as far as the room it has allows (never growing
// it, which takes no memory).
void AppendWithinRoom(std::string* out, const char* text) {
  const size_t room = out->capacity() - out->size();
  out->append(text, std::min(std::strlen(text), room));
}

std::once_flag g_curl_init;

// Whether the `size` bytes at `text` begin with `prefix` (lower case), in
// either case.
bool HasPrefix(const char* text, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (size < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

bool HasPrefix(const std::string& text, const char* prefix) {
  return HasPrefix(text.data(), text.size(), prefix);
}

using Clock = std::chrono::steady_clock;

int64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from)
      .count();
}

// State of one transfer, shared by the main thread and the worker.
struct Transfer {
  // Set before the worker starts, then only read.
  MainLoop* loop = nullptr;
  std::string url;
  bool is_file = false;
  bool follow_redirects = true;
  int64_t limit = -1;
  int64_t stall_timeout_ms = 0;  // 0 or less: none
  int64_t time_limit_ms = 0;     // 0 or less: none
  Clock::time_point start;
  // Posts a task that hands the transfer's news to the loader; called with
  // mu held, at most once until the loader takes the news.
  std::function<void()> post_event;
  // The same news made ahead with its place in the queue (by the main
  // thread, when the transfer is queued and each time the loader takes the
  // news): a worker whose own post finds no memory posts this, which takes
  // none, so that the loader learns how the transfer went however long
  // memory stays short (under a limit of the address space, it may never
  // come back while the transfer's bytes are held). Under mu.
  std::unique_ptr<MainLoop::PreparedTask> spare_event;

  std::mutex mu;
  std::condition_variable room;  // the reader took bytes, or cancelled
  bool cancelled = false;
  bool event_posted = false;
  // The worker waits for the reader to take bytes. It then counts as no
  // outstanding work of the main loop, since only the main thread can make
  // it go on; whoever wakes it counts it again (WakeLocked).
  bool waiting_for_room = false;
  // Written by the worker.
  bool started = false;  // the status is 200 and the body begins or ended
  bool finished = false;
  int32_t error = TV_OK;  // why the transfer failed; TV_OK while it has not
  std::string detail;     // the failure in words, for log records
  // The last time body bytes arrived (or the transfer started or went on
  // after waiting for the reader).
  Clock::time_point last_activity;
  int32_t status = -1;
  std::string final_url;
  int64_t received = 0;
  int64_t total = -1;
  std::string data;  // received bytes from read_pos on are unread
  size_t read_pos = 0;
  // The account of the load that opened the transfer, which `data`'s
  // blocks are charged to (empty: none).
  zovoru::LoadAccount account;

  // Tells the loader that there is news. A post for which no memory can
  // be had is tried again, the lock let go meanwhile, until it is made:
  // the news is the only road by which the loader learns how the transfer
  // went. Once the loader has cancelled the transfer nobody waits for the
  // news (the loader ended its own calls), and the tries stop: the main
  // loop, which waits for this thread, may be all that could free the
  // memory. Called on the worker only: nothing on the main thread waits
  // for memory.
  void NotifyLocked(std::unique_lock<std::mutex>* lock) {
    while (!event_posted && !cancelled) {
      try {
        post_event();
        event_posted = true;
      } catch (const std::bad_alloc&) {
        if (spare_event != nullptr) {
          loop->PostPrepared(std::move(spare_event));
          event_posted = true;
          return;
        }
        lock->unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock->lock();
      }
    }
  }
  // The record is written within the room `detail` has from the open
  // (kDetailRoom), which takes no memory: a record past it, which none of
  // the loader's records is, would be cut.
  void FailLocked(int32_t result, const std::string& why = std::string()) {
    if (error != TV_OK) return;
    error = result;
    detail.assign(why, 0, std::min(why.size(), detail.capacity()));
  }
  bool HasRoomLocked() const {
    return data.size() - read_pos < kMaxBufferedBytes;
  }
  void WakeLocked() {
    if (!waiting_for_room) return;
    waiting_for_room = false;
    loop->AddPendingWork();
    room.notify_all();
  }
};

// libcurl callbacks. `handle` is the easy handle, for status queries.
struct WorkerContext {
  Transfer* transfer;
  CURL* handle;
  bool checked_response = false;
  // The Content-Length of the last response head; -1 when none was given.
  int64_t declared_length = -1;
};

// Notes each response head's Content-Length, so that a transfer that libcurl
// refuses for its declared size can say which size that was.
size_t OnHeader(char* bytes, size_t size, size_t count, void* user_data) {
  WorkerContext* context = static_cast<WorkerContext*>(user_data);
  const size_t n = size * count;
  if (HasPrefix(bytes, n, "http/")) context->declared_length = -1;
  if (HasPrefix(bytes, n, "content-length:")) {
    // The digits are read from the line's own bytes (no copy that could
    // fail inside libcurl); a header line ends with CR LF.
    int64_t length = 0;
    bool digits = false;
    size_t i = 15;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    for (; i < n && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
      if (length > (INT64_MAX - 9) / 10) {
        length = INT64_MAX;
        digits = true;
        break;
      }
      length = length * 10 + (bytes[i] - '0');
      digits = true;
    }
    context->declared_length = digits ? length : 0;
  }
  return n;
}

// Checks the status and declared length when the body begins; false when
// the transfer must stop. `lock` holds the transfer's mutex.
bool CheckResponseLocked(WorkerContext* context,
                         std::unique_lock<std::mutex>* lock) {
  Transfer* t = context->transfer;
  long code = 0;  // NOLINT(runtime/int): libcurl's type
  curl_easy_getinfo(context->handle, CURLINFO_RESPONSE_CODE, &code);
  char* effective_url = nullptr;
  curl_easy_getinfo(context->handle, CURLINFO_EFFECTIVE_URL, &effective_url);
  curl_off_t length = -1;
  curl_easy_getinfo(context->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                    &length);
  t->status = t->is_file ? 200 : static_cast<int32_t>(code);
  t->final_url = effective_url != nullptr ? effective_url : t->url;
  t->total = length;
  if (t->status != 200) {
    t->FailLocked(TV_ERROR_HTTPFAILED,
                  "HTTP status " + std::to_string(t->status));
    return false;
  }
  if (t->limit >= 0 && length > t->limit) {
    t->FailLocked(TV_ERROR_TOOBIG, "the server declares " +
                                       std::to_string(length) +
                                       " bytes, more than the " +
                                       std::to_string(t->limit) + " expected");
    return false;
  }
  t->started = true;
  t->NotifyLocked(lock);
  return true;
}

size_t ReceiveBody(char* bytes, size_t size, size_t count, void* user_data) {
  WorkerContext* context = static_cast<WorkerContext*>(user_data);
  Transfer* t = context->transfer;
  const size_t n = size * count;
  std::unique_lock<std::mutex> lock(t->mu);
  if (t->cancelled) return 0;
  if (!context->checked_response) {
    context->checked_response = true;
    if (!CheckResponseLocked(context, &lock)) return 0;
  }
  if (t->limit >= 0 && t->received + static_cast<int64_t>(n) > t->limit) {
    t->FailLocked(
        TV_ERROR_TOOBIG,
        "the body passes the " + std::to_string(t->limit) + " bytes expected");
    return 0;  // stops the transfer
  }
  if (!t->HasRoomLocked()) {
    t->waiting_for_room = true;
    t->loop->RemovePendingWork();
    t->room.wait(lock, [t] { return !t->waiting_for_room; });
  }
  if (t->cancelled) return 0;
  // Waiting for the reader is no stall of the server.
  t->last_activity = Clock::now();
  // The bytes held for the reader are the opening load's: a refusal (or
  // no memory at all) fails the transfer, never unwinds through libcurl.
  std::string refusal;
  bool within = false;
  try {
    within = zovoru::RunInLoadAccount(
        t->account, [t, bytes, n] { t->data.append(bytes, n); }, &refusal);
  } catch (const std::bad_alloc&) {
    refusal = "no memory for the " + std::to_string(n) + " bytes received";
  }
  if (!within) {
    t->FailLocked(TV_ERROR_FAILED, refusal);
    return 0;  // stops the transfer
  }
  t->received += n;
  t->NotifyLocked(&lock);
  return n;
}

// A failure of a libcurl callback for memory that cannot be had: it stops
// the transfer, and never unwinds through libcurl. The failure's text fits
// a string without a block of its own.
constexpr char kNoMemory[] = "Out of memory";
// libcurl tells a numeric address that it could not take in (it found no
// memory for its copy, nor for the resolver's thread that it then falls
// back on) as a host it could not resolve; such an address needs no
// lookup, so that is what its failure means.
constexpr char kNoMemoryForAddress[] =
    "Out of memory: libcurl could not take in the numeric address";

// Whether the host of `url` ("scheme://host[:port]/...", "[v6]" in
// brackets) is a numeric IPv4 or IPv6 address.
bool HostIsNumericAddress(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  size_t begin = scheme + 3;
  size_t end;
  if (begin < url.size() && url[begin] == '[') {
    ++begin;
    end = url.find(']', begin);
    if (end == std::string::npos) return false;
  } else {
    end = url.find_first_of(":/?#", begin);
    if (end == std::string::npos) end = url.size();
  }
  char host[INET6_ADDRSTRLEN + 1];
  if (end <= begin || end - begin >= sizeof(host)) return false;
  url.copy(host, end - begin, begin);
  host[end - begin] = '\0';
  unsigned char address[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, host, address) == 1 ||
         inet_pton(AF_INET6, host, address) == 1;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user_data) {
  try {
    return ReceiveBody(bytes, size, count, user_data);
  } catch (const std::bad_alloc&) {
    Transfer* t = static_cast<WorkerContext*>(user_data)->transfer;
    std::lock_guard<std::mutex> lock(t->mu);
    t->FailLocked(TV_ERROR_FAILED, kNoMemory);
    return 0;
  }
}

// Called by libcurl at least about once a second, also while nothing
// arrives: the place where the transfer's time limits are enforced.
int CheckTimeLimits(void* user_data) {
  Transfer* t = static_cast<Transfer*>(user_data);
  std::lock_guard<std::mutex> lock(t->mu);
  if (t->cancelled) return 1;
  const Clock::time_point now = Clock::now();
  if (t->stall_timeout_ms > 0 &&
      MillisecondsBetween(t->last_activity, now) >= t->stall_timeout_ms) {
    t->FailLocked(TV_ERROR_TIMEDOUT,
                  "no data for " + std::to_string(t->stall_timeout_ms) +
                      " ms after " + std::to_string(t->received) + " bytes");
    return 1;
  }
  if (t->time_limit_ms > 0 &&
      MillisecondsBetween(t->start, now) >= t->time_limit_ms) {
    t->FailLocked(TV_ERROR_TIMEDOUT,
                  "not done within " + std::to_string(t->time_limit_ms) +
                      " ms (" + std::to_string(t->received) + " bytes)");
    return 1;
  }
  return 0;
}

int OnProgress(void* user_data, curl_off_t, curl_off_t, curl_off_t,
               curl_off_t) {
  try {
    return CheckTimeLimits(user_data);
  } catch (const std::bad_alloc&) {
    Transfer* t = static_cast<Transfer*>(user_data);
    std::lock_guard<std::mutex> lock(t->mu);
    t->FailLocked(TV_ERROR_FAILED, kNoMemory);
    return 1;
  }
}

// How the transfer went, once libcurl is done with it (`code`).
void FinishLocked(Transfer* t, WorkerContext* context, CURLcode code,
                  std::unique_lock<std::mutex>* lock) {
  if (t->cancelled) {
    t->FailLocked(TV_ERROR_ABORTED);
  } else if (t->error == TV_OK) {
    if (code == CURLE_OK) {
      // A body without bytes: the status is checked here.
      if (!context->checked_response) CheckResponseLocked(context, lock);
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
      // libcurl refuses a declared length above the limit before the body.
      const int64_t length = context->declared_length;
      t->FailLocked(TV_ERROR_TOOBIG,
                    length > t->limit
                        ? "the server declares " + std::to_string(length) +
                              " bytes, more than the " +
                              std::to_string(t->limit) + " expected"
                        : "the body passes the " + std::to_string(t->limit) +
                              " bytes expected");
    } else if (code == CURLE_OUT_OF_MEMORY ||
               (code == CURLE_FAILED_INIT && context->handle == nullptr)) {
      // libcurl could not have the memory of the transfer (a handle that
      // could not be made is one).
      t->FailLocked(TV_ERROR_FAILED, kNoMemory);
    } else if (code == CURLE_COULDNT_RESOLVE_HOST &&
               HostIsNumericAddress(t->url)) {
      t->FailLocked(TV_ERROR_FAILED, kNoMemoryForAddress);
    } else {
      t->FailLocked(
          code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
              ? TV_ERROR_CONNECTIONFAILED
          : code == CURLE_OPERATION_TIMEDOUT ? TV_ERROR_TIMEDOUT
                                             : TV_ERROR_FAILED,
          curl_easy_strerror(code));
    }
  }
}

// The worker's body. The main loop counts it as outstanding work from its
// start to its last post (and not while it waits for room).
void RunTransfer(const std::shared_ptr<Transfer>& t) {
  {
    // The time limits count from when the transfer begins, not from when
    // it was queued behind others.
    std::lock_guard<std::mutex> lock(t->mu);
    t->start = Clock::now();
    t->last_activity = t->start;
  }
  CURL* handle = nullptr;
  bool cancelled_before = false;
  {
    std::lock_guard<std::mutex> lock(t->mu);
    cancelled_before = t->cancelled;
  }
  if (!cancelled_before) handle = curl_easy_init();
  WorkerContext context{t.get(), handle};
  CURLcode code = CURLE_FAILED_INIT;
  if (handle != nullptr) {
    // An option that libcurl cannot copy (it finds no memory) leaves the
    // transfer without it (its address, its protocols, no proxy for a
    // loopback address): the transfer fails without being made.
    const CURLcode set[] = {
        curl_easy_setopt(handle, CURLOPT_URL, t->url.c_str()),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR,
                         t->is_file ? "file" : "http,https"),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION,
                         t->follow_redirects ? 1L : 0L),
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L),
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"),
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L),
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "zovoru-tts"),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &context),
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader),
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &context),
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress),
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, t.get()),
        t->limit >= 0 ? curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                                         static_cast<curl_off_t>(t->limit))
                      : CURLE_OK,
    };
    code = CURLE_OK;
    for (const CURLcode c : set) {
      if (c != CURLE_OK && code == CURLE_OK) code = c;
    }
    if (code == CURLE_OK) code = curl_easy_perform(handle);
  }
  {
    std::unique_lock<std::mutex> lock(t->mu);
    try {
      FinishLocked(t.get(), &context, code, &lock);
    } catch (const std::bad_alloc&) {
      if (!lock.owns_lock()) lock.lock();
      t->FailLocked(TV_ERROR_FAILED, kNoMemory);
    }
    t->finished = true;
    t->NotifyLocked(&lock);
  }
  if (handle != nullptr) curl_easy_cleanup(handle);
  // The loop may go idle only after the last post.
  t->loop->RemovePendingWork();
}

// The threads that run every transfer of the process: at most
// kMaxTransferThreads, however many transfers are open, the others queued
// in the order they were opened. A thread is started when a transfer is
// queued and none is idle, and leaves after a while without work. When no
// thread can be started, the transfer is queued for those that run; with
// none running it cannot run, and Submit says so.
class TransferThreads {
 public:
  static constexpr int kMaxTransferThreads = 8;

  static TransferThreads& Get() {
    static TransferThreads* const threads = new TransferThreads;
    return *threads;
  }

  // False, with the reason in *why, when no thread runs nor can be started.
  // The reason is written within the room *why has (it takes no memory).
  bool Submit(const std::shared_ptr<Transfer>& t, std::string* why) {
    std::lock_guard<std::mutex> lock(mu_);
    try {
      queue_.push_back(t);
    } catch (const std::bad_alloc&) {
      why->clear();
      AppendWithinRoom(why, "no memory to queue the transfer");
      return false;
    }
    if (idle_ == 0 && running_ < kMaxTransferThreads) {
      try {
        std::thread([this] { Work(); }).detach();
        ++running_;
      } catch (const std::system_error& error) {
        if (running_ == 0) return NoThreadLocked(error.what(), why);
      } catch (const std::bad_alloc&) {
        if (running_ == 0) return NoThreadLocked("no memory", why);
      }
    }
    queued_.notify_one();
    return true;
  }

  // Takes `t` out of the queue; false when a thread has it (or had it).
  bool Withdraw(const std::shared_ptr<Transfer>& t) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == t) {
        queue_.erase(it);
        return true;
      }
    }
    return false;
  }

 private:
  TransferThreads() = default;

  // Takes back the transfer just queued, for which no thread runs nor could
  // be started (`failure` says why); false.
  bool NoThreadLocked(const char* failure, std::string* why) {
    queue_.pop_back();
    why->clear();
    AppendWithinRoom(why, "no thread to run the transfer on (");
    AppendWithinRoom(why, failure);
    AppendWithinRoom(why, ")");
    return false;
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      ++idle_;
      const bool has_work = queued_.wait_for(
          lock, std::chrono::seconds(10), [this] { return !queue_.empty(); });
      --idle_;
      if (!has_work) break;
      std::shared_ptr<Transfer> t = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      RunTransfer(t);
      t.reset();
      lock.lock();
    }
    --running_;
  }

  std::mutex mu_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Transfer>> queue_;  // guarded by mu_
  int running_ = 0;                              // guarded by mu_
  int idle_ = 0;                                 // guarded by mu_
};

}  // namespace

class URLLoader::Impl : public std::enable_shared_from_this<Impl> {
 public:
  explicit Impl(Platform* platform) : platform_(platform) {}
  ~Impl() {
    Cancel();
    AbortPending();
  }

  int32_t Open(const URLRequestInfo& request,
               const CompletionCallback& callback) {
    if (callback.is_null()) return TV_ERROR_BADARGUMENT;
    if (state_ != kNew) return CompleteCall(callback, TV_ERROR_INPROGRESS);
    const std::string& url = request.url();
    const bool is_file = HasPrefix(url, "file://");
    if (request.method() != "GET" ||
        !(HasPrefix(url, "http://") || HasPrefix(url, "https://") || is_file)) {
      return CompleteCall(callback, TV_ERROR_BADARGUMENT);
    }
    if (is_file && !platform_->allow_file_urls()) {
      LOG(ERROR) << "file:// downloads are not allowed: " << url;
      return CompleteCall(callback, TV_ERROR_NOACCESS);
    }
    if (is_file && platform_->IsOutputFileUrl(url)) {
      LOG(ERROR) << "file:// download of a file that is written refused: "
                 << url;
      return CompleteCall(callback, TV_ERROR_NOACCESS);
    }
    std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    record_progress_ = request.record_download_progress();
    const zovoru::LoadAccount account = zovoru::CurrentLoadAccount();
    // The transfer's own few bytes may outlive the loader until its thread
    // lets go of it, so they are charged to no load; the body bytes it holds
    // for the reader are charged to the opening load's account.
    zovoru::LoadMemoryScope uncounted{zovoru::LoadAccount()};
    transfer_ = std::make_shared<Transfer>();
    transfer_->loop = platform_->main_loop();
    transfer_->url = url;
    transfer_->is_file = is_file;
    transfer_->follow_redirects = request.follow_redirects();
    transfer_->limit = request.body_size_limit();
    transfer_->stall_timeout_ms = platform_->download_stall_timeout_ms();
    transfer_->time_limit_ms = platform_->download_time_limit_ms();
    transfer_->start = Clock::now();
    transfer_->last_activity = transfer_->start;
    transfer_->account = account;
    std::weak_ptr<Impl> weak = shared_from_this();
    MainLoop* loop = platform_->main_loop();
    transfer_->post_event = [weak, loop] {
      loop->PostTask([weak] {
        if (std::shared_ptr<Impl> impl = weak.lock()) impl->OnTransferEvent();
      });
    };
    transfer_->spare_event = MakeSpareEvent();
    transfer_->detail.reserve(kDetailRoom);
    // The reason a transfer cannot be queued, told without taking memory
    // once the transfer counts as outstanding work.
    std::string why;
    why.reserve(kDetailRoom);
    TransferThreads& threads = TransferThreads::Get();
    loop->AddPendingWork();
    if (!threads.Submit(transfer_, &why)) {
      // Fails this transfer alone, through the main loop as any failure
      // (a post for which no memory is to be had throws to the caller, the
      // loader failed all the same).
      {
        std::lock_guard<std::mutex> lock(transfer_->mu);
        transfer_->FailLocked(TV_ERROR_FAILED, why);
        transfer_->finished = true;
      }
      loop->RemovePendingWork();
      state_ = kFailed;
      failure_ = TV_ERROR_FAILED;
      return CompleteCall(callback, TV_ERROR_FAILED);
    }
    submitted_ = true;
    state_ = kOpening;
    open_callback_ = callback;
    return TV_OK_COMPLETIONPENDING;
  }

  int32_t Read(void* buffer, int32_t bytes_to_read,
               const CompletionCallback& callback) {
    if (callback.is_null()) return TV_ERROR_BADARGUMENT;
    if (state_ == kFailed) return CompleteCall(callback, failure_);
    if (state_ != kOpen) return CompleteCall(callback, TV_ERROR_FAILED);
    if (read_callback_pending_) {
      return CompleteCall(callback, TV_ERROR_INPROGRESS);
    }
    if (buffer == nullptr || bytes_to_read <= 0) {
      return CompleteCall(callback, TV_ERROR_BADARGUMENT);
    }
    const int32_t result = TakeBody(static_cast<char*>(buffer), bytes_to_read);
    if (result != TV_OK_COMPLETIONPENDING) {
      return CompleteCall(callback, result);
    }
    read_buffer_ = static_cast<char*>(buffer);
    read_size_ = bytes_to_read;
    read_callback_ = callback;
    read_callback_pending_ = true;
    return TV_OK_COMPLETIONPENDING;
  }

  URLResponseInfo response() const { return response_; }

  std::string ErrorDetail() const {
    if (transfer_ == nullptr) return std::string();
    std::lock_guard<std::mutex> lock(transfer_->mu);
    return transfer_->detail;
  }

  bool Progress(int64_t* received, int64_t* total) const {
    if (!record_progress_ || transfer_ == nullptr) return false;
    std::lock_guard<std::mutex> lock(transfer_->mu);
    if (received != nullptr) *received = transfer_->received;
    if (total != nullptr) *total = transfer_->total;
    return true;
  }

  void Close() {
    Cancel();
    AbortPending();
    state_ = kFailed;
    failure_ = TV_ERROR_ABORTED;
  }

 private:
  enum State { kNew, kOpening, kOpen, kFailed };

  // Stops the transfer without waiting for its thread, which lets go of it
  // at libcurl's next callback; the bytes held for the reader are freed
  // now, and nothing is added to them after.
  void Cancel() {
    if (transfer_ == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(transfer_->mu);
      transfer_->cancelled = true;
      transfer_->WakeLocked();
      std::string().swap(transfer_->data);
      transfer_->read_pos = 0;
    }
    // Only a transfer that was queued may be in the queue (the threads'
    // queue, made at the first, is never made here: a close takes no
    // memory).
    if (submitted_ && TransferThreads::Get().Withdraw(transfer_)) {
      // Never begun: it ends here, as its thread would have ended it.
      {
        std::lock_guard<std::mutex> lock(transfer_->mu);
        transfer_->FailLocked(TV_ERROR_ABORTED);
        transfer_->finished = true;
      }
      transfer_->loop->RemovePendingWork();
    }
  }

  void AbortPending() {
    if (state_ == kOpening) {
      PostAborted(open_callback_);
      open_callback_ = CompletionCallback();
      state_ = kFailed;
      failure_ = TV_ERROR_ABORTED;
    }
    if (read_callback_pending_) {
      read_callback_pending_ = false;
      PostAborted(read_callback_);
      read_callback_ = CompletionCallback();
    }
  }

  // Posts TV_ERROR_ABORTED to a pending callback of a loader that is being
  // closed or destroyed. Closing never throws (it is how a caller gives up
  // a download, on its failure paths too, and the destructor closes): when
  // no memory can be had for the post, the callback is dropped unrun, as
  // its caller gave the loader up.
  static void PostAborted(const CompletionCallback& callback) {
    try {
      PostCompletion(callback, TV_ERROR_ABORTED);
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "No memory to tell a closed download's caller that it "
                    "was aborted; the callback is dropped";
    }
  }

  // Copies unread body bytes into `buffer`; the count, or the end (0) or
  // error of a finished transfer, or TV_OK_COMPLETIONPENDING.
  int32_t TakeBody(char* buffer, int32_t size) {
    Transfer* t = transfer_.get();
    std::lock_guard<std::mutex> lock(t->mu);
    const size_t available = t->data.size() - t->read_pos;
    if (available > 0) {
      const size_t n = std::min(available, static_cast<size_t>(size));
      std::memcpy(buffer, t->data.data() + t->read_pos, n);
      t->read_pos += n;
      if (t->read_pos == t->data.size()) {
        t->data.clear();
        t->read_pos = 0;
      } else if (t->read_pos >= kMaxBufferedBytes) {
        t->data.erase(0, t->read_pos);
        t->read_pos = 0;
      }
      if (t->HasRoomLocked()) t->WakeLocked();
      return static_cast<int32_t>(n);
    }
    if (t->finished) return t->error;
    return TV_OK_COMPLETIONPENDING;
  }

  // The news of the transfer as a task made ahead (see spare_event).
  std::unique_ptr<MainLoop::PreparedTask> MakeSpareEvent() {
    std::weak_ptr<Impl> weak = shared_from_this();
    return std::make_unique<MainLoop::PreparedTask>([weak] {
      if (std::shared_ptr<Impl> impl = weak.lock()) impl->OnTransferEvent();
    });
  }

  // Main thread: the worker has news.
  void OnTransferEvent() {
    if (transfer_ == nullptr) return;
    {
      // The spare news for the next time, when the last one was used; a
      // worker without it waits for memory to post its own.
      std::lock_guard<std::mutex> lock(transfer_->mu);
      if (transfer_->spare_event == nullptr) {
        try {
          transfer_->spare_event = MakeSpareEvent();
        } catch (const std::bad_alloc&) {
        }
      }
    }
    if (state_ == kOpening) {
      int32_t result = TV_OK_COMPLETIONPENDING;
      {
        std::lock_guard<std::mutex> lock(transfer_->mu);
        transfer_->event_posted = false;
        if (transfer_->started) {
          result = TV_OK;
        } else if (transfer_->finished) {
          result = transfer_->error;
        }
        if (transfer_->status >= 0) {
          response_.status_code_ = transfer_->status;
          // The copy of the final address may find no memory: the open then
          // fails, answered through its callback as any failed open.
          try {
            response_.url_ = transfer_->final_url;
          } catch (const std::bad_alloc&) {
            if (result != TV_OK_COMPLETIONPENDING) result = TV_ERROR_NOMEMORY;
          }
        }
      }
      if (result == TV_OK_COMPLETIONPENDING) return;
      state_ = result == TV_OK ? kOpen : kFailed;
      failure_ = result;
      CompletionCallback callback = std::move(open_callback_);
      open_callback_ = CompletionCallback();
      callback.Run(result);
      return;  // A read can only come after the open's callback.
    }
    {
      std::lock_guard<std::mutex> lock(transfer_->mu);
      transfer_->event_posted = false;
    }
    if (!read_callback_pending_) return;
    const int32_t result = TakeBody(read_buffer_, read_size_);
    if (result == TV_OK_COMPLETIONPENDING) return;
    read_callback_pending_ = false;
    CompletionCallback callback = std::move(read_callback_);
    read_callback_ = CompletionCallback();
    callback.Run(result);
  }

  Platform* const platform_;
  State state_ = kNew;
  int32_t failure_ = TV_ERROR_FAILED;
  bool record_progress_ = false;
  // Whether transfer_ was handed to the transfer threads.
  bool submitted_ = false;
  std::shared_ptr<Transfer> transfer_;
  URLResponseInfo response_;
  CompletionCallback open_callback_;
  char* read_buffer_ = nullptr;
  int32_t read_size_ = 0;
  CompletionCallback read_callback_;
  bool read_callback_pending_ = false;
};

URLRequestInfo::URLRequestInfo(const InstanceHandle&) {}

bool URLRequestInfo::SetProperty(TV_URLRequestProperty property,
                                 const Var& value) {
  switch (property) {
    case TV_URLREQUESTPROPERTY_URL:
      if (!value.is_string()) return false;
      url_ = value.AsString();
      return true;
    case TV_URLREQUESTPROPERTY_METHOD:
      if (!value.is_string()) return false;
      method_ = value.AsString();
      return true;
    case TV_URLREQUESTPROPERTY_FOLLOWREDIRECTS:
      if (!value.is_bool()) return false;
      follow_redirects_ = value.AsBool();
      return true;
    case TV_URLREQUESTPROPERTY_RECORDDOWNLOADPROGRESS:
      if (!value.is_bool()) return false;
      record_download_progress_ = value.AsBool();
      return true;
    case TV_URLREQUESTPROPERTY_ALLOWCROSSORIGINREQUESTS:
      if (!value.is_bool()) return false;
      allow_cross_origin_requests_ = value.AsBool();
      return true;
  }
  return false;
}

bool URLRequestInfo::SetURL(const std::string& url) {
  return SetProperty(TV_URLREQUESTPROPERTY_URL, Var(url));
}

bool URLRequestInfo::SetMethod(const std::string& method) {
  return SetProperty(TV_URLREQUESTPROPERTY_METHOD, Var(method));
}

bool URLRequestInfo::SetFollowRedirects(bool enable) {
  return SetProperty(TV_URLREQUESTPROPERTY_FOLLOWREDIRECTS, Var(enable));
}

bool URLRequestInfo::SetRecordDownloadProgress(bool enable) {
  return SetProperty(TV_URLREQUESTPROPERTY_RECORDDOWNLOADPROGRESS, Var(enable));
}

bool URLRequestInfo::SetAllowCrossOriginRequests(bool enable) {
  return SetProperty(TV_URLREQUESTPROPERTY_ALLOWCROSSORIGINREQUESTS,
                     Var(enable));
}

void URLRequestInfo::SetBodySizeLimit(int64_t bytes) {
  body_size_limit_ = bytes;
}

URLLoader::URLLoader(const InstanceHandle&)
    : impl_(std::make_shared<Impl>(Platform::Get())) {}

int32_t URLLoader::Open(const URLRequestInfo& request,
                        const CompletionCallback& callback) {
  if (impl_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return impl_->Open(request, callback);
}

int32_t URLLoader::ReadResponseBody(void* buffer, int32_t bytes_to_read,
                                    const CompletionCallback& callback) {
  if (impl_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return impl_->Read(buffer, bytes_to_read, callback);
}

URLResponseInfo URLLoader::GetResponseInfo() const {
  return impl_ == nullptr ? URLResponseInfo() : impl_->response();
}

std::string URLLoader::GetErrorDetail() const {
  return impl_ == nullptr ? std::string() : impl_->ErrorDetail();
}

bool URLLoader::GetDownloadProgress(int64_t* bytes_received,
                                    int64_t* total_bytes_to_be_received) const {
  return impl_ != nullptr &&
         impl_->Progress(bytes_received, total_bytes_to_be_received);
}

void URLLoader::Close() {
  if (impl_ != nullptr) impl_->Close();
}

}  // namespace tv
