/*
 * Checks that a view reads and edits only the list of its own kind, that lookups from words,
 * syllables and phonemes go down first-child links, and that the word of a target is found up the
 * parent links. The first test starts from an empty utterance, while the other two share a fixture
 * that builds a small linked structure. The last test expects failed checks; each death statement
 * runs in a child process, so the fixture stays usable for the next one.
 */
#include "zovoru/tts/engine/utterance/specification_helper.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(SpecificationHelperTest, ViewsOfEachKind) {
  Utterance utterance;
  {
    // The read-only view has to come first: the editable view below creates the sub-record, after
    // which its absence could no longer be observed.
    const SpecificationHelper reader(utterance,
                                     Specification::PARAMETRIC_SYNTHESIS);
    EXPECT_EQ(reader.num_specs(), 0);
    EXPECT_TRUE(reader.Empty());
    EXPECT_FALSE(utterance.has_parametric_synthesis_data());
  }
  {
    const SpecificationHelper writer(&utterance,
                                     Specification::PARAMETRIC_SYNTHESIS);
    EXPECT_EQ(writer.num_specs(), 0);
    EXPECT_TRUE(utterance.has_parametric_synthesis_data());
    EXPECT_TRUE(utterance.parametric_synthesis_data().has_input());
    EXPECT_FALSE(utterance.has_linguistic());
  }

  SpecificationHelper unit_selection(&utterance, Specification::UNIT_SELECTION);
  // Reserving changes the capacity but not the size, so the loop fills indexes 0 to 2 and the
  // later Add gets 3.
  unit_selection.Reserve(4);
  for (int i = 0; i < 3; ++i) {
    unit_selection.AppendSpecificationWithoutLinks()->set_name("u");
  }
  const SpecificationHelper suprasegmental(
      utterance, Specification::SUPRASEGMENTAL_SYLLABLE);
  EXPECT_EQ(suprasegmental.num_specs(), 0);

  Specification* added = unit_selection.Add();
  EXPECT_EQ(added->links().own_index(), 3);
  EXPECT_FALSE(added->links().has_parent());
  EXPECT_FALSE(added->links().has_first_child());
  EXPECT_FALSE(added->links().has_last_child());
  EXPECT_EQ(unit_selection.num_specs(), 4);
  // These compare addresses, so both lookups must return the stored element itself and not a copy
  // with equal content.
  EXPECT_EQ(&unit_selection.Get(3), added);
  EXPECT_EQ(unit_selection.GetMutable(3), added);
  EXPECT_EQ(utterance.unit_selection_data().input().target_spec_size(), 4);
  const SpecificationHelper reader(utterance, Specification::UNIT_SELECTION);
  EXPECT_EQ(reader.Get(1).name(), "u");
}

// One word of two syllables; the second syllable has two phonemes, each with
// one synthesis target.
class SpecificationLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LinguisticStructure* s = utterance_.mutable_linguistic();
    // Child ranges include both ends, so an item with a single child has `first` equal to `last`.
    auto links = [](Links* links, int own, int parent, int first, int last) {
      links->set_own_index(own);
      links->set_parent(parent);
      if (first >= 0) {
        links->set_first_child(first);
        links->set_last_child(last);
      }
    };
    links(s->add_tokens()->mutable_links(), 0, 0, 0, 1);
    links(s->add_words()->mutable_links(), 0, 0, 0, 0);
    links(s->add_words()->mutable_links(), 1, 0, 1, 2);
    links(s->add_syllables()->mutable_links(), 0, 0, 0, 0);
    links(s->add_syllables()->mutable_links(), 1, 1, 1, 1);
    links(s->add_syllables()->mutable_links(), 2, 1, 2, 3);
    SpecificationHelper specs(&utterance_, Specification::PARAMETRIC_SYNTHESIS);
    for (int i = 0; i < 4; ++i) {
      // Phoneme i has target i as its only child. Phonemes 0 to 2 belong to the syllable of the
      // same index; phoneme 3 joins phoneme 2 in syllable 2.
      links(s->add_phonemes()->mutable_links(), i, i == 3 ? 2 : i, i, i);
      Specification* spec = specs.AppendSpecificationWithoutLinks();
      spec->set_name("spec" + std::to_string(i));
      // Appending sets no parent, and GetWord needs this link to start its way up.
      spec->mutable_links()->set_parent(i);
    }
  }

  Utterance utterance_;
};

TEST_F(SpecificationLookupTest, FindsSpecificationsAndWords) {
  const SpecificationHelper specs(utterance_,
                                  Specification::PARAMETRIC_SYNTHESIS);
  const LinguisticStructure& s = utterance_.linguistic();
  // Word 1 leads to syllable 1, phoneme 1 and target 1.
  EXPECT_EQ(specs.Get(s.words(1)).name(), "spec1");
  EXPECT_EQ(specs.Get(s.syllables(2)).name(), "spec2");
  EXPECT_EQ(specs.Get(s.phonemes(3)).name(), "spec3");
  // Target 3 leads up through phoneme 3 and syllable 2 to word 1.
  EXPECT_EQ(&specs.GetWord(specs.Get(3)), &s.words(1));
  EXPECT_EQ(&specs.GetWord(specs.Get(0)), &s.words(0));

  // A copy of a phoneme is looked up by its own index, not its own links.
  Phoneme copy = s.phonemes(2);
  copy.mutable_links()->set_first_child(0);
  EXPECT_EQ(specs.Get(copy).name(), "spec2");

  // The earlier read-only view must see this edit, because both views refer to the same list in
  // the utterance.
  SpecificationHelper writer(&utterance_, Specification::PARAMETRIC_SYNTHESIS);
  writer.GetMutable(s.syllables(1))->set_model_name("m");
  EXPECT_EQ(specs.Get(1).model_name(), "m");
}

TEST_F(SpecificationLookupTest, BadIndexesAndKindsEndTheProcess) {
  const SpecificationHelper specs(utterance_,
                                  Specification::PARAMETRIC_SYNTHESIS);
  EXPECT_DEATH(specs.Get(-1), "Check failed");
  EXPECT_DEATH(specs.Get(4), "no specification at index 4 of 4");
  // An absent child link is reported as index -1.
  Word no_syllables;
  EXPECT_DEATH(specs.Get(no_syllables), "no syllable at index -1");
  Specification no_parent;
  EXPECT_DEATH(specs.GetWord(no_parent), "no phoneme at index -1");
  // Index 0 exists, so only the missing right to edit can end the process here.
  EXPECT_DEATH(specs.GetMutable(0), "read-only specification view");

  EXPECT_DEATH(SpecificationHelper(utterance_, Specification::NONE),
               "Specification type not supported");
  EXPECT_DEATH(SpecificationHelper(&utterance_, Specification::NONE),
               "Specification type not supported: -1");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
