// The budget of work of each piece of text through the English voice's
// pipeline (its text stages, as the voice's definition chains them): each
// piece of a text has one budget, shared by every stage that works on the
// piece and on the sentences and words it yields, carried from stage to
// stage in the marks beside the utterances. A hostile grapheme-to-phoneme
// model (the shipped one with a dead end that every decode walks) makes a
// piece spend its budget: one record, the rest of the piece left out, and
// the next piece and the next text speak. The words that a piece's rules
// make within its allowance reach the synthesizer in utterances of bounded
// size, however many of them one sentence holds.
#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "test_support/required_data.h"
#include "timepoints/kelvo2_word_timepoints.h"
#include "voicedata/grammars/english_grammars.h"
#include "voicedata/hts/hts_converter.h"
#include "voicedata/hts/hts_voice_file.h"
#include "voicedata/hts/hts_word_classes.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/extensions/far/far.h>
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
// in the table; the G2P model's bytes replaced by `g2p` unless it is empty,
// and the files that `replaced` names by its bytes. False (a skip or a
// failure) when the voice data is missing.
bool LoadVoice(TestFiles* table, std::string* definition,
               const std::string& g2p = "",
               std::map<std::string, std::string> replaced = {}) {
  if (!g2p.empty()) replaced[kG2pFile] = g2p;
  std::string missing;
  return voice_testing::LoadQueuedVoicePipeline(TTS_VOICEDATA_DIR, table,
                                                definition, &missing, replaced);
}

namespace ga = zovoru::tts::grm_archive_testing;

// Every byte but those of `except`, each read and written again (`copy`) or
// read and deleted.
fst::StdVectorFst AnyByteBut(const std::string& except, bool copy) {
  fst::StdVectorFst rule;
  rule.AddState();
  rule.AddState();
  rule.SetStart(0);
  rule.SetFinal(1, 0);
  for (int c = 1; c < 256; ++c) {
    if (except.find(static_cast<char>(c)) != std::string::npos) continue;
    rule.AddArc(0, fst::StdArc(c, copy ? c : 0, 0, 1));
  }
  return rule;
}

// `text` `n` times.
std::string Times(const std::string& text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

// What a voice file changes: rules added to the grammar archive (or put in
// place of those of the same name), the verbalization rules (in place of
// the voice's, unless empty) and homograph definitions added (text form).
struct VoiceChange {
  std::map<std::string, fst::StdVectorFst> rules;
  std::vector<std::string> verbalization;  // FstRule records, text form
  std::vector<std::string> homographs;     // HomographDefinition records
  // Every pause of the engine configuration at this length (seconds),
  // unless 0.
  float pause_seconds = 0;
};

// The shipped rule of `name`, read from the voice's archive.
fst::StdVectorFst ShippedRule(const std::string& name) {
  std::unique_ptr<fst::FarReader<fst::StdArc>> reader(
      fst::FarReader<fst::StdArc>::Open(std::string(TTS_VOICEDATA_DIR) + "/" +
                                        grammars::kGrammarArchiveName));
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr || !reader->Find(name)) return fst::StdVectorFst();
  return fst::StdVectorFst(*reader->GetFst());
}

// The bytes of the voice's files that `change` changes, by file name.
std::map<std::string, std::string> ChangedFiles(const VoiceChange& change) {
  const std::string dir = TTS_VOICEDATA_DIR;
  std::map<std::string, std::string> files;
  if (!change.rules.empty()) {
    std::map<std::string, fst::StdVectorFst> archive;
    std::unique_ptr<fst::FarReader<fst::StdArc>> reader(
        fst::FarReader<fst::StdArc>::Open(dir + "/" +
                                          grammars::kGrammarArchiveName));
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) return files;
    for (; !reader->Done(); reader->Next()) {
      archive[reader->GetKey()] = fst::StdVectorFst(*reader->GetFst());
    }
    for (const auto& rule : change.rules) archive[rule.first] = rule.second;
    const std::string path = ::testing::TempDir() + "/text_work_roads.far";
    std::string error;
    EXPECT_TRUE(grammars::WriteGrammarArchive(archive, path, &error)) << error;
    files[grammars::kGrammarArchiveName] = ReadFile(path);
  }
  if (!change.verbalization.empty() || change.pause_seconds > 0) {
    zovoru::tts::EngineConfig config;
    EXPECT_TRUE(config.ParseFromString(
        ReadFile(dir + "/" + grammars::kEngineConfigName)));
    zovoru::tts::TextnormParams* textnorm = config.mutable_textnorm();
    if (!change.verbalization.empty()) textnorm->clear_verbalization_rule();
    for (const std::string& text : change.verbalization) {
      EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
          text, textnorm->add_verbalization_rule()))
          << text;
    }
    if (change.pause_seconds > 0) {
      textnorm->set_short_pause_length(change.pause_seconds);
      textnorm->set_medium_pause_length(change.pause_seconds);
      textnorm->set_long_pause_length(change.pause_seconds);
      for (auto& pause : *textnorm->mutable_pause()) {
        pause.set_duration(change.pause_seconds);
      }
    }
    files[grammars::kEngineConfigName] = config.SerializeAsString();
  }
  if (!change.homographs.empty()) {
    zovoru::tts::HomographDefinitions definitions;
    EXPECT_TRUE(definitions.ParseFromString(
        ReadFile(dir + "/" + grammars::kHomographsName)));
    for (const std::string& text : change.homographs) {
      EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
          text, definitions.add_definition()))
          << text;
    }
    files[grammars::kHomographsName] = definitions.SerializeAsString();
  }
  return files;
}

// The shipped tokenization united with a branch that reads each "7" as
// `tokens` (token records, text form) and deletes every other byte; the
// branch is the best path of a text with a "7".
VoiceChange TokensForEachSeven(const std::string& tokens) {
  const fst::StdVectorFst other = AnyByteBut("7", /*copy=*/false);
  const fst::StdVectorFst seven = ga::Cross("7", tokens);
  fst::StdVectorFst branch =
      ga::Concat({ga::Closure(other), ga::Cross("7", tokens, -1e5),
                  ga::Closure(ga::Union({other, seven}))});
  VoiceChange change;
  change.rules["TOKENIZE_AND_CLASSIFY"] =
      ga::Union({ShippedRule("TOKENIZE_AND_CLASSIFY"), branch});
  return change;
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

  // Starts `controller` on the voice's files in `table` (changed as
  // LoadVoice changes them) and its shipped pipeline definition. False when
  // the voice data is missing or the start fails.
  static bool StartShippedVoice(
      TestFiles* table, zovoru::tts::TtsController* controller,
      const std::string& g2p = "",
      const std::map<std::string, std::string>& replaced = {}) {
    std::string definition;
    if (!LoadVoice(table, &definition, g2p, replaced)) return false;
    table->Add("voice/en_us.pipeline",
               ReadFile(std::string(TTS_SOURCE_DIR) +
                        "/data/en_us_voice/en_us.pipeline"));
    return controller->InitFromPipelineFile("voice/en_us.pipeline", "voice");
  }

  // Runs the utterances through a pipeline of the voice (the G2P model
  // replaced by `g2p` unless empty) to `stage`, every result with its
  // marks; *log receives what the run wrote to standard error.
  std::vector<StagePipeline::Marked> Run(
      const std::vector<StagePipeline::Marked>& utterances,
      const std::string& stage, const std::string& g2p = "",
      std::string* log = nullptr,
      const std::map<std::string, std::string>& replaced = {}) {
    TestFiles table;
    std::string definition;
    if (!LoadVoice(&table, &definition, g2p, replaced)) {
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

// The identity of any text on one state, with a chain of `states` states
// that read and write nothing after each "7": what a rule makes of a "7"
// grows with the chain, what it writes does not.
fst::StdVectorFst SevenChain(int states) {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = 1; c < 256; ++c) {
    if (c != '7') rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  }
  int state = rule.AddState();
  rule.AddArc(0, fst::StdArc('7', '7', 0, state));
  for (int i = 0; i < states; ++i) {
    const int next = rule.AddState();
    rule.AddArc(state, fst::StdArc(0, 0, 0, next));
    state = next;
  }
  rule.AddArc(state, fst::StdArc(0, 0, 0, 0));
  return rule;
}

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
  // The decode stopped at the charge that spent the budget, and nothing
  // after it charged the piece again.
  EXPECT_EQ(spent.refused(), 1);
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
  EXPECT_THAT(log, HasSubstr(" stopped: the piece of text \"The zorblax "
                             "quinbobs.\" spent its budget"));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  EXPECT_EQ(Words(results[1].utterance), "the zorblax quinbobs");
  EXPECT_EQ(results[1].marks.text_work().spent(), whole);
  EXPECT_FALSE(results[1].marks.text_work().reported());
}

// Voice files whose rules make more for a piece than the piece's allowance
// (each within the bound of one rewrite or one token), on each road a piece
// takes up to its words, and a rule of the same kind that makes less: a
// hostile file ends each piece within its budget with one record naming the
// rule, and the next text speaks; the valid one speaks, its work growing
// with the text.
struct RoadCase {
  const char* name;
  // The voice files, hostile (`valid` false) or not.
  std::function<VoiceChange(bool valid)> voice;
  // A sentence of the text; the text is it `n` times.
  std::string sentence;
  // The starts of the hostile file's one record: where what the rule makes
  // is read again by a later stage, that stage may be the first to find
  // the piece past its allowance.
  std::vector<std::string> records;
};

// The record of what a stage made past the piece's allowance: the bytes
// made, the piece's bytes and the allowance.
struct MadeRecord {
  int64_t made = -1, bytes = -1, allowance = -1;
};
MadeRecord ParseMadeRecord(const std::string& log) {
  static const RE2 kMade(
      R"(\((\d+) bytes\) passes the allowance of its (\d+) bytes \((\d+) bytes\))");
  MadeRecord record;
  int64_t made, bytes, allowance;
  if (RE2::PartialMatch(log, kMade, &made, &bytes, &allowance)) {
    record.made = made;
    record.bytes = bytes;
    record.allowance = allowance;
  }
  return record;
}

// A homograph rule that reads "cat" as `letters` letters a.
VoiceChange HomographLetters(int letters) {
  VoiceChange change;
  change.rules["HX"] =
      ga::Cross("cat", "verbatim: \"" + std::string(letters, 'a') + "\"");
  change.homographs.push_back(
      R"(spelling: "cat" wordid: "cat" translation_rule: "HX" )"
      R"(is_default: true)");
  return change;
}

std::vector<RoadCase> RoadCases() {
  std::vector<RoadCase> cases;
  // Homograph translation: "cat" read as 330 letters (343 bytes: within
  // the bound of one rewrite of 3 bytes).
  cases.push_back({"homograph_translation",
                   [](bool valid) { return HomographLetters(valid ? 2 : 330); },
                   "cat cat cat cat. ",
                   {"Rewrite with rule HX stopped: what it made",
                    "Verbalization by ALL stopped: what it made"}});
  // Tokenization: the shipped rule united with a branch that writes a
  // thousand tokens for each "7" (one in the valid file).
  cases.push_back(
      {"tokenization",
       [](bool valid) {
         return TokensForEachSeven(
             Times("tokens { name: \"la\" } ", valid ? 1 : 1000));
       },
       "I have 27 apples. ",
       {"Tokenization with rule TOKENIZE_AND_CLASSIFY stopped: what it made"}});
  // The English readings after the classifier: the units of each measure
  // after an article written as 560 letters (within the bound of one
  // rewrite of "a kilogram"), the classifier's own tokens well within the
  // allowance; the tokenizer itself finds the piece past it.
  cases.push_back(
      {"english_readings",
       [](bool valid) {
         VoiceChange change;
         change.rules["UNITS_AFTER_ARTICLES"] =
             ga::Concat({ga::Closure(AnyByteBut("", /*copy=*/false)),
                         ga::Cross("", valid ? "kilogram" : Times("x", 560))});
         return change;
       },
       "A 5 kg bag, a 5 kg bag. ",
       {"Tokenization with rule TOKENIZE_AND_CLASSIFY stopped: what it made"}});
  // Verbalization: about 1,000 bytes for each number (within the bound of
  // a token of 26 bytes of markup).
  cases.push_back({"verbalization",
                   [](bool valid) {
                     VoiceChange change;
                     change.rules["V1"] = ga::Concat(
                         {ga::Closure(AnyByteBut("", /*copy=*/false)),
                          ga::Cross("", valid ? "la" : Times("la ", 333))});
                     change.verbalization = {R"(name: "V1")"};
                     return change;
                   },
                   "I have 27 apples. ",
                   {"Verbalization by V1 stopped: what it made"}});
  // Reduplication: the identity with, after each "7", a chain of 200,000
  // states that read and write nothing (2 in the valid file).
  cases.push_back({"reduplication",
                   [](bool valid) {
                     VoiceChange change;
                     change.rules["RD"] = SevenChain(valid ? 2 : 200000);
                     change.verbalization = {R"(name: "ALL" redup: "RD")"};
                     return change;
                   },
                   "I have 27 apples. ",
                   {"Reduplication by RD stopped: the piece of text"}});
  return cases;
}

TEST_F(TextWorkRoadsTest, WhatAPieceMakesStaysWithinItsAllowance) {
  const std::string next = "Goodbye now, see you soon.";
  for (const RoadCase& road : RoadCases()) {
    SCOPED_TRACE(road.name);
    const std::map<std::string, std::string> hostile =
        ChangedFiles(road.voice(false));
    const std::map<std::string, std::string> valid =
        ChangedFiles(road.voice(true));
    std::vector<int64_t> valid_spent;
    for (const int n : {1, 4}) {
      SCOPED_TRACE(n);
      const std::string text = Times(road.sentence, n);
      std::string log;
      std::vector<StagePipeline::Marked> results =
          Run(Texts({text, next}), "pronounce", "", &log, hostile);
      ASSERT_FALSE(results.empty()) << log;
      // One record, naming the rule; the next text speaks whole.
      bool named = false;
      for (const std::string& record : road.records) {
        named = named || log.find(record) != std::string::npos;
      }
      EXPECT_TRUE(named) << log;
      EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
      EXPECT_EQ(log.find("Failure to verbalize"), std::string::npos) << log;
      EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
      EXPECT_FALSE(results.back().marks.text_work().reported());
      // The stages hand the piece's work on with each utterance of it:
      // what the marks of the piece's utterances carry only grows, from
      // the first, which some work was charged to, to the last stage.
      int64_t spent_before = 0;
      for (size_t i = 0; i + 1 < results.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& work = results[i].marks.text_work();
        if (work.piece() != results.front().marks.text_work().piece()) break;
        EXPECT_GT(work.spent(), 0) << results[i].marks.DebugString();
        EXPECT_GE(work.spent(), spent_before) << results[i].marks.DebugString();
        spent_before = work.spent();
      }
      for (const auto& result : results) {
        // Every operation stopped once the budget was spent.
        EXPECT_LE(result.marks.text_work().refused(), 1)
            << result.marks.DebugString();
      }
      // Where the stage's making passed the allowance, the record gives the
      // piece's bytes (as it came in) and the allowance of them.
      const MadeRecord made = ParseMadeRecord(log);
      if (made.made >= 0) {
        EXPECT_EQ(made.bytes, static_cast<int64_t>(text.size()));
        EXPECT_EQ(made.allowance, zovoru::tts::MaxTextOutputBytes(made.bytes));
        EXPECT_GT(made.made, made.allowance);
      }

      std::string valid_log;
      results = Run(Texts({text, next}), "pronounce", "", &valid_log, valid);
      ASSERT_FALSE(results.empty()) << valid_log;
      EXPECT_EQ(valid_log.find("stopped:"), std::string::npos) << valid_log;
      EXPECT_FALSE(Words(results.front().utterance).empty());
      EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
      // The text is one piece: its last sentence carries the piece's work.
      int64_t spent = 0;
      for (size_t i = 0; i + 1 < results.size(); ++i) {
        spent = std::max(spent, results[i].marks.text_work().spent());
      }
      valid_spent.push_back(spent);
    }
    // The work of the valid file grows with the text, no faster.
    ASSERT_EQ(valid_spent.size(), 2u);
    EXPECT_GT(valid_spent[1], valid_spent[0]);
    EXPECT_LE(valid_spent[1], 5 * valid_spent[0]);
  }
}

// One small letter read, written as nothing.
fst::StdVectorFst OneLetterDeleted() {
  fst::StdVectorFst letters;
  letters.AddState();
  letters.AddState();
  letters.SetStart(0);
  letters.SetFinal(1, 0);
  for (char c = 'a'; c <= 'z'; ++c) {
    letters.AddArc(0, fst::StdArc(c, 0, 0, 1));
  }
  return letters;
}

// Any run of small letters, each written `times` times over.
fst::StdVectorFst EachLetterRepeated(int times) {
  fst::StdVectorFst repeated;
  repeated.AddState();
  repeated.SetStart(0);
  repeated.SetFinal(0, 0);
  for (char c = 'a'; c <= 'z'; ++c) {
    int state = 0;
    for (int k = 0; k < times; ++k) {
      const int next = k + 1 < times ? repeated.AddState() : 0;
      repeated.AddArc(state, fst::StdArc(k == 0 ? c : 0, c, 0, next));
      state = next;
    }
  }
  return repeated;
}

// A rewrite that writes each letter as 30 bytes, or 28 times over for a
// G2P model that spends the budget on the long words (each within the
// bound of one rewrite): the pieces of its output share the budget and the
// allowance of the piece they came from, so that a text costs at most its
// pieces as it came in times the budget, with a record for each such piece
// at most.
TEST_F(TextWorkRoadsTest, PiecesOfARewriteShareTheBudgetTheyCameFrom) {
  const fst::StdVectorFst letters = OneLetterDeleted();
  // Each letter written 28 times: one long unknown word for each word.
  const fst::StdVectorFst repeated = EachLetterRepeated(28);
  const std::string shipped_g2p =
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/" + kG2pFile);
  const struct {
    fst::StdVectorFst rule;
    std::string g2p;
    std::vector<int> pieces;  // the texts' sizes, in pieces of 512 bytes
  } kCases[] = {
      {ga::Closure(
           ga::Union({ga::Concat({letters, ga::Cross("", Times("la ", 10))}),
                      AnyByteBut("abcdefghijklmnopqrstuvwxyz",
                                 /*copy=*/true)})),
       "",
       {1, 2, 4}},
      {ga::Closure(ga::Union({repeated, AnyByteBut("abcdefghijklmnopqrstuvwxyz",
                                                   /*copy=*/true)})),
       DeadEndG2p(shipped_g2p, 40),
       {16}},
  };
  for (const auto& c : kCases) {
    VoiceChange change;
    change.rules["REWRITE"] = c.rule;
    const std::map<std::string, std::string> files = ChangedFiles(change);
    const std::string sentence = "The cat sat on the mat. ";
    for (const int n : c.pieces) {
      SCOPED_TRACE(n);
      const std::string text = Times(sentence, n * 512 / sentence.size());
      // The pieces that the rewrite reads.
      const size_t pieces =
          zovoru::tts::TokenizeAndClassifyGrm::BytePieces(
              text, zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)
              .size();
      std::string log;
      // The next text, without letters, is not rewritten.
      const std::vector<StagePipeline::Marked> results =
          Run(Texts({text, "12, 34."}), "pronounce", c.g2p, &log, files);
      ASSERT_GT(results.size(), 1u) << log;
      EXPECT_EQ(Words(results.back().utterance), "twelve thirty four");
      // The work of each piece, handed on with each of its utterances, only
      // grows; without the G2P's own spending, the rule that the marks name
      // as its top spender is the one that the records name.
      const std::string rule = "Tokenization with rule TOKENIZE_AND_CLASSIFY";
      std::map<uint64_t, int64_t> spent;
      std::map<uint64_t, int64_t> piece_bytes;
      for (size_t i = 0; i + 1 < results.size(); ++i) {
        const auto& work = results[i].marks.text_work();
        EXPECT_GE(work.spent(), spent[work.piece()]) << i;
        spent[work.piece()] = work.spent();
        piece_bytes[work.piece()] = work.bytes();
        if (c.g2p.empty()) {
          EXPECT_EQ(work.top_spender(), rule) << i;
        }
      }
      EXPECT_LE(spent.size(), pieces) << log;
      // The allowance that the utterances carry is that of one piece (as it
      // came in, or a piece of the rewrite's output where that is longer)
      // and of the sentence it reads on from the piece before (its sentences,
      // rewritten, are far shorter than a piece), never of the rewritten
      // text that many pieces share.
      for (const auto& piece : piece_bytes) {
        EXPECT_GT(piece.second, 0) << piece.first;
        EXPECT_LE(
            piece.second,
            2 * static_cast<int64_t>(
                    zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes))
            << piece.first;
      }
      // A record for each piece at most, and one at least: the output of a
      // piece passes what the piece may make.
      size_t records = 0;
      for (size_t at = log.find("stopped:"); at != std::string::npos;
           at = log.find("stopped:", at + 1)) {
        ++records;
        // The record names the budget, or the allowance, of one piece: the
        // one that all the pieces of its rewritten text share.
        const std::string record = log.substr(at, log.find('\n', at) - at);
        const std::string allowance = "passes the allowance of its ";
        const size_t of = record.find(allowance);
        if (of != std::string::npos) {
          const int64_t bytes =
              std::stoll(record.substr(of + allowance.size()));
          EXPECT_LE(
              bytes,
              static_cast<int64_t>(
                  zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes))
              << record;
          EXPECT_THAT(
              record,
              HasSubstr(" bytes (" +
                        std::to_string(zovoru::tts::MaxTextOutputBytes(bytes)) +
                        " bytes)."));
        } else {
          EXPECT_THAT(record, HasSubstr("spent its budget of " +
                                        std::to_string(kTextWorkBudget) +
                                        " units of work."));
        }
        if (c.g2p.empty()) {
          EXPECT_TRUE(at > rule.size() &&
                      log.compare(at - rule.size() - 1, rule.size(), rule) == 0)
              << log;
        }
      }
      EXPECT_GE(records, 1u) << log;
      EXPECT_LE(records, pieces) << log;
    }
  }
}

// The records of spent budgets in `log` (" stopped: the piece of text
// \"EXCERPT\" ..."), counted by the excerpt of the piece they name; a record
// that names no piece counts under its line.
std::map<std::string, int> RecordsByPiece(const std::string& log) {
  std::map<std::string, int> records;
  const std::string named = "piece of text \"";
  for (size_t at = log.find(" stopped: "); at != std::string::npos;
       at = log.find(" stopped: ", at + 1)) {
    const size_t line = log.find('\n', at);
    const size_t open = log.find(named, at);
    if (open == std::string::npos || open > line) {
      ++records[log.substr(at, line - at)];
      continue;
    }
    const size_t from = open + named.size();
    ++records[log.substr(from, log.find("\" ", from) - from)];
  }
  return records;
}

// 8 KB of prose through a REWRITE that grows every piece into many (each
// letter written 10 words "la" after it, or 28 times over), with the shipped
// G2P model or one that spends the budget on the long words: every piece
// that stops, in whichever stage (tokenization, transliteration or the G2P
// model, where the work of the stages on the piece's utterances adds up),
// gives exactly one record, no piece is spent without one, and the next
// text speaks. The prose begins each piece with its own number, so that
// the records tell the pieces apart.
TEST_F(TextWorkRoadsTest, EachPieceStoppedGivesOneRecord) {
  const fst::StdVectorFst letters = OneLetterDeleted();
  const fst::StdVectorFst repeated = EachLetterRepeated(28);
  const fst::StdVectorFst others =
      AnyByteBut("abcdefghijklmnopqrstuvwxyz", /*copy=*/true);
  const std::string shipped_g2p =
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/" + kG2pFile);
  const struct {
    const char* name;
    fst::StdVectorFst rule;
    std::string g2p;
    const char* stopped_by;
    bool every_piece;  // whether every piece passes what it may
  } kCases[] = {
      {"tokenization",
       ga::Closure(ga::Union(
           {ga::Concat({letters, ga::Cross("", Times("la ", 10))}), others})),
       "", "Tokenization with rule TOKENIZE_AND_CLASSIFY stopped", false},
      {"transliteration", ga::Closure(ga::Union({repeated, others})), "",
       "Rewrite with rule TRANS stopped", true},
      {"g2p", ga::Closure(ga::Union({repeated, others})),
       DeadEndG2p(shipped_g2p, 40), "with the G2P model", true},
  };
  std::string text;
  for (int i = 0; text.size() < 8192; ++i) {
    text += std::to_string(1000 + i) +
            " quick brown foxes jumped over the extraordinarily lazy dogs. ";
  }
  const size_t pieces =
      zovoru::tts::TokenizeAndClassifyGrm::BytePieces(
          text, zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)
          .size();
  ASSERT_GT(pieces, 16u);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VoiceChange change;
    change.rules["REWRITE"] = c.rule;
    std::string log;
    const std::vector<StagePipeline::Marked> results =
        Run(Texts({text, "12, 34."}), "pronounce", c.g2p, &log,
            ChangedFiles(change));
    ASSERT_GT(results.size(), 1u) << log;
    EXPECT_EQ(Words(results.back().utterance), "twelve thirty four");
    EXPECT_FALSE(results.back().marks.text_work().reported());
    const std::map<std::string, int> records = RecordsByPiece(log);
    for (const auto& record : records) {
      EXPECT_EQ(record.second, 1) << record.first;
    }
    EXPECT_THAT(log, HasSubstr(c.stopped_by));
    if (c.every_piece) {
      EXPECT_EQ(records.size(), pieces) << log;
    } else {
      EXPECT_GE(records.size(), pieces / 2) << log;
      EXPECT_LE(records.size(), pieces) << log;
    }
    // What reached the end spent is marked as reported.
    for (const auto& result : results) {
      const auto& work = result.marks.text_work();
      if (work.spent() > work.limit()) {
        EXPECT_TRUE(work.reported()) << result.marks.DebugString();
      }
    }
  }
}

// The records of `log`, each without the level and the source line that
// start it ("[ERROR]native : file.cc:57 ").
std::vector<std::string> ErrorRecords(const std::string& log) {
  static const RE2 kRecord(R"(\[ERROR\][^:]*: \S+:\d+ (.*))");
  std::vector<std::string> records;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::string match;
    if (RE2::FullMatch(line, kRecord, &match)) records.push_back(match);
  }
  return records;
}

// A verbalization rule V1 before the shipped ALL that reads each number as
// `letters` letters (ALL then reads them one by one): past the piece's
// allowance (one sentence of one or more numbers), or past the bound of one
// rewrite of a number's markup, the one record names V1, which made the
// output, not ALL, which only carried it; a V1 of a few letters speaks.
TEST_F(TextWorkRoadsTest, TheVerbalizationRecordNamesTheRuleThatMadeIt) {
  const std::string next = "Goodbye now, see you soon.";
  for (const int letters : {2, 450, 2000}) {
    SCOPED_TRACE(letters);
    VoiceChange change;
    change.rules["V1"] = ga::Concat(
        {ga::Closure(AnyByteBut("", /*copy=*/false)),
         ga::Cross("", "verbatim: \"" + std::string(letters, 'b') + "\"")});
    change.verbalization = {R"(name: "V1")", R"(name: "ALL")"};
    const std::map<std::string, std::string> files = ChangedFiles(change);
    for (const int n : {1, 4}) {
      SCOPED_TRACE(n);
      std::string log;
      const std::vector<StagePipeline::Marked> results =
          Run(Texts({"I have " + Times("27 ", n) + "apples.", next}),
              "pronounce", "", &log, files);
      ASSERT_FALSE(results.empty()) << log;
      EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
      if (letters < 10) {
        EXPECT_EQ(log.find(" stopped: "), std::string::npos) << log;
        EXPECT_THAT(Words(results.front().utterance), HasSubstr("have b b"));
        continue;
      }
      EXPECT_EQ(log.find("ALL"), std::string::npos) << log;
      EXPECT_EQ(log.find("Token verbalization failed"), std::string::npos)
          << log;
      if (letters > 1000) {
        // Each number's rewrite alone passes the bound of a rewrite of its
        // markup: one record for the sentence, however many numbers.
        const std::string record =
            "Failure to verbalize in FST V1 (the verbalization rule that made "
            "the output): its output of 4000 bytes grows past the bound of a "
            "rewrite of 28 bytes (1152 bytes), for markup [cardinal { "
            "integer: \"27\" }]";
        EXPECT_THAT(ErrorRecords(log), ::testing::ElementsAre(record)) << log;
        continue;
      }
      EXPECT_THAT(ErrorRecords(log),
                  ::testing::ElementsAre(
                      "Verbalization by V1 stopped: what it made for the "
                      "piece of text \"I have " +
                      Times("27 ", n) +
                      (n == 1 ? "apples.\" (994 bytes) passes the allowance "
                                "of its 17 bytes (800 bytes)."
                              : "apples.\" (1966 bytes) passes the allowance "
                                "of its 26 bytes (1088 bytes).")))
          << log;
    }
  }
}

// What one text made for the synthesizer, through the controller: the
// utterances it was synthesized as, with the most phonemes one of them
// held, its words and its word timepoints (the first of each text position,
// moved by the audio of the utterances before, as the synthesis service
// reports them).
struct Synthesized {
  int status = -1;
  int utterances = 0;
  int most_phonemes = 0;
  int words = 0;
  size_t samples = 0;
  // The sample rate of the audio; 0 when there was none.
  int rate = 0;
  std::vector<float> times;
  std::vector<int32> positions;
};

// Speaks `text` at `speed` times the voice's own rate, as a page's request
// asks for it: each say element's durations scaled by 1/speed.
Synthesized Synthesize(zovoru::tts::TtsController* controller,
                       const std::string& text, double speed = 1.0) {
  Synthesized made;
  zovoru::tts::Sentence sentence;
  zovoru::tts::Say* say = sentence.add_say();
  say->set_text(text);
  if (speed != 1.0) {
    say->mutable_voicemod()->set_dur_scale(static_cast<float>(1.0 / speed));
  }
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_time_pointing(true);
  zovoru::tts::TtsSession* session = controller->StartSession(sentence, params);
  if (session == nullptr) return made;
  zovoru::tts::TtsControllerEvent event;
  double offset = 0;
  size_t utterance_samples = 0;
  int rate = 0;
  bool timed = false;
  while ((made.status = controller->Read(session, &event)) == 1) {
    utterance_samples += event.audio().samples().size() / 2;
    if (event.audio().sample_rate() > 0) rate = event.audio().sample_rate();
    if (event.event_type() == zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
      ++made.utterances;
      made.most_phonemes =
          std::max(made.most_phonemes, event.utterance().phonemes_size());
      for (const auto& word : event.utterance().words()) {
        if (word.id() != "sil") ++made.words;
      }
      timed = false;
    }
    if (event.has_utterance() &&
        event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY &&
        !timed) {
      // The timing is final once the audio starts.
      std::vector<float> times;
      std::vector<int32> positions;
      EXPECT_TRUE(zovoru::tts::CollectWordTimepoints(event.utterance(), &times,
                                                     &positions));
      for (size_t i = 0; i < times.size(); ++i) {
        if (!made.positions.empty() && positions[i] <= made.positions.back()) {
          continue;
        }
        made.times.push_back(static_cast<float>(times[i] + offset));
        made.positions.push_back(positions[i]);
      }
      timed = true;
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      made.samples += utterance_samples;
      if (rate > 0) offset += static_cast<double>(utterance_samples) / rate;
      utterance_samples = 0;
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  made.rate = rate;
  return made;
}

// What speaking a text and then another made, and what both wrote to
// standard error.
struct SpokenWithNext {
  Synthesized made;
  Synthesized after;
  std::string log;
};

// Speaks `text` at `speed` and then `next` at the voice's own rate, as a
// page's requests one after the other; both reads end without an error.
SpokenWithNext SpeakThenNext(zovoru::tts::TtsController* controller,
                             const std::string& text, const std::string& next,
                             double speed = 1.0) {
  SpokenWithNext spoken;
  ::testing::internal::CaptureStderr();
  spoken.made = Synthesize(controller, text, speed);
  spoken.after = Synthesize(controller, next);
  spoken.log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(spoken.made.status, 0) << spoken.log;
  EXPECT_EQ(spoken.after.status, 0) << spoken.log;
  return spoken;
}

// A verbalization rule that reads each number as 20 words "w", or as 15 words
// each with a pause of a second, makes a sentence of numbers into
// thousands of words within the piece's allowances: it is synthesized in
// parts of at most kMaxSynthesisPhonemes phonemes (a pause counted as the
// phonemes that last as long), every word that the rule made spoken in its
// place, with the word timepoints of its tokens, and the next text speaks.
// A sentence of two numbers read as 100 words each, whose words stay within
// the bound, is one utterance as before.
TEST_F(TextWorkRoadsTest, ManyWordsOfOneSentenceAreSynthesizedInParts) {
  const std::string numbers = "and 27 pears ";
  const struct {
    std::string rule;  // what the rule writes for each number
    std::string text;
    bool cut;             // whether its words pass the bound of one utterance
    float pause_seconds;  // of every pause, unless 0
  } cases[] = {
      // Two numbers in a sentence: 200 words, within the bound.
      {Times("la ", 100),
       "I have 27 apples and 27 pears in the old barn by the tall tree "
       "near the lake.",
       false, 0},
      // A sentence of 24 numbers, read into 480 words of 7 phonemes.
      {Times("w ", 20), Times(numbers, 24), true, 0},
      // Two pieces of them.
      {Times("w ", 20), Times(numbers, 48), true, 0},
      // Short words each followed by a long pause: few phonemes, but a
      // long time of audio.
      {Times("a sil|long ", 15), Times(numbers, 24), true, 1.0f},
  };
  const std::string next = "Goodbye now, see you soon.";
  for (const auto& c : cases) {
    const std::string& text = c.text;
    SCOPED_TRACE(c.rule.substr(0, 12) + ": " + text.substr(0, 20));
    VoiceChange change;
    change.rules["V1"] = ga::Concat(
        {ga::Closure(AnyByteBut("", /*copy=*/false)), ga::Cross("", c.rule)});
    change.verbalization = {R"(name: "V1")"};
    change.pause_seconds = c.pause_seconds;
    const std::map<std::string, std::string> hostile = ChangedFiles(change);
    TestFiles table;
    std::string definition;
    ASSERT_TRUE(LoadVoice(&table, &definition, "", hostile));
    table.Add("voice/en_us.pipeline",
              ReadFile(std::string(TTS_SOURCE_DIR) +
                       "/data/en_us_voice/en_us.pipeline"));
    zovoru::tts::TtsController controller;
    ASSERT_TRUE(
        controller.InitFromPipelineFile("voice/en_us.pipeline", "voice"));
    // The words that the text stages make of it, before pronunciation.
    std::string log;
    const std::vector<StagePipeline::Marked> words =
        Run(Texts({text}), "translit", "", &log, hostile);
    ASSERT_FALSE(words.empty()) << log;
    // The text positions of the word timepoints: where each token with
    // words ends (the frames have none: they read as 0), the first of each.
    std::string said;
    std::vector<int32> token_ends;
    for (const auto& result : words) {
      const std::string more = Words(result.utterance);
      if (!more.empty()) said += (said.empty() ? "" : " ") + more;
      for (const auto& token : result.utterance.linguistic().tokens()) {
        const int32 end = static_cast<int32>(token.end_index());
        if (token.links().has_first_child() &&
            (token_ends.empty() || end > token_ends.back())) {
          token_ends.push_back(end);
        }
      }
    }
    const int said_words = static_cast<int>(
        std::count(said.begin(), said.end(), ' ') + (said.empty() ? 0 : 1));
    ASSERT_GT(said_words, 100);

    // The pronounce stage hands on the same words, in parts where they
    // pass the bound, each part linked as a pronounced utterance is and
    // marked as read on across its cuts.
    const std::vector<StagePipeline::Marked> parts =
        Run(Texts({text}), "pronounce", "", &log, hostile);
    ASSERT_FALSE(parts.empty()) << log;
    std::string spoken;
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      const Utterance& part = parts[k].utterance;
      const std::string more = Words(part);
      if (!more.empty()) spoken += (spoken.empty() ? "" : " ") + more;
      EXPECT_LE(zovoru::tts::SynthesisPhonemes(part),
                zovoru::tts::kMaxSynthesisPhonemes);
      EXPECT_TRUE(
          zovoru::tts::LinguisticStructureHelper(part).CheckIntegrity());
    }
    EXPECT_EQ(spoken, said);
    if (c.cut) {
      EXPECT_GT(parts.size(), words.size());
      for (size_t k = 0; k + 1 < parts.size(); ++k) {
        if (parts[k].marks.text_work().piece() !=
            parts[k + 1].marks.text_work().piece()) {
          continue;
        }
        EXPECT_GT(parts[k].marks.tokens_after_cut(), 0u) << k;
        EXPECT_GT(parts[k + 1].marks.tokens_before_cut(), 0u) << k;
      }
      // The parts cut from one utterance of the text stages (found by
      // where the token of a part's first word ends in the text): the
      // counts across each cut are the words of the utterance on the other
      // side, in all its parts there (at least one), with the counts
      // across the utterance's own cuts added.
      std::map<int32, size_t> utterance_of_end;
      for (size_t i = 0; i < words.size(); ++i) {
        for (const auto& token : words[i].utterance.linguistic().tokens()) {
          if (token.links().has_first_child()) {
            utterance_of_end[static_cast<int32>(token.end_index())] = i;
          }
        }
      }
      std::map<size_t, std::vector<size_t>> parts_of;
      for (size_t k = 0; k < parts.size(); ++k) {
        const auto& structure = parts[k].utterance.linguistic();
        for (const auto& word : structure.words()) {
          if (word.id() == "sil") continue;
          const int32 end = static_cast<int32>(
              structure.tokens(word.links().parent()).end_index());
          ASSERT_EQ(utterance_of_end.count(end), 1u) << k;
          parts_of[utterance_of_end[end]].push_back(k);
          break;
        }
      }
      auto spoken = [&parts](size_t k) {
        uint32 n = 0;
        for (const auto& word : parts[k].utterance.linguistic().words()) {
          n += word.id() != "sil" ? 1 : 0;
        }
        return n;
      };
      for (const auto& group : parts_of) {
        SCOPED_TRACE(group.first);
        const UtteranceMarks& in = words[group.first].marks;
        const std::vector<size_t>& of = group.second;
        for (size_t j = 0; j < of.size(); ++j) {
          uint32 before = 0, after = 0;
          for (size_t i = 0; i < j; ++i) before += spoken(of[i]);
          for (size_t i = j + 1; i < of.size(); ++i) after += spoken(of[i]);
          const UtteranceMarks& marks = parts[of[j]].marks;
          EXPECT_EQ(marks.tokens_before_cut(),
                    in.tokens_before_cut() +
                        (j == 0 ? 0 : std::max<uint32>(1, before)))
              << j;
          EXPECT_EQ(marks.tokens_after_cut(),
                    in.tokens_after_cut() +
                        (j + 1 == of.size() ? 0 : std::max<uint32>(1, after)))
              << j;
        }
      }
    } else {
      EXPECT_EQ(parts.size(), words.size());
    }

    // Through the synthesizer: every word, in bounded utterances, a word
    // timepoint at each token in the order of the text and in time, as
    // without the cuts; then the next text.
    const Synthesized made = Synthesize(&controller, text);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.words, said_words);
    EXPECT_EQ(made.utterances, static_cast<int>(parts.size()));
    EXPECT_LE(made.most_phonemes, zovoru::tts::kMaxSynthesisPhonemes);
    EXPECT_EQ(made.positions, token_ends);
    for (size_t i = 1; i < made.times.size(); ++i) {
      EXPECT_GT(made.times[i], made.times[i - 1]) << i;
    }
    ASSERT_FALSE(made.times.empty());
    EXPECT_LT(made.times.back(), static_cast<float>(made.samples) / 32000);
    const Synthesized after = Synthesize(&controller, next);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.words, 5);
    EXPECT_GT(after.samples, 0u);
  }
}

// The voice's own texts, at the longest that the sentence split hands on
// as one utterance (long sentences of long words, of words spelled as
// letters, dense numbers and amounts, long runs without blanks, a word of
// 500 letters), go to the synthesizer whole, as they are pronounced: each
// holds under half the bound of one utterance.
TEST_F(TextWorkRoadsTest, SentencesOfTheVoiceAreSynthesizedWhole) {
  std::string long_sentence = ReadFile(std::string(TTS_SOURCE_DIR) +
                                       "/tools/reference/long_sentence.txt");
  while (!long_sentence.empty() &&
         (long_sentence.back() == '\n' || long_sentence.back() == '.')) {
    long_sentence.pop_back();
  }
  std::string letters;
  for (int i = 0; i < 200; ++i) {
    letters += std::string(1, static_cast<char>('A' + i % 26)) + " ";
  }
  std::string run;
  for (int i = 0; i < 3000; ++i) {
    run += "aZ3kQ9wX"[i % 8];
  }
  std::string word;
  for (int i = 0; i < 500; ++i) word += "strength"[i % 8];
  const std::vector<std::string> texts = {
      Times(long_sentence + ", ", 4) + ".",
      Times("incomprehensibilities ", 300) + ".",
      Times("extraordinarily ", 170) + ".",
      letters + ".",
      Times("W ", 170) + ".",
      Times("IBM NASA FBI ", 60) + ".",
      Times("1234567 ", 100) + ".",
      Times("$1,048,577.25 ", 60) + ".",
      Times("(555) 123-4567 ", 40) + ".",
      Times("March 14, 2024 ", 40) + ".",
      Times("https://www.example.com/path/to/page ", 15) + ".",
      run + ".",
      std::string(3000, '7') + ".",
      word + ".",
      Times(word + " ", 3) + ".",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    std::string log;
    const std::vector<StagePipeline::Marked> words =
        Run(Texts({text}), "translit", "", &log);
    const std::vector<StagePipeline::Marked> pronounced =
        Run(Texts({text}), "pronounce", "", &log);
    ASSERT_FALSE(pronounced.empty()) << log;
    EXPECT_EQ(pronounced.size(), words.size()) << log;
    for (const auto& result : pronounced) {
      EXPECT_LE(2 * zovoru::tts::SynthesisPhonemes(result.utterance),
                zovoru::tts::kMaxSynthesisPhonemes);
    }
  }
}

// A G2P model with the shipped model's symbols that reads every letter as
// `phonemes` phonemes, "ae t ae t ...", as the bytes of a const FST.
std::string DenseG2p(const std::string& shipped, int phonemes) {
  std::istringstream in(shipped);
  std::unique_ptr<fst::StdFst> read(
      fst::StdFst::Read(in, fst::FstReadOptions()));
  EXPECT_NE(read, nullptr);
  if (read == nullptr || read->InputSymbols() == nullptr ||
      read->OutputSymbols() == nullptr) {
    return "";
  }
  const int64_t vowel = read->OutputSymbols()->Find("ae");
  const int64_t consonant = read->OutputSymbols()->Find("t");
  EXPECT_GT(vowel, 0);
  EXPECT_GT(consonant, 0);
  fst::StdVectorFst dense;
  dense.SetInputSymbols(read->InputSymbols());
  dense.SetOutputSymbols(read->OutputSymbols());
  const int start = dense.AddState();
  dense.SetStart(start);
  dense.SetFinal(start, fst::TropicalWeight::One());
  // The phonemes after the first, shared by every letter.
  int chain = start;
  for (int k = phonemes - 1; k > 0; --k) {
    const int state = dense.AddState();
    dense.AddArc(state, fst::StdArc(0, k % 2 == 1 ? consonant : vowel,
                                    fst::TropicalWeight::One(), chain));
    chain = state;
  }
  for (const auto& symbol : *read->InputSymbols()) {
    if (symbol.Label() == 0) continue;
    dense.AddArc(start, fst::StdArc(symbol.Label(), vowel,
                                    fst::TropicalWeight::One(), chain));
  }
  std::ostringstream out;
  fst::FstWriteOptions options("dense");
  options.align = true;
  EXPECT_TRUE(fst::StdConstFst(dense).Write(out, options));
  return out.str();
}

// How often `what` stands in `log`.
size_t Count(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t at = log.find(what); at != std::string::npos;
       at = log.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The speech that voice files make a piece of text into, charged to the
// piece wherever it is made: the phonemes of the words' pronunciations
// (from the lexicon, the G2P model, the words that any rule writes) and the
// seconds of their pauses. A hostile file (`valid` false) makes a piece
// stop at its allowance with its one record, or a word past what a word
// may say left out with its record, and the next text speaks; the piece's
// speech is within its allowance. A valid file of the same kind speaks,
// what it charges growing with the text, no faster.
struct SpeechCase {
  const char* name;
  std::function<std::map<std::string, std::string>(bool valid)> files;
  // The text is `sentence` `n` times (and 2n times for the valid file).
  std::string sentence;
  int n;
  // What the hostile file's records hold, and whether it is the piece's
  // one record ("stopped:") or that of the words refused.
  std::string record;
  bool piece_record;
  // What the valid file charges the piece, as its marks carry it.
  std::function<int64_t(const UtteranceMarks::TextWork&)> charged;
};

std::vector<SpeechCase> SpeechCases() {
  const std::string dir = TTS_VOICEDATA_DIR;
  const auto phonemes = [](const UtteranceMarks::TextWork& work) {
    return work.phonemes();
  };
  std::vector<SpeechCase> cases;
  // A G2P model that reads every letter as 40 phonemes (the valid one: as
  // 2): each word is far past what its spelling may say.
  cases.push_back({"g2p_phonemes_per_letter",
                   [dir](bool valid) {
                     return std::map<std::string, std::string>{
                         {kG2pFile, DenseG2p(ReadFile(dir + "/" + kG2pFile),
                                             valid ? 2 : 40)}};
                   },
                   "Zorblax quinbobs flimberty. ", 4,
                   "words left out, each pronounced as more phonemes than "
                   "its spelling may say: \"zorblax\" by the G2P model "
                   "\"voice/en_us_g2p.fst\"",
                   false, phonemes});
  // A verbalization rule that reads each number as 30 words "w" (7
  // phonemes each, within what the piece may make in bytes).
  cases.push_back({"verbalization_dense_words",
                   [](bool valid) {
                     VoiceChange change;
                     change.rules["V1"] = ga::Concat(
                         {ga::Closure(AnyByteBut("", /*copy=*/false)),
                          ga::Cross("", Times("w ", valid ? 2 : 30))});
                     change.verbalization = {R"(name: "V1")"};
                     return ChangedFiles(change);
                   },
                   "27 ", 20,
                   "Pronunciation of the word \"w\" by the lexicon "
                   "\"voice/en_us_lexicon.bin\" stopped: the speech of the "
                   "piece of text",
                   true, phonemes});
  // Every pause of the engine configuration at 20 seconds (the valid one:
  // at half a second).
  cases.push_back(
      {"pauses_of_twenty_seconds",
       [](bool valid) {
         VoiceChange change;
         change.pause_seconds = valid ? 0.5f : 20.0f;
         return ChangedFiles(change);
       },
       "a, ", 20,
       "The pauses that the text's rules ask for stopped: the "
       "speech of the piece of text",
       true,
       [](const UtteranceMarks::TextWork& work) { return work.pause_ms(); }});
  // Pauses the tokenization writes itself: the shipped rule united with a
  // branch that reads each "7" as 16 pairs of a word and a pause of 20
  // seconds (the valid one: one pair, with a pause of half a second).
  cases.push_back(
      {"pauses_that_the_tokenization_writes",
       [](bool valid) {
         return ChangedFiles(TokensForEachSeven(
             Times(std::string("tokens { name: \"la\" } tokens { name: \",\" "
                               "pause_duration: ") +
                       (valid ? "0.5" : "20") + " type: PUNCT } ",
                   valid ? 1 : 16)));
       },
       "I have 27 apples. ", 20,
       "The pauses that the text's rules ask for stopped: the "
       "speech of the piece of text",
       true,
       [](const UtteranceMarks::TextWork& work) { return work.pause_ms(); }});
  // A homograph rule that reads "cat" as 60 letters: within what one stage
  // may make, but not with what the verbalization of the letters makes.
  cases.push_back(
      {"homograph_letters_and_their_words",
       [](bool valid) {
         return ChangedFiles(HomographLetters(valid ? 2 : 60));
       },
       "cat ", 120, " stopped: what it made for the piece of text", true,
       [](const UtteranceMarks::TextWork& work) { return work.made(); }});
  return cases;
}

TEST_F(TextWorkRoadsTest, SpeechOfAPieceIsHeldToItsAllowance) {
  const std::string next = "Goodbye now, see you soon.";
  for (const SpeechCase& c : SpeechCases()) {
    SCOPED_TRACE(c.name);
    const std::string text = Times(c.sentence, c.n);
    ASSERT_LE(text.size(), zovoru::tts::kTextWorkPieceBytes);
    std::string log;
    std::vector<StagePipeline::Marked> results =
        Run(Texts({text, next}), "pronounce", "", &log, c.files(false));
    ASSERT_FALSE(results.empty()) << log;
    EXPECT_GE(Count(log, c.record), 1u) << log;
    EXPECT_LE(Count(log, c.record), static_cast<size_t>(c.n)) << log;
    EXPECT_EQ(Count(log, "stopped:"), c.piece_record ? 1u : 0u) << log;
    EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
    EXPECT_FALSE(results.back().marks.text_work().reported());
    // What the piece's utterances hold is within its allowance.
    int64_t held = 0;
    int64_t pause_ms = 0;
    for (size_t i = 0; i + 1 < results.size(); ++i) {
      held += results[i].utterance.linguistic().phonemes_size();
      for (const auto& word : results[i].utterance.linguistic().words()) {
        pause_ms += static_cast<int64_t>(1000 * word.pause_length());
      }
    }
    const int64_t bytes = static_cast<int64_t>(text.size());
    EXPECT_LE(held, zovoru::tts::MaxSpeechPhonemes(bytes));
    EXPECT_LE(pause_ms, zovoru::tts::MaxSpeechMilliseconds(bytes));

    // The valid file: no record, and its charge grows with the text.
    const std::map<std::string, std::string> valid = c.files(true);
    std::vector<int64_t> charged;
    for (const int n : {c.n / 2, c.n}) {
      std::string valid_log;
      results = Run(Texts({Times(c.sentence, n), next}), "pronounce", "",
                    &valid_log, valid);
      ASSERT_FALSE(results.empty()) << valid_log;
      EXPECT_EQ(Count(valid_log, "stopped:"), 0u) << valid_log;
      EXPECT_EQ(Count(valid_log, "passes what a word"), 0u) << valid_log;
      EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
      int64_t most = 0;
      for (size_t i = 0; i + 1 < results.size(); ++i) {
        most = std::max(most, c.charged(results[i].marks.text_work()));
      }
      charged.push_back(most);
    }
    ASSERT_GT(charged[0], 0);
    EXPECT_GE(charged[1], 3 * charged[0] / 2);
    EXPECT_LE(charged[1], 5 * charged[0] / 2);
  }
}

// The densest texts of the shipped voice (digits and letters read one by
// one, "W" after "W", numbers, amounts and pauses) stay well inside the
// speech allowance of their pieces: under half of it.
TEST_F(TextWorkRoadsTest, ShippedTextsStayWellInsideTheSpeechAllowance) {
  std::string letters;
  for (int i = 0; i < 200; ++i) {
    letters += std::string(1, static_cast<char>('A' + i % 26)) + " ";
  }
  const std::vector<std::string> texts = {
      std::string(500, '7'),
      Times("7 ", 250),
      letters,
      Times("W ", 250),
      Times("W. ", 160),
      Times("a, ", 160),
      Times("1234567 ", 60),
      Times("$1,048,577.25 ", 35),
      Times("(555) 123-4567 ", 32),
      Times("IBM NASA FBI ", 38),
      Times("W W. 7, 8. ", 45),
      Times("0 ", 250),
      Times("x-ray 07 ", 55),
      Times("Mr. Smith's 3rd-floor apt. #42B cost $1,234.56 on 03/04/2025; ",
            8),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    std::string log;
    const std::vector<StagePipeline::Marked> results =
        Run(Texts({text}), "pronounce", "", &log);
    ASSERT_FALSE(results.empty()) << log;
    EXPECT_EQ(Count(log, "stopped:"), 0u) << log;
    std::map<uint64_t, UtteranceMarks::TextWork> pieces;
    for (const auto& result : results) {
      const auto& work = result.marks.text_work();
      if (work.phonemes() >= pieces[work.piece()].phonemes()) {
        pieces[work.piece()] = work;
      }
    }
    for (const auto& piece : pieces) {
      const int64_t bytes = piece.second.bytes();
      EXPECT_LE(2 * piece.second.phonemes(),
                zovoru::tts::MaxSpeechPhonemes(bytes))
          << piece.second.DebugString();
      EXPECT_LE(2 * piece.second.pause_ms(),
                zovoru::tts::MaxSpeechMilliseconds(bytes))
          << piece.second.DebugString();
      EXPECT_LE(2 * piece.second.made(), zovoru::tts::MaxTextOutputBytes(bytes))
          << piece.second.DebugString();
    }
  }
}

// The shipped HMM voice converted again with every duration mean at
// `frames` frames a state (0: as shipped) and its speaking-rate factor at
// `factor` (0: none); its two files by name.
std::map<std::string, std::string> VoiceWithDurations(float frames,
                                                      float factor = 0) {
  voicedata::hts::HtsVoiceData voice;
  std::string error;
  EXPECT_TRUE(voicedata::hts::ReadHtsVoiceFile(
      "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts/hts/"
      "cmu_us_slt_arctic_hts.htsvoice",
      &voice, &error))
      << error;
  for (auto& pdf : voice.duration_pdfs) {
    for (int s = 0; s < voice.num_states && s < static_cast<int>(pdf.size());
         ++s) {
      if (frames > 0) pdf[s] = frames;
    }
  }
  voicedata::hts::WordClasses classes;
  EXPECT_TRUE(voicedata::hts::ReadWordClassesFile(
      std::string(TTS_VOICEDATA_DIR) + "/en_us_word_classes.txt", &classes,
      &error))
      << error;
  const std::string dir = ::testing::TempDir() + "/durations_voice";
  std::filesystem::create_directories(dir);
  voicedata::hts::ConversionReport report;
  EXPECT_TRUE(
      voicedata::hts::ConvertHtsVoice(voice, classes, dir, "", &report, &error))
      << error;
  std::string params = ReadFile(dir + "/" + voicedata::hts::kParameterFileName);
  if (factor != 0) {
    const std::string gv = "hmms.use_gv true ;\n";
    const size_t at = params.find(gv);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) {
      params.insert(at + gv.size(),
                    "hmms.dur_factor " + std::to_string(factor) + " ;\n");
    }
  }
  return {{voicedata::hts::kVoiceFileName,
           ReadFile(dir + "/" + voicedata::hts::kVoiceFileName)},
          {voicedata::hts::kParameterFileName, params}};
}

// An HMM voice whose states last N frames each: the frames of an utterance
// are charged to its piece's allowance once their durations are known and
// before any of them is made, so that a piece past it says nothing more,
// with its one record, and the process goes on; at any N that the voice
// admits (120,000 among them, the 600 seconds that one utterance may last,
// past which the voice is refused at its start), however many models an
// utterance holds (a piece of 250 letters "W", 1,500 phonemes: nearly a
// billion frames, counted without overflow). The voice as shipped and one whose
// states last a few frames more speak, their audio growing with the text.
TEST_F(TextWorkRoadsTest, FramesAreChargedBeforeTheyAreMade) {
  const std::string sentence = "Hello there, how are you? ";
  const std::string next = "Goodbye now, see you soon.";
  const std::string letters = Times("W ", 250) + ".";
  for (const float n : {0.0f, 12.0f, 10000.0f, 120000.0f}) {
    SCOPED_TRACE(n);
    const bool hostile = n > 100;
    TestFiles table;
    std::string definition;
    ASSERT_TRUE(LoadVoice(&table, &definition, "", VoiceWithDurations(n)));
    table.Add("voice/en_us.pipeline",
              ReadFile(std::string(TTS_SOURCE_DIR) +
                       "/data/en_us_voice/en_us.pipeline"));
    zovoru::tts::TtsController controller;
    ASSERT_TRUE(
        controller.InitFromPipelineFile("voice/en_us.pipeline", "voice"));
    std::vector<double> seconds;
    // A hostile voice is refused at every rate a page may ask for.
    const std::vector<double> rates =
        hostile ? std::vector<double>{0.25, 0.5, 1, 2, 4}
                : std::vector<double>{1};
    for (const double rate : rates)
      for (const std::string& text :
           {sentence, Times(sentence, 2), next, letters}) {
        SCOPED_TRACE(rate);
        ::testing::internal::CaptureStderr();
        const Synthesized made = Synthesize(&controller, text, rate);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(made.status, 0) << log;
        const double audio = static_cast<double>(made.samples) / 32000;
        const int64_t bytes = static_cast<int64_t>(text.size());
        EXPECT_LE(
            audio,
            zovoru::tts::MaxAudioMilliseconds(bytes, 1 / rate) / 1000.0 + 1);
        EXPECT_EQ(Count(log,
                        "Synthesis with the voice of \"hmm_voice\" "
                        "stopped: the speech of the piece of text"),
                  hostile ? 1u : 0u)
            << log;
        if (!hostile) {
          EXPECT_GT(made.words, 0);
        }
        seconds.push_back(audio);
      }
    if (!hostile) {
      ASSERT_GT(seconds[0], 0.5);
      EXPECT_GE(seconds[1], 1.6 * seconds[0]);
      EXPECT_LE(seconds[1], 2.4 * seconds[0]);
      EXPECT_GT(seconds[2], 0.5);
    }
  }
}

// A voice's own speaking-rate factor stretches its speech as a slow rate
// does, and the allowance of a piece with it: at the largest factor (7) the
// densest text says every word it says as shipped, at the page's rates,
// about 9 times as long; a voice whose durations are too long is refused
// at that factor as at every rate, with one record.
TEST_F(TextWorkRoadsTest, TheVoicesSpeakingRateFactorStretchesTheAllowance) {
  const std::string dense = Times("1234567 ", 6) + ".";
  const struct {
    float frames;  // of every state's duration mean (0: as shipped)
    float factor;
    double rate;
  } cases[] = {
      {0, 0, 1}, {0, 7, 1}, {0, 7, 2}, {10000, 7, 0.25}, {10000, 7, 4},
  };
  int words = 0;
  double seconds = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, factor " +
                 std::to_string(c.factor) + ", rate " + std::to_string(c.rate));
    const bool hostile = c.frames > 100;
    TestFiles table;
    zovoru::tts::TtsController controller;
    ASSERT_TRUE(StartShippedVoice(&table, &controller, "",
                                  VoiceWithDurations(c.frames, c.factor)));
    const auto [made, after, log] =
        SpeakThenNext(&controller, dense, "Goodbye now.", c.rate);
    // A hostile voice says nothing of the next text either: its own record.
    EXPECT_EQ(Count(log, "[ERROR]"), hostile ? 2u : 0u) << log;
    EXPECT_EQ(Count(log,
                    "Synthesis with the voice of \"hmm_voice\" stopped: the "
                    "speech of the piece of text \"1234567"),
              hostile ? 1u : 0u)
        << log;
    const double audio = static_cast<double>(made.samples) / 32000;
    if (c.factor == 0) {
      words = made.words;
      seconds = audio;
      ASSERT_GT(words, 6);
    } else if (!hostile) {
      EXPECT_EQ(made.words, words);
      EXPECT_GT(audio, 4 * seconds / c.rate);
    }
    if (!hostile) {
      EXPECT_GT(after.samples, 0u) << log;
    }
  }
}

// The voice's pipeline with each piece held to bounds of memory from 1 KB
// to 64 MB: wherever a piece's work is when its bound is reached (the
// rewrite, tokenization, the synthesizer), the piece stops there with its
// one record, the text's read ends without an error (the synthesizer says
// nothing of a stopped piece that has no phoneme left), and the next text
// speaks; with room for it, the text speaks whole, as at the bound as it
// stands.
TEST_F(TextWorkRoadsTest, PiecesPastTheirMemoryBoundEndWithOneRecord) {
  TestFiles table;
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(StartShippedVoice(&table, &controller));
  const std::string text =
      "Hello there, how are you? It cost $12.50 on 3/4/2025.";
  const std::string next = "Goodbye now, see you soon.";
  const Synthesized whole = Synthesize(&controller, text);
  const Synthesized spoken_next = Synthesize(&controller, next);
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.samples, 0u);
  size_t refused = 0;
  for (int64_t bound = 1024; bound <= (int64_t{64} << 20); bound *= 2) {
    SCOPED_TRACE(bound);
    ::testing::internal::CaptureStderr();
    Synthesized made;
    {
      zovoru::tts::ScopedPieceMemoryBoundForTesting small(bound);
      made = Synthesize(&controller, text);
    }
    const Synthesized after = Synthesize(&controller, next);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(made.status, 0) << log;
    const size_t records =
        Count(log, "took more than the " + std::to_string(bound) + " bytes");
    EXPECT_LE(records, 1u) << log;
    if (records == 0) {
      EXPECT_EQ(made.samples, whole.samples);
    } else {
      EXPECT_LT(made.samples, whole.samples);
      ++refused;
    }
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.samples, spoken_next.samples);
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, 17u);
}

// A path of `states` states that reads and writes nothing.
fst::StdVectorFst EpsilonChain(int states) {
  fst::StdVectorFst chain;
  int state = chain.AddState();
  chain.SetStart(state);
  for (int i = 0; i < states; ++i) {
    const int next = chain.AddState();
    chain.AddArc(state, fst::StdArc(0, 0, 0, next));
    state = next;
  }
  chain.SetFinal(state, 0);
  return chain;
}

// A piece refused by its memory bound in a stage that opens the bound:
// the voice file that makes the stage take more memory for the piece.
struct RefusedCase {
  const char* stage;
  std::function<VoiceChange()> voice;
  // The G2P model in place of the shipped one, unless empty.
  std::function<std::string()> g2p = nullptr;
  // The hostile piece: a sentence that the voice file makes too large.
  std::string piece = "I have 27 apples. ";
};

// The shipped G2P model with a path of `states` states that reads and
// writes nothing, entered from its start and leading nowhere: each decode
// walks it at every letter.
std::string ChainedG2p(int states) {
  std::istringstream in(
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/" + kG2pFile));
  std::unique_ptr<fst::StdFst> read(
      fst::StdFst::Read(in, fst::FstReadOptions()));
  EXPECT_NE(read, nullptr);
  if (read == nullptr) return "";
  fst::StdVectorFst model(*read);
  const int first = model.NumStates();
  for (int i = 0; i < states; ++i) model.AddState();
  for (int s = 0; s < first; ++s) model.AddArc(s, fst::StdArc(0, 0, 0, first));
  for (int i = 0; i + 1 < states; ++i) {
    model.AddArc(first + i, fst::StdArc(0, 0, 0, first + i + 1));
  }
  std::ostringstream out;
  fst::FstWriteOptions options("chained");
  options.align = true;
  EXPECT_TRUE(fst::StdConstFst(model).Write(out, options));
  return out.str();
}

std::vector<RefusedCase> RefusedCases(int states) {
  std::vector<RefusedCase> cases;
  // The rewrite before tokenization: the chain in its rule.
  cases.push_back({"rewrite", [states] {
                     VoiceChange change;
                     change.rules["REWRITE"] = SevenChain(states);
                     return change;
                   }});
  // Tokenization: the shipped rule united with a branch that reads a "7"
  // through the chain (at a weight that makes it the best path).
  cases.push_back(
      {"tokenize", [states] {
         const fst::StdVectorFst other = AnyByteBut("7", /*copy=*/false);
         VoiceChange change;
         change.rules["TOKENIZE_AND_CLASSIFY"] = ga::Union(
             {ShippedRule("TOKENIZE_AND_CLASSIFY"),
              ga::Concat({ga::Closure(other),
                          ga::Cross("7", "tokens { name: \"la\" } ", -1e5),
                          EpsilonChain(states), ga::Closure(other)})});
         return change;
       }});
  // A stage that updates the utterances of the sentences: verbalization,
  // with a reduplication through the chain.
  cases.push_back({"verbalize", [states] {
                     VoiceChange change;
                     change.rules["RD"] = SevenChain(states);
                     change.verbalization = {R"(name: "ALL" redup: "RD")"};
                     return change;
                   }});
  // Pronunciation: a G2P model with the chain, for a word of no lexicon.
  RefusedCase pronounce{"pronounce", [] { return VoiceChange(); },
                        [states] { return ChainedG2p(states); }};
  pronounce.piece = "I have zorblax apples. ";
  cases.push_back(pronounce);
  return cases;
}

// A piece that would take more memory than a piece may hold, in any stage
// that holds it to the bound, says nothing, with its one record naming the
// stage and the piece: the pieces after it and the next text speak through
// the synthesizer, as they would without it. The bound is lowered (the
// shipped stages take a few megabytes for the densest pieces), and the
// voice file makes one stage pass it for the piece with a "7".
TEST_F(TextWorkRoadsTest, APieceRefusedByItsMemoryBoundSaysNothing) {
  const std::string prose = Times("The cat sat on the mat. ", 30);
  const std::string next = "Goodbye now, see you soon.";
  const int64_t bound = int64_t{8} << 20;
  zovoru::tts::ScopedPieceMemoryBoundForTesting lowered(bound);
  for (const RefusedCase& c : RefusedCases(100000)) {
    SCOPED_TRACE(c.stage);
    const std::map<std::string, std::string> hostile = ChangedFiles(c.voice());
    TestFiles table;
    zovoru::tts::TtsController controller;
    ASSERT_TRUE(
        StartShippedVoice(&table, &controller, c.g2p ? c.g2p() : "", hostile));
    // The hostile piece first in its text, last, and alone with a
    // sentence after it (the text one piece).
    for (const int where : {0, 1, 2}) {
      SCOPED_TRACE(where);
      const bool first = where != 1;
      const std::string& piece = c.piece;
      const std::string text = where == 0   ? piece + prose
                               : where == 1 ? prose + piece
                                            : piece + "The dog ran home.";
      const auto [made, after, log] = SpeakThenNext(&controller, text, next);
      // One record, the memory bound's, naming the stage and the piece.
      EXPECT_EQ(Count(log, "[ERROR]"), 1u) << log;
      EXPECT_THAT(log, HasSubstr("The stage \"" + std::string(c.stage) +
                                 "\" stopped: the piece of text \"" +
                                 (first ? piece.substr(0, 10) : "")))
          << log;
      EXPECT_THAT(log, HasSubstr("took more than the " + std::to_string(bound) +
                                 " bytes of memory that a piece may hold."));
      // Every word of the prose after the piece is spoken, none of the
      // piece's. Last in the text, the piece holds some of the prose before
      // the sentence (the text is cut into pieces of bytes); a stage that
      // takes the piece sentence by sentence has handed on those before.
      if (where == 2) {
        // The sentence after the one that passed the bound is of the
        // piece: it says nothing either.
        EXPECT_EQ(made.words, 0) << log;
      } else if (first) {
        EXPECT_EQ(made.words, 6 * 30) << log;
        EXPECT_GT(made.samples, 0u);
      } else {
        EXPECT_GT(made.words, 6 * 20) << log;
        EXPECT_LE(made.words, 6 * 30) << log;
        EXPECT_GT(made.samples, 0u);
      }
      EXPECT_EQ(after.words, 5);
      EXPECT_GT(after.samples, 0u);
    }
  }
}

// Sentences longer than a piece of text (512 bytes) of every kind, alone
// and after a short sentence (which moves the cuts of the text into pieces
// within them), are pronounced whole: the speech of a sentence read on
// across a cut is held to an allowance of all of its bytes, not those of
// the piece it ends in. Each is said word for word as the same sentence
// alone at the start of a text.
TEST_F(TextWorkRoadsTest, LongSentencesArePronouncedWholeWhereverTheyAreCut) {
  const std::string licence =
      "IN NO EVENT SHALL THE COPYRIGHT HOLDERS OR CONTRIBUTORS BE LIABLE FOR "
      "ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
      "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE "
      "GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS "
      "INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER "
      "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR "
      "OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN "
      "IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";
  // Units repeated into a sentence of at least `bytes` bytes.
  const auto sentence = [](const std::string& unit, size_t bytes) {
    std::string text = "And";
    while (text.size() < bytes) text += " " + unit;
    return text + ".";
  };
  const struct {
    const char* kind;
    std::string unit;
  } kinds[] = {
      {"plain", "the people of the town walked along the river,"},
      {"capitals", "THE SOFTWARE IS PROVIDED WITHOUT WARRANTY OF ANY KIND,"},
      {"numbers", "1234567, 89,012 and 3.25"},
      {"list", "$3.50 of flour; 12 kg of sugar; the 3rd edition;"},
  };
  std::vector<std::string> texts = {licence};
  for (const auto& kind : kinds) {
    for (const size_t bytes : {520, 900, 2000}) {
      texts.push_back(sentence(kind.unit, bytes));
    }
  }
  const std::string next = "Goodbye now, see you soon.";
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 30) + " (" + std::to_string(text.size()) +
                 " bytes)");
    std::vector<std::string> said;
    for (const char* before : {"", "Go now. ", "Yes. Go on now, go. "}) {
      std::string log;
      const std::vector<StagePipeline::Marked> results =
          Run(Texts({std::string(before) + text, next}), "pronounce", "", &log);
      const std::string lead_text = before;
      ASSERT_FALSE(results.empty()) << log;
      EXPECT_EQ(Count(log, "[ERROR]"), 0u) << log;
      std::string words;
      for (size_t i = 0; i + 1 < results.size(); ++i) {
        const std::string more = Words(results[i].utterance);
        if (!more.empty()) words += (words.empty() ? "" : " ") + more;
      }
      // The words of the short sentence first.
      const std::string lead = before[0] == 0     ? ""
                               : before[0] == 'G' ? "go now "
                                                  : "yes go on now go ";
      ASSERT_EQ(words.substr(0, lead.size()), lead);
      said.push_back(words.substr(lead.size()));
      EXPECT_EQ(Words(results.back().utterance), "goodbye now see you soon");
    }
    EXPECT_GT(said[0].size(), text.size() / 2);
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(said[2], said[0]);
  }
}

// The licence's disclaimer after a short sentence, through the voice's
// pipeline to its audio: the sentence read on across the cut of the text
// speaks whole, as long as it speaks alone.
TEST_F(TextWorkRoadsTest, ASentenceAcrossACutSpeaksWhole) {
  TestFiles table;
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(StartShippedVoice(&table, &controller));
  const std::string disclaimer =
      "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "
      "\"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT "
      "LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR "
      "A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT "
      "HOLDERS OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, "
      "INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, "
      "BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS "
      "OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND "
      "ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR "
      "TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE "
      "USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH "
      "DAMAGE.";
  ::testing::internal::CaptureStderr();
  const Synthesized alone = Synthesize(&controller, disclaimer);
  const Synthesized after = Synthesize(&controller, "Go now. " + disclaimer);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(alone.status, 0) << log;
  EXPECT_EQ(after.status, 0) << log;
  EXPECT_EQ(Count(log, "[ERROR]"), 0u) << log;
  EXPECT_EQ(after.words, alone.words + 2);
  EXPECT_GT(alone.samples, 32000u * 30);
  EXPECT_GT(after.samples, alone.samples);
}

// The densest texts of the voice (numbers read digit group by digit group)
// speak whole at every rate a page may set: the allowance of audio of a
// piece is stretched with its speech. Each says the words it says at the
// voice's own rate, its audio about 1/rate times as long.
TEST_F(TextWorkRoadsTest, DensestTextsSpeakWholeAtEveryRate) {
  TestFiles table;
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(StartShippedVoice(&table, &controller));
  for (const std::string& text :
       {Times("1234567 ", 60), Times("123456789012345 ", 30)}) {
    SCOPED_TRACE(text.substr(0, 16));
    ::testing::internal::CaptureStderr();
    const Synthesized own = Synthesize(&controller, text);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(own.status, 0) << log;
    ASSERT_GT(own.words, 60);
    for (const double rate : {0.25, 0.5, 2.0, 4.0}) {
      SCOPED_TRACE(rate);
      ::testing::internal::CaptureStderr();
      const Synthesized made = Synthesize(&controller, text, rate);
      log = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(made.status, 0) << log;
      EXPECT_EQ(Count(log, "[ERROR]"), 0u) << log;
      EXPECT_EQ(made.words, own.words);
      if (rate < 1) {
        EXPECT_GT(static_cast<double>(made.samples),
                  0.8 / rate * static_cast<double>(own.samples));
      } else {
        EXPECT_LT(made.samples, own.samples);
      }
    }
  }
}

// The voice's definition with its synthesizer run `synthesizers` times
// beside each other on the pronunciations, each behind a DelayStream that
// drains the ones before it: s1 .. s(n-1) drained in turn, the last one's
// events the output. Empty when the definition is not as expected.
std::string FanPipeline(int synthesizers) {
  std::string pipeline = ReadFile(std::string(TTS_SOURCE_DIR) +
                                  "/data/en_us_voice/en_us.pipeline");
  const std::string connect =
      "connect { from: \"pronunciations\" to: \"controller_events\" }";
  const size_t at = pipeline.find("stream {\n  name: \"controller_events\"");
  if (pipeline.find(connect) == std::string::npos || at == std::string::npos) {
    return "";
  }
  const size_t end = pipeline.find("\n}\n", at);
  if (end == std::string::npos) return "";
  const std::string synthesizer = pipeline.substr(at, end + 3 - at);
  std::string streams;
  std::string connects;
  for (int k = 1; k <= synthesizers; ++k) {
    const std::string name =
        k == synthesizers ? "last" : "s" + std::to_string(k);
    std::string copy = synthesizer;
    copy.replace(copy.find("controller_events"), 17, name);
    streams += copy;
    connects += "connect { from: \"pronunciations\" to: \"" + name + "\" }\n";
  }
  // d1 passes s2 after s1; d(k) passes s(k+1) after d(k-1); the output
  // passes the last synthesizer's after all.
  for (int k = 1; k < synthesizers; ++k) {
    const std::string delay =
        k + 1 == synthesizers ? "controller_events" : "d" + std::to_string(k);
    const std::string first =
        k + 1 == synthesizers ? "last" : "s" + std::to_string(k + 1);
    const std::string second = k == 1 ? "s1" : "d" + std::to_string(k - 1);
    streams +=
        "stream { name: \"" + delay + "\" classname: \"DelayStream\" }\n";
    connects += "connect { from: \"" + first + "\" to: \"" + delay +
                "\" }\nconnect { from: \"" + second + "\" to: \"" + delay +
                "\" }\n";
  }
  pipeline.replace(pipeline.find(connect), connect.size(), connects);
  pipeline.replace(at, end + 3 - at, streams);
  return pipeline;
}

// A definition that feeds the pronunciations into several synthesizers,
// each behind a DelayStream that drains the ones before it: the audio of
// all of them is held to the piece's one allowance, refused with one
// record once their sum passes it, and the next text speaks.
TEST_F(TextWorkRoadsTest, SynthesizersOfOneDefinitionShareTheAllowance) {
  TestFiles table;
  std::string definition;
  ASSERT_TRUE(LoadVoice(&table, &definition));
  // Five synthesizers.
  const std::string pipeline = FanPipeline(5);
  ASSERT_FALSE(pipeline.empty());
  table.Add("voice/fan.pipeline", pipeline);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("voice/fan.pipeline", "voice"));
  // About 0.4 s of audio a byte for each synthesizer: five pass the
  // allowance of the piece's bytes, which one alone stays well inside.
  const std::string dense = Times("1234567 ", 6) + ".";
  const std::string next = "Goodbye now, see you soon.";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto [made, after, log] = SpeakThenNext(&controller, dense, next);
    EXPECT_EQ(Count(log, "[ERROR]"), 1u) << log;
    EXPECT_EQ(Count(log, "stopped: the speech of the piece of text \"1234567"),
              1u)
        << log;
    EXPECT_EQ(after.words, 5) << log;
    EXPECT_GT(after.samples, 0u);
  }
}

// How many synthesizers one definition may run beside each other: their
// audio of a piece adds up in the piece's one allowance (the milliseconds
// of its bytes, MaxSpeechMilliseconds, stretched by the rate, which
// stretches their audio alike), so as many speak a text whole as that
// allowance holds of one synthesizer's audio of it; one more is refused
// with the piece's one record. The count for texts of several kinds.
TEST_F(TextWorkRoadsTest, AsManySynthesizersSpeakAsTheAllowanceHolds) {
  TestFiles table;
  std::string definition;
  ASSERT_TRUE(LoadVoice(&table, &definition));
  table.Add("voice/one.pipeline", ReadFile(std::string(TTS_SOURCE_DIR) +
                                           "/data/en_us_voice/en_us.pipeline"));
  zovoru::tts::TtsController one;
  ASSERT_TRUE(one.InitFromPipelineFile("voice/one.pipeline", "voice"));
  std::set<int> added;  // the fans whose definitions are in the table
  const struct {
    std::string text;
    double speed;  // of the page's rate
    int count;     // measured: how many synthesizers speak it whole
  } kCases[] = {
      {"Hello there.", 1.0, 23},
      {"Hello there.", 0.5, 30},
      {"Hello there.", 2.0, 39},
      {"The quick brown fox jumps over the lazy dog.", 1.0, 24},
      {Times("1234567 ", 6) + ".", 1.0, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.speed));
    ::testing::internal::CaptureStderr();
    const Synthesized alone = Synthesize(&one, c.text, c.speed);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(alone.status, 0);
    ASSERT_GT(alone.rate, 0);
    const double audio_ms = 1000.0 * static_cast<double>(alone.samples) /
                            static_cast<double>(alone.rate);
    // A rate below 1 stretches the allowance as it stretches the audio.
    const int64_t allowance = zovoru::tts::MaxAudioMilliseconds(
        static_cast<int64_t>(c.text.size()), 1.0 / c.speed);
    const int held =
        static_cast<int>(static_cast<double>(allowance) / audio_ms);
    std::cout << "\"" << c.text << "\" at " << c.speed << ": " << audio_ms
              << " ms of audio, " << allowance << " ms allowed: " << held
              << " synthesizers\n";
    EXPECT_EQ(held, c.count);
    for (const int synthesizers : {c.count, c.count + 1}) {
      SCOPED_TRACE(synthesizers);
      const std::string name =
          "voice/fan" + std::to_string(synthesizers) + ".pipeline";
      if (added.insert(synthesizers).second) {
        table.Add(name, FanPipeline(synthesizers));
      }
      zovoru::tts::TtsController fan;
      ASSERT_TRUE(fan.InitFromPipelineFile(name, "voice"));
      ::testing::internal::CaptureStderr();
      const Synthesized made = Synthesize(&fan, c.text, c.speed);
      const std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(made.status, 0) << log;
      if (synthesizers == c.count) {
        EXPECT_EQ(Count(log, "[ERROR]"), 0u) << log;
        // The output holds the last synthesizer's audio.
        EXPECT_EQ(made.samples, alone.samples);
      } else {
        EXPECT_EQ(Count(log, "[ERROR]"), 1u) << log;
        EXPECT_EQ(Count(log, "stopped: the speech of the piece of text"), 1u)
            << log;
        EXPECT_LT(made.samples, alone.samples);
      }
    }
  }
}

// Two synthesizers of one definition whose voices stretch the speech
// differently (the first at the largest speaking-rate factor, about 9 times
// as long, the second as shipped) hold the piece to one allowance, that of
// the larger stretch: the second speaks every word after the first made
// more than its own voice's allowance, with no record.
TEST_F(TextWorkRoadsTest, SynthesizersOfOneDefinitionShareTheStretch) {
  TestFiles table;
  std::string definition;
  ASSERT_TRUE(LoadVoice(&table, &definition));
  table.Add("voice/slow.params",
            VoiceWithDurations(0, 7)[voicedata::hts::kParameterFileName]);
  std::string pipeline = ReadFile(std::string(TTS_SOURCE_DIR) +
                                  "/data/en_us_voice/en_us.pipeline");
  // The slow voice's resources: those of the voice with the slow
  // parameters, and a synthesizer "slow" that drains into a DelayStream
  // before the voice's own.
  std::string resources;
  for (const char* name :
       {"treemap_config", "hmm_voice", "hybrid_synthesizer"}) {
    const size_t at =
        pipeline.find("resource {\n  name: \"" + std::string(name) + "\"");
    ASSERT_NE(at, std::string::npos) << name;
    resources += pipeline.substr(at, pipeline.find("\n}\n", at) + 3 - at);
  }
  for (const char* name :
       {"\"treemap_config\"", "\"hmm_voice\"", "\"hybrid_synthesizer\""}) {
    const std::string slow = std::string(name).insert(1, "slow_");
    for (size_t at = resources.find(name); at != std::string::npos;
         at = resources.find(name, at + slow.size())) {
      resources.replace(at, strlen(name), slow);
    }
  }
  resources.replace(resources.find("en_us_slt_hmm.params"), 20, "slow.params");
  const size_t at = pipeline.find("stream {\n  name: \"controller_events\"");
  ASSERT_NE(at, std::string::npos);
  std::string synthesizer =
      pipeline.substr(at, pipeline.find("\n}\n", at) + 3 - at);
  const std::string own = synthesizer;
  synthesizer.replace(synthesizer.find("controller_events"), 17, "slow");
  for (const char* name : {"\"treemap_config\"", "\"hybrid_synthesizer\""}) {
    synthesizer.replace(synthesizer.find(name), strlen(name),
                        std::string(name).insert(1, "slow_"));
  }
  std::string voice = own;
  voice.replace(voice.find("controller_events"), 17, "own");
  const std::string connect =
      "connect { from: \"pronunciations\" to: \"controller_events\" }";
  ASSERT_NE(pipeline.find(connect), std::string::npos);
  pipeline.replace(pipeline.find(connect), connect.size(),
                   "connect { from: \"pronunciations\" to: \"slow\" }\n"
                   "connect { from: \"pronunciations\" to: \"own\" }\n"
                   "connect { from: \"own\" to: \"controller_events\" }\n"
                   "connect { from: \"slow\" to: \"controller_events\" }\n");
  pipeline.replace(at, own.size(),
                   synthesizer + voice +
                       "stream { name: \"controller_events\" classname: "
                       "\"DelayStream\" }\n");
  pipeline.insert(pipeline.find("stream {"), resources);
  table.Add("voice/two.pipeline", pipeline);
  table.Add("voice/en_us.pipeline",
            ReadFile(std::string(TTS_SOURCE_DIR) +
                     "/data/en_us_voice/en_us.pipeline"));
  const std::string dense = Times("1234567 ", 6) + ".";
  zovoru::tts::TtsController alone;
  ASSERT_TRUE(alone.InitFromPipelineFile("voice/en_us.pipeline", "voice"));
  zovoru::tts::TtsController two;
  ASSERT_TRUE(two.InitFromPipelineFile("voice/two.pipeline", "voice"));
  ::testing::internal::CaptureStderr();
  const Synthesized own_voice = Synthesize(&alone, dense);
  const Synthesized made = Synthesize(&two, dense);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(made.status, 0) << log;
  EXPECT_EQ(Count(log, "[ERROR]"), 0u) << log;
  ASSERT_GT(own_voice.words, 6);
  EXPECT_EQ(made.words, own_voice.words);
  EXPECT_EQ(made.samples, own_voice.samples);
}

// Once synthesis stops a piece, the piece's later sentences say nothing
// with no record of their own: the piece has one, naming what stopped it.
TEST_F(TextWorkRoadsTest, APieceStoppedBySynthesisHasOneRecord) {
  TestFiles table;
  std::string definition;
  ASSERT_TRUE(LoadVoice(&table, &definition, "", VoiceWithDurations(10000)));
  table.Add("voice/en_us.pipeline",
            ReadFile(std::string(TTS_SOURCE_DIR) +
                     "/data/en_us_voice/en_us.pipeline"));
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("voice/en_us.pipeline", "voice"));
  const std::string text =
      "The grammar normalizes text. The grammars read numbers. Words are "
      "looked up in the lexicon. Others are spelled by the model. The voice "
      "says them all.";
  ::testing::internal::CaptureStderr();
  const Synthesized made = Synthesize(&controller, text);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(made.status, 0) << log;
  // The records, each without the place in the code that wrote it.
  std::vector<std::string> records;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[ERROR]") == std::string::npos) continue;
    const size_t at = line.find(' ', line.find(".cc:"));
    records.push_back(at == std::string::npos ? line : line.substr(at + 1));
  }
  EXPECT_EQ(records,
            std::vector<std::string>{
                "Synthesis with the voice of \"hmm_voice\" stopped: the "
                "speech of the piece of text \"The grammar normalizes text. "
                "The grammar...\" passes the allowance of its 149 bytes "
                "(5500.4 seconds of audio, of 242.4)."})
      << log;
}

}  // namespace
}  // namespace voicedata
