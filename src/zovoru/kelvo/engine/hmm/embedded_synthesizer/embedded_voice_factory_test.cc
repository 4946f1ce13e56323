/*
 * Checks that the factory picks the right voice class from a file header and that the voices it
 * makes can load real data. The first test feeds handwritten headers, both valid and malformed.
 * The second saves one standard voice in each storage kind and takes it through header, factory
 * and Load from two kinds of source, then confirms which operations an embedded voice refuses.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"

#include <memory>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::LogCapture;
using kelvo::testutil::Saved;
using kelvo::testutil::Source;
using ::testing::HasSubstr;

// The voice header text after the identification line.
std::string Header(const std::string& compression) {
  // The spaces around the opening tag check that it is recognized despite padding.
  return "  <QUARL-HMM-VOICE>  \n" + compression + "<DESCRIPTION>\nx\n";
}

TEST(EmbeddedVoiceFactoryTest, KindFromTheCompressionSection) {
  struct Case {
    std::string compression;
    int kind;  // -1: refused
    std::string message;
  };
  // The accepted cases include a missing section, which means kind 0, and a value on the same line
  // as its tag.
  const Case cases[] = {
      {"", 0, ""},
      {"<COMPRESSION>\n2\n</COMPRESSION>\n", 2, ""},
      {"<COMPRESSION>\n3\n</COMPRESSION>\n", 3, ""},
      {"<COMPRESSION> 1\n</COMPRESSION>\n", 1, ""},
      // A kind that is no whole number is refused as it is written.
      {"<COMPRESSION>\nnone\n</COMPRESSION>\n", -1,
       "its compression (<COMPRESSION>) is \"none\", and may be from 0 to 3"},
      {"<COMPRESSION>\n7\n</COMPRESSION>\n", -1, "Invalid compression type: 7"},
      {"<COMPRESSION>\n-1\n</COMPRESSION>\n", -1,
       "Invalid compression type: -1"},
      {"<COMPRESSION>\n1\n<DESCRIPTION>\n", -1,
       "Closing tag \"COMPRESSION\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    Source file(Kind::kMemory, "prefix" + Header(c.compression));
    // The voice starts after the six bytes of "prefix", so a factory that returned to the start of
    // the file would be caught by the position check below.
    file->Seek(SEEK_SET, 6);
    LogCapture log;
    std::unique_ptr<HmmVoice> voice(
        AbstractVoiceFactory::CreateVoice(file.get()));
    // Refused headers must yield both a null voice and the log message that names the cause.
    if (c.kind < 0) {
      EXPECT_EQ(voice, nullptr);
      EXPECT_THAT(log.text(), HasSubstr(c.message));
      continue;
    }
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->compression_type(), c.kind);
    EXPECT_EQ(file->Tell(), 6);
  }
  Source bad(Kind::kMemory, "<QUARL-HMM>\n");
  LogCapture log;
  EXPECT_EQ(AbstractVoiceFactory::CreateVoice(bad.get()), nullptr);
  EXPECT_THAT(log.text(), HasSubstr("Invalid opening tag in HMM voice"));
  // Called directly, NewVoice maps unknown numbers to the standard kind, whereas CreateVoice
  // refuses them when they come from a file.
  for (int kind : {-1, 0, 4}) {
    std::unique_ptr<HmmVoice> voice(AbstractVoiceFactory::NewVoice(kind));
    EXPECT_EQ(voice->compression_type(), 0);
  }
}

// Compresses the code-built standard voice into each kind with the HMM
// synthesizer's voices, saves it and loads it as an embedded voice.
template <typename Ordinary>
void LoadsEveryKind(int kind) {
  testutil::TestVoice standard_voice;
  testutil::BuildStandardVoice(&standard_voice, false);
  const std::string standard_bytes =
      Saved([&](tts::FileResource* f) { return standard_voice.Save(f); });
  // The built voice is saved and read back, so that Compress below works from a voice that went
  // through Load.
  Source standard_file(Kind::kStdio, standard_bytes);
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  ASSERT_NE(info.ReadHeader(standard_file.get()),
            VoiceInfo::VOICE_TYPE_UNKNOWN);
  hmm::SpecializedHmmVoice<StandardHmmVoiceTraits> standard;
  ASSERT_TRUE(standard.Load(standard_file.get(), nullptr));
  Ordinary ordinary;
  // For kind 0 nothing is compressed; ordinary stays empty and the standard voice itself is saved.
  if (kind != 0) {
    ASSERT_TRUE(ordinary.Compress(standard));
  }
  // The cast gives both branches the type HmmVoice&, so source refers to one of the two voices
  // without copying it.
  HmmVoice& source = kind == 0 ? static_cast<HmmVoice&>(standard) : ordinary;
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return source.Save(f); });
  // The same bytes also serve the fuzzer as a valid starting input, one seed for each kind.
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/embedded_synthesizer",
                              "embedded_voice_factory_fuzzer",
                              "kind" + std::to_string(kind), bytes);
  for (Kind where : {Kind::kStdio, Kind::kMemory}) {
    Source file(where, bytes);
    VoiceInfo header(VoiceInfo::VOICE_TYPE_UNKNOWN);
    // The identification line must be read first, since the factory expects the file at the
    // voice's opening tag.
    ASSERT_NE(header.ReadHeader(file.get()), VoiceInfo::VOICE_TYPE_UNKNOWN);
    std::unique_ptr<HmmVoice> voice(
        AbstractVoiceFactory::CreateVoice(file.get()));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->compression_type(), kind);
    // Load starts at that same tag, which works only because the factory put the file back after
    // its look at the header.
    ASSERT_TRUE(voice->Load(file.get(), nullptr));
    // Comparing with the voice that was saved shows that Load filled in real content and not just
    // the kind.
    EXPECT_EQ(voice->GetCepstralOrder(), source.GetCepstralOrder());
    // Whole-utterance synthesis and compression are refused.
    LogCapture log;
    UtteranceData request;
    // Synthesis is a separate interface of the voice, hence the cast from HmmVoice.
    auto* synthesis = dynamic_cast<HmmVoiceSynthesis*>(voice.get());
    ASSERT_NE(synthesis, nullptr);
    EXPECT_FALSE(synthesis->Synthesize(nullptr, nullptr, &request));
    EXPECT_FALSE(voice->Compress(standard));
    EXPECT_THAT(log.text(), HasSubstr("buffered only"));
  }
}

TEST(EmbeddedVoiceTest, LoadsEveryStorageKind) {
  // With kind 0 the template argument only satisfies the declaration of ordinary.
  LoadsEveryKind<hmm::SpecializedHmmVoice<StandardHmmVoiceTraits>>(0);
  LoadsEveryKind<hmm::Quantized16HmmVoice>(1);
  LoadsEveryKind<hmm::Quantized8HmmVoice>(2);
  LoadsEveryKind<hmm::BinaryHmmVoice>(3);
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
