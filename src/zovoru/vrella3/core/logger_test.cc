/*
 * Checks that a logger hands back copies of its records in the order they were logged, and that no
 * record is lost when several threads log and read at once. Records are told apart by a tag
 * string: Tagged builds a record around one, and Tags turns a returned list back into plain
 * strings to compare.
 */
#include "zovoru/vrella3/core/logger.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/logs/loggable_tag.pb.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace vrella {
namespace {

Loggable Tagged(const std::string& tag) {
  Loggable record;
  record.MutableExtension(LoggableTag::log_id)->set_tag(tag);
  return record;
}

std::vector<std::string> Tags(const std::deque<Loggable>& records) {
  std::vector<std::string> tags;
  for (const Loggable& r : records) {
    tags.push_back(r.GetExtension(LoggableTag::log_id).tag());
  }
  return tags;
}

TEST(LoggerTest, KeepsCopiesInOrder) {
  Logger logger;
  Params params;
  params.MutableExtension(PrefetchParams::id)->set_prefetch(true);
  EXPECT_EQ(0, logger.Init(params).code());
  EXPECT_TRUE(logger.GetRecords().empty());

  Loggable record = Tagged("a");
  logger.Log(record);
  // The record is changed after it was logged; the "a" expected below shows that the stored copy
  // kept the old tag.
  record.MutableExtension(LoggableTag::log_id)->set_tag("changed");
  logger.Log(Tagged("b"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Tags(logger.GetRecords()));

  // Taking the records leaves them in place.
  logger.Log(Tagged("c"));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}),
            Tags(logger.GetRecords()));
}

TEST(LoggerTest, ConcurrentLoggingKeepsEveryRecord) {
  Logger logger;
  const int kThreads = 4, kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kRecords; ++i) {
        logger.Log(Tagged(std::to_string(t)));
        // Copies the list while other threads append to it, at i = 0, 50, 100 and 150.
        if (i % 50 == 0) logger.GetRecords();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The counts start at zero, and a record's tag is its thread's index, so 4 threads must give 200
  // in each of 4 slots.
  std::vector<int> counts(kThreads);
  for (const std::string& tag : Tags(logger.GetRecords()))
    ++counts[std::stoi(tag)];
  EXPECT_EQ(std::vector<int>(kThreads, kRecords), counts);
}

}  // namespace
}  // namespace vrella
