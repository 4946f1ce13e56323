/*
 * Opens a system dictionary image and answers prefix and exact lookups on it. A lookup encodes the
 * query, finds key ids in the key trie and uses each id to pick a token list, which is decoded
 * with the value trie and the frequent part-of-speech table. Lookups need a successful
 * OpenFromImage first. It ends by checking each token list once, because the decoding during a
 * lookup is given no list length and relies on that check.
 */
#include "zarvelclient/ime/yarlo/tokenizer/dictionary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/dictionary/system/token_decode_iterator.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace yarlo {
namespace tokenizer {
namespace {

const uint8_t* Bytes(const char* p) {
  return reinterpret_cast<const uint8_t*>(p);
}

}  // namespace

// file_codec_ is declared before dictionary_file_, so it already exists when the file object takes
// its address, and it is destroyed after it. Keep the members in that order.
Dictionary::Dictionary()
    : dictionary_file_(new dictionary::DictionaryFile(&file_codec_)) {}

Dictionary::~Dictionary() { dictionary_file_.reset(); }

// Opens the sections one after another and returns at the first failure. Members set before that
// point keep their new values, so look up only after a true result. The codec pointer is kept for
// lookups and must outlive this object.
bool Dictionary::OpenFromImage(
    const dictionary::SystemDictionaryCodecInterface* codec, const char* image,
    int size) {
  codec_ = codec;
  if (codec_ == nullptr) {
    LOG(ERROR) << "codec must not be nullptr";
    return false;
  }
  if (!dictionary_file_->OpenImage(image, size)) {
    LOG(ERROR) << "Failed to open a dictionary file from image";
    return false;
  }
  int len = 0;
  const char* data =
      dictionary_file_->FindSection(codec_->GetKeySectionName(), &len);
  if (data == nullptr || !key_trie_.Open(Bytes(data), len, 0, 0, 0, 0, 0)) {
    LOG(ERROR) << "Failed to open key trie image.";
    return false;
  }
  data = dictionary_file_->FindSection(codec_->GetValueSectionName(), &len);
  if (data == nullptr || !value_trie_.Open(Bytes(data), len, 0, 0, 0, 0, 0)) {
    LOG(ERROR) << "Failed to open value trie image.";
    return false;
  }
  data = dictionary_file_->FindSection(codec_->GetTokensSectionName(), &len);
  if (data == nullptr || !token_array_.Open(Bytes(data), len)) {
    LOG(ERROR) << "Failed to open token array image.";
    return false;
  }
  data =
      dictionary_file_->FindSection(codec_->GetFrequentPosSectionName(), &len);
  if (data == nullptr) {
    LOG(ERROR) << "Failed to get frequent pos section.";
    return false;
  }
  // Each entry is 32 bits wide. The division drops an incomplete last entry, so 10 bytes give 2
  // entries.
  frequent_pos_ = reinterpret_cast<const uint32_t*>(data);
  frequent_pos_size_ = len / 4;
  // This must come last, since the check uses both tries, the token array, the table size and the
  // codec.
  return CheckTokens();
}

// Walks the token list of each key record by record. RecordLength measures a record against the
// bytes left before DecodeToken, which is given no length, reads it. The walk also collects
// max_pos_id_.
bool Dictionary::CheckTokens() {
  const int num_keys = key_trie_.num_keys();
  if (!token_array_.CheckElements(num_keys)) {
    LOG(ERROR) << "Token array holds fewer than " << num_keys << " lists";
    return false;
  }
  const int num_values = value_trie_.num_keys();
  max_pos_id_ = 0;
  for (int i = 0; i < num_keys; ++i) {
    int length = 0;
    const uint8_t* p = token_array_.Get(i, &length);
    bool last = false;
    bool first = true;
    // A list ends at the record for which DecodeToken returns false, not at the end of its
    // element, so bytes after that record are not examined.
    while (!last) {
      const int n = ReverseDictionaryCodec::RecordLength(p, length);
      if (n < 0) {
        LOG(ERROR) << "Token list " << i << " runs past its element";
        return false;
      }
      Token token;
      dictionary::TokenInfo info(&token);
      info.Clear();
      int read_bytes = 0;
      last = !codec_->DecodeToken(p, &info, &read_bytes);
      // The length comes from ReverseDictionaryCodec but the decoding from codec_. Both must
      // agree, or the next step of p would land inside a record.
      if (read_bytes != n) {
        LOG(ERROR) << "Token list " << i << " has a record of another format";
        return false;
      }
      if (info.value_type != dictionary::TokenInfo::kValueFromTrie ||
          info.id_in_value_trie < 0 || info.id_in_value_trie >= num_values) {
        LOG(ERROR) << "Token list " << i << ": value id "
                   << info.id_in_value_trie << " outside the value trie ("
                   << num_values << " values)";
        return false;
      }
      if (info.pos_type == dictionary::TokenInfo::kFrequentPos) {
        if (info.frequent_pos_index >= frequent_pos_size_) {
          LOG(ERROR) << "Token list " << i << ": frequent_pos_index "
                     << info.frequent_pos_index << " outside the table ("
                     << frequent_pos_size_ << " entries)";
          return false;
        }
        // The upper and lower 16 bits are the two part-of-speech ids. For example, (18 << 16) | 52
        // raises the maximum to at least 52.
        uint32_t entry;
        std::memcpy(&entry, frequent_pos_ + info.frequent_pos_index, 4);
        max_pos_id_ = std::max({max_pos_id_, entry >> 16, entry & 0xFFFF});
      } else if (info.pos_type == dictionary::TokenInfo::kDefaultPos) {
        max_pos_id_ = std::max({max_pos_id_, token.lid, token.rid});
      } else if (first) {
        // The first token of a key has no previous token to copy from; it
        // gets ids 0.
      }
      first = false;
      p += n;
      length -= n;
    }
  }
  return true;
}

// LOOKUP_STOP gives false in either mode. LOOKUP_NEXT_KEY skips the remaining tokens of this key
// and gives false only with stop_unless_continue, so LookupPrefix, which passes false, goes on to
// longer keys.
bool Dictionary::ReportTokens(StringPiece key, int key_id, Callback* callback,
                              bool stop_unless_continue) const {
  int length = 0;
  const uint8_t* list = token_array_.Get(key_id, &length);
  for (dictionary::TokenDecodeIterator iter(codec_, &value_trie_, frequent_pos_,
                                            key, list);
       !iter.Done(); iter.Next()) {
    const Callback::ResultType result = callback->OnToken(key, iter.Get());
    if (result == Callback::LOOKUP_STOP) return false;
    if (result == Callback::LOOKUP_NEXT_KEY) {
      return !stop_unless_continue;
    }
  }
  return true;
}

// Follows the encoded query down the key trie one byte at a time, and each terminal node on the
// way is a candidate key. Keys are thus reported shortest first: with keys "a", "ab" and "abc",
// the query "abd" reports "a" and "ab" and ends at "d".
void Dictionary::LookupPrefix(StringPiece query, Callback* callback) const {
  // No key is longer than kMaxLoudsKeyLength encoded bytes, and every
  // character takes at least one: only the query's first characters can
  // match, so only they are encoded (a long text is not encoded again at
  // every position).
  constexpr int kMaxQueryBytes = 4 * (kMaxLoudsKeyLength + 1);
  std::string encoded;
  codec_->EncodeKey(
      StringPiece(query.data(), std::min(query.size(), kMaxQueryBytes)),
      &encoded);
  LoudsTrie::Cursor cursor;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (!key_trie_.FindChild(static_cast<uint8_t>(encoded[i]), &cursor)) {
      return;
    }
    if (!key_trie_.IsTerminal(cursor)) continue;
    // The trie works on encoded bytes, while callbacks get a piece of the original query, so the
    // matched length is converted back to query bytes.
    const int decoded_length = codec_->GetDecodedKeyLength(
        StringPiece(encoded.data(), static_cast<int>(i + 1)));
    const StringPiece key(query.data(), std::min(decoded_length, query.size()));
    // An image's key may end inside a character's code: only the code of
    // whole characters of the query is a key of it. (A key of no
    // characters would be a word of no length, which a lattice would take
    // at every position, over and over.)
    if (key.empty() ||
        codec_->GetEncodedKeyLength(key) != static_cast<int>(i + 1)) {
      continue;
    }
    const Callback::ResultType result = callback->OnKey(key);
    if (result == Callback::LOOKUP_STOP) return;
    // Only the tokens of this key are skipped; the walk continues with longer keys.
    if (result == Callback::LOOKUP_NEXT_KEY) continue;
    const int key_id = key_trie_.GetKeyIdOfTerminalNode(cursor);
    if (!ReportTokens(key, key_id, callback, false)) return;
  }
}

// Reports a key only if the whole query is one. There is no further key to move to, so
// LOOKUP_NEXT_KEY ends the lookup just as LOOKUP_STOP does, and the result of ReportTokens is not
// needed.
void Dictionary::LookupExact(StringPiece query, Callback* callback) const {
  std::string encoded;
  codec_->EncodeKey(query, &encoded);
  const int key_id = key_trie_.LookUpKeyId(encoded);
  if (key_id < 0) return;
  if (callback->OnKey(query) != Callback::LOOKUP_CONTINUE) return;
  ReportTokens(query, key_id, callback, true);
}

}  // namespace tokenizer
}  // namespace yarlo
