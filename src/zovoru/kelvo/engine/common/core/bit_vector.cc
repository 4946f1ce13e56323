/*
 * Packs flags into 32-bit words that a vector either owns on the heap or reads in place from a
 * memory resource. Readers go through bytes_, which serves both cases, while changes go through
 * owned_ after EnsureOwned or Reallocate has made the words private. Resize is the base for
 * growing: the text constructor, Reserve and Append all build on it. Read and Map share
 * ReadCounts, which checks the two stored counts before the words are touched, and both clear the
 * vector first so that a failed load leaves it empty.
 */
#include "zovoru/kelvo/engine/common/core/bit_vector.h"

#include <algorithm>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {

BitVector::BitVector() = default;

// The early return makes size 0 wordless here, while Resize(0, ...) leaves one word; the two
// results compare unequal and store differently.
BitVector::BitVector(uint32 n, bool value) {
  if (n == 0) return;
  num_bits_ = n;
  Reallocate(n / 32 + 1, value ? ~0u : 0u);
}

BitVector::BitVector(const std::string& text) {
  uint32 n = 0;
  for (char c : text) {
    if (c == '0' || c == '1') ++n;
  }
  // The size must be set before the second pass, since Set ends the process for an index at or
  // beyond it. A text without digits ends up with 0 bits and one word.
  Resize(n, false);
  uint32 i = 0;
  for (char c : text) {
    if (c == '1') Set(i);
    if (c == '0' || c == '1') ++i;
  }
}

BitVector::BitVector(const BitVector& other) : num_bits_(other.num_bits_) {
  if (other.num_words_ > 0) {
    // The word count is copied rather than derived from the size, so words gained through Reserve
    // and spare bits carry over and the copy of an owning vector equals it.
    Reallocate(other.num_words_, 0);
    std::memcpy(owned_, other.bytes_, 4 * static_cast<size_t>(num_words_));
  }
}

BitVector& BitVector::operator=(const BitVector& other) {
  // Without this test, self-assignment would free the words in Clear before copying them.
  if (this == &other) return *this;
  Clear();
  owns_data_ = true;
  num_bits_ = other.num_bits_;
  if (other.num_words_ > 0) {
    Reallocate(other.num_words_, 0);
    std::memcpy(owned_, other.bytes_, 4 * static_cast<size_t>(num_words_));
  }
  return *this;
}

BitVector::~BitVector() { delete[] owned_; }

// Leaves owns_data_ as it was; operator=, Read and Map set it themselves right after the call.
void BitVector::Clear() {
  delete[] owned_;
  owned_ = nullptr;
  bytes_ = nullptr;
  num_words_ = 0;
  num_bits_ = 0;
}

// The old words are freed only after the copy because bytes_ may point into owned_. For mapped
// words owned_ is null, so the delete does nothing and the resource's memory stays untouched.
void BitVector::Reallocate(uint32 count, uint32 fill) {
  uint32* words = new uint32[count];
  const uint32 kept = std::min(count, num_words_);
  if (kept > 0) std::memcpy(words, bytes_, 4 * static_cast<size_t>(kept));
  std::fill(words + kept, words + count, fill);
  delete[] owned_;
  owned_ = words;
  bytes_ = reinterpret_cast<const char*>(words);
  num_words_ = count;
  owns_data_ = true;
}

void BitVector::EnsureOwned() {
  if (owns_data_) return;
  if (num_words_ == 0) {
    owns_data_ = true;
    return;
  }
  // Reallocating to the same count copies every word.
  Reallocate(num_words_, 0);
}

void BitVector::Resize(uint32 n, bool value) {
  const uint32 old_bits = num_bits_;
  const uint32 count = n / 32 + 1;
  // Shrinking within the same word count neither reallocates nor takes ownership, so a mapped
  // vector stays mapped.
  if (count != num_words_) Reallocate(count, value ? ~0u : 0u);
  if (n > old_bits) {
    EnsureOwned();
    // Every bit from the old size to the end of the last word takes the
    // value, so that spare bits from before never show through.
    uint32 w = old_bits / 32;
    if (old_bits % 32 != 0) {
      // Growing from 5 to 10 bits with false gives the mask 0xFFFFFFE0: bits 0-4 stay and bits
      // 5-31 are cleared.
      const uint32 mask = ~0u << (old_bits % 32);
      owned_[w] = value ? (owned_[w] | mask) : (owned_[w] & ~mask);
      ++w;
    }
    std::fill(owned_ + w, owned_ + num_words_, value ? ~0u : 0u);
  }
  num_bits_ = n;
}

void BitVector::Reserve(uint32 n) {
  if (n < num_bits_) return;
  const uint32 bits = num_bits_;
  Resize(n, false);
  num_bits_ = bits;
}

void BitVector::Append(const BitVector& other) {
  const uint32 count = other.num_bits_;
  const uint32 old_bits = num_bits_;
  // The sum is taken in 64 bits because it could wrap in 32; on overflow the vector is left
  // unchanged.
  if (static_cast<uint64>(old_bits) + count > 0xFFFFFFFFull) {
    KELVO_LOG_ERROR("Bit vector of %u bits cannot take %u more", old_bits,
                    count);
    return;
  }
  // Resize leaves bits below the old size alone, so appending a vector to
  // itself reads its original bits.
  Resize(old_bits + count, false);
  for (uint32 i = 0; i < count; ++i) {
    if (other.Get(i)) Set(old_bits + i);
  }
}

void BitVector::Set(uint32 i) {
  if (i >= num_bits_) {
    KELVO_LOG(LogFatal, "Out of range in bitvector set ( %d >= %d )",
              static_cast<int>(i), static_cast<int>(num_bits_));
  }
  EnsureOwned();
  // Bit 37, for example, is bit 5 of word 1.
  owned_[i / 32] |= 1u << (i % 32);
}

void BitVector::Reset(uint32 i) {
  assert(i < num_bits_);
  EnsureOwned();
  owned_[i / 32] &= ~(1u << (i % 32));
}

std::string BitVector::ToString() const {
  std::string text;
  if (num_words_ == 0) return text;
  text.reserve(num_bits_);
  for (uint32 i = 0; i < num_bits_; ++i) text.push_back(Get(i) ? '1' : '0');
  return text;
}

bool BitVector::operator==(const BitVector& other) const {
  return owns_data_ == other.owns_data_ && num_words_ == other.num_words_ &&
         num_bits_ == other.num_bits_ &&
         (num_words_ == 0 ||
          std::memcmp(bytes_, other.bytes_,
                      4 * static_cast<size_t>(num_words_)) == 0);
}

bool BitVector::Write(tts::FileResource* file) const {
  return stored_form::WriteValue(file, num_words_) &&
         stored_form::WriteValue(file, num_bits_) &&
         stored_form::WriteAll(file, bytes_, 4, num_words_);
}

// The bound is strict because a multiple of 32 takes an extra word: one word holds up to 31 bits,
// and 32 bits need two. The product is 64-bit since kMaxWords times 32 is 2^32.
bool BitVector::CountsAgree(uint32 num_words, uint32 num_bits) {
  if (num_words == 0) return num_bits == 0;
  return num_words <= kMaxWords &&
         num_bits < 32 * static_cast<uint64>(num_words);
}

bool BitVector::ReadCounts(tts::FileResource* file, uint32* num_words,
                           uint32* num_bits) {
  if (!stored_form::ReadValue(file, num_words) ||
      !stored_form::ReadValue(file, num_bits)) {
    KELVO_LOG_ERROR("Failed to read bit vector counts from %s",
                    file->path().c_str());
    return false;
  }
  if (!CountsAgree(*num_words, *num_bits)) {
    KELVO_LOG_ERROR("Corrupt bit vector in %s: %u words cannot hold %u bits",
                    file->path().c_str(), *num_words, *num_bits);
    return false;
  }
  return stored_form::HasBytes(file, 4 * static_cast<uint64>(*num_words),
                               "bit vector");
}

bool BitVector::Read(tts::FileResource* file) {
  Clear();
  owns_data_ = true;
  uint32 num_words;
  uint32 num_bits;
  if (!ReadCounts(file, &num_words, &num_bits)) return false;
  if (num_words > 0) {
    // Storage is taken once the words have arrived: a stream that cannot
    // tell its size has not had the count checked.
    std::vector<uint32> words;
    if (!stored_form::ReadValues(file, num_words, &words)) {
      KELVO_LOG_ERROR("Failed to read %u bit vector words from %s", num_words,
                      file->path().c_str());
      Clear();
      return false;
    }
    Reallocate(num_words, 0);
    std::memcpy(owned_, words.data(), 4 * static_cast<size_t>(num_words));
  }
  num_bits_ = num_bits;
  return true;
}

bool BitVector::Map(tts::FileResource* file) {
  Clear();
  owns_data_ = false;
  if (!file->IsMemoryResource()) {
    KELVO_LOG_ERROR("Cannot map a bit vector from %s: not held in memory",
                    file->path().c_str());
    return false;
  }
  uint32 num_words;
  uint32 num_bits;
  if (!ReadCounts(file, &num_words, &num_bits)) return false;
  // The address is taken before Skip moves the cursor past the words.
  const char* words = file->Data();
  if (!stored_form::Skip(file, 4 * static_cast<uint64>(num_words),
                         "bit vector")) {
    return false;
  }
  bytes_ = num_words > 0 ? words : nullptr;
  num_words_ = num_words;
  num_bits_ = num_bits;
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
