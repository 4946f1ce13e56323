// Wire and text forms of the utterance records: the byte layouts other
// programs and stored utterances depend on, declared defaults, enum aliases
// and negative values, closed-enum handling of unknown numbers, extensions.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo2/arch/token.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/tts/engine/unit_selection/voice/unit.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"
#include "zovoru/tts/engine/utterance/links.pb.h"
#include "zovoru/tts/engine/utterance/lm_score.pb.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"
#include "zovoru/tts/engine/utterance/phoneme.pb.h"
#include "zovoru/tts/engine/utterance/playback_data.pb.h"
#include "zovoru/tts/engine/utterance/script_line.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/statistical_concatenative_specification_data.pb.h"
#include "zovoru/tts/engine/utterance/syllable.pb.h"
#include "zovoru/tts/engine/utterance/text_normalization_data.pb.h"
#include "zovoru/tts/engine/utterance/timing_info.pb.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/unit_selection_data.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/engine/utterance/voice_building_data.pb.h"
#include "zovoru/tts/engine/utterance/word.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::TextFormat;
using ::google::protobuf::util::MessageDifferencer;

// "08 01 1A" -> the three bytes.
std::string Bytes(const std::string& hex) {
  // Digits gather in value four bits at a time and a byte goes out at every second one, so "1A"
  // gives 1, then 1 * 16 + 10 = 26. Spaces are skipped wherever they stand. A lone last digit is
  // dropped without an error, and characters that are not hex digits are not rejected, so the
  // tables must hold well-formed pairs.
  std::string out;
  int nibbles = 0;
  int value = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    // Setting bit 0x20 turns an upper-case letter into lower case, so both cases of A to F are
    // accepted. The digits '0' to '9' sort below the letters, which is why one comparison
    // separates them.
    value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      // Both must restart together, or the high bits of this byte would leak into the next one.
      nibbles = value = 0;
    }
  }
  return out;
}

// The reverse of Bytes, with upper-case digits and single spaces. The tests pass expected strings
// through Bytes and then Hex, so spacing and letter case in a table do not matter, and a mismatch
// prints as readable bytes.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because plain char may be signed: a byte such as 0xFF would then
  // be negative and b >> 4 would index before the start of kDigits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// A record built through the generated setters and its exact wire form.
struct Golden {
  const char* name;
  // Each call builds a fresh record that the caller owns, so the table holds recipes and not live
  // messages.
  std::function<std::unique_ptr<Message>()> make;
  const char* hex;
};

// T appears only inside the std::function parameter, where a lambda cannot deduce it, so callers
// name it: Make<Phoneme>(...). The result hides the concrete type, which lets one table hold
// records of different messages.
template <typename T>
std::function<std::unique_ptr<Message>()> Make(std::function<void(T*)> fill) {
  // fill is captured by copy because the returned function outlives the parameter.
  return [fill] {
    auto m = std::make_unique<T>();
    fill(m.get());
    return std::unique_ptr<Message>(std::move(m));
  };
}

using AcousticFrame = ParametricSynthesisOutput::AcousticFrame;
using VocoderParam = AcousticFrame::VocoderParam;
using SelectedUnit = UnitSelectionOutput::SelectedUnit;
using CostComponent = SelectedUnit::CostComponent;

const std::vector<Golden>& GoldenRecords() {
  // Built on the first call and deliberately not deleted, so no destructor runs at program exit.
  // In the entries, calling a mutable_ accessor is enough to make a submessage present: it is
  // written as a tag and a zero length, as in "0A 00", while an untouched record gives no bytes.
  static const auto* kRecords = new std::vector<Golden>{
      {"empty specification", Make<Specification>([](Specification*) {}), ""},
      {"packed durations", Make<Specification>([](Specification* s) {
         // The tag 22 is field 4 with wire type 2, so both floats share one tag and one length of
         // 8. Floats are little-endian: 0.1f is 0x3DCCCCCD and appears as CD CC CC 3D.
         s->add_durations(0.1f);
         s->add_durations(0.2f);
       }),
       "22 08 CD CC CC 3D CD CC 4C 3E"},
      {"vocoder parameters", Make<VocoderParam>([](VocoderParam* p) {
         // Fields 1 and 2 are a varint and a fixed 32-bit float (tags 08 and 15). The two lists
         // are packed under tags 1A and 22, with lengths 8 and 4 for two floats and one.
         p->set_voiced(true);
         p->set_log_f0(4.6051702f);
         p->add_amplitude(1.0f);
         p->add_amplitude(-0.5f);
         p->add_aperiodicity(-20.0f);
       }),
       "08 01 15 8E 5D 93 40 1A 08 00 00 80 3F 00 00 00 BF 22 04 00 00 A0 C1"},
      {"pitch marks and voicing unpacked",
       Make<ParametricSynthesisOutput>([](ParametricSynthesisOutput* o) {
         // An unpacked list repeats its tag for each element: 18 for field 3, 20 for field 4. 79
         // fits in one byte, while 159 needs two, 9F 01. The false element is still written as 20
         // 00, since dropping it would shorten the list.
         o->add_pitchmark(79);
         o->add_pitchmark(159);
         o->add_voicing(true);
         o->add_voicing(false);
       }),
       "18 4F 18 9F 01 20 01 20 00"},
      {"empty parametric data",
       Make<ParametricSynthesisData>([](ParametricSynthesisData*) {}), ""},
      {"empty parametric input",
       Make<ParametricSynthesisData>(
           [](ParametricSynthesisData* d) { d->mutable_input(); }),
       "0A 00"},
      {"cost component", Make<CostComponent>([](CostComponent* c) {
         // JOIN has the number 5, hence 08 05. The costs are unpacked, so the tag 15 comes before
         // each float.
         c->set_name(JOIN);
         c->add_cost(1.5f);
         c->add_cost(2.5f);
       }),
       "08 05 15 00 00 C0 3F 15 00 00 20 40"},
      {"selected unit timing", Make<SelectedUnit>([](SelectedUnit* u) {
         // Setting the nested field also makes timing present. The outer 1A 05 wraps five bytes:
         // the tag 1D (field 3) and the four bytes of 0.5f. Start is unset and so takes no space.
         u->mutable_timing()->set_end_seconds(0.5f);
       }),
       "1A 05 1D 00 00 00 3F"},
      {"timing start and end", Make<TimingInfo>([](TimingInfo* t) {
         // Start is field 1 (tag 0D) and end is field 3 (tag 1D); number 2 is not used by either.
         t->set_start_seconds(0.5f);
         t->set_end_seconds(1.0f);
       }),
       "0D 00 00 00 3F 1D 00 00 80 3F"},
      {"aligner boundaries unpacked", Make<Phoneme>([](Phoneme* p) {
         // Field 7 as a fixed 32-bit value gives the tag 3D, which happens to equal the last byte
         // of 0.12f (8F C2 F5 3D). The second 3D in a row is the next element's tag.
         p->add_aligner_state_boundaries(0.12f);
         p->add_aligner_state_boundaries(0.15f);
       }),
       "3D 8F C2 F5 3D 3D 9A 99 19 3E"},
      {"acoustic features unpacked",
       Make<StatisticalConcatenativeSpecification::AcousticFrame>(
           [](StatisticalConcatenativeSpecification::AcousticFrame* f) {
             f->add_acoustic_feature(1.0f);
             f->add_acoustic_feature(2.0f);
           }),
       "0D 00 00 80 3F 0D 00 00 00 40"},
      {"empty statistical data",
       Make<StatisticalConcatenativeSpecificationData>(
           [](StatisticalConcatenativeSpecificationData*) {}),
       ""},
      {"explicit unspecified stress is a ten-byte varint",
       Make<Syllable>([](Syllable* s) { s->set_stress(UNSPECIFIED_STRESS); }),
       "18 FF FF FF FF FF FF FF FF FF 01"},
      {"unit with empty acoustics",
       Make<Unit>([](Unit* u) { u->mutable_acoustics(); }), "2A 00"},
      {"unsigned unit model id",
       Make<Unit>([](Unit* u) { u->set_model_id(4294967295u); }),
       "20 FF FF FF FF 0F"},
      {"largest utterance id", Make<Utterance>([](Utterance* u) {
         // A varint carries seven bits per byte, so 64 set bits need nine bytes of FF and a tenth
         // holding the one remaining bit.
         u->set_id(UINT64_C(18446744073709551615));
       }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"empty voice-building data in an utterance",
       Make<Utterance>([](Utterance* u) { u->mutable_voice_building_data(); }),
       "D2 0F 00"},
      {"unsigned aligner score", Make<AlignerScore>([](AlignerScore* a) {
         // As an unsigned 32-bit field this takes five bytes, four of seven bits and 0F for the
         // last four. A signed int32 field would hold -1 and take ten bytes, so the entry pins the
         // signedness.
         a->set_word_index(4294967295u);
       }),
       "10 FF FF FF FF 0F"},
  };
  return *kRecords;
}

// Each record is checked in both directions: the setters must produce the bytes, and the bytes
// must parse to an equal record. One direction alone would miss a field that is written and read
// under different rules.
TEST(UtteranceRecordsTest, GoldenWireForms) {
  for (const Golden& g : GoldenRecords()) {
    SCOPED_TRACE(g.name);
    std::unique_ptr<Message> built = g.make();
    EXPECT_EQ(Hex(built->SerializeAsString()), Hex(Bytes(g.hex)));
    std::unique_ptr<Message> parsed(built->New());
    // This parse also fails when a required field is missing, so a record added to the table must
    // be complete.
    ASSERT_TRUE(parsed->ParseFromString(Bytes(g.hex)));
    EXPECT_TRUE(MessageDifferencer::Equals(*parsed, *built))
        << parsed->DebugString();
  }
}

// Other encodings the parsers accept: each parses to the same record as the
// canonical form and is written back canonically.
struct Alternate {
  const char* name;
  // Points at a generated default instance, which lives as long as the program. It is used only as
  // a factory through New() and is not owned here.
  const Message* prototype;
  const char* canonical;
  const char* alternate;
};

TEST(UtteranceRecordsTest, AlternateEncodingsParseEqual) {
  // Parsers take a repeated scalar packed or unpacked, whichever way it is declared. In the pitch
  // mark case, 1A 03 4F 9F 01 is field 3 as three packed bytes holding 79 and 159. In the last
  // case field 2 occurs twice: the first score sets 5 and 9, the second holds only 7, and merging
  // leaves 7 and 9.
  const Alternate kCases[] = {
      {"amplitude one value per field", &VocoderParam::default_instance(),
       "1A 08 00 00 80 3F 00 00 00 BF", "1D 00 00 80 3F 1D 00 00 00 BF"},
      {"packed pitch marks and voicing",
       &ParametricSynthesisOutput::default_instance(),
       "18 4F 18 9F 01 20 01 20 00", "1A 03 4F 9F 01 22 02 01 00"},
      {"packed costs", &CostComponent::default_instance(),
       "08 05 15 00 00 C0 3F 15 00 00 20 40",
       "08 05 12 08 00 00 C0 3F 00 00 20 40"},
      {"packed aligner boundaries", &Phoneme::default_instance(),
       "3D 8F C2 F5 3D 3D 9A 99 19 3E", "3A 08 8F C2 F5 3D 9A 99 19 3E"},
      {"packed script-line properties", &ScriptLine::default_instance(),
       "10 03 10 64 10 03", "12 03 03 64 03"},
      {"second aligner score merges into the first",
       &VoiceBuildingData::default_instance(), "12 04 10 07 18 09",
       "12 04 10 05 18 09 12 02 10 07"},
  };
  for (const Alternate& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> canonical(c.prototype->New());
    std::unique_ptr<Message> alternate(c.prototype->New());
    ASSERT_TRUE(canonical->ParseFromString(Bytes(c.canonical)));
    ASSERT_TRUE(alternate->ParseFromString(Bytes(c.alternate)));
    EXPECT_TRUE(MessageDifferencer::Equals(*canonical, *alternate));
    // Equal records alone would not show which encoding the writer picks, so the bytes are
    // compared with the canonical form too.
    EXPECT_EQ(Hex(alternate->SerializeAsString()), Hex(Bytes(c.canonical)));
  }
}

// A number that is not a value of a closed enum leaves the field unset (or
// out of its list) and is written back from the unknown fields.
struct UnknownEnum {
  const char* name;
  const Message* prototype;
  // Looked up by name through reflection, so it must match the schema's spelling.
  const char* field;
  const char* input;
  int list_size;  // Size the repeated field keeps; -1 for a singular field.
  // Known values are written first and unknown ones after them, so this can be in a different
  // order from the input.
  const char* output;
};

TEST(UtteranceRecordsTest, UnknownEnumNumbersKeptAsUnknownFields) {
  // In the script-line case 11 and 99 are set aside and only 100 stays in the list, so its size is
  // 1 and 10 64 moves to the front. In the packed unit case 1 and 2 stay and are rewritten
  // unpacked, and 7 follows as a separate varint field, 30 07.
  const UnknownEnum kCases[] = {
      {"cost component name 11", &CostComponent::default_instance(), "name",
       "08 0B", -1, "08 0B"},
      {"playback status 3", &PlaybackData::default_instance(), "status",
       "08 03", -1, "08 03"},
      {"syllable stress 9", &Syllable::default_instance(), "stress", "18 09",
       -1, "18 09"},
      {"syllable tone 2", &Syllable::default_instance(), "tone", "20 02", -1,
       "20 02"},
      {"word type 2", &Word::default_instance(), "type", "10 02", -1, "10 02"},
      {"word type 5", &Word::default_instance(), "type", "10 05", -1, "10 05"},
      {"token type 0", &Token::default_instance(), "type", "28 00", -1,
       "28 00"},
      {"streaming state 6", &StreamingInfo::default_instance(), "state",
       "08 06", -1, "08 06"},
      {"lm score type 2", &LmScore::default_instance(), "type", "08 02", -1,
       "08 02"},
      {"script-line properties 11, 99 and 100", &ScriptLine::default_instance(),
       "property", "10 0B 10 63 10 64", 1, "10 64 10 0B 10 63"},
      {"packed unit properties 1, 7, 2", &Unit::default_instance(),
       "properties", "32 03 01 07 02", 2, "30 01 30 02 30 07"},
      {"compound stress position 3", &PhonologyDefinitions::default_instance(),
       "compound_stress_position", "D0 01 03", -1, "D0 01 03"},
  };
  for (const UnknownEnum& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> m(c.prototype->New());
    // The partial calls skip the required-field check, which PhonologyDefinitions would fail
    // because this input sets none of its required strings.
    ASSERT_TRUE(m->ParsePartialFromString(Bytes(c.input)));
    const FieldDescriptor* field = m->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    if (c.list_size < 0) {
      // Both halves matter: the field must count as absent, and its getter must fall back to the
      // declared default instead of exposing the unknown number.
      EXPECT_FALSE(m->GetReflection()->HasField(*m, field));
      EXPECT_EQ(m->GetReflection()->GetEnum(*m, field),
                field->default_value_enum());
    } else {
      EXPECT_EQ(m->GetReflection()->FieldSize(*m, field), c.list_size);
    }
    EXPECT_EQ(Hex(m->SerializePartialAsString()), Hex(Bytes(c.output)));
  }
}

TEST(UtteranceRecordsTest, DefaultsOfUnsetFields) {
  LmScore lm;
  // Reading an unset field returns its default without making the field present, which is why the
  // has_ check follows the read.
  EXPECT_EQ(lm.type(), LmScore::PRODLM);
  EXPECT_FALSE(lm.has_type());

  Syllable syllable;
  EXPECT_EQ(syllable.stress(), UNSPECIFIED_STRESS);
  EXPECT_EQ(syllable.tone(), UNSPECIFIED_TONE);
  EXPECT_EQ(syllable.contour_start(), Syllable::UNVOICED_START);
  // Values other than the defaults are set first, so that Clear() has something to undo. It must
  // return to the declared -1 and not to zero, which is a different stress value.
  syllable.set_stress(PRIMARY);
  syllable.set_tone(HIGH_TONE);
  syllable.Clear();
  EXPECT_EQ(syllable.stress(), -1);
  EXPECT_EQ(syllable.tone(), -1);
  EXPECT_FALSE(syllable.has_stress());

  Token token;
  EXPECT_EQ(token.type(), Token::WORD);
  EXPECT_EQ(token.pause_length(), Token::PAUSE_NONE);
  EXPECT_FALSE(token.has_type());

  Word word;
  EXPECT_EQ(word.type(), Word::WORD);
  EXPECT_EQ(word.short_pause_status(), Word::MAYBE_SHORT_PAUSE);
  // Defaults are not written, so a reader with a different declared default would see a different
  // value for the same empty bytes.
  EXPECT_EQ(word.SerializeAsString(), "");

  PhonologyDefinitions phonology;
  EXPECT_EQ(phonology.max_onset_order(), 3);
  EXPECT_EQ(phonology.max_coda_order(), 4);
  EXPECT_TRUE(phonology.single_primary_stress_required());
  EXPECT_EQ(phonology.compound_stress_position(),
            PhonologyDefinitions::STRESS_FIRST_WORD);
  phonology.set_max_onset_order(7);
  phonology.set_single_primary_stress_required(false);
  phonology.Clear();
  EXPECT_EQ(phonology.max_onset_order(), 3);
  EXPECT_TRUE(phonology.single_primary_stress_required());
  // The partial form is needed since the required strings are unset here.
  EXPECT_EQ(phonology.SerializePartialAsString(), "");

  Rhyme rhyme;
  EXPECT_TRUE(rhyme.ignore_syllabification());
  rhyme.set_ignore_syllabification(false);
  rhyme.Clear();
  EXPECT_TRUE(rhyme.ignore_syllabification());

  // Defaults that equal the implicit ones are still declared in the schema,
  // so reflection reports them.
  const auto* phoneme_def = PhonemeDefinition::descriptor();
  EXPECT_TRUE(phoneme_def->FindFieldByName("archi")->has_default_value());
  EXPECT_TRUE(
      phoneme_def->FindFieldByName("syllabic_consonant")->has_default_value());
  // The contrast case: without a declaration, reflection reports no default, even though the
  // getter would still return a value.
  EXPECT_FALSE(phoneme_def->FindFieldByName("vowel")->has_default_value());
}

TEST(UtteranceRecordsTest, StressAliasesAndNegativeEnumValues) {
  // Any alias parses; a number prints under the first name declared for it.
  const struct {
    // Name to parse, the number it must give, and the name printed for that number. Reordering
    // aliases in the schema keeps the number and the wire form but changes the printed name.
    const char* in;
    int number;
    const char* printed;
  } kAliases[] = {
      {"DA_PRIMARY_STOD", 3, "CMN_LOW_DIPPING_TONE"},
      {"CMN_LOW_DIPPING_TONE", 3, "CMN_LOW_DIPPING_TONE"},
      {"SV_UNSTRESSED", 4, "CMN_HIGH_FALLING_TONE"},
      {"YUE_LOW_TONE", 6, "YUE_LOW_TONE"},
      {"TH_MID_TONE", 0, "UNSTRESSED"},
      {"ET_PRIMARY_LONG", 1, "PRIMARY"},
      {"YUE_EN_SECONDARY_STRESS", 8, "YUE_EN_SECONDARY_STRESS"},
      {"UNSPECIFIED_STRESS", -1, "UNSPECIFIED_STRESS"},
  };
  for (const auto& a : kAliases) {
    SCOPED_TRACE(a.in);
    Syllable s;
    ASSERT_TRUE(
        TextFormat::ParseFromString(std::string("stress: ") + a.in, &s));
    EXPECT_EQ(s.stress(), a.number);
    std::string text;
    TextFormat::PrintToString(s, &text);
    EXPECT_EQ(text, std::string("stress: ") + a.printed + "\n");
  }

  // The range runs past both ends of the first three enums, so their limits are tested from each
  // side. The cost component names end at 10, the last value tried; 11 is covered by the
  // unknown-number table.
  for (int v = -3; v <= 10; ++v) {
    EXPECT_EQ(Stress_IsValid(v), v >= -1 && v <= 8) << v;
    EXPECT_EQ(Tone_IsValid(v), v >= -1 && v <= 1) << v;
    EXPECT_EQ(Specification_Type_IsValid(v), v >= -1 && v <= 2) << v;
    EXPECT_EQ(UnitSelectionCostComponentName_IsValid(v), v >= 0 && v <= 10)
        << v;
  }
  // This enum has gaps: 100 is valid though 11 and 99 are not, so a simple range check could not
  // stand in for the generated function.
  EXPECT_FALSE(ScriptLine_Property_IsValid(11));
  EXPECT_FALSE(ScriptLine_Property_IsValid(99));
  EXPECT_TRUE(ScriptLine_Property_IsValid(100));
  EXPECT_EQ(Specification::NONE, -1);
  EXPECT_EQ(Specification_Type_Name(Specification::NONE), "NONE");
}

TEST(UtteranceRecordsTest, TextFormsUseFieldNames) {
  Links links;
  links.set_own_index(4);
  links.set_parent(1);
  std::string text;
  TextFormat::PrintToString(links, &text);
  // Each set field is printed on its own line with a closing newline, and links appear as plain
  // integers.
  EXPECT_EQ(text, "own_index: 4\nparent: 1\n");

  // The grammars exchange tokens in this form.
  Token token;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "name: \"12\" type: SEMIOTIC_CLASS pause_length: PAUSE_MEDIUM "
      "start_index: 0 end_index: 1 phrase_break: true",
      &token));
  EXPECT_EQ(token.type(), Token::SEMIOTIC_CLASS);
  EXPECT_EQ(token.end_index(), 1u);

  // Field 8, declared between fields 2 and 3, survives both forms.
  Specification target;
  target.set_name("a-b");
  target.set_fallback_name("a-x");
  Specification back;
  // The test covers the binary form first and the text form next. Printing replaces what text
  // held, and parsing clears back before filling it, so nothing left from the first round can make
  // the second one pass.
  ASSERT_TRUE(back.ParseFromString(target.SerializeAsString()));
  EXPECT_EQ(back.fallback_name(), "a-x");
  TextFormat::PrintToString(target, &text);
  ASSERT_TRUE(TextFormat::ParseFromString(text, &back));
  EXPECT_TRUE(MessageDifferencer::Equals(target, back));
}

// The records keep the declaration order of their fields where it differs
// from the numbering; reflection and the converters see that order.
TEST(UtteranceRecordsTest, DeclarationOrderDiffersFromNumbering) {
  const struct {
    const ::google::protobuf::Descriptor* descriptor;
    std::vector<int> numbers;
  } kOrders[] = {
      {Phoneme::descriptor(), {1, 2, 3, 4, 5, 8, 9, 6, 7}},
      {Specification::descriptor(), {1, 2, 8, 3, 4, 5, 6, 7}},
  };
  for (const auto& o : kOrders) {
    std::vector<int> numbers;
    for (int i = 0; i < o.descriptor->field_count(); ++i) {
      // field(i) counts in declaration order, while number() is the wire number. Phoneme therefore
      // yields 8 and 9 before 6 and 7.
      numbers.push_back(o.descriptor->field(i)->number());
    }
    EXPECT_EQ(numbers, o.numbers) << o.descriptor->full_name();
  }
}

// The varint form of `value`.
std::string Varint(uint64_t value) {
  // Seven bits go out at a time, lowest first, with the high bit set while more follow: 300
  // becomes AC 02. The do-while makes zero give one byte instead of an empty string.
  std::string out;
  do {
    out.push_back(
        static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0)));
    value >>= 7;
  } while (value != 0);
  return out;
}

// One field of number `number` in each of the wire types.
std::vector<std::string> FieldsOfEveryWireType(uint32_t number) {
  // A tag is the field number shifted left by three with the wire type in the low bits. Field 1000
  // as a varint is 8000, written C0 3E.
  const auto tag = [number](int wire_type) {
    return Varint(static_cast<uint64_t>(number) << 3 | wire_type);
  };
  // Wire types 3 and 4 are the start and end of a group, so they form one entry, and both tags
  // must carry the same number. Type 2 appears twice, with content and empty, which gives six
  // encodings in all.
  return {
      tag(0) + Varint(300),
      tag(1) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
      tag(2) + Varint(3) + "abc",
      tag(2) + Varint(0),
      tag(3) + Bytes("08 01") + tag(4),
      tag(5) + std::string("\x01\x02\x03\x04", 4),
  };
}

// Nothing extends the utterance or either token record: data under a
// number that the record does not declare (at and above 1000 for the
// utterance, 54 on the pipeline's token, 50 and above on the Kelvo2 token)
// parses, whatever its wire type, is kept as an unknown field and is written
// back after the known fields, with every schema of the system linked.
TEST(UtteranceRecordsTest, UndeclaredNumbersAreKeptAsUnknownFields) {
  for (const Descriptor* type : {Utterance::descriptor(), Token::descriptor(),
                                 zovoru::kelvo::Token::descriptor()}) {
    std::vector<const FieldDescriptor*> extensions;
    // The generated pool knows only the schemas linked into this binary, so the result depends on
    // what the test links.
    google::protobuf::DescriptorPool::generated_pool()->FindAllExtensions(
        type, &extensions);
    EXPECT_TRUE(extensions.empty()) << type->full_name();
  }
  const struct {
    const char* type;
    // It must be in canonical form, because the output is compared with these very bytes. The
    // three are field 1 with 7, field 4 with "a", and field 49 with 1.
    std::string known;  // a known field, written first
    std::vector<uint32_t> numbers;
  } kCases[] = {
      {"zovoru.tts.Utterance",
       Bytes("08 07"),
       {1000, 1100, 1101, 5000, FieldDescriptor::kMaxNumber}},
      {"zovoru.tts.Token", Bytes("22 01 61"), {15, 54, 55, 1100}},
      {"zovoru.kelvo.Token", Bytes("88 03 01"), {31, 50, 51, 54, 1100}},
  };
  for (const auto& c : kCases) {
    for (const uint32_t number : c.numbers) {
      for (const std::string& field : FieldsOfEveryWireType(number)) {
        SCOPED_TRACE(std::string(c.type) + " " + Hex(field));
        const Descriptor* type =
            google::protobuf::DescriptorPool::generated_pool()
                ->FindMessageTypeByName(c.type);
        ASSERT_NE(type, nullptr);
        std::unique_ptr<Message> record(
            google::protobuf::MessageFactory::generated_factory()
                ->GetPrototype(type)
                ->New());
        // The undeclared field is placed before the known one, so the expected output of known
        // bytes first proves that the writer reorders them and does not echo the input.
        ASSERT_TRUE(record->ParseFromString(field + c.known));
        // A group counts as one unknown field, whatever it contains, so the count is 1 for all six
        // encodings.
        EXPECT_EQ(
            record->GetReflection()->GetUnknownFields(*record).field_count(),
            1);
        EXPECT_EQ(Hex(record->SerializeAsString()), Hex(c.known + field));
        // A record merged from it keeps it too.
        std::unique_ptr<Message> copy(record->New());
        copy->MergeFrom(*record);
        EXPECT_EQ(Hex(copy->SerializeAsString()), Hex(c.known + field));
      }
    }
  }
}

TEST(UtteranceRecordsTest, ExtensionsByName) {
  // Both extensions named in text form, so a wrong number changes the bytes.
  vrella::Params params;
  ASSERT_TRUE(TextFormat::ParseFromString(
      "[zovoru.tts.VoiceParams.id] { speaker: \"x\" }", &params));
  // After the five-byte tag come the length 03 and the message itself: 22 01 78, which is field 4
  // holding the one-letter string "x".
  EXPECT_EQ(Hex(params.SerializeAsString()),
            Hex(Bytes("AA 85 EF 93 02 03 22 01 78")));
  EXPECT_EQ(params.GetExtension(VoiceParams::id).speaker(), "x");

  ZarvelTtsResponse response;
  ASSERT_TRUE(TextFormat::ParseFromString("[zovoru.tts.utterance_list] { }",
                                          &response));
  // An extension given with empty braces is present, so its tag and a zero length are written.
  EXPECT_EQ(Hex(response.SerializeAsString()), Hex(Bytes("AA DF D5 D0 02 00")));
  // Parsing replaces the earlier content of response, so the list read below holds only this
  // utterance.
  ASSERT_TRUE(TextFormat::ParseFromString(
      "[zovoru.tts.utterance_list] { utterance { id: 7 } }", &response));
  EXPECT_EQ(response.GetExtension(utterance_list).utterance(0).id(), 7u);
}

TEST(UtteranceRecordsTest, RequiredFieldsReachTheRecordsAbove) {
  ScriptLine line;
  line.set_original_text("Hello.");
  // Added twice on purpose: a repeated enum is a list and not a set, so both copies must survive
  // the round trip.
  line.add_property(ScriptLine::CONTAINS_STATEMENT);
  line.add_property(ScriptLine::CONTAINS_STATEMENT);
  EXPECT_TRUE(line.IsInitialized());
  ScriptLine back;
  ASSERT_TRUE(back.ParseFromString(line.SerializeAsString()));
  EXPECT_TRUE(MessageDifferencer::Equals(line, back));
  EXPECT_EQ(back.property_size(), 2);

  // The span sits three levels below the line. IsInitialized() descends through present
  // submessages, so one incomplete span makes the whole line incomplete.
  auto* span = line.add_utterance()
                   ->mutable_textnorm_data()
                   ->add_byte_spans_in_original_text();
  span->set_start_byte(0);
  EXPECT_FALSE(line.IsInitialized());
  // Zero counts as set, because a required field is judged by presence and not by value.
  span->set_end_byte(0);
  EXPECT_TRUE(line.IsInitialized());

  LinguisticStructure structure;
  Token* token = structure.add_tokens();
  // Merely touching the cardinal creates it without its required integer, which makes the
  // enclosing structure incomplete.
  token->mutable_cardinal();
  EXPECT_FALSE(structure.IsInitialized());
  token->mutable_cardinal()->set_integer("12");
  EXPECT_TRUE(structure.IsInitialized());

  PhonologyDefinitions phonology;
  for (const char* field : {"language", "region", "wordid_definition",
                            "spelling_definition", "legalizing_vowel"}) {
    // Checked before each assignment, with zero to four of the strings set. The record becomes
    // complete only after the fifth, which shows that no other field is required at this level.
    EXPECT_FALSE(phonology.IsInitialized());
    phonology.GetReflection()->SetString(
        &phonology, phonology.GetDescriptor()->FindFieldByName(field), "x");
  }
  EXPECT_TRUE(phonology.IsInitialized());
  // The rule has a further required field besides original, so adding it half filled makes the
  // complete record incomplete again.
  phonology.add_compound_merge_rules()->set_original("t . t");
  EXPECT_FALSE(phonology.IsInitialized());
}

TEST(UtteranceRecordsTest, MergeAppendsListsAndOverwritesSetFields) {
  LinguisticStructure target;
  for (int i = 0; i < 3; ++i)
    target.add_tokens()->mutable_links()->set_own_index(i);
  LinguisticStructure source;
  for (int i = 0; i < 2; ++i)
    source.add_tokens()->mutable_links()->set_own_index(i);
  target.MergeFrom(source);
  ASSERT_EQ(target.tokens_size(), 5);
  // The target's own tokens hold indexes 0 to 2 and the source's two follow, so token 3 is the
  // source's first one. Its index stays 0: merging does not renumber links, and a caller joining
  // structures has to do so itself.
  EXPECT_EQ(target.tokens(3).links().own_index(), 0);

  Links links;
  links.set_own_index(1);
  links.set_parent(2);
  links.set_first_child(3);
  links.set_last_child(4);
  Links only_parent;
  only_parent.set_parent(9);
  // Only parent is set in the source, so it changes from 2 to 9 while the unset fields leave the
  // target's values alone.
  links.MergeFrom(only_parent);
  EXPECT_EQ(links.own_index(), 1);
  EXPECT_EQ(links.parent(), 9);
  EXPECT_EQ(links.last_child(), 4);

  Utterance utterance;
  // Creating one data submessage must not make another one present.
  utterance.mutable_unit_selection_data();
  EXPECT_FALSE(utterance.has_suprasegmental_syllable_data());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
