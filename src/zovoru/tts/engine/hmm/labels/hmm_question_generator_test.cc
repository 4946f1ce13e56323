/*
 * Drives HmmQuestionGenerator from inline text-proto feature definitions over a phonology of ten
 * phonemes, and checks the question-set text or the logged error that results. Every test starts
 * with the phonology loaded; most then go through Run, which parses the definitions, initializes a
 * generator, captures the log and returns the text or "FAIL". The definitions and the log live in
 * the fixture and are replaced by the next Run, so a log check must come before it. The cases
 * cover phone and diphone units, questions on recorded values, refused definitions and the written
 * file.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_question_generator.h"

#include <cstdio>
#include <memory>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Uses EXPECT because the fatal ASSERT macros need a void function. After a parse error the test
// is marked failed but goes on with whatever message was filled in.
template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// Base phones of the ten-phoneme phonology: a e i k l n o r s sil t.
class PipelineQuestionGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TenPhonemeDefinitions()));
  }

  // Runs the generator; the question-set text, or "FAIL" and the log.
  std::string Run(const std::string& features_text, bool phone_units,
                  const HmmLabelValues* values = nullptr) {
    // Parsing into the member keeps the address that a caller's values object was built with. Such
    // values must have been recorded for a matching list of features.
    features_ = Parse<HmmFeatures>(features_text);
    // Used when a test passes no values. No feature data is added to it, yet the diphone test
    // still gets its stress questions.
    HmmLabelValues empty(&features_, false);
    HmmQuestionGenerator generator(&phonology_, &features_,
                                   values ? values : &empty, phone_units);
    EXPECT_TRUE(generator.Init());
    std::string text;
    bool unique = false;
    // gtest allows one stderr capture at a time, so this one is closed right after MakeQuestions,
    // whether or not it succeeded.
    testing::internal::CaptureStderr();
    const bool ok = generator.MakeQuestions(&text, &unique);
    log_ = testing::internal::GetCapturedStderr();
    return ok ? text : "FAIL";
  }

  Phonology phonology_;
  HmmFeatures features_;
  std::string log_;
};

TEST_F(PipelineQuestionGeneratorTest, BaseTypeAndPhoneDefinitionQuestions) {
  const std::string text =
      Run("unit_type: PHONE context_size: 2 "
          "feature { type: STRING nf { stream: 'phoneme' feature: 'name' } } "
          "feature { type: BOOL nf { stream: 'phoneme' feature: 'vowel' } } "
          "feature { type: INT nf { stream: 'phoneme' feature: 'manner' "
          "s_position: -1 } skip_value: 0 } "
          "feature { type: BOOL nf { stream: 'phoneme' feature: 'schwa' "
          "s_position: 1 } }",
          true);
  // One two-line substring also pins the order: "P-e" must follow "P-a" directly. The delimiters
  // around the phone select its place in the window, here ^ and - for the previous phone.
  EXPECT_THAT(text, HasSubstr("QS \"P-a\" { \"*^a-*\" }\n"
                              "QS \"P-e\" { \"*^e-*\" }\n"));
  EXPECT_THAT(text, HasSubstr("QS \"N-sil\" { \"*+sil=*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"C-t\" { \"*-t+*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"PP-k\" { \"<k^*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"NN-o\" { \"*=o>*\" }"));
  // Two values: one question, on the first value in byte order.
  EXPECT_THAT(text, HasSubstr("QS \"vowel==false\" { \"*-k+*\", \"*-l+*\", "
                              "\"*-n+*\", \"*-r+*\", \"*-s+*\", \"*-sil+*\", "
                              "\"*-t+*\" }"));
  // "vowel==true" would select a, e, i and o, the exact complement of the seven phones above, so
  // it would split the labels in the same way.
  EXPECT_THAT(text, Not(HasSubstr("vowel==true")));
  // Manners 1 (r), 2 (l), 3 (n), 5 (k t), 6 (s); 0 skipped.
  EXPECT_THAT(text, HasSubstr("QS \"prev+manner==5\" { \"*^k-*\", "
                              "\"*^t-*\" }"));
  // The definition's skip_value of 0 removes this group.
  EXPECT_THAT(text, Not(HasSubstr("prev+manner==0")));
  // One schwa: two groups, one question.
  EXPECT_THAT(text, HasSubstr("QS \"next+schwa==false\""));
  EXPECT_THAT(text, HasSubstr("\n// Phone definition questions\n"));
  // The first definition asks for the phoneme's name, which is expected to give no question of its
  // own.
  EXPECT_THAT(text, Not(HasSubstr("name")));
}

TEST_F(PipelineQuestionGeneratorTest, DiphoneQuestions) {
  const std::string text =
      Run("unit_type: DIPHONE "
          "feature { type: BOOL nf { stream: 'phoneme' feature: 'schwa' } } "
          "feature { type: BOOL nf { stream: 'phoneme' feature: 'schwa' "
          "diphone_direction: DIPHONE_LEFT } } "
          "feature { type: INT regexp_tag: 'F' nf { stream: 'syllable' "
          "feature: 'stress' s_position: 1 diphone_direction: DIPHONE_LEFT } }",
          false);
  // Only the current unit is written as a phone pair; the previous one, checked next, is still a
  // single phone.
  EXPECT_THAT(text, HasSubstr("QS \"C-a__sil\" { \"*-a__sil+*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"P-a\" { \"*^a-*\" }"));
  // The first definition sets no direction and is treated as the right half: "*__a+*" matches the
  // second phone of the pair, while "*-a__*" below matches the first.
  EXPECT_THAT(text, HasSubstr("QS \"right:schwa==false\" { \"*__a+*\""));
  EXPECT_THAT(text, HasSubstr("QS \"left:schwa==false\" { \"*-a__*\""));
  // The question name is built from stream and feature, but the label field uses regexp_tag: n1
  // for the next position, s for syllable, then F. The 0 that follows does not appear in the
  // fields of the phone-unit test, which have no direction.
  EXPECT_THAT(text, HasSubstr("QS \"left:next+syllable+stress==sil\" { "
                              "\"*/n1sF0:sil:*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"left:next+syllable+stress==0\""));

  // The same feature as above without its direction: a diphone voice refuses a position given
  // alone.
  EXPECT_EQ(Run("unit_type: DIPHONE feature { type: INT regexp_tag: 'F' nf "
                "{ stream: 'syllable' feature: 'stress' s_position: 1 } }",
                false),
            "FAIL");
  EXPECT_THAT(log_, HasSubstr("Position and direction name are not "
                              "supported"));
  EXPECT_EQ(Run("unit_type: DIPHONE feature { type: BOOL nf { stream: "
                "'phoneme' feature: 'vowel' s_position: -1 } }",
                false),
            "FAIL");
  EXPECT_THAT(log_, HasSubstr("diphones are not allowed in \"prev\""));
  // Both the specific cause and the message of the enclosing step are logged.
  EXPECT_THAT(log_, HasSubstr("Failed to make phone definition questions"));
}

TEST_F(PipelineQuestionGeneratorTest, ValueQuestions) {
  const std::string features_text = R"(
    unit_type: PHONE is_supra_segmental: true
    feature { type: INT regexp_tag: 'stress'
              nf { stream: 'syllable' feature: 'stress' } }
    feature { type: INT regexp_tag: 'n' numerical { min: 0 max: 5 }
              nf { stream: 'word' feature: 'count' } }
    feature { type: STRING regexp_tag: 'pos' cache_values: true
              nf { stream: 'word' feature: 'pos' s_position: -1 } }
    feature { type: STRING regexp_tag: 'c' cache_values: true
              custom { feature: 'kind' } }
  )";
  features_ = Parse<HmmFeatures>(features_text);
  HmmLabelValues values(&features_, false);
  const char* words[] = {"NN-x", "VB", "JJ"};
  // Each row lists integers and strings in definition order: stress and count, then pos and kind.
  // For v = 4 the row is 1, 4, "VB", "b". Count thus covers 0 to 5, pos takes three values and
  // kind two.
  for (int v = 0; v <= 5; ++v) {
    FeatureData data;
    data.add_int_features(1);
    data.add_int_features(v);
    data.add_string_features(words[v % 3]);
    data.add_string_features(v < 3 ? "a" : "b");
    ASSERT_TRUE(values.AddFeatureData(data));
  }
  const std::string text = Run(features_text, true, &values);
  // The definitions set is_supra_segmental, and no previous-phone question is expected even though
  // Run gets phone_units true.
  EXPECT_THAT(text, Not(HasSubstr("QS \"P-")));
  // The rows record stress 1 alone, yet 0, 2 and "sil" are asked too, so the values of this
  // feature, neither cached nor numerical, do not depend on the rows.
  EXPECT_THAT(text, HasSubstr("QS \"stress==0\" { \"*/sstress:0:*\" }\n"
                              "QS \"stress==1\" { \"*/sstress:1:*\" }\n"
                              "QS \"stress==2\" { \"*/sstress:2:*\" }\n"
                              "QS \"stress==sil\" { \"*/sstress:sil:*\" }\n"));
  EXPECT_THAT(text, HasSubstr("QS \"count==5\" { \"*/wn:5:*\" }"));
  // With bounds 0 and 5 the at-most questions stop at 2 and the at-least questions start at 4.
  // "count>=3" would select 3, 4 and 5, just the complement of "count<=2".
  EXPECT_THAT(text, HasSubstr("QS \"count<=1\" { \"*/wn:0:*\", \"*/wn:1:*\" "
                              "}\nQS \"count<=2\" { \"*/wn:0:*\", "
                              "\"*/wn:1:*\", \"*/wn:2:*\" }\n"
                              "QS \"count>=4\" { \"*/wn:4:*\", \"*/wn:5:*\" "
                              "}\n"));
  EXPECT_THAT(text, Not(HasSubstr("count<=3")));
  // The recorded "NN-x" comes out as "NN_x"; a hyphen also delimits phones in the label.
  EXPECT_THAT(text, HasSubstr("QS \"prev+word+pos==NN_x\" { "
                              "\"*/p1wpos:NN_x:*\" }"));
  EXPECT_THAT(text, HasSubstr("QS \"kind==a\" { \"*/c:a:*\" }"));
  // Kind has two values, so a question on the first is enough; pos has three and gets one for
  // each.
  EXPECT_THAT(text, Not(HasSubstr("kind==b")));
  EXPECT_THAT(text, HasSubstr("\n// Custom questions\n"));

  // Without a maximum only at-most questions are asked.
  std::string no_max = features_text;
  // The seven characters are " max: 5" with its leading space. The recorded rows are reused
  // unchanged, so only the definition differs between the two runs.
  no_max.replace(no_max.find(" max: 5"), 7, "");
  const std::string text2 = Run(no_max, true, &values);
  EXPECT_THAT(text2, HasSubstr("QS \"count<=3\""));
  EXPECT_THAT(text2, Not(HasSubstr("count>=")));
}

TEST_F(PipelineQuestionGeneratorTest, Failures) {
  // Pairs a definition text with a piece of the log it must produce. The pieces are substrings, so
  // some stop before the feature description that the message goes on to print.
  const struct {
    const char* features;
    const char* error;
  } cases[] = {
      {"context_size: 3", "Context size is not supported \"3\""},
      {"unit_type: PHONE feature { type: BOOL nf { stream: 'phoneme' "
       "feature: 'vowel' s_position: 3 } }",
       "Position not supported \"3\""},
      {"unit_type: PHONE feature { type: BOOL custom { feature: 'c' } }",
       "Exactly one of numerical or cache_values should be set, "},
      {"unit_type: PHONE feature { type: FLOAT regexp_tag: 'f' cache_values: "
       "true nf { stream: 'word' feature: 'f' } }",
       "Cache_values must be boolean, string, or integer. feature="},
      {"unit_type: PHONE feature { type: STRING regexp_tag: 'f' numerical { "
       "} nf { stream: 'word' feature: 'f' } }",
       "Boolean and string cannot be numerical feature. feature="},
      {"unit_type: PHONE feature { type: FLOAT regexp_tag: 'f' numerical { "
       "} nf { stream: 'word' feature: 'f' } }",
       "No maximum or minimum found for feature \"f\""},
      // A custom feature without a name is refused, not fatal.
      {"unit_type: PHONE feature { type: BOOL cache_values: true }",
       "Failed to make custom questions"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
  // definition text shows which one failed.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.features, true), "FAIL") << c.features;
    EXPECT_THAT(log_, HasSubstr(c.error)) << c.features;
  }

  // Before Init, and with "sil" as the only phone.
  features_ = Parse<HmmFeatures>("unit_type: PHONE");
  HmmLabelValues values(&features_, false);
  HmmQuestionGenerator uninitialized(&phonology_, &features_, &values, true);
  std::string text;
  bool unique = false;
  // One capture spans both failing calls, so the log is checked after the second.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(uninitialized.MakeQuestions(&text, &unique));
  Phonology empty_phonology;
  PhonologyDefinitions no_phonemes = testing_util::TenPhonemeDefinitions();
  // Without phonemes the base phones shrink to "sil". Init still succeeds, and the failure is
  // expected from MakeQuestions.
  no_phonemes.clear_phoneme_def();
  no_phonemes.clear_stress_def();
  ASSERT_TRUE(empty_phonology.Init(no_phonemes));
  HmmQuestionGenerator lonely(&empty_phonology, &features_, &values, true);
  ASSERT_TRUE(lonely.Init());
  EXPECT_FALSE(lonely.MakeQuestions(&text, &unique));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Not initialized"));
  EXPECT_THAT(log, HasSubstr("Invalid number of phones"));
}

TEST_F(PipelineQuestionGeneratorTest, WritesTheQuestionSet) {
  features_ = Parse<HmmFeatures>("unit_type: PHONE");
  HmmLabelValues values(&features_, false);
  HmmQuestionGenerator generator(&phonology_, &features_, &values, true);
  ASSERT_TRUE(generator.Init());
  const std::string path = ::testing::TempDir() + "/questions.hed";
  bool unique = false;
  {
    // The inner block destroys the resource before the file is read back, so the comparison does
    // not depend on output still held by an open file.
    std::unique_ptr<SimpleFileResource> out(
        SimpleFileResource::Create(path, 1));
    ASSERT_NE(nullptr, out);
    ASSERT_TRUE(generator.WriteQuestions(out.get(), &unique));
  }
  EXPECT_TRUE(unique);
  std::string written;
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    written.append(buffer, n);
  }
  std::fclose(file);
  std::string expected;
  // The generator keeps its question list after writing, so the file can be compared byte for byte
  // with the same list as text.
  generator.questions()->ToString(&expected);
  EXPECT_EQ(written, expected);
  EXPECT_THAT(written, HasSubstr("// Base type questions"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
