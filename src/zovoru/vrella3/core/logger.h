// In-memory store of a pipeline's structured log records.
//
// A record is a vrella::Loggable whose content travels in extensions (each
// record type declares an extension `log_id` of Loggable). The pipeline
// builder initialises one logger per pipeline and adds it to the session's
// resource manager as the resource "logger", where stages can find it:
//
//   const std::shared_ptr<vrella::Logger>* logger;
//   mgr->GetResource("logger", &logger);
//   (*logger)->Log(record);
//
// Every operation is safe to call from several threads at once.
#ifndef ZOVORU_VRELLA3_CORE_LOGGER_H_
#define ZOVORU_VRELLA3_CORE_LOGGER_H_

#include <deque>

#include "base/port/mutex.h"
#include "zovoru/vrella3/core/loggable.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace vrella {

class Logger {
 public:
  Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  virtual ~Logger();

  // Takes no action; always success.
  virtual Res Init(const Params& params);

  // Appends a copy of the record; later changes to `record` do not reach the
  // stored copy.
  virtual void Log(const Loggable& record);

  // A copy of every record logged so far, oldest first. The records stay in
  // the logger.
  std::deque<Loggable> GetRecords();

 private:
  Mutex mutex_;
  std::deque<Loggable> records_;  // guarded by mutex_
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_LOGGER_H_
