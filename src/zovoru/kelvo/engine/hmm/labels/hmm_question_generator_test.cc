/*
 * Checks the question set that HmmQuestionGenerator builds from a parameter tree and a set of
 * labels. A shared fixture fills the tree with phones, feature values and tag codes; each test
 * adds a specification, runs Generate and compares the questions, flattened to text, with a
 * literal list. Order counts in these comparisons, and the phone-slot questions come first, so
 * later tests skip them by a fixed number. The last tests cover input for which Generate must
 * return false.
 */
#include "zovoru/kelvo/engine/hmm/labels/hmm_question_generator.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

typedef std::vector<std::string> Strings;

class HmmQuestionGeneratorTest : public ::testing::Test {
 protected:
  // gtest's ASSERT macros need a function returning void, and a failure here leaves only the
  // helper: the test body runs on with the path unset.
  void List(const std::string& path, const Strings& values) {
    ASSERT_TRUE(params_.SetPath(path, new Val(Val::MakeStringList(values))));
  }
  void Text(const std::string& path, const std::string& text) {
    ASSERT_TRUE(params_.SetPath(path, new Val(Val::MakeString(text))));
  }
  void SetUp() override {
    List("phone_defs.all", {"a", "b"});
    List("features.stress", {"1", "0"});
    // An empty value list makes the feature numeric: its questions come from the range seen in the
    // labels, not from listed values.
    List("features.count", {});
    Text("hts_features.stress", "S");
    Text("hts_features.count", "C");
    Text("hts_features.name", "N");
  }
  // Names and patterns of the questions, one "name=p1,p2" text each.
  Strings Questions(const HmmQuestionGenerator& generator) {
    // Only the questions kept in the list are read; those set aside as duplicates are in
    // deleted_questions().
    Strings result;
    const NamedQuestionList& list = generator.questions().questions();
    for (int i = 0; i < list.size(); ++i) {
      const auto* q = static_cast<const PattMatchQuestion*>(list.Get(i));
      std::string text = q->name() + "=";
      for (size_t k = 0; k < q->patterns().size(); ++k) {
        text += (k > 0 ? "," : "") + q->patterns()[k];
      }
      result.push_back(text);
    }
    return result;
  }
  // `from` must not exceed all.size(), or the iterator range is invalid.
  Strings Tail(const Strings& all, size_t from) {
    return Strings(all.begin() + from, all.end());
  }

  // The generator keeps a pointer to this tree, which as a fixture member outlives the generators
  // local to a test body.
  TreeMap params_;
};

TEST_F(HmmQuestionGeneratorTest, PhoneAndValueQuestions) {
  // "name" has a code but no value list in this tree, so it adds no question and Generate still
  // succeeds. The stress values, listed as 1, 0, come out sorted.
  List("specification.syllable.prev", {"stress", "name"});
  std::set<std::string> labels;
  HmmQuestionGenerator generator(&params_, &labels, true);
  std::string text;
  bool unique = false;
  ASSERT_TRUE(generator.Generate(&text, &unique));
  EXPECT_TRUE(unique);
  // "sil" gets a question in each slot though phone_defs.all does not list it.
  const Strings expected = {
      "P-a=*^a-*",
      "P-b=*^b-*",
      "P-sil=*^sil-*",
      "N-a=*+a=*",
      "N-b=*+b=*",
      "N-sil=*+sil=*",
      "C-a=*-a+*",
      "C-b=*-b+*",
      "C-sil=*-sil+*",
      "prev+syllable+stress==0=*/p1sS:0:*",
      "prev+syllable+stress==1=*/p1sS:1:*",
  };
  EXPECT_EQ(expected, Questions(generator));
  EXPECT_EQ(0u, text.find("QS \"P-a\" { \"*^a-*\" }\nQS \"P-b\""));
  // A blank line separates one section of questions from the next.
  EXPECT_NE(std::string::npos,
            text.find("QS \"P-sil\" { \"*^sil-*\" }\n\nQS \"N-a\""));
}

TEST_F(HmmQuestionGeneratorTest, DiphoneCentresQuinphoneAndArchiphonemes) {
  // "N*" carries the archiphoneme symbol and is dropped; "sil", listed here, is not added twice.
  // The two phones left give 2 * 2 = 4 ordered pairs as diphone centres.
  List("phone_defs.all", {"a", "N*", "sil"});
  Text("phone_defs.archiphonemes.symbol", "*");
  params_.Set("hmm_quinphone_context", new Val(Val::MakeBool(true)));
  List("specification.left.syllable.this", {"stress"});
  List("specification.joint.word.prev_prev", {"name"});
  // The "-" of a value becomes "_" in names and patterns, so the joint pair of this single value
  // reads x_y__x_y.
  List("features.name", {"x-y"});
  std::set<std::string> labels;
  HmmQuestionGenerator generator(&params_, &labels, false);
  std::string text;
  bool unique = false;
  ASSERT_TRUE(generator.Generate(&text, &unique));
  const Strings expected = {
      "P-a=*^a-*",
      "P-sil=*^sil-*",
      "N-a=*+a=*",
      "N-sil=*+sil=*",
      "C-a__a=*-a__a+*",
      "C-a__sil=*-a__sil+*",
      "C-sil__a=*-sil__a+*",
      "C-sil__sil=*-sil__sil+*",
      "PP-a=<a^*",
      "PP-sil=<sil^*",
      "NN-a=*=a>*",
      "NN-sil=*=sil>*",
      "prev_prev+word+name==x_y__x_y=*/p2wN:x_y__x_y:*",
      "left:this+syllable+stress==0=*/sS0:0:*",
      "left:this+syllable+stress==1=*/sS0:1:*",
  };
  EXPECT_EQ(expected, Questions(generator));
}

TEST_F(HmmQuestionGeneratorTest, NumericRanges) {
  List("specification.syllable.this", {"count"});
  // Values 3 and 7, and one label without the field (counts as 0), whose
  // tag also ends another tag that must not be read.
  std::set<std::string> labels = {
      "^a-b+c=/sC:3:", "^a-b+c=/sC:7:", "^a-b+c=/p1sC:9:"};
  HmmQuestionGenerator generator(&params_, &labels, true);
  std::string text;
  bool unique;
  ASSERT_TRUE(generator.Generate(&text, &unique));
  const Strings numeric = Tail(Questions(generator), 9);
  // The range is 0 to 7: equality questions run from 1 to 6 and "<=" questions from 0 to 6. "==0"
  // would repeat "<=0", and "<=7" would hold for every value in the range. Reading the 9 of the
  // p1sC tag would raise both counts.
  ASSERT_EQ(6u + 7u, numeric.size());
  EXPECT_EQ("this+syllable+count==1=*/sC:1:*", numeric[0]);
  EXPECT_EQ("this+syllable+count==6=*/sC:6:*", numeric[5]);
  EXPECT_EQ("this+syllable+count<=0=*/sC:0:*", numeric[6]);
  EXPECT_EQ("this+syllable+count<=2=*/sC:0:*,*/sC:1:*,*/sC:2:*", numeric[8]);
  EXPECT_EQ(
      "this+syllable+count<=6=*/sC:0:*,*/sC:1:*,*/sC:2:*,*/sC:3:*,"
      "*/sC:4:*,*/sC:5:*,*/sC:6:*",
      numeric[12]);

  // Without labels the range is 1..300.
  std::set<std::string> none;
  HmmQuestionGenerator defaults(&params_, &none, true);
  ASSERT_TRUE(defaults.Generate(&text, &unique));
  // For 1 to 300 that is ==2 to ==299, 298 questions, and <=1 to <=299, 299 questions. The
  // questions are counted because `text` still holds the first generator's output, to which
  // Generate appends.
  EXPECT_EQ(298u + 299u, Tail(Questions(defaults), 9).size());
}

TEST_F(HmmQuestionGeneratorTest, RefusesAnOutlyingNumericValue) {
  List("specification.syllable.this", {"count"});
  // The span from min(3, 1) = 1 to 2000000000 is far beyond kMaxNumericRange.
  std::set<std::string> labels = {"^a-b+c=/sC:3:", "^a-b+c=/sC:2000000000:"};
  HmmQuestionGenerator generator(&params_, &labels, true);
  std::string text;
  bool unique = true;
  EXPECT_FALSE(generator.Generate(&text, &unique));
  // A failed Generate leaves the output text as it was.
  EXPECT_EQ("", text);
}

TEST_F(HmmQuestionGeneratorTest, PhoneClassAndCustomQuestions) {
  List("phone_defs.all", {"a", "e", "n", "t", "k"});
  List("phone_defs.vowel", {"e", "a", "n"});
  List("phone_defs.stop", {"t", "k", "n"});
  // A syllabic consonant is taken out of the vowel class, leaving a and e, but stays in "stop".
  List("phone_defs.syllabic_consonants", {"n"});
  // "missing" has no phone list under phone_defs and is passed over without failing the run.
  List("features.vc", {"vowel", "stop", "none", "sil", "missing"});
  Text("hts_features.vc", "phone_defs");
  List("specification.segment.prev", {"vc"});
  Text("specification.tone", "T");
  Text("hts_features.tone", "x");
  List("features.tone", {"b", "a"});
  std::set<std::string> labels;
  HmmQuestionGenerator generator(&params_, &labels, true);
  std::string text;
  bool unique;
  ASSERT_TRUE(generator.Generate(&text, &unique));
  // Class questions keep the order of the feature's value list, while the phones inside each are
  // sorted, as are the values of the custom "tone". The 18 questions skipped are six phones, "sil"
  // included, in three slots.
  const Strings expected = {
      "prev+vc-vowel=*^a-*,*^e-*",
      "prev+vc-stop=*^k-*,*^n-*,*^t-*",
      "tone==a=*/T:a:*",
      "tone==b=*/T:b:*",
  };
  EXPECT_EQ(expected, Tail(Questions(generator), 18));
  // "none" has no phone outside the other classes; prev+vc-sil asks what
  // P-sil asks and is set aside.
  ASSERT_EQ(1u, generator.questions().deleted_questions().size());
  EXPECT_EQ("prev+vc-sil",
            generator.questions().deleted_questions()[0]->name());
}

TEST_F(HmmQuestionGeneratorTest, Failures) {
  {
    TreeMap empty;
    std::set<std::string> labels;
    HmmQuestionGenerator generator(&empty, &labels, true);
    std::string text;
    bool unique = true;
    EXPECT_FALSE(generator.Generate(&text, &unique));
    EXPECT_EQ(0, generator.questions().questions().size());
  }
  // "tone" has no entry under hts_features in the fixture's tree, so no tag can be formed for it.
  List("specification.syllable.this", {"tone"});
  std::set<std::string> labels;
  HmmQuestionGenerator unmapped(&params_, &labels, true);
  std::string text;
  bool unique;
  EXPECT_FALSE(unmapped.Generate(&text, &unique));

  TreeMap custom;
  custom.SetPath("phone_defs.all", new Val(Val::MakeStringList({"a"})));
  custom.AddFeatureSet("features");
  custom.AddFeatureSet("hts_features");
  // A custom entry needs a code too, and hts_features is empty here.
  custom.SetPath("specification.tone", new Val(Val::MakeString("T")));
  HmmQuestionGenerator no_code(&custom, &labels, true);
  EXPECT_FALSE(no_code.Generate(&text, &unique));

  // Phone classes of diphones outside "this" are refused.
  List("specification.syllable.this", {"stress"});
  List("phone_defs.vowel", {"a"});
  List("features.vc", {"vowel"});
  Text("hts_features.vc", "phone_defs");
  TreeMap diphone;
  // Working on a deep copy lets the specification be replaced without touching the fixture's tree.
  diphone.DeepCopy(params_);
  diphone.Erase("specification");
  diphone.SetPath("specification.left.segment.prev",
                  new Val(Val::MakeStringList({"vc"})));
  HmmQuestionGenerator outside(&diphone, &labels, false);
  EXPECT_FALSE(outside.Generate(&text, &unique));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
