#include "zovoru/portable/marisa/marisa_trie.h"

#include <marisa.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/marisa/marisa_image.h"

namespace zovoru {
namespace {

// The library allocates with the non-throwing forms and does not check every
// result: an allocation that a load bound refuses, or that the system cannot
// give (a null block), can crash it. So a read or a map of a checked image
// is asked of the bound whole before it starts and then never refused
// halfway, with that much room kept for it: a read holds the image's
// arrays (at most its bytes, each array rounded up to its words) and the
// objects of its nested tries, a map only those objects (a trie of the
// deepest nesting the library builds holds a few tens of kilobytes of them).
constexpr int64_t kTrieObjectsBytes = 256 << 10;

// The most a build holds at once, with the keys' copy in the library's key
// set: measured on tries of 1 to 400,000 keys of random letters, 1 to 60
// bytes long, with the default configuration and with five tries, it held
// at most some 19 KB beside 47 bytes a key of 1 to 3 bytes, 75 of up to 8,
// 114 of up to 20 and 175 of up to 60 (about 5.7 times their bytes); the
// room kept for it is about twice that.
int64_t BuildBytes(const std::vector<std::string>& keys) {
  int64_t bytes = int64_t{64} << 10;
  for (const std::string& key : keys) {
    bytes += 96 + 8 * static_cast<int64_t>(key.size());
  }
  return bytes;
}

// The library's name of an error code.
const char* ErrorCodeName(marisa::ErrorCode code) {
  switch (code) {
    case MARISA_OK:
      return "MARISA_OK";
    case MARISA_STATE_ERROR:
      return "MARISA_STATE_ERROR";
    case MARISA_NULL_ERROR:
      return "MARISA_NULL_ERROR";
    case MARISA_BOUND_ERROR:
      return "MARISA_BOUND_ERROR";
    case MARISA_RANGE_ERROR:
      return "MARISA_RANGE_ERROR";
    case MARISA_CODE_ERROR:
      return "MARISA_CODE_ERROR";
    case MARISA_RESET_ERROR:
      return "MARISA_RESET_ERROR";
    case MARISA_SIZE_ERROR:
      return "MARISA_SIZE_ERROR";
    case MARISA_MEMORY_ERROR:
      return "MARISA_MEMORY_ERROR";
    case MARISA_IO_ERROR:
      return "MARISA_IO_ERROR";
    case MARISA_FORMAT_ERROR:
      return "MARISA_FORMAT_ERROR";
  }
  return "MARISA_UNKNOWN_ERROR";
}

// "file:line] MARISA_..._ERROR" of the library's exception.
std::string Describe(const marisa::Exception& e) {
  std::ostringstream out;
  out << (e.filename() != nullptr ? e.filename() : "") << ":" << e.line()
      << "] " << ErrorCodeName(e.error_code());
  return out.str();
}

// PredictiveSearch reports at most this many keys.
const uint32 kMaxPredictions = 4294967294u;

}  // namespace

MarisaTrie::MarisaTrie(std::unique_ptr<marisa::Trie> trie)
    : trie_(std::move(trie)) {}

MarisaTrie::~MarisaTrie() = default;

MarisaTrie* MarisaTrie::CreateEmpty() {
  return new MarisaTrie(std::make_unique<marisa::Trie>());
}

MarisaTrie* MarisaTrie::Build(const std::vector<std::string>& keys) {
  return Build(keys, 0);
}

MarisaTrie* MarisaTrie::Build(const std::vector<std::string>& keys, int flags) {
  auto trie = std::make_unique<marisa::Trie>();
  // Unrefused, on room kept for the build (a std::bad_alloc before it
  // starts when there is none), and a nothrow allocation of the library
  // is never answered null.
  const NothrowAllocationsWaitForMemory unchecked_allocations(
      static_cast<size_t>(BuildBytes(keys)));
  try {
    marisa::Keyset keyset;
    for (const std::string& key : keys) {
      keyset.push_back(key.data(), key.size(), 1.0f);
    }
    trie->build(keyset, flags);
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << Describe(e) << ": failed to build";
    return nullptr;
  }
  return new MarisaTrie(std::move(trie));
}

MarisaTrie* MarisaTrie::ReadFromStream(const std::string& bytes) {
  // The library trusts the image it reads: it is checked first.
  std::string error;
  if (!ValidateMarisaImage(bytes.data(), bytes.size(), &error)) {
    LOG(ERROR) << error << ": failed to read from stream";
    return nullptr;
  }
  auto trie = std::make_unique<marisa::Trie>();
  // The stream's copy of the bytes, and what the trie reads of them.
  const int64_t read_bytes =
      2 * static_cast<int64_t>(bytes.size()) + kTrieObjectsBytes;
  ReserveLoadBytes(read_bytes);
  // Unrefused, on room kept for the read, and a nothrow allocation of the
  // library is never answered null.
  const NothrowAllocationsWaitForMemory unchecked_allocations(
      static_cast<size_t>(read_bytes));
  try {
    std::istringstream stream(bytes);
    marisa::read(stream, trie.get());
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << Describe(e) << ": failed to read from stream";
    return nullptr;
  }
  return new MarisaTrie(std::move(trie));
}

MarisaTrie* MarisaTrie::MapFromMemory(const void* ptr, size_t size) {
  // The library trusts the image it maps: it is checked first.
  std::string error;
  if (!ValidateMarisaImage(ptr, size, &error)) {
    LOG(ERROR) << error << ": failed to read from map";
    return nullptr;
  }
  // The library reads its 64-bit words in place; an image that is not
  // 8-byte aligned (stored forms align to 4) is copied instead of mapped.
  std::unique_ptr<uint64[]> copy;
  if (reinterpret_cast<uintptr_t>(ptr) % alignof(uint64) != 0) {
    copy.reset(new uint64[size / 8 + 1]);
    std::memcpy(copy.get(), ptr, size);
    ptr = copy.get();
  }
  auto trie = std::make_unique<marisa::Trie>();
  ReserveLoadBytes(kTrieObjectsBytes);
  // Unrefused, on room kept for the map's objects, and a nothrow
  // allocation of the library is never answered null.
  const NothrowAllocationsWaitForMemory unchecked_allocations(
      static_cast<size_t>(kTrieObjectsBytes));
  try {
    trie->map(ptr, size);
  } catch (const marisa::Exception& e) {
    LOG(ERROR) << Describe(e) << ": failed to read from map";
    return nullptr;
  }
  MarisaTrie* wrapper = new MarisaTrie(std::move(trie));
  wrapper->image_copy_ = std::move(copy);
  return wrapper;
}

bool MarisaTrie::WriteToString(std::string* output) const {
  try {
    std::ostringstream stream;
    marisa::write(stream, *trie_);
    *output = stream.str();
  } catch (const marisa::Exception&) {
    return false;
  }
  return true;
}

uint32 MarisaTrie::Lookup(const std::string& key) const {
  const NothrowAllocationsWaitForMemory unchecked_allocations;
  try {
    marisa::Agent agent;
    agent.set_query(key.data(), key.size());
    if (!trie_->lookup(agent)) return NotFoundId();
    return static_cast<uint32>(agent.key().id());
  } catch (const marisa::Exception&) {
    return NotFoundId();
  }
}

std::string MarisaTrie::RestoreKey(uint32 id) const {
  const NothrowAllocationsWaitForMemory unchecked_allocations;
  try {
    marisa::Agent agent;
    agent.set_query(static_cast<size_t>(id));
    trie_->reverse_lookup(agent);
    return std::string(agent.key().ptr(), agent.key().length());
  } catch (const marisa::Exception&) {
    return std::string();
  }
}

int MarisaTrie::PredictiveSearch(const std::string& query,
                                 std::vector<uint32>* ids,
                                 std::vector<std::string>* keys) const {
  std::vector<uint32> found_ids;
  std::vector<std::string> found_keys;
  try {
    const NothrowAllocationsWaitForMemory unchecked_allocations;
    marisa::Agent agent;
    agent.set_query(query.data(), query.size());
    while (found_ids.size() < kMaxPredictions &&
           trie_->predictive_search(agent)) {
      found_ids.push_back(static_cast<uint32>(agent.key().id()));
      if (keys != nullptr) {
        found_keys.emplace_back(agent.key().ptr(), agent.key().length());
      }
    }
  } catch (const marisa::Exception&) {
    return 0;
  }
  ids->insert(ids->end(), found_ids.begin(), found_ids.end());
  if (keys != nullptr) {
    for (std::string& key : found_keys) keys->push_back(std::move(key));
  }
  return static_cast<int>(found_ids.size());
}

bool MarisaTrie::FindLongestPrefix(const std::string& query,
                                   std::string* output) const {
  size_t length = 0;
  uint32 id = NotFoundId();
  try {
    const NothrowAllocationsWaitForMemory unchecked_allocations;
    marisa::Agent agent;
    agent.set_query(query.data(), query.size());
    // Prefixes come shortest first; the last one is the longest.
    while (trie_->common_prefix_search(agent)) {
      id = static_cast<uint32>(agent.key().id());
      length = agent.key().length();
    }
  } catch (const marisa::Exception&) {
    return false;
  }
  if (id == NotFoundId()) return false;
  // Taken before *output changes: output may point to the query.
  std::string prefix = query.substr(0, length);
  output->swap(prefix);
  return true;
}

int MarisaTrie::NumKeys() const {
  try {
    return static_cast<int>(trie_->num_keys());
  } catch (const marisa::Exception&) {
    // A trie that holds nothing yet.
    return 0;
  }
}

}  // namespace zovoru
