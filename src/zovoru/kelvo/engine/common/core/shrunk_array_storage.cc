#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"

#include <cstring>
#include <memory>
#include <vector>

#include "util/coding/shrunk-array.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {

ShrunkArrayStorage::~ShrunkArrayStorage() { Clear(); }

void ShrunkArrayStorage::Clear() {
  if (owns_words_) delete[] words_;
  words_ = nullptr;
  num_words_ = 0;
  owns_words_ = true;
  num_values_ = -1;
  readable_values_.store(-1);
}

template <typename T>
void ShrunkArrayStorage::BuildFrom(const std::vector<T>& values) {
  Clear();
  if (values.empty()) {
    num_values_ = 0;
    return;
  }
  if (values.size() > 0xFFFFFFFFull) {
    KELVO_LOG_ERROR("Cannot pack %zu values: at most 4294967295 fit",
                    values.size());
    return;
  }
  std::vector<uint64> words;
  ShrunkArray::Build<T>(values.data(), static_cast<uint32>(values.size()), 3,
                        decode_key_, &words);
  if (words.size() > 0xFFFFFFFFull) {
    KELVO_LOG_ERROR("Packed values take %zu words: at most 4294967295 fit",
                    words.size());
    return;
  }
  words_ = ShrunkArray::CopyWords(words);
  num_words_ = static_cast<uint32>(words.size());
  owns_words_ = true;
  num_values_ = static_cast<int64>(values.size());
}

void ShrunkArrayStorage::Build(const std::vector<uint32>& values) {
  BuildFrom(values);
}

void ShrunkArrayStorage::Build(const std::vector<uint16>& values) {
  BuildFrom(values);
}

void ShrunkArrayStorage::Build(const std::vector<uint8>& values) {
  BuildFrom(values);
}

bool ShrunkArrayStorage::Save(tts::FileResource* resource) const {
  if (resource->Write(decode_key_, 8, 2) != 2) {
    KELVO_LOG_ERROR("Failed to write key!");
    return false;
  }
  if (!stored_form::WriteValue(resource, num_words_)) {
    KELVO_LOG_ERROR("Failed to write size of values container");
    return false;
  }
  if (num_words_ == 0) return true;
  if (resource->Write(words_, 8, num_words_) != num_words_) {
    KELVO_LOG_ERROR("Failed to write compressed values");
    return false;
  }
  return true;
}

bool ShrunkArrayStorage::Load(tts::FileResource* resource) {
  return LoadChecked(resource, 0);
}

bool ShrunkArrayStorage::Load(tts::FileResource* resource, uint32 num_values) {
  if (!LoadChecked(resource, num_values)) return false;
  num_values_ = num_values;
  return true;
}

bool ShrunkArrayStorage::LoadChecked(tts::FileResource* resource,
                                     uint64 num_values) {
  Clear();
  if (resource->SafeRead(decode_key_, 2, false) != 2) {
    KELVO_LOG_ERROR("Failed to read decode key!");
    return false;
  }
  uint32 num_words;
  if (!stored_form::ReadValue(resource, &num_words)) {
    KELVO_LOG_ERROR("Failed to read size of container");
    return false;
  }
  if (num_words == 0) {
    // No words: an empty array, or values that are all 0 (which the encoder
    // stores without words). With a count, the key must read every value
    // without touching a word.
    if (num_values > 0 &&
        !ShrunkArray::Validate(nullptr, 0, decode_key_, num_values)) {
      KELVO_LOG_ERROR("Corrupt compressed values in %s",
                      resource->path().c_str());
      return false;
    }
    return true;
  }
  const uint64 bytes = 8 * static_cast<uint64>(num_words);
  if (!stored_form::HasBytes(resource, bytes, "compressed values")) {
    KELVO_LOG_ERROR("Failed to read values!");
    return false;
  }
  std::unique_ptr<uint64[]> owned;
  const uint64* words;
  if (resource->IsMemoryResource()) {
    words = reinterpret_cast<const uint64*>(resource->Data());
  } else {
    // Read before storage is taken: a stream that cannot tell its size has
    // not had the count checked.
    std::vector<uint64> read;
    if (!stored_form::ReadValues(resource, num_words, &read)) {
      KELVO_LOG_ERROR("Failed to read values!");
      return false;
    }
    owned.reset(new uint64[num_words]);
    std::memcpy(owned.get(), read.data(), bytes);
    words = owned.get();
  }
  // The decode key decides where readers look: it must describe fields
  // inside these words, or a read would leave them.
  if (!ShrunkArray::Validate(words, num_words, decode_key_, num_values)) {
    KELVO_LOG_ERROR("Corrupt compressed values in %s",
                    resource->path().c_str());
    return false;
  }
  if (owned == nullptr &&
      !stored_form::Skip(resource, bytes, "compressed values")) {
    return false;
  }
  owns_words_ = owned != nullptr;
  words_ = owned != nullptr ? owned.release() : words;
  num_words_ = num_words;
  return true;
}

bool ShrunkArrayStorage::GetRaw(uint32 index, uint64* value) const {
  // Without words only a storage that knows its count can read: its values
  // are all 0, read from the key alone.
  if (num_words_ == 0 && num_values_ < 0) return false;
  if (num_values_ >= 0 && index >= num_values_) {
    KELVO_LOG_ERROR("Index %u beyond the %lld packed values", index,
                    static_cast<long long>(num_values_));
    return false;
  }
  if (num_values_ < 0 && index >= ReadableValues()) {
    KELVO_LOG_ERROR("Packed value %u lies outside the %u words", index,
                    num_words_);
    return false;
  }
  std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
  reader->Init(words_, decode_key_);
  *value = reader->Get(index);
  return true;
}

int64 ShrunkArrayStorage::ReadableValues() const {
  if (num_values_ >= 0) return num_values_;
  if (num_words_ == 0) return 0;
  int64 readable = readable_values_.load(std::memory_order_acquire);
  if (readable < 0) {
    // A storage loaded without a count was checked for no value at all: the
    // key must place every value read inside the words. One pass finds how
    // many values from index 0 it does, so that reads in any order cost the
    // check once. (Threads that get here together compute the same number.)
    readable = static_cast<int64>(ShrunkArray::ReadableElements(
        words_, num_words_, decode_key_, uint64{1} << 32));
    readable_values_.store(readable, std::memory_order_release);
  }
  return readable;
}

bool ShrunkArrayStorage::Get(uint32 index, uint32* value) const {
  uint64 raw;
  if (!GetRaw(index, &raw)) return false;
  *value = static_cast<uint32>(raw);
  return true;
}

bool ShrunkArrayStorage::Get(uint32 index, uint16* value) const {
  uint64 raw;
  if (!GetRaw(index, &raw)) return false;
  *value = static_cast<uint16>(raw);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
