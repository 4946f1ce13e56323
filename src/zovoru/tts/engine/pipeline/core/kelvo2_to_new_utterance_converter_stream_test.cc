/*
 * Runs the converter as a pipeline would: created by its registered name, initialised, connected
 * to a scripted upstream and then read. The refused record comes before the good one, so the
 * second read also shows that a failed conversion does not end the stream.
 */
#include "zovoru/tts/engine/pipeline/core/kelvo2_to_new_utterance_converter_stream.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

std::shared_ptr<const Object> Wrap(const kelvo::UtteranceP& record) {
  // The object holds its own copy, so the caller's record may change or go away afterwards.
  return std::make_shared<const MessageObject<kelvo::UtteranceP>>(
      std::make_unique<kelvo::UtteranceP>(record));
}

TEST(Kelvo2ToNewUtteranceConverterStreamTest, ConvertsWithoutSpecs) {
  kelvo::UtteranceP good;
  good.set_id(4);
  good.add_tokens()->set_name("hi");
  // Without specifications in the input, the three absence checks at the end would prove nothing
  // about dropping them.
  good.add_specifications()->set_name("s1");
  good.add_specifications()->set_name("s2");
  kelvo::UtteranceP bad;
  bad.add_tokens()->add_homograph("read");  // refused by the converter
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(Wrap(bad));
  upstream->AddObject(Wrap(good));

  std::shared_ptr<vrella::InputStream> stream;
  ASSERT_TRUE(vrella::ObjectRegistry::Instantiate(
                  "Kelvo2ToNewUtteranceConverterStream", &stream)
                  .ok());
  stream->set_name("back");
  ASSERT_EQ(stream->Init(vrella::Params()).code(), 0);
  stream->Connect(upstream);

  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  Res res = stream->Read(&object);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  // The prefix is the name given by set_name, not the registered class name.
  EXPECT_EQ(res.message(), "back: Failed to process proto!");

  ASSERT_EQ(stream->Read(&object).code(), 0);
  // The pointer looks into the message that `object` keeps alive, so it must not be used after
  // `object` is replaced.
  auto* typed = dynamic_cast<const MessageObject<Utterance>*>(object.get());
  ASSERT_NE(typed, nullptr);
  const Utterance& utterance = typed->proto();
  EXPECT_EQ(utterance.id(), 4u);
  ASSERT_EQ(utterance.linguistic().tokens_size(), 1);
  EXPECT_EQ(utterance.linguistic().tokens(0).name(), "hi");
  EXPECT_FALSE(utterance.has_unit_selection_data());
  EXPECT_FALSE(utterance.has_parametric_synthesis_data());
  EXPECT_FALSE(utterance.has_suprasegmental_syllable_data());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
