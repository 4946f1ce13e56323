// Loads of the English voice's resources refused at many points: each
// resource of the voice's definition (and text forms of the files that a
// voice may ship in place of the binary ones) is built through its builder,
// as the definition builds it, under bounds from nothing up to what its
// load holds, so that the refusal lands at allocations all through the
// load (in the message parsers, the FST and trie readers, the copies and
// the indexes built after them). Every refused load writes one record
// naming the bound, gives back all it took (the count of a scope around it
// ends where it began, and under LeakSanitizer nothing is left unreachable)
// and the next load of the same resource works.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fst/vector-fst.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/public/lexicon.pb.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/proto_utils.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VOICE_LOAD_LEAK_CHECK 1
#endif

namespace voicedata {
namespace {

using ::testing::HasSubstr;

using voice_testing::ReadFile;

// How many lines of `log` say a load was refused.
int RefusalLines(const std::string& log) {
  return static_cast<int>(zovoru::load_testing::RefusalLines(log).size());
}

// Whether LeakSanitizer finds blocks that nothing reaches (false in a
// build without it).
bool LeaksFound() {
#ifdef VOICE_LOAD_LEAK_CHECK
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// The bounds of a sweep over each resource: fine enough that a refusal
// lands in each short stretch of a load where a library makes a block and
// then the object that owns it (a few hundred bytes of a load of up to a
// few megabytes); fewer under the sanitizers, whose leak check runs after
// each sweep.
#ifdef VOICE_LOAD_LEAK_CHECK
constexpr int kSweepSteps = 24;
#else
constexpr int kSweepSteps = 1000;
#endif

// The bounds of a sweep over a load that holds `peak` bytes at most: small
// ones, where the first allocations are refused, then steps all the way up
// to the peak.
std::vector<int64_t> SweepBounds(int64_t peak, int steps) {
  std::set<int64_t> bounds = {0, 64, 1 << 10, 16 << 10};
  for (int i = 1; i < steps; ++i) bounds.insert(peak * i / steps);
  return std::vector<int64_t>(bounds.begin(), bounds.end());
}

class VoiceLoadRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pipeline = ReadFile(std::string(TTS_SOURCE_DIR) +
                                          "/data/en_us_voice/en_us.pipeline");
    ASSERT_FALSE(pipeline.empty());
    std::string errors;
    ASSERT_TRUE(vrella::ParseTextProto(pipeline, &def_, &errors)) << errors;
    const std::string data = TTS_VOICEDATA_DIR;
    std::string missing;
    if (!voice_testing::ReadVoiceFiles(pipeline, data, "voice/", &files_,
                                       &voice_, &missing)) {
      TTS_MISSING_DATA() << data << "/" << missing
                         << " is missing; run tools/build_voice_data.sh";
      return;
    }
    ready_ = true;
  }

  // The definition of the voice's resource `name` (empty when none).
  vrella::ResourceDef Resource(const std::string& name) const {
    for (const vrella::ResourceDef& resource : def_.resource()) {
      if (resource.name() == name) return resource;
    }
    ADD_FAILURE() << "no resource " << name;
    return vrella::ResourceDef();
  }

  // Builds `resource` into a manager below `shared`, under bounds from
  // nothing up to what its load holds: each refused build writes one
  // record, gives back all it took and leaves no block unreachable, and
  // the build at the voice's own bound works after them.
  void SweepRefusals(const vrella::ResourceDef& resource,
                     vrella::ResourceManager* shared, int steps = kSweepSteps) {
    SCOPED_TRACE(resource.name());
    // The build at the voice's own bound, twice: the first also warms what
    // the process keeps for good (registries, descriptors, interned names),
    // the second tells what one build holds at most.
    int64_t peak = 0;
    for (int warm = 0; warm < 2; ++warm) {
      vrella::ResourceManager mgr;
      mgr.SetParent(shared);
      zovoru::LoadMemoryScope around(
          zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
      const ::Res res = vrella::LoadResource(resource, {"voice"}, &mgr);
      around.Close();
      ASSERT_TRUE(res.ok()) << res.message();
      peak = around.peak_bytes();
    }
    int refused = 0;
    for (const int64_t bound : SweepBounds(peak, steps)) {
      SCOPED_TRACE(bound);
      zovoru::ScopedLoadBoundForTesting fixed(bound, 0, bound);
      bool loaded = false;
      ::testing::internal::CaptureStderr();
      // Only the build is counted: what the test itself keeps (the log,
      // the status) is made outside the scope.
      zovoru::LoadMemoryScope around(
          zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
      // The scope keeps the name of the first file it is told of: one of
      // its own, so that the load's files leave nothing in it.
      zovoru::NoteLoadedFile("the test's own file", 0);
      const int64_t before = around.live_bytes();
      {
        // What the manager made for the load goes with it too.
        vrella::ResourceManager mgr;
        mgr.SetParent(shared);
        loaded = vrella::LoadResource(resource, {"voice"}, &mgr).ok();
      }
      around.Close();
      const std::string log = ::testing::internal::GetCapturedStderr();
      if (loaded) continue;
      ++refused;
      EXPECT_EQ(RefusalLines(log), 1) << log.substr(0, 3000);
      EXPECT_THAT(log, HasSubstr(" " + std::to_string(bound) + " bytes"))
          << log.substr(0, 3000);
      EXPECT_LT(log.size(), 3000u) << log.substr(0, 3000);
      // What the refused build took is all given back.
      EXPECT_EQ(around.live_bytes(), before) << log.substr(0, 3000);
    }
    EXPECT_GT(refused, std::min(steps / 2, 12));
    EXPECT_FALSE(LeaksFound());
    vrella::ResourceManager mgr;
    mgr.SetParent(shared);
    const ::Res res = vrella::LoadResource(resource, {"voice"}, &mgr);
    EXPECT_TRUE(res.ok()) << res.message();
  }

  vrella::PipelineDef def_;
  std::map<std::string, std::string> voice_;
  zovoru::tts::testing_util::TestFiles files_;
  bool ready_ = false;
};

// Every resource of the voice's definition, in the definition's order,
// each over the ones it names (built at the voice's own bound).
TEST_F(VoiceLoadRefusalTest, EveryResourceOfTheVoiceRefusedAtManyPoints) {
  if (!ready_) return;
  vrella::ResourceManager shared;
  for (const vrella::ResourceDef& resource : def_.resource()) {
    SweepRefusals(resource, &shared);
    const ::Res res = vrella::LoadResource(resource, {"voice"}, &shared);
    ASSERT_TRUE(res.ok()) << resource.name() << ": " << res.message();
  }
}

// The text forms of the files that the voice reads in the binary form, or
// that another voice ships: the phonology, the homograph definitions, a
// text lexicon and a lexicon of several languages, read by the parser of
// the text format and then copied and indexed by their loaders.
TEST_F(VoiceLoadRefusalTest, TextFormsRefusedAtManyPoints) {
  if (!ready_) return;
  zovoru::tts::PhonologyDefinitions phonology;
  ASSERT_TRUE(phonology.ParseFromString(voice_["en_us_phonology.pb"]));
  std::string phonology_text;
  ASSERT_TRUE(
      google::protobuf::TextFormat::PrintToString(phonology, &phonology_text));
  files_.Add("voice/phonology.txt", phonology_text);
  zovoru::tts::HomographDefinitions homographs;
  ASSERT_TRUE(homographs.ParseFromString(voice_["en_us_homographs.pb"]));
  std::string homographs_text;
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(homographs,
                                                          &homographs_text));
  files_.Add("voice/homographs.txt", homographs_text);
  // Words of the phonology's own phonemes, with spellings, pronunciations
  // and parts of speech.
  std::string words;
  for (int i = 0; i < 300; ++i) {
    const std::string id = "w" + std::to_string(i);
    words += "w { id: \"" + id + "\" c: \"nn\" p { id: \"en-US.0\" v: \"" +
             (i % 2 == 0 ? "t ae1 t" : "s ah1 n") +
             "\" } s { id: \"en.0\" v: \"" + id + "\" } }\n";
  }
  files_.Add("voice/lexicon.txt",
             "header: \"CombinedLexicon\" legal_vowels: \"ae1 ah1\"\n" + words);
  files_.Add("voice/multi_lexicon.txt",
             "header: \"MultiLexicon\"\nlexicons { header: \"CombinedLexicon\" "
             "legal_vowels: \"ae1 ah1\"\n" +
                 words + "}\nlexicons { header: \"CombinedLexicon\" " +
                 "legal_vowels: \"ae1\" cross_lingual { native_language: "
                 "\"en\" } w { id: \"x\" c: \"nn\" p { id: \"en-US.0\" v: "
                 "\"t ae1 t\" } s { id: \"en.0\" v: \"x\" } } }\n");

  vrella::ResourceManager shared;
  vrella::ResourceDef text_phonology = Resource("phonology");
  text_phonology.set_name("phonology");
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "[zovoru.tts.DataSourceParams.id] { path: \"phonology.txt\" }",
      text_phonology.mutable_params()));
  SweepRefusals(text_phonology, &shared);
  ASSERT_TRUE(vrella::LoadResource(text_phonology, {"voice"}, &shared).ok());

  vrella::ResourceDef text_homographs = Resource("homographs");
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "[zovoru.tts.DataSourceParams.id] { path: \"homographs.txt\" }",
      text_homographs.mutable_params()));
  SweepRefusals(text_homographs, &shared);

  for (const char* path : {"lexicon.txt", "multi_lexicon.txt"}) {
    SCOPED_TRACE(path);
    vrella::ResourceDef lexicon = Resource("combined_lexicon");
    lexicon.clear_params();
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        std::string("[zovoru.tts.LexiconResourceParams.id] { phonology_ref: "
                    "\"phonology\" data_source { path: \"") +
            path + "\" } }",
        lexicon.mutable_params()));
    SweepRefusals(lexicon, &shared);
  }
}

// The G2P model as a mutable FST, which the library reads into memory of its
// own state by state (the shipped model is a const FST used in place).
TEST_F(VoiceLoadRefusalTest, AModelReadIntoMemoryRefusedAtManyPoints) {
  if (!ready_) return;
  std::unique_ptr<fst::StdFst> model(
      fst::StdFst::Read(std::string(TTS_VOICEDATA_DIR) + "/en_us_g2p.fst"));
  ASSERT_NE(model, nullptr);
  const fst::StdVectorFst vector(*model);
  std::ostringstream bytes;
  ASSERT_TRUE(vector.Write(bytes, fst::FstWriteOptions("g2p_vector.fst")));
  files_.Add("voice/g2p_vector.fst", bytes.str());
  vrella::ResourceManager shared;
  for (const char* name : {"phonology"}) {
    ASSERT_TRUE(vrella::LoadResource(Resource(name), {"voice"}, &shared).ok());
  }
  vrella::ResourceDef g2p = Resource("g2p");
  g2p.clear_params();
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "[zovoru.tts.PronunciationGeneratorResourceParams.id] { "
      "fst_g2p_data_source { path: \"g2p_vector.fst\" } "
      "phonology_ref: \"phonology\" }",
      g2p.mutable_params()));
  SweepRefusals(g2p, &shared, 12);
}

}  // namespace
}  // namespace voicedata
