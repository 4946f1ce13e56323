// The work of synthesizing a sentence through the English voice, counted
// in the steps that the linguistic structures take (tree-map probes and
// steps along the links of linguistic items: the labels' features, the
// conversion of the pronounced utterance, the HMM labels), grows in
// proportion to the sentence's words: with the voice as built, for
// sentences of plain words, of numbers read as many words, and of many
// words cut into pieces, and with a voice whose homograph rule reads one
// short word as a long run of letters. Skipped when the data has not been
// built (failed under TTS_REQUIRE_VOICEDATA).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/grammars/english_grammars.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/kelvo/engine/common/core/work_steps.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
// OpenFst after the engine's logging.
#include <fst/extensions/far/far.h>
#include <fst/vector-fst.h>

namespace voicedata {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// What one text cost and made.
struct Spoken {
  uint64_t steps = 0;  // work steps on this thread while it was spoken
  int words = 0;       // the words of its pronounced utterances, pauses not
  int utterances = 0;  // the utterances it was synthesized as
  size_t samples = 0;
  int status = -1;
};

// Speaks `text` in one buffered session of `controller` with word times,
// as the synthesis service runs one for a page.
Spoken SpeakCounted(zovoru::tts::TtsController* controller,
                    const std::string& text) {
  Spoken spoken;
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_time_pointing(true);
  const uint64_t before = zovoru::kelvo::WorkStepsOnThisThread();
  zovoru::tts::TtsSession* session = controller->StartSession(sentence, params);
  if (session == nullptr) return spoken;
  zovoru::tts::TtsControllerEvent event;
  while ((spoken.status = controller->Read(session, &event)) == 1) {
    spoken.samples += event.audio().samples().size() / 2;
    if (event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
      continue;
    }
    ++spoken.utterances;
    for (const auto& word : event.utterance().words()) {
      if (word.id() != "sil") ++spoken.words;
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  spoken.steps = zovoru::kelvo::WorkStepsOnThisThread() - before;
  return spoken;
}

// `unit` `n` times, joined by blanks, as one sentence.
std::string Repeated(const std::string& unit, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i == 0 ? "" : " ") + unit;
  return text + ".";
}

class SynthesisWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline_ = ReadFile(std::string(TTS_SOURCE_DIR) +
                         "/data/en_us_voice/en_us.pipeline");
    ASSERT_FALSE(pipeline_.empty());
    for (const std::string& name :
         voice_testing::PipelineFileNames(pipeline_)) {
      const std::string path = std::string(TTS_VOICEDATA_DIR) + "/" + name;
      if (!std::ifstream(path)) {
        TTS_MISSING_DATA() << path
                           << " is missing; run tools/build_voice_data.sh";
      }
      data_[name] = ReadFile(path);
    }
  }

  // Puts the voice under `prefix` into the host's file table, with the
  // files that `replaced` names in other bytes.
  void AddVoice(const std::string& prefix,
                const std::map<std::string, std::string>& replaced = {}) {
    for (const auto& file : data_) {
      const auto other = replaced.find(file.first);
      files_.Add(prefix + "/" + file.first,
                 other != replaced.end() ? other->second : file.second);
    }
    files_.Add(prefix + "/en_us.pipeline", pipeline_);
  }

  std::string pipeline_;
  std::map<std::string, std::string> data_;  // by the name the voice gives
  zovoru::tts::testing_util::TestFiles files_;
};

// A sentence of 4N words costs at most about four times the work of one of
// N words (a little more than four allows for what the words' own lengths
// add); a term in the square of the words would make it sixteen times as
// much.
TEST_F(SynthesisWorkTest, WorkGrowsInProportionToASentencesWords) {
  // The homograph rule of the second voice reads "cat" as a run of 30
  // letters, each spoken as a word of its own (what the rule and the
  // verbalization of its letters make stays within the piece's allowance).
  std::map<std::string, fst::StdVectorFst> archive;
  {
    std::unique_ptr<fst::FarReader<fst::StdArc>> reader(
        fst::FarReader<fst::StdArc>::Open(std::string(TTS_VOICEDATA_DIR) + "/" +
                                          grammars::kGrammarArchiveName));
    ASSERT_NE(reader, nullptr);
    for (; !reader->Done(); reader->Next()) {
      archive[reader->GetKey()] = fst::StdVectorFst(*reader->GetFst());
    }
  }
  archive["LETTERS"] = zovoru::tts::grm_archive_testing::Cross(
      "cat", "verbatim: \"" + std::string(30, 'a') + "\"");
  const std::string archive_path =
      ::testing::TempDir() + "/letters_" + grammars::kGrammarArchiveName;
  std::string error;
  ASSERT_TRUE(grammars::WriteGrammarArchive(archive, archive_path, &error))
      << error;
  zovoru::tts::HomographDefinitions homographs;
  ASSERT_TRUE(homographs.ParseFromString(data_[grammars::kHomographsName]));
  zovoru::tts::HomographDefinition* cat = homographs.add_definition();
  cat->set_spelling("cat");
  cat->set_wordid("cat");
  cat->set_translation_rule("LETTERS");
  cat->set_is_default(true);
  AddVoice("en_us");
  AddVoice("letters",
           {{grammars::kGrammarArchiveName, ReadFile(archive_path)},
            {grammars::kHomographsName, homographs.SerializeAsString()}});

  std::string long_sentence = ReadFile(std::string(TTS_SOURCE_DIR) +
                                       "/tools/reference/long_sentence.txt");
  while (!long_sentence.empty() &&
         (long_sentence.back() == '\n' || long_sentence.back() == '.')) {
    long_sentence.pop_back();
  }
  const struct {
    const char* voice;
    std::string unit;  // repeated n and 4n times in one sentence
    int n;
    int least_words;  // the words that n units make at least
    bool one_piece;   // the sentence is synthesized as one utterance
  } cases[] = {
      // Plain words: function words without stress.
      {"en_us", "a", 60, 60, false},
      // A phrase for each word.
      {"en_us", "a,", 30, 30, false},
      // Numbers, each read as about a dozen words.
      {"en_us", "1234567", 8, 80, false},
      // A long sentence cut into pieces.
      {"en_us", long_sentence, 1, 70, false},
      // Four words made into 120 by the homograph rule.
      {"letters", "cat", 4, 120, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + ": " + c.unit.substr(0, 20));
    zovoru::tts::TtsController controller;
    const std::string voice = c.voice;
    ASSERT_TRUE(
        controller.InitFromPipelineFile(voice + "/en_us.pipeline", voice));
    // A first text makes what the voice makes once.
    ASSERT_EQ(SpeakCounted(&controller, "Hello.").status, 0);
    const Spoken few = SpeakCounted(&controller, Repeated(c.unit, c.n));
    const Spoken many = SpeakCounted(&controller, Repeated(c.unit, 4 * c.n));
    ASSERT_EQ(few.status, 0);
    ASSERT_EQ(many.status, 0);
    EXPECT_GE(few.words, c.least_words);
    EXPECT_GE(10 * many.words, 39 * few.words);
    EXPECT_GT(many.samples, 3 * few.samples);
    if (c.one_piece) {
      EXPECT_EQ(few.utterances, 1);
      EXPECT_EQ(many.utterances, 1);
    } else {
      EXPECT_GT(many.utterances, few.utterances);
    }
    ASSERT_GT(few.steps, 0u);
    EXPECT_LT(static_cast<double>(many.steps),
              4.5 * static_cast<double>(few.steps))
        << few.steps << " steps for " << few.words << " words, " << many.steps
        << " for " << many.words;
  }
}

}  // namespace
}  // namespace voicedata
