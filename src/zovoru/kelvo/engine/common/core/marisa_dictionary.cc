/*
 * Collects string keys, turns them into a marisa trie and answers lookups in both directions, and
 * stores the trie's image behind its length. Build and Load prepare the new trie in a local
 * pointer and install it together with image_size_ as the last step, so a failure leaves the
 * earlier pair in use. The two members must change together, because SerializedSize and Save rely
 * on image_size_ describing trie_. Pending keys live apart from the trie: lookups do not see them
 * until Build has run.
 */
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"

#include <algorithm>
#include <utility>

#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace {

// Reads `size` bytes into *bytes. When the resource cannot tell how much it
// holds, the bytes are read in slices, so that a corrupt size costs no more
// memory than the resource really has.
bool ReadBytes(tts::FileResource* resource, uint32 size, int64 left,
               std::string* bytes) {
  // A known remainder means that Load has already checked the size against it, so one allocation
  // of the full size is fine.
  if (left >= 0) {
    bytes->resize(size);
    return resource->read(&(*bytes)[0], 1, size) == size;
  }
  const uint32 kSlice = 1 << 20;
  bytes->clear();
  while (bytes->size() < size) {
    // A size of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB. A short read stops the loop, so the
    // buffer is at most one slice larger than what was read.
    const uint32 piece = std::min<uint32>(kSlice, size - bytes->size());
    const size_t at = bytes->size();
    bytes->resize(at + piece);
    if (resource->read(&(*bytes)[at], 1, piece) != piece) return false;
  }
  return true;
}

}  // namespace

MarisaDictionary::MarisaDictionary() = default;
MarisaDictionary::~MarisaDictionary() = default;

void MarisaDictionary::Reserve(size_t count) { keys_.reserve(count); }

void MarisaDictionary::AddKey(const std::string& key) { keys_.push_back(key); }

bool MarisaDictionary::Build(int level) {
  if (keys_.empty()) return true;
  // The trie in use is replaced only by one that built and serialised.
  std::unique_ptr<MarisaTrie> trie(MarisaTrie::Build(keys_, level));
  if (trie == nullptr) {
    KELVO_LOG_ERROR("Failed to build trie!");
    return false;
  }
  std::string image;
  // The blob keeps the length in 4 bytes, so a longer image could not be stored. The image itself
  // is dropped here; only its length is kept, and Save serialises again.
  if (!trie->WriteToString(&image) || image.size() > 0xFFFFFFFFu) {
    KELVO_LOG_ERROR("Failed to convert trie to buffer");
    return false;
  }
  trie_ = std::move(trie);
  image_size_ = static_cast<uint32>(image.size());
  return true;
}

bool MarisaDictionary::Find(const std::string& key, uint32* id) const {
  if (trie_ == nullptr) return false;
  *id = trie_->Lookup(key);
  return *id != MarisaTrie::NotFoundId();
}

bool MarisaDictionary::Contains(const std::string& key) const {
  uint32 id;
  return Find(key, &id);
}

uint32 MarisaDictionary::Size() const {
  if (trie_ != nullptr) return static_cast<uint32>(trie_->NumKeys());
  return static_cast<uint32>(keys_.size());
}

bool MarisaDictionary::Restore(uint32 id, std::string* key) const {
  if (trie_ == nullptr) return false;
  *key = trie_->RestoreKey(id);
  // An empty key cannot be told from an invalid id, so a stored empty key also yields false.
  return !key->empty();
}

bool MarisaDictionary::FindLongestPrefix(const std::string& query,
                                         std::string* prefix) const {
  if (trie_ == nullptr) return false;
  return trie_->FindLongestPrefix(query, prefix);
}

uint32 MarisaDictionary::PredictiveSearch(const std::string& prefix,
                                          std::vector<std::string>* keys,
                                          std::vector<uint32>* ids) const {
  // Clearing comes before the test for a trie, so old results do not survive a search without one.
  keys->clear();
  ids->clear();
  if (trie_ == nullptr) return 0;
  // The trie takes the ids before the keys, the reverse of this method's own order.
  return static_cast<uint32>(trie_->PredictiveSearch(prefix, ids, keys));
}

uint32 MarisaDictionary::SerializedSize() const {
  // An image of 10 bytes gives 4 + 10 + 2 = 16.
  return 4 + image_size_ + stored_form::PaddingTo4(image_size_);
}

bool MarisaDictionary::Save(tts::FileResource* resource) const {
  if (!tts::Write(image_size_, resource)) {
    KELVO_LOG_ERROR("Failed to write trie size");
    return false;
  }
  if (trie_ != nullptr) {
    std::string image;
    // The length is already written at this point, so an image of another length is refused rather
    // than stored behind a prefix that does not fit it.
    if (!trie_->WriteToString(&image) || image.size() != image_size_) {
      KELVO_LOG_ERROR("Failed to convert trie to buffer");
      return false;
    }
    if (resource->Write(image.data(), 1, image_size_) != image_size_) {
      KELVO_LOG_ERROR("Failed to write trie");
      return false;
    }
  }
  const uint32 padding = stored_form::PaddingTo4(image_size_);
  if (padding != 0) {
    const char zeros[4] = {0, 0, 0, 0};
    if (resource->Write(zeros, 1, padding) != padding) {
      KELVO_LOG_ERROR("Failed to write padding");
      return false;
    }
  }
  return true;
}

bool MarisaDictionary::Load(tts::FileResource* resource) {
  uint32 size = 0;
  if (resource->SafeRead(&size, 1) != 1) {
    KELVO_LOG_ERROR("Failed to read trie size");
    return false;
  }
  if (size == 0) return true;
  const uint32 padding = stored_form::PaddingTo4(size);
  // The sum is made in 64 bits because it can pass the 32-bit range: 0xFFFFFFFD plus 3 bytes of
  // padding would wrap to 0 and pass the check.
  if (!stored_form::HasBytes(resource, static_cast<uint64>(size) + padding,
                             "trie image")) {
    return false;
  }
  const int64 left = stored_form::BytesLeft(resource);

  std::unique_ptr<MarisaTrie> trie;
  if (resource->IsMemoryResource() && left >= 0) {
    // The image starts at the current position, so its address is taken before the Seek moves past
    // image and padding.
    const char* image = resource->Data();
    if (image == nullptr || !resource->Seek(1, size + padding)) {
      KELVO_LOG_ERROR("Failed to skip the trie image!");
      return false;
    }
    trie.reset(MarisaTrie::MapFromMemory(image, size));
  } else {
    std::string image;
    if (!ReadBytes(resource, size, left, &image)) {
      KELVO_LOG_ERROR("Failed to read trie buffer!");
      return false;
    }
    trie.reset(MarisaTrie::ReadFromStream(image));
    // Read rather than skipped: a stream that cannot seek reads as well.
    char zeros[4];
    // The padding is read only after the image was accepted; a rejected image is reported by the
    // common check below.
    if (trie != nullptr && padding != 0 &&
        resource->read(zeros, 1, padding) != padding) {
      KELVO_LOG_ERROR("Failed to read trie padding!");
      return false;
    }
  }
  if (trie == nullptr) {
    KELVO_LOG_ERROR("Failed to memory map the trie");
    return false;
  }
  // Pending keys are left alone, so a later Build replaces the loaded trie with one made from
  // those keys only.
  trie_ = std::move(trie);
  image_size_ = size;
  return true;
}

void MarisaDictionary::Clear() {
  // With the size at 0, SerializedSize returns to 4 and Save writes the blob of a dictionary
  // without a trie.
  image_size_ = 0;
  trie_.reset();
  keys_.clear();
}

}  // namespace kelvo
}  // namespace zovoru
