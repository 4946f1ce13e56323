/*
 * Exercises the replaying stream and its inner buffer against scripted upstreams. Outputs show the
 * order and number of passes, while the upstream's read counts show that it is consumed once
 * however many passes follow. Error handling is tested at both levels, because the outer stream
 * reads through a tee sibling and the inner buffer, when connected directly, reads the upstream
 * itself.
 */
#include "zovoru/vrella3/pipeline/iterating_buffer_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace vrella {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedStream;
using testing::TextOf;

typedef std::vector<std::string> Texts;

Texts ReadAll(InputStream* stream) {
  Texts texts;
  std::shared_ptr<const Object> object;
  while (stream->Read(&object).code() == 0) texts.push_back(TextOf(object));
  return texts;
}

TEST(IteratingBufferStreamTest, PlaysTheUpstreamForEachPass) {
  struct Case {
    int passes;
    Texts upstream;
    Texts expected;
    // Two objects take 3 reads, the last one finding the end, for one pass or two. With 0 or -1
    // passes the upstream is not read at all, and an empty one is read once even for 3 passes.
    int upstream_reads;
  } cases[] = {
      {1, {"a", "b"}, {"a", "b"}, 3},
      {2, {"a", "b"}, {"a", "b", "a", "b"}, 3},
      {0, {"a"}, {}, 0},
      {-1, {"a"}, {}, 0},
      {3, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passes);
    auto upstream = std::make_shared<ScriptedStream>(c.upstream);
    IteratingBufferStream stream(c.passes);
    ASSERT_EQ(stream.Connect(upstream).code(), 0);
    EXPECT_EQ(ReadAll(&stream), c.expected);
    std::shared_ptr<const Object> object;
    // Reading past the end stays at the end and, as the count below confirms, causes no further
    // upstream reads.
    EXPECT_EQ(stream.Read(&object).code(), END_OF_STREAM);
    EXPECT_EQ(upstream->reads(), c.upstream_reads);
  }
}

TEST(IteratingBufferStreamTest, PassesShareTheSameObjects) {
  IteratingBufferStream stream(2);
  stream.Connect(std::make_shared<ScriptedStream>(Texts{"a"}));
  std::shared_ptr<const Object> first, second;
  ASSERT_EQ(stream.Read(&first).code(), 0);
  ASSERT_EQ(stream.Read(&second).code(), 0);
  // Compares pointers, not contents: the second pass returns the very object of the first.
  EXPECT_EQ(first, second);
}

TEST(IteratingBufferStreamTest, UnconnectedStreamIsBroken) {
  IteratingBufferStream stream(1);
  std::shared_ptr<const Object> object;
  // The second round shows that a failed Read changes nothing and reports the same error again.
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    Res res = stream.Read(&object);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("IteratingBufferStream has not been connected."));
    EXPECT_EQ(res.code(), STREAM_BROKEN);
    EXPECT_TRUE(res.has_error_data());
  }
}

TEST(IteratingBufferStreamTest, UpstreamErrorIsReturned) {
  auto upstream = std::make_shared<ScriptedStream>(Texts{"a", "b"});
  upstream->AddStatus(Res(INITIALIZATION_ERROR, "later"));
  upstream->AddObject(testing::MakeToken("c"));
  IteratingBufferStream stream(2);
  stream.Connect(upstream);
  std::shared_ptr<const Object> object;
  // The upstream is read through a tee sibling, which keeps the failure.
  for (int i = 0; i < 2; ++i) {
    Res res = stream.Read(&object);
    // The objects a and b are already buffered but not delivered, because buffering has to reach
    // the end first.
    EXPECT_EQ(res.code(), INITIALIZATION_ERROR);
    EXPECT_EQ(res.message(), "later");
  }
  // These are a, b and the failure. The second Read added none, so c is never reached.
  EXPECT_EQ(upstream->reads(), 3);
}

TEST(RepeatingBufferStreamTest, ResumesBufferingAfterAnErrorAndRewinds) {
  auto upstream = std::make_shared<ScriptedStream>(Texts{"a", "b"});
  upstream->AddStatus(Res(INITIALIZATION_ERROR, "later"));
  upstream->AddObject(testing::MakeToken("c"));
  IteratingBufferStream::RepeatingBufferStream buffer;
  // Connected without a tee, so a repeated Read does reach the upstream again and can get past the
  // error.
  buffer.Connect(upstream);
  std::shared_ptr<const Object> object;
  EXPECT_EQ(buffer.Read(&object).code(), INITIALIZATION_ERROR);
  EXPECT_EQ(ReadAll(&buffer), (Texts{"a", "b", "c"}));
  // The reads are a, b, the error, c and the end.
  EXPECT_EQ(upstream->reads(), 5);
  buffer.Rewind();
  EXPECT_EQ(ReadAll(&buffer), (Texts{"a", "b", "c"}));
  // Still 5 after the replay, which comes from memory alone.
  EXPECT_EQ(upstream->reads(), 5);

  IteratingBufferStream::RepeatingBufferStream unconnected;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(unconnected.Read(&object).code(), STREAM_BROKEN);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("RepeatingBufferStream has no upstream"));
}

TEST(IteratingBufferStreamTest,
     NewConnectionStartsANewBufferWithThePassesLeft) {
  IteratingBufferStream stream(2);
  stream.Connect(std::make_shared<ScriptedStream>(Texts{"a", "b"}));
  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // This Read ends the first pass internally, leaving one pass and b still to come.
  ASSERT_EQ(stream.Read(&object).code(), 0);  // a, second pass
  auto other = std::make_shared<ScriptedStream>(Texts{"x"});
  // Reconnecting discards the old buffer, so the remaining b is not delivered.
  ASSERT_EQ(stream.Connect(other).code(), 0);
  // The end of the new buffer ends the second pass: one pass of x.
  EXPECT_EQ(ReadAll(&stream), Texts{"x"});
}

}  // namespace
}  // namespace vrella
