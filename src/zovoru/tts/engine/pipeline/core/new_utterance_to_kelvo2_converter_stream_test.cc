/*
 * Checks the conversion of pipeline utterances to Kelvo2 records, with the stage created through
 * the registry and fed by a scripted upstream. One test follows synthesis targets of two kinds to
 * see which arrive; the other reads a failing, a wrongly typed and an empty input in turn, to show
 * that an error affects only its own read.
 */
#include "zovoru/tts/engine/pipeline/core/new_utterance_to_kelvo2_converter_stream.h"

#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

template <typename T>
std::shared_ptr<const Object> Wrap(const T& record) {
  // The object owns a copy, so tests can go on using or changing the message they pass.
  return std::make_shared<const MessageObject<T>>(std::make_unique<T>(record));
}

// A converter created by its registered name, initialised with `params`
// and fed by `upstream`.
std::shared_ptr<vrella::InputStream> MakeStream(
    const std::string& class_name, const std::shared_ptr<ScriptedStream>& up,
    const vrella::Params& params = vrella::Params()) {
  std::shared_ptr<vrella::InputStream> stream;
  // CHECK is used because the ASSERT macros work only in functions returning void, and this one
  // returns the stream.
  CHECK(vrella::ObjectRegistry::Instantiate(class_name, &stream).ok());
  stream->set_name("convert");
  CHECK(stream->Init(params).ok());
  stream->Connect(up);
  return stream;
}

TEST(NewUtteranceToKelvo2ConverterStreamTest, CarriesParametricSpecsOnly) {
  Utterance utterance;
  utterance.set_id(9);
  utterance.mutable_linguistic()->add_tokens()->set_name("hello");
  utterance.mutable_linguistic()->add_tokens()->set_name("world");
  utterance.mutable_unit_selection_data()
      ->mutable_input()
      ->add_target_spec()
      ->set_name("u");
  // Copied after the unit-selection target was added, so both utterances contain "u" and differ
  // only in their parametric targets.
  Utterance parametric = utterance;
  for (const char* name : {"p1", "p2"}) {
    parametric.mutable_parametric_synthesis_data()
        ->mutable_input()
        ->add_target_spec()
        ->set_name(name);
  }
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(Wrap(utterance));
  upstream->AddObject(Wrap(parametric));
  // Parameters of any kind are accepted.
  vrella::Params params;
  // Session parameters mean nothing to this stage; they are here to show that Init does not reject
  // them.
  params.MutableExtension(SessionParams::id)->set_buffered_mode(true);
  auto stream =
      MakeStream("NewUtteranceToKelvo2ConverterStream", upstream, params);

  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream->Read(&object).code(), 0);
  auto* typed =
      dynamic_cast<const MessageObject<kelvo::UtteranceP>*>(object.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->proto().id(), 9);
  ASSERT_EQ(typed->proto().tokens_size(), 2);
  EXPECT_EQ(typed->proto().tokens(1).name(), "world");
  // The sole target of this utterance is the unit-selection one, so no specification may appear.
  EXPECT_EQ(typed->proto().specifications_size(), 0);

  ASSERT_EQ(stream->Read(&object).code(), 0);
  typed = dynamic_cast<const MessageObject<kelvo::UtteranceP>*>(object.get());
  ASSERT_NE(typed, nullptr);
  // Two and not three: "p1" and "p2" are carried across while "u" is left behind.
  ASSERT_EQ(typed->proto().specifications_size(), 2);
  EXPECT_EQ(typed->proto().specifications(0).name(), "p1");
}

TEST(NewUtteranceToKelvo2ConverterStreamTest, FailuresLeaveTheStreamUsable) {
  Utterance bad;
  // The converter is expected to refuse this phoneme, which makes the first read fail inside
  // ProcessProto.
  bad.mutable_linguistic()->add_phonemes()->set_first_frame(1);
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(Wrap(bad));
  // This is the stage's output type, not its input type, so it has to be turned away with a
  // different code from that of a failed conversion.
  upstream->AddObject(Wrap(kelvo::UtteranceP()));
  upstream->AddObject(Wrap(Utterance()));
  auto stream = MakeStream("NewUtteranceToKelvo2ConverterStream", upstream);

  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  Res res = stream->Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "convert: Failed to process proto!");
  res = stream->Read(&object);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), vrella::UNEXPECTED_INPUT);
  EXPECT_EQ(res.message(), "convert didn't receive zovoru.tts.Utterance input");
  // An empty utterance is valid input, and reading it after two errors shows that the stream still
  // works.
  EXPECT_EQ(stream->Read(&object).code(), 0);
  EXPECT_EQ(stream->Read(&object).code(), vrella::END_OF_STREAM);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
