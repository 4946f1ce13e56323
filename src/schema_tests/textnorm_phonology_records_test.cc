// Records of text normalization (parameters, abbreviations, homographs,
// Roman-numeral context words, serialization rules, thesaurus,
// counter-suffix rules, tokenizer input, sandhi and pronunciation records,
// variant models, feature maps, diagnostics) and of phonology and lexicons
// (lexicon reports, multi-lexicon files).

#include <memory>
#include <string>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "schema_tests/wire_form_testutil.h"
#include "zovoru/tts/engine/phonology/analysis/report.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.pb.h"
#include "zovoru/tts/engine/textnorm/abbreviations/abbreviator_diagnostics.pb.h"
#include "zovoru/tts/engine/textnorm/abbreviations/expansions.pb.h"
#include "zovoru/tts/engine/textnorm/base/roman_numeral_context_words.pb.h"
#include "zovoru/tts/engine/textnorm/base/serialization_spec.pb.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/english/compound_accent/thesaurus_features.pb.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer_rules.pb.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.pb.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi_rule.pb.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.pb.h"
#include "zovoru/tts/engine/textnorm/select_variants/variant_model.pb.h"
#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.pb.h"

namespace zovoru {
namespace tts {
namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::TextFormat;
using ::schema_tests::Bytes;
using ::schema_tests::ExpectGolden;
using ::schema_tests::ExpectParseFails;
using ::schema_tests::ExpectReadBack;
using ::schema_tests::GoldenCase;
using ::schema_tests::MinusOne;
using ::schema_tests::NewMessage;
using ::schema_tests::ReadBackCase;

// Every schema file is linked, registered under its path and builds into the
// generated pool beside the others.
TEST(TextnormPhonologyRecordsTest, FilesRegisterUnderTheirPaths) {
  // Each row ties one generated message type to the path its schema file is expected to carry.
  // Calling descriptor() also makes the binary reference that generated code, so a schema that is
  // not linked in fails at build time.
  const struct {
    const Descriptor* type;
    const char* file;
  } kCases[] = {
      {RomanNumeralContextWords::descriptor(),
       "zovoru/tts/engine/textnorm/base/roman_numeral_context_words.proto"},
      {SerializeSpec::descriptor(),
       "zovoru/tts/engine/textnorm/base/serialization_spec.proto"},
      {ThesaurusFeatures::descriptor(),
       "zovoru/tts/engine/textnorm/english/compound_accent/"
       "thesaurus_features.proto"},
      {HomographDefinitions::descriptor(),
       "zovoru/tts/engine/textnorm/homograph_resolution/"
       "homograph_definitions.proto"},
      {japanese::SuffixWordVerbalizerRules::descriptor(),
       "zovoru/tts/engine/textnorm/japanese/number_suffix/"
       "suffix_word_verbalizer_rules.proto"},
      {japanese::InputText::descriptor(),
       "zovoru/tts/engine/textnorm/japanese/tokenizer/"
       "japanese_tokenizer_yarlo.proto"},
      {FinnishSandhiRules::descriptor(),
       "zovoru/tts/engine/textnorm/pronounce/finnish/"
       "finnish_sandhi_rule.proto"},
      {PronUtterance::descriptor(),
       "zovoru/tts/engine/textnorm/pronounce/pronounce.proto"},
      {ClassificationModel::descriptor(),
       "zovoru/tts/engine/textnorm/select_variants/variant_model.proto"},
      {MorphosyntacticFeatureMapProto::descriptor(),
       "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.proto"},
      {LexiconReport::descriptor(),
       "zovoru/tts/engine/phonology/analysis/report.proto"},
      {MultiLexiconProto::descriptor(),
       "zovoru/tts/engine/phonology/lexicon/multi_lexicon.proto"},
  };
  for (const auto& c : kCases) {
    // The first check reads the path through the type, the second starts from the path and must
    // reach the very same file descriptor object. Comparing pointers shows that the pool holds
    // this file itself and not another one with an equal name.
    EXPECT_EQ(c.type->file()->name(), c.file);
    EXPECT_EQ(
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
            c.file),
        c.type->file());
  }
}

// Pins the exact bytes of each record, so a changed field number, type or packing in a schema
// shows up here even when the C++ code still compiles. Stored data depends on these bytes, not on
// field names.
TEST(TextnormPhonologyRecordsTest, GoldenWireForms) {
  // Rows hold a type name, a text form and the expected bytes. A key is the field number shifted
  // left by three plus the wire type: 0x3A is 58, so field 7 with a length. From field 16 on the
  // key takes two bytes: 0x8A 0x01 is 138, so field 17 with a length. Fields set to zero, false or
  // an empty string still appear, as in 0x28 0x00 for `full_path_label: false`, because presence
  // is tracked apart from the value.
  const GoldenCase kCases[] = {
      // Every field set: written in number order, the distances (3 to 6)
      // before the features (7), `all_proper` (8) before `text` (9).
      {"zovoru.tts.RomanNumeralContextWord",
       R"(spelling: "a" semclass: YEAR morphosyntactic_features: "m"
          min_distance_before: 1 max_distance_before: 2
          min_distance_after: 3 max_distance_after: 4 all_proper: true
          text: "t")",
       Bytes({0x0A, 0x01, 0x61, 0x10, 0x04, 0x18, 0x01, 0x20, 0x02, 0x28, 0x03,
              0x30, 0x04, 0x3A, 0x01, 0x6D, 0x40, 0x01, 0x4A, 0x01, 0x74})},
      {"zovoru.tts.RomanNumeralContextWords", "", ""},
      // Set out of order, written prefix, suffix, path, factorizations, label.
      {"zovoru.tts.RecordSpec",
       R"(full_path_label: true factorization: "f" field_path: "p"
          suffix_spec {} prefix_spec {})",
       Bytes({0x0A, 0x00, 0x12, 0x00, 0x1A, 0x01, 0x70, 0x22, 0x01, 0x66, 0x28,
              0x01})},
      {"zovoru.tts.RecordSpec", "full_path_label: false", Bytes({0x28, 0x00})},
      {"zovoru.tts.ClassSpec", "", ""},
      {"zovoru.tts.StyleSpec", R"(required_fields: "a")",
       Bytes({0x12, 0x01, 0x61})},
      {"zovoru.tts.SerializeSpec",
       R"(class_spec { semiotic_class: "" style_spec { record_spec {
            prefix_spec { suffix_spec { field_path: "x" } } } } })",
       Bytes({0x0A, 0x0D, 0x0A, 0x00, 0x12, 0x09, 0x0A, 0x07, 0x0A, 0x05, 0x12,
              0x03, 0x1A, 0x01, 0x78})},
      {"zovoru.tts.ThesaurusFeatures",
       R"(lemma_features { lemma: "l" feature: "f" }
          good_feature_combinations: "a^b:X:"
          noun_to_lemmas { noun: "n" lemma: "l" })",
       Bytes({0x0A, 0x06, 0x0A, 0x01, 0x6C, 0x12, 0x01, 0x66,
              0x12, 0x06, 0x61, 0x5E, 0x62, 0x3A, 0x58, 0x3A,
              0x1A, 0x06, 0x0A, 0x01, 0x6E, 0x12, 0x01, 0x6C})},
      // `s2_cell_id` is written unpacked; field 17 (declared third) comes
      // after field 11.
      {"zovoru.tts.HomographDefinition",
       R"(spelling: "s" wordid: "w" translation_rule: "r" is_default: true
          feature_id { cell_id: 1 } s2_cell_id: 1 s2_cell_id: 2
          textnorm_level: TEXTNORM_BASIC)",
       Bytes({0x0A, 0x01, 0x73, 0x12, 0x01, 0x77, 0x58, 0x01, 0x8A,
              0x01, 0x01, 0x72, 0x9A, 0x01, 0x09, 0x09, 0x01, 0x00,
              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x01, 0x01,
              0xA0, 0x01, 0x02, 0xB0, 0x01, 0x00})},
      {"zovoru.tts.HomographContext", R"(pattern: "a b" index: 0)",
       Bytes({0x0A, 0x03, 0x61, 0x20, 0x62, 0x10, 0x00})},
      // Empty strings are present and written: the rewrite rule is complete.
      {"zovoru.tts.japanese.SuffixWordVerbalizerRules",
       R"(exception_rule { re: "x" }
          rule { name: "n" re: "" number_output: "" suffix_output: "*" }
          category { rule: "" })",
       Bytes({0x0A, 0x02, 0x0A, 0x00, 0x12, 0x0A, 0x0A, 0x01, 0x6E, 0x12, 0x00,
              0x1A, 0x00, 0x22, 0x01, 0x2A, 0x1A, 0x03, 0x0A, 0x01, 0x78})},
      {"zovoru.tts.japanese.InputText", R"(pronunciation: "")",
       Bytes({0x12, 0x00})},
      {"zovoru.tts.japanese.InputText", R"(say_index: 0 text: "t")",
       Bytes({0x0A, 0x01, 0x74, 0x18, 0x00})},
      {"zovoru.tts.FinnishSandhiRules",
       R"(suffix_rule { spelling: "n" long_word_only: true
                        gemination_only: false })",
       Bytes({0x0A, 0x07, 0x0A, 0x01, 0x6E, 0x18, 0x01, 0x20, 0x00})},
      {"zovoru.tts.PronUtterance",
       R"(word { component { rule: "LEFT" phonemes: "" } })",
       Bytes({0x0A, 0x0A, 0x0A, 0x08, 0x0A, 0x04, 0x4C, 0x45, 0x46, 0x54, 0x1A,
              0x00})},
      // `weight` is not packed.
      {"zovoru.tts.ClassificationModel",
       R"(feature { name: "wordid:X" weight: 0 weight: 1 })",
       Bytes({0x0A, 0x14, 0x0A, 0x08, 0x77, 0x6F, 0x72, 0x64,
              0x69, 0x64, 0x3A, 0x58, 0x15, 0x00, 0x00, 0x00,
              0x00, 0x15, 0x00, 0x00, 0x80, 0x3F})},
      // PREPOSITIONAL is an alias of LOCATIVE (10).
      {"zovoru.tts.MorphosyntacticFeatureMapProto",
       R"(default_features: ""
          cases { category: "c" source: "s" dest: "gen" }
          integer_mappings { case_marker: PREPOSITIONAL number: PLURAL
                             dest: "d" })",
       Bytes({0x0A, 0x00, 0x1A, 0x0B, 0x0A, 0x01, 0x63, 0x12,
              0x01, 0x73, 0x1A, 0x03, 0x67, 0x65, 0x6E, 0x32,
              0x07, 0x08, 0x0A, 0x10, 0x06, 0x22, 0x01, 0x64})},
      {"zovoru.tts.LexiconReport", R"(description: "d" level: WARNING)",
       Bytes({0x0A, 0x01, 0x64, 0x38, 0x02})},
      {"zovoru.tts.LexiconReport", "position: -1", MinusOne(0x18)},
      {"zovoru.tts.LexiconReport", "line_number: 4294967295",
       Bytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
      {"zovoru.tts.MultiLexiconProto",
       R"(header: "MultiLexicon" lexicons { header: "CombinedLexicon" })",
       std::string("\x0A\x0C") + "MultiLexicon" + "\x12\x11\x0A\x0F" +
           "CombinedLexicon"},
      // Records of the same share that other tables do not show.
      {"zovoru.tts.AbbrInstance", R"(abbr: "a" abbr_position: 0)",
       Bytes({0x0A, 0x01, 0x61, 0x20, 0x00})},
      {"zovoru.tts.AbbrInstance.Expansion.ContextScore",
       R"(context_type: "c" log_likelihood: 1)",
       Bytes({0x0A, 0x01, 0x63, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0,
              0x3F})},
      {"zovoru.tts.AbbreviatorDiagnostics", "outcome: NO_EXPANSION",
       Bytes({0x10, 0x00})},
      {"zovoru.tts.TextnormDiagnostics", "append_recursively: false",
       Bytes({0x10, 0x00})},
      {"zovoru.tts.StressDefinition", R"(stress: -1 vowels: "a")",
       MinusOne(0x08) + Bytes({0x12, 0x01, 0x61})},
  };
  // Lengths in the rows count everything nested inside. In the SerializeSpec row the innermost
  // `field_path` takes 3 bytes, and each enclosing record adds a key and a length: 5, 7, 9, then
  // 11 for `style_spec`. With the 2 bytes of the empty `semiotic_class` that makes 13, the 0x0D
  // near the start. The multi-lexicon row joins separate literals because a hex escape takes in
  // every hex digit that follows, and "CombinedLexicon" starts with one.
  for (const GoldenCase& c : kCases) ExpectGolden(c);
}

// Covers input that a serializer of these schemas would not produce itself but that a parser has
// to accept, and what is written when the record is serialized again.
TEST(TextnormPhonologyRecordsTest, UnknownValuesAndAlternativeEncodings) {
  // Rows hold a type, the bytes read, a field name or nothing, and the bytes expected on writing.
  // Repeated numbers are accepted packed or unpacked, whatever the schema says, and come out in
  // the schema's form. For `s2_cell_id`, 0xA2 0x01 0x02 0x01 0x02 is field 20 with two packed
  // values, 1 and 2, and each is written back under its own key 0xA0 0x01. The eight packed bytes
  // of `weight` likewise become two floats, each with the key 0x15.
  const ReadBackCase kCases[] = {
      // No class 0 or 7: the number stays among the unknown fields.
      {"zovoru.tts.RomanNumeralContextWord", Bytes({0x10, 0x07}), "semclass",
       Bytes({0x10, 0x07})},
      {"zovoru.tts.RomanNumeralContextWord", Bytes({0x10, 0x00}), "semclass",
       Bytes({0x10, 0x00})},
      {"zovoru.tts.HomographDefinition", Bytes({0xB0, 0x01, 0x05}),
       "textnorm_level", Bytes({0xB0, 0x01, 0x05})},
      {"zovoru.tts.HomographDefinition", Bytes({0xA2, 0x01, 0x02, 0x01, 0x02}),
       "", Bytes({0xA0, 0x01, 0x01, 0xA0, 0x01, 0x02})},
      {"zovoru.tts.ClassificationModel.Feature",
       Bytes({0x12, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}), "",
       Bytes({0x15, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x80, 0x3F})},
      {"zovoru.tts.MorphosyntacticFeatureMapProto.IntegerMapping",
       Bytes({0x08, 0x36}), "case_marker", Bytes({0x08, 0x36})},
      {"zovoru.tts.LexiconReport", Bytes({0x38, 0x04}), "level",
       Bytes({0x38, 0x04})},
      {"zovoru.tts.LexiconReport", Bytes({0x38, 0x00}), "level",
       Bytes({0x38, 0x00})},
      // Any non-zero varint reads true.
      {"zovoru.tts.RecordSpec", Bytes({0x28, 0x02}), "", Bytes({0x28, 0x01})},
      // The alternative read last wins.
      {"zovoru.tts.TextnormOperation", Bytes({0x12, 0x01, 0x78, 0x0A, 0x00}),
       "code_diagnostic", Bytes({0x0A, 0x00})},
      // Unknown fields are written after the known ones.
      {"zovoru.tts.AbbrInstance", Bytes({0x48, 0x01, 0x0A, 0x01, 0x61}), "",
       Bytes({0x0A, 0x01, 0x61, 0x48, 0x01})},
  };
  for (const ReadBackCase& c : kCases) ExpectReadBack(c);

  // The bytes give field 7, `level`, the value 4, which the enum does not have. Since `level` is
  // not required, parsing succeeds and leaves it unset, and the getter falls back to its default,
  // ERROR. Code that must tell a stored ERROR from an unrecognized level has to ask has_level().
  LexiconReport report;
  ASSERT_TRUE(report.ParseFromString(Bytes({0x38, 0x04})));
  EXPECT_EQ(report.level(), LexiconReport::ERROR);
}

// Data files with a record that lacks a required field, or a required enum
// outside its values, do not load.
TEST(TextnormPhonologyRecordsTest, IncompleteFilesFailToParse) {
  // The number 7 is no `semclass` value, so it moves to the unknown fields. The required field
  // then counts as missing, and one bad entry makes the parse of the whole file fail.
  ExpectParseFails("zovoru.tts.RomanNumeralContextWords",
                   Bytes({0x0A, 0x02, 0x10, 0x07}));
  ExpectParseFails("zovoru.tts.RomanNumeralContextWords", Bytes({0x0A, 0x00}));
  ExpectParseFails("zovoru.tts.MorphosyntacticFeatureMapProto", "");
  // The bytes 0x0A 0x00 supply `default_features`, so the failure comes from the empty integer
  // mapping behind it. Required fields are checked in nested records too.
  ExpectParseFails("zovoru.tts.MorphosyntacticFeatureMapProto",
                   Bytes({0x0A, 0x00, 0x32, 0x00}));
  // A feature with the weight 1 but no name: 0x15 is the key of an unpacked float, and 0x3F800000
  // in little-endian order is 1.
  ExpectParseFails("zovoru.tts.ClassificationModel",
                   Bytes({0x0A, 0x05, 0x15, 0x00, 0x00, 0x80, 0x3F}));
  // `spelling` and `wordid` are present with length zero, which satisfies a required field. What
  // is lacking is the `pattern` of the context, which holds just `index: 0`. The definition's
  // length of 8 is 2 + 2 + 4 bytes.
  ExpectParseFails(
      "zovoru.tts.HomographDefinitions",
      Bytes({0x0A, 0x08, 0x0A, 0x00, 0x12, 0x00, 0x72, 0x02, 0x10, 0x00}));
  // One empty lexicon, with no header on it or on the file.
  ExpectParseFails("zovoru.tts.MultiLexiconProto", Bytes({0x12, 0x00}));

  // The text parser is stricter about enums than the binary one. It rejects a number outside the
  // enum at once, even for an optional field: `level: 0` fails here, while the bytes 0x38 0x00 are
  // read and kept as an unknown field. Missing required fields fail in both forms.
  const struct {
    const char* type;
    const char* text;
    bool parses;
  } kTexts[] = {
      {"zovoru.tts.RomanNumeralContextWords", "context { semclass: 7 }", false},
      {"zovoru.tts.RomanNumeralContextWords", "context { semclass: 4 }", true},
      {"zovoru.tts.RomanNumeralContextWords", "context { spelling: 'x' }",
       false},
      {"zovoru.tts.MorphosyntacticFeatureMapProto",
       "default_features: '' integer_mappings { case_marker: 54 dest: '' }",
       false},
      {"zovoru.tts.MorphosyntacticFeatureMapProto",
       "default_features: '' definiteness {}", false},
      {"zovoru.tts.ClassificationModel", "feature { weight: 1 }", false},
      {"zovoru.tts.ThesaurusFeatures", "noun_to_lemmas { noun: 'n' }", false},
      {"zovoru.tts.HomographDefinitions",
       "definition { spelling: 's' wordid: 'w' context { index: 0 } }", false},
      {"zovoru.tts.HomographDefinitions",
       "definition { spelling: 's' wordid: '' context { pattern: 's' } }",
       true},
      {"zovoru.tts.LexiconReport", "level: 0", false},
      // Records without required fields: every record is complete.
      {"zovoru.tts.SerializeSpec",
       "class_spec { style_spec { record_spec { prefix_spec {} } } }", true},
      {"zovoru.tts.japanese.SuffixWordVerbalizerRules", "rule {}", true},
      {"zovoru.tts.PronUtterance", "word { component {} }", true},
      {"zovoru.tts.FinnishSandhiRules", "suffix_rule {}", true},
  };
  for (const auto& c : kTexts) {
    std::unique_ptr<Message> record = NewMessage(c.type);
    // Stops the test on a type name that yields no message, since the parser below would be handed
    // a null pointer.
    ASSERT_NE(record, nullptr) << c.type;
    // The comparison runs both ways, so a record that starts to load although it is incomplete
    // fails the test just as a complete one that stops loading.
    EXPECT_EQ(TextFormat::ParseFromString(c.text, record.get()), c.parses)
        << c.type << " { " << c.text << " }";
  }
}

// Each nested record takes one level of the parser's recursion budget.
TEST(TextnormPhonologyRecordsTest, NestingBeyondTheRecursionLimitFails) {
  // Builds the bytes from the innermost record outwards: each pass wraps what exists so far in one
  // more `prefix_spec`. Depth 1 gives 0x0A 0x00, depth 2 gives 0x0A 0x02 0x0A 0x00.
  auto nested = [](int depth) {
    std::string wire;
    for (int i = 0; i < depth; ++i) {
      std::string field = Bytes({0x0A});  // prefix_spec
      size_t n = wire.size();
      // Writes the length as a varint, low seven bits first, with the high bit set while more
      // follow. Up to depth 64 the wrapped content stays below 128 bytes and one byte is enough.
      // At depth 65 it is 128 bytes long and the length becomes 0x80 0x01. Without this loop the
      // deep input would be malformed and would fail for the wrong reason.
      for (; n >= 0x80; n >>= 7) field.push_back(static_cast<char>(n | 0x80));
      field.push_back(static_cast<char>(n));
      wire = field + wire;
    }
    return wire;
  };
  // The parser's default limit is 100 levels, so 50 lies well inside and 200 well outside.
  // RecordSpec has no required fields, so depth is what separates the two results. ParseFromString
  // clears the record first, which lets both calls share it.
  RecordSpec record;
  EXPECT_TRUE(record.ParseFromString(nested(50)));
  EXPECT_FALSE(record.ParseFromString(nested(200)));
}

// Checks what callers read from fields that were not set, and which enum numbers exist. Changing a
// default in a schema alters the meaning of stored records that leave the field out, although
// their bytes stay the same.
TEST(TextnormPhonologyRecordsTest, DefaultsAndEnumValues) {
  RomanNumeralContextWord word;
  EXPECT_EQ(word.semclass(), RomanNumeralContextWord::CARDINAL);
  // Sets a required and an optional field so that Clear() has something to undo. Afterwards the
  // getter returns CARDINAL again, yet the record is not initialized: a default value does not
  // stand in for a required field.
  word.set_semclass(RomanNumeralContextWord::DIGIT);
  word.set_max_distance_before(2);
  word.Clear();
  EXPECT_FALSE(word.has_semclass());
  EXPECT_EQ(word.semclass(), RomanNumeralContextWord::CARDINAL);
  EXPECT_EQ(word.max_distance_before(), 0);
  EXPECT_FALSE(word.IsInitialized());
  // The range runs past both ends of the enum. The numbers -1, 0, 7 and 10 must be invalid, and 1
  // to 6, 8 and 9 valid. Giving 7 a meaning would turn values now kept as unknown into known ones.
  for (int v = -1; v <= 10; ++v) {
    EXPECT_EQ(RomanNumeralContextWord_SemioticClass_IsValid(v),
              v >= 1 && v <= 9 && v != 7)
        << v;
  }
  // Together with the loop above this fixes CARDINAL at 1 and DIGIT at 9. The gap at 7 does not
  // show in these bounds, so a range check against them cannot replace the IsValid function.
  EXPECT_EQ(RomanNumeralContextWord::SemioticClass_MIN,
            RomanNumeralContextWord::CARDINAL);
  EXPECT_EQ(RomanNumeralContextWord::SemioticClass_MAX,
            RomanNumeralContextWord::DIGIT);

  // The default is TEXTNORM_ALL, while TEXTNORM_BASIC has the number 0. An absent level and a
  // stored zero therefore mean different things, and the zero has to be written out.
  const HomographDefinition definition;
  EXPECT_EQ(definition.textnorm_level(), TEXTNORM_ALL);
  EXPECT_FALSE(definition.has_textnorm_level());

  const LexiconReport report;
  EXPECT_EQ(report.level(), LexiconReport::ERROR);
  EXPECT_FALSE(report.has_level());
  EXPECT_FALSE(LexiconReport_ReportLevel_IsValid(0));
  EXPECT_FALSE(LexiconReport_ReportLevel_IsValid(4));

  // The two case names share the number 10, and the record stores just the number. After parsing,
  // nothing tells which name the text used. The parse also shows that `case_marker` and `dest`
  // suffice for a complete mapping, without `number`.
  MorphosyntacticFeatureMapProto::IntegerMapping mapping;
  EXPECT_EQ(mapping.case_marker(), MorphosyntacticFeatureVector::UNKNOWN_CASE);
  EXPECT_EQ(MorphosyntacticFeatureVector::PREPOSITIONAL,
            MorphosyntacticFeatureVector::LOCATIVE);
  ASSERT_TRUE(TextFormat::ParseFromString("case_marker: PREPOSITIONAL dest: ''",
                                          &mapping));
  EXPECT_EQ(mapping.case_marker(), MorphosyntacticFeatureVector::LOCATIVE);

  const TextnormParams params;
  // An enum field without a declared default reads as the first value listed in the enum. Asking
  // the descriptor makes sure that DEFAULT is declared on the field and does not result from the
  // order of the enum.
  EXPECT_TRUE(TextnormParams::descriptor()
                  ->FindFieldByName("punctuation")
                  ->has_default_value());
  EXPECT_EQ(params.punctuation(), TextnormParams::DEFAULT);
}

// Reflection follows declaration order where it differs from number order.
TEST(TextnormPhonologyRecordsTest, DeclarationOrderDiffersFromNumbers) {
  // index() is the zero-based position of a field in its message declaration and is independent of
  // its number. `translation_rule` has the number 17 but index 2, and `is_default` the number 11
  // but index 18. Inserting or moving a field in the schema shifts these positions without
  // changing the wire form.
  const struct {
    const Descriptor* type;
    const char* field;
    int index;
  } kCases[] = {
      {RomanNumeralContextWord::descriptor(), "morphosyntactic_features", 2},
      {HomographDefinition::descriptor(), "translation_rule", 2},
      {HomographDefinition::descriptor(), "stop_word", 9},
      {HomographDefinition::descriptor(), "is_default", 18},
  };
  for (const auto& c : kCases) {
    const FieldDescriptor* field = c.type->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_EQ(field->index(), c.index) << c.field;
  }
}

// A serialization rule nested several levels deep and a rules file with
// Japanese text come back unchanged through the text form and the binary form.
TEST(TextnormPhonologyRecordsTest, TextAndBinaryFormsRoundTrip) {
  // Repeated entries with equal keys are deliberate input: two class specs named "cardinal" and
  // two rules of one name must stay separate and in order. The backslashes in `\\1っ` pass
  // unchanged through the raw C++ literal, and the text parser then reduces the pair to one, so
  // the stored value is `\1っ`.
  const struct {
    const char* type;
    const char* text;
  } kCases[] = {
      {"zovoru.tts.SerializeSpec",
       R"(class_spec { semiotic_class: "cardinal" style_spec {
            record_spec {
              prefix_spec { field_path: "a" suffix_spec { field_path: "b" }
                            suffix_spec { factorization: "f1"
                                          factorization: "f2"
                                          prefix_spec { full_path_label: true }
                                        } }
              prefix_spec { field_path: "c" }
              field_path: "integer" }
            required_fields: "integer" prohibited_fields: "negative" } }
          class_spec { semiotic_class: "cardinal" })"},
      {"zovoru.tts.japanese.SuffixWordVerbalizerRules",
       R"(category { rule: "ハ半濁" re: "^本$" reading_re: "ほん" }
          rule { name: "ハ半濁" re: "(ろく|はち)$" number_output: "\\1っ"
                 suffix_output: "UNVOICED" }
          rule { name: "ハ半濁" }
          exception_rule { re: "一日" number_output: "*"
                           suffix_output: "ついたち" })"},
      {"zovoru.tts.MultiLexiconProto",
       R"(header: "MultiLexicon"
          lexicons { header: "CombinedLexicon" legal_vowels: "a"
                     w { id: "x" c: "" } })"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<Message> original = NewMessage(c.type);
    ASSERT_NE(original, nullptr);
    ASSERT_TRUE(TextFormat::ParseFromString(c.text, original.get()));

    // The copy made from text is compared by its bytes, and the copy made from bytes by its text.
    // A value lost on one path thus shows up in the other form. The printer escapes non-ASCII
    // bytes, so this also checks that the Japanese strings survive escaping and reading back.
    std::string text;
    ASSERT_TRUE(TextFormat::PrintToString(*original, &text));
    std::unique_ptr<Message> from_text = NewMessage(c.type);
    ASSERT_TRUE(TextFormat::ParseFromString(text, from_text.get()));
    EXPECT_EQ(from_text->SerializeAsString(), original->SerializeAsString());

    std::unique_ptr<Message> from_wire = NewMessage(c.type);
    ASSERT_TRUE(from_wire->ParseFromString(original->SerializeAsString()));
    EXPECT_EQ(from_wire->DebugString(), original->DebugString());
  }

  // The printed multi-lexicon starts with its header, as the lexicon loader
  // expects of the file.
  MultiLexiconProto multi;
  multi.set_header("MultiLexicon");
  // add_lexicons() returns a pointer to an element that `multi` owns, so there is nothing to free
  // here.
  multi.add_lexicons()->set_header("CombinedLexicon");
  // With the start position 0, rfind can match just at the beginning and otherwise returns npos,
  // which makes this a prefix test. The nested lexicon prints a header of its own further down,
  // which is why finding a header somewhere in the text would not be enough.
  EXPECT_EQ(multi.DebugString().rfind("header: \"MultiLexicon\"", 0), 0u);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
