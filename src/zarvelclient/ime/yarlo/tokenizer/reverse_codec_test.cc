#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace tokenizer {
namespace {

using dictionary::TokenInfo;

std::string Utf8(char32 c) {
  std::string s;
  Util::AppendCodePointAsUtf8(c, &s);
  return s;
}

TEST(ReverseDictionaryCodecTest, KeyUnits) {
  const struct {
    char32 c;
    std::string encoded;
  } cases[] = {
      {0x3042, "\x02"},
      {0x30A2, "\x56"},
      {0x30FC, "\xB0"},
      {0x3094, "\x54"},
      {0x3095, "\xFE\x30\x95"},
      {0x41, "\xFC\x41"},
      {0x4E00, "\xFD\x4E"},
      {0x4E01, "\xB1\x01"},
      {0x97FF, "\xFA\xFF"},
      {0x9801, "\xFE\x98\x01"},
      {0x10000, "\xFF\xC1"},
      {0x1F600, "\xFF\x41\xF6"},
      {0x20B9F, "\xFF\x02\x0B\x9F"},
  };
  const ReverseDictionaryCodec codec;
  std::string text;
  for (const auto& c : cases) {
    std::string encoded;
    codec.EncodeKey(Utf8(c.c), &encoded);
    EXPECT_EQ(c.encoded, encoded) << std::hex << c.c;
    EXPECT_EQ(static_cast<int>(encoded.size()),
              codec.GetEncodedKeyLength(Utf8(c.c)));
    text += Utf8(c.c);
  }
  std::string encoded, decoded;
  codec.EncodeKey(text, &encoded);
  EXPECT_EQ(static_cast<int>(encoded.size()), codec.GetEncodedKeyLength(text));
  codec.DecodeKey(encoded, &decoded);
  EXPECT_EQ(text, decoded);
  EXPECT_EQ(static_cast<int>(text.size()), codec.GetDecodedKeyLength(encoded));
}

TEST(ReverseDictionaryCodecTest, DecodingCutUnitsStaysInside) {
  const ReverseDictionaryCodec codec;
  for (const std::string& bytes :
       {std::string("\x02\xB1"), std::string("\xFE\x30"), std::string("\xFF"),
        std::string("\xFF\x02\x0B"), std::string("\x00\x02", 2)}) {
    std::string decoded;
    codec.DecodeKey(bytes, &decoded);
    EXPECT_EQ(decoded.empty() ? "" : "あ", decoded);
  }
}

TEST(ReverseDictionaryCodecTest, ValueMappingIsItsOwnInverse) {
  const ReverseDictionaryCodec codec;
  const struct {
    char32 from, to;
  } cases[] = {{0x61, 0x3071}, {0x3071, 0x61}, {0x7E, 0x308E},
               {0x25, 0xFF5E}, {0x21, 0x21},   {0x35, 0x35}};
  for (const auto& c : cases) {
    std::string out;
    codec.EncodeValue(Utf8(c.from), &out);
    EXPECT_EQ(Utf8(c.to), out);
  }
  const std::string text = "とうきょう Tokyo #1";
  std::string once, twice;
  codec.EncodeValue(text, &once);
  codec.DecodeValue(once, &twice);
  EXPECT_EQ(text, twice);
  // A NUL restored from an image is dropped, not fatal.
  std::string decoded;
  codec.DecodeValue(StringPiece("a\0b", 3), &decoded);
  EXPECT_EQ(Utf8(0x3071) + Utf8(0x3072), decoded);
}

TEST(ReverseDictionaryCodecTest, TokenRecords) {
  const ReverseDictionaryCodec codec;
  Token t1, t2, t3;
  t1.cost = 0x7FFF;
  t1.lid = t1.rid = 5;
  t2.cost = 0x1234;
  t2.lid = 0xFFF;
  t2.rid = 0x123;
  t3.cost = 7;
  std::vector<TokenInfo> infos = {TokenInfo(&t1), TokenInfo(&t2),
                                  TokenInfo(&t3)};
  for (TokenInfo& info : infos) info.Clear();
  infos[0].cost_type = TokenInfo::kSmallCost;
  infos[0].id_in_value_trie = 5;
  infos[1].id_in_value_trie = 0x10000;
  infos[1].accent_encoding_type = TokenInfo::kAccentInToken;
  infos[1].accent_type = 2;
  infos[2].pos_type = TokenInfo::kSameAsPrevPos;
  infos[2].id_in_value_trie = 0xFFFFFF;
  std::string out;
  codec.EncodeTokens(infos, &out);
  // Small cost, same ids, 2-byte value id, no accent: 0x68 then 5 bytes.
  EXPECT_EQ(std::string("\x68\xFF\x05\x00\x05\x00", 6), out.substr(0, 6));
  // Two ids packed into 3 bytes, 3-byte value id, accent 2.
  EXPECT_EQ(std::string("\x12\x12\x34\xFF\x3F\x12\x00\x00\x01", 9),
            out.substr(6, 9));
  // Same ids as before, last token.
  EXPECT_EQ(std::string("\xB8\x00\x07\xFF\xFF\xFF", 6), out.substr(15));

  const uint8_t* p = reinterpret_cast<const uint8_t*>(out.data());
  std::vector<TokenInfo> decoded;
  std::vector<std::unique_ptr<Token>> owned;
  codec.DecodeTokens(p, &decoded, &owned);
  ASSERT_EQ(3u, decoded.size());
  EXPECT_EQ(0x7F00, decoded[0].token->cost);
  EXPECT_EQ(5u, decoded[0].token->lid);
  EXPECT_EQ(5, decoded[0].id_in_value_trie);
  EXPECT_EQ(0xFFFu, decoded[1].token->lid);
  EXPECT_EQ(0x123u, decoded[1].token->rid);
  EXPECT_EQ(TokenInfo::kAccentInToken, decoded[1].accent_encoding_type);
  EXPECT_EQ(2, decoded[1].accent_type);
  EXPECT_EQ(0x10000, decoded[1].id_in_value_trie);
  EXPECT_EQ(TokenInfo::kSameAsPrevPos, decoded[2].pos_type);
  EXPECT_EQ(0xFFFFFF, decoded[2].id_in_value_trie);
  EXPECT_EQ(6, ReverseDictionaryCodec::RecordLength(p, 6));
  EXPECT_EQ(-1, ReverseDictionaryCodec::RecordLength(p + 6, 8));
}

TEST(ReverseDictionaryCodecDeathTest, EncoderRefusesWhatTheFormatCannotHold) {
  const ReverseDictionaryCodec codec;
  Token token;
  std::vector<TokenInfo> infos = {TokenInfo(&token)};
  infos[0].Clear();
  std::string out;
  infos[0].pos_type = TokenInfo::kSameAsPrevPos;
  EXPECT_DEATH(codec.EncodeTokens(infos, &out), "First token cannot");
  infos[0].pos_type = TokenInfo::kDefaultPos;
  token.cost = 0x8000;
  EXPECT_DEATH(codec.EncodeTokens(infos, &out), "kCostMax");
  token.cost = 0;
  infos[0].id_in_value_trie = 0x1000000;
  EXPECT_DEATH(codec.EncodeTokens(infos, &out), "Too large word trie");
}

}  // namespace
}  // namespace tokenizer
}  // namespace yarlo
