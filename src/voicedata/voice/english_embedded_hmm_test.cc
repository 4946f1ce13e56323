// The US English HMM voice that tools/build_voice_data.sh converts, spoken
// through the two Kelvo HMM synthesizers by name: "hmm" (whole utterance)
// and "embedded_hmm" (frame by frame, buffered only). The sentence's
// targets come from the voice's pipeline definition: its text stages run
// through the controller, and the Kelvo2 utterance that the synthesizer
// stage reports is converted and given its targets (with their HMM labels)
// as that stage does it. Skipped when the data has not been built (failed
// under TTS_REQUIRE_VOICEDATA, as tools/test.sh runs it).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "test_support/required_data.h"
#include "voicedata/hts/hts_question_map.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace voicedata {
namespace {

using zovoru::kelvo::FindSynthesizerFactory;
using zovoru::kelvo::LinguisticUtterance;
using zovoru::kelvo::Synthesizer;
using zovoru::kelvo::TreeMap;
using zovoru::kelvo::UtteranceData;
using zovoru::kelvo::UtteranceP;
using zovoru::kelvo::Val;
using zovoru::kelvo::hmm::HmmBufferedState;
using zovoru::kelvo::hmm::SynthesizerCommon;

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The Kelvo2 utterance of `text` as the voice's synthesizer stage receives
// it; false (with `missing` set when the data has not been built) on
// failure.
bool TextToKelvo2(const std::string& text, UtteranceP* utterance,
                  std::string* missing) {
  const std::string data = TTS_VOICEDATA_DIR;
  const std::string pipeline = ReadFile(std::string(TTS_SOURCE_DIR) +
                                        "/data/en_us_voice/en_us.pipeline");
  zovoru::tts::testing_util::TestFiles files;
  files.Add("en_us/en_us.pipeline", pipeline);
  for (const std::string& name : voice_testing::PipelineFileNames(pipeline)) {
    if (!std::ifstream(data + "/" + name)) {
      *missing = data + "/" + name;
      return false;
    }
    files.Add("en_us/" + name, ReadFile(data + "/" + name));
  }
  zovoru::tts::TtsController controller;
  if (!controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us")) {
    return false;
  }
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  zovoru::tts::TtsSession* session = controller.StartSession(sentence, params);
  if (session == nullptr) return false;
  zovoru::tts::TtsControllerEvent event;
  bool found = false;
  while (controller.Read(session, &event) == 1) {
    if (!found &&
        event.event_type() == zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY &&
        event.utterance().phonemes_size() > 0) {
      *utterance = event.utterance();
      found = true;
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  return found;
}

// The voice, its parameters (with "synthesis_method" set to the
// synthesizer's name and the extra settings given) and a synthesizer made
// by name that holds them.
struct LoadedSynthesizer {
  std::unique_ptr<TreeMap> params;
  std::unique_ptr<zovoru::tts::FileResource> voice_file;
  std::unique_ptr<Synthesizer> synthesizer;
};

bool Load(const std::string& method, const std::string& extra,
          LoadedSynthesizer* loaded) {
  const std::string data = TTS_VOICEDATA_DIR;
  std::unique_ptr<zovoru::tts::FileResource> params_file(
      zovoru::tts::SimpleFileResource::Create(data + "/en_us_slt_hmm.params",
                                              0));
  loaded->params = std::make_unique<TreeMap>();
  if (params_file == nullptr || !loaded->params->Read(params_file.get())) {
    return false;
  }
  loaded->params->Set("synthesis_method", new Val(Val::MakeString(method)));
  if (!extra.empty() &&
      !TreeMap::StringToTreeMap(extra, loaded->params.get())) {
    return false;
  }
  const auto factory = FindSynthesizerFactory(method);
  if (factory == nullptr) return false;
  loaded->synthesizer.reset(factory());
  auto* common = dynamic_cast<SynthesizerCommon*>(loaded->synthesizer.get());
  if (common == nullptr) return false;
  common->set_params(loaded->params.get());
  loaded->voice_file.reset(zovoru::tts::SimpleFileResource::Create(
      data + "/en_us_slt_hmm.voice", 0));
  return loaded->voice_file != nullptr &&
         loaded->synthesizer->CompileLinguisticAttributes() &&
         loaded->synthesizer->LoadVoice(loaded->voice_file.get());
}

class EnglishEmbeddedHmmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    utterance_ = new UtteranceP;
    std::string missing;
    if (!TextToKelvo2("The quick brown fox jumps over the lazy dog.",
                      utterance_, &missing)) {
      missing_ = new std::string(missing);
      delete utterance_;
      utterance_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete utterance_;
    utterance_ = nullptr;
    delete missing_;
    missing_ = nullptr;
  }
  void SetUp() override {
    if (missing_ != nullptr && !missing_->empty()) {
      TTS_MISSING_DATA() << *missing_
                         << " is missing; run tools/build_voice_data.sh";
    }
    ASSERT_NE(utterance_, nullptr) << "the text stages gave no utterance";
  }

  // A new request over the sentence, converted and given its targets as
  // the voice's synthesizer stage does it.
  static std::unique_ptr<UtteranceData> NewRequest(
      const Synthesizer& synthesizer) {
    auto request = std::make_unique<UtteranceData>();
    request->linguistic_utterance = new LinguisticUtterance;
    EXPECT_TRUE(zovoru::kelvo::ConvertFullUtterance(
        false, *utterance_, false, request->linguistic_utterance));
    const zovoru::kelvo::LinguisticBuilder builder(
        synthesizer.params(), synthesizer.linguistic_attributes());
    EXPECT_TRUE(synthesizer.AddSpecification(builder, request.get()));
    return request;
  }

  // Buffered synthesis of the sentence in chunks of at most `capacity`.
  std::vector<int16_t> Buffered(Synthesizer* synthesizer, int capacity) {
    std::unique_ptr<UtteranceData> request = NewRequest(*synthesizer);
    std::vector<int16_t> samples;
    std::unique_ptr<zovoru::kelvo::BufferedSynthesisState> state(
        synthesizer->InitializeBuffered(request.get()));
    auto* handle = dynamic_cast<HmmBufferedState*>(state.get());
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return samples;
    std::vector<int16_t> buffer(capacity);
    // Far more calls than a sentence needs, even one sample at a time.
    for (int calls = 0; calls < 10000000; ++calls) {
      const int status = handle->state()->status();
      if (status == zovoru::kelvo::hmm::kBufferedFinished) return samples;
      if (status == zovoru::kelvo::hmm::kBufferedFailed) break;
      const int n = synthesizer->SynthesizeChunk(request.get(), buffer.data(),
                                                 capacity, state.get());
      EXPECT_GE(n, 0);
      EXPECT_LE(n, capacity);
      samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
    }
    ADD_FAILURE() << "buffered synthesis failed or did not finish";
    return samples;
  }

  static UtteranceP* utterance_;
  static std::string* missing_;
};

UtteranceP* EnglishEmbeddedHmmTest::utterance_ = nullptr;
std::string* EnglishEmbeddedHmmTest::missing_ = nullptr;

// Root-mean-square level of each `frame`-sample frame.
std::vector<double> FrameLevels(const std::vector<int16_t>& samples,
                                size_t frame) {
  std::vector<double> levels;
  for (size_t start = 0; start + frame <= samples.size(); start += frame) {
    double sum = 0;
    for (size_t i = start; i < start + frame; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    levels.push_back(std::sqrt(sum / frame));
  }
  return levels;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double mean_a = 0, mean_b = 0;
  for (size_t i = 0; i < n; ++i) {
    mean_a += a[i];
    mean_b += b[i];
  }
  mean_a /= n;
  mean_b /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - mean_a) * (b[i] - mean_b);
    aa += (a[i] - mean_a) * (a[i] - mean_a);
    bb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  return ab / std::sqrt(aa * bb);
}

TEST_F(EnglishEmbeddedHmmTest, EmbeddedSpeaksAsTheHmmSynthesizer) {
  LoadedSynthesizer hmm, embedded;
  ASSERT_TRUE(Load("hmm", "", &hmm));
  ASSERT_TRUE(Load("embedded_hmm", "", &embedded));
  const int rate = hmm.synthesizer->OutputSampleRate();
  ASSERT_GT(rate, 0);
  EXPECT_EQ(embedded.synthesizer->OutputSampleRate(), rate);

  std::unique_ptr<UtteranceData> whole = NewRequest(*hmm.synthesizer);
  ASSERT_TRUE(hmm.synthesizer->Synthesize(whole.get(), 1, nullptr, nullptr));
  ASSERT_TRUE(hmm.synthesizer->SynthesizeWhole(whole.get()));
  ASSERT_NE(whole->waveform->wave(), nullptr);
  const std::vector<int16_t> reference(whole->waveform->wave()->samples());

  const std::vector<int16_t> samples =
      Buffered(embedded.synthesizer.get(), 4096);
  // A few seconds of speech, the same length.
  ASSERT_GT(reference.size(), static_cast<size_t>(rate));
  EXPECT_LT(reference.size(), static_cast<size_t>(8 * rate));
  ASSERT_EQ(samples.size(), reference.size());

  // Loudness frame by frame (10 ms) follows the same contour, at about
  // the same overall level.
  const double correlation = Correlation(FrameLevels(reference, rate / 100),
                                         FrameLevels(samples, rate / 100));
  EXPECT_GT(correlation, 0.9);
  const double level_ratio = FrameLevels(samples, samples.size())[0] /
                             FrameLevels(reference, reference.size())[0];
  EXPECT_GT(level_ratio, 0.7);
  EXPECT_LT(level_ratio, 1.4);
  RecordProperty("samples", static_cast<int>(samples.size()));
  RecordProperty("level_correlation", std::to_string(correlation));
  RecordProperty("level_ratio", std::to_string(level_ratio));

  // Chunk sizes change nothing.
  for (int capacity : {333, 1}) {
    EXPECT_EQ(Buffered(embedded.synthesizer.get(), capacity), samples)
        << capacity;
  }
}

// The voice's questions on the phrases and the utterance, asked of a
// sentence with a comma as the voice's text stages, the synthesizer stage's
// conversion and the voice's labels give it: each phone answers them as
// festival's labels of the same sentence (festvox-us-slt-hts) answer them,
// the phones of the second phrase included.
TEST_F(EnglishEmbeddedHmmTest, PhraseQuestionsAfterACommaAnswerAsFestivals) {
  UtteranceP record;
  std::string missing;
  ASSERT_TRUE(
      TextToKelvo2("The cat sat, and the dog ran home.", &record, &missing))
      << missing;
  LoadedSynthesizer hmm;
  ASSERT_TRUE(Load("hmm", "", &hmm));
  UtteranceData request;
  request.linguistic_utterance = new LinguisticUtterance;
  ASSERT_TRUE(zovoru::kelvo::ConvertFullUtterance(
      false, record, false, request.linguistic_utterance));
  const zovoru::kelvo::LinguisticBuilder builder(
      hmm.synthesizer->params(), hmm.synthesizer->linguistic_attributes());
  ASSERT_TRUE(hmm.synthesizer->AddSpecification(builder, &request));

  // Festival's fields g1 g2 h1 h2 h3 h4 i1 i2 of the opening pause, the
  // phones of "The cat sat", the comma's pause, the phones of "and the dog
  // ran home" and the closing pause; j1 j2 j3 are 8 8 2 throughout.
  const char* const kFestival[] = {"0 0 x x 1 2 3 3", "0 0 3 3 1 2 5 5",
                                   "3 3 x x 1 2 5 5", "3 3 5 5 2 1 0 0",
                                   "5 5 x x 1 2 0 0"};
  const struct {
    const char* name;
    const char* left;
    const char* right;
  } kFields[] = {
      {"g1", "*/G:", "_*"}, {"g2", "*_", "/H:*"}, {"h1", "*/H:", "=*"},
      {"h2", "*=", "@*"},   {"h3", "*@", "=*"},   {"h4", "*=", "|*"},
      {"i1", "*/I:", "=*"}, {"i2", "*=", "/J:*"}, {"j1", "*/J:", "+*"},
      {"j2", "*+", "-*"},   {"j3", "*-", ""}};
  const auto answer = [](const std::string& pattern, const std::string& label) {
    voicedata::hts::RewrittenQuestion question;
    std::string error;
    // Phrase fields ask for no word class.
    EXPECT_TRUE(voicedata::hts::RewriteQuestion({"Phrase", {pattern}},
                                                voicedata::hts::WordClasses(),
                                                &question, &error))
        << error;
    for (const std::string& engine_pattern : question.patterns) {
      if (zovoru::kelvo::hmm::WildcardMatch(label.c_str(),
                                            engine_pattern.c_str())) {
        return true;
      }
    }
    return false;
  };
  int part = -1;
  bool last_was_pause = false;
  for (const zovoru::kelvo::LinguisticItem* unit =
           request.linguistic_utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    const std::string label = unit->Get("hmm_label")->AsString();
    const bool pause = label.find("-sil+") != std::string::npos;
    if (part < 0 || pause != last_was_pause) ++part;
    last_was_pause = pause;
    ASSERT_LT(part, 5) << label;
    std::istringstream festival(std::string(kFestival[part]) + " 8 8 2");
    for (const auto& field : kFields) {
      std::string value;
      festival >> value;
      EXPECT_TRUE(answer(field.left + value + field.right, label))
          << field.name << " " << value << " on " << label;
      if (value == "x") continue;
      const std::string other = std::to_string(std::stoi(value) + 1);
      EXPECT_FALSE(answer(field.left + other + field.right, label))
          << field.name << " " << other << " on " << label;
    }
  }
  EXPECT_EQ(part, 4);
}

// Every question of the voice's trees, asked of the sentence's labels
// through the predictee that the tree walks use (the label's byte places
// worked out once), answers as the plain wildcard match of its patterns.
TEST_F(EnglishEmbeddedHmmTest, QuestionsAnswerAsWildcardMatchOnRealLabels) {
  LoadedSynthesizer hmm;
  ASSERT_TRUE(Load("hmm", "", &hmm));
  std::unique_ptr<UtteranceData> request = NewRequest(*hmm.synthesizer);
  std::vector<std::string> labels;
  for (const zovoru::kelvo::LinguisticItem* unit =
           request->linguistic_utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    labels.push_back(unit->Get("hmm_label")->AsString());
  }
  ASSERT_FALSE(labels.empty());
  // The question lines of the voice file's trees: QS name { "p", ... }.
  std::vector<zovoru::kelvo::hmm::PattMatchQuestion> questions;
  std::istringstream voice(
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/en_us_slt_hmm.voice"));
  const RE2 quoted("\"([^\"]*)\"");
  for (std::string line; std::getline(voice, line);) {
    if (line.compare(0, 3, "QS ") != 0) continue;
    questions.emplace_back();
    re2::StringPiece rest(line);
    for (std::string pattern; RE2::FindAndConsume(&rest, quoted, &pattern);) {
      questions.back().add_pattern(pattern);
    }
  }
  ASSERT_FALSE(questions.empty());
  int yes = 0;
  for (const std::string& label : labels) {
    const zovoru::kelvo::hmm::PattMatchPredictee predictee(&label);
    for (const auto& question : questions) {
      bool expected = false;
      for (const std::string& pattern : question.patterns()) {
        expected = expected || zovoru::kelvo::hmm::WildcardMatch(
                                   label.c_str(), pattern.c_str());
      }
      ASSERT_EQ(question.Answer(predictee), expected)
          << question.patterns()[0] << " on " << label;
      yes += expected;
    }
  }
  EXPECT_GT(yes, 0);
}

// The voice has no aperiodicity streams: the kinds that read them, which
// no utterance could start, refuse the voice when it loads.
TEST_F(EnglishEmbeddedHmmTest, KindsNeedingAperiodicityAreRefused) {
  for (const std::string kind :
       {"ap_embedded", "harlune_mcep", "harlune_mcep_band_ap"}) {
    LoadedSynthesizer embedded;
    zovoru::kelvo::testutil::LogCapture log;
    EXPECT_FALSE(Load("embedded_hmm", "hmms.excitation_type \"" + kind + "\" ;",
                      &embedded))
        << kind;
    EXPECT_THAT(log.text(),
                ::testing::HasSubstr("its parameter \"hmms.excitation_type\" "
                                     "is \"" +
                                     kind +
                                     "\", an excitation that needs a voice "
                                     "with aperiodicity streams"))
        << kind;
  }
}

}  // namespace
}  // namespace voicedata
