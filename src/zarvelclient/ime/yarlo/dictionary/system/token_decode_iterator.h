// Walks the encoded token list of one key, one token at a time, into one
// reused token.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_TOKEN_DECODE_ITERATOR_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_TOKEN_DECODE_ITERATOR_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/base/util.h"
#include "zarvelclient/ime/yarlo/dictionary/system/codec_interface.h"
#include "zarvelclient/ime/yarlo/storage/louds/louds_trie.h"

namespace yarlo {
namespace dictionary {

// Decodes the first token in the constructor, so a caller tests Done, reads Get or GetTokenInfo,
// then calls Next. Each decoding step hands the bytes at ptr_ to the codec, moves on by the count
// it reports, and completes the token from the trie, the key or the frequent_pos table. Token and
// info are overwritten in place, so a reference from Get shows the next token after Next.
class TokenDecodeIterator {
 public:
  TokenDecodeIterator(const SystemDictionaryCodecInterface* codec,
                      const LoudsTrie* value_trie, const uint32_t* frequent_pos,
                      StringPiece key, const uint8_t* ptr)
      : codec_(codec),
        value_trie_(value_trie),
        frequent_pos_(frequent_pos),
        key_(key),
        state_(HAS_MORE),
        ptr_(ptr),
        token_info_(&token_) {
    token_info_.Clear();
    token_.key.assign(key.data(), key.size());
    NextInternal();
  }

  const Token& Get() const { return token_; }
  const TokenInfo& GetTokenInfo() const { return token_info_; }
  bool Done() const { return state_ == DONE; }
  void Next() {
    // The last token stays readable until one more Next. With two tokens, the constructor decodes
    // the first, Next the second, and another Next sets DONE; calling Next after that ends the
    // process.
    if (state_ == LAST_TOKEN_DECODED) {
      state_ = DONE;
      return;
    }
    CHECK(state_ != DONE);
    NextInternal();
  }

 private:
  enum State { HAS_MORE = 0, LAST_TOKEN_DECODED = 1, DONE = 2 };

  void NextInternal() {
    // Saved before Clear, because kSameAsPrevValue below still needs it.
    const int prev_id_in_value_trie = token_info_.id_in_value_trie;
    token_info_.Clear();
    token_info_.token = &token_;
    token_.attributes = 0;
    int read_bytes = 0;
    // A false result marks this token as the last one; it is still completed below like the
    // others.
    if (!codec_->DecodeToken(ptr_, &token_info_, &read_bytes)) {
      state_ = LAST_TOKEN_DECODED;
    }
    ptr_ += read_bytes;
    switch (token_info_.value_type) {
      case TokenInfo::kValueFromTrie:
        // The token is reused and LookupValue returns without writing for a negative id, so the
        // old value must go first.
        token_.value.clear();
        LookupValue(token_info_.id_in_value_trie, &token_.value);
        break;
      case TokenInfo::kSameAsPrevValue:
        CHECK(prev_id_in_value_trie != -1);
        token_info_.id_in_value_trie = prev_id_in_value_trie;
        break;
      case TokenInfo::kValueIsKey:
        token_.value = token_.key;
        break;
      case TokenInfo::kValueIsKatakanaKey:
        // The key is converted once, at the first token that needs it, and the result serves later
        // ones.
        if (!key_.empty() && katakana_key_.empty()) {
          Util::HiraganaToKatakana(key_, &katakana_key_);
        }
        token_.value = katakana_key_;
        break;
      default:
        LOG(FATAL) << "unknown value_type: " << token_info_.value_type;
    }
    if (token_info_.accent_encoding_type == TokenInfo::kAccentInToken) {
      token_.value += "_" + std::to_string(token_info_.accent_type);
    }
    if (token_info_.pos_type == TokenInfo::kFrequentPos) {
      uint32_t entry;
      // An entry packs both ids: 0x00010002 gives lid 1 and rid 2.
      std::memcpy(&entry, frequent_pos_ + token_info_.frequent_pos_index, 4);
      token_.lid = entry >> 16;
      token_.rid = entry & 0xFFFF;
    }
  }

  void LookupValue(int id, std::string* value) const {
    if (id < 0) return;
    char buffer[kMaxLoudsKeyLength + 1];
    const StringPiece encoded = value_trie_->RestoreKey(
        value_trie_->GetTerminalNodeFromKeyId(id), buffer);
    codec_->DecodeValue(encoded, value);
  }

  const SystemDictionaryCodecInterface* codec_;
  const LoudsTrie* value_trie_;
  const uint32_t* frequent_pos_;
  // A view of the caller's bytes, which must stay alive while iterating; token_.key is a copy.
  StringPiece key_;
  std::string katakana_key_;
  State state_;
  const uint8_t* ptr_;
  Token token_;
  TokenInfo token_info_;
};

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_SYSTEM_TOKEN_DECODE_ITERATOR_H_
