/*
 * Exercises the table on a small hand-made set of blocks: name and id lookup, conjugation with its
 * stemming limits, and refusal of bad blocks. The fixture builds the blocks afresh for each test
 * and keeps their storage in members, because the table only points into them.
 */
#include "zarvelclient/ime/yarlo/dictionary/user_pos.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace yarlo {
namespace dictionary {
namespace {

// Strings (sorted): 0 "", 1 "か", 2 "き", 3 "く", 4 "動詞", 5 "名詞",
// 6 "短縮よみ". Records: 動詞 with three forms, 名詞 and 短縮よみ alone.
class UserPOSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strings_ = {"", "か", "き", "く", "動詞", "名詞", "短縮よみ"};
    std::vector<StringPiece> pieces(strings_.begin(), strings_.end());
    string_block_ = SerializedStringArray::BuildImage(pieces, &string_buffer_);
    // Field order is name, value suffix, key suffix, id. Rows must ascend by the first field for
    // the binary search.
    const uint16_t records[][4] = {{4, 3, 3, 10},
                                   {4, 1, 1, 11},
                                   {4, 2, 2, 12},
                                   {5, 0, 0, 20},
                                   {6, 0, 0, 30}};
    token_block_.assign(reinterpret_cast<const char*>(records),
                        sizeof(records));
    pos_.reset(new UserPOS(token_block_, string_block_));
  }

  std::vector<std::string> strings_;
  std::unique_ptr<uint32_t[]> string_buffer_;
  StringPiece string_block_;
  std::string token_block_;
  // Declared last, so it is destroyed before the storage it points into.
  std::unique_ptr<UserPOS> pos_;
};

TEST_F(UserPOSTest, NamesAndIds) {
  std::vector<std::string> names = {"old"};
  pos_->ListPOSNames(&names);
  EXPECT_THAT(names, ::testing::ElementsAre("動詞", "名詞", "短縮よみ"));
  EXPECT_TRUE(pos_->HasPOS("名詞"));
  // か is in the string array, but only as a suffix; 動 is merely the start of a name.
  EXPECT_FALSE(pos_->HasPOS("か"));
  EXPECT_FALSE(pos_->HasPOS("動"));
  EXPECT_FALSE(pos_->HasPOS("zzz"));
  uint16_t id = 99;
  EXPECT_TRUE(pos_->LookupPOSId("動詞", &id));
  EXPECT_EQ(10, id);
  id = 99;
  EXPECT_FALSE(pos_->LookupPOSId("く", &id));
  // A failed lookup must not write the id.
  EXPECT_EQ(99, id);
}

TEST_F(UserPOSTest, ConjugatedForms) {
  std::vector<UserPOS::WordToken> tokens;
  ASSERT_TRUE(pos_->BuildTokens("かく", "書く", "動詞", &tokens));
  ASSERT_EQ(3u, tokens.size());
  EXPECT_EQ("かく", tokens[0].key);
  EXPECT_EQ("書く", tokens[0].value);
  EXPECT_EQ("かか", tokens[1].key);
  EXPECT_EQ("書か", tokens[1].value);
  EXPECT_EQ("書き", tokens[2].value);
  EXPECT_EQ(12, tokens[2].pos_id);
  EXPECT_EQ(5000, tokens[2].cost);
  // No stemming when the key does not end with the base suffix, or is it.
  ASSERT_TRUE(pos_->BuildTokens("ab", "cd", "動詞", &tokens));
  EXPECT_EQ("abか", tokens[1].key);
  EXPECT_EQ("cdか", tokens[1].value);
  // The key equals the base suffix, so cutting it would leave nothing; it is kept whole and gives
  // くか.
  ASSERT_TRUE(pos_->BuildTokens("く", "く", "動詞", &tokens));
  EXPECT_EQ("くか", tokens[1].key);
  ASSERT_TRUE(pos_->BuildTokens("k", "v", "短縮よみ", &tokens));
  ASSERT_EQ(1u, tokens.size());
  EXPECT_EQ(200, tokens[0].cost);
  ASSERT_TRUE(pos_->BuildTokens("k", "v", "名詞", &tokens));
  EXPECT_EQ(5000, tokens[0].cost);
  EXPECT_FALSE(pos_->BuildTokens("", "v", "名詞", &tokens));
  // The empty key is refused before the list is cleared, so the single token of the previous call
  // remains. The unknown name below is refused after the clear.
  EXPECT_EQ(1u, tokens.size());
  EXPECT_FALSE(pos_->BuildTokens("k", "v", "名", &tokens));
  EXPECT_TRUE(tokens.empty());
}

TEST_F(UserPOSTest, BlocksThatNameMissingStringsAreRefused) {
  EXPECT_TRUE(UserPOS::VerifyData(token_block_, string_block_));
  std::string bad = token_block_;
  // Byte 2 is the low byte of the first record's second field; the valid indexes are 0 to 6.
  bad[2] = 7;  // a value suffix index past the 7 strings
  EXPECT_FALSE(UserPOS::VerifyData(bad, string_block_));
  // 41 bytes do not divide into 8-byte records.
  EXPECT_FALSE(UserPOS::VerifyData(token_block_ + "x", string_block_));
  EXPECT_FALSE(UserPOS::VerifyData(token_block_, "abc"));
  // The pattern matches the text of the failed CHECK condition in the constructor.
  EXPECT_DEATH(UserPOS(bad, string_block_), "VerifyData");
}

}  // namespace
}  // namespace dictionary
}  // namespace yarlo
