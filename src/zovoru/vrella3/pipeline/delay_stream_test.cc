/*
 * Drives `DelayStream` with scripted inputs and checks both what comes out and how often each
 * input was read. The read counts carry the ordering guarantee: they show that the second input is
 * finished before the first is touched, and that it is left alone afterwards. Further cases cover
 * missing and surplus connections, an error in the middle of the drain, and creation by name.
 */
#include "zovoru/vrella3/pipeline/delay_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace vrella {
namespace {

using testing::ScriptedStream;
using testing::TextOf;

typedef std::vector<std::string> Texts;

// Reads until a non-success status; the texts read.
Texts ReadAll(InputStream* stream) {
  // Any non-zero status stops the loop, so an error and a normal end give the same result here;
  // tests that care check the code themselves.
  Texts texts;
  std::shared_ptr<const Object> object;
  while (stream->Read(&object).code() == 0) texts.push_back(TextOf(object));
  return texts;
}

TEST(DelayStreamTest, DrainsTheSecondInputBeforeReadingTheFirst) {
  // Zero covers a second input that ends at once, where the drain consists of a single read.
  for (int held_back : {0, 1, 5}) {
    SCOPED_TRACE(held_back);
    auto first = std::make_shared<ScriptedStream>(Texts{"a", "b"});
    auto second = std::make_shared<ScriptedStream>(Texts(held_back, "x"));
    DelayStream delay;
    ASSERT_EQ(delay.Connect(first).code(), 0);
    ASSERT_EQ(delay.Connect(second).code(), 0);
    std::shared_ptr<const Object> object;
    ASSERT_EQ(delay.Read(&object).code(), 0);
    EXPECT_EQ(TextOf(object), "a");
    // The extra read is the one that returns END_OF_STREAM; with 5 objects the count is 6.
    EXPECT_EQ(second->reads(), held_back + 1);
    EXPECT_EQ(first->reads(), 1);
    EXPECT_EQ(ReadAll(&delay), Texts{"b"});
    // Once ended, the second input is not read again.
    EXPECT_EQ(delay.Read(&object).code(), END_OF_STREAM);
    EXPECT_EQ(second->reads(), held_back + 1);
  }
}

TEST(DelayStreamTest, EmptyFirstInputEndsAfterTheDrain) {
  auto first = std::make_shared<ScriptedStream>();
  auto second = std::make_shared<ScriptedStream>(Texts{"x", "y"});
  DelayStream delay;
  delay.Connect(first);
  delay.Connect(second);
  std::shared_ptr<const Object> object;
  EXPECT_EQ(delay.Read(&object).code(), END_OF_STREAM);
  // Two objects and the end: x, y, END_OF_STREAM.
  EXPECT_EQ(second->reads(), 3);
}

TEST(DelayStreamTest, NeedsExactlyTwoInputs) {
  auto first = std::make_shared<ScriptedStream>(Texts{"a"});
  auto second = std::make_shared<ScriptedStream>();
  auto third = std::make_shared<ScriptedStream>(Texts{"z"});
  DelayStream delay;
  delay.Connect(first);
  std::shared_ptr<const Object> object;
  Res res = delay.Read(&object);
  EXPECT_EQ(res.code(), INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(),
            "Exactly two streams must be connected to DelayStream");
  // The connection check comes before any read, so the failed call loses nothing from the first
  // input.
  EXPECT_EQ(first->reads(), 0);

  delay.Connect(second);
  res = delay.Connect(third);
  EXPECT_EQ(res.code(), STREAM_NOT_CONNECTABLE);
  EXPECT_EQ(res.message(), "Can't connect more than 2 streams to DelayStream");
  // The refused third connection leaves the two accepted ones working.
  EXPECT_EQ(ReadAll(&delay), Texts{"a"});
  EXPECT_EQ(third->reads(), 0);
}

TEST(DelayStreamTest, SecondInputErrorIsReturnedAndDrainingResumes) {
  auto first = std::make_shared<ScriptedStream>(Texts{"a"});
  auto second = std::make_shared<ScriptedStream>(Texts{"x"});
  // The script is now x, the error, y, then the end.
  second->AddStatus(Res(STREAM_BROKEN, "hiccup"));
  second->AddObject(testing::MakeToken("y"));
  DelayStream delay;
  delay.Connect(first);
  delay.Connect(second);
  std::shared_ptr<const Object> object;
  Res res = delay.Read(&object);
  EXPECT_EQ(res.code(), STREAM_BROKEN);
  EXPECT_EQ(res.message(), "hiccup");
  // The error surfaces before the drain is complete, so the first input must still be untouched.
  EXPECT_EQ(first->reads(), 0);
  EXPECT_EQ(ReadAll(&delay), Texts{"a"});
  // One Read took x and the error, the next took y and the end: 4 in total.
  EXPECT_EQ(second->reads(), 4);
}

TEST(DelayStreamTest, IsRegistered) {
  std::shared_ptr<InputStream> stream;
  ASSERT_EQ(ObjectRegistry::Instantiate("DelayStream", &stream).code(), 0);
  // The registry hands back the base type, so the cast confirms which class the name produced.
  EXPECT_NE(dynamic_cast<DelayStream*>(stream.get()), nullptr);
}

}  // namespace
}  // namespace vrella
