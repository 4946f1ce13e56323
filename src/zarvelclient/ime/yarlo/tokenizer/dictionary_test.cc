/*
 * Checks lookups on a small built dictionary and the refusal of broken images. Recorder logs each
 * callback as text and can answer one chosen call with LOOKUP_STOP or LOOKUP_NEXT_KEY, so the
 * tests compare whole call sequences, order included. The refusal tests assemble images from
 * separate sections, so that one part can be bad while the rest stays good.
 */
#include "zarvelclient/ime/yarlo/tokenizer/dictionary.h"

#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace yarlo {
namespace tokenizer {
namespace {

using testing::AlignedImage;
using testing::TestWord;

// Records the calls and answers with a programmed result.
class Recorder : public Dictionary::Callback {
 public:
  ResultType OnKey(StringPiece key) override {
    calls.push_back("key " + key.as_string());
    return Answer("key " + key.as_string());
  }
  ResultType OnToken(StringPiece key, const Token& token) override {
    calls.push_back("token " + key.as_string() + " " + token.value + " " +
                    std::to_string(token.lid) + "/" +
                    std::to_string(token.rid));
    return Answer("token " + key.as_string() + " " + token.value);
  }
  // Calls are matched by their text without the part-of-speech ids: "token a x1" selects the call
  // logged as "token a x1 7/9". stop_at is compared first, so it wins if both name the same call.
  ResultType Answer(const std::string& call) {
    return call == stop_at
               ? LOOKUP_STOP
               : (call == next_at ? LOOKUP_NEXT_KEY : LOOKUP_CONTINUE);
  }
  std::vector<std::string> calls;
  std::string stop_at, next_at;
};

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The numbers after the value are the two part-of-speech ids and a cost. The ids of x3 equal
    // the one frequent entry, x2 repeats those of x1, and the extra 2 on x3 shows up in its
    // reported value, "x3_2".
    image_.Assign(testing::BuildDictionary({{"a", "x1", 7, 9, 10},
                                            {"a", "x2", 7, 9, 20},
                                            {"a", "x3", 18, 52, 30, 2},
                                            {"ab", "y", 3, 3, 40},
                                            {"abc", "z", 4, 5, 50}},
                                           {(18u << 16) | 52}));
    ASSERT_TRUE(
        dictionary_.OpenFromImage(&codec_, image_.data(), image_.size()));
  }

  std::vector<std::string> Lookup(const std::string& query,
                                  Recorder* recorder) {
    dictionary_.LookupPrefix(query, recorder);
    return recorder->calls;
  }

  // The dictionary keeps a pointer to codec_, so codec_ and image_ are declared before it and
  // destroyed after it.
  ReverseDictionaryCodec codec_;
  AlignedImage image_;
  Dictionary dictionary_;
};

TEST_F(DictionaryTest, PrefixLookupReportsKeysShortestFirst) {
  Recorder recorder;
  EXPECT_THAT(
      Lookup("abd", &recorder),
      ::testing::ElementsAre("key a", "token a x1 7/9", "token a x2 7/9",
                             "token a x3_2 18/52", "key ab", "token ab y 3/3"));
  // 52 is the lower half of the frequent entry. The ids of the other tokens go no higher than 9,
  // so this value shows that the table is counted too.
  EXPECT_EQ(52u, dictionary_.max_pos_id());
  Recorder none;
  EXPECT_TRUE(Lookup("", &none).empty());
  EXPECT_TRUE(Lookup("b", &none).empty());
}

TEST_F(DictionaryTest, CallbackResultsSteerTheLookup) {
  // Skipping at the key drops all three tokens of "a", yet "ab" and "abc" are still reported.
  Recorder skip_key;
  skip_key.next_at = "key a";
  EXPECT_THAT(Lookup("abc", &skip_key),
              ::testing::ElementsAre("key a", "key ab", "token ab y 3/3",
                                     "key abc", "token abc z 4/5"));
  // Skipping at a token drops only the tokens after it, here x2 and x3_2.
  Recorder skip_tokens;
  skip_tokens.next_at = "token a x1";
  EXPECT_THAT(Lookup("ab", &skip_tokens),
              ::testing::ElementsAre("key a", "token a x1 7/9", "key ab",
                                     "token ab y 3/3"));
  // A stop inside the tokens of "a" ends the whole lookup, so the longer keys never appear.
  Recorder stop;
  stop.stop_at = "token a x2";
  EXPECT_THAT(
      Lookup("abc", &stop),
      ::testing::ElementsAre("key a", "token a x1 7/9", "token a x2 7/9"));
  // The shorter key "a" is not reported, unlike in a prefix lookup.
  Recorder exact;
  dictionary_.LookupExact("ab", &exact);
  EXPECT_THAT(exact.calls, ::testing::ElementsAre("key ab", "token ab y 3/3"));
}

// Builds a dictionary image from hand-made sections.
std::string Sections(const std::string& key, const std::string& value,
                     const std::string& tokens, const std::string& freq) {
  // The sections point into the argument strings, which stay alive until the encoding below is
  // done.
  std::vector<dictionary::DictionarySection> sections = {
      {key.data(), static_cast<int>(key.size()), "key"},
      {value.data(), static_cast<int>(value.size()), "value"},
      {tokens.data(), static_cast<int>(tokens.size()), "tokens"},
      {freq.data(), static_cast<int>(freq.size()), "freq_pos"}};
  std::ostringstream out;
  dictionary::DictionaryFileCodec().EncodeSections(sections, &out);
  return out.str();
}

TEST(DictionaryOpenTest, BrokenDictionariesAreRefused) {
  const ReverseDictionaryCodec codec;
  std::string key, value;
  codec.EncodeKey("a", &key);
  const std::string key_trie = testing::BuildLoudsTrie({key}, nullptr);
  const std::string value_trie = testing::BuildLoudsTrie({"v"}, nullptr);
  const std::string freq(4, '\0');
  // Records: frequent index 1 of a 1-entry table; value id 1 of 1 value; a
  // record cut short; an empty list.
  const std::string records[] = {
      std::string("\xC8\x80\x01\x00\x00", 5),
      std::string("\xE8\x80\x01\x00\x01\x00", 6),
      std::string("\xE8\x80\x01\x00\x00", 5),
      std::string(),
  };
  // The second record differs from the good one below only in its value id byte, and the third is
  // the good one without its last byte.
  for (const std::string& record : records) {
    const AlignedImage image(Sections(
        key_trie, value_trie, testing::BuildBitVectorArray({record}), freq));
    Dictionary dictionary;
    EXPECT_FALSE(dictionary.OpenFromImage(&codec, image.data(), image.size()))
        << record.size();
  }
  const std::string good = std::string("\xE8\x80\x01\x00\x00\x00", 6);
  const AlignedImage image(Sections(
      key_trie, value_trie, testing::BuildBitVectorArray({good}), freq));
  // The same tries and table open with a good record, so the refusals above are due to the records
  // alone.
  Dictionary dictionary;
  EXPECT_TRUE(dictionary.OpenFromImage(&codec, image.data(), image.size()));
  // The missing codec is refused before the image is opened, even on a dictionary that is already
  // open.
  EXPECT_FALSE(dictionary.OpenFromImage(nullptr, image.data(), image.size()));

  // Without a frequent part-of-speech section.
  std::vector<dictionary::DictionarySection> three = {
      {key_trie.data(), static_cast<int>(key_trie.size()), "key"},
      {value_trie.data(), static_cast<int>(value_trie.size()), "value"}};
  std::ostringstream out;
  dictionary::DictionaryFileCodec().EncodeSections(three, &out);
  const AlignedImage partial(out.str());
  ::testing::internal::CaptureStderr();
  // Only the key and value sections are present. The tokens section is opened before the frequent
  // part-of-speech table, so its absence is the one reported.
  EXPECT_FALSE(
      dictionary.OpenFromImage(&codec, partial.data(), partial.size()));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Failed to open token array image."));
}

}  // namespace
}  // namespace tokenizer
}  // namespace yarlo
