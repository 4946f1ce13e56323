/*
 * Tests for editing a tree of tokens, words, syllables and phonemes that is stored as four flat
 * lists, tied together by index links. Build writes a tree with correct links straight into the
 * message. The tests then edit it through LinguisticStructureHelper, or damage it by hand, and
 * look at the result in two ways: Describe renders the names found by following child ranges
 * downwards, and ExpectConsistent checks own indexes, parents and gapless ranges. Both are needed,
 * since Describe does not read parents or own indexes. Refused edits are checked by their return
 * value, by the text captured from stderr and by the structure staying as it was.
 */
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// tree[token][word][syllable] = number of phonemes. Items are named by their
// stream and position at build time (t0, w0, s0, p0, ...), so that tests can
// follow them through edits.
typedef std::vector<std::vector<std::vector<int>>> Tree;

// Ranges are inclusive at both ends: first 2 with count 3 gives 2 to 4. With a count of zero
// neither field is set, and that absence is how a childless item is written throughout these
// tests.
void SetChildren(Links* links, int first, int count) {
  if (count == 0) return;
  links->set_first_child(first);
  links->set_last_child(first + count - 1);
}

// Appends depth first, so the items of one parent stand next to each other in their list. The
// utterance must start without tokens, because a token's own index is taken from its place in the
// tree and not from the list size. For {{{2, 1}, {1}}, {{2}}} the words w0, w1 and w2 get the
// syllable ranges 0 to 1, 2 to 2 and 3 to 3.
void Build(const Tree& tree, Utterance* utterance) {
  LinguisticStructure* s = utterance->mutable_linguistic();
  for (size_t t = 0; t < tree.size(); ++t) {
    Token* token = s->add_tokens();
    token->set_name("t" + std::to_string(t));
    token->mutable_links()->set_own_index(t);
    // No list stands above the tokens, so each of them gets the same parent, 0.
    token->mutable_links()->set_parent(0);
    // The range is set before the words are added: the current list size is the index that the
    // first word of this token will get. Words and syllables below rely on the same order.
    SetChildren(token->mutable_links(), s->words_size(), tree[t].size());
    for (const auto& word_tree : tree[t]) {
      Word* word = s->add_words();
      const int w = s->words_size() - 1;
      word->set_id("w" + std::to_string(w));
      word->mutable_links()->set_own_index(w);
      word->mutable_links()->set_parent(t);
      SetChildren(word->mutable_links(), s->syllables_size(), word_tree.size());
      for (int num_phonemes : word_tree) {
        Syllable* syllable = s->add_syllables();
        const int y = s->syllables_size() - 1;
        syllable->set_name("s" + std::to_string(y));
        syllable->mutable_links()->set_own_index(y);
        syllable->mutable_links()->set_parent(w);
        SetChildren(syllable->mutable_links(), s->phonemes_size(),
                    num_phonemes);
        for (int i = 0; i < num_phonemes; ++i) {
          Phoneme* phoneme = s->add_phonemes();
          const int p = s->phonemes_size() - 1;
          phoneme->set_name("p" + std::to_string(p));
          phoneme->mutable_links()->set_own_index(p);
          phoneme->mutable_links()->set_parent(y);
        }
      }
    }
  }
}

// Checks one parent/child level pair: every child range follows the
// previous one without gaps and every child names its parent.
template <typename P, typename C>
void ExpectLevelLinked(const google::protobuf::RepeatedPtrField<P>& parents,
                       const google::protobuf::RepeatedPtrField<C>& children,
                       const std::string& level) {
  // The first child that no parent has claimed yet. Childless parents are skipped and leave it
  // alone, so the next range must still start here.
  int next = 0;
  for (int i = 0; i < parents.size(); ++i) {
    const Links& links = parents.Get(i).links();
    EXPECT_EQ(links.own_index(), i) << level;
    EXPECT_EQ(links.has_first_child(), links.has_last_child()) << level << i;
    if (!links.has_first_child()) continue;
    EXPECT_EQ(links.first_child(), next) << level << " item " << i;
    // A failed ASSERT returns from this function only, which keeps the loop below from reading
    // past the list; the caller still goes on to the next level.
    ASSERT_GE(links.last_child(), links.first_child()) << level << i;
    ASSERT_LT(links.last_child(), children.size()) << level << i;
    for (int c = links.first_child(); c <= links.last_child(); ++c) {
      EXPECT_EQ(children.Get(c).links().parent(), i) << level << " child " << c;
    }
    next = links.last_child() + 1;
  }
  // Catches children left over after the last range, which belong to no parent.
  EXPECT_EQ(next, children.size()) << level;
  for (int c = 0; c < children.size(); ++c) {
    EXPECT_EQ(children.Get(c).links().own_index(), c) << level;
  }
}

// Tokens, words and syllables are visited as parents and words, syllables and phonemes as
// children, so own indexes are checked in all four lists. The parent field of the tokens is not
// looked at.
void ExpectConsistent(const LinguisticStructure& s) {
  ExpectLevelLinked(s.tokens(), s.words(), "tokens/words ");
  ExpectLevelLinked(s.words(), s.syllables(), "words/syllables ");
  ExpectLevelLinked(s.syllables(), s.phonemes(), "syllables/phonemes ");
}

// The tree read by following the child ranges down from the tokens, e.g.
// "t0(w0(s0(p0 p1)))". A new (unnamed) item shows as "_".
template <typename T>
std::string NameOf(const T& item) {
  return item.name().empty() ? "_" : item.name();
}
// Words carry an id instead of a name. For a Word this plain overload is preferred to the template
// above, so Children can call NameOf the same way at every level.
std::string NameOf(const Word& word) {
  return word.id().empty() ? "_" : word.id();
}

// Renders one child range in parentheses and calls inner for whatever hangs below each child. A
// range with only one end set is shown like no range at all, so a test that cares about the
// difference has to check the two fields itself.
template <typename C>
std::string Children(const Links& links,
                     const google::protobuf::RepeatedPtrField<C>& children,
                     const std::function<std::string(const C&)>& inner) {
  if (!links.has_first_child() || !links.has_last_child()) return "";
  std::string out = "(";
  for (int c = links.first_child(); c <= links.last_child(); ++c) {
    if (c > links.first_child()) out += " ";
    // An index outside the list ends the text with "?)", so a broken range shows up as a string
    // mismatch instead of an access out of bounds.
    if (c < 0 || c >= children.size()) return out + "?)";
    out += NameOf(children.Get(c)) + inner(children.Get(c));
  }
  return out + ")";
}

// Builds the renderers from the bottom level up, because each one calls the one before it. They
// are spelled as std::function since Children deduces its child type from that argument, which
// would fail for a bare lambda.
std::string Describe(const LinguisticStructure& s) {
  std::function<std::string(const Phoneme&)> none = [](const Phoneme&) {
    return std::string();
  };
  std::function<std::string(const Syllable&)> syllable =
      [&](const Syllable& y) {
        return Children(y.links(), s.phonemes(), none);
      };
  std::function<std::string(const Word&)> word = [&](const Word& w) {
    return Children(w.links(), s.syllables(), syllable);
  };
  std::string out;
  for (const Token& token : s.tokens()) {
    if (!out.empty()) out += " ";
    out += NameOf(token) + Children(token.links(), s.words(), word);
  }
  return out;
}

// The test framework makes a new fixture for each test, so edits do not carry over. The lists
// start with 2 tokens, 3 words, 4 syllables and 6 phonemes; the index limits used in the tests
// follow from these sizes.
class LinguisticStructureHelperTest : public ::testing::Test {
 protected:
  // Token t0: words w0 (syllables s0 with p0 p1, s1 with p2) and w1 (s2 with
  // p3); token t1: word w2 (s3 with p4 p5).
  void SetUp() override { Build({{{2, 1}, {1}}, {{2}}}, &utterance_); }

  // Refers to the live message, not to a copy, so a call after an edit sees the new state.
  const LinguisticStructure& s() const { return utterance_.linguistic(); }

  Utterance utterance_;
};

constexpr char kInitial[] =
    "t0(w0(s0(p0 p1) s1(p2)) w1(s2(p3))) t1(w2(s3(p4 p5)))";

// Checks the starting point itself, so that a mistake in Build fails here and not just as puzzling
// results in the editing tests.
TEST_F(LinguisticStructureHelperTest, FixtureIsConsistent) {
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()), kInitial);
}

// Covers both ways to construct the helper. Given a pointer to a mutable utterance it creates the
// linguistic part at once; given a const utterance it must leave the message alone and refuse
// edits.
TEST(LinguisticStructureHelperFormsTest, AppendAndReadOnlyForm) {
  Utterance utterance;
  {
    // The cast selects the read-only constructor, as the utterance itself is not const. Asking for
    // Empty on a missing structure must not create one.
    const LinguisticStructureHelper reader(
        static_cast<const Utterance&>(utterance));
    EXPECT_TRUE(reader.Empty());
    EXPECT_FALSE(utterance.has_linguistic());
  }
  LinguisticStructureHelper helper(&utterance);
  EXPECT_TRUE(utterance.has_linguistic());
  helper.AppendTokenWithoutLinks();
  Word* word = helper.AppendWordWithoutLinks();
  helper.AppendWordWithoutLinks();
  // The pointer from the first append is used after a second one. That works because a repeated
  // message field holds pointers to its elements, so growing the list does not move them.
  EXPECT_EQ(word->links().own_index(), 0);
  EXPECT_EQ(utterance.linguistic().words(1).links().own_index(), 1);
  // Despite the name of the call, the own index is set; the parent and the child range are what
  // stays unset.
  EXPECT_FALSE(word->links().has_parent());
  EXPECT_FALSE(word->links().has_first_child());
  EXPECT_FALSE(helper.Empty());

  LinguisticStructureHelper reader(static_cast<const Utterance&>(utterance));
  EXPECT_EQ(reader.structure().words_size(), 2);
  testing::internal::CaptureStderr();
  // Through the read-only form, calls that return an item give null and removals give false. The
  // word count of 2 checked below shows that nothing was changed.
  EXPECT_EQ(reader.AppendTokenWithoutLinks(), nullptr);
  EXPECT_EQ(reader.InsertWordAfter(0), nullptr);
  EXPECT_FALSE(reader.RemoveWord(0));
  EXPECT_EQ(reader.mutable_word(0), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("needs a mutable linguistic structure"));
  EXPECT_EQ(utterance.linguistic().words_size(), 2);

  helper.Clear();
  EXPECT_TRUE(helper.Empty());
}

TEST_F(LinguisticStructureHelperTest, InsertTokens) {
  LinguisticStructureHelper helper(&utterance_);
  // The new token takes index 1 and t1 moves to 2, so the parent of w2 has to change from 1 to 2
  // as well, although the word itself does not move.
  Token* token = helper.InsertTokenBefore(1);
  ASSERT_NE(token, nullptr);
  token->set_name("new");
  EXPECT_EQ(Describe(s()),
            "t0(w0(s0(p0 p1) s1(p2)) w1(s2(p3))) new t1(w2(s3(p4 p5)))");
  // The words of t1 now name it at its new position.
  EXPECT_EQ(s().words(2).links().parent(), 2);
  EXPECT_EQ(s().tokens(2).links().own_index(), 2);

  // After the last token is an append; beyond it nothing changes.
  ASSERT_NE(helper.InsertTokenAfter(2), nullptr);
  EXPECT_EQ(s().tokens_size(), 4);
  testing::internal::CaptureStderr();
  // There are four tokens by now, so 5 lies beyond even the end position. The captured text is
  // dropped; capturing it just keeps expected errors out of the test output.
  EXPECT_EQ(helper.InsertTokenBefore(5), nullptr);
  EXPECT_EQ(helper.InsertTokenBefore(-1), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s().tokens_size(), 4);
}

TEST_F(LinguisticStructureHelperTest, InsertWords) {
  struct Case {
    bool after;
    int index;
    const char* expected;
  };
  // A new word joins the parent of the word it is placed next to. After 1 and before 2 both mean
  // list position 2, yet the first extends t0 and the second extends t1, so the position alone
  // does not decide the result.
  const Case cases[] = {
      {false, 0, "t0(_ w0(s0(p0 p1) s1(p2)) w1(s2(p3))) t1(w2(s3(p4 p5)))"},
      {true, 0, "t0(w0(s0(p0 p1) s1(p2)) _ w1(s2(p3))) t1(w2(s3(p4 p5)))"},
      {true, 1, "t0(w0(s0(p0 p1) s1(p2)) w1(s2(p3)) _) t1(w2(s3(p4 p5)))"},
      {false, 2, "t0(w0(s0(p0 p1) s1(p2)) w1(s2(p3))) t1(_ w2(s3(p4 p5)))"},
      {true, 2, "t0(w0(s0(p0 p1) s1(p2)) w1(s2(p3))) t1(w2(s3(p4 p5)) _)"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh tree, because an insertion shifts the indexes that the next case
    // names.
    Utterance utterance;
    Build({{{2, 1}, {1}}, {{2}}}, &utterance);
    LinguisticStructureHelper helper(&utterance);
    Word* word = c.after ? helper.InsertWordAfter(c.index)
                         : helper.InsertWordBefore(c.index);
    ASSERT_NE(word, nullptr) << c.index;
    // An inserted word starts childless, unlike an inserted syllable, which comes with a phoneme
    // of its own.
    EXPECT_FALSE(word->links().has_first_child());
    EXPECT_EQ(Describe(utterance.linguistic()), c.expected);
    ExpectConsistent(utterance.linguistic());
  }
}

TEST(LinguisticStructureHelperFirstItemTest, InsertFirstWordAndSyllable) {
  Utterance utterance;
  LinguisticStructureHelper helper(&utterance);
  for (int i = 0; i < 3; ++i) helper.AppendTokenWithoutLinks()->set_name("t");
  // No earlier token has words: the word goes to position 0, also for a
  // later token.
  ASSERT_NE(helper.InsertFirstWord(1), nullptr);
  // Token 1 got its word first, at position 0. This word must go in front of it, which pushes the
  // other to position 1; the parent check on words(1) below confirms that.
  ASSERT_NE(helper.InsertFirstWord(0), nullptr);
  ASSERT_NE(helper.InsertFirstWord(2), nullptr);
  EXPECT_EQ(Describe(utterance.linguistic()), "t(_) t(_) t(_)");
  EXPECT_EQ(utterance.linguistic().words(1).links().parent(), 1);

  testing::internal::CaptureStderr();
  // The call is for childless parents alone. Token 1 has a word by now, so a second first word is
  // refused.
  EXPECT_EQ(helper.InsertFirstWord(1), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Parent token at 1 in token stream has children."));

  // Syllables: word 0 first; word 2 cannot follow word 1, which has none,
  // although word 0 has one.
  Syllable* first = helper.InsertFirstSyllable(0);
  ASSERT_NE(first, nullptr);
  // A syllable is made together with one phoneme, here at index 0, so it never starts with an
  // empty range.
  EXPECT_EQ(first->links().first_child(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(helper.InsertFirstSyllable(2), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Previous word at index 1has no last syllable set."));
  // Filling word 1 first is what lets the same call for word 2, refused just above, succeed now.
  ASSERT_NE(helper.InsertFirstSyllable(1), nullptr);
  ASSERT_NE(helper.InsertFirstSyllable(2), nullptr);
  ExpectConsistent(utterance.linguistic());
  EXPECT_EQ(Describe(utterance.linguistic()),
            "t(_(_(_))) t(_(_(_))) t(_(_(_)))");
  // Tests that the name field is unset, which Describe cannot show: it prints "_" for an unset
  // name and for an empty one alike.
  for (const Phoneme& phoneme : utterance.linguistic().phonemes()) {
    EXPECT_FALSE(phoneme.has_name());
  }
}

TEST_F(LinguisticStructureHelperTest, InsertSyllablesAndPhonemes) {
  LinguisticStructureHelper helper(&utterance_);
  Syllable* before = helper.InsertSyllableBefore(0);
  ASSERT_NE(before, nullptr);
  before->set_name("a");
  // The phoneme that came with the syllable is reached through the syllable's own range. Naming it
  // lets the expected text tell it from the one made for the next insertion.
  helper.mutable_phoneme(before->links().first_child())->set_name("pa");
  // The syllable inserted at 0 has moved s2 from index 2 to 3.
  Syllable* after = helper.InsertSyllableAfter(3);  // s2, last of w1
  ASSERT_NE(after, nullptr);
  after->set_name("b");
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()),
            "t0(w0(a(pa) s0(p0 p1) s1(p2)) w1(s2(p3) b(_))) "
            "t1(w2(s3(p4 p5)))");

  // Phonemes: before the first of s0 and after the last of s3.
  ASSERT_NE(helper.InsertPhonemeBefore(1), nullptr);  // p0
  // The list size is read after the insertion just above: nine phonemes, so index 8, which is p5.
  ASSERT_NE(helper.InsertPhonemeAfter(s().phonemes_size() - 1), nullptr);
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()),
            "t0(w0(a(pa) s0(_ p0 p1) s1(p2)) w1(s2(p3) b(_))) "
            "t1(w2(s3(p4 p5 _)))");
}

TEST_F(LinguisticStructureHelperTest, BadInsertIndexesChangeNothing) {
  // A syllable whose phonemes were all removed gives no place for the new
  // phoneme of a syllable inserted next to it.
  LinguisticStructureHelper helper(&utterance_);
  // Leaves five phonemes, which is why index 5 is out of range further down. The snapshot is taken
  // after this removal, so it describes the state that the refused calls must preserve.
  ASSERT_TRUE(helper.RemovePhoneme(3));  // s2 loses p3
  const std::string before = s().DebugString();
  // A word without a parent token.
  Utterance orphan_utterance;
  // A second, separate utterance, so that clearing the parent does not add another fault to the
  // tree used for the index checks.
  Build({{{1}}}, &orphan_utterance);
  orphan_utterance.mutable_linguistic()
      ->mutable_words(0)
      ->mutable_links()
      ->clear_parent();
  LinguisticStructureHelper orphan(&orphan_utterance);

  testing::internal::CaptureStderr();
  EXPECT_EQ(helper.InsertWordBefore(3), nullptr);
  EXPECT_EQ(helper.InsertWordAfter(-1), nullptr);
  EXPECT_EQ(helper.InsertFirstWord(7), nullptr);
  // Syllable 2 exists, so these two calls fail because of its missing phonemes, not because of the
  // index. Index 4 below is one past the four syllables.
  EXPECT_EQ(helper.InsertSyllableBefore(2), nullptr);
  EXPECT_EQ(helper.InsertSyllableAfter(2), nullptr);
  EXPECT_EQ(helper.InsertSyllableAfter(4), nullptr);
  EXPECT_EQ(helper.InsertFirstSyllable(-2), nullptr);
  EXPECT_EQ(helper.InsertPhonemeBefore(5), nullptr);
  EXPECT_EQ(helper.InsertPhonemeAfter(-1), nullptr);
  EXPECT_EQ(helper.mutable_token(2), nullptr);
  // The index is valid, but a new word takes its parent from its neighbour, and this neighbour has
  // none to give.
  EXPECT_EQ(orphan.InsertWordAfter(0), nullptr);
  const std::string records = testing::internal::GetCapturedStderr();
  // The debug string prints all fields that are set, so comparing it also covers the links that
  // Describe leaves out.
  EXPECT_EQ(s().DebugString(), before);
  EXPECT_THAT(records, HasSubstr("[ERROR]native : "));
  EXPECT_THAT(records, HasSubstr("Syllable 2 has no phoneme to insert"));
  EXPECT_THAT(records, HasSubstr("Word 0 has no parent token"));
}

TEST_F(LinguisticStructureHelperTest, RemoveItems) {
  LinguisticStructureHelper helper(&utterance_);
  // w1 has a single syllable: refused.
  EXPECT_FALSE(helper.RemoveSyllable(2));
  EXPECT_EQ(Describe(s()), kInitial);

  // Takes p0 and p1 along. The syllable s1 becomes index 0 and p2 becomes phoneme 0, which the
  // next removal relies on.
  EXPECT_TRUE(helper.RemoveSyllable(0));
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()), "t0(w0(s1(p2)) w1(s2(p3))) t1(w2(s3(p4 p5)))");

  // Unlike the last syllable of a word, the last phoneme of a syllable may be removed. The
  // syllable stays, with both ends of its range cleared.
  EXPECT_TRUE(helper.RemovePhoneme(0));  // the only phoneme of s1
  EXPECT_FALSE(s().syllables(0).links().has_first_child());
  EXPECT_FALSE(s().syllables(0).links().has_last_child());
  // Phoneme 0 is now p3, which still belongs to s2, at syllable index 1.
  EXPECT_EQ(s().phonemes(0).links().parent(), 1);

  EXPECT_TRUE(helper.RemoveWord(1));
  EXPECT_EQ(Describe(s()), "t0(w0(s1)) t1(w2(s3(p4 p5)))");

  // Removing the last word of a token is allowed too. The token stays without a range, and the
  // childless syllable s1 goes with the word.
  EXPECT_TRUE(helper.RemoveWord(0));  // the only word of t0
  EXPECT_FALSE(s().tokens(0).links().has_first_child());
  EXPECT_FALSE(s().tokens(0).links().has_last_child());
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()), "t0 t1(w2(s3(p4 p5)))");

  // The remaining token owns no words, so removing t1 with everything below it must empty the
  // three lower lists.
  EXPECT_TRUE(helper.RemoveToken(1));
  EXPECT_EQ(Describe(s()), "t0");
  EXPECT_EQ(s().words_size(), 0);
  EXPECT_EQ(s().syllables_size(), 0);
  EXPECT_EQ(s().phonemes_size(), 0);
}

TEST_F(LinguisticStructureHelperTest, RemoveTokenKeepsLaterLinks) {
  LinguisticStructureHelper helper(&utterance_);
  // Removes 2 words, 3 syllables and 4 phonemes ahead of t1, so every link below t1 has to shift
  // by a different amount at each level.
  EXPECT_TRUE(helper.RemoveToken(0));
  ExpectConsistent(s());
  EXPECT_EQ(Describe(s()), "t1(w2(s3(p4 p5)))");
}

TEST_F(LinguisticStructureHelperTest, RemoveRunsAndBadIndexes) {
  LinguisticStructureHelper helper(&utterance_);
  const std::string before = s().DebugString();
  // The arguments are a start and a count. A count of zero succeeds and changes nothing, even when
  // the start is one past the end, as in these three calls.
  EXPECT_TRUE(helper.RemoveWords(3, 0));
  EXPECT_TRUE(helper.RemoveSyllables(4, 0));
  EXPECT_TRUE(helper.RemovePhonemes(6, 0));
  testing::internal::CaptureStderr();
  // The start is valid, but two words from index 2 would run past the three that exist.
  EXPECT_FALSE(helper.RemoveWords(2, 2));
  EXPECT_FALSE(helper.RemoveSyllables(-1, 1));
  EXPECT_FALSE(helper.RemovePhonemes(0, -1));
  EXPECT_FALSE(helper.RemoveToken(2));
  EXPECT_FALSE(helper.RemoveWord(-1));
  EXPECT_FALSE(helper.RemoveSyllable(4));
  EXPECT_FALSE(helper.RemovePhoneme(6));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s().DebugString(), before);

  // A syllable naming a word that does not exist is refused, not followed.
  utterance_.mutable_linguistic()
      ->mutable_syllables(0)
      ->mutable_links()
      ->set_parent(40);
  testing::internal::CaptureStderr();
  // Only three words exist, so parent 40 must be caught before it is used to look up a word.
  EXPECT_FALSE(helper.RemoveSyllable(0));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("names no existing word"));
}

TEST(LinguisticStructureHelperRemoveTest, WordsWithoutSyllables) {
  Utterance utterance;
  // One token with two childless words. Removing the first has no syllable range to work with, and
  // must still move w1 to index 0 and shrink the range of t0.
  Build({{{}, {}}}, &utterance);
  LinguisticStructureHelper helper(&utterance);
  EXPECT_TRUE(helper.RemoveWord(0));
  ExpectConsistent(utterance.linguistic());
  EXPECT_EQ(Describe(utterance.linguistic()), "t0(w1)");
}

TEST_F(LinguisticStructureHelperTest, HalfChildRangeIsRepaired) {
  // Leaves t1 with a first child and no last child. Inserting a word under t0 has to shift the
  // ranges of later tokens, and half a range cannot be shifted sensibly, so the remaining half is
  // dropped and the insertion still succeeds.
  utterance_.mutable_linguistic()
      ->mutable_tokens(1)
      ->mutable_links()
      ->clear_last_child();
  LinguisticStructureHelper helper(&utterance_);
  testing::internal::CaptureStderr();
  EXPECT_NE(helper.InsertWordAfter(0), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Missing child in RenumberChildrenOnAdd"));
  EXPECT_FALSE(s().tokens(1).links().has_first_child());
  EXPECT_FALSE(s().tokens(1).links().has_last_child());

  // Words are now w0, the new word, w1 and w2; w1 loses half its range.
  utterance_.mutable_linguistic()
      ->mutable_words(2)
      ->mutable_links()
      ->clear_first_child();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(helper.RemoveSyllable(0));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Missing child in RenumberChildrenOnRemove"));
  EXPECT_FALSE(s().words(2).links().has_last_child());
  // The intact range of w2 is shifted as usual, from syllable 3 to 2, despite the damaged word
  // before it.
  EXPECT_EQ(s().words(3).links().first_child(), 2);
}

TEST(LinguisticStructureHelperPronunciationTest, ReplacesSyllables) {
  Utterance utterance;
  // w0 has three syllables; w1 follows with its own.
  Build({{{2, 1, 3}}, {{1, 2}}}, &utterance);
  LinguisticStructureHelper helper(&utterance);
  Word* word = helper.mutable_word(0);
  // Spaces separate phonemes, a lone dot separates syllables and a trailing digit gives the
  // stress. Two syllables with four phonemes replace three with six, so the syllables of w1 move
  // from index 3 to 2 and its phonemes from 6 to 4.
  EXPECT_TRUE(helper.SetWordPronunciation("k a1 . t a", word));
  const LinguisticStructure& s = utterance.linguistic();
  ExpectConsistent(s);
  // A new syllable is named by its text with the digit, "k a1", while the phoneme name drops it.
  // The items of w1 keep their old names, which shows that they were moved and not rebuilt.
  EXPECT_EQ(Describe(s), "t0(w0(k a1(k a) t a(t a))) t1(w1(s3(p6) s4(p7 p8)))");
  EXPECT_EQ(s.syllables(0).stress(), PRIMARY);
  // Without a digit the stress is still written, as unspecified, and not left unset.
  EXPECT_TRUE(s.syllables(1).has_stress());
  EXPECT_EQ(s.syllables(1).stress(), UNSPECIFIED_STRESS);
  EXPECT_FALSE(s.phonemes(0).vowel());
  // The digit is what marks a vowel: the "a" of the second syllable has none, so phoneme 3 does
  // not count as one.
  EXPECT_TRUE(s.phonemes(1).vowel());
  EXPECT_FALSE(s.phonemes(2).vowel());
  EXPECT_FALSE(s.phonemes(3).vowel());

  // A pause word: one syllable, one phoneme, whatever the text says.
  utterance.mutable_linguistic()->mutable_words(1)->set_id("sil");
  // The word had two syllables and three phonemes. All are replaced by a single one of each, named
  // after the word's id.
  EXPECT_TRUE(helper.SetWordPronunciation("a . b", helper.mutable_word(1)));
  ExpectConsistent(s);
  EXPECT_EQ(Describe(s), "t0(w0(k a1(k a) t a(t a))) t1(sil(sil(sil)))");
  EXPECT_EQ(s.syllables(2).stress(), UNSPECIFIED_STRESS);
}

TEST(LinguisticStructureHelperPronunciationTest, WordsWithoutSyllables) {
  Utterance utterance;
  Build({{{}, {}}}, &utterance);
  LinguisticStructureHelper helper(&utterance);
  EXPECT_TRUE(helper.SetWordPronunciation("a2 b", helper.mutable_word(0)));
  // Nothing stands between the two dots, and that still makes a syllable: unnamed, with one
  // unnamed phoneme, so it is not left childless.
  EXPECT_TRUE(helper.SetWordPronunciation("c . . d", helper.mutable_word(1)));
  const LinguisticStructure& s = utterance.linguistic();
  ExpectConsistent(s);
  EXPECT_EQ(Describe(s), "t0(w0(a2 b(a b)) w1(c(c) _(_) d(d)))");
  EXPECT_EQ(s.syllables(0).stress(), SECONDARY);

  // A digit that names no stress leaves the stress unspecified.
  testing::internal::CaptureStderr();
  // The unknown digit is reported, but the call succeeds. As the checks below show, the digit is
  // still taken off the name and the phoneme still counts as a vowel.
  EXPECT_TRUE(helper.SetWordPronunciation("x9", helper.mutable_word(0)));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Stress digit 9"));
  EXPECT_EQ(s.syllables(0).stress(), UNSPECIFIED_STRESS);
  EXPECT_EQ(s.phonemes(0).name(), "x");
  EXPECT_TRUE(s.phonemes(0).vowel());
  ExpectConsistent(s);
}

TEST(LinguisticStructureHelperPronunciationTest, RefusesDamagedWords) {
  Utterance utterance;
  Build({{{1}, {1}}}, &utterance);
  LinguisticStructureHelper helper(&utterance);
  // This word is in no utterance, so the helper has no place in the lists for its syllables.
  Word stray;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(helper.SetWordPronunciation("a", &stray));
  // The word now claims syllables up to 9 while only two exist.
  utterance.mutable_linguistic()
      ->mutable_words(1)
      ->mutable_links()
      ->set_last_child(9);
  EXPECT_FALSE(helper.SetWordPronunciation("a", helper.mutable_word(1)));
  // Puts the range right again, so that the next refusal comes from the syllable without phonemes
  // alone.
  utterance.mutable_linguistic()
      ->mutable_words(1)
      ->mutable_links()
      ->set_last_child(1);
  utterance.mutable_linguistic()
      ->mutable_syllables(1)
      ->mutable_links()
      ->clear_first_child();
  EXPECT_FALSE(helper.SetWordPronunciation("a", helper.mutable_word(1)));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Syllable 1 has no phonemes"));
  // The old syllable is still in place, so the refusal came before anything was replaced.
  EXPECT_EQ(utterance.linguistic().syllables(1).name(), "s1");
}

TEST(LinguisticStructureHelperTokensTest, IndexesNamesAndDebugStrings) {
  Utterance utterance;
  LinguisticStructureHelper helper(&utterance);
  // With no tokens there is nothing to be missing an index.
  EXPECT_FALSE(helper.TokenIndexesMissing());
  EXPECT_EQ(helper.JoinTokenNames(), "");
  helper.AppendTokenWithoutLinks()->set_name("ab");
  helper.AppendTokenWithoutLinks();
  helper.AppendTokenWithoutLinks()->set_name("c");
  EXPECT_TRUE(helper.TokenIndexesMissing());
  helper.ComputeTokenIndexes();
  EXPECT_FALSE(helper.TokenIndexesMissing());
  const LinguisticStructure& s = utterance.linguistic();
  // Indexes are character positions in the joined names, both ends inclusive, with one separator
  // between names. "ab" covers 0 to 1 and the space is 2, so the next start is 3. The empty token
  // gets 3 to 3 but uses up no room, so "c" starts at 3 as well.
  const int expected[3][2] = {{0, 1}, {3, 3}, {3, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.tokens(i).start_index(), expected[i][0]) << i;
    EXPECT_EQ(s.tokens(i).end_index(), expected[i][1]) << i;
  }

  utterance.mutable_linguistic()->mutable_tokens(0)->set_name(" a  b");
  // The leading space goes, the double space becomes one, and the empty middle token adds no
  // separator of its own.
  EXPECT_EQ(helper.JoinTokenNames(), "a b c");

  Utterance tree;
  Build({{{2}, {1}}}, &tree);
  const LinguisticStructureHelper reader(static_cast<const Utterance&>(tree));
  // The brackets list child indexes, not names. Syllables are printed without a name although
  // Build gave them one, and phonemes as names alone.
  EXPECT_EQ(reader.TokensDebugString(), "t0[0 1 ] ");
  EXPECT_EQ(reader.WordsDebugString(), "w0[0 ] w1[1 ] ");
  EXPECT_EQ(reader.SyllablesDebugString(), "[0 1 ] [2 ] ");
  EXPECT_EQ(reader.PhonemesDebugString(), "p0 p1 p2 ");
}

TEST(LinguisticStructureHelperPronunciationTest,
     FirstSyllablesGoWhereTheWordStands) {
  // w0 has no syllables yet while w1 has: w0's new syllables come before.
  Utterance utterance;
  Build({{{}, {2}}}, &utterance);
  LinguisticStructureHelper helper(&utterance);
  // The two new syllables take indexes 0 and 1, so s0 moves to 2, and its phonemes p0 and p1 move
  // to 2 and 3.
  EXPECT_TRUE(helper.SetWordPronunciation("a1 . b", helper.mutable_word(0)));
  const LinguisticStructure& s = utterance.linguistic();
  ExpectConsistent(s);
  EXPECT_EQ(Describe(s), "t0(w0(a1(a) b(b)) w1(s0(p0 p1)))");
  EXPECT_TRUE(helper.CheckIntegrity());
}

// Integrity check.

struct IntegrityCase {
  const char* name;
  // Applied to an intact tree directly through the message, so that a case can leave links no
  // longer matching.
  std::function<void(LinguisticStructure*)> damage;
  const char* record;  // empty: the check passes
};

TEST(LinguisticStructureHelperIntegrityTest, FindsBrokenLinks) {
  // In the intact tree syllable 4 is the last one and holds phonemes 6 and 7; the numbers in the
  // damage and in the expected records follow from that. Each text is specific to one kind of
  // break, so a case cannot pass because some other check happened to fail.
  const IntegrityCase cases[] = {
      {"intact", [](LinguisticStructure*) {}, ""},
      {"token own index missing",
       [](LinguisticStructure* s) {
         s->mutable_tokens(1)->mutable_links()->clear_own_index();
       },
       "Corrupt utterance: token 1 own index is missing."},
      {"word own index wrong",
       [](LinguisticStructure* s) {
         s->mutable_words(2)->mutable_links()->set_own_index(7);
       },
       "Corrupt utterance: word 2 own index is 7"},
      {"range past the children",
       [](LinguisticStructure* s) {
         s->mutable_syllables(4)->mutable_links()->set_last_child(9);
       },
       "Corrupt utterance: syllable 4 has child outside range of phoneme"},
      {"child own index missing",
       [](LinguisticStructure* s) {
         s->mutable_phonemes(0)->mutable_links()->clear_own_index();
       },
       "Corrupt utterance: phoneme 0 own index missing"},
      {"child parent missing",
       [](LinguisticStructure* s) {
         s->mutable_syllables(1)->mutable_links()->clear_parent();
       },
       "Corrupt utterance: syllable 1 is a child but its parent is not set"},
      {"child of another parent",
       [](LinguisticStructure* s) {
         s->mutable_words(2)->mutable_links()->set_parent(0);
       },
       "Corrupt utterance: word 2 is not the child of its parent (token 1)"},
      {"gap between ranges",
       [](LinguisticStructure* s) {
         // Word 0 gives up syllable 1, while word 1 still starts at 2, which no longer follows
         // directly on 0.
         s->mutable_words(0)->mutable_links()->set_last_child(0);
       },
       "Corrupt utterance: word 1 has first_child that is not adjacent to"},
      {"half a range",
       [](LinguisticStructure* s) {
         s->mutable_words(2)->mutable_links()->clear_last_child();
       },
       "Corrupt utterance: word 2 has first_child but not last_child."},
      {"other half of a range",
       [](LinguisticStructure* s) {
         s->mutable_words(2)->mutable_links()->clear_first_child();
       },
       "Corrupt utterance: word 2 has last_child but not first_child."},
      {"trailing children without parent",
       [](LinguisticStructure* s) {
         // With the whole range gone, phonemes 6 and 7 have no owner and the first of them is
         // reported.
         s->mutable_syllables(4)->mutable_links()->clear_first_child();
         s->mutable_syllables(4)->mutable_links()->clear_last_child();
       },
       "Corrupt utterance: phoneme 6 is not the child of any syllable."},
      {"final range stops short",
       [](LinguisticStructure* s) {
         // Here the last syllable keeps part of its range, and the record names the end it should
         // have, 7, instead of the unowned phoneme.
         s->mutable_syllables(4)->mutable_links()->set_last_child(6);
       },
       "Corrupt utterance: Final syllable has last child of 6; should have "
       "7."},
      {"ranges without children",
       [](LinguisticStructure* s) { s->clear_phonemes(); },
       "Corrupt utterance: syllable 0 has child outside range of phoneme"},
      {"children without parents",
       [](LinguisticStructure* s) { s->clear_tokens(); },
       "Corrupt utterance: word 0 has no token to belong to."},
  };
  for (const IntegrityCase& c : cases) {
    Utterance utterance;
    // Tokens t0 (w0 w1) and t1 (w2); syllables 2, 2, 1; phonemes 8.
    Build({{{2, 1}, {2, 1}}, {{2}}}, &utterance);
    c.damage(utterance.mutable_linguistic());
    const LinguisticStructureHelper helper(
        static_cast<const Utterance&>(utterance));
    testing::internal::CaptureStderr();
    const bool ok = helper.CheckIntegrity();
    const std::string log = testing::internal::GetCapturedStderr();
    // An intact tree must pass without writing anything at all, not merely return true.
    if (*c.record == '\0') {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_EQ(log, "") << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_THAT(log, HasSubstr(c.record)) << c.name;
      // A general record follows each failure, besides the specific one.
      EXPECT_THAT(log, HasSubstr("Broken utterance")) << c.name;
    }
  }
}

TEST(LinguisticStructureHelperIntegrityTest, ListsEveryLinkAfterAFailure) {
  Utterance utterance;
  Build({{{1}, {1}}, {{1}}}, &utterance);
  // Phoneme 2 belongs to syllable 2 but now names syllable 1; the listing has to show the damaged
  // value as it stands.
  utterance.mutable_linguistic()
      ->mutable_phonemes(2)
      ->mutable_links()
      ->set_parent(1);
  const LinguisticStructureHelper helper(
      static_cast<const Utterance&>(utterance));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(helper.CheckIntegrity());
  const std::string log = testing::internal::GetCapturedStderr();
  // Inside the brackets stand the parent and then the first and last child: token 1 has parent 0
  // and words 2 to 2. Phonemes have no children and show 0,0.
  EXPECT_THAT(log, HasSubstr("Tokens 0(0):[0:0,1] 1(1):[0:2,2] "));
  EXPECT_THAT(log, HasSubstr("Words 0(0):[0:0,0] 1(1):[0:1,1] 2(2):[1:2,2] "));
  EXPECT_THAT(log, HasSubstr("Phonemes 0(0):[0:0,0] 1(1):[1:0,0] "
                             "2(2):[1:0,0] "));

  // Empty streams, and empty ranges written as the next free child.
  Utterance empty;
  EXPECT_TRUE(LinguisticStructureHelper(&empty).CheckIntegrity());
  Utterance gaps;
  Build({{{1}, {}, {1}}}, &gaps);
  // Word 0 has claimed child 0, so the next free child is 1, and a range from 1 to 0 holds
  // nothing. The integrity check accepts this form of an empty range, whereas ExpectLevelLinked
  // above would fail on it.
  Links* middle = gaps.mutable_linguistic()->mutable_words(1)->mutable_links();
  middle->set_first_child(1);
  middle->set_last_child(0);
  EXPECT_TRUE(LinguisticStructureHelper(&gaps).CheckIntegrity());
}

// Items appended while an allocation fails (the load's bound refusing at
// points all along the appends, among them the growths of the lists) leave
// nothing owned by nobody: each item is in its list once it is made.
TEST(LinguisticStructureHelperAppendTest, AFailedAppendLeavesNothingBehind) {
  // Each run makes and destroys its own utterance, so a run that was cut short leaves no state for
  // the next.
  const auto append = [] {
    Utterance utterance;
    LinguisticStructureHelper helper(&utterance);
    // A hundred rounds make all four lists grow repeatedly, so that refusals can fall on a growth
    // as well as on the making of an item.
    for (int i = 0; i < 100; ++i) {
      helper.AppendTokenWithoutLinks();
      helper.AppendWordWithoutLinks();
      helper.AppendSyllableWithoutLinks();
      helper.AppendPhonemeWithoutLinks();
    }
  };
  // One full run without a bound comes first, so the appends are known to complete when nothing is
  // refused.
  append();
  // Every run below the peak is refused.
  EXPECT_EQ(load_testing::RefuseBelowThePeak(60, append), 59);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
