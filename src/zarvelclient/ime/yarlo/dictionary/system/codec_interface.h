// The byte formats of the system dictionary: section names, key and value
// encodings and token records.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_CODEC_INTERFACE_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_CODEC_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/dictionary/token.h"

namespace yarlo {
namespace dictionary {

// The record through which the dictionary and its codec exchange a token.
struct TokenInfo {
  enum PosType { kDefaultPos = 0, kFrequentPos = 1, kSameAsPrevPos = 2 };
  enum ValueType {
    kValueFromTrie = 0,
    kSameAsPrevValue = 1,
    kValueIsKey = 2,
    kValueIsKatakanaKey = 3,
  };
  enum CostType { kDefaultCost = 0, kSmallCost = 1 };
  enum AccentEncodingType { kAccentNotInToken = 0, kAccentInToken = 1 };

  explicit TokenInfo(Token* t) : token(t) {}
  void Clear() {
    id_in_value_trie = -1;
    frequent_pos_index = -1;
    pos_type = kDefaultPos;
    value_type = kValueFromTrie;
    cost_type = kDefaultCost;
    accent_encoding_type = kAccentNotInToken;
    accent_type = -1;
  }

  Token* token;
  int32_t id_in_value_trie = -1;
  int32_t frequent_pos_index = -1;
  int32_t pos_type = kDefaultPos;
  int32_t value_type = kValueFromTrie;
  int32_t cost_type = kDefaultCost;
  int32_t accent_encoding_type = kAccentNotInToken;
  int32_t accent_type = -1;
};

class SystemDictionaryCodecInterface {
 public:
  virtual ~SystemDictionaryCodecInterface() = default;
  virtual std::string GetKeySectionName() const = 0;
  virtual std::string GetValueSectionName() const = 0;
  virtual std::string GetTokensSectionName() const = 0;
  virtual std::string GetFrequentPosSectionName() const = 0;
  virtual void EncodeValue(StringPiece src, std::string* dst) const = 0;
  virtual void DecodeValue(StringPiece src, std::string* dst) const = 0;
  virtual void EncodeKey(StringPiece src, std::string* dst) const = 0;
  virtual void DecodeKey(StringPiece src, std::string* dst) const = 0;
  virtual int GetEncodedKeyLength(StringPiece src) const = 0;
  virtual int GetDecodedKeyLength(StringPiece src) const = 0;
  virtual void EncodeTokens(const std::vector<TokenInfo>& tokens,
                            std::string* output) const = 0;
  // Appends the tokens of one list; each element's token is owned by
  // `owned`.
  virtual void DecodeTokens(
      const uint8_t* ptr, std::vector<TokenInfo>* tokens,
      std::vector<std::unique_ptr<Token>>* owned) const = 0;
  // Decodes one record; true when more tokens of the same key follow.
  virtual bool DecodeToken(const uint8_t* ptr, TokenInfo* token_info,
                           int* read_bytes) const = 0;
  virtual bool ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                         int* read_bytes) const = 0;
  virtual uint8_t GetTokensTerminationFlag() const = 0;
};

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_CODEC_INTERFACE_H_
