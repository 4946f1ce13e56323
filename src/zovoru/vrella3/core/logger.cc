/*
 * Keeps logged records in memory in order of arrival; GetRecords copies the queue under the mutex,
 * so callers read theirs unlocked.
 */
#include "zovoru/vrella3/core/logger.h"

namespace vrella {

Logger::Logger() {}

Logger::~Logger() {}

Res Logger::Init(const Params& /*params*/) { return Res(); }

void Logger::Log(const Loggable& record) {
  mutex_.Lock();
  records_.emplace_back(record);
  mutex_.Unlock();
}

std::deque<Loggable> Logger::GetRecords() {
  mutex_.Lock();
  std::deque<Loggable> copy(records_);
  mutex_.Unlock();
  return copy;
}

}  // namespace vrella
