/*
 * Runs the segmenter on small data sets that the test utilities build in memory. The fixture's
 * tests share one good image and compare words, readings and part-of-speech strings with exact
 * expectations. The tests without the fixture build their own images, many of them damaged, to
 * check what Init accepts and what state it leaves behind. The last test calls the tokenizer's
 * lookup functions directly.
 */
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"
#include "zarvelclient/ime/yarlo/tokenizer/japanese_tokenizer.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace yarlo {
namespace tts {
namespace {

using testing::AlignedImage;
using testing::DataSetSpec;

// These strings are compared whole with the segmenter's results, so they have to agree with the
// ones in SmallDataSetSpec.
const char kNoun[] = "名詞,一般,*,*,*,*,*,*";
const char kNumber[] = "名詞,数,*,*,*,*,*,*";
const char kUnknown[] = "UNKNOWN,*,*,*,*,*,*,*";
const char kUndefined[] = "不定,*,*,*,*,*,*,*";

// "surface/reading/left_pos" of each word; right_pos is checked to equal
// left_pos in every word of these data.
std::vector<std::string> Describe(const std::vector<SegmentedWord>& words) {
  std::vector<std::string> out;
  for (const SegmentedWord& w : words) {
    EXPECT_EQ(w.left_pos, w.right_pos) << w.surface;
    out.push_back(w.surface + "/" + w.reading + "/" + w.left_pos);
  }
  return out;
}

// Positions and lengths count bytes of UTF-8, and a kana or kanji takes three: in 東京都, position 3
// lies before 京 and position 6 before 都.
SegmentHint Hint(SegmentHint::Type type, int position, int length = 0,
                 const std::string& reading = "") {
  SegmentHint hint;
  hint.type = type;
  hint.position = position;
  hint.length = length;
  hint.reading = reading;
  return hint;
}

// Each test gets a fresh fixture object and thus its own segmenter, while the image is built once
// for the whole suite.
class JapaneseSegmenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ =
        new AlignedImage(testing::BuildDataSet(testing::SmallDataSetSpec()));
  }
  // The segmenters read from the image as long as they live. The suite is torn down after its last
  // fixture object is destroyed, so the image can go here.
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a segmenter
    // without data.
    ASSERT_TRUE(segmenter_.Init(image_->data(), image_->size()));
  }

  std::vector<std::string> Segment(const std::string& text,
                                   const std::vector<SegmentHint>& hints = {}) {
    std::vector<SegmentedWord> words;
    EXPECT_TRUE(segmenter_.Segment(text.data(), static_cast<int>(text.size()),
                                   hints, &words))
        << text;
    // The surfaces must add up to the text byte for byte, so a dropped space or undecodable byte
    // fails here even where the expected words would not show it.
    std::string joined;
    for (const SegmentedWord& w : words) joined += w.surface;
    EXPECT_EQ(text, joined);
    return Describe(words);
  }

  static AlignedImage* image_;
  JapaneseSegmenter segmenter_;
};

AlignedImage* JapaneseSegmenterTest::image_ = nullptr;

// Unknown katakana is read in hiragana, so アイス gives あいす, while unknown digits, symbols and
// undecodable bytes are read as themselves.
TEST_F(JapaneseSegmenterTest, ShortSentencesTakeTheirCheapestPath) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"東京に行く",
       {std::string("東京/とうきょう/") + kNoun, "に/に/POS2",
        "行く/いく/POS3"}},
      {"東京都",
       {std::string("東京/とうきょう/") + kNoun,
        std::string("都/と/") + kNoun}},
      {"私は学生です",
       {std::string("私/わたし/") + kNoun, "は/は/POS2",
        std::string("学生/がくせい/") + kNoun, "です/です/POS4"}},
      // A dictionary word with an accent type keeps it in its reading.
      {"雨", {std::string("雨/あめ_1/") + kNoun}},
      // A katakana run is one unknown word; an unknown neighbour merges.
      {"アイス", {std::string("アイス/あいす/") + kUnknown}},
      {"アイス☆", {std::string("アイス☆/あいす☆/") + kUnknown}},
      {"アイス東京",
       {std::string("アイス/あいす/") + kUnknown,
        std::string("東京/とうきょう/") + kNoun}},
      // Unknown digits take the number id and merge, with a space between.
      {"１２", {std::string("１２/１２/") + kNumber}},
      {"１ ２", {std::string("１ ２/１ ２/") + kNumber}},
      {" ", {std::string(" / /") + kUndefined}},
      // A byte sequence that does not decode is no digit.
      {"\xFF", {std::string("\xFF/\xFF/") + kUnknown}},
      {"1\xFF",
       {std::string("1/1/") + kNumber, std::string("\xFF/\xFF/") + kUnknown}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Segment(c.text), ::testing::ElementsAreArray(c.words))
        << c.text;
  }
}

// Readings depend on the neighbours within a number: 百 becomes びゃく after 三, 一 becomes いっ before 本,
// and 本 is read ほん, ぼん or ぽん.
TEST_F(JapaneseSegmenterTest, NumberExpressionsAndCounterSuffixes) {
  // The two listed counter readings share this prefix and differ in the last field: ほん after 三百
  // ends in B, ぼん after 三 ends in C.
  const std::string counter = "名詞,接尾,助数詞,*,*,*,*,";
  EXPECT_THAT(Segment("三百本"),
              ::testing::ElementsAre("三/さん/POS12", "百/びゃく/POS12",
                                     "本/ほん/" + counter + "B"));
  EXPECT_THAT(
      Segment("三本"),
      ::testing::ElementsAre("三/さん/POS12", "本/ぼん/" + counter + "C"));
  // The counter's reading is not in the table: its own ids' strings.
  EXPECT_THAT(Segment("一本"),
              ::testing::ElementsAre("一/いっ/POS12", "本/ぽん/POS13"));
  EXPECT_THAT(Segment("二千"),
              ::testing::ElementsAre("二/に/POS12", "千/せん/POS12"));
  // 十 stands before 百 in the unit table, so 十百 is no single part.
  EXPECT_THAT(Segment("二万三千"),
              ::testing::ElementsAre("二/に/POS12", "万/まん/POS12",
                                     "三/さん/POS12", "千/せん/POS12"));
  EXPECT_THAT(Segment("千"), ::testing::ElementsAre("千/せん/POS12"));
  // A place name that begins with a numeral starts no chain.
  EXPECT_THAT(Segment("千葉"),
              ::testing::ElementsAre(std::string("千葉/千葉/") + kUnknown));
}

// Without hints 東京|都 wins at 3500, before 東|京都 at 4500 and 東|京|都 at 8300, as
// NBestComesInOrderOfCost shows. A boundary at 3 rules out the first, and the cheaper of the other
// two wins. Forbidding a cut at 6 rules out the first and the third, which leaves the same answer
// for another reason.
TEST_F(JapaneseSegmenterTest, HintsShapeTheLattice) {
  // A boundary inside 東京.
  EXPECT_THAT(Segment("東京都", {Hint(SegmentHint::BOUNDARY, 3)}),
              ::testing::ElementsAre(std::string("東/ひがし/") + kNoun,
                                     std::string("京都/きょうと/") + kNoun));
  // No cut at 6: neither 東京 nor 京 may end there.
  EXPECT_THAT(Segment("東京都", {Hint(SegmentHint::NO_BOUNDARY, 6)}),
              ::testing::ElementsAre(std::string("東/ひがし/") + kNoun,
                                     std::string("京都/きょうと/") + kNoun));
  // Unknown words on both sides of a boundary stay apart.
  EXPECT_THAT(Segment("アイス☆", {Hint(SegmentHint::BOUNDARY, 9)}),
              ::testing::ElementsAre(std::string("アイス/あいす/") + kUnknown,
                                     std::string("☆/☆/") + kUnknown));
  // The unknown character grows over a forbidden cut.
  EXPECT_THAT(Segment("☆★", {Hint(SegmentHint::NO_BOUNDARY, 3)}),
              ::testing::ElementsAre(std::string("☆★/☆★/") + kUnknown));
}

// A fixed reading is matched without the accent suffix: あめ selects the dictionary word あめ_1, and
// the result keeps the suffix. When no words spell the reading, the span becomes one word with the
// given reading and the string POS10.
TEST_F(JapaneseSegmenterTest, FixedReadings) {
  EXPECT_THAT(Segment("雨", {Hint(SegmentHint::FIXED_READING, 0, 3, "あめ")}),
              ::testing::ElementsAre(std::string("雨/あめ_1/") + kNoun));
  // No word spells the reading: the whole span is read as given.
  EXPECT_THAT(Segment("雨が", {Hint(SegmentHint::FIXED_READING, 0, 3, "ふる")}),
              ::testing::ElementsAre("雨/ふる/POS10",
                                     std::string("が/が/") + kUnknown));
  // The forced path spells the reading word by word, though 東京 is
  // cheaper.
  EXPECT_THAT(
      Segment("東京に",
              {Hint(SegmentHint::FIXED_READING, 0, 6, "ひがしきょう")}),
      ::testing::ElementsAre(std::string("東/ひがし/") + kNoun,
                             std::string("京/きょう/") + kNoun, "に/に/POS2"));
}

// Past about 10700 unknown characters every path cost saturates; the search
// must still follow a path from BOS, never a word that nothing reaches.
TEST_F(JapaneseSegmenterTest, SaturatedCostsKeepAConnectedPath) {
  std::string text;
  // 11000 characters of three bytes make 33000 bytes, enough to saturate the costs and still below
  // the longest accepted text of 65535 bytes.
  for (int i = 0; i < 11000; ++i) text += "☆";
  // The hint's position is the byte offset at which 東京 will begin, so it has to be taken before
  // the append.
  const int fixed = static_cast<int>(text.size());
  text += "東京に";
  const std::vector<std::string> words =
      Segment(text, {Hint(SegmentHint::FIXED_READING, fixed, 6, "とうきょう")});
  ASSERT_FALSE(words.empty());
  // Ending in に shows that the path goes on through the fixed span to the end of the text; the
  // Segment helper has already checked that the surfaces join up.
  EXPECT_EQ("に/に/POS2", words.back());
}

TEST_F(JapaneseSegmenterTest, NBestComesInOrderOfCost) {
  const std::string text = "東京都";
  std::unique_ptr<SegmentationIterator> it =
      segmenter_.SegmentNBest(text.data(), static_cast<int>(text.size()), {});
  // Fatal, because the loop below dereferences the iterator.
  ASSERT_NE(nullptr, it);
  std::vector<std::vector<std::string>> paths;
  std::vector<int> costs;
  for (; !it->Done(); it->Next()) {
    if (it->Done()) break;
    std::vector<SegmentedWord> words;
    it->GetWords(&words);
    if (words.empty()) break;
    std::vector<std::string> surfaces;
    for (const SegmentedWord& w : words) surfaces.push_back(w.surface);
    paths.push_back(surfaces);
    costs.push_back(it->cost());
    // A search that does not end leaves here with 11 paths and fails the size check below instead
    // of hanging the test.
    if (paths.size() > 10) break;
  }
  ASSERT_EQ(3u, paths.size());
  EXPECT_THAT(paths[0], ::testing::ElementsAre("東京", "都"));
  EXPECT_THAT(paths[1], ::testing::ElementsAre("東", "京都"));
  EXPECT_THAT(paths[2], ::testing::ElementsAre("東", "京", "都"));
  // BOS→東京 100, 東京 1000, →都 300, 都 2000, →EOS 100.
  EXPECT_THAT(costs, ::testing::ElementsAre(3500, 4500, 8300));
  EXPECT_TRUE(it->Done());
}

TEST_F(JapaneseSegmenterTest, RefusedInputsLeaveTheWordsAlone) {
  std::vector<SegmentedWord> words(1);
  // A marker that every refused call must leave in place; it is checked once after all of them,
  // since one stray write would be enough to lose it.
  words[0].surface = "kept";
  // One byte more than the longest text that is accepted, 65535.
  const std::string long_text(65536, 'a');
  EXPECT_FALSE(segmenter_.Segment("", 0, {}, &words));
  EXPECT_FALSE(segmenter_.Segment("abc", -1, {}, &words));
  EXPECT_FALSE(segmenter_.Segment(nullptr, 3, {}, &words));
  EXPECT_FALSE(segmenter_.Segment(long_text.data(), 65536, {}, &words));
  const std::string text = "東京都";
  // Each list breaks one rule for a text of 9 bytes: a position past the end, a negative one,
  // positions out of order, a fixed span of no length, a span that ends at 3 + 7 = 10, and a hint
  // at 3 inside the fixed span from 0 to 6.
  const std::vector<std::vector<SegmentHint>> bad_hints = {
      {Hint(SegmentHint::BOUNDARY, 10)},
      {Hint(SegmentHint::BOUNDARY, -1)},
      {Hint(SegmentHint::BOUNDARY, 6), Hint(SegmentHint::BOUNDARY, 3)},
      {Hint(SegmentHint::FIXED_READING, 3, 0, "x")},
      {Hint(SegmentHint::FIXED_READING, 3, 7, "x")},
      {Hint(SegmentHint::FIXED_READING, 0, 6, "x"),
       Hint(SegmentHint::NO_BOUNDARY, 3)},
  };
  for (const auto& hints : bad_hints) {
    EXPECT_FALSE(segmenter_.Segment(text.data(), 9, hints, &words));
    EXPECT_EQ(nullptr, segmenter_.SegmentNBest(text.data(), 9, hints));
  }
  ASSERT_EQ(1u, words.size());
  EXPECT_EQ("kept", words[0].surface);
  // The longest text that fits is segmented.
  const std::string longest(65535, 'a');
  EXPECT_TRUE(segmenter_.Segment(longest.data(), 65535, {}, &words));
  // The whole run of letters comes back as a single word, which has taken the place of the marker.
  EXPECT_EQ(1u, words.size());
}

// One segmenter serves several threads: searches take turns on the
// connection cache, and every thread gets its own correct words.
TEST_F(JapaneseSegmenterTest, ConcurrentSegmentsAgree) {
  const std::vector<std::string> texts = {"東京に行く", "東京都", "三百本",
                                          "私は学生です"};
  std::vector<std::vector<std::string>> expected;
  // The expected words come from the same segmenter while only one thread uses it, so the threads
  // are compared with its sequential results.
  for (const std::string& text : texts) expected.push_back(Segment(text));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches(0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. Everything else is captured by
    // reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread starts at a different text, so that different searches meet on the shared
        // segmenter: thread 1 takes texts 1, 2, 3, 0 and so on.
        const size_t k = (i + t) % texts.size();
        std::vector<SegmentedWord> words;
        if (!segmenter_.Segment(texts[k].data(),
                                static_cast<int>(texts[k].size()), {},
                                &words) ||
            Describe(words) != expected[k]) {
          ++mismatches;
        }
      }
    });
  }
  // All threads must be joined before the counter is read and before the locals they refer to go
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
}

TEST(JapaneseSegmenterInitTest, UninitializedAndBrokenImages) {
  JapaneseSegmenter segmenter;
  std::vector<SegmentedWord> words;
  EXPECT_FALSE(segmenter.Segment("a", 1, {}, &words));
  EXPECT_EQ(nullptr, segmenter.SegmentNBest("a", 1, {}));
  // These two calls fail on the arguments alone: a null image with a plausible size, then a valid
  // pointer with a negative size.
  EXPECT_FALSE(segmenter.Init(nullptr, 48));
  EXPECT_FALSE(segmenter.Init("abcd", -4));
  const AlignedImage good(testing::BuildDataSet(testing::SmallDataSetSpec()));
  // Failed calls of Init do not spoil the object; a later good image makes it usable.
  ASSERT_TRUE(segmenter.Init(good.data(), good.size()));
  EXPECT_TRUE(segmenter.Segment("a", 1, {}, &words));
  // This image passes the checks for null and negative size, so the refusal has to come from the
  // tokenizer. The captured message tells the two kinds of failure apart.
  const AlignedImage broken(std::string(48, '\0'));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(segmenter.Init(broken.data(), broken.size()));
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      ::testing::HasSubstr("Failed to initialize underlying implementation."));
  // The same call succeeded a few lines above; the failed Init has discarded the good data set as
  // well.
  EXPECT_FALSE(segmenter.Segment("a", 1, {}, &words));
}

// Each damaged data set is refused by Init, never trusted.
TEST(JapaneseSegmenterInitTest, DamagedDataSetsAreRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(DataSetSpec*);
  };
  // Each case changes one part of a good specification, so a case that Init accepts points to the
  // check that let it through.
  const Case cases[] = {
      {"21 rule ids", [](DataSetSpec* s) { s->rule_ids.resize(21); }},
      {"21 range tables", [](DataSetSpec* s) { s->range_tables.resize(21); }},
      {"rule id beyond the POS strings",
       [](DataSetSpec* s) { s->rule_ids[4] = 16; }},
      {"POS strings fewer than the dictionary's ids",
       [](DataSetSpec* s) { s->pos_strings.resize(3); }},
      {"matrix smaller than the ids",
       [](DataSetSpec* s) {
         s->connection = testing::BuildConnection(12, 1, {});
       }},
      {"dictionary id beyond the matrix",
       [](DataSetSpec* s) {
         s->dictionary = testing::BuildDictionary({{"a", "a", 40, 40, 1}}, {});
       }},
      {"inner word reading id",
       [](DataSetSpec* s) { s->inner_words[1].id = 13; }},
      {"suffix reading id", [](DataSetSpec* s) { s->suffixes[0].id = 99; }},
      {"empty prefix word",
       [](DataSetSpec* s) { s->inner_prefixes[0].key = ""; }},
      {"pair rewrite reading id",
       [](DataSetSpec* s) { s->pair_rewrites[0].second = 0x0001000D; }},
      {"foreign dictionary magic",
       [](DataSetSpec* s) { s->dictionary[0] = 'x'; }},
      {"LOUDS header with 16 character bits",
       [](DataSetSpec* s) { s->dictionary[20] = 16; }},
      {"foreign matrix magic", [](DataSetSpec* s) { s->connection[0] = 'x'; }},
      {"matrix row size not a multiple of 4",
       [](DataSetSpec* s) { s->connection[8 + 32] = 3; }},
      {"matrix not square", [](DataSetSpec* s) { s->connection[6] = 15; }},
  };
  for (const Case& c : cases) {
    // A fresh specification for each case keeps the damage of one from adding to the next.
    DataSetSpec spec = testing::SmallDataSetSpec();
    c.damage(&spec);
    const AlignedImage image(testing::BuildDataSet(spec));
    JapaneseSegmenter segmenter;
    EXPECT_FALSE(segmenter.Init(image.data(), image.size())) << c.name;
  }
  // Every cut of the image.
  const std::string good = testing::BuildDataSet(testing::SmallDataSetSpec());
  // The loop starts at the empty image and stops one byte short of the full one, which Init
  // accepts.
  for (size_t size = 0; size < good.size(); ++size) {
    const AlignedImage image(good.substr(0, size));
    JapaneseSegmenter segmenter;
    // Fatal, unlike the check for the cases above: one accepted cut ends the loop instead of being
    // followed by a failure for each further size.
    ASSERT_FALSE(segmenter.Init(image.data(), image.size())) << size;
  }
}

// A dictionary image whose keys end inside a character's code (here the
// first of the two bytes of 東, at no cost) holds no word of the text
// there: no segmentation has a word of no characters, and the n-best
// search ends (a word of no length would be taken over and over).
TEST(JapaneseSegmenterInitTest, KeysEndingInsideACharacterAreNoWords) {
  DataSetSpec spec = testing::SmallDataSetSpec();
  std::string code;
  tokenizer::ReverseDictionaryCodec().EncodeKey("東", &code);
  // The single byte taken from the code below is half a character only if the code has two bytes.
  ASSERT_EQ(2u, code.size());
  // At cost 0 a word of no length would add nothing of its own to a path; the second cost checks
  // that refusing it does not depend on its being free.
  for (int cost : {0, 1000}) {
    SCOPED_TRACE(cost);
    // The last entry has no surface or reading and gives its key directly as raw bytes.
    spec.dictionary = testing::BuildDictionary(
        {{"東京", "とうきょう", testing::kNounId, testing::kNounId, 1000},
         {"東", "ひがし", testing::kNounId, testing::kNounId, 3000},
         {"京", "きょう", testing::kNounId, testing::kNounId, 2500},
         {"", "", testing::kNounId, testing::kNounId, cost, -1,
          code.substr(0, 1)}},
        {});
    const AlignedImage image(testing::BuildDataSet(spec));
    JapaneseSegmenter segmenter;
    // Init accepts such a dictionary, so it is the lookup during segmentation that has to pass
    // over the half key.
    ASSERT_TRUE(segmenter.Init(image.data(), image.size()));
    for (const std::string text : {"東京", "東京東京東", "京東"}) {
      SCOPED_TRACE(text);
      std::vector<SegmentedWord> words;
      ASSERT_TRUE(segmenter.Segment(text.data(), static_cast<int>(text.size()),
                                    {}, &words));
      for (const SegmentedWord& w : words) EXPECT_FALSE(w.surface.empty());
      std::unique_ptr<SegmentationIterator> it = segmenter.SegmentNBest(
          text.data(), static_cast<int>(text.size()), {});
      ASSERT_NE(nullptr, it);
      int paths = 0;
      // The dictionary allows few segmentations, four for 東京東京東, where each 東京 is one word or two.
      // A search that took empty words over and over would stop at 100 with Done() still false and
      // fail the check after the loop.
      for (; !it->Done() && paths < 100; it->Next(), ++paths) {
        it->GetWords(&words);
        for (const SegmentedWord& w : words) EXPECT_FALSE(w.surface.empty());
      }
      EXPECT_TRUE(it->Done());
    }
  }
}

TEST(JapaneseTokenizerTest, TableLookups) {
  using tokenizer::StringIdEntry;
  const std::vector<StringIdEntry> table = {{"ab", 1}, {"abcd", 2}, {"b", 3}};
  auto find = [&](const std::string& q) {
    const StringIdEntry* e = tokenizer::FindPrefixEntry(
        table.data(), table.data() + table.size(), q);
    // A failed lookup returns the end of the table, shown here as -1.
    return e == table.data() + table.size() ? -1 : e->id;
  };
  // The lookup is stricter than finding an entry that begins the query: abc finds nothing although
  // ab begins it, while abx finds ab and abcdx finds abcd.
  EXPECT_EQ(-1, find("abc"));
  EXPECT_EQ(1, find("abx"));
  EXPECT_EQ(2, find("abcdx"));
  EXPECT_EQ(3, find("b"));
  EXPECT_EQ(-1, find(""));
  EXPECT_EQ(-1, find("z"));
  // An empty table is a valid argument; its end is also its beginning.
  EXPECT_EQ(table.data(),
            tokenizer::FindPrefixEntry(table.data(), table.data(), "ab"));

  const std::vector<tokenizer::StringPair> pairs = {{"a", "1"}, {"ab", "2"}};
  // Only equal keys match: ab is not answered by the earlier a, and abc below is not answered by
  // ab.
  EXPECT_EQ(pairs.data() + 1,
            tokenizer::FindExactPair(pairs.data(), pairs.data() + 2, "ab"));
  EXPECT_EQ(pairs.data() + 2,
            tokenizer::FindExactPair(pairs.data(), pairs.data() + 2, "abc"));
  EXPECT_EQ(pairs.data() + 2,
            tokenizer::FindExactPair(pairs.data(), pairs.data() + 2, ""));

  EXPECT_EQ("ゆき", tokenizer::StripReadingSuffix("ゆき_0").as_string());
  // The cut is made at the last underscore, so earlier ones stay in the reading.
  EXPECT_EQ("a_b", tokenizer::StripReadingSuffix("a_b_c").as_string());
  EXPECT_EQ("", tokenizer::StripReadingSuffix("_x").as_string());
  EXPECT_EQ("ab", tokenizer::StripReadingSuffix("ab_").as_string());
  EXPECT_EQ("ab", tokenizer::StripReadingSuffix("ab").as_string());
  EXPECT_TRUE(tokenizer::StartsWith("abc", ""));
  EXPECT_FALSE(tokenizer::StartsWith("ab", "abc"));
}

}  // namespace
}  // namespace tts
}  // namespace yarlo
