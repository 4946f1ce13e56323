// The copy-back of timing and diagnostics, and the bridge event.
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"

#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using kelvo::LinguisticItem;
using kelvo::LinguisticUtterance;
using kelvo::UtteranceP;
using kelvo::Val;

UtteranceP Record(const std::string& text) {
  UtteranceP record;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &record));
  return record;
}

// Target items with the given "end" values (a negative value: no
// "end"; a whole number: an integer feature).
void AddItems(const std::vector<float>& ends, LinguisticUtterance* utt) {
  // A whole number becomes an integer so that both feature types reach the copy: 3 equals its cast
  // and is stored as an int, while 0.25 casts to 0 and stays a float. A value of -1 leaves an item
  // with only its name.
  for (float end : ends) {
    LinguisticItem* item = utt->Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString("a")));
    if (end < 0) continue;
    if (end == static_cast<int>(end)) {
      item->Set("end", new Val(Val::MakeInt(static_cast<int>(end))));
    } else {
      item->Set("end", new Val(Val::MakeFloat(end)));
    }
  }
}

// The item has an "end" and phoneme 0 exists, so a copy and a link would both be possible; equal
// serialized bytes show that neither was made and no element was appended.
TEST(CopySpecificationTest, NeitherFlagTouchesNothing) {
  LinguisticUtterance utt;
  AddItems({0.25f}, &utt);
  UtteranceP record = Record("phonemes {}");
  const std::string before = record.SerializeAsString();
  EXPECT_TRUE(
      CopySpecificationTimingAndDiagnostics(utt, false, false, &record));
  EXPECT_EQ(record.SerializeAsString(), before);
}

// Three items meet three phonemes and one existing element. Element 0 keeps parent 2 while its end
// goes from 9 to 3; elements 1 and 2 are appended and take phonemes 1 and 2, by their own index,
// as parents.
TEST(CopySpecificationTest, TimingLinksAndAppends) {
  LinguisticUtterance utt;
  AddItems({3, 0.25f, -1}, &utt);
  // The first target exists with a parent of its own; the others
  // are appended and linked one to one with the phonemes.
  UtteranceP record = Record(R"(
    phonemes {} phonemes {} phonemes {}
    specifications { parent: 2 end: 9 })");
  ASSERT_TRUE(CopySpecificationTimingAndDiagnostics(utt, false, true, &record));
  ASSERT_EQ(record.specifications_size(), 3);
  EXPECT_EQ(record.specifications(0).parent(), 2u);  // never re-linked
  EXPECT_FLOAT_EQ(record.specifications(0).end(), 3.0f);
  EXPECT_FLOAT_EQ(record.specifications(1).end(), 0.25f);
  EXPECT_EQ(record.specifications(2).parent(), 2u);
  // The third item has no "end", and the field must then stay unset instead of reading as a time
  // of 0.
  EXPECT_FALSE(record.specifications(2).has_end());
  EXPECT_EQ(record.phonemes(2).first_daughter(), 2u);
  EXPECT_FALSE(record.specifications(0).has_kelvo1_diagnostics());
  // Extra targets beyond the items stay as they are.
  record.add_specifications()->set_end(5);
  ASSERT_TRUE(CopySpecificationTimingAndDiagnostics(utt, true, false, &record));
  EXPECT_FLOAT_EQ(record.specifications(3).end(), 5.0f);
  // The text lists "end" before "name" although AddItems sets the name first, and it writes the
  // float with six decimals.
  EXPECT_EQ(record.specifications(1).kelvo1_diagnostics(),
            "end 0.250000 ; name \"a\" ; ");
}

// Items 0 and 1 find their phonemes, but index 2 is past the two that exist. The call then fails,
// and its message counts from zero.
TEST(CopySpecificationTest, MissingPhonemeFails) {
  LinguisticUtterance utt;
  AddItems({1, 2, 3}, &utt);
  UtteranceP record = Record("phonemes {} phonemes {}");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      CopySpecificationTimingAndDiagnostics(utt, false, true, &record));
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      ::testing::HasSubstr("Non-existing phoneme for specification #2"));
  // The two before keep their changes.
  EXPECT_FLOAT_EQ(record.specifications(1).end(), 2.0f);
}

// With the option off the feature must be absent, not merely false; the same utterance then gains
// it once the option is on.
TEST(SwitchDiagnosticsTest, OnlyTheRequestChanges) {
  LinguisticUtterance utt;
  SessionParams params;
  SwitchDiagnostics(params, &utt);
  EXPECT_FALSE(utt.features()->Contains("diag"));
  params.set_generate_diagnostics(true);
  SwitchDiagnostics(params, &utt);
  EXPECT_TRUE(utt.features()->Get("diag")->AsBool());
}

TEST(Kelvo1ControllerEventTest, CopiesShareTheirParts) {
  auto* utterance = new LinguisticUtterance;
  Kelvo1ControllerEvent event(new TtsControllerEvent, utterance);
  EXPECT_EQ(event.GetTypeName(), "Kelvo1ControllerEvent");
  EXPECT_EQ(event.GetCachedSize(), -1);
  // Copying the event copies its shared pointers, not what they point at, so a rename through the
  // copy shows in the first event too.
  Kelvo1ControllerEvent copy = event;
  copy.linguistic_utterance->set_name("changed");
  EXPECT_EQ(event.linguistic_utterance->name(), "changed");
  EXPECT_EQ(copy.event.get(), event.event.get());
  // New() gives the caller an object to own, with both parts null and nothing shared with the
  // event it was called on.
  std::unique_ptr<Kelvo1ControllerEvent> empty(event.New());
  EXPECT_EQ(empty->linguistic_utterance, nullptr);
  EXPECT_EQ(empty->event, nullptr);
  // The wrapper carries it like any record.
  vrella::MessageObject<Kelvo1ControllerEvent> object(
      std::make_unique<Kelvo1ControllerEvent>(copy));
  EXPECT_EQ(object.proto().linguistic_utterance.get(), utterance);
  EXPECT_DEATH(object.message(), "no message form");
}

// A bridge stage that hands each event on as a copy sharing its parts.
class CopyEventStream
    : public ProtoInputStream<Kelvo1ControllerEvent, Kelvo1ControllerEvent> {
 public:
  // The result is a new event object holding the same two parts, which is why the test below can
  // compare the utterance's address after the trip.
  std::unique_ptr<Kelvo1ControllerEvent> ProcessProto(
      const Kelvo1ControllerEvent& in) override {
    return std::make_unique<Kelvo1ControllerEvent>(in);
  }
};

// Two objects are queued and three reads follow: the bridge event arrives with its parts, the
// plain controller event gives an error, and the closed queue gives the end.
TEST(Kelvo1ControllerEventTest, TravelsThroughTheFrame) {
  auto queue = std::make_shared<vrella::DataQueueStream>();
  CopyEventStream stage;
  ASSERT_EQ(stage.Connect(queue).code(), 0);
  auto* utterance = new LinguisticUtterance;
  queue->Add(
      std::make_shared<const vrella::MessageObject<Kelvo1ControllerEvent>>(
          new Kelvo1ControllerEvent(new TtsControllerEvent, utterance)));
  queue->Add(std::make_shared<const vrella::MessageObject<TtsControllerEvent>>(
      new TtsControllerEvent));
  queue->Close();
  std::shared_ptr<const vrella::Object> object;
  ASSERT_EQ(stage.Read(&object).code(), 0);
  auto* typed =
      dynamic_cast<const vrella::MessageObject<Kelvo1ControllerEvent>*>(
          object.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->proto().linguistic_utterance.get(), utterance);
  ::testing::internal::CaptureStderr();
  const Res wrong = stage.Read(&object);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(wrong.code(), vrella::UNEXPECTED_INPUT);
  EXPECT_THAT(wrong.ToString(),
              ::testing::HasSubstr("didn't receive Kelvo1ControllerEvent"));
  // The rejected object has been consumed and its error does not stick: the next Read moves on to
  // the end of the stream.
  EXPECT_EQ(stage.Read(&object).code(), vrella::END_OF_STREAM);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
