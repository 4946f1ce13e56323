/*
 * Exercises the handler with small text-format messages. One test reads a full set of values in
 * order and compares texts, kept raw values and the final check. The other is a table of value
 * lists and read sequences that pairs each with the error the end check must log, or with none.
 */
#include "zovoru/tts/engine/hmm/labels/feature_data_handler.h"

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// A text that does not parse marks the test as failed but does not stop it.
FeatureData Data(const char* text) {
  FeatureData data;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &data));
  return data;
}

TEST(FeatureDataHandlerTest, ReadsValuesInOrder) {
  const FeatureData data = Data(
      "bool_features: true bool_features: false int_features: -7 "
      "string_features: 'a-b' float_features: 2.5 float_features: 0.1 "
      "float_features: 0.33333334 float_features: 123456789 "
      "float_vector_features { value: 1 value: 2 value: 3 } "
      "float_vector_features { }");
  FeatureDataHandler handler(&data);
  // Before the first numeric read the accessors give their initial -1.
  EXPECT_EQ(handler.last_int_value(), -1);
  EXPECT_EQ(handler.last_float_value(), -1.0f);
  EXPECT_EQ(handler.NextValueAsString(BOOL), "1");
  EXPECT_EQ(handler.NextValueAsString(BOOL), "0");
  EXPECT_EQ(handler.NextValueAsString(INT), "-7");
  EXPECT_EQ(handler.last_int_value(), -7);
  EXPECT_EQ(handler.NextValueAsString(STRING), "a-b");
  EXPECT_EQ(handler.NextValueAsString(FLOAT), "2.5");
  EXPECT_EQ(handler.last_float_value(), 2.5f);
  EXPECT_EQ(handler.NextValueAsString(FLOAT), "0.1");
  // Six digits would give 0.333333, which is another float, so eight are used.
  EXPECT_EQ(handler.NextValueAsString(FLOAT), "0.33333334");
  EXPECT_EQ(handler.NextValueAsString(FLOAT), "1.2345679e+08");
  EXPECT_EQ(handler.NextValueAsString(FLOAT_VECTOR), "FLOAT_VECTOR of size 3");
  EXPECT_THAT(handler.last_float_vector(), ::testing::ElementsAre(1, 2, 3));
  // An empty vector still counts as a value: it takes a position and clears the three elements
  // kept from the read before.
  EXPECT_EQ(handler.NextValueAsString(FLOAT_VECTOR), "FLOAT_VECTOR of size 0");
  EXPECT_TRUE(handler.last_float_vector().empty());
  // 7 is no enumerator, so no position moves and the end check below still passes.
  EXPECT_EQ(handler.NextValueAsString(static_cast<LinguisticFeatureValType>(7)),
            "");
  EXPECT_TRUE(handler.CheckAllFeaturesUsed());
}

TEST(FeatureDataHandlerTest, EndCheckReportsUnreadAndOverRead) {
  // Where a bool and an int are both left unread, the expected text names the boolean, because
  // that list is compared first and the first mismatch returns.
  const struct {
    const char* data;
    LinguisticFeatureValType reads[3];
    int num_reads;
    const char* error;  // empty: the check passes
  } cases[] = {
      {"", {}, 0, ""},
      {"int_features: 1 int_features: 2", {INT}, 1, "Unused int feature"},
      {"bool_features: true int_features: 1", {}, 0, "Unused boolean feature"},
      // Reading past the end is counted: the definition asks for more
      // values than the unit has.
      {"bool_features: true", {BOOL, BOOL}, 2, "Out of bounds boolean feature"},
      {"", {STRING}, 1, "Out of bounds string feature"},
      {"", {FLOAT_VECTOR}, 1, "Out of bounds float vector feature"},
  };
  for (const auto& c : cases) {
    const FeatureData data = Data(c.data);
    FeatureDataHandler handler(&data);
    for (int i = 0; i < c.num_reads; ++i) {
      // In the row that reads BOOL twice, i is also the index into the bool list, so the read at i
      // = 1 is past its single value and must give an empty text.
      if (i >= static_cast<int>(data.bool_features_size()) &&
          c.reads[i] == BOOL) {
        EXPECT_EQ(handler.NextValueAsString(c.reads[i]), "");
      } else {
        handler.NextValueAsString(c.reads[i]);
      }
    }
    // Capturing starts after the reads, so the log holds what the end check itself writes.
    testing::internal::CaptureStderr();
    const bool ok = handler.CheckAllFeaturesUsed();
    const std::string log = testing::internal::GetCapturedStderr();
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << c.data;
    } else {
      EXPECT_FALSE(ok) << c.data;
      EXPECT_THAT(log, HasSubstr(c.error)) << c.data;
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
