// Opens arbitrary bytes as a system dictionary image and, when they are
// accepted, looks up a few texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/tokenizer/dictionary.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace {

// Adds up value sizes and ids so that the contents of each reported token are really read. It
// answers LOOKUP_CONTINUE throughout, so no match is skipped.
class Collector : public yarlo::tokenizer::Dictionary::Callback {
 public:
  ResultType OnKey(StringPiece) override { return LOOKUP_CONTINUE; }
  ResultType OnToken(StringPiece, const yarlo::Token& token) override {
    total_ += token.value.size() + token.lid + token.rid;
    return LOOKUP_CONTINUE;
  }

 private:
  size_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint32_t> words(size / 4 + 1);
  if (size > 0) std::memcpy(words.data(), data, size);
  // The dictionary keeps a pointer to the codec, so the codec is declared first and destroyed
  // last.
  const yarlo::tokenizer::ReverseDictionaryCodec codec;
  yarlo::tokenizer::Dictionary dictionary;
  if (!dictionary.OpenFromImage(&codec,
                                reinterpret_cast<const char*>(words.data()),
                                static_cast<int>(size))) {
    return 0;
  }
  Collector collector;
  // The first three texts extend one another and follow one trie path. The next two have
  // multi-byte characters, and the last is a byte that cannot occur in valid UTF-8.
  for (const char* text : {"a", "ab", "abc", "東京都", "あめ", "\xFC"}) {
    dictionary.LookupPrefix(text, &collector);
    dictionary.LookupExact(text, &collector);
  }
  return 0;
}
