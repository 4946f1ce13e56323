/*
 * Checks the join against scripted inputs: which objects end up together in a tuple, what a
 * failing or ended input does to a Read, and how a Close spreads over the inputs. The inputs stay
 * shared with the test, which can therefore still count their closes after the join is destroyed.
 */
#include "zovoru/vrella3/pipeline/join_input_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace vrella {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedStream;
using testing::TextOf;

typedef std::vector<std::string> Texts;

// The texts of a delivered tuple, joined by blanks.
std::string TupleText(const std::shared_ptr<const Object>& object) {
  auto* tuple =
      dynamic_cast<const JoinInputStream::ObjectVector*>(object.get());
  // The marker text turns a null or wrongly typed object into a failed comparison instead of a
  // null dereference.
  if (tuple == nullptr) return "<not a tuple>";
  std::string text;
  for (const auto& item : tuple->items()) {
    if (!text.empty()) text += " ";
    text += TextOf(item);
  }
  return text;
}

TEST(JoinInputStreamTest, DeliversTuplesUntilTheShortestInputEnds) {
  auto a = std::make_shared<ScriptedStream>(Texts{"a1", "a2"});
  auto b = std::make_shared<ScriptedStream>(Texts{"b1", "b2", "b3"});
  auto c = std::make_shared<ScriptedStream>(Texts{"c1", "c2"});
  JoinInputStream join;
  for (const auto& input : {a, b, c}) ASSERT_EQ(join.Connect(input).code(), 0);
  std::shared_ptr<const Object> object;
  ASSERT_EQ(join.Read(&object).code(), 0);
  EXPECT_EQ(TupleText(object), "a1 b1 c1");
  ASSERT_EQ(join.Read(&object).code(), 0);
  EXPECT_EQ(TupleText(object), "a2 b2 c2");
  EXPECT_EQ(join.Read(&object).code(), END_OF_STREAM);
  // The first input's end ended the call: b3 was never read.
  EXPECT_EQ(b->pending(), 1u);
}

TEST(JoinInputStreamTest, FailingInputDropsTheObjectsOfThatRead) {
  auto a = std::make_shared<ScriptedStream>(Texts{"a1", "a2"});
  auto b = std::make_shared<ScriptedStream>();
  b->AddStatus(Res(STREAM_BROKEN, "b failed"));
  // The object scripted behind the failure lets b go on afterwards, so the test can see which
  // partner b2 gets.
  b->AddObject(testing::MakeToken("b2"));
  JoinInputStream join;
  join.Connect(a);
  join.Connect(b);
  std::shared_ptr<const Object> object;
  Res res = join.Read(&object);
  EXPECT_EQ(res.code(), STREAM_BROKEN);
  EXPECT_EQ(res.message(), "b failed");
  // Still null from its declaration: the failed Read had a1 in hand but did not touch the output.
  EXPECT_EQ(object, nullptr);
  // The failed call used up a1 and b's status, so this one pairs a2 with b2.
  ASSERT_EQ(join.Read(&object).code(), 0);
  EXPECT_EQ(TupleText(object), "a2 b2");
}

TEST(JoinInputStreamTest, JoinWithoutInputsHasEnded) {
  JoinInputStream join;
  std::shared_ptr<const Object> object;
  EXPECT_EQ(join.Read(&object).code(), END_OF_STREAM);
  EXPECT_EQ(object, nullptr);

  // A successful Close releases the inputs: the join has ended too.
  join.Connect(std::make_shared<ScriptedStream>(Texts{"a"}));
  ASSERT_EQ(join.Close().code(), 0);
  EXPECT_EQ(join.Read(&object).code(), END_OF_STREAM);
}

TEST(JoinInputStreamTest, CloseReachesEveryInputAndReportsTheFirstFailure) {
  auto a = std::make_shared<ScriptedStream>();
  auto b = std::make_shared<ScriptedStream>();
  auto c = std::make_shared<ScriptedStream>();
  b->set_close_status(Res(STREAM_BROKEN, "b"));
  // A code other than b's lets the checks below tell which of the two failures was returned.
  c->set_close_status(Res(INITIALIZATION_ERROR, "c"));
  {
    // The inner scope makes the destructor run while stderr is being captured and before the final
    // counts are read.
    JoinInputStream join;
    join.Connect(a);
    join.Connect(b);
    join.Connect(c);
    Res res = join.Close();
    EXPECT_EQ(res.code(), STREAM_BROKEN);
    EXPECT_EQ(res.message(), "b");
    EXPECT_EQ(a->closes(), 1);
    EXPECT_EQ(b->closes(), 1);
    EXPECT_EQ(c->closes(), 1);
    // The inputs stay connected; the destructor closes them again and logs.
    ::testing::internal::CaptureStderr();
  }
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Close error: *** Error status vrella::STREAM_BROKEN: "
                        "b ***\n"));
  // One close comes from the explicit call and one from the destructor. The count of c shows that
  // b's failure cut neither pass short.
  EXPECT_EQ(a->closes(), 2);
  EXPECT_EQ(c->closes(), 2);
}

TEST(JoinInputStreamTest, IsRegistered) {
  std::shared_ptr<InputStream> stream;
  // The name is the one given by REGISTER_CLASS in join_input_stream.cc; the cast then confirms
  // the concrete type behind the base pointer.
  ASSERT_EQ(ObjectRegistry::Instantiate("JoinInputStream", &stream).code(), 0);
  EXPECT_NE(dynamic_cast<JoinInputStream*>(stream.get()), nullptr);
}

}  // namespace
}  // namespace vrella
