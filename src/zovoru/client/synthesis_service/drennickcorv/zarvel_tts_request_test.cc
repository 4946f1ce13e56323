/*
 * Checks the request from its setters through to the markup it builds, without an engine. The
 * tests pin the numeric return codes, the scales made from rate and pitch, and which input ends up
 * in the markup. Most of them go through the Markup helper, so they look at the protobuf that
 * BuildMarkup hands out and not at private fields.
 */
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_request.h"

#include <cmath>
#include <limits>
#include <memory>

#include "gtest/gtest.h"

namespace zovoru_client_synthesis_service {
namespace {

std::unique_ptr<zovoru::tts::Text> Markup(const ZarvelTtsRequest& request) {
  // Starts out non-null so that a null result proves BuildMarkup cleared the pointer itself.
  std::unique_ptr<zovoru::tts::Text> markup(new zovoru::tts::Text);
  request.BuildMarkup(&markup);
  return markup;
}

TEST(ZarvelTtsRequestTest, RateAndPitchBecomeScales) {
  ZarvelTtsRequest request;
  EXPECT_EQ(request.SetRate(0.5f), 0);
  // Exact comparison works for the rate because 0.5, 1 and 0 give the exponents 0, -2 and 2, and
  // whole powers of two have exact float values.
  EXPECT_EQ(request.voice_mod().dur_scale(), 1.0f);
  EXPECT_EQ(request.SetRate(1.0f), 0);
  EXPECT_EQ(request.voice_mod().dur_scale(), 0.25f);
  EXPECT_EQ(request.SetRate(0.0f), 0);
  EXPECT_EQ(request.voice_mod().dur_scale(), 4.0f);
  // Setting the rate must leave the F0 field absent, not merely neutral, so that a merge has
  // nothing to carry over for it.
  EXPECT_FALSE(request.voice_mod().has_f0_scale());

  EXPECT_EQ(request.SetPitch(1.0f), 0);
  // 2^(20/12) is about 3.175 and has no exact float value, hence the tolerant comparison; pitch 0
  // gives its reciprocal, about 0.315.
  EXPECT_FLOAT_EQ(request.voice_mod().f0_scale(), std::pow(2.0, 20.0 / 12));
  EXPECT_EQ(request.SetPitch(0.0f), 0);
  EXPECT_NEAR(request.voice_mod().f0_scale(), 0.315, 0.001);
}

TEST(ZarvelTtsRequestTest, RefusedValuesChangeNothing) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  ZarvelTtsRequest request;
  EXPECT_EQ(request.SetRate(1.5f), -3);
  // NaN compares false with everything, so this holds only while the range test asks for values
  // inside the range instead of rejecting those outside.
  EXPECT_EQ(request.SetRate(kNan), -3);
  EXPECT_EQ(request.SetPitch(-0.1f), -3);
  // The flag must stay down after refusals, or BuildMarkup would attach a voice modification that
  // nobody set.
  EXPECT_FALSE(request.voice_mod_set());
  EXPECT_EQ(request.SetSampleRate(0), -3);
  // One above the limit is refused and the limit itself is accepted below, which fixes the upper
  // bound as inclusive.
  EXPECT_EQ(request.SetSampleRate(96001), -3);
  EXPECT_EQ(request.sample_rate(), 0);
  EXPECT_EQ(request.SetSampleRate(96000), 0);
  EXPECT_EQ(request.sample_rate(), 96000);
  EXPECT_EQ(request.SetVolume(7.0f), 0);  // No check.
  EXPECT_EQ(request.volume(), 7.0f);
  EXPECT_EQ(request.AddParam("k", "v"), -2);
  EXPECT_EQ(request.SetSwitch(), 0);
  EXPECT_EQ(request.SetVoice(nullptr, 0), 0);
  EXPECT_EQ(request.SetVoice(nullptr, 1), -1);
  EXPECT_EQ(request.last_timepoint_position(), -1);
}

TEST(ZarvelTtsRequestTest, TextBecomesOneSayWithTheVoiceModification) {
  ZarvelTtsRequest request;
  // Two sentences in the text, yet one say element is expected: no splitting happens at this
  // stage.
  request.SetText("One. Two.");
  auto markup = Markup(request);
  ASSERT_EQ(markup->sentence_size(), 1);
  ASSERT_EQ(markup->sentence(0).say_size(), 1);
  EXPECT_EQ(markup->sentence(0).say(0).text(), "One. Two.");
  // With no rate or pitch set, the field has to be absent and not present but empty.
  EXPECT_FALSE(markup->sentence(0).say(0).has_voicemod());

  request.SetRate(1.0f);
  markup = Markup(request);
  // The reference points into the markup object, so it must be taken after the reassignment above.
  const zovoru::tts::Say& say = markup->sentence(0).say(0);
  ASSERT_TRUE(say.has_voicemod());
  EXPECT_EQ(say.voicemod().dur_scale(), 0.25f);
  EXPECT_FALSE(say.voicemod().has_f0_scale());
}

TEST(ZarvelTtsRequestTest, EngineSpecificMarkupKeepsTheSaysOwnSettings) {
  zovoru::SynthesisEngineSpecificRequest specific;
  zovoru::kelvo::KelvoRequest* kelvo =
      specific.MutableExtension(zovoru::kelvo::kelvo_request);
  zovoru::tts::Sentence* sentence = kelvo->mutable_tts_markup()->add_sentence();
  // The first say brings its own duration and the second none, so one request covers both the
  // overriding and the inherited case.
  sentence->add_say()->mutable_voicemod()->set_dur_scale(2.0f);
  sentence->add_say()->set_text("plain");
  kelvo->mutable_request_params()->set_generate_diagnostics(true);

  ZarvelTtsRequest request;
  request.SetText("ignored");
  request.SetRate(1.0f);
  // Pitch 0.5 gives the neutral scale 1, which still counts as set and has to reach every say.
  request.SetPitch(0.5f);
  ASSERT_EQ(request.SetEngineSpecificRequest(&specific), 0);
  EXPECT_EQ(request.text(), nullptr);
  auto markup = Markup(request);
  ASSERT_EQ(markup->sentence_size(), 1);
  const zovoru::tts::Sentence& built = markup->sentence(0);
  EXPECT_EQ(built.say(0).voicemod().dur_scale(), 2.0f);
  // The say's own duration does not shut out the request's F0 scale, since the merge works field
  // by field.
  EXPECT_EQ(built.say(0).voicemod().f0_scale(), 1.0f);
  EXPECT_EQ(built.say(1).voicemod().dur_scale(), 0.25f);
  EXPECT_EQ(built.say(1).text(), "plain");

  zovoru::kelvo::RequestParams params;
  ASSERT_TRUE(request.GetRequestParams(&params));
  EXPECT_TRUE(params.generate_diagnostics());
  // A field the caller left unset must still read as unset after the copies in and out.
  EXPECT_FALSE(params.has_buffered_mode());
}

TEST(ZarvelTtsRequestTest, SentenceBecomesOneSentenceMarkup) {
  zovoru::SynthesisEngineSpecificRequest specific;
  zovoru::kelvo::KelvoRequest* kelvo =
      specific.MutableExtension(zovoru::kelvo::kelvo_request);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  kelvo->mutable_tts_sentence()->add_say()->set_text("s");
#pragma GCC diagnostic pop
  ZarvelTtsRequest request;
  ASSERT_EQ(request.SetEngineSpecificRequest(&specific), 0);
  auto markup = Markup(request);
  ASSERT_EQ(markup->sentence_size(), 1);
  EXPECT_EQ(markup->sentence(0).say(0).text(), "s");
  zovoru::kelvo::RequestParams params;
  // This record carried no request parameters, so the call reports false.
  EXPECT_FALSE(request.GetRequestParams(&params));
}

TEST(ZarvelTtsRequestTest, BadEngineSpecificRequestsAreRefused) {
  ZarvelTtsRequest request;
  request.SetText("keep");

  zovoru::SynthesisEngineSpecificRequest without_extension;
  EXPECT_EQ(request.SetEngineSpecificRequest(&without_extension), -1);
  // The text survives because the extension check comes before the text is dropped.
  EXPECT_STREQ(request.text(), "keep");

  zovoru::SynthesisEngineSpecificRequest both;
  zovoru::kelvo::KelvoRequest* kelvo =
      both.MutableExtension(zovoru::kelvo::kelvo_request);
  // Calling the mutable accessor is enough to mark a message field as present, even with nothing
  // in it.
  kelvo->mutable_tts_markup();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  kelvo->mutable_tts_sentence();
  zovoru::SynthesisEngineSpecificRequest older_only;
  // This fills the field named sentence, not tts_sentence, so the request counts as having neither
  // kind of markup.
  older_only.MutableExtension(zovoru::kelvo::kelvo_request)->mutable_sentence();
#pragma GCC diagnostic pop
  // The extension is present this time, so the text is dropped before the refusal; that is why no
  // markup is left at the end of the test.
  EXPECT_EQ(request.SetEngineSpecificRequest(&both), -1);
  EXPECT_EQ(request.SetEngineSpecificRequest(&older_only), -1);

  // Neither a text nor markup: no markup at all.
  EXPECT_EQ(Markup(request), nullptr);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
