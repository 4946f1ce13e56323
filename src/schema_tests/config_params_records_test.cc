// Records of the engine configuration, controller events and the stream and
// resource parameters: wire forms, defaults, unknown values and the
// parameter extensions as a pipeline definition names them.

#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "schema_tests/wire_form_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/controller/api/read_status.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event_type.pb.h"
#include "zovoru/tts/engine/dsp/base/dsp_coder_types.pb.h"
#include "zovoru/tts/engine/dsp/vocoding/vocoder_config.pb.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"
#include "zovoru/tts/engine/eval/performance_info.pb.h"
#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/neural_network/parametric_synthesis_config.pb.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_params.pb.h"
#include "zovoru/tts/engine/pipeline/neural_network/lstm_model_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/grm_far_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_wavegen_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/pronunciation_generator_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/tts/engine/pipeline/specification/add_specification_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/japanese/japanese_tokenizer_yarlo_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_pronounce_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_sandhi_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese/japanese_pronounce_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_resource_params.pb.h"
#include "zovoru/vrella3/core/loggable.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::TextFormat;
using ::google::protobuf::util::MessageDifferencer;
using ::schema_tests::Bytes;
using ::schema_tests::ExpectGolden;
using ::schema_tests::ExpectReadBack;
using ::schema_tests::GoldenCase;
using ::schema_tests::MinusOne;
using ::schema_tests::ReadBackCase;

// The tag byte followed by the ten-byte varint of -2.
std::string MinusTwo(int tag) {
  // A negative int32 or enum value is sign-extended to 64 bits, which at seven bits per byte takes
  // ten bytes. 0xFE holds the low bits 1111110 with the continuation bit, eight 0xFF bytes follow,
  // and 0x01 holds bit 63.
  return Bytes(
      {tag, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
}

// Each case gives a record type, its text form and the exact bytes. A tag is the field number
// times 8 plus the wire type, itself a varint: 0x12 is field 2 with a length, and 0x82 0x01 is
// 130, so field 16 with a length. The extension on vrella.Params works alike: 48622967 * 8 + 2 =
// 388983738, written as BA D7 BD B9 01 and followed by length 0.
TEST(ConfigParamsRecordsTest, GoldenWireForms) {
  // A length counts the bytes of the whole nested record: in the Stats case mem has length 0x12,
  // two doubles of nine bytes each with their tags. Packed weights share one tag and length, so an
  // empty list writes nothing, while skip_value repeats the tag 0x40 for each element.
  const GoldenCase kCases[] = {
      {"zovoru.tts.SessionParams", "", ""},
      {"zovoru.tts.ResourceReferenceParams", "", ""},
      {"zovoru.tts.ResourceReferenceParams", "grm_far_ref: 'g'",
       Bytes({0x12, 0x01, 0x67})},
      {"zovoru.tts.ResourceReferenceParams", "nlp_parser_ref: 'g'",
       Bytes({0x82, 0x01, 0x01, 0x67})},
      {"zovoru.tts.ResourceReferenceParams", "source_utterances_ref: ''",
       Bytes({0x92, 0x05, 0x00})},
      {"zovoru.tts.ResourceReferenceParams", "engine_config_ref: ''",
       Bytes({0x82, 0x03, 0x00})},
      // A present field is written even when it holds the default.
      {"zovoru.tts.ResourceReferenceParams", "lexicon_ref: 'combined_lexicon'",
       Bytes({0x22, 0x10}) + "combined_lexicon"},
      {"vrella.Params", "[zovoru.tts.ResourceReferenceParams.id] {}",
       Bytes({0xBA, 0xD7, 0xBD, 0xB9, 0x01, 0x00})},
      {"zovoru.tts.TtsControllerEvent", "read_status: READ_STATUS_ERROR",
       MinusOne(0x28)},
      // `output` is declared before `audio` but written after it.
      {"zovoru.tts.TtsControllerEvent",
       "event_type: TTS_EVENT_AUDIO_FINISHED output {} audio {}",
       Bytes({0x08, 0x03, 0x22, 0x00, 0x32, 0x00})},
      {"zovoru.tts.PerformanceInfo", "overall_stats {}", Bytes({0x12, 0x00})},
      {"zovoru.tts.PerformanceInfo", "sentence_id: -1", MinusOne(0x20)},
      {"zovoru.tts.PerformanceInfo", "length: -1", MinusOne(0x28)},
      {"zovoru.tts.PerformanceInfo.Stats",
       "mem { start_memory: 1 used_memory: -2 } time { duration: 0.5 }",
       Bytes({0x12, 0x12, 0x09, 0, 0, 0, 0, 0,    0,    0xF0, 0x3F,
              0x11, 0,    0,    0, 0, 0, 0, 0x00, 0xC0, 0x1A, 0x09,
              0x09, 0,    0,    0, 0, 0, 0, 0xE0, 0x3F})},
      {"zovoru.tts.CompactRankerModel", "weight: [1, 0.5]",
       Bytes({0x0A, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.tts.CompactRankerModel", "weight: []", ""},
      {"zovoru.tts.PronounceGrmResourceParams", "lexical_precedence: false",
       Bytes({0x10, 0x00})},
      {"zovoru.tts.PronounceGrmResourceParams", "lexical_precedence: true",
       Bytes({0x10, 0x01})},
      {"zovoru.tts.JapaneseTokenizerYarloResourceParams", "dict { path: 'x' }",
       Bytes({0x12, 0x03, 0x0A, 0x01, 0x78})},
      {"zovoru.tts.AddSpecificationResourceParams", "specification_type: NONE",
       MinusOne(0x20)},
      {"zovoru.tts.HmmFeatures", "feature { skip_value: [1, 2] }",
       Bytes({0x22, 0x04, 0x40, 0x01, 0x40, 0x02})},
      {"zovoru.tts.WavegenConfig", "voicemod {}", Bytes({0x42, 0x00})},
      // Written in number order: field 4 before field 8.
      {"zovoru.tts.LstmModelResourceParams",
       "nn_config: 'a' acoustic_frame_config_ref: 'b'",
       Bytes({0x22, 0x01, 0x62, 0x42, 0x01, 0x61})},
      {"zovoru.tts.ParametricSynthesisConfig",
       "duration { initial_silence_seconds: 0.5 }",
       Bytes({0x0A, 0x05, 0x0D, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.tts.EngineConfig", "vocoder { harlune_params {} }",
       Bytes({0x2A, 0x02, 0x0A, 0x00})},
  };
  for (const GoldenCase& c : kCases) ExpectGolden(c);
}

// Each case gives a type, the input bytes, a field name or an empty string, and the bytes expected
// when the record is written again. A named field is one that the input does not manage to set:
// 0x28 0x02 addresses read_status, yet 2 is not a value of its enum.
TEST(ConfigParamsRecordsTest, UnknownValuesAndAlternativeEncodings) {
  // Rewriting normalises the input. In the SessionParams case the tag C0 3E is 8000, so field
  // 1000, which moves behind field 1. In the ranker case 1.0 arrives alone, 0.5 in a packed run
  // and 4.0 alone; they are joined in arrival order into one run of twelve bytes. Field 8 of
  // LinguisticFeature goes the other way, from a packed 3, 1 and a single 2 to three tagged
  // elements.
  const ReadBackCase kCases[] = {
      // Enum numbers outside the enum stay among the unknown fields.
      {"zovoru.tts.TtsControllerEvent", Bytes({0x28, 0x02}), "read_status",
       Bytes({0x28, 0x02})},
      {"zovoru.tts.TtsControllerEvent", Bytes({0x08, 0x04}), "event_type",
       Bytes({0x08, 0x04})},
      {"zovoru.tts.DataSourceParams", Bytes({0x10, 0x07}), "type",
       Bytes({0x10, 0x07})},
      {"zovoru.tts.UtteranceToEventParams", Bytes({0x08, 0x09}), "event_type",
       Bytes({0x08, 0x09})},
      {"zovoru.tts.AddSpecificationResourceParams", Bytes({0x18, 0x05}),
       "feature_set_type", Bytes({0x18, 0x05})},
      {"zovoru.tts.AddSpecificationResourceParams", MinusTwo(0x20),
       "specification_type", MinusTwo(0x20)},
      {"zovoru.tts.WavegenConfig", Bytes({0x38, 0x05}),
       "dynamic_range_compression_type", Bytes({0x38, 0x05})},
      {"zovoru.tts.WavegenConfig.VoicemodConfig.Constraints",
       Bytes({0x20, 0x04}), "companding", Bytes({0x20, 0x04})},
      {"zovoru.tts.HmmFeatures", Bytes({0x08, 0x03}), "unit_type",
       Bytes({0x08, 0x03})},
      {"zovoru.tts.HmmFeatures.LinguisticFeature", Bytes({0x18, 0x05}), "type",
       Bytes({0x18, 0x05})},
      // Undeclared numbers are kept and written back after declared fields.
      {"zovoru.tts.WavegenConfig.VoicemodConfig",
       Bytes({0x18, 0x01, 0x08, 0x01}), "", Bytes({0x08, 0x01, 0x18, 0x01})},
      {"zovoru.tts.HmmFeatures.LinguisticFeature",
       Bytes({0x08, 0x01, 0x28, 0x02}), "", Bytes({0x08, 0x01, 0x28, 0x02})},
      {"zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams",
       Bytes({0x12, 0x01, 0x61}), "", Bytes({0x12, 0x01, 0x61})},
      {"zovoru.tts.SessionParams", Bytes({0xC0, 0x3E, 0x01, 0x08, 0x05}), "",
       Bytes({0x08, 0x05, 0xC0, 0x3E, 0x01})},
      // A float arriving as a varint is kept; the field stays unset.
      {"zovoru.tts.ParametricSynthesisConfig.Duration", Bytes({0x08, 0x01}),
       "initial_silence_seconds", Bytes({0x08, 0x01})},
      // Repeated scalars: both encodings read, written in the declared one.
      {"zovoru.tts.CompactRankerModel",
       Bytes({0x0D, 0x00, 0x00, 0x80, 0x3F, 0x0A, 0x04, 0x00, 0x00, 0x00, 0x3F,
              0x0D, 0x00, 0x00, 0x80, 0x40}),
       "",
       Bytes({0x0A, 0x0C, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00,
              0x00, 0x80, 0x40})},
      {"zovoru.tts.HmmFeatures.LinguisticFeature",
       Bytes({0x42, 0x02, 0x03, 0x01, 0x40, 0x02}), "",
       Bytes({0x40, 0x03, 0x40, 0x01, 0x40, 0x02})},
      // Any non-zero varint reads as true.
      {"zovoru.tts.LstmModelResourceParams", Bytes({0x30, 0x02, 0x18, 0x07}),
       "", Bytes({0x18, 0x01, 0x30, 0x01})},
  };
  for (const ReadBackCase& c : kCases) ExpectReadBack(c);
}

TEST(ConfigParamsRecordsTest, MalformedAndIncompleteInputFails) {
  // A packed run whose length is not a multiple of four.
  CompactRankerModel model;
  // The run claims six bytes: one whole float, 1.0, and two bytes over, so the record is rejected
  // and not read as a single weight.
  EXPECT_FALSE(model.ParseFromString(
      Bytes({0x0A, 0x06, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00})));

  // A linear model needs its size and every entry both of its fields.
  LinearRankerModel linear;
  // Text parsing also checks required fields, and it clears the target first, so the outcome of
  // each of these three calls depends on its own text alone.
  EXPECT_FALSE(TextFormat::ParseFromString(
      "feats_and_vals { feat: 'a' weight: 1 }", &linear));
  EXPECT_TRUE(TextFormat::ParseFromString(
      "size: 1 feats_and_vals { feat: 'a' weight: 1 }", &linear));
  EXPECT_FALSE(TextFormat::ParseFromString(
      "size: 1 feats_and_vals { feat: 'a' }", &linear));
  std::string wire;
  linear.Clear();
  // This entry has a name but no weight, and the record has no size, so required fields are absent
  // at two depths.
  linear.add_feats_and_vals()->set_feat("a");
  // The partial form writes the record without the check for required fields that
  // SerializeToString makes.
  linear.SerializePartialToString(&wire);
  EXPECT_FALSE(linear.ParseFromString(wire));
  // The same bytes pass the partial parse, which shows that the absent fields, not the encoding,
  // made the full parse fail.
  EXPECT_TRUE(linear.ParsePartialFromString(wire));
  CompactRankerModel empty_model;
  EXPECT_TRUE(empty_model.IsInitialized());

  // A navigation feature needs its name, in both forms.
  HmmFeatures features;
  // Field 4 of the record is a feature of two bytes, holding an empty nf in its own field 4; the
  // check for required fields descends through both levels.
  EXPECT_FALSE(features.ParseFromString(Bytes({0x22, 0x02, 0x22, 0x00})));
  EXPECT_FALSE(TextFormat::ParseFromString("feature { nf {} }", &features));
  EXPECT_TRUE(TextFormat::ParseFromString(
      "feature { nf { feature: 'stress' } }", &features));

  // An event needs its type.
  TtsControllerEvent event;
  // Reading event_type() would give the default, but IsInitialized asks for presence, so the type
  // has to be set explicitly, even to that same default value.
  EXPECT_FALSE(event.IsInitialized());
  event.set_event_type(TTS_EVENT_SIGNAL);
  EXPECT_TRUE(event.IsInitialized());

  // A pause without its name makes the whole engine configuration fail.
  EngineConfig config;
  // The two texts differ in the name alone, so the failure cannot come from the other pause
  // fields.
  EXPECT_FALSE(TextFormat::ParseFromString(
      "textnorm { pause { duration: 0.1 length: PAUSE_SHORT } }", &config));
  EXPECT_TRUE(TextFormat::ParseFromString(
      "textnorm { pause { duration: 0.1 name: 'short' length: PAUSE_SHORT } }",
      &config));
  // The configuration is complete at this point. The empty tokenization rule is the only change,
  // and its unset required content makes the parse of the whole fail.
  config.mutable_textnorm()->add_tokenization_rule();
  config.SerializePartialToString(&wire);
  EXPECT_FALSE(config.ParseFromString(wire));
}

// Reading an unset field gives the default declared in the schema and does not mark the field as
// present. Clear returns a field to that state whatever it held before, so several checks pair the
// value with its has_ accessor.
TEST(ConfigParamsRecordsTest, DefaultsOfNewAndClearedRecords) {
  SessionParams session;
  // 7 differs from the default of 1024, so a Clear that left it behind would show.
  session.set_audio_buffer_size(7);
  session.set_speaker_name("x");
  session.Clear();
  EXPECT_EQ(session.audio_buffer_size(), 1024);
  EXPECT_FALSE(session.has_audio_buffer_size());
  EXPECT_EQ(session.output_sample_rate(), 0.0f);
  EXPECT_EQ(session.session_id(), 0);
  EXPECT_FALSE(session.buffered_mode());

  TtsControllerEvent event;
  event.set_read_status(READ_STATUS_SUCCESS);
  event.set_timestamp(5);
  event.Clear();
  EXPECT_EQ(event.event_type(), TTS_EVENT_SIGNAL);
  EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);
  // The default is the error value -1 and not zero, which is READ_STATUS_END_OF_STREAM. Code that
  // reads an event without a status sees an error and needs has_read_status() to tell the two
  // apart.
  EXPECT_EQ(event.read_status(), -1);
  EXPECT_EQ(event.timestamp(), 0);
  EXPECT_FALSE(event.has_read_status());

  WavegenConfig wavegen;
  EXPECT_EQ(wavegen.output_gain(), 1.0f);
  EXPECT_EQ(wavegen.global_duration_scaling(), 1.0f);
  EXPECT_EQ(wavegen.dynamic_range_compression_type(),
            WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION);
  // Neither voicemod nor generic is set here. Their accessors return default instances, so a chain
  // of reads needs no null check.
  EXPECT_EQ(wavegen.voicemod().frequency_warping_factor(), 1.0f);
  EXPECT_EQ(wavegen.voicemod().generic().min_factor(), 0.0f);
  EXPECT_EQ(wavegen.voicemod().generic().companding(),
            WavegenConfig::VoicemodConfig::Constraints::NO_COMPANDING);
  // The reads above must not have created the submessage, as mutable_voicemod() would have.
  EXPECT_FALSE(wavegen.has_voicemod());

  HmmFeatures hmm;
  EXPECT_EQ(hmm.unit_type(), FeatureSet::DIPHONE);
  EXPECT_EQ(hmm.context_size(), 1);
  EXPECT_FALSE(hmm.is_supra_segmental());
  EXPECT_EQ(HmmFeatures::LinguisticFeature().type(), BOOL);

  ResourceReferenceParams refs;
  // The value equals the default, but setting it makes the field present all the same, and the
  // wire form then contains it.
  refs.set_lexicon_ref("combined_lexicon");
  EXPECT_TRUE(refs.has_lexicon_ref());
  refs.Clear();
  EXPECT_FALSE(refs.has_lexicon_ref());
  // These unset references read as resource names, while grm_far_ref reads as empty, so a caller
  // cannot detect an unset lexicon_ref by testing for an empty string.
  EXPECT_EQ(refs.phonology_ref(), "phonology");
  EXPECT_EQ(refs.lexicon_ref(), "combined_lexicon");
  EXPECT_EQ(refs.engine_config_ref(), "engine_config");
  EXPECT_EQ(refs.grm_far_ref(), "");
  EXPECT_TRUE(ResourceReferenceParams::descriptor()
                  ->FindFieldByName("frame_stream_spec_ref")
                  ->options()
                  .deprecated());

  LstmModelResourceParams lstm;
  EXPECT_EQ(lstm.frame_position_code_length(), 3);
  EXPECT_FALSE(lstm.apply_voicemod());
  // Retired fields keep their defaults; read through reflection, as their
  // accessors are deprecated.
  EXPECT_TRUE(lstm.GetReflection()->GetBool(
      lstm, lstm.GetDescriptor()->FindFieldByName("copy_outputs_to_pdf")));

  EXPECT_TRUE(Kelvo1HybridSynthesizerResourceParams().use_linguistic_builder());
  PronounceGrmResourceParams pronounce;
  // The default is true, so false has to be stored as a present value, and Clear goes back to true
  // rather than to zero.
  pronounce.set_lexical_precedence(false);
  pronounce.Clear();
  EXPECT_TRUE(pronounce.lexical_precedence());
  EXPECT_FALSE(pronounce.has_lexical_precedence());

  AddSpecificationResourceParams add_spec;
  EXPECT_EQ(add_spec.feature_set_type(),
            AddSpecificationResourceParams::REGULAR);
  EXPECT_EQ(add_spec.specification_type(), Specification::NONE);
  EXPECT_EQ(DataSourceParams().type(), DataSourceParams::FILE);
  EXPECT_EQ(UtteranceToEventParams().event_type(), TTS_EVENT_SIGNAL);
  const VocodingResourceParams vocoding;
  // The field is looked up by name, so a rename in the schema shows when the test runs, not when
  // it compiles.
  EXPECT_EQ(vocoding.GetReflection()->GetFloat(
                vocoding, vocoding.GetDescriptor()->FindFieldByName(
                              "mcep_postfilter_coef")),
            0.0f);
  EXPECT_EQ(PerformanceInfo().overall_stats().mem().used_memory(), 0.0);
  EXPECT_EQ(EngineConfig().vocoder().harlune_params().output_gain(), 1.0f);
}

// Reflection walks fields in declaration order, which differs from the
// numbering in these records.
TEST(ConfigParamsRecordsTest, DeclarationOrderWhereItDiffersFromNumbers) {
  struct Case {
    const char* type;
    std::vector<int> numbers;
  };
  // Descriptor::field(i) counts in declaration order, while the bytes go out by number. In
  // TtsControllerEvent the fourth declared field is number 6, output, ahead of audio with number
  // 4; the wire form test above expects 4 first.
  const Case kCases[] = {
      {"zovoru.tts.TtsControllerEvent", {1, 2, 3, 6, 4, 5}},
      {"zovoru.tts.LstmModelResourceParams", {4, 2, 8, 9, 10, 5, 6, 7, 3, 1}},
      {"zovoru.tts.VocodingResourceParams", {1, 6, 4, 5, 3, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    // The generated pool holds the types linked into the binary. An unknown name gives null, and
    // ASSERT_NE ends the test before the pointer is used.
    const google::protobuf::Descriptor* d =
        DescriptorPool::generated_pool()->FindMessageTypeByName(c.type);
    ASSERT_NE(d, nullptr);
    std::vector<int> numbers;
    for (int i = 0; i < d->field_count(); ++i) {
      numbers.push_back(d->field(i)->number());
    }
    // Comparing whole lists also catches an added or removed field, not just a swap.
    EXPECT_EQ(numbers, c.numbers);
  }
}

// Zero and 47 must be valid and their outer neighbours not, and 47 - 0 + 1 = 48 matches the number
// of values, so adding or removing one breaks the test.
TEST(ConfigParamsRecordsTest, CoderTypesCoverExactlyZeroToFortySeven) {
  EXPECT_TRUE(DspCoderType_IsValid(0));
  EXPECT_TRUE(DspCoderType_IsValid(47));
  EXPECT_FALSE(DspCoderType_IsValid(48));
  EXPECT_FALSE(DspCoderType_IsValid(-1));
  EXPECT_EQ(DspCoderType_descriptor()->value_count(), 48);
  // The count cannot notice two values trading numbers, so some names are tied to their numbers.
  EXPECT_EQ(DspCoderType_Name(PROC_TYPE_SWOP_APR_LF0),
            "PROC_TYPE_SWOP_APR_LF0");
  EXPECT_EQ(PROC_TYPE_SWOP_APR_LF0, 43);
  EXPECT_EQ(PROC_TYPE_WAVE_AND_PITCHMARKS, 47);
  EXPECT_EQ(READ_STATUS_END_OF_STREAM, 0);
  EXPECT_EQ(TTS_EVENT_AUDIO_FINISHED, 3);
}

// Merging appends repeated fields, overwrites scalars that the source has set, and merges
// submessages recursively.
TEST(ConfigParamsRecordsTest, PerformanceInfoMergesLikeAnyRecord) {
  PerformanceInfo target;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "stream_stats { stream_name: 't' } sentence: 'kept'", &target));
  PerformanceInfo source;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "stream_stats { stream_name: 'a' } stream_stats { stream_name: 'b' } "
      "overall_stats { time { duration: 2 } }",
      &source));
  target.MergeFrom(source);
  // One target entry plus two from the source, the target's own first: t, a, b. Entries are not
  // matched by stream_name.
  ASSERT_EQ(target.stream_stats_size(), 3);
  EXPECT_EQ(target.stream_stats(0).stream_name(), "t");
  EXPECT_EQ(target.stream_stats(2).stream_name(), "b");
  EXPECT_EQ(target.sentence(), "kept");
  EXPECT_EQ(target.overall_stats().time().duration(), 2.0);

  // An empty string that was set is present and therefore overwrites the old sentence; an unset
  // field would not. This second merge also appends the two stream entries again.
  source.set_sentence("");
  target.MergeFrom(source);
  EXPECT_TRUE(target.has_sentence());
  EXPECT_EQ(target.sentence(), "");
}

// The framework merges a stage's own parameters first and the session's
// last: fields the session sets win, the others keep the definition's value.
TEST(ConfigParamsRecordsTest, SessionValuesWinFieldByField) {
  // The buffer size of 10 differs from the default 1024, so a merge that let unset session fields
  // overwrite the stage's would show.
  vrella::Params stage;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "[zovoru.tts.SessionParams.id] { allow_advanced_voicemod: true "
      "audio_buffer_size: 10 }",
      &stage));

  struct Case {
    const char* session;
    bool voicemod;
    int buffer_size;
  };
  // What counts is whether the session set a field, not what it set: an explicit false replaces
  // true, and 1024 replaces 10 though it equals the default. The empty record changes neither
  // field.
  const Case kCases[] = {
      {"[zovoru.tts.SessionParams.id] {}", true, 10},
      {"[zovoru.tts.SessionParams.id] { allow_advanced_voicemod: false }",
       false, 10},
      {"[zovoru.tts.SessionParams.id] { audio_buffer_size: 1024 }", true, 1024},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.session);
    vrella::Params session;
    ASSERT_TRUE(TextFormat::ParseFromString(c.session, &session));
    // The copy keeps stage unchanged, so the cases do not build on each other. The session is
    // merged second because the later value wins.
    vrella::Params merged = stage;
    merged.MergeFrom(session);
    const SessionParams& p = merged.GetExtension(SessionParams::id);
    EXPECT_EQ(p.allow_advanced_voicemod(), c.voicemod);
    EXPECT_EQ(p.audio_buffer_size(), c.buffer_size);
  }

  // Without the extension GetExtension still returns a record, the default one; HasExtension tells
  // whether parameters were attached at all.
  vrella::Params none;
  EXPECT_FALSE(none.HasExtension(SessionParams::id));
  EXPECT_EQ(none.GetExtension(SessionParams::id).audio_buffer_size(), 1024);
}

// Every parameter record attached to a stage or resource of a text pipeline
// definition, under its full extension name. The numbers are those stored
// pipeline definitions use.
TEST(ConfigParamsRecordsTest, PipelineDefinitionNamesEveryExtension) {
  // Each extension in the table below is set exactly once here, which the use count at the end
  // relies on. The ref blocks inside some records are ordinary fields, not the extension of
  // ResourceReferenceParams, so they do not count. A new parameter record needs a stage or
  // resource here and a row in the table.
  static const char kPipeline[] = R"pb(
    stream {
      name: "tn"
      classname: "TokenizeAndClassifyGrmStream"
      params {
        [zovoru.tts.ResourceReferenceParams.id] { grm_far_ref: "grm" }
        [zovoru.tts.SessionParams.id] { generate_diagnostics: true }
      }
    }
    stream {
      name: "events"
      classname: "UtteranceToEventStream"
      params {
        [zovoru.tts.UtteranceToEventParams.id] {
          event_type: TTS_EVENT_AUDIO_FINISHED
        }
      }
    }
    stream {
      name: "wavegen"
      classname: "Kelvo1WaveGenStream"
      params {
        [zovoru.tts.Kelvo1WaveGenResourceParams.id] {
          treemap_config_ref: "treemap"
          composite_audio_ref: "audio"
        }
      }
    }
    resource {
      name: "engine_config"
      classname: "EngineConfig"
      params {
        [zovoru.tts.DataSourceParams.id] { path: "engine.cfg" type: MEMORY }
      }
    }
    resource {
      name: "voice_params"
      classname: "VoiceParams"
      params {
        [zovoru.tts.VoiceParams.id] { language: "fi" region: "fi" }
      }
    }
    resource {
      name: "grm"
      classname: "GrmManager"
      params {
        [zovoru.tts.GrmFarResourceParams.id] {
          fst_names: "TOKENIZE_AND_CLASSIFY"
          data_source { path: "tn.far" }
        }
      }
    }
    resource {
      name: "combined_lexicon"
      classname: "LexiconResource"
      params {
        [zovoru.tts.LexiconResourceParams.id] { phonology_ref: "phonology" }
      }
    }
    resource {
      name: "g2p"
      classname: "PronunciationGenerator"
      params {
        [zovoru.tts.PronunciationGeneratorResourceParams.id] {
          fst_g2p_data_source { path: "g2p.fst" }
        }
      }
    }
    resource {
      name: "treemap"
      classname: "TreeMapConfigResource"
      params {
        [zovoru.tts.TreeMapConfigResourceParams.id] {
          data_sources { path: "a.tm" }
          data_sources { path: "b.tm" }
        }
      }
    }
    resource {
      name: "hmm"
      classname: "HmmVoiceResource"
      params {
        [zovoru.tts.HmmVoiceResourceParams.id] { treemap_config_ref: "treemap" }
      }
    }
    resource {
      name: "utf8"
      classname: "Utf8UtilsResource"
      params {
        [zovoru.tts.Utf8UtilsResourceParams.id] { phonology_ref: "phonology" }
      }
    }
    resource {
      name: "hybrid"
      classname: "Kelvo1HybridSynthesizerResource"
      params {
        [zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] {
          hmm_voice_ref: "hmm"
          use_linguistic_builder: false
        }
      }
    }
    resource {
      name: "usel"
      classname: "Kelvo1UnitSelectionVoiceResource"
      params {
        [zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams.id] {
          data_source { path: "voice.bin" }
        }
      }
    }
    resource {
      name: "dur"
      classname: "PortableLstmPredictDurationsResource"
      params {
        [zovoru.tts.LstmModelResourceParams.id] { nn_config: "dur.nn" }
      }
    }
    resource {
      name: "vocoding"
      classname: "Vocoding"
      params {
        [zovoru.tts.VocodingResourceParams.id] {
          engine_config_ref: "engine_config"
        }
      }
    }
    resource {
      name: "spec"
      classname: "AddSpecificationResource"
      params {
        [zovoru.tts.AddSpecificationResourceParams.id] {
          feature_set_type: HMM
          specification_type: PARAMETRIC_SYNTHESIS
        }
      }
    }
    resource {
      name: "ja_tok"
      classname: "JapaneseTokenizerYarlo"
      params {
        [zovoru.tts.JapaneseTokenizerYarloResourceParams.id] {
          ref { grm_far_ref: "grm" }
        }
      }
    }
    resource {
      name: "ja_pron"
      classname: "JapanesePronounce"
      params {
        [zovoru.tts.JapanesePronounceResourceParams.id] {
          mora_phonemes { path: "mora.txt" }
        }
      }
    }
    resource {
      name: "pron"
      classname: "PronounceGrm"
      params {
        [zovoru.tts.PronounceGrmResourceParams.id] {
          ref { grm_far_ref: "grm" }
          lexical_precedence: false
        }
      }
    }
    resource {
      name: "fi_pron"
      classname: "FinnishPronounce"
      params {
        [zovoru.tts.FinnishPronounceResourceParams.id] {
          ref { finnish_sandhi_ref: "fi_sandhi" }
        }
      }
    }
    resource {
      name: "fi_sandhi"
      classname: "FinnishSandhi"
      params {
        [zovoru.tts.FinnishSandhiResourceParams.id] {
          rules_file { path: "rules.pb" }
          exception_words_file { path: "exceptions.txt" }
          glottalizing_words_file { path: "glottalizing.txt" }
        }
      }
    }
  )pb";
  vrella::PipelineDef def;
  // A name in brackets resolves only if its schema is linked in. An unknown extension or field
  // fails the parse, and ASSERT_TRUE then stops before later checks work on an incomplete
  // definition.
  ASSERT_TRUE(TextFormat::ParseFromString(kPipeline, &def));
  std::string wire;
  ASSERT_TRUE(def.SerializeToString(&wire));
  vrella::PipelineDef reread;
  // The wire form holds extension numbers and no names, so equality after rereading shows that the
  // numbers, too, lead back to the same records.
  ASSERT_TRUE(reread.ParseFromString(wire));
  EXPECT_TRUE(MessageDifferencer::Equals(def, reread));

  struct Extension {
    const char* name;
    int number;
  };
  // A changed number would still pass the round trip above, as both directions use the same
  // schema; this table notices it. Stored bytes carrying the old number would then no longer reach
  // their record.
  const Extension kExtensions[] = {
      {"zovoru.tts.SessionParams.id", 63831954},
      {"zovoru.tts.DataSourceParams.id", 49934584},
      {"zovoru.tts.ResourceReferenceParams.id", 48622967},
      {"zovoru.tts.VoiceParams.id", 72317013},
      {"zovoru.tts.UtteranceToEventParams.id", 62210852},
      {"zovoru.tts.GrmFarResourceParams.id", 48940072},
      {"zovoru.tts.LexiconResourceParams.id", 48938432},
      {"zovoru.tts.PronunciationGeneratorResourceParams.id", 98742731},
      {"zovoru.tts.TreeMapConfigResourceParams.id", 49120761},
      {"zovoru.tts.HmmVoiceResourceParams.id", 49606249},
      {"zovoru.tts.Utf8UtilsResourceParams.id", 64122291},
      {"zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id", 49285047},
      {"zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams.id", 49273503},
      {"zovoru.tts.Kelvo1WaveGenResourceParams.id", 57426997},
      {"zovoru.tts.LstmModelResourceParams.id", 69645437},
      {"zovoru.tts.VocodingResourceParams.id", 70095885},
      {"zovoru.tts.AddSpecificationResourceParams.id", 61877190},
      {"zovoru.tts.JapaneseTokenizerYarloResourceParams.id", 69059778},
      {"zovoru.tts.JapanesePronounceResourceParams.id", 68896319},
      {"zovoru.tts.PronounceGrmResourceParams.id", 67694186},
      {"zovoru.tts.FinnishPronounceResourceParams.id", 101489518},
      {"zovoru.tts.FinnishSandhiResourceParams.id", 101460986},
  };
  for (const Extension& e : kExtensions) {
    SCOPED_TRACE(e.name);
    const FieldDescriptor* ext =
        DescriptorPool::generated_pool()->FindExtensionByName(e.name);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->number(), e.number);
    // Descriptors are unique within their pool, so comparing addresses is enough to tell that the
    // extension belongs to vrella.Params.
    EXPECT_EQ(ext->containing_type(), vrella::Params::descriptor());
    EXPECT_FALSE(ext->is_repeated());
    // The definition above uses the extension somewhere.
    int uses = 0;
    for (const vrella::StreamDef& s : def.stream()) {
      // HasField gives a bool, which adds 1 for a stream that carries the extension and 0
      // otherwise. Reflection is needed because the extension is known here just by its
      // descriptor.
      uses += s.params().GetReflection()->HasField(s.params(), ext);
    }
    for (const vrella::ResourceDef& r : def.resource()) {
      uses += r.params().GetReflection()->HasField(r.params(), ext);
    }
    // Zero would mean that a row of the table has no example in the definition, and two that an
    // extra use was added.
    EXPECT_EQ(uses, 1);
  }

  // This extension extends vrella.Loggable and not Params, so it cannot be a row of the table and
  // is checked apart.
  const FieldDescriptor* log_id =
      DescriptorPool::generated_pool()->FindExtensionByName(
          "zovoru.tts.TtsControllerEvent.log_id");
  ASSERT_NE(log_id, nullptr);
  EXPECT_EQ(log_id->number(), 48827838);
  EXPECT_EQ(log_id->containing_type(), vrella::Loggable::descriptor());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
