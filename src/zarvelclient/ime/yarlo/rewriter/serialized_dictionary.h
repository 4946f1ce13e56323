// A small read-only dictionary in two flat blocks: 24-byte token records
// sorted by key and a serialized string array of every string they name;
// with its compiler from a tab-separated text dictionary.
#ifndef ZARVELCLIENT_IME_YARLO_REWRITER_SERIALIZED_DICTIONARY_H_
#define ZARVELCLIENT_IME_YARLO_REWRITER_SERIALIZED_DICTIONARY_H_

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/base/serialized_string_array.h"

namespace yarlo {

class SerializedDictionary {
 public:
  static constexpr int kTokenByteLength = 24;

  // One entry of the text format: key, lid, rid, cost, value, [note,
  // [extra note]], separated by tabs.
  struct TextEntry {
    std::string key;
    std::string value;
    uint16_t lid = 0;
    uint16_t rid = 0;
    int16_t cost = 0;
    std::string note;
    std::string extra_note;
  };
  // Parses one line; false with a description in `error` when it has fewer
  // than five fields or a number that does not convert.
  static bool ParseLine(StringPiece line, TextEntry* entry, std::string* error);

  class iterator {
   public:
    iterator(const char* ptr, const SerializedStringArray* strings)
        : ptr_(ptr), strings_(strings) {}
    StringPiece key() const { return (*strings_)[Word(0)]; }
    StringPiece value() const { return (*strings_)[Word(4)]; }
    StringPiece note() const { return (*strings_)[Word(8)]; }
    StringPiece extra_note() const { return (*strings_)[Word(12)]; }
    uint16_t lid() const { return Half(16); }
    uint16_t rid() const { return Half(18); }
    int16_t cost() const { return static_cast<int16_t>(Half(20)); }
    iterator& operator++() {
      ptr_ += kTokenByteLength;
      return *this;
    }
    bool operator==(const iterator& o) const { return ptr_ == o.ptr_; }
    bool operator!=(const iterator& o) const { return ptr_ != o.ptr_; }
    const char* ptr() const { return ptr_; }

   private:
    uint32_t Word(int offset) const {
      uint32_t v;
      std::memcpy(&v, ptr_ + offset, 4);
      return v;
    }
    uint16_t Half(int offset) const {
      uint16_t v;
      std::memcpy(&v, ptr_ + offset, 2);
      return v;
    }
    const char* ptr_;
    const SerializedStringArray* strings_;
  };

  // Both blocks must outlive the dictionary and pass VerifyData (the
  // process ends otherwise).
  SerializedDictionary(StringPiece token_array, StringPiece string_array_data);
  ~SerializedDictionary() = default;

  iterator begin() const { return iterator(token_array_.data(), &strings_); }
  iterator end() const {
    return iterator(token_array_.data() + token_array_.size(), &strings_);
  }
  std::pair<iterator, iterator> equal_range(StringPiece key) const;

  static bool VerifyData(StringPiece token_array,
                         StringPiece string_array_data);

  // Compiles the text dictionary read from `input` into the two blocks,
  // whose memory the buffers take over. False, with an error record naming
  // the line, when a line is malformed.
  static bool Compile(std::istream* input,
                      std::unique_ptr<uint32_t[]>* token_array_buffer,
                      std::unique_ptr<uint32_t[]>* string_array_buffer,
                      std::pair<StringPiece, StringPiece>* blocks);
  static bool CompileToFiles(const std::string& input_path,
                             const std::string& token_array_path,
                             const std::string& string_array_path);

 private:
  StringPiece token_array_;
  SerializedStringArray strings_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_REWRITER_SERIALIZED_DICTIONARY_H_
