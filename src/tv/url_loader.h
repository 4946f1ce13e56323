// Downloads over HTTP and HTTPS (and file:// when the platform allows it).
//
// Transfers run on the process's transfer threads, at most eight however
// many loaders are open: a transfer opened while all of them are busy waits
// for one, its time limits counting from when it begins. A reader must
// therefore read every open transfer as its bytes come, never one after the
// others: a transfer holds its thread while its buffered bytes wait for the
// reader. A transfer for which no thread can be had (none runs and none can
// be started) fails with TV_ERROR_FAILED, the reason in its error detail.
// The results reach the caller on the main thread by the platform's result
// convention (tv/types.h). Only a
// response with status 200 succeeds: any other status makes Open fail with
// TV_ERROR_HTTPFAILED. A transfer that passes the request's body size limit
// is stopped at once and fails with TV_ERROR_TOOBIG (in Open when the
// declared length is too big, else in the read that reaches the limit). A
// transfer that stalls or runs too long (the platform's download limits,
// tv/platform.h) fails with TV_ERROR_TIMEDOUT. Loopback addresses never go
// through a proxy. The body bytes that the worker holds for the reader are
// charged to the load account open where Open was called, if any
// (zovoru/portable/compat/base/load_memory_meter.h): a transfer whose
// buffer that account refuses fails with TV_ERROR_FAILED, the refusal's
// record in its error detail.
#ifndef TV_URL_LOADER_H_
#define TV_URL_LOADER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "tv/completion_callback.h"
#include "tv/instance_handle.h"
#include "tv/types.h"
#include "tv/var.h"

namespace tv {

class URLRequestInfo {
 public:
  URLRequestInfo() = default;
  explicit URLRequestInfo(const InstanceHandle& instance);

  // Sets one property (see TV_URLRequestProperty for the value types);
  // false for an unknown property or a value of the wrong type.
  bool SetProperty(TV_URLRequestProperty property, const Var& value);
  bool SetURL(const std::string& url);
  bool SetMethod(const std::string& method);  // "GET" is the only one
  bool SetFollowRedirects(bool enable);       // default: true
  bool SetRecordDownloadProgress(bool enable);
  bool SetAllowCrossOriginRequests(bool enable);
  // The most body bytes the transfer may deliver; negative (the default)
  // sets no limit.
  void SetBodySizeLimit(int64_t bytes);

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool follow_redirects() const { return follow_redirects_; }
  bool record_download_progress() const { return record_download_progress_; }
  bool allow_cross_origin_requests() const {
    return allow_cross_origin_requests_;
  }
  int64_t body_size_limit() const { return body_size_limit_; }

 private:
  std::string url_;
  std::string method_ = "GET";
  bool follow_redirects_ = true;
  bool record_download_progress_ = false;
  bool allow_cross_origin_requests_ = false;
  int64_t body_size_limit_ = -1;
};

class URLResponseInfo {
 public:
  URLResponseInfo() = default;  // null

  bool is_null() const { return status_code_ < 0; }
  // The HTTP status; 200 for a file:// URL that was read.
  int32_t GetStatusCode() const { return status_code_ < 0 ? 0 : status_code_; }
  // The URL of the response, after redirects.
  Var GetURL() const { return is_null() ? Var() : Var(url_); }

 private:
  friend class URLLoader;
  int32_t status_code_ = -1;
  std::string url_;
};

// One download. Copies share it; the last one cancels a transfer that still
// runs, and callbacks still pending then run with TV_ERROR_ABORTED. A
// cancelled transfer frees the bytes it held for the reader at once; its
// thread lets go of it at libcurl's next callback, without the canceller
// waiting for it.
class URLLoader {
 public:
  URLLoader() = default;  // null
  explicit URLLoader(const InstanceHandle& instance);

  bool is_null() const { return impl_ == nullptr; }

  // Starts the download (once per loader). The result is TV_OK once the
  // response's status is known to be 200 and its body starts (or has ended).
  int32_t Open(const URLRequestInfo& request,
               const CompletionCallback& callback);

  // Copies up to `bytes_to_read` body bytes into `buffer` (which must stay
  // valid until the completion runs). The result is the count copied, 0 at
  // the end of the body, or an error. With an optional callback, bytes at
  // hand (or the end) are returned at once.
  int32_t ReadResponseBody(void* buffer, int32_t bytes_to_read,
                           const CompletionCallback& callback);

  // The response once Open has succeeded or failed on a status; else null.
  URLResponseInfo GetResponseInfo() const;

  // Why the transfer failed, in words for a log record (the HTTP status, the
  // sizes, the time limit that passed, libcurl's text); empty while it has
  // not failed or when there is nothing to add to the result code.
  std::string GetErrorDetail() const;

  // Body bytes received so far and the expected total (-1 when unknown);
  // false unless the request records download progress.
  bool GetDownloadProgress(int64_t* bytes_received,
                           int64_t* total_bytes_to_be_received) const;

  // Cancels the transfer; pending callbacks run with TV_ERROR_ABORTED.
  void Close();

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tv

#endif  // TV_URL_LOADER_H_
