#include "base/logging.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::string Logged(void (*fn)()) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

TEST(LoggingTest, ErrorRecordHasPrefixBaseNameAndLine) {
  std::string out = Logged([] { LOG(ERROR) << "value " << 42; });
  EXPECT_EQ(out, "[ERROR]native : logging_test.cc:" +
                     std::to_string(__LINE__ - 2) + " value 42\n");
}

// Whether a sanitizer reserves more address space than a test would leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizerReservesAddressSpace = true;
#else
constexpr bool kSanitizerReservesAddressSpace = false;
#endif
#else
constexpr bool kSanitizerReservesAddressSpace = false;
#endif

// The bytes of address space the process has mapped.
int64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "VmSize:") == 0) {
      return std::strtoll(line.c_str() + 7, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// A record for whose copy no memory is to be had (the address space
// limited to room for its text, not for the copies that its writing in one
// piece makes) never throws out of the record's destructor: it comes out in
// pieces, and the process goes on.
TEST(LoggingDeathTest, RecordWithoutMemoryForACopyComesOutInPieces) {
  if (kSanitizerReservesAddressSpace) {
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  }
  constexpr size_t kText = 24 << 20;
  EXPECT_EXIT(
      {
        static std::string text(kText, 'y');
        rlimit limit;
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(MappedBytes() + 2 * kText);
        setrlimit(RLIMIT_AS, &limit);
        LOG(ERROR) << text;
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "yyyy");
}

// Takes every byte the heap can give under an address space limited to
// what is mapped now, so that any allocation after it fails.
void ExhaustTheHeap() {
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(MappedBytes());
  setrlimit(RLIMIT_AS, &limit);
  void* held = nullptr;
  for (size_t size = 1 << 20; size >= sizeof(void*); size /= 2) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = held;
      held = block;
    }
  }
}

// A record made when no memory is to be had comes out whole: a short one
// in one piece, a long one in pieces, the text never cut.
TEST(LoggingDeathTest, RecordWithoutAnyMemoryComesOutWhole) {
  if (kSanitizerReservesAddressSpace) {
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  }
  for (const int numbers : {20, 400}) {
    SCOPED_TRACE(numbers);
    std::string expected = "logging_test.cc:[0-9]+ the reason:";
    for (int k = 0; k < numbers; ++k) expected += " " + std::to_string(k);
    EXPECT_EXIT(
        {
          ExhaustTheHeap();
          {
            base_logging::LogMessage record(__FILE__, __LINE__,
                                            base_logging::ERROR);
            record.stream() << "the reason:";
            for (int k = 0; k < numbers; ++k) record.stream() << " " << k;
          }
          std::fflush(stderr);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[ERROR\\]native : " + expected + "\n");
  }
}

TEST(LoggingTest, InfoAndWarningAreDropped) {
  EXPECT_EQ(Logged([] {
              LOG(INFO) << "info";
              LOG(WARNING) << "warning";
              VLOG(0) << "verbose";
            }),
            "");
}

TEST(LoggingTest, BaseNameAndEmbeddedNewlines) {
  using base_logging::LogMessage;
  std::string out = Logged([] {
    LogMessage("dir/", 7, base_logging::ERROR).stream() << "a\n";
    LogMessage("plain.cc", 8, "tag", base_logging::ERROR).stream();
    LogMessage("x", 9, 17).stream() << "clamped";  // above 3 reads as FATAL
  });
  // The severity-17 record is not FATAL (only 3 ends the process) but prints
  // with the clamped name.
  EXPECT_EQ(out,
            "[ERROR]native : :7 a\n\n"
            "[ERROR]tag : plain.cc:8 \n"
            "[FATAL]native : x:9 clamped\n");
}

// Records of several threads, and lines that another writes to standard
// error in one call each meanwhile (as a program's progress lines), come
// out whole: every line is one of them.
TEST(LoggingTest, RecordsOfManyThreadsComeOutWhole) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 400;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int k = 0; k < kRecords; ++k) {
        if (t % 2 == 0) {
          LOG(ERROR) << "thread " << t << " record " << k;
        } else {
          const std::string line =
              "timing: " + std::to_string(t) + " " + std::to_string(k) + "\n";
          std::fwrite(line.data(), 1, line.size(), stderr);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string out = testing::internal::GetCapturedStderr();
  const std::string prefix = "[ERROR]native : logging_test.cc:";
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      lines.insert(line.substr(line.find(' ', prefix.size()) + 1));
    } else {
      lines.insert(line);
    }
  }
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kRecords; ++k) {
      expected.insert(
          t % 2 == 0
              ? "thread " + std::to_string(t) + " record " + std::to_string(k)
              : "timing: " + std::to_string(t) + " " + std::to_string(k));
    }
  }
  EXPECT_TRUE(lines == expected) << out.substr(0, 2000);
}

bool EnsureLe(float a) {
  ENSURE_LE(a, 1.0);
  return true;
}
int* EnsurePtr(bool ok) {
  static int v = 3;
  ENSURE(ok);
  return &v;
}

TEST(LoggingTest, EnsureFormsLogAndReturnFailureValue) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(EnsureLe(1.5f));
  EXPECT_TRUE(EnsureLe(0.5f));
  EXPECT_EQ(EnsurePtr(false), nullptr);
  EXPECT_NE(EnsurePtr(true), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(" condition failed: a (1.5) <= 1.0 (1).\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Error: !(ok)\n"), std::string::npos) << out;
}

TEST(LoggingTest, CheckPassesWithoutEvaluatingDetail) {
  int evaluated = 0;
  CHECK(1 + 1 == 2) << ++evaluated;
  EXPECT_EQ(evaluated, 0);
  int x = 5;
  int* p = &x;
  EXPECT_EQ(&CHECK_NOTNULL(p), &p);  // the same object comes back
}

TEST(LoggingDeathTest, FatalPaths) {
  EXPECT_DEATH(LOG(FATAL) << "bye",
               "\\[FATAL\\]native : logging_test.cc:[0-9]+ bye\n");
  EXPECT_DEATH(CHECK(2 < 1) << "detail",
               "\\[FATAL\\]native : logging_test.cc:[0-9]+ Check failed: 2 < 1 "
               "detail\n");
  EXPECT_DEATH(CHECK(false), "Check failed: false \n");
  const char* str = nullptr;
  EXPECT_DEATH(CHECK_NOTNULL(str), "'str' Must be non NULL");
}

}  // namespace
