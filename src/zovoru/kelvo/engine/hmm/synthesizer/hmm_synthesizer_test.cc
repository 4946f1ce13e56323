// The HMM synthesizer over the code-built test voice: loading through the
// voice factory, transform checks, the synthesis state and a whole
// utterance from decision trees and pools to 16-bit samples.
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/speaking_test_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"

namespace zovoru {
namespace kelvo {
namespace {

using hmm::testutil::kNumStates;
using ::testing::HasSubstr;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// The test voice with a whole-utterance synthesis of its own: models from
// the trees and pools, parameter generation, the F0 contour, then the
// vocoder data frame by frame.
class SpeakingVoice : public testutil::SpeakingTestVoice,
                      public hmm::HmmVoiceSynthesis {
 public:
  // Hands the request's utterance to SynthesizeSamples and returns false before touching the
  // request's waveform if that fails. The transform argument is ignored, so tests that pass one
  // through SynthesizeWhole exercise only the checks made ahead of this call.
  bool Synthesize(const TreeMap* params,
                  const ZovoruMorphingTransform* /*transform*/,
                  UtteranceData* request) override {
    std::vector<int16> samples;
    if (!SynthesizeSamples(params, request->linguistic_utterance, &samples)) {
      return false;
    }
    // A waveform already in the request is reused, so pointers to the handle stay valid; one is
    // allocated only when the request has none.
    if (request->waveform == nullptr) request->waveform = new Waveform();
    Wave* wave = new Wave;
    wave->Set(static_cast<int>(samples.size()), GetSampleRate(),
              samples.data());
    // Reset comes first so that the handle lets go of whatever wave it held or viewed. The local
    // wave is deleted right after CopyFrom, so the request depends on having samples of its own by
    // then.
    request->waveform->Reset(nullptr);
    request->waveform->CopyFrom(*wave);
    delete wave;
    return true;
  }
  // Buffered synthesis is not part of this voice: there is no state to hand out, and BufferedFrame
  // below accordingly reports 0 samples.
  hmm::CommonHmmSynthesisState* InitBuffered(const TreeMap*,
                                             const ZovoruMorphingTransform*,
                                             LinguisticUtterance*) override {
    return nullptr;
  }
  int BufferedFrame(UtteranceData*, int16_t*, int,
                    hmm::CommonHmmSynthesisState*) override {
    return 0;
  }
};

// A plain function, so that it can be registered as a voice creator. The caller owns the returned
// voice.
hmm::HmmVoice* NewSpeakingVoice() { return new SpeakingVoice; }

// Serialises a freshly built voice to bytes, so that the loading tests go through the same reading
// path as a voice file. The voice itself is gone on return; only the string remains.
std::string SavedVoice() {
  SpeakingVoice voice;
  hmm::testutil::BuildStandardVoice(&voice, false);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

// Target items named by phone, one per phoneme.
void BuildTargets(const std::string& text, LinguisticUtterance* utt) {
  // The phonemes have to exist before the loop, which walks them to hang one target under each.
  testutil::BuildUtterance(text, utt);
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    testutil::SetString(target, "name", phoneme->Get("name")->AsString());
    // The links are set in both directions: from the target up to its phoneme, and from the
    // phoneme down to its only daughter, which is first and last at once.
    target->set_parent(phoneme);
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
}

// Swaps the creator of compression kind 0 for the speaking voice during each test. Kind 0 is what
// a voice without a compression section resolves to, so LoadVoice on the saved bytes builds a
// SpeakingVoice.
class HmmSynthesizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration returns the creator it replaces. It is kept because the registry outlives the
    // fixture, and TearDown has to put it back for tests that run later.
    previous_ =
        hmm::AbstractVoiceFactory::RegisterVoiceCreator(0, &NewSpeakingVoice);
  }
  void TearDown() override {
    hmm::AbstractVoiceFactory::RegisterVoiceCreator(0, previous_);
  }
  hmm::AbstractVoiceFactory::VoiceCreator previous_ = nullptr;
};

// The factory yields a synthesizer with no voice loaded, and -1 is the sample rate reported in
// that condition. LoadVoiceFailures expects the same value after a failed load.
TEST_F(HmmSynthesizerTest, RegisteredAsHmm) {
  SynthesizerFactory factory = FindSynthesizerFactory("hmm");
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<Synthesizer> synthesizer(factory());
  ASSERT_NE(dynamic_cast<HmmSynthesizer*>(synthesizer.get()), nullptr);
  EXPECT_EQ(synthesizer->OutputSampleRate(), -1);
}

// Runs the complete path from saved bytes to samples. The expected length follows from the
// durations: 2 * 15 + 2 * 30 = 90 frames of 80 samples are 7200 samples, or 0.45 s at 16000 Hz.
TEST_F(HmmSynthesizerTest, WholeUtteranceFromTreesAndPools) {
  const std::string bytes = SavedVoice();
  Source file(Kind::kMemory, bytes);
  TreeMap params;
  HmmSynthesizer synthesizer(&params);
  ASSERT_TRUE(synthesizer.LoadVoice(file.get()));
  EXPECT_EQ(synthesizer.OutputSampleRate(), 16000);
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  BuildTargets("h a l a", request.linguistic_utterance);
  ASSERT_TRUE(synthesizer.SynthesizeWhole(&request));
  ASSERT_NE(request.waveform, nullptr);
  const std::vector<int16>& samples = request.waveform->wave()->samples();
  // "a" models last 3 frames a state, the others 6: 15 + 30 frames each.
  EXPECT_EQ(samples.size(), static_cast<size_t>((2 * 15 + 2 * 30) * 80));
  // Guards against output that has the right length but is silent or clipped: of 7200 samples more
  // than 1800 must be nonzero, and none may reach the 16-bit limit.
  int nonzero = 0;
  for (int16 s : samples) {
    EXPECT_LT(std::abs(s), 32767);
    nonzero += s != 0;
  }
  EXPECT_GT(nonzero, static_cast<int>(samples.size()) / 4);
}

// The request owns what synthesis leaves in it: Synthesize gives it a new,
// empty waveform and parameter track in place of what it held (a handle
// that only viewed a wave leaves that wave alone), whole synthesis fills
// the waveform, and a transform that cannot apply is taken out of it.
TEST_F(HmmSynthesizerTest, RequestOwnsWhatSynthesisCreated) {
  const std::string bytes = SavedVoice();
  Source file(Kind::kMemory, bytes);
  TreeMap params;
  HmmSynthesizer synthesizer(&params);
  ASSERT_TRUE(synthesizer.LoadVoice(file.get()));
  // Kept apart from the wave so that the comparison after Synthesize shows whether the viewed
  // recording was altered.
  const std::vector<int16> recorded = {1, 2, 3};
  Wave recording;
  recording.Set(3, 16000, recorded.data());
  auto request = std::make_unique<UtteranceData>();
  request->linguistic_utterance = new LinguisticUtterance;
  BuildTargets("h a l a", request->linguistic_utterance);
  // This handle views the local recording instead of owning it, which is the case where replacing
  // the waveform must not free or overwrite the wave behind it.
  request->waveform = new Waveform(&recording);
  request->parametric_track = new Track;
  // The track starts with 4 frames so that the later count of 0 proves it was replaced or emptied.
  ASSERT_TRUE(request->parametric_track->Resize(4, 2));
  // The voice has no regression classes: no linear transform can apply.
  request->morphing_transform = new ZovoruMorphingTransform;

  // Called before SynthesizeWhole because it only prepares the request: the waveform must be owned
  // and still empty here, and is filled by the whole synthesis below.
  ASSERT_TRUE(synthesizer.Synthesize(request.get(), 1, nullptr, nullptr));
  ASSERT_NE(request->waveform, nullptr);
  EXPECT_TRUE(request->waveform->owned());
  EXPECT_TRUE(request->waveform->wave()->samples().empty());
  ASSERT_NE(request->parametric_track, nullptr);
  EXPECT_EQ(request->parametric_track->num_frames(), 0);
  EXPECT_EQ(recording.samples(), recorded);

  // Capturing starts after Synthesize, so the message looked for can only come from the whole
  // synthesis.
  LogCapture log;
  // A transform that cannot be applied does not fail the utterance. Synthesis goes on without it,
  // and the length is that of the unadapted voice.
  ASSERT_TRUE(synthesizer.SynthesizeWhole(request.get()));
  EXPECT_THAT(log.text(), HasSubstr("Invalid transform. Not applying"));
  EXPECT_EQ(request->morphing_transform, nullptr);
  EXPECT_EQ(request->waveform->wave()->samples().size(),
            static_cast<size_t>((2 * 15 + 2 * 30) * 80));
}

TEST_F(HmmSynthesizerTest, MixedExcitationKindsSynthesize) {
  SpeakingVoice voice;
  hmm::testutil::BuildStandardVoice(&voice, false);
  // A plain voice refuses the mixed excitations; a mixed-excitation voice
  // type takes both.
  LinguisticUtterance utt;
  BuildTargets("a h", &utt);
  TreeMap params;
  std::vector<int16> samples;
  LogCapture log;
  // The voice still has its built type here, so the same excitation kind 0 that succeeds in the
  // loop below must be refused.
  EXPECT_FALSE(voice.SynthesizeSamples(&params, &utt, &samples, 0));
  voice.set_voice_type(5);
  // The sample vector is reused without clearing. The size check therefore also requires each run
  // to replace the samples of the run before, not to append to them.
  for (int kind : {0, 1}) {
    int frames = 0;
    ASSERT_TRUE(voice.SynthesizeSamples(&params, &utt, &samples, kind, &frames))
        << kind << log.text();
    EXPECT_EQ(samples.size(), static_cast<size_t>(frames) * 80);
  }
}

// Drives the synthesis state directly, without a synthesizer. The state is given bare pointers to
// the voice, parameters and utterance, so these are declared first and outlive it.
TEST_F(HmmSynthesizerTest, StateFailsWithoutVocoderData) {
  SpeakingVoice voice;
  hmm::testutil::BuildStandardVoice(&voice, false);
  LinguisticUtterance utt;
  TreeMap params;
  HmmSynthesisState state(&voice, &params, &utt);
  state.params()->excitation_type = 3;
  LogCapture log;
  EXPECT_FALSE(state.Initialize());
  EXPECT_THAT(log.text(), HasSubstr("Failed to initialize excitation"));
  // Changing the voice type moves the failure to the core state, which logs a different message.
  // One capture can serve both checks because the two texts differ.
  voice.set_voice_type(4);
  HmmSynthesisState core(&voice, &params, &utt);
  EXPECT_FALSE(core.Initialize());
  EXPECT_THAT(log.text(), HasSubstr("Core HMM state initialization failed!"));
}

// The order matters: junk fails on an empty synthesizer, a good voice then loads, and the cut
// voice must take that good one away again. Without the successful load in between, the final -1
// would prove nothing.
TEST_F(HmmSynthesizerTest, LoadVoiceFailures) {
  TreeMap params;
  HmmSynthesizer synthesizer(&params);
  LogCapture log;
  Source junk(Kind::kMemory, "not a voice\n");
  EXPECT_FALSE(synthesizer.LoadVoice(junk.get()));
  EXPECT_THAT(log.text(), HasSubstr("Cannot determine voice type"));
  const std::string bytes = SavedVoice();
  Source good(Kind::kMemory, bytes);
  ASSERT_TRUE(synthesizer.LoadVoice(good.get()));
  // A voice whose body is cut short: no voice afterwards.
  Source cut(Kind::kMemory, bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(synthesizer.LoadVoice(cut.get()));
  EXPECT_THAT(log.text(), HasSubstr("Failed to load HMM voice"));
  EXPECT_EQ(synthesizer.OutputSampleRate(), -1);
  UtteranceData request;
  // With no voice left, both ways into synthesis must refuse the request: the whole one returns
  // false and the buffered one returns no state.
  EXPECT_FALSE(synthesizer.SynthesizeWhole(&request));
  EXPECT_EQ(synthesizer.InitializeBuffered(&request), nullptr);
}

// A linear transform of `dimension` dimensions that scales by `scale`.
hmm::LinearTransformProto Scaling(int dimension, float scale) {
  // Each dimension gets a block of a single value, which makes the matrix diagonal. Scaling(2,
  // 1.0f) has the blocks {1} and {1} and the bias {0, 0}, leaving its input unchanged.
  hmm::LinearTransformProto transform;
  for (int d = 0; d < dimension; ++d) {
    transform.add_blocks()->add_vals(scale);
    transform.add_bias(0.0f);
  }
  return transform;
}

TEST_F(HmmSynthesizerTest, TransformChecks) {
  TreeMap params;
  HmmSynthesizer synthesizer(&params);
  // The raw pointer is kept because the checksum is changed through it further down, after the
  // synthesizer has been given the voice.
  SpeakingVoice* voice = new SpeakingVoice;
  // Regression classes 0 and 1.
  hmm::testutil::BuildStandardVoice(voice, false, /*with_classes=*/true);
  synthesizer.set_voice(voice);
  // Class 0 scaled, class 1 left as it is.
  ZovoruMorphingTransform usable;
  hmm::HmmTransform* xforms = usable.mutable_hmm_xforms();
  *xforms->add_transforms() = Scaling(hmm::testutil::kMcpDimension, 2.0f);
  // The list is indexed by regression class and holds transform numbers counted from 1, with 0 for
  // no transform. The entries {1, 0} give class 0 the first transform and leave class 1 unadapted.
  xforms->add_classes_to_xforms(1);
  xforms->add_classes_to_xforms(0);
  // Each case starts from a fresh copy of the usable transform and applies one change, so a
  // refusal can be traced to that change. Accepted cases must also log nothing.
  const struct {
    const char* what;
    std::function<void(ZovoruMorphingTransform*)> change;
    bool valid;
    const char* message;  // of a refusal
  } cases[] = {
      {"usable", [](ZovoruMorphingTransform*) {}, true, ""},
      {"all defaults", [](ZovoruMorphingTransform* t) { t->Clear(); }, false,
       "The transform maps 0 regression classes, the voice has 2"},
      {"classes without a transform",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->clear_transforms();
       },
       false, "The transform holds no usable linear transform"},
      {"too few classes",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->mutable_classes_to_xforms()->RemoveLast();
       },
       false, "The transform maps 1 regression classes, the voice has 2"},
      {"made for another voice",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->set_voice_checksum(7);
       },
       false, "(transform checksum: 7, voice checksum: 0)"},
      {"unsupported type",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->set_xform_type(hmm::TRANSFORM_MAP);
       },
       false, "Transform type 3 is currently unsupported!"},
      {"blocks not inverted",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->set_inverted_blocks(false);
       },
       false, "ZovoruMorphingTransform *matrixes should be inverted!"},
      {"frequency warp, whatever the linear part",
       [](ZovoruMorphingTransform* t) {
         t->mutable_hmm_xforms()->set_inverted_blocks(false);
         // Calling the mutable accessor without writing a value is enough to select the warp. The
         // blocks marked as not inverted would be refused otherwise, as the previous case shows.
         t->mutable_frequency_warp_weight();
       },
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZovoruMorphingTransform transform = usable;
    c.change(&transform);
    LogCapture log;
    EXPECT_EQ(synthesizer.ValidateTransform(&transform), c.valid);
    if (c.valid) {
      EXPECT_TRUE(log.empty()) << log.text();
    } else {
      EXPECT_THAT(log.text(), HasSubstr(c.message));
    }
  }

  // A malformed transform is dropped: the class naming it stays unadapted.
  ZovoruMorphingTransform partly = usable;
  *partly.mutable_hmm_xforms()->add_transforms() = Scaling(2, 1.0f);
  // A third bias value on a transform of two dimensions makes it malformed. Class 1 is then
  // pointed at it by number 2, while class 0 keeps the good transform 1.
  partly.mutable_hmm_xforms()->mutable_transforms(1)->add_bias(0.0f);
  partly.mutable_hmm_xforms()->set_classes_to_xforms(1, 2);
  {
    LogCapture log;
    EXPECT_TRUE(synthesizer.ValidateTransform(&partly));
    EXPECT_THAT(log.text(), HasSubstr("Dropping linear transform 2"));
  }
  // ValidateTransform edits the message it is given: the entry of the dropped transform becomes 0,
  // and the entry of the good one stays.
  EXPECT_EQ(partly.hmm_xforms().classes_to_xforms(0), 1u);
  EXPECT_EQ(partly.hmm_xforms().classes_to_xforms(1), 0u);

  // A voice made for a checksum takes transforms made for it.
  voice->set_checksum(7);
  ZovoruMorphingTransform matching = usable;
  matching.mutable_hmm_xforms()->set_voice_checksum(7);
  EXPECT_TRUE(synthesizer.ValidateTransform(&matching));

  // A voice without regression classes can apply no linear transform.
  SpeakingVoice* plain = new SpeakingVoice;
  hmm::testutil::BuildStandardVoice(plain, false);
  // The first voice is no longer used after this call; its checksum had to be set before it.
  synthesizer.set_voice(plain);
  ZovoruMorphingTransform transform = usable;
  LogCapture log;
  EXPECT_FALSE(synthesizer.ValidateTransform(&transform));
  EXPECT_THAT(log.text(), HasSubstr("The voice has no regression classes"));
}

// Checks how the compression section selects a creator. Kinds 0 to 3 are in range, so 4 and -1 are
// invalid, whereas 1 is a valid kind that merely has no creator here.
TEST(AbstractVoiceFactoryTest, CompressionSection) {
  // Static so that the creators below can write it without capturing anything.
  static int made_kind = -1;
  hmm::AbstractVoiceFactory::VoiceCreator saved[4];
  // Every kind is emptied first, so that a creator registered elsewhere cannot answer for a kind
  // this test expects to be refused.
  for (int kind = 0; kind < 4; ++kind) {
    saved[kind] =
        hmm::AbstractVoiceFactory::RegisterVoiceCreator(kind, nullptr);
  }
  hmm::AbstractVoiceFactory::RegisterVoiceCreator(0, [] {
    made_kind = 0;
    return static_cast<hmm::HmmVoice*>(new SpeakingVoice);
  });
  hmm::AbstractVoiceFactory::RegisterVoiceCreator(2, [] {
    made_kind = 2;
    return static_cast<hmm::HmmVoice*>(new SpeakingVoice);
  });
  const struct {
    std::string text;
    int kind;  // -1: refused
    std::string message;
  } cases[] = {
      {"  <QUARL-HMM-VOICE>  \n<DSP>\n", 0, ""},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION> 2\n</COMPRESSION>\n", 2, ""},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION>\n2\n</COMPRESSION>\n", 2, ""},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION> 4\n</COMPRESSION>\n", -1,
       "Invalid compression type: 4"},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION> -1\n</COMPRESSION>\n", -1,
       "Invalid compression type: -1"},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION> 2\n</COMPRESS>\n", -1,
       "Closing tag \"COMPRESSION\" not found"},
      {"<quarl-hmm-voice>\n", -1, "Invalid opening tag in HMM voice"},
      {"<QUARL-HMM-VOICE>\n<COMPRESSION> 1\n</COMPRESSION>\n", -1,
       "No HMM voice of compression type 1"},
  };
  for (const auto& c : cases) {
    const std::string bytes = "junk\n" + c.text;
    Source file(Kind::kMemory, bytes);
    // The five bytes of "junk\n" put the voice at offset 5. CreateVoice has to work from the
    // current position and return to it, so that the chosen voice can read from its opening tag.
    file->Seek(SEEK_SET, 5);
    // Reset for each case, or the kind of an earlier case could satisfy the check.
    made_kind = -1;
    LogCapture log;
    std::unique_ptr<hmm::HmmVoice> voice(
        hmm::AbstractVoiceFactory::CreateVoice(file.get()));
    if (c.kind < 0) {
      EXPECT_EQ(voice, nullptr) << c.text;
      EXPECT_THAT(log.text(), HasSubstr(c.message)) << c.text;
    } else {
      ASSERT_NE(voice, nullptr) << c.text;
      EXPECT_EQ(made_kind, c.kind);
      EXPECT_EQ(file->Tell(), 5);
      EXPECT_TRUE(log.empty()) << log.text();
    }
  }
  // This test does not use the fixture, so it puts back all four creators itself.
  for (int kind = 0; kind < 4; ++kind) {
    hmm::AbstractVoiceFactory::RegisterVoiceCreator(kind, saved[kind]);
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
