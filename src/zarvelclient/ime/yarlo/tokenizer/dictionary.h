// The tokenizer's system dictionary over the dictionary chunk of a data-set
// image: key and value tries, per-key token lists and the frequent
// part-of-speech table.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_DICTIONARY_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_DICTIONARY_H_

#include <cstdint>
#include <memory>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"
#include "zarvelclient/ime/yarlo/dictionary/file/dictionary_file.h"
#include "zarvelclient/ime/yarlo/dictionary/system/codec_interface.h"
#include "zarvelclient/ime/yarlo/dictionary/token.h"
#include "zarvelclient/ime/yarlo/storage/louds/bit_vector_based_array.h"
#include "zarvelclient/ime/yarlo/storage/louds/louds_trie.h"

namespace yarlo {
namespace tokenizer {

class Dictionary {
 public:
  class Callback {
   public:
    enum ResultType {
      LOOKUP_STOP = 0,
      LOOKUP_NEXT_KEY = 1,
      LOOKUP_CONTINUE = 2,
    };
    virtual ~Callback() = default;
    virtual ResultType OnKey(StringPiece key) = 0;
    virtual ResultType OnToken(StringPiece key, const Token& token) = 0;
  };

  Dictionary();
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Opens every section of the dictionary-file image and checks every
  // token list: records inside their element, value ids inside the value
  // trie, frequent part-of-speech indexes inside their table. The codec is
  // not owned.
  bool OpenFromImage(const dictionary::SystemDictionaryCodecInterface* codec,
                     const char* image, int size);

  void LookupPrefix(StringPiece query, Callback* callback) const;
  void LookupExact(StringPiece query, Callback* callback) const;

  // The largest part-of-speech id that a token of the dictionary carries
  // (after OpenFromImage succeeded).
  uint32_t max_pos_id() const { return max_pos_id_; }

 private:
  bool CheckTokens();
  // Reports the tokens of key `key_id`; false when the lookup is to stop.
  bool ReportTokens(StringPiece key, int key_id, Callback* callback,
                    bool stop_unless_continue) const;

  LoudsTrie key_trie_;
  LoudsTrie value_trie_;
  BitVectorBasedArray token_array_;
  const uint32_t* frequent_pos_ = nullptr;
  int frequent_pos_size_ = 0;
  const dictionary::SystemDictionaryCodecInterface* codec_ = nullptr;
  dictionary::DictionaryFileCodec file_codec_;
  std::unique_ptr<dictionary::DictionaryFile> dictionary_file_;
  uint32_t max_pos_id_ = 0;
};

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_DICTIONARY_H_
