/*
 * Runs the utterance editing functions on small utterances and reads the item streams back.
 * BuildUtterance turns a line of phonemes into linked streams, with "|" between words and "."
 * between syllables. A test then calls one edit and compares names, sizes or parent and daughter
 * links, because an edit has to keep both the stream order and the tree consistent. Target items
 * come from AddSpecificationPerPhoneme, so the propagation test has to call it before it copies
 * features.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::BuildUtterance;

// Lists the names in stream order. An item without a name yields "-", so it still takes up a
// position and cannot vanish from a comparison.
std::vector<std::string> Names(const LinguisticStream* stream) {
  std::vector<std::string> names;
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    names.push_back(item->Contains("name") ? item->Get("name")->AsString()
                                           : "-");
  }
  return names;
}

TEST(LinguisticUtteranceUtilsTest, PropagatesWordFeaturesSkippingFirstWord) {
  LinguisticUtterance utt;
  BuildUtterance("h e | w er . l d | s t", &utt);
  ASSERT_TRUE(AddSpecificationPerPhoneme(&utt, false));
  LinguisticItem* first = utt.Word()->head();
  LinguisticItem* second = first->next();
  // The first word is marked as well, so the dots expected for its two phonemes show that the word
  // was skipped and not merely that it lacked the feature.
  SetFeatureCopy(first, "unit_exclude", Val::MakeBool(true));
  SetFeatureCopy(second, "unit_exclude", Val::MakeBool(true));
  ASSERT_TRUE(PropagateWordFeaturesToSpecifications(
      "unit_exclude,model_exclude,unit_include", &utt));
  std::string marks;
  for (const LinguisticItem* spec = utt.Specification()->head();
       spec != nullptr; spec = spec->next()) {
    marks += spec->Contains("unit_exclude") ? 'x' : '.';
  }
  // Both syllables of the second word; not the first or third word.
  EXPECT_EQ(marks, "..xxxx..");
}

TEST(LinguisticUtteranceUtilsTest, AddsOneSpecificationPerPhoneme) {
  LinguisticUtterance empty;
  EXPECT_FALSE(AddSpecificationPerPhoneme(&empty, false));
  for (bool skip : {false, true}) {
    LinguisticUtterance utt;
    BuildUtterance("h e l", &utt);
    ASSERT_TRUE(AddSpecificationPerPhoneme(&utt, skip));
    EXPECT_EQ(utt.Specification()->size(), skip ? 2 : 3);
    LinguisticItem* spec = utt.Specification()->head();
    // Starts at the second phoneme because with `skip` the first one gets no target item and so
    // has no daughter to check.
    for (LinguisticItem* ph = utt.Phoneme()->head()->next(); ph != nullptr;
         ph = ph->next()) {
      EXPECT_EQ(ph->first_daughter(), ph->last_daughter());
      EXPECT_EQ(ph->first_daughter()->parent(), ph);
    }
    if (!skip) {
      EXPECT_EQ(utt.Phoneme()->head()->first_daughter(), spec);
    }
  }
}

TEST(LinguisticUtteranceUtilsTest, InsertSilenceSplitsAPhrase) {
  LinguisticUtterance utt;
  BuildUtterance("sil | h e | w er | d | sil", &utt);
  // The phoneme "e" ends the word "he" but not its phrase, which also holds "wer" and "d". The
  // pause therefore cuts that phrase in two, and the three phrases of the input become five.
  LinguisticItem* e = utt.Phoneme()->head()->next()->next();
  ASSERT_EQ(e->Get("name")->AsString(), "e");
  auto* pause = new LinguisticItem();
  testutil::SetString(pause, "name", "pau");
  ASSERT_TRUE(InsertSilenceAfter(&utt, e, pause));
  EXPECT_EQ(Names(utt.Phrase()), (std::vector<std::string>{
                                     "sil", "phrase", "sil", "phrase", "sil"}));
  EXPECT_EQ(Names(utt.Word()),
            (std::vector<std::string>{"sil", "he", "sil", "wer", "d", "sil"}));
  EXPECT_TRUE(LinguisticUtterance::ValidateStream(utt.Phrase()));
  LinguisticItem* split = utt.Phrase()->head()->next()->next()->next();
  EXPECT_EQ(split->first_daughter()->Get("name")->AsString(), "wer");
  EXPECT_EQ(split->last_daughter()->Get("name")->AsString(), "d");
  EXPECT_EQ(split->last_daughter()->parent(), split);
  // Four steps up from the pause phoneme lead through syllable, word and token to its phrase,
  // which must be the third one in the stream.
  EXPECT_EQ(pause->parent()->parent()->parent()->parent(),
            utt.Phrase()->head()->next()->next());
}

TEST(LinguisticUtteranceUtilsTest, InsertSilenceMergesAdjacentPauses) {
  LinguisticUtterance utt;
  BuildUtterance("h e | w er | sil", &utt);
  // The "end" value marks the existing pause phrase, so the last check can tell that its time
  // survives the merge.
  utt.Phrase()->tail()->Set("end", new Val(Val::MakeFloat(2.0f)));
  LinguisticItem* last = utt.Phoneme()->tail()->prev();
  ASSERT_EQ(last->Get("name")->AsString(), "er");
  // The insertion would make six phonemes and two neighbouring pause phrases. After the merge
  // there are five phonemes again, and three words and three tokens as before.
  ASSERT_TRUE(InsertSilenceAfter(&utt, last, new LinguisticItem()));
  EXPECT_EQ(Names(utt.Phrase()), (std::vector<std::string>{"phrase", "sil"}));
  EXPECT_EQ(utt.Phoneme()->size(), 5);
  EXPECT_EQ(utt.Token()->size(), 3);
  EXPECT_EQ(utt.Word()->size(), 3);
  EXPECT_FLOAT_EQ(utt.Phrase()->tail()->Get("end")->AsFloat(), 2.0f);
}

TEST(LinguisticUtteranceUtilsTest, InsertSilenceRefusesUnlinkedPhoneme) {
  LinguisticUtterance utt;
  BuildUtterance("h e", &utt);
  // An item appended straight to the phoneme stream has no parent, hence no syllable, word or
  // phrase to attach a pause to.
  LinguisticItem* loose = utt.Phoneme()->AppendItem();
  // A pause on the stack works only because the call must fail: after a success the utterance
  // would own it and later delete it.
  LinguisticItem pause;
  EXPECT_FALSE(InsertSilenceAfter(&utt, loose, &pause));
  EXPECT_EQ(utt.Phrase()->size(), 1);
  EXPECT_EQ(utt.Phoneme()->size(), 3);
}

TEST(LinguisticUtteranceUtilsTest, DescribesTheUtterance) {
  LinguisticUtterance utt;
  BuildUtterance("h e | w er", &utt, {"hello", "world"});
  EXPECT_EQ(UtteranceInformation(utt, "text"), "hello world .\n");
  EXPECT_EQ(UtteranceInformation(utt, "specifications"), ".");
  EXPECT_EQ(UtteranceInformation(utt, ""), utt.ToStreamText());
  EXPECT_EQ(UtteranceInformation(utt, "bogus"), "");
  utt.Token()->head()->Erase("name");
  EXPECT_EQ(UtteranceInformation(utt, "text"), "");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
