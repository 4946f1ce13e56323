/*
 * Checks the rewriting of HTS questions at two depths. The first tests compare the rewritten
 * patterns, the recorded approximations and the error texts with literal expectations. The later
 * ones build a small utterance from a string of phones, run it through the engine with the
 * generated parameter file, and match the rewritten patterns against the labels that come out.
 * Questions and parameter file are both made from testutil::TestWordClasses(), so a word gets the
 * same class on both sides; a test that used another set for one of them would compare unrelated
 * classes. The tests share no state and can run in any order.
 */
#include "voicedata/hts/hts_question_map.h"

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "voicedata/hts/hts_voice_testutil.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace voicedata {
namespace hts {
namespace {

using Patterns = std::vector<std::string>;

// A failed rewriting is reported with the question's name but does not stop the caller: the
// expectation is non-fatal, and whatever the result holds by then is returned. A table-driven test
// therefore goes on to its next case, and one bad question may show up twice, here and in the
// caller's comparison.
RewrittenQuestion Rewrite(const std::string& name, const Patterns& patterns) {
  RewrittenQuestion result;
  std::string error;
  EXPECT_TRUE(RewriteQuestion({name, patterns}, testutil::TestWordClasses(),
                              &result, &error))
      << name << ": " << error;
  return result;
}

bool Answer(const RewrittenQuestion& question, const std::string& label) {
  for (const std::string& pattern : question.patterns) {
    if (zovoru::kelvo::hmm::WildcardMatch(label.c_str(), pattern.c_str())) {
      return true;
    }
  }
  return false;
}

// A Kelvo2 record of words written as "sil | dh ax | k ae1 t | sil": words
// separated by '|', syllables by '.', phones by blanks, a trailing digit
// giving the syllable its stress (else 0). Every word has a token of its
// own; the token of a pause word "sil" is a phrase break, as the text
// stages make the pauses at the ends and at commas. Word ids are the phones
// joined, unless `ids` gives them. As from the text stages, the phonemes
// have no targets yet.
zovoru::kelvo::UtteranceP RecordOf(const std::string& words,
                                   const std::vector<std::string>& ids = {}) {
  std::string text;
  // Both counters run over the whole record and are not reset per word, because the daughter
  // numbers are indexes into the record's flat lists of syllables and phonemes. In "sil | dh ax |
  // k ae1 t | sil" the word "k ae1 t" gets syllable 2, and that syllable gets phonemes 3 to 5.
  int syllables = 0;
  int phonemes = 0;
  std::istringstream word_stream(words);
  std::string word;
  // The word's number w is also the number of its token, since each pass writes exactly one token
  // and one word. That is what makes "parent: w" below point to the right token.
  for (int w = 0; std::getline(word_stream, word, '|'); ++w) {
    std::string joined, phone, syllable_text;
    // Remembered before the syllables are read, so that the word can state its range afterwards.
    // The ranges are inclusive, hence the "- 1" on the last daughters. A word or syllable without
    // a phone would get a last daughter one below its first, so every part between separators must
    // hold at least one phone.
    const int first_syllable = syllables;
    std::istringstream syllable_stream(word);
    while (std::getline(syllable_stream, syllable_text, '.')) {
      std::istringstream phones(syllable_text);
      const int first_phoneme = phonemes;
      int stress = 0;
      while (phones >> phone) {
        // Only the last character is looked at, and the length test keeps a token that is a lone
        // digit from being emptied. For "ae1" the stress becomes 1 and the name "ae". If two
        // phones of a syllable carried a digit, the later one would set the stress.
        if (phone.size() > 1 && isdigit(phone.back())) {
          stress = phone.back() - '0';
          phone.pop_back();
        }
        // Joined after the digit is cut off, so "k ae1 t" has the default id "kaet" and not
        // "kae1t". A pause gets the id "sil" in the same way, which is how sentences given without
        // ids still have their phrase breaks.
        joined += phone;
        text += " phonemes { name: '" + phone + "' }";
        ++phonemes;
      }
      text += " syllables { first_daughter: " + std::to_string(first_phoneme) +
              " last_daughter: " + std::to_string(phonemes - 1) +
              " stress: " + std::to_string(stress) + " }";
      ++syllables;
    }
    // The list of ids may be shorter than the list of words; the words past its end fall back to
    // their joined phones. When ids are given, a pause must be listed as "sil" too, because the
    // token's phrase break is decided from the id and not from the phone.
    const std::string id = w < static_cast<int>(ids.size()) ? ids[w] : joined;
    text += std::string(" tokens {") +
            (id == "sil" ? " phrase_break: true" : "") + " }";
    text += " words { parent: " + std::to_string(w) + " id: '" + id +
            "' first_daughter: " + std::to_string(first_syllable) +
            " last_daughter: " + std::to_string(syllables - 1) + " }";
  }
  zovoru::kelvo::UtteranceP record;
  // The record was put together as protobuf text, so an id that contains a single quote would end
  // its string early and fail to parse. The whole text is printed on failure, as the parser's
  // position means little without it.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &record))
      << text;
  return record;
}

// The engine's label of each phone of `record` on the road of the
// converted voice: the bridge's conversion of the record, the targets and
// the HMM labels with the voice's parameter file.
std::vector<std::string> EngineLabels(const zovoru::kelvo::UtteranceP& record) {
  using zovoru::kelvo::LinguisticItem;
  // Stays empty when the parameters or the utterance cannot be made. Callers therefore check the
  // number of labels with a fatal assertion before they index into the result.
  std::vector<std::string> labels;
  const std::string text =
      ParameterFileText("voice", true, testutil::TestWordClasses());
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  // The builder further down is given pointers to the parameters and the attributes, so both are
  // declared ahead of it and outlive it.
  zovoru::kelvo::TreeMap params;
  zovoru::kelvo::LinguisticAttributes attributes;
  zovoru::kelvo::LinguisticUtterance utterance;
  // The order of the three calls matters, and the short circuit keeps it: the attributes compile
  // from parameters that have been read, and the record is converted only when both steps have
  // worked. If one fails, the later ones are not run on half-filled objects.
  if (!params.Read(&file) || !attributes.Compile(params) ||
      !zovoru::kelvo::ConvertFullUtterance(false, record, false, &utterance)) {
    ADD_FAILURE() << "no utterance to label";
    return labels;
  }
  const zovoru::kelvo::LinguisticBuilder builder(&params, &attributes);
  // The specification has to be built before the labels are added, because the labels are read
  // from its units below. Both steps change the same utterance in place.
  EXPECT_TRUE(builder.MakeSpecification(&utterance, false, false));
  EXPECT_TRUE(zovoru::kelvo::hmm::AddHmmLabels(params, &utterance));
  // The parameter file's unit type is "phone", so the walk yields one label per phone in spoken
  // order, pauses included. The phone strings and the answer tables of the tests rely on this:
  // entry i of a table belongs to the i-th phone of the record.
  for (const LinguisticItem* unit = utterance.Specification()->head();
       unit != nullptr; unit = unit->next()) {
    labels.push_back(unit->Get("hmm_label")->AsString());
  }
  return labels;
}

TEST(HtsQuestionMapTest, RewritesEachKindOfField) {
  struct Case {
    const char* name;
    Patterns hts;
    Patterns engine;
  };
  // The engine's label closes the phones with '>' and opens them with '<', so the outer phones
  // change delimiters: "*=aa@*" becomes "*=aa>*" and "m^*" becomes "<m^*". Values that festival
  // gives to pauses need a pattern of their own. Festival numbers every pause as being in phrase 1
  // (see the H fields in the festival labels below), so the question for phrase position 1 also
  // accepts "*-sil+*". The phrase count of 3 is sought as pNWP 5 or 3, depending on what pS holds.
  const Case cases[] = {
      {"C-a", {"*-a+*"}, {"*-a+*"}},
      {"L-pau", {"*^pau-*"}, {"*^sil-*"}},
      {"LL-Nasal", {"m^*", "n^*"}, {"<m^*", "<n^*"}},
      {"R-aa", {"*+aa=*"}, {"*+aa=*"}},
      {"RR-aa", {"*=aa@*"}, {"*=aa>*"}},
      {"C-silences", {"*-pau+*", "*-h#+*", "*-brth+*"}, {"*-sil+*"}},
      {"Seg_Fw<=1", {"*@1_*", "*@x_*"}, {"*/PF:1:*", "*-sil+*"}},
      {"Seg_Bw==1", {"*_1/A:*"}, {"*/PB:1:*"}},
      {"C-Syl_Stress==1", {"*/B:1-*"}, {"*/sS:1:*", "*/sS:2:*"}},
      {"L-Syl_Stress==0", {"*/A:0_*"}, {"*/p1sS:sil:*", "*/p1sS:0:*"}},
      {"R-Syl_Num-Segs==0", {"*+0/D:*"}, {"*/n1sS:sil:*", "*/n1sNP:0:*"}},
      {"C-Syl_aa", {"*|aa/C:*"}, {"*/sV:aa:*"}},
      {"C-Syl_Num-Segs==2", {"*-2@*"}, {"*/sNP:2:*"}},
      {"Num-Syl_from_next-StressedSyl==1", {"*-1;*"}, {"*/sDSN:1:*"}},
      {"C-Word_GPOS==to", {"*/E:to+*"}, {"*/wT:to:*"}},
      {"C-Word_GPOS==content", {"*/E:content+*"}, {"*/wT:content:*"}},
      {"L-Word_GPOS==0", {"*/D:0_*"}, {"*/p1wT:sil:*"}},
      // Phrase fields ask for the layout of the phrases too (see
      // PhraseQuestionsAnswerAsOnFestivalsLabels for their answers).
      {"C-Phrase_Num-Words==3",
       {"*=3@*"},
       {"*/pNWP:5:*/pS:sil:*/sS:0:*", "*/pNWP:5:*/pS:sil:*/sS:1:*",
        "*/pNWP:5:*/pS:sil:*/sS:2:*", "*/pNWP:3:*/pS:0:*", "*/pNWP:3:*/pS:1:*",
        "*/pNWP:3:*/pS:2:*"}},
      {"C-Phrase_Num-Words==x", {"*=x@*"}, {"*-sil+*"}},
      {"Pos_C-Phrase_in_Utterance(Fw)==1",
       {"*@1=*"},
       {"*/pPUF:1:*", "*-sil+*"}},
      {"C-Phrase_TOBI_End-tone-LL", {"*|L-L%/I:*"}, {"*/pE:L:*"}},
      {"C-Phrase_TOBI_End-tone-LH", {"*|L-H%/I:*"}, {"*/pE:L_H%:*"}},
      {"Num-Phrases_in_Utterance==2", {"*-2"}, {"*/uNPU:2:*"}},
  };
  for (const Case& c : cases) {
    // The lists are compared as a whole, so order and repetition count. The three silence patterns
    // "*-pau+*", "*-h#+*" and "*-brth+*" must collapse into a single "*-sil+*", not into three
    // equal ones.
    EXPECT_EQ(Rewrite(c.name, c.hts).patterns, c.engine) << c.name;
  }
  // A '?' stands for any digit.
  const Patterns digits = Rewrite("C-Syl_Num-Segs<=9", {"*-?@*"}).patterns;
  // Fatal, since front() and back() on an empty list are undefined. One '?' is written out as ten
  // patterns, from 0 to 9 in ascending order.
  ASSERT_EQ(digits.size(), 10u);
  EXPECT_EQ(digits.front(), "*/sNP:0:*");
  EXPECT_EQ(digits.back(), "*/sNP:9:*");
  // The utterance's counts hold a pause before each phrase and after the
  // last.
  EXPECT_EQ(Rewrite("Num-Words_in_Utterance==2", {"*+2-*"}).patterns[1],
            "*/uNPU:2:*/uNWU:5:*");
  // A word class becomes the words of the word-class file, homographs
  // included; words the file does not name are content words.
  EXPECT_EQ(Rewrite("R-Word_GPOS==det", {"*/F:det_*"}).patterns,
            (Patterns{"*/n1wT:a:*", "*/n1wT:a_n:*", "*/n1wT:the:*"}));
  // The words of a class are expected in alphabetical order, one pattern per word. A change in
  // that order would fail here although the question's answers would stay the same.
  EXPECT_EQ(Rewrite("C-Word_GPOS==in", {"*/E:in+*"}).patterns,
            (Patterns{"*/wT:new:*", "*/wT:of:*", "*/wT:that:*"}));
  EXPECT_EQ(Rewrite("L-Word_GPOS==pps", {"*/D:pps_*"}).patterns,
            Patterns{"*/p1wT:his:*"});
}

TEST(HtsQuestionMapTest, RecordsTheApproximations) {
  struct Case {
    const char* name;
    Patterns hts;
    std::set<std::string> keys;
  };
  // A question collects the keys of all its patterns. In "C-Phrase_Num-Words<=1" the pattern
  // "*=x@*" brings "not_applicable" and "*=1@*" brings "phrase_counts"; the case with "*=x@*"
  // alone shows which key belongs to which. An exact mapping such as that of "*-a+*" must leave
  // the set empty.
  const Case cases[] = {
      {"C-a", {"*-a+*"}, {}},
      {"C-Syl_Accent==1", {"*-1-*"}, {"accent"}},
      {"Num-AccentedSyl_before_C-Syl_in_C-Phrase==1",
       {"*$1-*"},
       {"accented_count"}},
      {"Num-Syl_from_prev-AccentedSyl==2", {"*;2-*"}, {"accent_distance"}},
      {"C-Word_GPOS==aux", {"*/E:aux+*"}, {"word_class"}},
      {"C-Phrase_TOBI_End-tone-NONE", {"*|NONE/I:*"}, {"end_tone"}},
      {"Seg_Fw<=1", {"*@1_*", "*@x_*"}, {"not_applicable"}},
      {"L-Syl_Stress==0", {"*/A:0_*"}, {"no_neighbour"}},
      {"L-Word_GPOS==0", {"*/D:0_*"}, {"no_word"}},
      {"Num-Syls_in_Utterance==9", {"*/J:9+*"}, {"utterance_counts"}},
      {"C-Phrase_Num-Syls==3", {"*/H:3=*"}, {"phrase_counts"}},
      {"Pos_C-Word_in_C-Phrase(Fw)==1", {"*@1+*"}, {"phrase_counts"}},
      {"L-Phrase_Num-Words==0", {"*_0/H:*"}, {"phrase_counts"}},
      {"C-Phrase_Num-Words<=1",
       {"*=x@*", "*=1@*"},
       {"not_applicable", "phrase_counts"}},
      {"C-Phrase_Num-Words==x", {"*=x@*"}, {"not_applicable"}},
      {"Pos_C-Phrase_in_Utterance(Bw)==1", {"*=1|*"}, {"phrase_numbers"}},
      {"Num-Phrases_in_Utterance==2", {"*-2"}, {}},
  };
  for (const Case& c : cases) {
    const RewrittenQuestion result = Rewrite(c.name, c.hts);
    // Equality of the sets also catches a key too many, which would report a loss of precision
    // that did not take place. The loop after it makes sure that each key has a text to be
    // reported with.
    EXPECT_EQ(result.approximations, c.keys) << c.name;
    for (const std::string& key : result.approximations) {
      EXPECT_EQ(ApproximationNotes().count(key), 1u) << key;
    }
  }
}

TEST(HtsQuestionMapTest, UnmappablePatternsNameTheQuestion) {
  // Each entry fails for a different reason, and all must be refused instead of being turned into
  // a pattern that matches nothing. Three '?' would stand for 1000 values, and the eleven-digit
  // count does not fit a 32-bit integer.
  const Patterns bad[] = {
      {"*foo*"},              // no delimiters of any field
      {"*/Z:1_*"},            // no such field
      {"*-a+*b*"},            // two wildcards inside
      {"*/B:7-*"},            // stress is 0 or 1
      {"*/E:noun+*"},         // no such word class
      {"*@???_*"},            // too many wildcard digits
      {"*/J:99999999999+*"},  // a count beyond any utterance
  };
  for (const Patterns& patterns : bad) {
    // Result and error are new for every pattern, so a message left over from the previous one
    // cannot satisfy the checks on the text.
    RewrittenQuestion result;
    std::string error;
    EXPECT_FALSE(RewriteQuestion({"Q-Bad", patterns},
                                 testutil::TestWordClasses(), &result, &error))
        << patterns[0];
    EXPECT_NE(error.find("question Q-Bad"), std::string::npos) << error;
    EXPECT_NE(error.find(patterns[0]), std::string::npos) << error;
  }
  // A class of which the word classes name no word.
  WordClasses classes = testutil::TestWordClasses();
  // The erased class is taken out of a local copy, so other tests keep theirs. Unlike "noun"
  // above, "wp" is the name of a class, but no word is left to ask for. The rewriting has to
  // refuse it: an empty pattern list would answer false everywhere and hide the loss.
  classes.erase("wp");
  RewrittenQuestion result;
  std::string error;
  EXPECT_FALSE(RewriteQuestion({"C-Word_GPOS==wp", {"*/E:wp+*"}}, classes,
                               &result, &error));
  EXPECT_NE(error.find("question C-Word_GPOS==wp: the pattern \"*/E:wp+*\" "
                       "asks for the word class \"wp\""),
            std::string::npos)
      << error;
}

// The parameter file reads as a tree map that the engine's linguistic
// attributes compile.
TEST(HtsQuestionMapTest, ParameterFileServesTheEngine) {
  const std::string text =
      ParameterFileText("voice", true, testutil::TestWordClasses());
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  zovoru::kelvo::TreeMap params;
  // Fatal, because everything below looks up paths in the tree that this call fills.
  ASSERT_TRUE(params.Read(&file));
  EXPECT_EQ(params.GetPath("unit_type")->AsString(), "phone");
  EXPECT_EQ(params.GetPath("synthesis_method")->AsString(), "hmm");
  EXPECT_TRUE(params.PathIsTrue("hmm_quinphone_context"));
  EXPECT_TRUE(params.PathIsTrue("hmms.use_gv"));
  EXPECT_EQ(params.GetPath("hts_features.stress")->AsString(), "S");

  zovoru::kelvo::LinguisticAttributes attributes;
  EXPECT_TRUE(attributes.Compile(params));

  // Every feature of the per-unit plan has a code and a value list, as the
  // label writer and the question generator need.
  const zovoru::kelvo::TreeMap* plan =
      params.GetPath("specification")->AsFeats();
  // Counts each listing, so a feature that stands under several contexts is counted once for each
  // of them.
  int features = 0;
  for (const auto& level : plan->map()) {
    for (const auto& context : level.second->AsFeats()->map()) {
      for (const std::string& feature : context.second->AsStringList()) {
        EXPECT_TRUE(params.ContainsPath("hts_features." + feature)) << feature;
        EXPECT_TRUE(params.ContainsPath("features." + feature)) << feature;
        ++features;
      }
    }
  }
  // Guards the loops above, which would pass without a single check if the plan were empty. Adding
  // or removing a field in the specification changes this number, and it has to be updated
  // together with the parameter file.
  EXPECT_EQ(features, 46);
}

// The engine, run with the parameter file, writes labels that the rewritten
// questions answer as the HTS voice's questions answer festival's labels.
TEST(HtsQuestionMapTest, EngineLabelsAnswerTheRewrittenQuestions) {
  const std::vector<std::string> labels = EngineLabels(
      RecordOf("sil | dh ax | k ae1 t | sil", {"sil", "the", "cat", "sil"}));
  ASSERT_EQ(labels.size(), 7u);  // sil dh ax k ae t sil

  struct Case {
    const char* name;
    Patterns hts;
    std::vector<bool> answers;  // per phone
  };
  // The engine writes sil for a missing neighbour, which shows in the first columns. "LL-pau" is
  // true for phones 0 and 1, which have nothing two places before them, and for "ax", which has
  // the opening pause there. "L-Syl_Stress==0" is true for "k ae t" because "dh ax" is unstressed,
  // and false for the last pause because the syllable before it has stress 1. The engine counts
  // four words here, two spoken ones and two pauses, and the question for two words must still say
  // yes.
  const Case cases[] = {
      {"C-pau", {"*-pau+*"}, {1, 0, 0, 0, 0, 0, 1}},
      {"LL-pau", {"pau^*"}, {1, 1, 1, 0, 0, 0, 0}},
      {"RR-t", {"*=t@*"}, {0, 0, 0, 1, 0, 0, 0}},
      {"C-Word_GPOS==det", {"*/E:det+*"}, {0, 1, 1, 0, 0, 0, 0}},
      {"C-Word_GPOS==content", {"*/E:content+*"}, {0, 0, 0, 1, 1, 1, 0}},
      {"R-Word_GPOS==content", {"*/F:content_*"}, {0, 1, 1, 0, 0, 0, 0}},
      {"C-Syl_Stress==1", {"*/B:1-*"}, {0, 0, 0, 1, 1, 1, 0}},
      {"L-Syl_Stress==0", {"*/A:0_*"}, {1, 1, 1, 1, 1, 1, 0}},
      {"Num-Words_in_Utterance==2", {"*+2-*"}, {1, 1, 1, 1, 1, 1, 1}},
      {"Num-Syls_in_Utterance==2", {"*/J:2+*"}, {1, 1, 1, 1, 1, 1, 1}},
      {"Num-Syls_in_Utterance==3", {"*/J:3+*"}, {0, 0, 0, 0, 0, 0, 0}},
      {"Seg_Fw==1", {"*@1_*"}, {1, 1, 0, 1, 0, 0, 1}},
      {"Seg_Bw==1", {"*_1/A:*"}, {1, 0, 1, 0, 0, 1, 1}},
      {"C-Syl_ae", {"*|ae/C:*"}, {0, 0, 0, 1, 1, 1, 0}},
      {"Pos_C-Syl_in_C-Word(Fw)==1", {"*@1-*"}, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // Rewritten once per case and then put to every phone. Each row of answers must be as long as
    // the label list, which the assertion above has fixed.
    const RewrittenQuestion question = Rewrite(c.name, c.hts);
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(Answer(question, labels[i]), c.answers[i])
          << c.name << " on " << labels[i];
    }
  }
}

// The engine's words take festival's classes from the word-class file:
// "he" is a content word and "new" a preposition, as festival labelled the
// voice's training sentences, and the content-word counts follow.
TEST(HtsQuestionMapTest, EngineWordsTakeFestivalsClasses) {
  const std::vector<std::string> labels =
      EngineLabels(RecordOf("sil | hh iy1 | n uw1 | k ae1 t | sil",
                            {"sil", "he", "new", "cat", "sil"}));
  ASSERT_EQ(labels.size(), 9u);  // sil hh iy n uw k ae t sil
  struct Case {
    const char* name;
    Patterns hts;
    std::vector<bool> answers;  // per phone
  };
  // The count of content words shows that the classes reach the engine's features and not just the
  // word field. For "cat" the count is 1, since "he" is a content word and "new" is not; were
  // "new" taken for one, the count would be 2 and the last row would fail on "k ae t".
  const Case cases[] = {
      {"C-Word_GPOS==content", {"*/E:content+*"}, {0, 1, 1, 0, 0, 1, 1, 1, 0}},
      {"C-Word_GPOS==pps", {"*/E:pps+*"}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"C-Word_GPOS==in", {"*/E:in+*"}, {0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {"R-Word_GPOS==in", {"*/F:in_*"}, {0, 1, 1, 0, 0, 0, 0, 0, 0}},
      // Content words before the current one in the phrase: "he" for "new"
      // and for "cat".
      {"Num-ContWord_before_C-Word_in_C-Phrase==1",
       {"*&1+*"},
       {0, 0, 0, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    const RewrittenQuestion question = Rewrite(c.name, c.hts);
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(Answer(question, labels[i]), c.answers[i])
          << c.name << " on " << labels[i];
    }
  }
}

// Festival's full-context labels of sentences of one, two and three
// phrases (festvox-us-slt-hts, "The cat sat.", "The cat sat, and the dog ran
// home." and "We ran, we hid, we won."), and the engine's labels of the same
// words: every question on the phrase and the utterance (b6/b7/e3/e4 the
// positions of the syllable and word in the phrase, h1/h2 the phrase's
// counts, g1/g2 and i1/i2 those of the previous and next phrase, h3/h4 the
// phrase's position, j1/j2/j3 the utterance's counts) answers each engine
// phone as the HTS question answers festival's, in every phrase and for the
// pauses.
TEST(HtsQuestionMapTest, PhraseQuestionsAnswerAsOnFestivalsLabels) {
  // Each sentence pairs its phone string with one festival label per phone, in the same order. The
  // pauses deserve a close look: festival gives them x for the syllable, word and phrase counts,
  // but real numbers for the neighbouring phrases. The pause inside the second sentence has G:3_3
  // from the phrase before and I:5=5 from the phrase after, while its own position reads 1=2, as
  // it does for the first and last pause of that sentence.
  const struct {
    const char* words;
    std::vector<std::string> festival;
  } sentences[] = {
      {"sil | dh ax | k ae1 t | s ae1 t | sil",
       {
           "x^x-pau+dh=ax@x_x/A:0_0_0/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/"
           "C:0+0+2/D:0_0/E:x+x@x+x&x+x#x+x/F:det_1/G:0_0/H:x=x@1=1|0/I:3=3/"
           "J:3+3-1",
           "x^pau-dh+ax=k@1_2/A:0_0_0/B:0-0-2@1-1&1-3#1-3$1-3!0-1;0-1|ax/"
           "C:1+1+3/D:0_0/E:det+1@1+3&0+2#0+1/F:content_1/G:0_0/H:3=3@1=1|L-L%/"
           "I:0=0/J:3+3-1",
           "pau^dh-ax+k=ae@2_1/A:0_0_0/B:0-0-2@1-1&1-3#1-3$1-3!0-1;0-1|ax/"
           "C:1+1+3/D:0_0/E:det+1@1+3&0+2#0+1/F:content_1/G:0_0/H:3=3@1=1|L-L%/"
           "I:0=0/J:3+3-1",
           "dh^ax-k+ae=t@1_3/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/"
           "C:1+1+3/D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/"
           "H:3=3@1=1|L-L%/I:0=0/J:3+3-1",
           "ax^k-ae+t=s@2_2/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/C:1+1+3/"
           "D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/H:3=3@1=1|L-L%/"
           "I:0=0/J:3+3-1",
           "k^ae-t+s=ae@3_1/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/C:1+1+3/"
           "D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/H:3=3@1=1|L-L%/"
           "I:0=0/J:3+3-1",
           "ae^t-s+ae=t@1_3/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/C:0+0+0/"
           "D:content_1/E:content+1@3+1&1+0#1+0/F:0_0/G:0_0/H:3=3@1=1|L-L%/"
           "I:0=0/J:3+3-1",
           "t^s-ae+t=pau@2_2/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/"
           "C:0+0+0/D:content_1/E:content+1@3+1&1+0#1+0/F:0_0/G:0_0/"
           "H:3=3@1=1|L-L%/I:0=0/J:3+3-1",
           "s^ae-t+pau=x@3_1/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/"
           "C:0+0+0/D:content_1/E:content+1@3+1&1+0#1+0/F:0_0/G:0_0/"
           "H:3=3@1=1|L-L%/I:0=0/J:3+3-1",
           "ae^t-pau+x=x@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/C:0+0+0/"
           "D:content_1/E:x+x@x+x&x+x#x+x/F:0_0/G:3_3/H:x=x@1=1|0/I:0=0/"
           "J:3+3-1",
       }},
      {"sil | dh ax | k ae1 t | s ae1 t | sil | ae1 n d | dh ax | d ao1 g | "
       "r ae1 n | hh ow1 m | sil",
       {
           "x^x-pau+dh=ax@x_x/A:0_0_0/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/"
           "C:0+0+2/D:0_0/E:x+x@x+x&x+x#x+x/F:det_1/G:0_0/H:x=x@1=2|0/I:3=3/"
           "J:8+8-2",
           "x^pau-dh+ax=k@1_2/A:0_0_0/B:0-0-2@1-1&1-3#1-3$1-3!0-1;0-1|ax/"
           "C:1+1+3/D:0_0/E:det+1@1+3&0+2#0+1/F:content_1/G:0_0/H:3=3@1=2|L-H%/"
           "I:5=5/J:8+8-2",
           "pau^dh-ax+k=ae@2_1/A:0_0_0/B:0-0-2@1-1&1-3#1-3$1-3!0-1;0-1|ax/"
           "C:1+1+3/D:0_0/E:det+1@1+3&0+2#0+1/F:content_1/G:0_0/H:3=3@1=2|L-H%/"
           "I:5=5/J:8+8-2",
           "dh^ax-k+ae=t@1_3/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/"
           "C:1+1+3/D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/"
           "H:3=3@1=2|L-H%/I:5=5/J:8+8-2",
           "ax^k-ae+t=s@2_2/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/C:1+1+3/"
           "D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/H:3=3@1=2|L-H%/"
           "I:5=5/J:8+8-2",
           "k^ae-t+s=ae@3_1/A:0_0_2/B:1-1-3@1-1&2-2#1-2$1-2!0-1;0-1|ae/C:1+1+3/"
           "D:det_1/E:content+1@2+2&0+1#0+1/F:content_1/G:0_0/H:3=3@1=2|L-H%/"
           "I:5=5/J:8+8-2",
           "ae^t-s+ae=t@1_3/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/C:1+0+3/"
           "D:content_1/E:content+1@3+1&1+0#1+0/F:cc_1/G:0_0/H:3=3@1=2|L-H%/"
           "I:5=5/J:8+8-2",
           "t^s-ae+t=pau@2_2/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/"
           "C:1+0+3/D:content_1/E:content+1@3+1&1+0#1+0/F:cc_1/G:0_0/"
           "H:3=3@1=2|L-H%/I:5=5/J:8+8-2",
           "s^ae-t+pau=ae@3_1/A:1_1_3/B:1-1-3@1-1&3-1#2-1$2-1!1-0;1-0|ae/"
           "C:1+0+3/D:content_1/E:content+1@3+1&1+0#1+0/F:cc_1/G:0_0/"
           "H:3=3@1=2|L-H%/I:5=5/J:8+8-2",
           "ae^t-pau+ae=n@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/"
           "C:1+0+3/D:content_1/E:x+x@x+x&x+x#x+x/F:cc_1/G:3_3/H:x=x@1=2|0/"
           "I:5=5/J:8+8-2",
           "t^pau-ae+n=d@1_3/A:1_1_3/B:1-0-3@1-1&1-5#1-4$1-3!0-2;0-2|ae/"
           "C:0+0+2/D:content_1/E:cc+1@1+5&0+3#0+2/F:det_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "pau^ae-n+d=dh@2_2/A:1_1_3/B:1-0-3@1-1&1-5#1-4$1-3!0-2;0-2|ae/"
           "C:0+0+2/D:content_1/E:cc+1@1+5&0+3#0+2/F:det_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "ae^n-d+dh=ax@3_1/A:1_1_3/B:1-0-3@1-1&1-5#1-4$1-3!0-2;0-2|ae/"
           "C:0+0+2/D:content_1/E:cc+1@1+5&0+3#0+2/F:det_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "n^d-dh+ax=d@1_2/A:1_0_3/B:0-0-2@1-1&2-4#1-4$1-3!1-1;0-1|ax/C:1+1+3/"
           "D:cc_1/E:det+1@2+4&0+3#0+1/F:content_1/G:3_3/H:5=5@2=1|L-L%/I:0=0/"
           "J:8+8-2",
           "d^dh-ax+d=ao@2_1/A:1_0_3/B:0-0-2@1-1&2-4#1-4$1-3!1-1;0-1|ax/"
           "C:1+1+3/D:cc_1/E:det+1@2+4&0+3#0+1/F:content_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "dh^ax-d+ao=g@1_3/A:0_0_2/B:1-1-3@1-1&3-3#1-3$1-2!2-1;0-2|ao/"
           "C:1+0+3/D:det_1/E:content+1@3+3&0+2#0+1/F:content_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "ax^d-ao+g=r@2_2/A:0_0_2/B:1-1-3@1-1&3-3#1-3$1-2!2-1;0-2|ao/C:1+0+3/"
           "D:det_1/E:content+1@3+3&0+2#0+1/F:content_1/G:3_3/H:5=5@2=1|L-L%/"
           "I:0=0/J:8+8-2",
           "d^ao-g+r=ae@3_1/A:0_0_2/B:1-1-3@1-1&3-3#1-3$1-2!2-1;0-2|ao/C:1+0+3/"
           "D:det_1/E:content+1@3+3&0+2#0+1/F:content_1/G:3_3/H:5=5@2=1|L-L%/"
           "I:0=0/J:8+8-2",
           "ao^g-r+ae=n@1_3/A:1_1_3/B:1-0-3@1-1&4-2#2-2$2-2!1-1;1-1|ae/C:1+1+3/"
           "D:content_1/E:content+1@4+2&1+1#1+1/F:content_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "g^r-ae+n=hh@2_2/A:1_1_3/B:1-0-3@1-1&4-2#2-2$2-2!1-1;1-1|ae/C:1+1+3/"
           "D:content_1/E:content+1@4+2&1+1#1+1/F:content_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "r^ae-n+hh=ow@3_1/A:1_1_3/B:1-0-3@1-1&4-2#2-2$2-2!1-1;1-1|ae/"
           "C:1+1+3/D:content_1/E:content+1@4+2&1+1#1+1/F:content_1/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "ae^n-hh+ow=m@1_3/A:1_0_3/B:1-1-3@1-1&5-1#3-1$2-1!1-0;2-0|ow/"
           "C:0+0+0/D:content_1/E:content+1@5+1&2+0#1+0/F:0_0/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "n^hh-ow+m=pau@2_2/A:1_0_3/B:1-1-3@1-1&5-1#3-1$2-1!1-0;2-0|ow/"
           "C:0+0+0/D:content_1/E:content+1@5+1&2+0#1+0/F:0_0/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "hh^ow-m+pau=x@3_1/A:1_0_3/B:1-1-3@1-1&5-1#3-1$2-1!1-0;2-0|ow/"
           "C:0+0+0/D:content_1/E:content+1@5+1&2+0#1+0/F:0_0/G:3_3/"
           "H:5=5@2=1|L-L%/I:0=0/J:8+8-2",
           "ow^m-pau+x=x@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/C:0+0+0/"
           "D:content_1/E:x+x@x+x&x+x#x+x/F:0_0/G:5_5/H:x=x@1=2|0/I:0=0/"
           "J:8+8-2",
       }},
      {"sil | w iy1 | r ae1 n | sil | w iy1 | hh ih1 d | sil | w iy1 | "
       "w ah1 n | sil",
       {
           "x^x-pau+w=iy@x_x/A:0_0_0/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/C:1+1+2/"
           "D:0_0/E:x+x@x+x&x+x#x+x/F:content_1/G:0_0/H:x=x@1=3|0/I:2=2/"
           "J:6+6-3",
           "x^pau-w+iy=r@1_2/A:0_0_0/B:1-1-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:0_0/E:content+1@1+2&0+1#0+1/F:content_1/G:0_0/"
           "H:2=2@1=3|L-H%/I:2=2/J:6+6-3",
           "pau^w-iy+r=ae@2_1/A:0_0_0/B:1-1-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:0_0/E:content+1@1+2&0+1#0+1/F:content_1/G:0_0/"
           "H:2=2@1=3|L-H%/I:2=2/J:6+6-3",
           "w^iy-r+ae=n@1_3/A:1_1_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;1-0|ae/C:1+0+2/"
           "D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:0_0/"
           "H:2=2@1=3|L-H%/I:2=2/J:6+6-3",
           "iy^r-ae+n=pau@2_2/A:1_1_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;1-0|ae/"
           "C:1+0+2/D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:0_0/"
           "H:2=2@1=3|L-H%/I:2=2/J:6+6-3",
           "r^ae-n+pau=w@3_1/A:1_1_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;1-0|ae/"
           "C:1+0+2/D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:0_0/"
           "H:2=2@1=3|L-H%/I:2=2/J:6+6-3",
           "ae^n-pau+w=iy@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/"
           "C:1+0+2/D:content_1/E:x+x@x+x&x+x#x+x/F:content_1/G:2_2/"
           "H:x=x@1=3|0/I:2=2/J:6+6-3",
           "n^pau-w+iy=hh@1_2/A:1_1_3/B:1-0-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:content_1/E:content+1@1+2&0+1#0+1/F:content_1/G:2_2/"
           "H:2=2@2=2|L-L%/I:2=2/J:6+6-3",
           "pau^w-iy+hh=ih@2_1/A:1_1_3/B:1-0-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:content_1/E:content+1@1+2&0+1#0+1/F:content_1/G:2_2/"
           "H:2=2@2=2|L-L%/I:2=2/J:6+6-3",
           "w^iy-hh+ih=d@1_3/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ih/"
           "C:1+0+2/D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:2_2/"
           "H:2=2@2=2|L-L%/I:2=2/J:6+6-3",
           "iy^hh-ih+d=pau@2_2/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ih/"
           "C:1+0+2/D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:2_2/"
           "H:2=2@2=2|L-L%/I:2=2/J:6+6-3",
           "hh^ih-d+pau=w@3_1/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ih/"
           "C:1+0+2/D:content_1/E:content+1@2+1&1+0#1+0/F:content_1/G:2_2/"
           "H:2=2@2=2|L-L%/I:2=2/J:6+6-3",
           "ih^d-pau+w=iy@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/"
           "C:1+0+2/D:content_1/E:x+x@x+x&x+x#x+x/F:content_1/G:2_2/"
           "H:x=x@1=3|0/I:2=2/J:6+6-3",
           "d^pau-w+iy=w@1_2/A:1_1_3/B:1-0-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:content_1/E:content+1@1+2&0+1#0+1/F:content_1/G:2_2/"
           "H:2=2@3=1|L-L%/I:0=0/J:6+6-3",
           "pau^w-iy+w=ah@2_1/A:1_1_3/B:1-0-2@1-1&1-2#1-2$1-2!0-1;0-1|iy/"
           "C:1+1+3/D:content_1/E:content+1@1+2&0+1#0+1/F:content_1/G:2_2/"
           "H:2=2@3=1|L-L%/I:0=0/J:6+6-3",
           "w^iy-w+ah=n@1_3/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ah/C:0+0+0/"
           "D:content_1/E:content+1@2+1&1+0#1+0/F:0_0/G:2_2/H:2=2@3=1|L-L%/"
           "I:0=0/J:6+6-3",
           "iy^w-ah+n=pau@2_2/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ah/"
           "C:0+0+0/D:content_1/E:content+1@2+1&1+0#1+0/F:0_0/G:2_2/"
           "H:2=2@3=1|L-L%/I:0=0/J:6+6-3",
           "w^ah-n+pau=x@3_1/A:1_0_2/B:1-1-3@1-1&2-1#1-1$1-1!1-0;0-0|ah/"
           "C:0+0+0/D:content_1/E:content+1@2+1&1+0#1+0/F:0_0/G:2_2/"
           "H:2=2@3=1|L-L%/I:0=0/J:6+6-3",
           "ah^n-pau+x=x@x_x/A:1_1_3/B:x-x-x@x-x&x-x#x-x$x-x!x-x;x-x|x/C:0+0+0/"
           "D:content_1/E:x+x@x+x&x+x#x+x/F:0_0/G:2_2/H:x=x@1=3|0/I:0=0/"
           "J:6+6-3",
       }},
  };
  // The fields by the delimiters around their value; `pause_x`: HTS writes
  // x for a pause (asked for but for h2, whose pattern "*=x@*" would also
  // find festival's missing phone x after the last pause).
  const struct {
    // Used just for the question's name and the failure message. What is asked is decided by the
    // delimiters: for e3 and the value 2 they give "*@2+*". They must single out one field of the
    // festival label, or the expected answers would mix two fields.
    const char* field;
    const char* left;
    const char* right;
    bool pause_x;
  } fields[] = {
      {"b6", "*&", "-*", true},    {"b7", "*-", "#*", true},
      {"e3", "*@", "+*", true},    {"e4", "*+", "&*", true},
      {"h1", "*/H:", "=*", true},  {"h2", "*=", "@*", false},
      {"g1", "*/G:", "_*", false}, {"g2", "*_", "/H:*", false},
      {"i1", "*/I:", "=*", false}, {"i2", "*=", "/J:*", false},
      {"h3", "*@", "=*", false},   {"h4", "*=", "|*", false},
      {"j1", "*/J:", "+*", false}, {"j2", "*+", "-*", false},
      {"j3", "*-", "", false},
  };
  for (const auto& sentence : sentences) {
    // The words have no ids here, so they are named by their joined phones, such as "dhax". That
    // does no harm, because none of the fields asked about depends on the class of a word.
    const std::vector<std::string> labels =
        EngineLabels(RecordOf(sentence.words));
    // Fatal, because the labels of both sides are paired by index below. One phone too many or too
    // few would compare every later phone with the wrong partner or read past the end of the
    // festival list.
    ASSERT_EQ(labels.size(), sentence.festival.size()) << sentence.words;
    for (const auto& field : fields) {
      std::vector<std::string> values;
      // The range goes well past festival's largest count, which is 8. The engine counts the
      // pauses as words too, so the second sentence has 11 there (8 words, 2 phrases, 1 more
      // pause). The question for 11 must therefore answer no, and a rewriting that passed the
      // engine's raw count through would be caught.
      for (int v = 0; v <= 16; ++v) values.push_back(std::to_string(v));
      if (field.pause_x) values.push_back("x");
      for (const std::string& value : values) {
        const std::string pattern = field.left + value + field.right;
        const RewrittenQuestion question = Rewrite(
            std::string("Phrase_") + field.field + "==" + value, {pattern});
        for (size_t i = 0; i < labels.size(); ++i) {
          // The expected answer is not written down but computed: the HTS pattern itself is
          // matched against festival's label with the same matcher that Answer uses. Yes and no
          // are both compared, so a rewritten question that accepts too much fails just like one
          // that accepts too little.
          EXPECT_EQ(Answer(question, labels[i]),
                    zovoru::kelvo::hmm::WildcardMatch(
                        sentence.festival[i].c_str(), pattern.c_str()))
              << pattern << " (" << field.field << ") on phone " << i
              << " of \"" << sentence.words << "\"\n festival "
              << sentence.festival[i] << "\n engine   " << labels[i];
        }
      }
    }
  }
}

TEST(HtsQuestionMapTest, EnginePhones) {
  EXPECT_EQ(EnginePhone("pau"), "sil");
  EXPECT_EQ(EnginePhone("h#"), "sil");
  // The mark for a missing phone has to become a pause, since the engine's labels have sil at the
  // edges of an utterance. Names that are not pauses pass through unchanged, as "aa" does.
  EXPECT_EQ(EnginePhone("x"), "sil");
  EXPECT_EQ(EnginePhone("aa"), "aa");
  EXPECT_EQ(EnginePhones().back(), "sil");
}

}  // namespace
}  // namespace hts
}  // namespace voicedata
