/*
 * Checks the embedded synthesizer from its registry name through to the samples it speaks. A
 * standard voice is built in code, compressed to 8 bits and loaded from memory; a four-phoneme
 * utterance is then refused as a whole and synthesized in chunks until the state reports the end.
 * The helpers prepare the voice bytes and the target items with their labels.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_hmm_synthesizer.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::LogCapture;
using kelvo::testutil::Saved;
using kelvo::testutil::Source;
using ::testing::HasSubstr;

// Target items over phonemes, labelled "prev-phone+next".
void BuildTargets(const std::string& text, LinguisticUtterance* utt) {
  testutil::BuildUtterance(text, utt);
  // All names are collected first because each label needs the following phoneme as well as the
  // previous one.
  std::vector<std::string> phones;
  for (LinguisticItem* p = utt->Phoneme()->head(); p != nullptr;
       p = p->next()) {
    phones.push_back(p->Get("name")->AsString());
  }
  int i = 0;
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next(), ++i) {
    LinguisticItem* target = utt->Specification()->AppendItem();
    testutil::SetString(target, "name", phones[i]);
    // "x" stands in at both ends, so "h a l a" gives x-h+a, h-a+l, a-l+a and l-a+x.
    const std::string label =
        (i > 0 ? phones[i - 1] : "x") + "-" + phones[i] + "+" +
        (i + 1 < static_cast<int>(phones.size()) ? phones[i + 1] : "x");
    testutil::SetString(target, "hmm_label", label);
    // Each phoneme has exactly one target, which is therefore both its first and its last
    // daughter.
    target->set_parent(phoneme);
    phoneme->first_daughter(target);
    phoneme->last_daughter(target);
  }
}

// The code-built standard voice compressed into 8-bit codes, as a file.
std::string Saved8BitVoice() {
  hmm::testutil::TestVoice built;
  hmm::testutil::BuildStandardVoice(&built, false);
  Source file(Kind::kStdio,
              Saved([&](tts::FileResource* f) { return built.Save(f); }));
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  // Reading the header consumes the identification line, leaving the file where Load expects the
  // voice to begin.
  info.ReadHeader(file.get());
  hmm::StandardHmmVoice standard;
  EXPECT_TRUE(standard.Load(file.get(), nullptr));
  hmm::Quantized8HmmVoice quantized;
  // Compress reads from the loaded standard voice, so the load has to come before it.
  EXPECT_TRUE(quantized.Compress(standard));
  return Saved([&](tts::FileResource* f) { return quantized.Save(f); });
}

TEST(EmbeddedHmmSynthesizerTest, RegisteredAsEmbeddedHmm) {
  // The lookup is case-sensitive, and an empty name does not fall back to some default
  // synthesizer.
  for (const char* name : {"embedded_hmm", "Embedded_hmm", ""}) {
    SynthesizerFactory factory = FindSynthesizerFactory(name);
    EXPECT_EQ(factory != nullptr, std::string(name) == "embedded_hmm");
  }
  LogCapture log;
  std::unique_ptr<Synthesizer> synthesizer(
      FindSynthesizerFactory("embedded_hmm")());
  ASSERT_NE(dynamic_cast<EmbeddedHmmSynthesizer*>(synthesizer.get()), nullptr);
  // Without a voice there is no rate to report, and -1 says so.
  EXPECT_EQ(synthesizer->OutputSampleRate(), -1);
  EXPECT_THAT(log.text(), HasSubstr("Embedded HMM synthesizer initialized."));
  std::unique_ptr<Synthesizer> made(CreateEmbeddedHmmSynthesizer());
  EXPECT_NE(dynamic_cast<EmbeddedHmmSynthesizer*>(made.get()), nullptr);
}

TEST(EmbeddedHmmSynthesizerTest, QuantizedVoiceSpeaksBufferedOnly) {
  const std::string bytes = Saved8BitVoice();
  Source file(Kind::kMemory, bytes);
  TreeMap params("hmms.sils_duration 0 ;");
  EmbeddedHmmSynthesizer synthesizer(&params);
  ASSERT_TRUE(synthesizer.LoadVoice(file.get()));
  ASSERT_NE(dynamic_cast<hmm::embedded::Quantized8EmbeddedVoice*>(
                synthesizer.voice()),
            nullptr);
  EXPECT_EQ(synthesizer.OutputSampleRate(), 16000);

  UtteranceData whole;
  whole.linguistic_utterance = new LinguisticUtterance;
  BuildTargets("h a l a", whole.linguistic_utterance);
  {
    LogCapture log;
    // The embedded voices refuse whole-utterance synthesis, even with a complete request.
    EXPECT_FALSE(synthesizer.SynthesizeWhole(&whole));
  }

  // The buffered run gets its own request and utterance, so nothing from the refused call can
  // affect it.
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  BuildTargets("h a l a", request.linguistic_utterance);
  std::unique_ptr<BufferedSynthesisState> state(
      synthesizer.InitializeBuffered(&request));
  ASSERT_NE(state, nullptr);
  // The status is reachable only through the HMM type of the state, not through the general base
  // class.
  auto* handle = dynamic_cast<hmm::HmmBufferedState*>(state.get());
  ASSERT_NE(handle, nullptr);
  std::vector<int16_t> samples;
  // 200 samples are two and a half frames of 80, so chunk ends do not line up with frame ends.
  int16_t buffer[200];
  for (int calls = 0; handle->state()->status() != hmm::kBufferedFinished;
       ++calls) {
    // The bound turns a state that never finishes into a test failure instead of an endless loop.
    ASSERT_LT(calls, 100000);
    ASSERT_NE(handle->state()->status(), hmm::kBufferedFailed);
    const int n =
        synthesizer.SynthesizeChunk(&request, buffer, 200, state.get());
    // A call may deliver fewer than 200 samples, so only the n reported ones are kept.
    samples.insert(samples.end(), buffer, buffer + n);
  }
  // "a" models last 3 frames a state, the others 6: 15 + 30 frames each.
  EXPECT_EQ(samples.size(), static_cast<size_t>((2 * 15 + 2 * 30) * 80));
  // The 90 frames give 7200 samples, of which more than 1800 must be nonzero; a silent result of
  // the right length would not pass.
  int nonzero = 0;
  for (int16_t s : samples) nonzero += s != 0;
  EXPECT_GT(nonzero, static_cast<int>(samples.size()) / 4);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
