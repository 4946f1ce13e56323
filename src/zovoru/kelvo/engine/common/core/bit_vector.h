// A packed, growable array of flags with a binary stored form.
//
// Bit i is bit (i mod 32), counted from the least significant, of word
// (i div 32). A vector of n > 0 bits holds n div 32 + 1 words (one more than
// needed when n is a multiple of 32); the bits of the words beyond the size
// (spare bits) are part of the value: they take part in equality and are
// stored.
//
// Stored form (little-endian): word count (uint32), bit count (uint32), then
// the words (uint32 each, spare bits included).
//
// A vector either owns its words or reads them in place from the memory of
// a memory-backed resource (Map). A mapped vector must not outlive that
// memory; it never writes into it: the first change makes it copy its words
// and own them.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_BIT_VECTOR_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_BIT_VECTOR_H_

#include <cassert>
#include <cstring>
#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class BitVector {
 public:
  // A handle on one bit: reads as the bit, assigning sets or clears it.
  class BitReference {
   public:
    BitReference(uint32 index, BitVector* vector)
        : index_(index), vector_(vector) {}
    BitReference(const BitReference& other) = default;

    operator bool() const { return vector_->Get(index_); }
    BitReference& operator=(bool value) {
      if (value) {
        vector_->Set(index_);
      } else {
        vector_->Reset(index_);
      }
      return *this;
    }
    // Assigns the other reference's bit, as v[i] = v[j] reads.
    BitReference& operator=(const BitReference& other) {
      return *this = static_cast<bool>(other);
    }

    uint32 index() const { return index_; }

   private:
    uint32 index_;
    BitVector* vector_;
  };

  // Empty, owning, no words.
  BitVector();
  // n bits; every bit of every word, spare bits included, equal to value.
  // n = 0 gives an empty vector without words.
  BitVector(uint32 n, bool value);
  // One bit per '0' or '1' of the text, in text order; other characters are
  // skipped.
  explicit BitVector(const std::string& text);
  // An owning copy.
  BitVector(const BitVector& other);
  BitVector& operator=(const BitVector& other);
  virtual ~BitVector();

  // Frees owned words; no words, 0 bits.
  void Clear();

  // Makes the size n. Word storage changes to n div 32 + 1 words when that
  // differs; when growing, every bit from the old size to the end of the
  // last word takes `value`. Shrinking leaves the bits beyond the new size
  // as they were.
  void Resize(uint32 n, bool value);
  // Makes the word storage that of n bits without changing the size. An n
  // below the size is ignored.
  void Reserve(uint32 n);
  // Appends the other vector's bits (which may be this vector's own).
  void Append(const BitVector& other);

  // Sets bit i; i at or beyond the size ends the process.
  void Set(uint32 i);
  // Clears bit i; i must be below the size.
  void Reset(uint32 i);
  // Bit i; i must be below the size.
  bool Get(uint32 i) const {
    assert(i < num_bits_);
    return (Word(i / 32) >> (i % 32)) & 1;
  }
  BitReference operator[](uint32 i) { return BitReference(i, this); }
  bool operator[](uint32 i) const { return Get(i); }

  // '1' or '0' per bit, bit 0 first.
  std::string ToString() const;

  // Equal ownership, word and bit counts and words (spare bits included):
  // a mapped vector never equals an owning one.
  bool operator==(const BitVector& other) const;
  bool operator!=(const BitVector& other) const { return !(*this == other); }

  // Writes the stored form; true when all of it was written.
  bool Write(tts::FileResource* file) const;
  // Bytes that Write produces: 8 + 4 x word count.
  uint32 SerializedSize() const { return 8 + 4 * num_words_; }
  // Reads a stored form into owned words. False, leaving the vector empty,
  // when the form is truncated or its counts disagree.
  bool Read(tts::FileResource* file);
  // Takes a stored form in place from a memory-backed resource and moves the
  // cursor past it. False, leaving the vector empty, on any other kind of
  // resource or when the form is truncated or its counts disagree.
  bool Map(tts::FileResource* file);

  uint32 size() const { return num_bits_; }
  uint32 num_words() const { return num_words_; }
  bool owns_data() const { return owns_data_; }
  // Word w (w below num_words()), read safely from any alignment.
  uint32 Word(uint32 w) const {
    assert(w < num_words_);
    uint32 word;
    std::memcpy(&word, bytes_ + 4 * static_cast<size_t>(w), 4);
    return word;
  }

  // Largest word count any size can need: (2^32 - 1) div 32 + 1.
  static constexpr uint32 kMaxWords = 0x8000000;

 protected:
  // True when a stored form with these counts describes a vector whose
  // words hold all its bits.
  static bool CountsAgree(uint32 num_words, uint32 num_bits);

  // Copies mapped words into owned ones before the first change.
  void EnsureOwned();
  // Reads the two counts of a stored form and checks them and the bytes
  // that must follow. Logs and returns false when they are unusable.
  static bool ReadCounts(tts::FileResource* file, uint32* num_words,
                         uint32* num_bits);

 private:
  // Replaces the words by `count` owned words, the first ones copied from
  // the current words and the rest filled with `fill`.
  void Reallocate(uint32 count, uint32 fill);

  bool owns_data_ = true;
  // Owned words, or null when there are none or they are mapped.
  uint32* owned_ = nullptr;
  // The bytes of the words, owned or mapped; null without words.
  const char* bytes_ = nullptr;
  uint32 num_words_ = 0;
  uint32 num_bits_ = 0;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_BIT_VECTOR_H_
