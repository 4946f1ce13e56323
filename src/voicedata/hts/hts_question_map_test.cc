#include "voicedata/hts/hts_question_map.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace voicedata {
namespace hts {
namespace {

using Patterns = std::vector<std::string>;

RewrittenQuestion Rewrite(const std::string& name, const Patterns& patterns) {
  RewrittenQuestion result;
  std::string error;
  EXPECT_TRUE(RewriteQuestion({name, patterns}, &result, &error))
      << name << ": " << error;
  return result;
}

TEST(HtsQuestionMapTest, RewritesEachKindOfField) {
  struct Case {
    const char* name;
    Patterns hts;
    Patterns engine;
  };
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
      {"Pos_C-Syl_in_C-Phrase(Bw)==1", {"*-1#*"}, {"*/sSPB:2:*"}},
      {"Num-Syl_from_next-StressedSyl==1", {"*-1;*"}, {"*/sDSN:1:*"}},
      {"C-Word_GPOS==to", {"*/E:to+*"}, {"*/wT:to:*"}},
      {"C-Word_GPOS==content", {"*/E:content+*"}, {"*/wT:content:*"}},
      {"L-Word_GPOS==0", {"*/D:0_*"}, {"*/p1wT:sil:*"}},
      {"Pos_C-Word_in_C-Phrase(Bw)<=2",
       {"*+1&*", "*+2&*"},
       {"*/wWPB:2:*", "*/wWPB:3:*"}},
      {"L-Phrase_Num-Syls==0", {"*/G:0_*"}, {"*/pPUF:1:*", "*/p1pNSP:0:*"}},
      {"C-Phrase_Num-Words==3", {"*=3@*"}, {"*/pNWP:5:*"}},
      {"C-Phrase_Num-Words==x", {"*=x@*"}, {"*-sil+*"}},
      {"Pos_C-Phrase_in_Utterance(Bw)==1", {"*=1|*"}, {"*/pPUB:0:*"}},
      {"C-Phrase_TOBI_End-tone-LL", {"*|L-L%/I:*"}, {"*/pE:L:*"}},
      {"C-Phrase_TOBI_End-tone-LH", {"*|L-H%/I:*"}, {"*/pE:L_H%:*"}},
      {"R-Phrase_Num-Words==2", {"*=2/J:*"}, {"*/n1pNWP:2:*"}},
      {"Num-Words_in_Utterance==2", {"*+2-*"}, {"*/uNWU:4:*"}},
      {"Num-Phrases_in_Utterance==2", {"*-2"}, {"*/uNPU:1:*"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rewrite(c.name, c.hts).patterns, c.engine) << c.name;
  }
  // A '?' stands for any digit.
  const Patterns digits =
      Rewrite("Num-Syls_in_Utterance<=9", {"*/J:?+*"}).patterns;
  ASSERT_EQ(digits.size(), 10u);
  EXPECT_EQ(digits.front(), "*/uNSU:2:*");
  EXPECT_EQ(digits.back(), "*/uNSU:11:*");
  // A word class becomes its words.
  const Patterns det = Rewrite("R-Word_GPOS==det", {"*/F:det_*"}).patterns;
  EXPECT_NE(std::find(det.begin(), det.end(), "*/n1wT:the:*"), det.end());
  EXPECT_EQ(det.size(), FunctionWordClasses().at("det").size());
}

TEST(HtsQuestionMapTest, RecordsTheApproximations) {
  struct Case {
    const char* name;
    Patterns hts;
    std::set<std::string> keys;
  };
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
  };
  for (const Case& c : cases) {
    const RewrittenQuestion result = Rewrite(c.name, c.hts);
    EXPECT_EQ(result.approximations, c.keys) << c.name;
    for (const std::string& key : result.approximations) {
      EXPECT_EQ(ApproximationNotes().count(key), 1u) << key;
    }
  }
}

TEST(HtsQuestionMapTest, UnmappablePatternsNameTheQuestion) {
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
    RewrittenQuestion result;
    std::string error;
    EXPECT_FALSE(RewriteQuestion({"Q-Bad", patterns}, &result, &error))
        << patterns[0];
    EXPECT_NE(error.find("question Q-Bad"), std::string::npos) << error;
    EXPECT_NE(error.find(patterns[0]), std::string::npos) << error;
  }
}

// The parameter file reads as a tree map that the engine's linguistic
// attributes compile.
TEST(HtsQuestionMapTest, ParameterFileServesTheEngine) {
  const std::string text = ParameterFileText("voice", true);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  zovoru::kelvo::TreeMap params;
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
  EXPECT_EQ(features, 41);
}

// The engine, run with the parameter file, writes labels that the rewritten
// questions answer as the HTS voice's questions answer festival's labels.
TEST(HtsQuestionMapTest, EngineLabelsAnswerTheRewrittenQuestions) {
  using zovoru::kelvo::LinguisticItem;
  const std::string text = ParameterFileText("voice", true);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  zovoru::kelvo::TreeMap params;
  ASSERT_TRUE(params.Read(&file));
  zovoru::kelvo::LinguisticAttributes attributes;
  ASSERT_TRUE(attributes.Compile(params));
  zovoru::kelvo::LinguisticUtterance utterance;
  zovoru::kelvo::testutil::BuildUtterance(
      "sil | dh ax | k ae1 t | sil", &utterance, {"sil", "the", "cat", "sil"});
  for (LinguisticItem* phoneme = utterance.Phoneme()->head();
       phoneme != nullptr; phoneme = phoneme->next()) {
    LinguisticItem* unit = utterance.Specification()->AppendItem();
    phoneme->first_daughter(unit);
    phoneme->last_daughter(unit);
  }
  const zovoru::kelvo::LinguisticBuilder builder(&params, &attributes);
  ASSERT_TRUE(builder.MakeSpecification(&utterance, false, false));
  ASSERT_TRUE(zovoru::kelvo::hmm::AddHmmLabels(params, &utterance));
  std::vector<std::string> labels;
  for (const LinguisticItem* unit = utterance.Specification()->head();
       unit != nullptr; unit = unit->next()) {
    labels.push_back(unit->Get("hmm_label")->AsString());
  }
  ASSERT_EQ(labels.size(), 7u);  // sil dh ax k ae t sil

  struct Case {
    const char* name;
    Patterns hts;
    std::vector<bool> answers;  // per phone
  };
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
    const RewrittenQuestion question = Rewrite(c.name, c.hts);
    for (size_t i = 0; i < labels.size(); ++i) {
      bool answer = false;
      for (const std::string& pattern : question.patterns) {
        answer |= zovoru::kelvo::hmm::WildcardMatch(labels[i].c_str(),
                                                    pattern.c_str());
      }
      EXPECT_EQ(answer, c.answers[i]) << c.name << " on " << labels[i];
    }
  }
}

TEST(HtsQuestionMapTest, EnginePhones) {
  EXPECT_EQ(EnginePhone("pau"), "sil");
  EXPECT_EQ(EnginePhone("h#"), "sil");
  EXPECT_EQ(EnginePhone("x"), "sil");
  EXPECT_EQ(EnginePhone("aa"), "aa");
  EXPECT_EQ(EnginePhones().back(), "sil");
}

}  // namespace
}  // namespace hts
}  // namespace voicedata
