/*
 * Tests the labels on small utterances built by hand, comparing whole label texts so that field
 * order, tags and escaping are checked together. Params and AddSpec set up the voice data and the
 * items, AddHmmLabels runs on them, and Labels collects the results in item order. The cases cover
 * phone, quinphone and diphone units and the failure paths. The last test goes further and asks
 * the labels questions that have been written out and read back through QuestionLabelList.
 */
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

typedef std::vector<std::pair<std::string, std::string>> Entries;

// A failed ASSERT_TRUE leaves only this helper, not the test that called it; the test is still
// marked as failed.
void SetText(TreeMap* map, const std::string& path, const std::string& text) {
  ASSERT_TRUE(map->SetPath(path, new Val(Val::MakeString(text))));
}

// The codes are chosen to reach different branches: "vowel" maps to "phone_defs" and so gets no
// field, and "tone" is left out so that the failure test can use it as an unknown feature.
void Params(const std::string& unit_type, bool quinphone, TreeMap* params) {
  params->AddFeatureSet("hts_features");
  SetText(params, "hts_features.stress", "S");
  SetText(params, "hts_features.name", "N");
  SetText(params, "hts_features.vowel", "phone_defs");
  SetText(params, "hts_features.pos", "P");
  SetText(params, "unit_type", unit_type);
  if (quinphone) {
    params->Set("hmm_quinphone_context", new Val(Val::MakeBool(true)));
  }
}

// The "mf" set is added even when there are no entries, because AddHmmLabels rejects an item
// without one. The order of the entries does not matter, since the keys are sorted later.
LinguisticItem* AddSpec(LinguisticUtterance* utt, const std::string& name,
                        const Entries& mf) {
  LinguisticItem* item = utt->Specification()->AppendItem();
  testutil::SetString(item, "name", name);
  item->AddFeatureSet("mf");
  for (const auto& entry : mf) {
    item->Get("mf")->AsFeats()->Set(entry.first,
                                    new Val(Val::MakeString(entry.second)));
  }
  return item;
}

// "-" marks an unlabelled item. It cannot be confused with a label, which starts with "^" or "<".
std::vector<std::string> Labels(LinguisticUtterance* utt) {
  std::vector<std::string> labels;
  for (LinguisticItem* item = utt->Specification()->head(); item != nullptr;
       item = item->next()) {
    labels.push_back(
        item->Contains("hmm_label") ? item->Get("hmm_label")->AsString() : "-");
  }
  return labels;
}

// The word "hello" between pauses, one target item per phone.
void BuildHello(LinguisticUtterance* utt) {
  AddSpec(utt, "sil", {{"syllable+this+stress", "sil"}});
  // Three of these entries must leave no trace in the label: the "phone_defs" feature, "phon_pos"
  // and the name of the direct neighbour. The name two places on must show up as "/n2N:l:", and
  // the last value holds each character that escaping changes.
  AddSpec(utt, "h",
          {{"syllable+this+stress", "0"},
           {"syllable+next+stress", "1"},
           {"segment+this+vowel", "0"},
           {"phon_pos", "1"},
           {"segment+next+name", "e"},
           {"segment+next_next+name", "l"},
           {"word+this+pos", "it's-a*b?#"}});
  AddSpec(utt, "e",
          {{"syllable+this+stress", "0"}, {"syllable+prev+stress", "sil"}});
  AddSpec(utt, "l", {{"syllable+this+stress", "1"}});
  AddSpec(
      utt, "ou",
      {{"syllable+this+stress", "1"}, {"syllable+prev_prev+stress", "sil"}});
  AddSpec(utt, "sil", {});
}

TEST(AddHmmLabelsTest, PhoneLabelsOfAShortUtterance) {
  TreeMap params;
  Params("phone", false, &params);
  LinguisticUtterance utt;
  BuildHello(&utt);
  ASSERT_TRUE(AddHmmLabels(params, &utt));
  // Fields come in the order of their "mf" keys.
  const std::vector<std::string> expected = {
      "^sil-sil+h=/sS:sil:",
      "^sil-h+e=/n2N:l:/n1sS:1:/sS:0:/wP:it~s_ab|:",
      "^h-e+l=/p1sS:sil:/sS:0:",
      "^e-l+ou=/sS:1:",
      "^l-ou+sil=/p2sS:sil:/sS:1:",
      "^ou-sil+sil=",
  };
  EXPECT_EQ(expected, Labels(&utt));
  // A second run replaces the labels.
  ASSERT_TRUE(AddHmmLabels(params, &utt));
  EXPECT_EQ(expected, Labels(&utt));
}

// Missing neighbours are filled with "sil" on each side separately, so "b" has one "sil" on the
// left and "d" one on the right. The items have no features, which leaves the context part alone
// to compare.
TEST(AddHmmLabelsTest, QuinphoneLabels) {
  TreeMap params;
  Params("phone", true, &params);
  LinguisticUtterance utt;
  for (const char* name : {"a", "b", "c", "d", "e"}) AddSpec(&utt, name, {});
  ASSERT_TRUE(AddHmmLabels(params, &utt));
  EXPECT_EQ((std::vector<std::string>{"<sil^sil-a+b=c>", "<sil^a-b+c=d>",
                                      "<a^b-c+d=e>", "<b^c-d+e=sil>",
                                      "<c^d-e+sil=sil>"}),
            Labels(&utt));

  // A lone item has all four neighbours missing.
  LinguisticUtterance single;
  AddSpec(&single, "a", {});
  ASSERT_TRUE(AddHmmLabels(params, &single));
  EXPECT_EQ(std::vector<std::string>{"<sil^sil-a+sil=sil>"}, Labels(&single));
}

TEST(AddHmmLabelsTest, DiphoneLabels) {
  TreeMap params;
  Params("diphone", false, &params);
  LinguisticUtterance utt;
  AddSpec(&utt, "sil-a", {{"left+syllable+this+stress", "sil"}});
  // The keys sort as joint, left, right, which is why "/wP:" comes first in the label. The value
  // "x-y" shows both treatments of "-": "x__y" in the joint field, "x_y" in the other two.
  AddSpec(&utt, "a-b",
          {{"left+syllable+prev+stress", "x-y"},
           {"right+syllable+this+stress", "x-y"},
           {"joint+word+this+pos", "x-y"},
           {"left+phon_pos", "3"},
           {"right+segment+next+name", "sil"}});
  AddSpec(&utt, "b-sil", {});
  ASSERT_TRUE(AddHmmLabels(params, &utt));
  EXPECT_EQ(
      (std::vector<std::string>{
          "^sil-sil__a+b=/sS0:sil:",
          "^sil-a__b+sil=/wP:x__y:/p1sS0:x_y:/sS:x_y:", "^a-b__sil+sil="}),
      Labels(&utt));

  TreeMap quinphone;
  Params("diphone", true, &quinphone);
  // The same utterance is labelled again, so the quinphone labels replace the ones checked above.
  ASSERT_TRUE(AddHmmLabels(quinphone, &utt));
  EXPECT_EQ("<sil^sil-a__b+sil=sil>/wP:x__y:/p1sS0:x_y:/sS:x_y:",
            utt.Specification()->GetItem(1)->Get("hmm_label")->AsString());
  EXPECT_EQ("<sil^a-b__sil+sil=sil>",
            utt.Specification()->GetItem(2)->Get("hmm_label")->AsString());
}

// The bad item stands between two good ones. This shows that labels made before the failure stay,
// and that "c" gets none although its own data is in order.
TEST(AddHmmLabelsTest, Failures) {
  LinguisticUtterance utt;
  AddSpec(&utt, "a", {{"syllable+this+stress", "1"}});
  AddSpec(&utt, "b", {{"syllable+this+tone", "1"}});
  AddSpec(&utt, "c", {{"syllable+this+stress", "1"}});
  {
    TreeMap params;
    SetText(&params, "unit_type", "phone");
    EXPECT_FALSE(AddHmmLabels(params, &utt));
    EXPECT_EQ((std::vector<std::string>{"-", "-", "-"}), Labels(&utt));
  }
  {
    TreeMap params;
    params.AddFeatureSet("hts_features");
    EXPECT_FALSE(AddHmmLabels(params, &utt));
  }
  TreeMap params;
  Params("phone", false, &params);
  // "tone" has no code: the items from the failing one on stay unlabelled.
  EXPECT_FALSE(AddHmmLabels(params, &utt));
  EXPECT_EQ((std::vector<std::string>{"^sil-a+b=/sS:1:", "-", "-"}),
            Labels(&utt));

  // This item has a name but no "mf" set, so it passes the name check and fails at the next one.
  LinguisticUtterance no_mf;
  testutil::SetString(no_mf.Specification()->AppendItem(), "name", "a");
  EXPECT_FALSE(AddHmmLabels(params, &no_mf));

  // With no items the loop does not run, and valid parameters are enough for success.
  LinguisticUtterance empty;
  EXPECT_TRUE(AddHmmLabels(params, &empty));
}

TEST(EscapeLabelValueTest, Table) {
  EXPECT_EQ("it~s_ab|", EscapeLabelValue("it's-a*b?#"));
  EXPECT_EQ("", EscapeLabelValue("*?"));
  EXPECT_EQ("||__~~", EscapeLabelValue("##--''"));
}

// A question set written out and read back asks the labels what it should.
TEST(AddHmmLabelsTest, QuestionSetReadBackMatchesLabels) {
  TreeMap params;
  Params("phone", false, &params);
  LinguisticUtterance utt;
  BuildHello(&utt);
  ASSERT_TRUE(AddHmmLabels(params, &utt));

  QuestionLabelList written;
  written.AddQuestion("C-Vowel { *-e+*, *-ou+* }");
  written.AddQuestion("L-Silence { *^sil-* }");
  written.EndSection("Phone definition questions");
  written.AddQuestion("Stress==1 { */sS:1:* }");
  written.AddQuestion("Next_Stress==1 { */n1sS:1:* }");
  written.EndSection("Custom questions");
  std::string text;
  written.ToString(&text);

  QuestionLabelList read;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Only lines that start with "QS " hold questions; the prefix is cut off because AddQuestion
    // is given the bare text above as well.
    if (line.compare(0, 3, "QS ") == 0) read.AddQuestion(line.substr(3));
    start = end + 1;
  }
  ASSERT_EQ(4, read.questions().size());
  const std::vector<std::string> labels = Labels(&utt);
  // One row per question, one column per item. "h" is the telling case for Stress==1: its label
  // holds "/n1sS:1:" and "/sS:0:", and the "/" in the pattern keeps "sS:1:" from matching inside
  // the first field.
  const std::vector<std::vector<bool>> expected = {
      // sil    h      e      l      ou     sil
      {false, false, true, false, true, false},   // C-Vowel
      {true, true, false, false, false, false},   // L-Silence
      {false, false, false, true, true, false},   // Stress==1
      {false, true, false, false, false, false},  // Next_Stress==1
  };
  for (int q = 0; q < 4; ++q) {
    const QuestionBase* question = read.questions().Get(q);
    for (size_t i = 0; i < labels.size(); ++i) {
      PattMatchPredictee predictee(&labels[i]);
      EXPECT_EQ(expected[q][i], question->Answer(predictee))
          << question->Name() << " " << labels[i];
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
