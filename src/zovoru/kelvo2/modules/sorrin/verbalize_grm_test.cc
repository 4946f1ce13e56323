/*
 * Runs the verbalizer on utterances written in protobuf text form and compares the words it
 * appends, rendered as one string per utterance. The grammar is built in memory: its main rules
 * map token strings, made with the engine's own serializer, to word texts, so a rule matches when
 * the verbalizer writes a token the same way. The fixture sets up a verbalizer with empty
 * parameters over a lexicon of four entries; tests that need other rules, storage types or
 * parameters build their own, each with a fresh grammar that the verbalizer then owns.
 */
#include "zovoru/kelvo2/modules/sorrin/verbalize_grm.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/controller/sorrin_testutil.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/verbalize_grm.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace kelvo {
namespace {

using sorrin_testing::Entry;
using sorrin_testing::TestLexicon;
using tts::grm_archive_testing::Cross;
using tts::grm_archive_testing::GrammarArchive;
using tts::grm_archive_testing::Union;

// The token string the verbalizer hands its grammar for a token of this
// text form (after the fields it clears are gone).
std::string Serialized(const std::string& text) {
  Token token;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &token));
  fst::StdVectorFst serialized;
  tts::ProtobufSerializer serializer(token, &serialized, 0);
  serializer.Serialize();
  std::string result;
  EXPECT_TRUE(grm_ops::FstToString(serialized, &result));
  return result;
}

// The test grammar; with `all_type`, its rule "ALL" stored in that FST type.
tts::GrmManager* Grammar(const char* all_type = nullptr) {
  GrammarArchive archive;
  // Each Cross accepts one exact string and writes one word text, whose pieces are split at
  // spaces. A piece may carry a suffix after '|': "a|1" asks for variant 1 of a, "sil|long" for a
  // pause by name. The name in "sil|zz" is unknown and gives the short pause of 0.05 s, while
  // "sil|" with nothing after the bar is looked up like an ordinary word and ends as an EXL.
  // Cardinal 4 has no entry here, which makes it the token that the grammar rejects.
  fst::StdVectorFst all = Union(
      {Cross(Serialized("cardinal { integer: \"1\" }"), "a sil|long b"),
       Cross(Serialized("cardinal { integer: \"2\" }"), "a sil|zz b"),
       Cross(Serialized("cardinal { integer: \"3\" }"), "a|1 sil| dup q|x"),
       Cross(Serialized("name: \"n\" cardinal { integer: \"5\" }"), "b"),
       Cross(Serialized("money { amount { integer_part: \"1\" } currency: "
                        "\"usd\" style: 2 }"),
             "b"),
       Cross(Serialized("money { amount { integer_part: \"1\" } currency: "
                        "\"usd\" } duplicator { date { day: \"1\" } "
                        "date { day: \"1\" } }"),
             "a"),
       // Only the reduplicated form of cardinal 6 is said.
       Cross("qq", "b b")});
  // Composition in OpenFst needs the arcs sorted on the matching side; for a rule that reads the
  // token string this is the input side.
  fst::ArcSort(&all, fst::ILabelCompare<fst::StdArc>());
  if (all_type == nullptr) {
    archive.Add("ALL", all);
  } else {
    // Convert returns a new machine that the caller owns, or null when the type is not registered,
    // hence the check before the archive takes its contents.
    const std::unique_ptr<fst::Fst<fst::StdArc>> converted(
        fst::Convert(all, all_type));
    EXPECT_NE(converted, nullptr) << all_type;
    if (converted != nullptr) archive.AddFst("ALL", *converted);
  }
  // Cardinal 6 is rewritten to "q" and said twice, giving "qq", which ALL accepts; ALL has no
  // entry for the plain token string. The fixture's parameters are empty, so its reduplication
  // case also shows that REDUP is applied without being named there.
  archive.Add("REDUP", Cross(Serialized("cardinal { integer: \"6\" }"), "q"));
  // Costs below zero: the identity with a chain that reads nothing at -1 per
  // arc (every cycle through it at +1 or more), one that writes 'a's
  // without end, one that reads 'a' at -1.
  archive.Add("CHAIN", nlp_fst::best_path_testing::NegativeChainRule(300));
  fst::StdVectorFst endless = nlp_fst::best_path_testing::ByteIdentity();
  // Label 0 is epsilon: this loop reads nothing and writes an 'a' at no cost, as often as wanted.
  endless.AddArc(0, fst::StdArc(0, 'a', 0, 0));
  archive.Add("ENDLESS_A", endless);
  fst::StdVectorFst cheap = nlp_fst::best_path_testing::ByteIdentity();
  // Run after ENDLESS_A, every inserted 'a' lowers the total by 1: ten of them cost -10, a hundred
  // cost -100, so no cheapest path exists.
  cheap.AddArc(0, fst::StdArc('a', 'a', -1, 0));
  archive.Add("CHEAP_A", cheap);
  // The identity, and after a '1' a chain of 3,000 states that read nothing
  // from one to the next, each copying every printable byte on a loop: a
  // reduplication whose epsilon removal would copy closures of up to 3,000
  // states at every position after the '1'.
  fst::StdVectorFst loops = nlp_fst::best_path_testing::ByteIdentity();
  int last = 0;
  for (int i = 0; i < 3000; ++i) {
    const int next = loops.AddState();
    // Only the first arc of the chain reads a byte, so a text without a '1' never leaves the
    // identity part. The other 2,999 arcs are epsilons, which lets one position of the text lie in
    // any later state of the chain.
    const int label = i == 0 ? '1' : 0;
    loops.AddArc(last, fst::StdArc(label, label, 0, next));
    // There are 95 printable bytes from ' ' to '~', which makes 285,000 loop arcs over the 3,000
    // states.
    for (int c = ' '; c <= '~'; ++c) {
      loops.AddArc(next, fst::StdArc(c, c, 0, next));
    }
    last = next;
  }
  loops.SetFinal(last, 0);
  archive.Add("LOOPS", loops);
  archive.Add("COPY", nlp_fst::best_path_testing::ByteIdentity());
  // The caller takes ownership: most tests pass it on to a verbalizer with `borrowed` false, and
  // the last one also holds one in a unique_ptr.
  auto* grammar = new tts::GrmManager;
  EXPECT_TRUE(archive.LoadInto(grammar));
  return grammar;
}

// "id:type:spelling:variant[:forced][/pause]@parent" of every word.
std::string Words(const Utterance& utterance) {
  std::string text;
  for (const Word& word : utterance.uttp_.words()) {
    text += word.id() + ":" + Word::Type_Name(word.type()) + ":" +
            word.spelling() + ":" + word.variant() +
            (word.variant_forced() ? ":forced" : "");
    // Presence is tested rather than the value, so a silence without a length looks different from
    // one of length 0. "%g" prints six significant digits, so the float nearest 0.3 shows as
    // "0.3".
    if (word.has_pause_length()) {
      char pause[16];
      snprintf(pause, sizeof(pause), "/%g", word.pause_length());
      text += pause;
    }
    text += "@" + std::to_string(word.parent()) + ";";
  }
  return text;
}

// The verbalizer keeps bare pointers to the phonology and the lexicon, so it is declared after
// them and destroyed before them.
class VerbalizeGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phonology is initialized before the verbalizer is given its address; a fatal failure in
    // here keeps the test body from running.
    ASSERT_TRUE(phonology_.Init(tts::testing_util::TinyDefinitions()));
    ASSERT_TRUE(verbalizer_.Setup(Grammar(), false, tts::TextnormParams(),
                                  &phonology_, lexicon_.get()));
  }

  tts::Phonology phonology_;
  // Two ids share the spelling "dup", so a lookup by spelling finds two words and gives a
  // HOMOGRAPH without an id. The spellings "a" and "b" are found once each and give a WORD.
  TestLexicon lexicon_{{Entry("a", "a", {"a1", "e1"}), Entry("b", "b", {"e1"}),
                        Entry("dup_1", "dup", {"t a1"}),
                        Entry("dup_2", "dup", {"t e1"})}};
  VerbalizeGrm verbalizer_;
};

// The closing silence appears in the cases whose tokens give fewer than two words, but not for an
// utterance without tokens. It hangs on the last token and takes that token's spelling, which is
// why one case expects "sil:WORD:a".
TEST_F(VerbalizeGrmTest, TokensBecomeWords) {
  // Merging keeps the first token and the largest length: pauses of 0.1, 0.3 and 0.2 on tokens 1
  // to 3 become one silence of 0.3 on token 1, and b still belongs to token 4.
  const struct {
    const char* what;
    std::string utterance;
    std::string words;
  } cases[] = {
      {"no tokens", "", ""},
      {"nothing to say: one silence",
       "tokens { type: SEMIOTIC_CLASS skip: true cardinal { integer: \"1\" } }",
       "sil:WORD::en-US.0@0;"},
      {"a word and its closing silence, without pause lengths",
       "tokens { type: WORD wordid: \"a\" spelling: \"a\" variant: \"x.1\" }",
       "a:WORD:a:x.1:forced@0;sil:WORD:a:en-US.0@0;"},
      {"adjacent pauses merge into the largest",
       "tokens { type: WORD wordid: \"a\" } "
       "tokens { type: PUNCT pause_duration: 0.1 } "
       "tokens { type: PUNCT pause_duration: 0.3 } "
       "tokens { type: PUNCT pause_duration: 0.2 } "
       "tokens { type: WORD wordid: \"b\" }",
       "a:WORD::en-US.0@0;sil:WORD::en-US.0/0.3@1;b:WORD::en-US.0@4;"},
      {"a phrase break is a medium pause, lost at the end",
       "tokens { type: WORD wordid: \"a\" } "
       "tokens { type: PUNCT phrase_break: true } "
       "tokens { type: WORD wordid: \"b\" } "
       "tokens { type: PUNCT phrase_break: true }",
       "a:WORD::en-US.0@0;sil:WORD::en-US.0/0.08@1;b:WORD::en-US.0@2;"
       "sil:WORD::en-US.0@3;"},
      {"named pauses",
       "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"1\" } } "
       "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"2\" } }",
       "a:WORD:a:en-US.0@0;sil:WORD::en-US.0/0.19@0;b:WORD:b:en-US.0@0;"
       "a:WORD:a:en-US.0@1;sil:WORD::en-US.0/0.05@1;b:WORD:b:en-US.0@1;"},
      {"variants, the bare sil piece, homographs and unknown words",
       "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"3\" } }",
       "a:WORD:a:en-US.1:forced@0;sil:EXL:sil:en-US.0@0;"
       ":HOMOGRAPH:dup:en-US.0@0;q:EXL:q:en-US.0@0;"},
      {"a token the grammar rejects has no words",
       "tokens { type: WORD wordid: \"a\" } "
       "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"4\" } }",
       "a:WORD::en-US.0@0;sil:WORD::en-US.0@1;"},
      {"reduplication",
       "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"6\" } }",
       "b:WORD:b:en-US.0@0;b:WORD:b:en-US.0@0;"},
      {"a word needing verbalization keeps its name",
       "tokens { type: WORD_NEEDS_VERBALIZATION name: \"n\" "
       "cardinal { integer: \"5\" } }",
       "b:WORD:b:en-US.0@0;sil:WORD::en-US.0@0;"},
      {"tokens that cannot be verbalized are skipped",
       "tokens { type: WORD } tokens { type: EXL } tokens { type: HOMOGRAPH "
       "spelling: \"dup\" } tokens { type: EXL spelling: \"zz\" "
       "spelling_with_stress: \"z'z\" }",
       ":HOMOGRAPH:dup:en-US.0@2;:EXL:zz:en-US.0@3;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Utterance utterance;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        c.utterance, &utterance.uttp_));
    // The captured records are not compared here; they are printed only to explain a failed
    // integrity check.
    testutil::LogCapture log;
    // Run returns true even for the cases whose tokens are rejected or skipped; what was lost
    // shows only in the words.
    EXPECT_TRUE(verbalizer_.Run(&utterance));
    EXPECT_EQ(c.words, Words(utterance));
    // The string from Words() holds each word's link to its token but not the links from tokens to
    // words, so the utterance is also asked to check itself.
    EXPECT_TRUE(utterance.CheckIntegrity()) << log.text();
  }
}

// The rule stored as a compact look-ahead type of either side verbalizes as
// the rule it was made from.
TEST_F(VerbalizeGrmTest, LookAheadRulesVerbalizeAsTheirPlainForm) {
  // The three tokens cover a named pause, a forced variant with a homograph and unknown words, and
  // a token that keeps its name.
  const std::string utterance_text =
      "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"1\" } } "
      "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"3\" } } "
      "tokens { type: WORD_NEEDS_VERBALIZATION name: \"n\" "
      "cardinal { integer: \"5\" } }";
  // The expected words come from the fixture's verbalizer, whose ALL is stored as a plain vector
  // machine, so the stored type is the only difference between the two runs.
  Utterance expected;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(utterance_text,
                                                            &expected.uttp_));
  ASSERT_TRUE(verbalizer_.Run(&expected));
  for (const char* side : {"ilabel", "olabel"}) {
    const std::string type =
        std::string("compact_low_order_label_densifying_1124_shrunk_array_") +
        side + "_lookahead";
    SCOPED_TRACE(type);
    VerbalizeGrm verbalizer;
    ASSERT_TRUE(verbalizer.Setup(Grammar(type.c_str()), false,
                                 tts::TextnormParams(), &phonology_,
                                 lexicon_.get()));
    Utterance utterance;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        utterance_text, &utterance.uttp_));
    testutil::LogCapture log;
    EXPECT_TRUE(verbalizer.Run(&utterance)) << log.text();
    EXPECT_EQ(Words(utterance), Words(expected));
  }
}

TEST_F(VerbalizeGrmTest, RulesWithNegativeCosts) {
  // The chain before ALL changes nothing; the two rules whose cascade goes
  // round a cycle of negative cost leave the token without words (but its
  // silence), and the record names the last of them and says whose state
  // it counts.
  const struct {
    std::vector<std::string> rules;
    std::string words;
    std::string log;
  } cases[] = {
      {{"CHAIN", "ALL"},
       "a:WORD:a:en-US.0@0;sil:WORD::en-US.0/0.19@0;b:WORD:b:en-US.0@0;",
       ""},
      {{"ENDLESS_A", "CHEAP_A"},
       "sil:WORD::en-US.0@0;",
       "Failure to verbalize in FST CHEAP_A (the last of the verbalization "
       "rules): no best path: a cycle costs less than nothing (the costs keep "
       "falling at state "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules.front());
    // Rules named in the parameters are applied in the order they are added, so the text passes
    // through ENDLESS_A before CHEAP_A.
    tts::TextnormParams params;
    for (const std::string& name : c.rules) {
      params.add_verbalization_rule()->set_name(name);
    }
    VerbalizeGrm verbalizer;
    ASSERT_TRUE(verbalizer.Setup(Grammar(), false, params, &phonology_,
                                 lexicon_.get()));
    Utterance utterance;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        "tokens { type: SEMIOTIC_CLASS cardinal { integer: \"1\" } }",
        &utterance.uttp_));
    testutil::LogCapture log;
    EXPECT_TRUE(verbalizer.Run(&utterance));
    EXPECT_EQ(c.words, Words(utterance));
    if (c.log.empty()) {
      EXPECT_TRUE(log.empty()) << log.text();
    } else {
      // The printing's own record first, then what names the rule.
      const std::vector<std::string> texts = log.Texts();
      const auto printed = std::find(texts.begin(), texts.end(),
                                     "Failed to print FST to string.");
      // Both checks must be fatal: the next record is read through printed[1], which would lie
      // past the end if nothing followed the printing's record.
      ASSERT_NE(printed, texts.end()) << log.text();
      ASSERT_NE(printed + 1, texts.end()) << log.text();
      // A result of 0 means the record starts with this text. The expectation stops just before
      // the state number, and the check below picks up right after it, so the number itself is
      // left open.
      EXPECT_EQ(printed[1].find(c.log), 0u) << log.text();
      EXPECT_NE(log.text().find(" of the machine built for this text), for "
                                "markup [cardinal { integer: \"1\" } ]"),
                std::string::npos)
          << log.text();
    }
  }
}

// The text of cardinal 1 contains a '1' and so enters the long chain of LOOPS, while that of
// cardinal 2 does not. For cardinal 2 the plain text stays available beside the reduplicated one,
// so ALL still finds its entry and the token speaks.
TEST_F(VerbalizeGrmTest, ReduplicationsThatSpendTheBudgetFailWithOneRecord) {
  tts::TextnormParams params;
  tts::FstRule* copy = params.add_verbalization_rule();
  copy->set_name("COPY");
  copy->set_redup("LOOPS");
  params.add_verbalization_rule()->set_name("ALL");
  VerbalizeGrm verbalizer;
  ASSERT_TRUE(
      verbalizer.Setup(Grammar(), false, params, &phonology_, lexicon_.get()));
  // `words` is compared only where `record` is null; for the failing token it is just left empty.
  const struct {
    const char* token;
    const char* words;
    const char* record;  // null: none
  } cases[] = {
      {"cardinal { integer: \"1\" }", "",
       "Reduplication by LOOPS stopped: the piece of text \"cardinal { "
       "integer: \"1\" } \" spent its budget of 8388608 units of work."},
      // The next token, whose text takes no loop, speaks (its unknown
      // pause noted by the verbalizer).
      {"cardinal { integer: \"2\" }",
       "a:WORD:a:en-US.0@0;sil:WORD::en-US.0/0.05@0;b:WORD:b:en-US.0@0;",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    Utterance utterance;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        std::string("tokens { type: SEMIOTIC_CLASS ") + c.token + " }",
        &utterance.uttp_));
    testutil::LogCapture log;
    ::testing::internal::CaptureStderr();
    verbalizer.Run(&utterance);
    // Ends the capture begun above. GoogleTest allows one stderr capture at a time, so each round
    // must close its own before the next begins.
    const std::string records = ::testing::internal::GetCapturedStderr();
    const std::string words = Words(utterance);
    if (c.record == nullptr) {
      EXPECT_EQ(words, c.words);
      EXPECT_EQ(records, "");
    } else {
      // The budget's record is the engine's; the verbalizer writes none.
      EXPECT_TRUE(log.empty()) << log.text();
      // Nothing but the closing pause.
      EXPECT_EQ(words.find(":WORD:a"), std::string::npos) << words;
      // One newline means one record, so a failure reported again for the same token would show up
      // here.
      EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 1) << records;
      EXPECT_NE(records.find(c.record), std::string::npos) << records;
    }
  }
}

// The sentence asks for money style 2 while both tokens carry 7. The semiotic token is overwritten
// in the utterance itself; the WORD token keeps its 7. The grammar's entry for this amount has
// style 2, so with 7 the first token would give no words and word 0 would be "a" instead of "b".
TEST_F(VerbalizeGrmTest, SentenceStyleReachesSemioticTokens) {
  Utterance utterance;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "input { style { money: 2 } } "
      "tokens { type: SEMIOTIC_CLASS money { amount { integer_part: \"1\" } "
      "currency: \"usd\" style: 7 } } "
      "tokens { type: WORD wordid: \"a\" money { amount { integer_part: \"1\" "
      "} currency: \"usd\" style: 7 } "
      "}",
      &utterance.uttp_));
  ASSERT_TRUE(verbalizer_.Run(&utterance));
  EXPECT_EQ(2, utterance.token(0).money().style());
  EXPECT_EQ(7, utterance.token(1).money().style());
  EXPECT_EQ("b", utterance.word(0).id());  // verbalized with style 2
}

TEST_F(VerbalizeGrmTest, SetupRefusals) {
  // One capture collects the records of both setups, so each check reads the latest with back().
  testutil::LogCapture log;
  tts::TextnormParams params;
  params.add_number_factorization("Klingon");
  VerbalizeGrm unknown_style;
  EXPECT_FALSE(unknown_style.Setup(Grammar(), false, params, &phonology_,
                                   lexicon_.get()));
  EXPECT_EQ("Unknown number factorization: Klingon", log.Texts().back());
  // Without this the unknown factorization would still be present for the second setup.
  params.Clear();
  tts::FstRule* rule = params.add_verbalization_rule();
  rule->set_name("ALL");
  // ALL is in the archive and PARENS is not, so the refusal must come from the rule's parentheses
  // rather than from its name.
  rule->set_parens("PARENS");
  VerbalizeGrm missing_rule;
  EXPECT_FALSE(missing_rule.Setup(Grammar(), false, params, &phonology_,
                                  lexicon_.get()));
  EXPECT_EQ("Grammar doesn't contain required rule PARENS", log.Texts().back());
}

// The grammar gives "a" only when the date stands twice inside `duplicator` and the money stays
// once outside it. Money is added to the parameters first, yet the date is the class that is
// doubled.
TEST_F(VerbalizeGrmTest, DuplicatesTheFirstListedClass) {
  tts::TextnormParams params;
  params.add_duplicated_message_types("money");
  params.add_duplicated_message_types("date");
  VerbalizeGrm verbalizer;
  ASSERT_TRUE(
      verbalizer.Setup(Grammar(), false, params, &phonology_, lexicon_.get()));
  Utterance utterance;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "tokens { type: SEMIOTIC_CLASS date { day: \"1\" } money { amount { "
      "integer_part: \"1\" } currency: \"usd\" } }",
      &utterance.uttp_));
  ASSERT_TRUE(verbalizer.Run(&utterance));
  // Fatal, because word(0) below must not be read from an empty list.
  ASSERT_LE(1, utterance.uttp_.words_size());
  EXPECT_EQ("a", utterance.word(0).id());
  // Only the copy handed to the grammar changes.
  EXPECT_TRUE(utterance.token(0).has_date());
}

// The pause lengths of the textnorm parameters are honoured by the
// pipeline's verbalizer and deliberately not by this one.
TEST_F(VerbalizeGrmTest, PauseLengthsOfTheParametersAreNotUsed) {
  tts::TextnormParams params;
  params.set_medium_pause_length(0.3f);
  VerbalizeGrm kelvo2;
  ASSERT_TRUE(
      kelvo2.Setup(Grammar(), false, params, &phonology_, lexicon_.get()));
  // The second word is needed after the break: a phrase break at the end of the utterance loses
  // its pause length, as the table of the first test shows.
  Utterance utterance;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      "tokens { type: WORD wordid: \"a\" } tokens { type: PUNCT phrase_break: "
      "true } tokens { type: WORD wordid: \"b\" }",
      &utterance.uttp_));
  ASSERT_TRUE(kelvo2.Run(&utterance));
  // Word 1 is the silence between a and b.
  EXPECT_FLOAT_EQ(0.08f, utterance.word(1).pause_length());

  // The pipeline's verbalizer gets a plain pointer, so the test owns this grammar; declared first,
  // it outlives `pipeline`.
  std::unique_ptr<tts::GrmManager> grammar(Grammar());
  tts::VerbalizeGrm pipeline;
  ASSERT_TRUE(pipeline.Setup(grammar.get(), params, "en", "US", nullptr));
  // Fatal, so that index 1, the medium pause, exists when it is read.
  ASSERT_EQ(4u, pipeline.pauses().size());
  EXPECT_FLOAT_EQ(0.3f, pipeline.pauses()[1].duration());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
