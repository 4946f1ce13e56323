// What a voice file admits at load costs each speak no more than a piece of
// text allows, through the English voice's pipeline: role rules over word
// classes of any size charge the piece's budget of work for the rules they
// try and the spellings they look up, never for the size of a class; a
// text lexicon's word keeps a bounded number of pronunciations; a voice's
// parameters, of which the report of every utterance carries a copy, are
// bounded at load.
// Each voice file is made in the test from the shipped one.
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/grammars/english_grammars.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"

namespace voicedata {
namespace {

using ::testing::HasSubstr;
using voice_testing::ReadFile;
using zovoru::tts::HomographDefinitions;
using zovoru::tts::kTextWorkBudget;
using zovoru::tts::Utterance;
using zovoru::tts::UtteranceMarks;
using zovoru::tts::stage_testing::StagePipeline;
using zovoru::tts::testing_util::TestFiles;

constexpr char kLexiconFile[] = "en_us_lexicon.bin";
constexpr char kLexiconText[] = "en_us_lexicon.txt";

std::string Times(const std::string& text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

// The words of a result, blank-separated (pauses left out), each with its
// phonemes.
std::string WordsAndPhonemes(const Utterance& utterance) {
  std::string text;
  const auto& structure = utterance.linguistic();
  for (const auto& word : structure.words()) {
    if (word.id() == "sil") continue;
    text += (text.empty() ? "" : " ") + word.spelling();
  }
  text += " /";
  for (const auto& phoneme : structure.phonemes()) text += " " + phoneme.name();
  return text;
}

class VoiceFileCostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream(dir_ + "/" + grammars::kHomographsName)) {
      TTS_MISSING_DATA() << dir_ << "/" << grammars::kHomographsName
                         << " is missing; run tools/build_voice_data.sh";
    }
  }

  // Runs each text through the voice's pipeline (its files replaced by
  // those of `replaced`, by name) to `stage`; *log receives what the run
  // wrote to standard error. Empty when the voice does not build.
  std::vector<StagePipeline::Marked> Run(
      const std::vector<std::string>& texts, const std::string& stage,
      const std::map<std::string, std::string>& replaced,
      std::string* log = nullptr) {
    TestFiles table;
    std::string definition, missing;
    if (!voice_testing::LoadQueuedVoicePipeline(dir_, &table, &definition,
                                                &missing, replaced)) {
      ADD_FAILURE() << missing << " is missing";
      return {};
    }
    StagePipeline pipeline;
    const auto res = pipeline.Build(definition);
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    if (log != nullptr) *log = pipeline.log();
    if (!res.ok()) return {};
    std::vector<StagePipeline::Marked> utterances;
    for (const std::string& text : texts) {
      Utterance utterance;
      utterance.mutable_sentence()->add_say()->set_text(text);
      utterances.push_back({utterance, UtteranceMarks()});
    }
    ::testing::internal::CaptureStderr();
    std::vector<StagePipeline::Marked> results =
        pipeline.RunMarked(utterances, stage, nullptr, /*to_end=*/true);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log += written;
    return results;
  }

  const std::string dir_ = TTS_VOICEDATA_DIR;
};

// The shipped homograph definitions with a word class of `endings` endings
// that no word of the texts has, and `rules` role rules on it put before
// the shipped ones (none of them holds: the shipped rules choose as
// before).
std::string HomographsWithRules(int endings, int rules) {
  HomographDefinitions definitions;
  EXPECT_TRUE(definitions.ParseFromString(ReadFile(
      std::string(TTS_VOICEDATA_DIR) + "/" + grammars::kHomographsName)));
  auto* large = definitions.add_word_class();
  large->set_name("never_seen");
  for (int i = 0; i < endings; ++i) large->add_word("-qj" + std::to_string(i));
  HomographDefinitions added;
  for (int r = 0; r < rules; ++r) {
    auto* rule = added.add_role_rule();
    rule->add_role("verb");
    rule->add_role("noun");
    auto* slot = rule->add_slot();
    slot->set_offset(r % 2 == 0 ? -1 : 1);
    slot->add_word_class("never_seen");
  }
  added.mutable_role_rule()->MergeFrom(definitions.role_rule());
  definitions.mutable_role_rule()->Swap(added.mutable_role_rule());
  return definitions.SerializeAsString();
}

// Role rules cost each homograph they are tried for a few steps of the
// piece's budget, whatever the size of the classes they name: the work
// grows with the rules and not with the endings, the readings stay those
// of the shipped voice, and rules enough to pass the budget stop the piece
// with one record naming them while the next text speaks.
TEST_F(VoiceFileCostTest, RoleRulesChargeThePieceWhateverTheirClasses) {
  const std::string text = "I will close the address and the abuse.";
  const std::string next = "The cat sat on the mat.";
  struct Case {
    int endings, rules;
  };
  const Case cases[] = {{10, 0}, {10, 500}, {10, 1000}, {200000, 1000}};
  std::vector<int64_t> spent;
  std::string shipped_words;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.endings) + " endings, " +
                 std::to_string(c.rules) + " rules");
    std::string log;
    const auto results = Run(
        {text}, "pronounce",
        {{grammars::kHomographsName, HomographsWithRules(c.endings, c.rules)}},
        &log);
    ASSERT_EQ(results.size(), 1u) << log;
    const auto& work = results[0].marks.text_work();
    EXPECT_FALSE(work.reported()) << log;
    spent.push_back(work.spent());
    const std::string words = WordsAndPhonemes(results[0].utterance);
    if (shipped_words.empty()) shipped_words = words;
    EXPECT_EQ(words, shipped_words);
  }
  // Linear in the rules, and the class's endings cost nothing.
  EXPECT_GT(spent[1], spent[0]);
  EXPECT_EQ(spent[2] - spent[1], spent[1] - spent[0]);
  EXPECT_EQ(spent[3], spent[2]);

  // Rules enough to pass the budget: the piece stops with one record, and
  // the next text speaks whole.
  const int64_t per_rule = (spent[2] - spent[0]) / 1000;
  ASSERT_GT(per_rule, 0);
  const int rules = static_cast<int>(kTextWorkBudget / per_rule) + 1000;
  std::string log;
  const auto results =
      Run({text, next}, "pronounce",
          {{grammars::kHomographsName, HomographsWithRules(10, rules)}}, &log);
  ASSERT_EQ(results.size(), 2u) << log;
  EXPECT_TRUE(results[0].marks.text_work().reported());
  EXPECT_THAT(log, HasSubstr("Homograph role rules of \"voice/" +
                             std::string(grammars::kHomographsName) +
                             "\" stopped: the piece of text \"I will close "
                             "the address and the abuse.\" spent its budget "
                             "of"));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  EXPECT_FALSE(results[1].marks.text_work().reported());
  EXPECT_THAT(WordsAndPhonemes(results[1].utterance),
              HasSubstr("the cat sat on the mat /"));
}

// A text lexicon of the shipped phonology whose word "hello" has `count`
// pronunciations: the one the voice reads, "en-US.0" ("hh ax0 . l ow1"),
// and others of the variant `others` ("hh eh1 . l ow0"), "world" one.
std::string HelloLexicon(int count, const std::string& others = "en-US") {
  const std::string shipped =
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/" + kLexiconText);
  // The header: everything before the first word.
  std::string text = shipped.substr(0, shipped.find("\nw {") + 1);
  text += "w { id: \"hello\" c: \"\" ";
  for (int i = 0; i < count; ++i) {
    text += i == 0 ? "p { id: \"en-US.0\" v: \"hh ax0 . l ow1\" } "
                   : "p { id: \"" + others + "." + std::to_string(100000 + i) +
                         "\" v: \"hh eh1 . l ow0\" } ";
  }
  text += "s { id: \"en.0\" v: \"hello\" } }\n";
  text +=
      "w { id: \"world\" c: \"\" p { id: \"en-US.0\" v: \"w er1 l d\" } "
      "s { id: \"en.0\" v: \"world\" } }\n";
  return text;
}

// The binary lexicon of the words of a text lexicon, each with all of its
// pronunciations (the text lexicon's loader would keep only the first ones),
// as the voice data tool writes it.
std::string BinaryLexiconOf(const std::string& text) {
  zovoru::tts::PhonologyDefinitions definitions;
  EXPECT_TRUE(definitions.ParseFromString(
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/en_us_phonology.pb")));
  zovoru::tts::Phonology phonology;
  EXPECT_TRUE(phonology.Init(definitions));
  zovoru::tts::LexiconProto proto;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &proto));
  zovoru::tts::FlexibleLexicon lexicon;
  EXPECT_TRUE(lexicon.InitFromProto(proto));
  for (const auto& entry : proto.w()) {
    zovoru::tts::LexicalWord word(lexicon.shared_legal_vowels());
    EXPECT_TRUE(word.FromProto(entry));
    lexicon.AddWord(word);
  }
  const std::string path = ::testing::TempDir() + "/hello_lexicon.bin";
  std::string error;
  EXPECT_TRUE(voicedata::WriteBinaryLexicon(phonology, lexicon, path, &error))
      << error;
  return ReadFile(path);
}

// A word of a text lexicon keeps its first pronunciations up to the bound,
// with one record naming the file, and reads as with one pronunciation,
// however many its entry holds.
TEST_F(VoiceFileCostTest, ALexiconWordKeepsItsFirstPronunciations) {
  if (!std::ifstream(dir_ + "/" + kLexiconText)) {
    TTS_MISSING_DATA() << kLexiconText << " is missing";
  }
  const std::string text = Times("Hello world. ", 20);
  std::string plain;
  for (const int count : {1, zovoru::tts::kMaxPronunciationsPerWord, 2000}) {
    SCOPED_TRACE(count);
    std::string log;
    const auto results =
        Run({text}, "pronounce", {{kLexiconFile, HelloLexicon(count)}}, &log);
    ASSERT_EQ(results.size(), 20u) << log;
    const std::string words = WordsAndPhonemes(results[0].utterance);
    if (plain.empty()) plain = words;
    EXPECT_EQ(words, plain);
    EXPECT_THAT(words, HasSubstr("hello world / hh ax l ow"));
    const std::string record =
        "the word 'hello' has " + std::to_string(count) + " pronunciations";
    if (count > zovoru::tts::kMaxPronunciationsPerWord) {
      EXPECT_THAT(
          log, HasSubstr("In the lexicon voice/en_us_lexicon.bin, " + record));
      EXPECT_EQ(log.find(" pronunciations ("), log.rfind(" pronunciations ("))
          << log;
    } else {
      EXPECT_EQ(log.find(" pronunciations ("), std::string::npos) << log;
    }
  }
}

// A word of more pronunciations than the bound keeps the one the voice
// reads, whatever the ids of the others sort as, in the text lexicon and the
// binary one: "hello" reads as its "en-US.0", and the lexicon gets one
// record naming its file and the word.
TEST_F(VoiceFileCostTest, ALexiconWordPastTheBoundKeepsTheVoicesOwnVariant) {
  if (!std::ifstream(dir_ + "/" + kLexiconText)) {
    TTS_MISSING_DATA() << kLexiconText << " is missing";
  }
  const std::string kept =
      "only the first 64 of each word are kept, those of the variant "
      "en-US first.";
  const struct {
    std::string lexicon;
    std::string record;
  } kCases[] = {
      {HelloLexicon(65, "en-AU"),
       "In the lexicon voice/en_us_lexicon.bin, the word 'hello' has 65 "
       "pronunciations (and 0 other words more than 64): " +
           kept},
      {HelloLexicon(2000, "en-AU"),
       "In the lexicon voice/en_us_lexicon.bin, the word 'hello' has 2000 "
       "pronunciations (and 0 other words more than 64): " +
           kept},
      {BinaryLexiconOf(HelloLexicon(100)),
       "In the lexicon voice/en_us_lexicon.bin, the word 'hello' has 100 "
       "pronunciations: only the first 64 of each word are kept."},
  };
  const std::string text = Times("Hello world. ", 20);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record);
    std::string log;
    const auto results =
        Run({text}, "pronounce", {{kLexiconFile, c.lexicon}}, &log);
    ASSERT_EQ(results.size(), 20u) << log;
    for (const auto& result : results) {
      const std::string words = WordsAndPhonemes(result.utterance);
      EXPECT_THAT(words, ::testing::StartsWith("hello world /"));
      EXPECT_THAT(words, HasSubstr(" hh ax l ow w er l d"));
    }
    const size_t at = log.find(c.record);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(" pronunciations"), log.rfind(" pronunciations")) << log;
  }
}

// A text lexicon whose word "hello" has only a pronunciation of another
// variant than the one the voice reads ("en-US.0"): each such word is left
// out with its record, and the rest of the text speaks, its other
// sentences and the next text too; with the variant there, "hello" speaks.
TEST_F(VoiceFileCostTest, AWordWithoutItsVariantIsLeftOut) {
  if (!std::ifstream(dir_ + "/" + kLexiconText)) {
    TTS_MISSING_DATA() << kLexiconText << " is missing";
  }
  std::string lexicon = HelloLexicon(1);
  const std::string variant = "p { id: \"en-US.0\" v: \"hh ax0 . l ow1\" }";
  ASSERT_NE(lexicon.find(variant), std::string::npos);
  const std::string spoken = lexicon;
  lexicon.replace(lexicon.find(variant), variant.size(),
                  "p { id: \"en-US.7\" v: \"hh ax0 . l ow1\" }");
  const std::vector<std::string> texts = {"Hello world, hello. The cat sat.",
                                          "Hello.", "Goodbye now."};
  for (const bool has_variant : {true, false}) {
    SCOPED_TRACE(has_variant);
    std::string log;
    const auto results =
        Run(texts, "pronounce",
            {{kLexiconFile, has_variant ? spoken : lexicon}}, &log);
    std::vector<std::string> words;
    for (const auto& result : results) {
      words.push_back(WordsAndPhonemes(result.utterance));
    }
    const std::string record =
        "Requested variant en-US.0 not found in word hello";
    if (has_variant) {
      ASSERT_EQ(results.size(), 4u) << log;
      EXPECT_THAT(words[0], HasSubstr("hello world hello / hh ax l ow w"));
      EXPECT_EQ(log.find(record), std::string::npos) << log;
      continue;
    }
    // Every "hello" left out, with a record in each sentence that has it;
    // the sentence of nothing else says nothing.
    ASSERT_EQ(results.size(), 3u) << log;
    EXPECT_THAT(words[0], HasSubstr("world / w er l d"));
    EXPECT_THAT(words[1], HasSubstr("the cat sat /"));
    EXPECT_THAT(words[2], HasSubstr("goodbye now /"));
    size_t records = 0;
    for (size_t at = log.find(record); at != std::string::npos;
         at = log.find(record, at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, 2u) << log;
  }
}

// The voice's parameters are copied into the report of every utterance: a
// definition whose voice description takes them past the bound is refused at
// load with the sizes; one within it speaks.
TEST_F(VoiceFileCostTest, AVoiceDescriptionPastTheBoundIsRefusedAtLoad) {
  const std::string shipped = ReadFile(std::string(TTS_SOURCE_DIR) +
                                       "/data/en_us_voice/en_us.pipeline");
  const std::string field = "description: \"";
  const size_t at = shipped.find(field);
  ASSERT_NE(at, std::string::npos);
  for (const int64_t bytes :
       {int64_t{1000}, zovoru::tts::kMaxVoiceParamsBytes, int64_t{8} << 20}) {
    SCOPED_TRACE(bytes);
    std::string definition = shipped;
    definition.insert(at + field.size(), std::string(bytes, 'd'));
    const std::string input =
        R"(stream { name: "input" classname: "CopyStream" })";
    definition.replace(
        definition.find(input), input.size(),
        R"(stream { name: "input" classname: "DataQueueStream" })");
    TestFiles table;
    std::string ignored, missing;
    ASSERT_TRUE(voice_testing::LoadQueuedVoicePipeline(dir_, &table, &ignored,
                                                       &missing))
        << missing;
    StagePipeline pipeline;
    const auto res = pipeline.Build(definition);
    if (bytes < zovoru::tts::kMaxVoiceParamsBytes) {
      ASSERT_TRUE(res.ok()) << res.message() << pipeline.log();
      Utterance utterance;
      utterance.mutable_sentence()->add_say()->set_text("Hi there.");
      const auto results = pipeline.Run({utterance}, "pronounce");
      ASSERT_EQ(results.size(), 1u);
      EXPECT_THAT(WordsAndPhonemes(results[0]), HasSubstr("hi there /"));
    } else {
      EXPECT_FALSE(res.ok());
      EXPECT_THAT(res.message() + pipeline.log(),
                  HasSubstr("bytes that a voice's parameters may take"));
    }
  }
}

// Each stage's work on a piece is held to the piece's memory bound: a piece
// that would take more stops in the stage where it passes the bound, with
// one record naming the stage and the piece, and the next text speaks. The
// bound is lowered here (the voice's densest pieces take a few megabytes):
// to 1 MiB, which every piece of digits and of prose passes in tokenization
// but a short sentence does not; and to 64 MiB, within which all speaks.
TEST_F(VoiceFileCostTest, APieceIsHeldToItsMemoryBound) {
  std::string digits;
  for (int i = 0; digits.size() < 400; ++i) {
    digits += std::to_string(1000003 * (i + 7) % 987654321) + " ";
  }
  const std::string text = digits + Times("The cat sat on the mat. ", 30);
  const std::string next = "The dog sat on the log.";
  for (const int64_t bound : {int64_t{1} << 20, int64_t{64} << 20}) {
    SCOPED_TRACE(bound);
    zovoru::tts::ScopedPieceMemoryBoundForTesting lowered(bound);
    std::string log;
    const auto results = Run({text, next}, "pronounce", {}, &log);
    ASSERT_FALSE(results.empty()) << log;
    EXPECT_THAT(WordsAndPhonemes(results.back().utterance),
                HasSubstr("the dog sat on the log /"));
    EXPECT_FALSE(results.back().marks.text_work().reported());
    const std::string record = "\" took more than the " +
                               std::to_string(bound) +
                               " bytes of memory that a piece may hold.";
    if (bound > (int64_t{8} << 20)) {
      EXPECT_EQ(log.find("stopped:"), std::string::npos) << log;
      EXPECT_GT(results.size(), 30u);
      EXPECT_THAT(WordsAndPhonemes(results[0].utterance),
                  HasSubstr("seven million twenty one"));
      continue;
    }
    // Every piece of the text refused once, where tokenization passed the
    // bound: one record each, naming the stage and the piece; nothing of
    // the text is said.
    EXPECT_EQ(results.size(), 1u);
    std::vector<std::string> pieces;
    for (size_t at = log.find("stopped:"); at != std::string::npos;
         at = log.find("stopped:", at + 1)) {
      const size_t line = log.rfind('\n', at) + 1;
      const std::string entry = log.substr(line, log.find('\n', at) - line);
      EXPECT_THAT(entry, HasSubstr("The stage \"tokenize\" stopped: the "
                                   "piece of text \""));
      EXPECT_THAT(entry, HasSubstr(record));
      for (const std::string& other : pieces) EXPECT_NE(entry, other);
      pieces.push_back(entry);
    }
    EXPECT_EQ(pieces.size(), 3u) << log;
    EXPECT_THAT(log, HasSubstr("piece of text \"7000021 8000024 9000027"));
  }
}

}  // namespace
}  // namespace voicedata
