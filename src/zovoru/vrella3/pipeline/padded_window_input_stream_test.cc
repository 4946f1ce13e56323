/*
 * Checks a stream that turns each object of its source into a window of that object and `context`
 * neighbours on either side, the first and last objects repeated where neighbours run out. Most
 * checks go through ReadWindows, which puts the final status code behind the window texts, so that
 * one comparison covers both the contents and the ending. Scripted sources supply the objects, the
 * errors in between and the status of Close.
 */
#include "zovoru/vrella3/pipeline/padded_window_input_stream.h"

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

// A null or foreign object makes the cast null and gives a marker text, so it fails a comparison
// instead of crashing the test.
std::string WindowText(const std::shared_ptr<const Object>& object) {
  auto* window =
      dynamic_cast<const PaddedWindowInputStream::ObjectVector*>(object.get());
  if (window == nullptr) return "<not a window>";
  std::string text;
  for (const auto& item : window->items()) text += TextOf(item);
  return text;
}

// The windows read until a non-success status, then that status's code.
Texts ReadWindows(InputStream* stream) {
  Texts windows;
  std::shared_ptr<const Object> object;
  Res res;
  while ((res = stream->Read(&object)).code() == 0) {
    windows.push_back(WindowText(object));
  }
  windows.push_back(std::to_string(res.code()));
  return windows;
}

const std::string kEnd = std::to_string(END_OF_STREAM);

// A window holds 2 * context + 1 objects. With context 2 and the source a b c d, the first window
// is two copies of a as padding, then a, b and c: "aaabc".
TEST(PaddedWindowInputStreamTest, DeliversOnePaddedWindowPerObject) {
  struct Case {
    int context;
    Texts source;
    Texts windows;
  } cases[] = {
      {0, {"a", "b", "c"}, {"a", "b", "c", kEnd}},
      {1, {"a", "b", "c"}, {"aab", "abc", "bcc", kEnd}},
      {2, {"a", "b", "c", "d"}, {"aaabc", "aabcd", "abcdd", "bcddd", kEnd}},
      {2, {"a"}, {"aaaaa", kEnd}},
      {1, {}, {kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    auto source = std::make_shared<ScriptedStream>(c.source);
    PaddedWindowInputStream stream(source, c.context);
    EXPECT_EQ(ReadWindows(&stream), c.windows);
    // Ended for good.
    std::shared_ptr<const Object> object;
    EXPECT_EQ(stream.Read(&object).code(), END_OF_STREAM);
  }
}

// A failed source read delivers nothing and leaves the window as it was,
// however often it fails: later windows stay aligned with the source.
TEST(PaddedWindowInputStreamTest, SourceErrorsDoNotShiftTheWindow) {
  // The errors come while the window around "a" still lacks its right neighbour "b", so the first
  // three reads have nothing to deliver.
  auto source = std::make_shared<ScriptedStream>(Texts{"a"});
  source->AddStatus(Res(STREAM_BROKEN, "first"));
  source->AddStatus(Res(STREAM_BROKEN, "second"));
  source->AddStatus(Res(STREAM_BROKEN, "third"));
  source->AddObject(testing::MakeToken("b"));
  PaddedWindowInputStream stream(source, 1);
  std::shared_ptr<const Object> object;
  for (const char* message : {"first", "second", "third"}) {
    Res res = stream.Read(&object);
    EXPECT_EQ(res.code(), STREAM_BROKEN);
    EXPECT_EQ(res.message(), message);
  }
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ReadWindows(&stream), (Texts{"aab", "abb", kEnd}));

  // Errors until the source ends: the one object still gets its window.
  source = std::make_shared<ScriptedStream>(Texts{"a", "b"});
  source->AddStatus(Res(STREAM_BROKEN, "x"));
  source->AddStatus(Res(STREAM_BROKEN, "y"));
  // The window around "a" needs only "a" and "b", so it comes out before either error. The errors
  // meet the search for what follows "b", and the end then pads with "b": "abb".
  PaddedWindowInputStream ending(source, 1);
  ASSERT_EQ(ending.Read(&object).code(), 0);
  EXPECT_EQ(WindowText(object), "aab");
  EXPECT_EQ(ending.Read(&object).code(), STREAM_BROKEN);
  EXPECT_EQ(ending.Read(&object).code(), STREAM_BROKEN);
  EXPECT_EQ(ReadWindows(&ending), (Texts{"abb", kEnd}));
}

TEST(PaddedWindowInputStreamTest, SourceIsFixed) {
  PaddedWindowInputStream stream(std::make_shared<ScriptedStream>(), 1);
  EXPECT_EQ(stream.Connect(std::make_shared<ScriptedStream>()).code(),
            STREAM_NOT_CONNECTABLE);
}

TEST(PaddedWindowInputStreamTest, ClosesItsSource) {
  auto source = std::make_shared<ScriptedStream>();
  source->set_close_status(Res(STREAM_BROKEN, "no"));
  {
    // The inner scope ends the stream while stderr is captured: its destructor closes the source a
    // second time and can only log the failure, which makes two closes in all.
    PaddedWindowInputStream stream(source, 1);
    Res res = stream.Close();
    EXPECT_EQ(res.code(), STREAM_BROKEN);
    EXPECT_EQ(res.message(), "no");
    ::testing::internal::CaptureStderr();
  }
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Close error: *** Error status vrella::STREAM_BROKEN: "
                        "no ***\n"));
  EXPECT_EQ(source->closes(), 2);
}

}  // namespace
}  // namespace vrella
