#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/utterance/diagnostics_wrapper.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::google::protobuf::util::MessageDifferencer;
using ::testing::HasSubstr;

template <typename T>
T Parse(const std::string& text) {
  T message;
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  EXPECT_TRUE(parser.ParseFromString(text, &message)) << text;
  return message;
}

// A pipeline utterance that uses every kind of field the two records share,
// with links that are consistent (own_index equal to the position).
constexpr char kPipelineUtterance[] = R"pb(
  id: 18446744073709551615
  filename: "u.txt"
  sentence { say { text: "Hi there" } }
  voice_params { speaker: "anna" }
  linguistic {
    tokens {
      links { own_index: 0 parent: 0 first_child: 0 last_child: 0 }
      name: "Hi"
      type: SEMIOTIC_CLASS
      start_index: 0
      end_index: 1
      cardinal { morphosyntactic_features: "partial" }
      pause_length: PAUSE_SHORT
      syntax {
        tag: "UH"
        pendrell_analyzer_features: "p1"
        pendrell_analyzer_features: "p2"
        vokam_analyzer_features: "v1"
        dependency_data { head: 1 label: "root" offset_from_head: -1 }
      }
      concise_emoji: true
    }
    words {
      links { own_index: 0 parent: 0 first_child: 0 last_child: 1 }
      id: "hi"
      variant: "1"
      lexical_syntax: CONTENT
      intonation_type: COMMAND
      lm_score { unigram: 0.25 }
      prominence { prominence_level: NUCLEUS }
      syntax { category: "X" }
      pitch_accent: 2
      pitch_accent_phrase_start: true
      rated_prominence: 0.5
    }
    syllables {
      links { own_index: 0 parent: 0 first_child: 0 last_child: 0 }
      name: "h a1"
      stress: YUE_EN_SECONDARY_STRESS
      tone: HIGH_TONE
      contour_start: HIGH
      contours { position: EXTREME_VALUE value: 1.5 }
      japanese_linguistic_features {
        number_of_preceding_morae_in_pitch_accent_phrase: 3
      }
    }
    syllables {
      links { own_index: 1 parent: 0 first_child: 1 last_child: 1 }
      stress: UNSPECIFIED_STRESS
    }
    phonemes {
      links { own_index: 0 parent: 0 first_child: 0 last_child: 0 }
      name: "h"
      vowel: false
      start: 0.125
      end: 0.25
      aligner_stats { cut_time: 0.5 score: -3 }
      aligner_state_boundaries: 0.1
      aligner_state_boundaries: 0.2
    }
    phonemes {
      links { own_index: 1 parent: 1 first_child: 1 last_child: 1 }
      name: "a"
      vowel: true
    }
  }
  parametric_synthesis_data {
    input {
      target_spec {
        links { own_index: 0 parent: 0 }
        name: "s0"
        model_name: "m"
        durations: 0.5
        durations: 1
        feature_data { int_features: 7 string_features: "x" }
        voice_building { timing { start_seconds: 0.5 end_seconds: 1.5 } }
      }
      target_spec {
        links { own_index: 1 parent: 1 }
        supra_segmental_model_name: "ss"
      }
    }
  }
  external_utterance_vectors { kiv_utterance_embedding { value: 1 value: 2 } }
  diagnostics { unit_selection {} }
)pb";

TEST(Kelvo2UtteranceConverterTest, EmptyRecords) {
  Utterance utterance;
  utterance.set_filename("stale");
  ASSERT_TRUE(ConvertFromKelvo2Utterance(kelvo::UtteranceP(), &utterance,
                                         Specification::PARAMETRIC_SYNTHESIS));
  Utterance expected;
  expected.mutable_sentence();
  EXPECT_TRUE(MessageDifferencer::Equals(utterance, expected))
      << utterance.DebugString();

  kelvo::UtteranceP kelvo2;
  kelvo2.set_filename("stale");
  ASSERT_TRUE(ConvertToKelvo2Utterance(Utterance(), &kelvo2,
                                       Specification::UNIT_SELECTION));
  kelvo::UtteranceP expected_kelvo2;
  expected_kelvo2.mutable_input();
  EXPECT_TRUE(MessageDifferencer::Equals(kelvo2, expected_kelvo2))
      << kelvo2.DebugString();
}

TEST(Kelvo2UtteranceConverterTest, RoundTripKeepsEverySharedField) {
  const Utterance source = Parse<Utterance>(kPipelineUtterance);
  kelvo::UtteranceP kelvo2;
  ASSERT_TRUE(ConvertToKelvo2Utterance(source, &kelvo2,
                                       Specification::PARAMETRIC_SYNTHESIS));
  EXPECT_EQ(kelvo2.id(), -1);
  EXPECT_EQ(kelvo2.speaker_name(), "anna");
  ASSERT_EQ(kelvo2.tokens_size(), 1);
  // The analyzer lists arrive under their Kelvo2 names.
  const kelvo::Syntax& syntax = kelvo2.tokens(0).syntax();
  ASSERT_EQ(syntax.mirvane_analyzer_features_size(), 2);
  EXPECT_EQ(syntax.mirvane_analyzer_features(1), "p2");
  ASSERT_EQ(syntax.teskel_analyzer_features_size(), 1);
  EXPECT_EQ(syntax.dependency_data().label(), "root");
  EXPECT_EQ(kelvo2.words(0).first_daughter(), 0u);
  EXPECT_EQ(kelvo2.words(0).last_daughter(), 1u);
  EXPECT_EQ(kelvo2.syllables(0).stress(), 8);
  EXPECT_EQ(kelvo2.syllables(0).tone(), 1);
  EXPECT_TRUE(kelvo2.syllables(1).has_stress());
  EXPECT_EQ(kelvo2.syllables(1).stress(), -1);
  EXPECT_FALSE(kelvo2.syllables(1).has_tone());
  EXPECT_FALSE(kelvo2.phonemes(0).stats().has_abszdur());
  EXPECT_EQ(kelvo2.phonemes(0).stats().cut(), 0.5f);
  EXPECT_FALSE(kelvo2.phonemes(1).has_stats());
  ASSERT_EQ(kelvo2.specifications_size(), 2);
  EXPECT_EQ(kelvo2.specifications(0).start(), 0.5f);
  EXPECT_FALSE(kelvo2.specifications(0).has_mid());
  EXPECT_EQ(kelvo2.specifications(0).durations_size(), 2);
  EXPECT_EQ(kelvo2.specifications(1).parent(), 1u);
  EXPECT_TRUE(kelvo2.HasExtension(DiagnosticsWrapper::id));

  Utterance back;
  ASSERT_TRUE(ConvertFromKelvo2Utterance(kelvo2, &back,
                                         Specification::PARAMETRIC_SYNTHESIS));
  EXPECT_TRUE(MessageDifferencer::Equals(back, source)) << back.DebugString();
}

// A conversion that an allocation fails halfway, wherever it fails (the
// load account's bound refusing it at points all along the way, both
// ways), throws the failure and leaves nothing owned by nobody: what the
// target holds is freed with it, and the copies printed and the parses of
// the items made inside the conversion leave nothing else.
TEST(Kelvo2UtteranceConverterTest, AConversionThatFailsHalfwayLeavesNothing) {
  const Utterance source = Parse<Utterance>(kPipelineUtterance);
  kelvo::UtteranceP kelvo2;
  // Once before it is measured: the first conversion builds the library's
  // tables of the types it prints and parses.
  ASSERT_TRUE(ConvertToKelvo2Utterance(source, &kelvo2,
                                       Specification::PARAMETRIC_SYNTHESIS));
  {
    Utterance back;
    ASSERT_TRUE(ConvertFromKelvo2Utterance(
        kelvo2, &back, Specification::PARAMETRIC_SYNTHESIS));
  }
  for (const bool to_kelvo2 : {true, false}) {
    // The targets are made before the scopes, and emptied inside them.
    const auto convert = [&](kelvo::UtteranceP* out, Utterance* back) {
      return to_kelvo2 ? ConvertToKelvo2Utterance(
                             source, out, Specification::PARAMETRIC_SYNTHESIS)
                       : ConvertFromKelvo2Utterance(
                             kelvo2, back, Specification::PARAMETRIC_SYNTHESIS);
    };
    int64_t whole = 0;
    {
      kelvo::UtteranceP out;
      Utterance back;
      LoadMemoryScope scope(
          LoadBound::Fixed("a whole conversion", int64_t{1} << 30));
      ASSERT_TRUE(convert(&out, &back));
      whole = scope.live_bytes();
    }
    ASSERT_GT(whole, 0);
    constexpr int kPoints = 40;
    for (int point = 1; point < kPoints; ++point) {
      SCOPED_TRACE(std::to_string(point) + (to_kelvo2 ? " to" : " from"));
      auto out = std::make_unique<kelvo::UtteranceP>();
      auto back = std::make_unique<Utterance>();
      LoadMemoryScope scope(
          LoadBound::Fixed("the conversion", whole * point / kPoints));
      bool failed = false;
      try {
        convert(out.get(), back.get());
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      // The load ends before anything is told (its account refuses every
      // allocation until then).
      scope.Close();
      out.reset();
      back.reset();
      EXPECT_TRUE(failed);
      EXPECT_EQ(scope.live_bytes(), 0);
    }
  }
}

// A message parsed from its text form through the library's dynamic copy of
// its type, and read into the generated type from its wire form: the
// generated factory is not asked for any type on the way, so that a
// conversion after it is the first use of the types it makes.
template <typename T>
T ParseFirstUnseen(const std::string& text) {
  google::protobuf::DynamicMessageFactory factory;
  const std::unique_ptr<google::protobuf::Message> dynamic(
      factory.GetPrototype(T::descriptor())->New());
  google::protobuf::TextFormat::Parser parser;
  parser.AllowPartialMessage(true);
  EXPECT_TRUE(parser.ParseFromString(text, dynamic.get())) << text;
  T message;
  EXPECT_TRUE(
      message.ParsePartialFromString(dynamic->SerializePartialAsString()));
  return message;
}

// The first conversions of a process, one way or the other, that an
// allocation fails halfway, wherever it fails (a bound refusing it at
// points all along the conversion): the tables that the library builds on
// the first use of the types the conversion prints and parses (the entries
// of its factory, the types' descriptors and reflection) are built whole
// before the parse's allocation log opens, so that no refusal stops their
// building halfway and the log frees none of them; the conversions after
// them, and every use of the types, find them whole. Each row runs in a
// process of its own, in which the conversions are the first use of their
// target's types, the first of them refused at the row's point.
TEST(Kelvo2UtteranceConverterTest, FirstConversionsThatFailLeaveTheTypesWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Utterance source = ParseFirstUnseen<Utterance>(kPipelineUtterance);
  for (const bool to_kelvo2 : {true, false}) {
    // In the building of the tables, or past it.
    for (const int64_t first_kilobytes : {1, 64}) {
      SCOPED_TRACE(std::to_string(first_kilobytes) +
                   (to_kelvo2 ? " KB first, to" : " KB first, from"));
      EXPECT_EXIT(
          {
            // A lock the library left held ends the process, not the test.
            alarm(60);
            kelvo::UtteranceP kelvo2;
            // The other way first, whole: the source's types are then in
            // use before the conversions that fail.
            if (!to_kelvo2 &&
                !ConvertToKelvo2Utterance(source, &kelvo2,
                                          Specification::PARAMETRIC_SYNTHESIS))
              std::exit(2);
            const auto attempt = [&](int64_t bound) {
              kelvo::UtteranceP out;
              Utterance back;
              LoadMemoryScope scope(LoadBound::Fixed("the conversion", bound));
              try {
                if (to_kelvo2) {
                  ConvertToKelvo2Utterance(source, &out,
                                           Specification::PARAMETRIC_SYNTHESIS);
                } else {
                  ConvertFromKelvo2Utterance(
                      kelvo2, &back, Specification::PARAMETRIC_SYNTHESIS);
                }
              } catch (const std::bad_alloc&) {
              }
            };
            attempt(first_kilobytes << 10);
            // Then at points 32 bytes apart all along a conversion whose
            // tables are built (it takes some 6 KB at most), and past it:
            // the first that reaches a use of a type not used before fails
            // inside that use's work.
            for (int64_t bound = 0; bound <= 8 << 10; bound += 32) {
              attempt(bound);
            }
            // The heap's free blocks taken again and written over: what
            // the library still held of them would now read other bytes.
            std::vector<std::string> taken;
            for (int k = 0; k < 20000; ++k)
              taken.emplace_back(8 + k % 160, '~');
            // Again, and back: the types whole.
            if (to_kelvo2 &&
                !ConvertToKelvo2Utterance(source, &kelvo2,
                                          Specification::PARAMETRIC_SYNTHESIS))
              std::exit(3);
            Utterance back;
            if (!ConvertFromKelvo2Utterance(
                    kelvo2, &back, Specification::PARAMETRIC_SYNTHESIS))
              std::exit(4);
            std::exit(MessageDifferencer::Equals(back, source) ? 0 : 5);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

// Deprecated fields of the semiotic records (the grammars write a time's
// "suffix") are copied like the others, without a warning on the way.
TEST(Kelvo2UtteranceConverterTest, DeprecatedFieldsCopiedSilently) {
  // The test's own parse warns about them.
  testing::internal::CaptureStderr();
  const Utterance source = Parse<Utterance>(R"pb(
    linguistic {
      tokens {
        links { own_index: 0 }
        type: SEMIOTIC_CLASS
        time { hours: 3 suffix: "pm" }
      }
      tokens {
        links { own_index: 1 }
        type: SEMIOTIC_CLASS
        date { text: "May" short_year: true }
      }
    })pb");
  testing::internal::GetCapturedStderr();
  kelvo::UtteranceP kelvo2;
  Utterance back;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ConvertToKelvo2Utterance(source, &kelvo2, Specification::NONE));
  ASSERT_TRUE(ConvertFromKelvo2Utterance(kelvo2, &back, Specification::NONE));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(kelvo2.tokens_size(), 2);
  EXPECT_EQ(kelvo2.tokens(0).time().ShortDebugString(),
            "hours: 3 suffix: \"pm\"");
  EXPECT_EQ(kelvo2.tokens(1).date().ShortDebugString(),
            "text: \"May\" short_year: true");
  EXPECT_TRUE(
      MessageDifferencer::Equals(back.linguistic(), source.linguistic()))
      << back.DebugString();
}

TEST(Kelvo2UtteranceConverterTest, LinksAndOwnIndexes) {
  const kelvo::UtteranceP kelvo2 = Parse<kelvo::UtteranceP>(R"pb(
    tokens { name: "a" }
    tokens { name: "b" }
    tokens { name: "c" }
    words { parent: 2 }
  )pb");
  Utterance utterance;
  ASSERT_TRUE(
      ConvertFromKelvo2Utterance(kelvo2, &utterance, Specification::NONE));
  const LinguisticStructure& s = utterance.linguistic();
  ASSERT_EQ(s.tokens_size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.tokens(i).links().own_index(), i);
  EXPECT_FALSE(s.tokens(1).links().has_parent());
  EXPECT_EQ(s.words(0).links().parent(), 2);
  EXPECT_FALSE(s.words(0).links().has_first_child());
  EXPECT_FALSE(s.words(0).links().has_last_child());

  Utterance pipeline;
  pipeline.mutable_linguistic()->add_words();
  Word* word = pipeline.mutable_linguistic()->add_words();
  word->mutable_links()->set_own_index(5);
  word->mutable_links()->set_parent(1);
  kelvo::UtteranceP to;
  ASSERT_TRUE(ConvertToKelvo2Utterance(pipeline, &to, Specification::NONE));
  EXPECT_EQ(to.words(1).parent(), 1u);
  EXPECT_FALSE(to.words(1).has_first_daughter());
  EXPECT_FALSE(to.words(1).has_last_daughter());
  Utterance back;
  ASSERT_TRUE(ConvertFromKelvo2Utterance(to, &back, Specification::NONE));
  EXPECT_EQ(back.linguistic().words(1).links().own_index(), 1);
}

TEST(Kelvo2UtteranceConverterTest, StressAndToneNumbers) {
  kelvo::UtteranceP kelvo2;
  kelvo::Syllable* syllable = kelvo2.add_syllables();
  syllable->set_stress(8);
  kelvo2.add_syllables()->set_stress(-1);
  kelvo2.add_syllables()->set_tone(0);
  Utterance utterance;
  ASSERT_TRUE(
      ConvertFromKelvo2Utterance(kelvo2, &utterance, Specification::NONE));
  const LinguisticStructure& s = utterance.linguistic();
  EXPECT_EQ(s.syllables(0).stress(), YUE_EN_SECONDARY_STRESS);
  EXPECT_FALSE(s.syllables(0).has_tone());
  EXPECT_TRUE(s.syllables(1).has_stress());
  EXPECT_EQ(s.syllables(1).stress(), UNSPECIFIED_STRESS);
  EXPECT_FALSE(s.syllables(2).has_stress());
  EXPECT_EQ(s.syllables(2).tone(), LOW_TONE);

  struct Case {
    int stress;
    int tone;
    const char* record;
  };
  const Case cases[] = {
      {9, 0,
       "Unknown stress value encountered while converting to new "
       "utterance: "},
      {-2, 0, "Unknown stress value"},
      {0, 2,
       "Unknown tone value encountered while converting to new "
       "utterance: "},
  };
  for (const Case& c : cases) {
    syllable->set_stress(c.stress);
    syllable->set_tone(c.tone);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        ConvertFromKelvo2Utterance(kelvo2, &utterance, Specification::NONE));
    const std::string records = testing::internal::GetCapturedStderr();
    EXPECT_THAT(records, HasSubstr(c.record));
    EXPECT_THAT(records,
                HasSubstr("Error: !(ConvertStressAndToneFromKelvo2(syllable, "
                          "target_syllable))"));
  }
}

TEST(Kelvo2UtteranceConverterTest, RefusedTokensKeepWhatWasConverted) {
  const char* const refused[] = {
      R"pb(tokens { name: "a" }
           tokens { name: "b" homograph: "x" })pb",
      R"pb(tokens { name: "a" }
           tokens { name: "b" semiotic_class: "x" })pb",
  };
  const char* const records[] = {
      "condition failed: token->homograph_size() (1) == 0 (0).",
      "Error: token->has_semiotic_class()",
  };
  for (int i = 0; i < 2; ++i) {
    Utterance utterance;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertFromKelvo2Utterance(
        Parse<kelvo::UtteranceP>(refused[i]), &utterance, Specification::NONE));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(records[i]));
    EXPECT_THAT(log, HasSubstr("Error: !(cleanup(&copy))"));
    EXPECT_THAT(log, HasSubstr("Error: !((ConvertFromKelvo2<kelvo::Token, "
                               "Token>( token, CleanupKelvo2Token, "
                               "helper.AppendTokenWithoutLinks())))"));
    const LinguisticStructure& s = utterance.linguistic();
    ASSERT_EQ(s.tokens_size(), 2);
    EXPECT_EQ(s.tokens(0).name(), "a");
    EXPECT_EQ(s.tokens(1).ShortDebugString(), "links { own_index: 1 }");
  }
}

TEST(Kelvo2UtteranceConverterTest, OneSidedFieldsFailTheParse) {
  Utterance utterance;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ConvertFromKelvo2Utterance(
      Parse<kelvo::UtteranceP>("words { prohibits_head: true }"), &utterance,
      Specification::NONE));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Error: !(parser.ParseFromString(item_as_text, "
                             "target))"));
  EXPECT_THAT(log, HasSubstr("NoCleanup<kelvo::Word>"));

  kelvo::UtteranceP kelvo2;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ConvertToKelvo2Utterance(
      Parse<Utterance>("linguistic { phonemes { first_frame: 3 } }"), &kelvo2,
      Specification::NONE));
  log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Error: !((ConvertToKelvo2<Phoneme, "
                             "kelvo::Phoneme>( phoneme, CleanupPhoneme, "
                             "target_phoneme)))"));
  EXPECT_EQ(kelvo2.phonemes_size(), 1);
}

TEST(Kelvo2UtteranceConverterTest, SpecificationsFromKelvo2) {
  const kelvo::UtteranceP kelvo2 = Parse<kelvo::UtteranceP>(R"pb(
    specifications { name: "a" start: 0.25 parent: 3 best_unit: 7 }
    specifications { name: "b" first_daughter: 1 last_daughter: 2 }
    frames { parent: 0 }
    stats { sent_score: 1 }
  )pb");
  Utterance none;
  ASSERT_TRUE(ConvertFromKelvo2Utterance(kelvo2, &none, Specification::NONE));
  EXPECT_FALSE(none.has_parametric_synthesis_data());
  EXPECT_FALSE(none.has_unit_selection_data());
  EXPECT_FALSE(none.has_linguistic());

  Utterance utterance;
  ASSERT_TRUE(ConvertFromKelvo2Utterance(kelvo2, &utterance,
                                         Specification::PARAMETRIC_SYNTHESIS));
  const auto& specs =
      utterance.parametric_synthesis_data().input().target_spec();
  ASSERT_EQ(specs.size(), 2);
  EXPECT_EQ(specs[0].links().own_index(), 0);
  EXPECT_EQ(specs[0].links().parent(), 3);
  EXPECT_EQ(specs[1].links().own_index(), 1);
  EXPECT_EQ(specs[1].links().first_child(), 1);
  EXPECT_EQ(specs[1].links().last_child(), 2);
  EXPECT_EQ(specs[0].voice_building().timing().ShortDebugString(),
            "start_seconds: 0.25");
  EXPECT_FALSE(specs[1].has_voice_building());
  EXPECT_EQ(specs[0].durations_size(), 0);
  EXPECT_FALSE(utterance.has_unit_selection_data());

  // Frames, utterance statistics and the Kelvo2-only synthesis-target fields
  // do not come back.
  kelvo::UtteranceP back;
  ASSERT_TRUE(ConvertToKelvo2Utterance(utterance, &back,
                                       Specification::PARAMETRIC_SYNTHESIS));
  EXPECT_EQ(back.frames_size(), 0);
  EXPECT_FALSE(back.has_stats());
  ASSERT_EQ(back.specifications_size(), 2);
  EXPECT_FALSE(back.specifications(0).has_best_unit());
  EXPECT_EQ(back.specifications(0).start(), 0.25f);
}

TEST(Kelvo2UtteranceConverterTest, SpecificationsToKelvo2ByKind) {
  const Utterance source = Parse<Utterance>(kPipelineUtterance);
  kelvo::UtteranceP kelvo2;
  ASSERT_TRUE(ConvertToKelvo2Utterance(source, &kelvo2, Specification::NONE));
  EXPECT_EQ(kelvo2.specifications_size(), 0);
  ASSERT_TRUE(
      ConvertToKelvo2Utterance(source, &kelvo2, Specification::UNIT_SELECTION));
  EXPECT_EQ(kelvo2.specifications_size(), 0);
  EXPECT_EQ(kelvo2.tokens_size(), 1);
}

TEST(Kelvo2UtteranceConverterTest, DiagnosticsWrapperWithoutDiagnostics) {
  kelvo::UtteranceP kelvo2;
  kelvo2.MutableExtension(DiagnosticsWrapper::id);
  Utterance utterance;
  ASSERT_TRUE(
      ConvertFromKelvo2Utterance(kelvo2, &utterance, Specification::NONE));
  EXPECT_TRUE(utterance.has_diagnostics());
  EXPECT_EQ(utterance.diagnostics().ByteSizeLong(), 0u);
}

TEST(Kelvo2UtteranceConverterTest, FailuresAndUnsupportedKindsEndTheProcess) {
  const kelvo::UtteranceP bad_word =
      Parse<kelvo::UtteranceP>("words { prohibits_nucleus: true }");
  EXPECT_DEATH(ConvertFromKelvo2UtteranceOrDie(bad_word, Specification::NONE),
               "Check failed: ConvertFromKelvo2Utterance\\(source, "
               "target.get\\(\\), specification_type\\)");
  EXPECT_DEATH(
      ConvertToKelvo2UtteranceOrDie(
          Parse<Utterance>("linguistic { words { precedes_pause: true } }"),
          Specification::NONE),
      "Check failed: ConvertToKelvo2Utterance");
  EXPECT_NE(ConvertToKelvo2UtteranceOrDie(Utterance(), Specification::NONE),
            nullptr);

  const auto unsupported = static_cast<Specification::Type>(7);
  kelvo::UtteranceP kelvo2;
  EXPECT_DEATH(ConvertToKelvo2Utterance(Utterance(), &kelvo2, unsupported),
               "Specification type not supported");
  Utterance utterance;
  EXPECT_TRUE(
      ConvertFromKelvo2Utterance(kelvo::UtteranceP(), &utterance, unsupported));
  EXPECT_DEATH(ConvertFromKelvo2Utterance(
                   Parse<kelvo::UtteranceP>("specifications { name: \"a\" }"),
                   &utterance, unsupported),
               "Specification type not supported: 7");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
