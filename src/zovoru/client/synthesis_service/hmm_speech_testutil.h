// The test voice of the end-to-end speech tests: a pipeline definition that
// runs the code-built English text-normalization grammars, a small lexicon
// in the tiny test phonology, the conversion to the Kelvo2 utterance and the
// hybrid synthesizer stage over the code-built test HMM voice (which the
// test registers with kelvo::testutil::RegisterSpeakingVoice).
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_HMM_SPEECH_TESTUTIL_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_HMM_SPEECH_TESTUTIL_H_

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "voicedata/grammars/english_grammars.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru_client_synthesis_service {
namespace testing_util {

// Supplies the data of a small test voice and a checker for the word timepoints it yields. The
// `path` entries in kHmmSpeechPipeline reappear as names in the list that HmmSpeechVoiceFiles
// returns, so a renamed file has to change in both places. The grammar files go through a
// temporary directory and ReadFile into a cache kept for the process; the other entries are put
// together on each call. kHelloWorld, kLexicon and the positions in ExpectWordTimepoints belong to
// one sentence and change together.
inline std::string ReadFile(const std::string& path) {
  // Binary mode keeps the grammar bytes unaltered. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream stream(path, std::ios::binary);
  // Copies from the stream's buffer up to the end-of-stream iterator, so whitespace and zero bytes
  // are kept.
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The words of the test sentence in the tiny test phonology.
inline const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "hello" c: "" p { id: "en-US.0" v: "n e0 . l a1" }
    s { id: "en.0" v: "hello" } }
w { id: "world" c: "" p { id: "en-US.0" v: "d a1 n t" }
    s { id: "en.0" v: "world" } }
)";

// The voice configuration: the test voice's phone definitions, HMM
// synthesis of phone units, each target named after its segment.
inline const char kVoiceConfig[] =
    "synthesis_method \"hmm\" ; unit_type \"phone\" ; "
    "specification.segment.this { \"name\" } ; hts_features.name \"N\" ;";

// Resources are tied together by name through the `_ref` fields: "config", for one, serves the HMM
// voice, the synthesizer resource and the last stream, so renaming it means changing all three.
// The `connect` entries form one unbranched chain from "input" to "controller_events"; a stream
// added in the middle needs the link around it split in two.
inline const char kHmmSpeechPipeline[] = R"(
  resource { name: "voice_params" classname: "VoiceParams"
             params { [zovoru.tts.VoiceParams.id] {
                        description: "Test HMM voice" language: "en"
                        region: "US" speaker: "test" gender: "female"
                        quality: "normal" sample_rate: 16000 } } }
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "textnorm.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "engine_config.pb" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "EnglishTokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "voice_config.txt" } } } }
  resource { name: "hmm_voice" classname: "HmmVoiceResource"
             params { [zovoru.tts.HmmVoiceResourceParams.id] {
                        data_source { path: "voice.hmm" }
                        treemap_config_ref: "config" } } }
  resource { name: "synth" classname: "Kelvo1HybridSynthesizerResource"
             params { [zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] {
                        treemap_config_ref: "config"
                        hmm_voice_ref: "hmm_voice" } } }
  stream { name: "input" classname: "CopyStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "phonology" } } }
  stream { name: "to_kelvo2" classname: "NewUtteranceToKelvo2ConverterStream" }
  stream { name: "announce" classname: "Kelvo2UtteranceToEventStream"
           params { [zovoru.tts.UtteranceToEventParams.id] {
                      event_type: TTS_EVENT_PRONUNCIATIONS_READY } } }
  stream { name: "controller_events" classname: "Kelvo1HybridSynthesizerStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config"
                      kelvo1_hybrid_synth_ref: "synth" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  connect { from: "tokenize" to: "verbalize" }
  connect { from: "verbalize" to: "pronounce" }
  connect { from: "pronounce" to: "to_kelvo2" }
  connect { from: "to_kelvo2" to: "announce" }
  connect { from: "announce" to: "controller_events" }
)";

// Counting from 0, "Hello" covers 0 to 4, the space is 5, "world" covers 6 to 10 and the period is
// 11. The checks on 4, 10 and 11 below rest on this count.
inline const char kHelloWorld[] = "Hello world.";

// The timepoints of "Hello world." must start at (0, 0), move forward in
// time and text, and reach the last letters of both words: "Hello" ends at
// position 4, "world" at 10.
inline void ExpectWordTimepoints(
    const std::vector<std::pair<float, int32>>& points, float duration) {
  // A fatal failure leaves only this function, not the calling test; it has to come first because
  // front() on an empty vector is undefined.
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front(), std::make_pair(0.0f, 0));
  std::vector<int32> positions;
  // Starts at 1 because each point is compared with the one before it. A lone starting point
  // therefore leaves `positions` empty and fails the superset check.
  for (size_t i = 1; i < points.size(); ++i) {
    // Strict comparison: two points that share a time, or a text position, fail.
    EXPECT_GT(points[i].first, points[i - 1].first) << i;
    EXPECT_GT(points[i].second, points[i - 1].second) << i;
    // The slack absorbs float rounding at the end of the audio: with a duration of 1.0, a point at
    // 1.0005 passes and one at 1.002 fails.
    EXPECT_LE(points[i].first, duration + 1e-3f) << i;
    positions.push_back(points[i].second);
  }
  // Further points are allowed: positions 4, 8, 10 pass, while 4, 9 fail for lack of 10.
  EXPECT_THAT(positions, ::testing::IsSupersetOf({4, 10}));
  // 11 is the index of the closing period, the last character of the sentence.
  for (int32 position : positions) EXPECT_LE(position, 11);
}

// The voice's files, by their names in the pipeline definition (the
// definition itself is "pipeline.txt"). The grammars are built once per
// process.
inline std::vector<std::pair<std::string, std::string>> HmmSpeechVoiceFiles() {
  // The initializer runs on the first call only, and the language makes concurrent first calls
  // wait for it. The pair is never deleted, so it stays valid until the process ends.
  static const std::pair<std::string, std::string>* grammars = [] {
    // The process id keeps test processes that run side by side out of each other's directory.
    const std::string directory =
        ::testing::TempDir() + "/hmm_speech_" + std::to_string(getpid());
    mkdir(directory.c_str(), 0755);
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns no value and would not compile
    // in this lambda. After a failure the lambda carries on, and whatever it reads is cached for
    // later calls too.
    EXPECT_TRUE(
        voicedata::grammars::WriteEnglishTextnormData(directory, &error))
        << error;
    const std::string far =
        directory + "/" + voicedata::grammars::kGrammarArchiveName;
    const std::string config =
        directory + "/" + voicedata::grammars::kEngineConfigName;
    // Both files must be in memory before they are unlinked. The archive is `first` and the engine
    // configuration `second`, as the list below expects.
    auto* built = new std::pair<std::string, std::string>(ReadFile(far),
                                                          ReadFile(config));
    unlink(far.c_str());
    unlink(config.c_str());
    // rmdir removes only an empty directory, so it has to follow both unlinks.
    rmdir(directory.c_str());
    return built;
  }();
  // Each call returns its own copies of the strings, so a caller may alter an entry without
  // touching the cached grammars.
  return {
      {"pipeline.txt", kHmmSpeechPipeline},
      {"textnorm.far", grammars->first},
      {"engine_config.pb", grammars->second},
      {"phonology.txt", zovoru::tts::testing_util::TinyPhonologyText()},
      {"lexicon.txt", kLexicon},
      {"voice_config.txt",
       std::string(zovoru::kelvo::testutil::kTestVoiceParams) + kVoiceConfig},
      {"voice.hmm", zovoru::kelvo::testutil::SavedSpeakingVoice()},
  };
}

}  // namespace testing_util
}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_HMM_SPEECH_TESTUTIL_H_
