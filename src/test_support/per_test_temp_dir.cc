// Linked into every test binary: gives each test a temporary directory of
// its own and removes it, with whatever the test left in it, when the test
// ends. ::testing::TempDir() names it (through TEST_TMPDIR), and so does
// TMPDIR for programs that a test runs. Code that runs outside any test
// (test-suite set-up, global environments) gets the binary's own directory,
// which holds the per-test ones and is removed when the binary ends. So a
// test that writes fixed names under TempDir() neither leaves files behind
// nor meets those of another test or of another binary running beside it.

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace {

// Removes `path` and everything under it; symbolic links are removed, not
// followed.
void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  nftw(
      path.c_str(),
      [](const char* name, const struct stat*, int, struct FTW*) {
        remove(name);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// The directory in which the binary's own directory is made: the caller's
// TEST_TMPDIR, else TMPDIR, else /tmp.
std::string BaseDirectory() {
  for (const char* variable : {"TEST_TMPDIR", "TMPDIR"}) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "/tmp";
}

// The program's name without its directory.
std::string ProgramName() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "test";
  const std::string path(self, static_cast<size_t>(n));
  return path.substr(path.rfind('/') + 1);
}

void UseDirectory(const std::string& dir) {
  setenv("TEST_TMPDIR", dir.c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);
}

class PerTestTempDir : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    // A death test's child runs the program again inside the parent's test
    // directory; it makes its own there, removed with the parent's.
    std::string pattern = BaseDirectory() + "/" + ProgramName() + "_XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
      fprintf(stderr, "Cannot make a temporary directory %s\n",
              pattern.c_str());
      return;
    }
    root_ = pattern;
    UseDirectory(root_);
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    if (root_.empty()) return;
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name) {
      if (c == '/') c = '_';  // parameterized names
    }
    test_dir_ = root_ + "/" + name;
    RemoveTree(test_dir_);  // left by an earlier repetition that crashed
    if (mkdir(test_dir_.c_str(), 0700) != 0) {
      fprintf(stderr, "Cannot make a temporary directory %s\n",
              test_dir_.c_str());
      test_dir_.clear();
      return;
    }
    UseDirectory(test_dir_);
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    if (test_dir_.empty()) return;
    RemoveTree(test_dir_);
    test_dir_.clear();
    UseDirectory(root_);
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    RemoveTree(root_);
    root_.clear();
  }

 private:
  std::string root_;
  std::string test_dir_;
};

// Registered before main, so it sees the whole run.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestTempDir);
  return true;
}();

}  // namespace
