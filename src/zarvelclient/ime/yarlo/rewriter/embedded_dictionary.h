// A read-only dictionary over two static tables built into the program from
// generated source text, and the generator of that text.
#ifndef ZARVELCLIENT_IME_YARLO_REWRITER_EMBEDDED_DICTIONARY_H_
#define ZARVELCLIENT_IME_YARLO_REWRITER_EMBEDDED_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace yarlo {

class EmbeddedDictionary {
 public:
  struct Value {
    const char* value;
    const char* note;
    const char* extra_note;
    uint16_t lid;
    uint16_t rid;
    int16_t cost;
  };
  struct Token {
    const char* key;
    const Value* value;
    size_t value_size;
  };

  // `token` holds `size` keys in byte order followed by the terminator
  // token that covers every value.
  EmbeddedDictionary(const Token* token, size_t size);
  virtual ~EmbeddedDictionary();

  const Token* Lookup(const std::string& key) const;
  const Token* AllValuesToken() const { return token_ + size_; }

  // Writes the tables of the text dictionary read from `input` as source
  // text named after `name`. False, with an error record naming the line,
  // when a line is malformed.
  static bool Compile(const std::string& name, std::istream* input,
                      std::ostream* output);
  static bool Compile(const std::string& name, const std::string& input_path,
                      const std::string& output_path);

 private:
  const Token* token_;
  size_t size_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_REWRITER_EMBEDDED_DICTIONARY_H_
