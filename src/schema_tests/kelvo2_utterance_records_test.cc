// Records of the Kelvo2 utterance: item wire forms, defaults, unknown values
// and the completeness of frame stream descriptions.

#include <cstdint>
#include <cstring>
#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "schema_tests/wire_form_testutil.h"
#include "zovoru/kelvo2/arch/frame.pb.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/kelvo2/arch/stats.pb.h"
#include "zovoru/kelvo2/arch/token.pb.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::google::protobuf::TextFormat;
using ::schema_tests::Bytes;
using ::schema_tests::ExpectGolden;
using ::schema_tests::ExpectParseFails;
using ::schema_tests::ExpectReadBack;
using ::schema_tests::GoldenCase;
using ::schema_tests::MinusOne;
using ::schema_tests::ReadBackCase;

// Fixes the wire bytes, defaults and completeness rules of the utterance messages, from tokens,
// words and syllables down to phonemes, frames and distributions. Table rows go through shared
// helpers that look at text-to-bytes output and at bytes read and written again; further tests
// feed in broken packed runs and work on the generated classes directly. The tables and the direct
// checks support each other: a default read from a fresh object in one test often appears in
// another as a value that is still written when set explicitly. Each test builds its own messages,
// so their order doesn't matter.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// The tag bytes followed by the ten-byte varint of -1.
std::string MinusOneAfter(const std::string& tag) {
  // `MinusOne` puts a one-byte tag before the varint, but fields numbered 16 and up need a longer
  // tag. The placeholder tag 0 is therefore cut off and the caller's bytes are put in its place:
  // for `best_unit`, field 20, the tag is 20 * 8 = 160, written A0 01. A negative int32 is
  // sign-extended to 64 bits, hence ten varint bytes.
  return tag + MinusOne(0).substr(1);
}

TEST(Kelvo2UtteranceRecordsTest, GoldenWireForms) {
  // Output follows field numbers, not the order of the text. Varints carry seven bits per byte,
  // low group first: 16000 is 80 7D, since 125 * 128 = 16000, and 300 is AC 02, since 44 + 2 * 128
  // = 300. Repeated floats differ by field: `durations` is packed, with one tag, the length 8 and
  // two floats, while `aligner_state_boundaries` repeats the tag 4D before each float. Changing a
  // packing option would alter these bytes though the values stay the same. Empty strings and
  // submessages that are set still cost a tag and a zero length.
  const GoldenCase kCases[] = {
      {"zovoru.kelvo.UtteranceP", "", ""},
      {"zovoru.kelvo.Token", "", ""},
      // Written in number order: `variant` (30) after `concept` (29).
      {"zovoru.kelvo.Token",
       "wordid: 'w' variant: 'v' phrase_break: true concept: 'c'",
       Bytes({0x42, 0x01, 0x77, 0x48, 0x01, 0xEA, 0x01, 0x01, 0x63, 0xF2, 0x01,
              0x01, 0x76})},
      {"zovoru.kelvo.Token", "decimal {} concise_emoji: true",
       Bytes({0x82, 0x01, 0x00, 0x88, 0x03, 0x01})},
      {"zovoru.kelvo.Token", "syntax {}", Bytes({0xBA, 0x02, 0x00})},
      {"zovoru.kelvo.Word", "syntax {}", Bytes({0x4A, 0x00})},
      {"zovoru.kelvo.Word", "id: 'sil' type: WORD pause_length: 0.25",
       Bytes({0x22, 0x03, 0x73, 0x69, 0x6C, 0x30, 0x01, 0x5D, 0x00, 0x00, 0x80,
              0x3E})},
      {"zovoru.kelvo.Word", "pitch_accent: 2 pitch_accent_phrase_start: true",
       Bytes({0x98, 0x01, 0x02, 0xA0, 0x01, 0x01})},
      {"zovoru.kelvo.Word", "lm_score { unigram: -2.5 }",
       Bytes({0x8A, 0x01, 0x05, 0x15, 0x00, 0x00, 0x20, 0xC0})},
      {"zovoru.kelvo.Word", "rated_prominence: 1",
       Bytes({0xB5, 0x01, 0x00, 0x00, 0x80, 0x3F})},
      {"zovoru.kelvo.WordSequence", "word {} word {}",
       Bytes({0x0A, 0x00, 0x0A, 0x00})},
      {"zovoru.kelvo.Words", "words {} words {}",
       Bytes({0x0A, 0x00, 0x0A, 0x00})},
      {"zovoru.kelvo.DependencyData", "offset_from_head: -1", MinusOne(0x20)},
      {"zovoru.kelvo.Syntax", "dependency_data { head: 5 }",
       Bytes({0x6A, 0x02, 0x08, 0x05})},
      {"zovoru.kelvo.Syllable", "stress: -1", MinusOne(0x50)},
      {"zovoru.kelvo.Syllable", "tone: 1", Bytes({0x58, 0x01})},
      {"zovoru.kelvo.Syllable", "supra_segmental_model_name: 'x'",
       Bytes({0xC2, 0x3E, 0x01, 0x78})},
      {"zovoru.kelvo.Syllable",
       "DEPRECATED_supra_segmental_slam_values: [1, 0.5]",
       Bytes(
           {0xCA, 0x3E, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.Syllable", "contours { position: END value: 0.5 }",
       Bytes({0xD2, 0x3E, 0x07, 0x08, 0x01, 0x15, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.Syllable", "japanese_linguistic_features {}",
       Bytes({0xDA, 0x3E, 0x00})},
      {"zovoru.kelvo.Phoneme",
       "parent: 3 name: 'a' vowel: true start: 0.5 end: 1",
       Bytes({0x08, 0x03, 0x22, 0x01, 0x61, 0x28, 0x01, 0x35, 0x00, 0x00, 0x00,
              0x3F, 0x3D, 0x00, 0x00, 0x80, 0x3F})},
      {"zovoru.kelvo.Phoneme", "aligner_state_boundaries: [0.25, 0.75]",
       Bytes({0x4D, 0x00, 0x00, 0x80, 0x3E, 0x4D, 0x00, 0x00, 0x40, 0x3F})},
      {"zovoru.kelvo.PhoneStats", "abszdur: 1",
       Bytes({0x0D, 0x00, 0x00, 0x80, 0x3F})},
      {"zovoru.kelvo.UtteranceStats", "sent_score_idx: 300 sent_short_segs: 0",
       Bytes({0x10, 0xAC, 0x02, 0x18, 0x00})},
      {"zovoru.kelvo.Specification", "parent: 2 name: 'a' start: 0.5",
       Bytes({0x08, 0x02, 0x52, 0x01, 0x61, 0x5D, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.Specification", "best_unit: -1",
       MinusOneAfter(Bytes({0xA0, 0x01}))},
      {"zovoru.kelvo.Specification", "durations: [1, 2]",
       Bytes(
           {0xF2, 0x01, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40})},
      // `f` (9) and `filename` (22) are written in number order.
      {"zovoru.kelvo.Specification",
       "name: 'a' f {} target_cost: 0 filename: 'b' num_pm_to_mid: 1 "
       "kelvo1_diagnostics: ''",
       Bytes({0x4A, 0x00, 0x52, 0x01, 0x61, 0x80, 0x01, 0x01, 0xB2, 0x01, 0x01,
              0x62, 0xBD, 0x01, 0x00, 0x00, 0x00, 0x00, 0x8A, 0x02, 0x00})},
      {"zovoru.kelvo.Gaussian", "diagonal: false", Bytes({0x18, 0x00})},
      {"zovoru.kelvo.Gaussian", "diagonal: true", Bytes({0x18, 0x01})},
      {"zovoru.kelvo.Gaussian", "means: [1, 0.5]",
       Bytes({0x22, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.ProbabilityDistribution",
       "log_f0_gaussians {} voicing_posterior: 0.5 amplitude_gaussians {}",
       Bytes({0x22, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x3F, 0x32, 0x00})},
      {"zovoru.kelvo.Frame", "parent: 3 vocoder_inputs {}",
       Bytes({0x08, 0x03, 0x5A, 0x00})},
      {"zovoru.kelvo.FrameStreamSpec", "", ""},
      {"zovoru.kelvo.FrameStreamSpec", "sample_rate: 16000",
       Bytes({0x38, 0x80, 0x7D})},
      {"zovoru.kelvo.FrameStreamSpec", "frequency_warping: 0.42",
       Bytes({0x45, 0x3D, 0x0A, 0xD7, 0x3E})},
      {"zovoru.kelvo.Window", "coefficients: [1, 0.5]",
       Bytes({0x0A, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
  };
  for (const GoldenCase& c : kCases) ExpectGolden(c);
}

TEST(Kelvo2UtteranceRecordsTest, UnknownValuesAndAlternativeEncodings) {
  // Known fields are written first and unknown ones after them, whatever their numbers: in
  // `Token`, field 49 (88 03) precedes the unknown field 33 (88 02). Unknown fields keep their
  // order of arrival, so 2001 stays ahead of 1000 in `Specification`. Float lists accept packed
  // and single entries, even mixed, and leave in the form the schema declares. A submessage that
  // occurs twice is merged: for `stats`, two bodies of 5 bytes become one of 10. Within merged
  // `vocoder_inputs`, the float lists are joined, giving 2 + 2 + 8 = 12 bytes, the length 0C.
  const ReadBackCase kCases[] = {
      {"zovoru.kelvo.UtteranceP", Bytes({0x48, 0x01, 0x08, 0x02}), "",
       Bytes({0x08, 0x02, 0x48, 0x01})},
      // An extension number that nothing declares.
      {"zovoru.kelvo.UtteranceP", Bytes({0xC0, 0x3E, 0x05, 0x08, 0x02}), "",
       Bytes({0x08, 0x02, 0xC0, 0x3E, 0x05})},
      {"zovoru.kelvo.Token", Bytes({0x38, 0x07}), "type", Bytes({0x38, 0x07})},
      {"zovoru.kelvo.Token", Bytes({0xB0, 0x02, 0x04}), "pause_length",
       Bytes({0xB0, 0x02, 0x04})},
      {"zovoru.kelvo.Token", Bytes({0x88, 0x02, 0x01, 0x88, 0x03, 0x01}), "",
       Bytes({0x88, 0x03, 0x01, 0x88, 0x02, 0x01})},
      {"zovoru.kelvo.Word", Bytes({0x30, 0x02}), "type", Bytes({0x30, 0x02})},
      {"zovoru.kelvo.Word", Bytes({0x50, 0x10}), "lexical_syntax",
       Bytes({0x50, 0x10})},
      {"zovoru.kelvo.LmScore", Bytes({0x08, 0x02}), "type",
       Bytes({0x08, 0x02})},
      {"zovoru.kelvo.Syntax", Bytes({0x1A, 0x01, 0x78, 0x70, 0x00}), "",
       Bytes({0x70, 0x00, 0x1A, 0x01, 0x78})},
      {"zovoru.kelvo.Syllable", Bytes({0x20, 0x07, 0xDA, 0x3E, 0x00}),
       "contour_start", Bytes({0xDA, 0x3E, 0x00, 0x20, 0x07})},
      {"zovoru.kelvo.Syllable",
       Bytes({0xCD, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0xCA, 0x3E, 0x04, 0x00, 0x00,
              0x00, 0x3F}),
       "",
       Bytes(
           {0xCA, 0x3E, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.Phoneme",
       Bytes({0x4A, 0x08, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F}), "",
       Bytes({0x4D, 0x00, 0x00, 0x80, 0x3E, 0x4D, 0x00, 0x00, 0x40, 0x3F})},
      {"zovoru.kelvo.Phoneme", Bytes({0xC0, 0x3E, 0x05, 0x28, 0x01}), "",
       Bytes({0x28, 0x01, 0xC0, 0x3E, 0x05})},
      {"zovoru.kelvo.Phoneme",
       Bytes({0x42, 0x05, 0x0D, 0x00, 0x00, 0x80, 0x3F, 0x42, 0x05, 0x25, 0x00,
              0x00, 0x00, 0x40}),
       "",
       Bytes({0x42, 0x0A, 0x0D, 0x00, 0x00, 0x80, 0x3F, 0x25, 0x00, 0x00, 0x00,
              0x40})},
      {"zovoru.kelvo.Specification",
       Bytes({0xF5, 0x01, 0x00, 0x00, 0x80, 0x3F, 0xF2, 0x01, 0x04, 0x00, 0x00,
              0x00, 0x40}),
       "",
       Bytes(
           {0xF2, 0x01, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40})},
      // Inside the extension range (1000) and beyond it (2001).
      {"zovoru.kelvo.Specification",
       Bytes({0x88, 0x7D, 0x07, 0xC0, 0x3E, 0x07, 0x8A, 0x02, 0x00}), "",
       Bytes({0x8A, 0x02, 0x00, 0x88, 0x7D, 0x07, 0xC0, 0x3E, 0x07})},
      {"zovoru.kelvo.Gaussian",
       Bytes(
           {0x25, 0x00, 0x00, 0x80, 0x3F, 0x22, 0x04, 0x00, 0x00, 0x00, 0x3F}),
       "", Bytes({0x22, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      {"zovoru.kelvo.Window",
       Bytes(
           {0x0A, 0x04, 0x00, 0x00, 0x80, 0x3F, 0x0D, 0x00, 0x00, 0x00, 0x3F}),
       "", Bytes({0x0A, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})},
      // Two occurrences of `vocoder_inputs` merge.
      {"zovoru.kelvo.Frame",
       Bytes({0x5A, 0x08, 0x08, 0x01, 0x32, 0x04, 0x00, 0x00, 0x80, 0x3F, 0x5A,
              0x06, 0x32, 0x04, 0x00, 0x00, 0x00, 0x40}),
       "",
       Bytes({0x5A, 0x0C, 0x08, 0x01, 0x32, 0x08, 0x00, 0x00, 0x80, 0x3F, 0x00,
              0x00, 0x00, 0x40})},
  };
  for (const ReadBackCase& c : kCases) ExpectReadBack(c);
}

TEST(Kelvo2UtteranceRecordsTest, MalformedPackedRunsFail) {
  // The first byte is the length, 6, and six bytes do follow, so the input isn't cut short. The
  // run holds one whole float, 1.0, and two bytes left over; a packed float run must be a multiple
  // of 4 bytes long. Each call below puts a length-delimited tag in front.
  const std::string kSixBytes = Bytes({0x06, 0, 0, 0x80, 0x3F, 0, 0});
  ExpectParseFails("zovoru.kelvo.Syllable", Bytes({0xCA, 0x3E}) + kSixBytes);
  // This field is written unpacked, yet parsers accept the packed form for it too, so the same
  // length rule applies.
  ExpectParseFails("zovoru.kelvo.Phoneme", Bytes({0x4A}) + kSixBytes);
  ExpectParseFails("zovoru.kelvo.Specification",
                   Bytes({0xF2, 0x01}) + kSixBytes);
  ExpectParseFails("zovoru.kelvo.Gaussian", Bytes({0x2A}) + kSixBytes);
  ExpectParseFails("zovoru.kelvo.Window", Bytes({0x0A}) + kSixBytes);
}

TEST(Kelvo2UtteranceRecordsTest, DefaultsOfNewAndClearedRecords) {
  Token token;
  // PUNCT is not the default, so the reads after `Clear` can't pass merely because the field was
  // never changed.
  token.set_type(Token::PUNCT);
  token.Clear();
  EXPECT_FALSE(token.has_type());
  EXPECT_EQ(token.type(), Token::WORD);
  EXPECT_EQ(token.pause_length(), Token::PAUSE_NONE);

  const Word word;
  EXPECT_EQ(word.type(), Word::WORD);
  // The number is checked besides the name: this enum's default is 1, not 0, so a reader that
  // assumes zero for an absent type would be wrong.
  EXPECT_EQ(word.type(), 1);
  EXPECT_FALSE(word.variant_forced());
  EXPECT_EQ(word.lexical_syntax(),
            zovoru::tts::LexiconProto::Entry::UNSPECIFIED);
  EXPECT_EQ(word.lm_score().type(), LmScore::PRODLM);
  // 2 is a gap in the enum. That is why the bytes 30 02 in the read-back table are kept as an
  // unknown field and not as a word type.
  EXPECT_FALSE(Word_Type_IsValid(2));

  Gaussian gaussian;
  // The default is true, so false has to be set first; clearing must bring back the declared
  // default and not simply zero the memory.
  gaussian.set_diagonal(false);
  gaussian.Clear();
  EXPECT_TRUE(gaussian.diagonal());

  const FrameStreamSpec spec;
  EXPECT_EQ(spec.sample_rate(), 16000u);
  // The nearest float to 0.42, given as bits. Read low byte first it is 3D 0A D7 3E, the same four
  // bytes that follow the tag 45 in the golden table.
  EXPECT_EQ(FloatBits(spec.frequency_warping()), 0x3ED70A3Du);
  // A getter returns 16000 although nothing is set, so code that must tell a chosen rate from the
  // default has to ask for presence. An explicit 16000 is still written, as the golden table
  // shows.
  EXPECT_FALSE(spec.has_sample_rate());

  const Syllable syllable;
  EXPECT_EQ(syllable.stress(), 0);
  EXPECT_EQ(syllable.contour_extreme(), Syllable::UNVOICED_EXTREME);
  // The wire carries an enum's number, not its name, so renumbering would change the meaning of
  // stored records.
  EXPECT_EQ(Syllable::NOEXTREME, 2);
  // The submessage is not set; its accessor yields a default instance, so the chained read gives 0
  // without a prior check.
  EXPECT_EQ(syllable.japanese_linguistic_features()
                .number_of_preceding_morae_in_pitch_accent_phrase(),
            0);
  EXPECT_EQ(Phoneme().stats().score(), 0.0f);
  EXPECT_EQ(Specification().f().float_features_size(), 0);
}

TEST(Kelvo2UtteranceRecordsTest, RequiredFieldsDecideCompleteness) {
  FrameStreamSpec spec;
  // An empty spec is complete: required fields inside a submessage count only once that submessage
  // is present.
  EXPECT_TRUE(spec.IsInitialized());
  // The mutable accessor creates the submessage even though its result is unused. From here on its
  // required `dimensionality` is demanded, and the error string names it by its path from the
  // outer message.
  spec.mutable_voicing_spec();
  EXPECT_FALSE(spec.IsInitialized());
  EXPECT_EQ(spec.InitializationErrorString(), "voicing_spec.dimensionality");
  // Zero is enough, because completeness depends on the field being set and not on its value.
  spec.mutable_voicing_spec()->set_dimensionality(0);
  EXPECT_TRUE(spec.IsInitialized());
  // The retired stream descriptions count too.
  TextFormat::Parser partial;
  // Without this setting, the merge below would itself return false for the missing required
  // field, and the incomplete spec could not be built from text.
  partial.AllowPartialMessage(true);
  // Merging, unlike parsing, keeps what `spec` already holds. Its voicing part stays complete, so
  // the new empty submessage is what makes the whole incomplete.
  ASSERT_TRUE(partial.MergeFromString("band_aperiodicity_spec {}", &spec));
  EXPECT_FALSE(spec.IsInitialized());

  // Both inputs are well formed, a tag with a zero length: 32 is field 6 and 12 is field 2. The
  // parse has to fail over the contents of the empty submessage, not over the encoding.
  ExpectParseFails("zovoru.kelvo.FrameStreamSpec", Bytes({0x32, 0x00}));
  ExpectParseFails("zovoru.kelvo.ZovoruParamSpec", Bytes({0x12, 0x00}));

  // A voice modification pair without its value makes the word incomplete.
  Word word;
  ASSERT_TRUE(TextFormat::ParseFromString("id: 'a'", &word));
  // Setters never check completeness, so a half-filled pair can be built here; the gap shows only
  // when `IsInitialized` walks down from the word.
  word.mutable_voice_mod()->add_f0_target()->set_t(1);
  EXPECT_FALSE(word.IsInitialized());
  Words words;
  *words.add_words() = word;
  // The check also descends into repeated entries, so one incomplete word is enough to make the
  // whole list incomplete.
  EXPECT_FALSE(words.IsInitialized());
  // Removing the submessage removes its requirements too. `words` holds its own copy from the
  // assignment above, so this repairs `word` alone.
  word.clear_voice_mod();
  EXPECT_TRUE(word.IsInitialized());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
