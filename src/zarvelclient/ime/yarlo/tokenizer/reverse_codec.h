// The system dictionary's formats as the tokenizer stores them: kana take
// one byte and the common kanji two in keys, readings swap code points with
// ASCII so that kana take one byte, and token records are 4 to 9 bytes.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_REVERSE_CODEC_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_REVERSE_CODEC_H_

#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/dictionary/system/codec_interface.h"

namespace yarlo {
namespace tokenizer {

class ReverseDictionaryCodec
    : public dictionary::SystemDictionaryCodecInterface {
 public:
  ReverseDictionaryCodec() = default;
  ~ReverseDictionaryCodec() override = default;

  std::string GetKeySectionName() const override { return "key"; }
  std::string GetValueSectionName() const override { return "value"; }
  std::string GetTokensSectionName() const override { return "tokens"; }
  std::string GetFrequentPosSectionName() const override { return "freq_pos"; }
  void EncodeValue(StringPiece src, std::string* dst) const override;
  void DecodeValue(StringPiece src, std::string* dst) const override;
  void EncodeKey(StringPiece src, std::string* dst) const override;
  void DecodeKey(StringPiece src, std::string* dst) const override;
  int GetEncodedKeyLength(StringPiece src) const override;
  int GetDecodedKeyLength(StringPiece src) const override;
  void EncodeTokens(const std::vector<dictionary::TokenInfo>& tokens,
                    std::string* output) const override;
  void DecodeTokens(const uint8_t* ptr,
                    std::vector<dictionary::TokenInfo>* tokens,
                    std::vector<std::unique_ptr<Token>>* owned) const override;
  bool DecodeToken(const uint8_t* ptr, dictionary::TokenInfo* token_info,
                   int* read_bytes) const override;
  bool ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                 int* read_bytes) const override;
  uint8_t GetTokensTerminationFlag() const override { return 0xFF; }

  // Byte length of the record at `ptr`, or -1 when it does not fit in
  // `available` bytes. Lets a reader check records before decoding them.
  static int RecordLength(const uint8_t* ptr, int available);

 private:
  void EncodeToken(const std::vector<dictionary::TokenInfo>& tokens, int index,
                   std::string* output) const;
};

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_REVERSE_CODEC_H_
