/*
 * Tests the path from one word to a feature row, from words to labels, and from labels to
 * rewritten word ids. The feature tests compare columns by position and template lines by index,
 * so they pin the layout a model depends on. The labeler tests load models from memory, and the
 * modifier tests replace the labeler with a stub that returns fixed labels and records what it was
 * asked.
 */
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_labeler_features.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_modifier.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/crf_accent_labeler.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using MemoryFile = MemoryFileResourceImpl<SimpleFileResource>;

std::vector<std::string> Yarlo(const std::string& surface,
                               const std::string& reading,
                               const std::string& accent,
                               const std::string& features = "名詞,一般,*") {
  // The stale entry shows that Extract replaces the vector instead of appending to it.
  std::vector<std::string> columns = {"old"};
  EXPECT_TRUE(ALFeaturesForYarlo().Extract({surface, reading, accent, features},
                                           &columns));
  EXPECT_EQ(18u, columns.size());
  return columns;
}

TEST(AccentLabelerFeaturesTest, AnalyzerColumns) {
  // Accent 2 on two morae is "last". Columns 13 to 15 hold the mora before the accent, the
  // accented one and the one after, which is missing here.
  EXPECT_THAT(Yarlo("橋", "はし", "2"),
              ElementsAreArray<std::string>(
                  {"橋", "はし", "2", "名詞,一般", "*", "*", "2", "last", "1",
                   "*", "*", "は", "し", "は", "し", "*", "は", "し"}));
  // The katakana reading comes out in hiragana. Accent 0 gives "non", has no mora before or at the
  // accent, and takes さ as the one after.
  EXPECT_THAT(Yarlo("桜", "サクラ", "0"),
              ElementsAreArray<std::string>(
                  {"桜", "さくら", "0", "名詞,一般", "*", "*", "3", "non", "*",
                   "*", "*", "さ", "く", "*", "*", "さ", "く", "ら"}));
  const std::vector<std::string> kokoro = Yarlo("心", "こころ", "2");
  EXPECT_EQ("ころ", kokoro[7]);
  EXPECT_EQ("こ", kokoro[13]);
  EXPECT_EQ("こ", kokoro[14]);
  EXPECT_EQ("ろ", kokoro[15]);
  // -1 is no accent, like "*"; a non-number accent drops the mora columns.
  EXPECT_EQ(Yarlo("心", "こころ", "*"), Yarlo("心", "こころ", "-1"));
  const std::vector<std::string> bad = Yarlo("心", "こころ", "abc");
  EXPECT_EQ("3", bad[6]);
  EXPECT_TRUE(std::all_of(bad.begin() + 11, bad.end(),
                          [](const std::string& c) { return c == "*"; }));
  // The largest int parses and is shown in column 2, but it points past the three morae, so column
  // 13 finds no mora for it.
  const std::vector<std::string> huge = Yarlo("心", "こころ", "2147483647");
  EXPECT_EQ("2147483647", huge[2]);
  EXPECT_EQ("*", huge[13]);
  const std::vector<std::string> empty = Yarlo("心", "", "1");
  EXPECT_EQ("0", empty[6]);
  EXPECT_EQ("*", empty[11]);
  EXPECT_EQ("ア_イ", Yarlo("ア イ", "あい", "0")[0]);
  const std::vector<std::string> no_pos = Yarlo("x", "あ", "0", "*,*");
  EXPECT_EQ("*", no_pos[3]);
  const std::vector<std::string> number = Yarlo("3", "さん", "0", "名詞,数,*");
  EXPECT_EQ("1", number[4]);
  // The counter flag is set, but this row has no column for the counter class; column 10 stays
  // "*".
  const std::vector<std::string> counter =
      Yarlo("本", "ほん", "1", "名詞,接尾,助数詞");
  EXPECT_EQ("1", counter[5]);
  EXPECT_EQ("*", counter[10]);
}

TEST(AccentLabelerFeaturesTest, DictionaryColumnsAndTemplates) {
  auto extract = [](const std::string& accent, const std::string& f24,
                    const std::string& f25) {
    // Field 1 is "*", so the part of speech stops after 名詞 even though the later fields hold "x".
    std::vector<std::string> fields(26, "x");
    fields[0] = "名詞";
    fields[1] = "*";
    fields[24] = f24;
    fields[25] = f25;
    std::string features;
    for (size_t i = 0; i < fields.size(); ++i) {
      features += (i ? "," : "") + fields[i];
    }
    std::vector<std::string> columns;
    EXPECT_TRUE(ALFeaturesFromUniDic().Extract(
        {"語", "あいうえ", accent, features}, &columns));
    EXPECT_EQ(30u, columns.size());
    return columns;
  };
  // The reading has four morae, and column 29 is the modified accent: 4 - 1 = 3 for M1@1 and, from
  // accent 0, for M2@1. Accent 2 is untouched by M2@1, M4@1 lowers 3 to 2 but leaves 1 alone, and
  // M3@1 yields no value.
  EXPECT_EQ("3", extract("0", "", "M1@1")[29]);
  EXPECT_EQ("3", extract("0", "", "M2@1")[29]);
  EXPECT_EQ("2", extract("2", "", "M2@1")[29]);
  EXPECT_EQ("2", extract("3", "", "M4@1")[29]);
  EXPECT_EQ("1", extract("1", "", "M4@1")[29]);
  EXPECT_EQ("*", extract("1", "", "M3@1")[29]);
  // The quotes keep the comma inside field 24; unquoted, it would split the field and push the
  // modification code out of field 25.
  const std::vector<std::string> codes =
      extract("1", "\"動詞%F2@0,名詞%F1\"", "M4@1");
  EXPECT_EQ("名詞", codes[2]);
  EXPECT_EQ("動詞%F2@0", codes[26]);
  EXPECT_EQ("*", codes[27]);
  EXPECT_EQ("名詞%F1", codes[28]);

  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      out.push_back(text.substr(start, nl - start));
    }
    EXPECT_EQ(start, text.size());  // every line ends with a newline
    return out;
  };
  const std::vector<std::string> yarlo =
      lines(ALFeaturesForYarlo().CreateTemplate());
  // Nine groups of 17 lines, for columns 1 to 17: five word offsets, then four word pairs.
  ASSERT_EQ(153u, yarlo.size());
  EXPECT_EQ("UU-2_01:%x[-2,1]", yarlo[0]);
  // Skips the five offset groups (85 lines) and the pair -2/-1 (17 lines); 4 more lines lead to
  // column 5 of the pair -1/0.
  EXPECT_EQ("UB-1_0_05:%x[-1,5]/%x[0,5]", yarlo[5 * 17 + 17 + 4]);
  const std::vector<std::string> unidic =
      lines(ALFeaturesFromUniDic().CreateTemplate());
  // 9 * 29 = 261 lines of the general form, 24 "US" lines and the closing "B".
  ASSERT_EQ(286u, unidic.size());
  EXPECT_EQ("US00:%x[-1,9]/%x[0,25]", unidic[261]);
  EXPECT_EQ("US23:%x[1,28]/%x[0,29]", unidic[284]);
  EXPECT_EQ("B", unidic[285]);
}

class CRFAccentLabelerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = japanese_testing::AccentModelBytes();
    ASSERT_FALSE(model_.empty());
    MemoryFile file(model_.data(), model_.size());
    ASSERT_TRUE(labeler_.Init(true, &file));
  }
  // Declared before labeler_ and so destroyed after it; the bytes also outlive the file object,
  // which is local to SetUp.
  std::string model_;
  CRFAccentLabeler labeler_;
};

TEST_F(CRFAccentLabelerTest, LabelsEveryWord) {
  std::vector<std::string> labels = {"keep"};
  labeler_.Label({{"木", "き", "0", "名詞"},
                  {"橋", "はし", "2", "名詞"},
                  {"*", "*", "*", "*"}},
                 &labels);
  // The old "keep" entry must go, and even a word of nothing but "*" gets a label, so labels match
  // inputs one to one.
  EXPECT_THAT(labels, ElementsAre("B-1", "I-0", "B-3"));
  labeler_.Label({}, &labels);
  EXPECT_THAT(labels, IsEmpty());

  // A model that cannot decode (it has no tags) gives no labels.
  crf_tts::testutil::TextModel tagless =
      japanese_testing::AccentTextModel(ALFeaturesForYarlo().CreateTemplate());
  tagless.tags.clear();
  tagless.features.clear();
  tagless.weights = {0.5, 1.0};
  const std::string tagless_bytes =
      crf_tts::testutil::ConvertModel(tagless, 1.0, "tagless_model");
  MemoryFile tagless_file(tagless_bytes.data(), tagless_bytes.size());
  CRFAccentLabeler no_tags;
  // Init accepts this model; the failure shows only as an empty label list.
  ASSERT_TRUE(no_tags.Init(true, &tagless_file));
  labels.clear();
  no_tags.Label({{"木", "き", "0", "名詞"}}, &labels);
  EXPECT_THAT(labels, IsEmpty());

  // A model of the other template, or no model at all, fails Init.
  const std::string unidic = crf_tts::testutil::ConvertModel(
      japanese_testing::AccentTextModel(
          ALFeaturesFromUniDic().CreateTemplate()),
      1.0, "unidic_model");
  MemoryFile unidic_file(unidic.data(), unidic.size());
  CRFAccentLabeler other;
  EXPECT_FALSE(other.Init(true, &unidic_file));
  const std::string junk = "not a model";
  MemoryFile junk_file(junk.data(), junk.size());
  EXPECT_FALSE(other.Init(true, &junk_file));
  EXPECT_FALSE(other.Init(true, nullptr));
}

Utterance Structure(const std::string& text) {
  Utterance utterance;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      text, utterance.mutable_linguistic()));
  return utterance;
}

// Returns the labels it is set to, or none; records its inputs.
class FixedLabeler : public AccentLabelerInterface {
 public:
  void Label(const std::vector<AccentLabelerInput>& inputs,
             std::vector<std::string>* labels) const override {
    ++calls;
    seen = inputs;
    *labels = result;
  }
  std::vector<std::string> result;
  // Mutable because Label is const in the interface and still has to record its call.
  mutable int calls = 0;
  mutable std::vector<AccentLabelerInput> seen;
};

// Appends "+" for a true flag, "-" for a false one and nothing for an unset one, so that the tests
// can tell false from not written.
std::vector<std::string> Ids(const Utterance& utterance) {
  std::vector<std::string> out;
  for (const Word& w : utterance.linguistic().words()) {
    out.push_back(w.id() + (w.has_pitch_accent_phrase_start()
                                ? (w.pitch_accent_phrase_start() ? "+" : "-")
                                : ""));
  }
  return out;
}

TEST(AccentModifierTest, RewritesIdsAndPhraseStarts) {
  FixedLabeler labeler;
  AccentModifier modifier(&labeler);
  // Token 0 spans words 1 and 2, token 1 has only word 4, and word 5 points at token 7, which does
  // not exist.
  const char kWords[] = R"(
      tokens { name: "橋" user_features: "名詞,一般" links { first_child: 1 last_child: 2 } }
      tokens { name: "abc" user_features: "名詞" links { first_child: 4 last_child: 4 } }
      words { id: "sil" }
      words { id: "はし_2" links { parent: 0 } }
      words { id: "abc" links { parent: 0 } }
      words { id: "sil" }
      words { id: "x_1" links { parent: 1 } }
      words { id: "y_1" links { parent: 7 } }
      words { id: "sil" })";
  // One label per word between the frames; "B-9" belongs to the inner "sil" and must leave no
  // trace.
  labeler.result = {"B-1", "I-0", "B-9", "B-3", "I-2"};
  Utterance utterance = Structure(kWords);
  ASSERT_TRUE(modifier.Modify(&utterance));
  EXPECT_THAT(Ids(utterance), ElementsAre("sil", "はし_1+", "abc_0-", "sil",
                                          "x_3+", "y_2-", "sil"));
  ASSERT_EQ(5u, labeler.seen.size());
  EXPECT_EQ("橋", labeler.seen[0].surface);
  EXPECT_EQ("はし", labeler.seen[0].reading);
  EXPECT_EQ("2", labeler.seen[0].accent_type);
  EXPECT_EQ("*", labeler.seen[0].features);
  EXPECT_EQ("*", labeler.seen[1].surface);
  EXPECT_EQ("abc", labeler.seen[1].reading);
  EXPECT_EQ("*", labeler.seen[1].accent_type);
  EXPECT_EQ("*", labeler.seen[2].reading);
  EXPECT_EQ("abc", labeler.seen[3].surface);
  EXPECT_EQ("名詞", labeler.seen[3].features);
  // A word whose token link names no token gets no token text.
  EXPECT_EQ("*", labeler.seen[4].surface);

  // A malformed label stops the rewrite where it stands.
  labeler.result = {"B-2", "X-1", "I-0", "B-0", "B-0"};
  Utterance malformed = Structure(kWords);
  // The second word has the bad label: the first already carries its new flag, and the ones from
  // the second on are untouched.
  EXPECT_FALSE(modifier.Modify(&malformed));
  EXPECT_THAT(Ids(malformed),
              ElementsAre("sil", "はし_2+", "abc", "sil", "x_1", "y_1", "sil"));

  // Too few labels: nothing changes.
  labeler.result = {"B-1"};
  Utterance few = Structure(kWords);
  EXPECT_TRUE(modifier.Modify(&few));
  EXPECT_THAT(Ids(few),
              ElementsAre("sil", "はし_2", "abc", "sil", "x_1", "y_1", "sil"));
}

TEST(AccentModifierTest, SilenceFrames) {
  FixedLabeler labeler;
  AccentModifier modifier(&labeler);
  Utterance one = Structure(R"(words { id: "sil" } words { id: "ゆき_0" }
                               words { id: "sil" })");
  ASSERT_TRUE(modifier.Modify(&one));
  EXPECT_THAT(Ids(one), ElementsAre("sil", "ゆき_0+", "sil"));
  EXPECT_EQ(0, labeler.calls);

  Utterance two = Structure(R"(words { id: "sil" } words { id: "sil" })");
  EXPECT_TRUE(modifier.Modify(&two));
  // With nothing between the frames the labeler is still called, with an empty list; zero labels
  // for zero words counts as a match.
  EXPECT_EQ(1, labeler.calls);
  EXPECT_THAT(labeler.seen, IsEmpty());

  Utterance unframed = Structure(R"(words { id: "a_1" } words { id: "sil" })");
  EXPECT_FALSE(modifier.Modify(&unframed));
  Utterance none;
  // An utterance without words fails, yet Modify has already created its empty linguistic part.
  EXPECT_FALSE(modifier.Modify(&none));
  EXPECT_TRUE(none.has_linguistic());
}

}  // namespace
}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
