#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace tokenizer {
namespace {

using dictionary::TokenInfo;

constexpr uint8_t kLastTokenFlag = 0x80;
constexpr uint8_t kValueId16BitFlag = 0x40;
constexpr uint8_t kPosTypeFlagMask = 0x30;
constexpr uint8_t kFrequentPosFlag = 0x00;
constexpr uint8_t kFullPosFlag = 0x10;
constexpr uint8_t kMonoPosFlag = 0x20;
constexpr uint8_t kSameAsPrevPosFlag = 0x30;
constexpr uint8_t kNoAccentFlag = 0x08;
constexpr int kCostMax = 0x7FFF;
constexpr int kCrammedAccentMax = 7;
constexpr int kPosIdMax = 0xFFF;
constexpr uint32_t kValueIdLimit = 0xFFFFFF;

char32 MapValueCodePoint(char32 c) {
  struct Range {
    char32 lo, hi, offset;
  };
  static const Range kRanges[] = {
      {0x01, 0x1F, 0x3040}, {0x23, 0x24, 0x30D8}, {0x25, 0x25, 0xFF39},
      {0x40, 0x4F, 0x3020}, {0x50, 0x5E, 0x3040}, {0x60, 0x7F, 0x3010},
  };
  for (const Range& r : kRanges) {
    if (c < 0x80) {
      if (c >= r.lo && c <= r.hi) return c + r.offset;
    } else if (c >= r.lo + r.offset && c <= r.hi + r.offset) {
      return c - r.offset;
    }
  }
  return c;
}

void MapValue(StringPiece src, std::string* dst) {
  for (Utf8CharIterator iter(src); !iter.Done(); iter.Next()) {
    const char32 code = MapValueCodePoint(iter.Get());
    CHECK(code > 0);
    Util::AppendCodePointAsUtf8(code, dst);
  }
}

// Values come from the image: a U+0000 there (which the encoder never
// writes) is dropped rather than trusted.
void UnmapValue(StringPiece src, std::string* dst) {
  for (Utf8CharIterator iter(src); !iter.Done(); iter.Next()) {
    const char32 code = MapValueCodePoint(iter.Get());
    if (code > 0) Util::AppendCodePointAsUtf8(code, dst);
  }
}

}  // namespace

void ReverseDictionaryCodec::EncodeValue(StringPiece src,
                                         std::string* dst) const {
  MapValue(src, dst);
}

void ReverseDictionaryCodec::DecodeValue(StringPiece src,
                                         std::string* dst) const {
  UnmapValue(src, dst);
}

void ReverseDictionaryCodec::EncodeKey(StringPiece src,
                                       std::string* dst) const {
  CHECK(dst);
  for (Utf8CharIterator iter(src); !iter.Done(); iter.Next()) {
    const char32 c = iter.Get();
    if (c >= 0x3041 && c <= 0x3094) {
      dst->push_back(static_cast<char>(c - 0x3040));
    } else if (c >= 0x30A1 && c <= 0x30FC) {
      dst->push_back(static_cast<char>(c - 0x304C));
    } else if (c >= 0 && c <= 0xFF) {
      dst->push_back(static_cast<char>(0xFC));
      dst->push_back(static_cast<char>(c));
    } else if (c >= 0x100 && c <= 0xFFFF && (c & 0xFF) == 0) {
      dst->push_back(static_cast<char>(0xFD));
      dst->push_back(static_cast<char>(c >> 8));
    } else if (c >= 0x4E00 && c <= 0x97FF) {
      const int h = (c >> 8) + 0x63;
      CHECK(h <= 0xfa);
      dst->push_back(static_cast<char>(h));
      dst->push_back(static_cast<char>(c & 0xFF));
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      const int mid = (c >> 8) & 0xFF;
      const int low = c & 0xFF;
      dst->push_back(static_cast<char>(0xFF));
      dst->push_back(static_cast<char>((c >> 16) | (mid == 0 ? 0x80 : 0) |
                                       (low == 0 ? 0x40 : 0)));
      if (mid != 0) dst->push_back(static_cast<char>(mid));
      if (low != 0) dst->push_back(static_cast<char>(low));
    } else {
      CHECK(c <= 0x10ffff);
      dst->push_back(static_cast<char>(0xFE));
      dst->push_back(static_cast<char>(c >> 8));
      dst->push_back(static_cast<char>(c & 0xFF));
    }
  }
}

void ReverseDictionaryCodec::DecodeKey(StringPiece src,
                                       std::string* dst) const {
  CHECK(dst);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(src.data());
  const int size = src.size();
  int i = 0;
  // A unit cut short by the end of the bytes ends the decoding; bytes that
  // the encoder never writes (lead byte 0x00) are skipped.
  while (i < size) {
    const uint8_t b = p[i];
    const int left = size - i;
    char32 c = 0;
    int n = 1;
    if (b >= 0x01 && b <= 0x54) {
      c = 0x3040 + b;
    } else if (b >= 0x55 && b <= 0xB0) {
      c = 0x304C + b;
    } else if (b >= 0xB1 && b <= 0xFB) {
      if (left < 2) break;
      c = ((b - 0x63) << 8) | p[i + 1];
      n = 2;
    } else if (b == 0xFC) {
      if (left < 2) break;
      c = p[i + 1];
      n = 2;
    } else if (b == 0xFD) {
      if (left < 2) break;
      c = p[i + 1] << 8;
      n = 2;
    } else if (b == 0xFE) {
      if (left < 3) break;
      c = (p[i + 1] << 8) | p[i + 2];
      n = 3;
    } else if (b == 0xFF) {
      if (left < 2) break;
      const uint8_t f = p[i + 1];
      c = (f & 0x1F) << 16;
      n = 2;
      if (!(f & 0x80)) {
        if (left < n + 1) break;
        c |= p[i + n] << 8;
        n = 3;
      }
      if (!(f & 0x40)) {
        if (left < n + 1) break;
        c |= p[i + n];
        ++n;
      }
    }
    if (c != 0) Util::AppendCodePointAsUtf8(c, dst);
    i += n;
  }
}

int ReverseDictionaryCodec::GetEncodedKeyLength(StringPiece src) const {
  int length = 0;
  for (Utf8CharIterator iter(src); !iter.Done(); iter.Next()) {
    const char32 c = iter.Get();
    if ((c >= 0x3041 && c <= 0x3094) || (c >= 0x30A1 && c <= 0x30FC)) {
      length += 1;
    } else if ((c >= 0 && c <= 0xFF) ||
               (c >= 0x100 && c <= 0xFFFF && (c & 0xFF) == 0) ||
               (c >= 0x4E00 && c <= 0x97FF)) {
      length += 2;
    } else if (c >= 0x10000 && c <= 0x10FFFF) {
      length += 2 + (((c >> 8) & 0xFF) != 0) + ((c & 0xFF) != 0);
    } else {
      CHECK(c <= 0x10ffff);
      length += 3;
    }
  }
  return length;
}

int ReverseDictionaryCodec::GetDecodedKeyLength(StringPiece src) const {
  std::string decoded;
  DecodeKey(src, &decoded);
  return static_cast<int>(decoded.size());
}

void ReverseDictionaryCodec::EncodeToken(const std::vector<TokenInfo>& tokens,
                                         int index, std::string* output) const {
  CHECK(index < static_cast<int>(tokens.size()));
  const TokenInfo& token_info = tokens[index];
  const Token* token = token_info.token;
  CHECK(token);
  const uint16_t lid = static_cast<uint16_t>(token->lid);
  const uint16_t rid = static_cast<uint16_t>(token->rid);
  if (lid > kPosIdMax || rid > kPosIdMax) {
    LOG(FATAL) << "Too large pos id: lid " << lid << ", rid " << rid;
  }
  uint8_t flags;
  if (token_info.pos_type == TokenInfo::kFrequentPos) {
    flags = kFrequentPosFlag;
  } else if (token_info.pos_type == TokenInfo::kSameAsPrevPos) {
    flags = kSameAsPrevPosFlag;
  } else {
    flags = lid == rid ? kMonoPosFlag : kFullPosFlag;
  }
  if (index == 0) {
    CHECK((flags & kPosTypeFlagMask) != kSameAsPrevPosFlag)
        << "First token cannot become the SameAsPrevPos.";
  }
  if (token_info.accent_encoding_type != TokenInfo::kAccentNotInToken) {
    CHECK(token_info.accent_type <= kCrammedAccentMax);
    CHECK(token_info.accent_type >= 0);
    flags |= static_cast<uint8_t>(token_info.accent_type);
  } else {
    flags |= kNoAccentFlag;
  }
  if (index == static_cast<int>(tokens.size()) - 1) flags |= kLastTokenFlag;
  if (token_info.id_in_value_trie < 0x10000) flags |= kValueId16BitFlag;

  uint8_t buf[9];
  int offset = 0;
  buf[offset++] = flags;
  CHECK(token->cost <= kCostMax) << "Assuming cost is within 15bits.";
  if (token_info.cost_type == TokenInfo::kSmallCost) {
    buf[offset++] = static_cast<uint8_t>((token->cost >> 8) | 0x80);
  } else {
    buf[offset++] = static_cast<uint8_t>(token->cost >> 8);
    buf[offset++] = static_cast<uint8_t>(token->cost & 0xFF);
  }
  switch (flags & kPosTypeFlagMask) {
    case kFrequentPosFlag: {
      const int id = token_info.frequent_pos_index;
      CHECK(id >= 0);
      buf[offset++] = static_cast<uint8_t>(id & 0xFF);
      break;
    }
    case kMonoPosFlag:
      buf[offset++] = static_cast<uint8_t>(lid & 0xFF);
      buf[offset++] = static_cast<uint8_t>(lid >> 8);
      break;
    case kFullPosFlag:
      buf[offset++] = static_cast<uint8_t>(lid & 0xFF);
      buf[offset++] = static_cast<uint8_t>((lid >> 8) | ((rid & 0x0F) << 4));
      buf[offset++] = static_cast<uint8_t>(rid >> 4);
      break;
    default:
      break;
  }
  const uint32_t id = static_cast<uint32_t>(token_info.id_in_value_trie);
  if (id > kValueIdLimit) {
    LOG(FATAL) << "Too large word trie: ID = " << id
               << ", limit = " << kValueIdLimit;
  }
  buf[offset++] = static_cast<uint8_t>(id & 0xFF);
  buf[offset++] = static_cast<uint8_t>((id >> 8) & 0xFF);
  if (flags & kValueId16BitFlag) {
    CHECK(id <= 0xffff);
  } else {
    buf[offset++] = static_cast<uint8_t>(id >> 16);
  }
  CHECK(offset <= 9);
  output->append(reinterpret_cast<const char*>(buf), offset);
}

void ReverseDictionaryCodec::EncodeTokens(const std::vector<TokenInfo>& tokens,
                                          std::string* output) const {
  CHECK(output);
  output->clear();
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    EncodeToken(tokens, i, output);
  }
  if (!output->empty()) {
    CHECK(static_cast<uint8_t>((*output)[0]) != GetTokensTerminationFlag());
  }
}

void ReverseDictionaryCodec::DecodeTokens(
    const uint8_t* ptr, std::vector<TokenInfo>* tokens,
    std::vector<std::unique_ptr<Token>>* owned) const {
  CHECK(tokens);
  CHECK(owned);
  int offset = 0;
  while (true) {
    owned->emplace_back(new Token);
    tokens->emplace_back(owned->back().get());
    int read_bytes = 0;
    if (!DecodeToken(ptr + offset, &tokens->back(), &read_bytes)) break;
    CHECK(read_bytes > 0);
    offset += read_bytes;
  }
}

bool ReverseDictionaryCodec::DecodeToken(const uint8_t* ptr,
                                         TokenInfo* token_info,
                                         int* read_bytes) const {
  CHECK(ptr);
  CHECK(token_info);
  CHECK(read_bytes);
  const uint8_t flags = ptr[0];
  int offset = 1;
  if (!(flags & kNoAccentFlag)) {
    token_info->accent_encoding_type = TokenInfo::kAccentInToken;
    token_info->accent_type = flags & 0x07;
  } else {
    token_info->accent_encoding_type = TokenInfo::kAccentNotInToken;
  }
  Token* token = token_info->token;
  if (ptr[offset] & 0x80) {
    token->cost = (ptr[offset] & 0x7F) << 8;
    offset += 1;
  } else {
    token->cost = (ptr[offset] << 8) | ptr[offset + 1];
    offset += 2;
  }
  switch (flags & kPosTypeFlagMask) {
    case kFrequentPosFlag:
      token_info->pos_type = TokenInfo::kFrequentPos;
      token_info->frequent_pos_index = ptr[offset++];
      break;
    case kMonoPosFlag:
      token->lid = token->rid = ptr[offset] | (ptr[offset + 1] << 8);
      offset += 2;
      break;
    case kFullPosFlag:
      token->lid = ptr[offset] | ((ptr[offset + 1] & 0x0F) << 8);
      token->rid = (ptr[offset + 1] >> 4) | (ptr[offset + 2] << 4);
      offset += 3;
      break;
    default:
      token_info->pos_type = TokenInfo::kSameAsPrevPos;
      break;
  }
  token_info->value_type = TokenInfo::kValueFromTrie;
  int32_t id = ptr[offset] | (ptr[offset + 1] << 8);
  offset += 2;
  if (!(flags & kValueId16BitFlag)) id |= ptr[offset++] << 16;
  token_info->id_in_value_trie = id;
  *read_bytes = offset;
  return !(flags & kLastTokenFlag);
}

bool ReverseDictionaryCodec::ReadTokenForReverseLookup(const uint8_t*, int*,
                                                       int*) const {
  LOG(FATAL) << "ReadTokenForReverseLookup() is not supported.";
  return false;
}

int ReverseDictionaryCodec::RecordLength(const uint8_t* ptr, int available) {
  if (available < 2) return -1;
  const uint8_t flags = ptr[0];
  int length = 1 + ((ptr[1] & 0x80) ? 1 : 2);
  switch (flags & kPosTypeFlagMask) {
    case kFrequentPosFlag:
      length += 1;
      break;
    case kMonoPosFlag:
      length += 2;
      break;
    case kFullPosFlag:
      length += 3;
      break;
    default:
      break;
  }
  length += (flags & kValueId16BitFlag) ? 2 : 3;
  return length <= available ? length : -1;
}

}  // namespace tokenizer
}  // namespace yarlo
