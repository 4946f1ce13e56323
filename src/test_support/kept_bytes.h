// Bytes that tests hand to readers that use them in place (the in-memory
// file table, FSTs read in place) and that must outlive every such reader.
#ifndef TEST_SUPPORT_KEPT_BYTES_H_
#define TEST_SUPPORT_KEPT_BYTES_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A copy of `bytes` kept, reachable, until the process ends.
inline std::string* KeepBytes(std::string bytes) {
  static auto* const kept = new std::vector<std::unique_ptr<std::string>>;
  kept->push_back(std::make_unique<std::string>(std::move(bytes)));
  return kept->back().get();
}

}  // namespace test_support

#endif  // TEST_SUPPORT_KEPT_BYTES_H_
