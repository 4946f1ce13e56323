// The budget of work of each piece of text through the English voice's
// pipeline (its text stages, as the voice's definition chains them): each
// piece of a text has one budget, shared by every stage that works on the
// piece and on the sentences and words it yields, carried from stage to
// stage in the marks beside the utterances. A hostile grapheme-to-phoneme
// model (the shipped one with a dead end that every decode walks) makes a
// piece spend its budget: one record, the rest of the piece left out, and
// the next piece and the next text speak.
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/vector-fst.h>

namespace voicedata {
namespace {

using ::testing::HasSubstr;
using zovoru::tts::kTextWorkBudget;
using zovoru::tts::Utterance;
using zovoru::tts::UtteranceMarks;
using zovoru::tts::stage_testing::StagePipeline;
using zovoru::tts::testing_util::TestFiles;

constexpr char kG2pFile[] = "en_us_g2p.fst";

using voice_testing::ReadFile;

// The shipped G2P model with a dead end of `size` states, each joined to
// every other by an arc that reads and writes nothing at no cost, entered
// at no cost from every state of the model and leading nowhere: a decode
// walks all of it at every letter before it finds its path. As the bytes
// of a const FST.
std::string DeadEndG2p(const std::string& shipped, int size) {
  std::istringstream in(shipped);
  std::unique_ptr<fst::StdFst> read(
      fst::StdFst::Read(in, fst::FstReadOptions()));
  EXPECT_NE(read, nullptr);
  if (read == nullptr) return "";
  fst::StdVectorFst model(*read);
  const int states = model.NumStates();
  const int first = states;
  for (int i = 0; i < size; ++i) model.AddState();
  for (int s = 0; s < states; ++s) {
    model.AddArc(s, fst::StdArc(0, 0, 0, first));
  }
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      model.AddArc(first + i, fst::StdArc(0, 0, 0, first + j));
    }
  }
  std::ostringstream out;
  fst::FstWriteOptions options("dead_end");
  options.align = true;
  EXPECT_TRUE(fst::StdConstFst(model).Write(out, options));
  return out.str();
}

// The voice's pipeline definition with a queue for its input, and its files
// in the table; the G2P model's bytes replaced by `g2p` unless it is empty.
// False (a skip or a failure) when the voice data is missing.
bool LoadVoice(TestFiles* table, std::string* definition,
               const std::string& g2p = "") {
  std::map<std::string, std::string> replaced;
  if (!g2p.empty()) replaced[kG2pFile] = g2p;
  std::string missing;
  return voice_testing::LoadQueuedVoicePipeline(TTS_VOICEDATA_DIR, table,
                                                definition, &missing, replaced);
}

// The words of a result, blank-separated (pauses left out).
std::string Words(const Utterance& utterance) {
  std::string text;
  for (const auto& word : utterance.linguistic().words()) {
    if (word.id() == "sil") continue;
    text += (text.empty() ? "" : " ") + word.spelling();
  }
  return text;
}

// Each text as the single say element of an utterance, with `marks`.
std::vector<StagePipeline::Marked> Texts(const std::vector<std::string>& texts,
                                         const UtteranceMarks& marks = {}) {
  std::vector<StagePipeline::Marked> utterances;
  for (const std::string& text : texts) {
    Utterance utterance;
    utterance.mutable_sentence()->add_say()->set_text(text);
    utterances.push_back({utterance, marks});
  }
  return utterances;
}

// Ten words that no lexicon holds: each goes to the G2P model.
constexpr char kUnknownWords[] =
    "Zorblax quinbobs flimberty gorbles snarfwidget plonkish vexillant "
    "brumbly quaggify trindlewop.";

class TextWorkRoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = TTS_VOICEDATA_DIR;
    if (!std::ifstream(dir + "/" + kG2pFile)) {
      TTS_MISSING_DATA() << dir << "/" << kG2pFile
                         << " is missing; run tools/build_voice_data.sh";
    }
  }

  // Runs the utterances through a pipeline of the voice (the G2P model
  // replaced by `g2p` unless empty) to `stage`, every result with its
  // marks; *log receives what the run wrote to standard error.
  std::vector<StagePipeline::Marked> Run(
      const std::vector<StagePipeline::Marked>& utterances,
      const std::string& stage, const std::string& g2p = "",
      std::string* log = nullptr) {
    TestFiles table;
    std::string definition;
    if (!LoadVoice(&table, &definition, g2p)) {
      ADD_FAILURE() << "the voice data is missing";
      return {};
    }
    StagePipeline pipeline;
    const auto res = pipeline.Build(definition);
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    if (!res.ok()) return {};
    ::testing::internal::CaptureStderr();
    std::vector<int> statuses;
    std::vector<StagePipeline::Marked> results =
        pipeline.RunMarked(utterances, stage, &statuses, /*to_end=*/true);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = written;
    // Every read succeeded until the end of the stream.
    EXPECT_FALSE(statuses.empty());
    for (size_t i = 0; i + 1 < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i], 0) << i << "\n" << written;
    }
    return results;
  }
};

// The shipped model with a dead end: the words of a piece share its
// budget, whatever the dead end makes each decode search. The piece stops
// at the budget with one record naming the model and the piece, its words
// past the budget are left out, and the next piece (of the same text: the
// text is longer than a piece) and the next text speak.
TEST_F(TextWorkRoadsTest, HostileG2pSpendsThePieceBudgetOnce) {
  const std::string shipped =
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/" + kG2pFile);
  const std::string hostile = DeadEndG2p(shipped, 150);
  ASSERT_FALSE(hostile.empty());
  std::string prose;
  for (int i = 0; i < 24; ++i) prose += " The cat sat on the mat.";
  std::string log;
  const std::vector<StagePipeline::Marked> results =
      Run(Texts({kUnknownWords + prose, "The dog sat on the mat."}),
          "pronounce", hostile, &log);
  ASSERT_EQ(results.size(), 26u) << log;
  // The first piece: its first sentence (the unknown words) spent the
  // budget; the words decoded before stay, the rest are left out.
  const UtteranceMarks::TextWork& spent = results[0].marks.text_work();
  EXPECT_TRUE(spent.reported());
  EXPECT_GT(spent.spent(), kTextWorkBudget);
  // Past the budget by no more than one state's arcs.
  EXPECT_LE(spent.spent(), kTextWorkBudget + (1 << 16));
  const std::string first = Words(results[0].utterance);
  EXPECT_THAT(first, HasSubstr("zorblax")) << first;
  EXPECT_THAT(first, ::testing::Not(HasSubstr("trindlewop"))) << first;
  // The record: once, naming the model and the piece's first bytes.
  EXPECT_THAT(log,
              HasSubstr("with the G2P model \"voice/en_us_g2p.fst\" "
                        "stopped: the piece of text \"Zorblax quinbobs "
                        "flimberty gorbles snarf...\" spent its budget "
                        "of " +
                        std::to_string(kTextWorkBudget) + " units of work."))
      << log;
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  // Every other sentence speaks whole, within a budget not spent.
  for (size_t i = 1; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Words(results[i].utterance), i + 1 < results.size()
                                               ? "the cat sat on the mat"
                                               : "the dog sat on the mat");
    EXPECT_FALSE(results[i].marks.text_work().reported());
    EXPECT_LT(results[i].marks.text_work().spent(), kTextWorkBudget);
  }
  EXPECT_NE(results.back().marks.text_work().piece(), spent.piece());
}

// The work of the stages before the pronunciation (carried in the marks)
// and that of the sentences of a piece before reduce what the G2P may
// spend on the piece; a word spelled again in the piece is not decoded
// again; a fresh piece has the whole budget.
TEST_F(TextWorkRoadsTest, StagesAndSentencesOfAPieceShareItsBudget) {
  // A word of the lexicon, so that the sentence still says something when
  // its unknown words are left out.
  const std::string one = "The zorblax quinbobs.";
  const std::string two = "Zorblax quinbobs. Flimberty gorbles.";
  // The same two words spelled again, in both sentences of one piece.
  const std::string again =
      "Zorblax quinbobs zorblax. Quinbobs zorblax quinbobs.";
  const std::vector<StagePipeline::Marked> spoken =
      Run(Texts({one, two, again}), "pronounce");
  ASSERT_EQ(spoken.size(), 5u);
  EXPECT_EQ(Words(spoken[0].utterance), "the zorblax quinbobs");
  const int64_t whole = spoken[0].marks.text_work().spent();
  // The two sentences of one piece: the second carries the work of both.
  EXPECT_EQ(spoken[1].marks.text_work().piece(),
            spoken[2].marks.text_work().piece());
  EXPECT_NE(spoken[0].marks.text_work().piece(),
            spoken[1].marks.text_work().piece());
  EXPECT_GT(spoken[2].marks.text_work().spent(),
            spoken[1].marks.text_work().spent());
  EXPECT_EQ(Words(spoken[3].utterance), "zorblax quinbobs zorblax");
  EXPECT_EQ(Words(spoken[4].utterance), "quinbobs zorblax quinbobs");
  // What the stages before the pronunciation spent on the same texts.
  const std::vector<StagePipeline::Marked> before =
      Run(Texts({one, again}), "translit");
  ASSERT_EQ(before.size(), 3u);
  const int64_t earlier = before[0].marks.text_work().spent();
  const int64_t g2p = whole - earlier;
  ASSERT_GT(g2p, 2);
  // Each spelling of a piece is decoded once, however often it stands
  // there: the piece of six words costs the pronunciation what the two
  // words alone do.
  EXPECT_EQ(
      spoken[4].marks.text_work().spent() - before[2].marks.text_work().spent(),
      g2p);

  // The same text handed in with work already charged to it, as a stage
  // before the rewrite would leave it, that leaves the G2P half of what it
  // needs: the piece stops in the pronunciation, with its one record, and
  // its unknown words are left out; the next text has a budget of its own.
  UtteranceMarks charged;
  charged.mutable_text_work()->set_spent(kTextWorkBudget - earlier - g2p / 2);
  std::vector<StagePipeline::Marked> texts = Texts({one}, charged);
  texts.push_back(Texts({one})[0]);
  std::string log;
  const std::vector<StagePipeline::Marked> results =
      Run(texts, "pronounce", "", &log);
  ASSERT_EQ(results.size(), 2u) << log;
  EXPECT_TRUE(results[0].marks.text_work().reported());
  EXPECT_EQ(Words(results[0].utterance), "the");
  EXPECT_THAT(log, HasSubstr("with the G2P model \"voice/en_us_g2p.fst\" "
                             "stopped: the piece of text \"The zorblax "
                             "quinbobs.\" spent its budget"));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  EXPECT_EQ(Words(results[1].utterance), "the zorblax quinbobs");
  EXPECT_EQ(results[1].marks.text_work().spent(), whole);
  EXPECT_FALSE(results[1].marks.text_work().reported());
}

}  // namespace
}  // namespace voicedata
