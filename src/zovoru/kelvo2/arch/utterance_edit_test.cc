/*
 * Tests for the link tables that tie an utterance's tokens, words, syllables and phonemes together
 * by parent index and daughter range. The scenarios start from the same small sample, which is
 * either broken by hand and passed to CheckIntegrity, or edited through the Remove and Insert
 * methods. After an edit the links of a level are compared as one string, so an index that failed
 * to shift shows up directly. Log messages are captured and compared as well.
 */
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo2/arch/utterance.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::LogCapture;

// A negative argument leaves its field unset, which is not the same as 0: tokens pass -1 as parent
// because they are the top level.
template <typename T>
void Link(T* item, int parent, int first, int last) {
  if (parent >= 0) item->set_parent(parent);
  if (first >= 0) item->set_first_daughter(first);
  if (last >= 0) item->set_last_daughter(last);
}

// Tokens T0 (words 0-1) and T1 (word 2); word 0 with syllables 0-1, word 1
// with syllable 2, word 2 with syllables 3-4; two phonemes per syllable.
void BuildSample(Utterance* u) {
  Link(u->AddToken(), -1, 0, 1);
  Link(u->AddToken(), -1, 2, 2);
  Link(u->AddWord(), 0, 0, 1);
  Link(u->AddWord(), 0, 2, 2);
  Link(u->AddWord(), 1, 3, 4);
  // Indexed by syllable; the value is its word. Syllable s owns phonemes 2s and 2s + 1, so
  // syllable 3 belongs to word 2 and owns p6 and p7. The names stay with the phonemes when edits
  // shift the indexes.
  const int syllable_words[] = {0, 0, 1, 2, 2};
  for (int s = 0; s < 5; ++s) {
    Link(u->AddSyllable(), syllable_words[s], 2 * s, 2 * s + 1);
    for (int p = 0; p < 2; ++p) {
      Phoneme* phoneme = u->AddPhoneme();
      phoneme->set_parent(s);
      phoneme->set_name("p" + std::to_string(2 * s + p));
    }
  }
  u->AddText("sample");
}

// "parent first-last" of every item of a level ("-" for absent fields).
template <typename T>
std::string Links(const google::protobuf::RepeatedPtrField<T>& level) {
  std::string text;
  for (const T& item : level) {
    // Presence is tested because an absent field reads as 0, a valid index. An item without
    // daughters gives three dashes after its parent, as in "0 ---;". With single-digit indexes an
    // item takes six characters, which the substr offsets below count on.
    text += (item.has_parent() ? std::to_string(item.parent()) : "-") + " " +
            (item.has_first_daughter() ? std::to_string(item.first_daughter())
                                       : "-") +
            "-" +
            (item.has_last_daughter() ? std::to_string(item.last_daughter())
                                      : "-") +
            ";";
  }
  return text;
}

TEST(Kelvo2UtteranceCheckTest, ConsistentAndBrokenLinkTables) {
  {
    Utterance u;
    BuildSample(&u);
    EXPECT_TRUE(u.CheckIntegrity());
  }
  struct Case {
    const char* what;
    void (*breakit)(Utterance*);
    bool consistent;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"word not the child of its token",
       [](Utterance* u) { u->mutable_word(2)->set_parent(0); },
       false,
       {"Corrupt utterance: word 2 is not the child of its parent(token 1).",
        "Full (broken) utterance: say { text: \"sample\" } "}},
      {"first range not at 0",
       [](Utterance* u) { u->mutable_token(0)->set_first_daughter(1); },
       false,
       {"Corrupt utterance: token 0 has first_daughter that is not adjacent "
        "to its predecessor's last_daughter.",
        "Full (broken) utterance: say { text: \"sample\" } "}},
      {"only first_daughter on the first token",
       [](Utterance* u) {
         // Token 0 now contributes no range, so token 1 takes words 0-2 and all words name it as
         // parent; that leaves just the two complaints about token 0.
         u->mutable_token(0)->clear_last_daughter();
         u->mutable_token(0)->set_first_daughter(1);
         u->mutable_token(1)->set_first_daughter(0);
         for (int w = 0; w < 3; ++w) u->mutable_word(w)->set_parent(1);
       },
       false,
       {"Corrupt utterance: token 0 has first_daughter but not "
        "last_daughter.",
        "Corrupt utterance: Initial token has first daughter of 1; should "
        "have 0.",
        "Full (broken) utterance: say { text: \"sample\" } "}},
      {"last range short of the end",
       [](Utterance* u) {
         // Five words now exist, 0-4, but token 1 ends at 3. The new words get the empty range
         // 5-4, just past the last syllable.
         u->AddWord()->set_parent(1);
         u->AddWord()->set_parent(1);
         u->mutable_token(1)->set_last_daughter(3);
         u->mutable_word(3)->set_first_daughter(5);  // never examined
         u->mutable_word(3)->set_last_daughter(4);
         u->mutable_word(4)->set_first_daughter(5);
         u->mutable_word(4)->set_last_daughter(4);
       },
       false,
       {"Corrupt utterance: Final token has last daughter of 3; should have "
        "4.",
        "Full (broken) utterance: say { text: \"sample\" } "}},
      {"daughter beyond the level, and no wrap at the largest index",
       [](Utterance* u) {
         // The largest 32-bit unsigned value: last + 1 would wrap to 0, so a range check written
         // that way would miss it.
         u->mutable_syllable(4)->set_last_daughter(4294967295u);
       },
       false,
       {"Corrupt utterance: syllable 4 has daughter outside range of phoneme "
        "stream",
        "Full (broken) utterance: say { text: \"sample\" } "}},
      {"empty range [k, k-1] and double silences",
       [](Utterance* u) {
         u->mutable_phoneme(0)->set_name("sil");
         u->mutable_phoneme(1)->set_name("sil");
         // Removing index 4 twice takes both phonemes of syllable 2, since the second slides into
         // place 4. The empty range 4-3 written next still fits between syllable 1, which ends at
         // 3, and syllable 3, which now starts at 4.
         u->RemovePhoneme(4);
         u->RemovePhoneme(4);
         u->mutable_syllable(2)->set_first_daughter(4);
         u->mutable_syllable(2)->set_last_daughter(3);
       },
       true,
       {"Double sil found in phoneme stream at position 1"}},
      {"tokens without words pass",
       [](Utterance* u) {
         u->uttp_.clear_words();
         u->uttp_.clear_syllables();
         u->uttp_.clear_phonemes();
         // With the word level empty, a first daughter of 7 is accepted without a message.
         u->mutable_token(0)->set_first_daughter(7);
       },
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Utterance u;
    BuildSample(&u);
    c.breakit(&u);
    LogCapture log;
    EXPECT_EQ(c.consistent, u.CheckIntegrity());
    EXPECT_EQ(c.messages, log.Texts());
  }
}

TEST(Kelvo2UtteranceEditTest, RemovalsKeepLinksConsistent) {
  {
    Utterance u;
    BuildSample(&u);
    // Takes words 0-1, syllables 0-2 and phonemes 0-5 with it. What is left shifts down: word 2
    // becomes word 0 and its syllables 3-4 become 0-1.
    ASSERT_TRUE(u.RemoveToken(0));
    EXPECT_EQ("- 0-0;", Links(u.uttp_.tokens()));
    EXPECT_EQ("0 0-1;", Links(u.uttp_.words()));
    EXPECT_EQ("0 0-1;0 2-3;", Links(u.uttp_.syllables()));
    EXPECT_EQ("0 ---;0 ---;1 ---;1 ---;", Links(u.uttp_.phonemes()));
    EXPECT_EQ("p6", u.phoneme(0).name());
    EXPECT_TRUE(u.CheckIntegrity());
  }
  {
    Utterance u;
    BuildSample(&u);
    // Token 1 loses its only word but stays, with both daughter fields cleared.
    ASSERT_TRUE(u.RemoveWord(2));
    EXPECT_EQ("- 0-1;- ---;", Links(u.uttp_.tokens()));
    EXPECT_TRUE(u.CheckIntegrity());
    ASSERT_TRUE(u.RemoveWord(0));
    EXPECT_EQ("- 0-0;- ---;", Links(u.uttp_.tokens()));
    EXPECT_EQ("0 0-0;", Links(u.uttp_.words()));
    EXPECT_EQ("0 0-1;", Links(u.uttp_.syllables()));
    EXPECT_TRUE(u.CheckIntegrity());
  }
  {
    Utterance u;
    BuildSample(&u);
    LogCapture log;
    // Refused without a log message, unlike the refusals in the next test.
    EXPECT_FALSE(u.RemoveSyllable(2));  // word 1's only syllable
    EXPECT_TRUE(log.empty());
    // Phonemes 6 and 7 go too, so p8 moves to index 6 and its parent from 4 to 3.
    ASSERT_TRUE(u.RemoveSyllable(3));
    EXPECT_EQ("0 0-1;0 2-2;1 3-3;", Links(u.uttp_.words()));
    EXPECT_EQ("p8", u.phoneme(6).name());
    EXPECT_EQ(3u, u.phoneme(6).parent());
    EXPECT_TRUE(u.CheckIntegrity());
  }
  {
    // A syllable that loses its last phoneme has no daughters any more,
    // also when that phoneme was the first of the utterance.
    Utterance u;
    BuildSample(&u);
    ASSERT_TRUE(u.RemovePhoneme(4));
    ASSERT_TRUE(u.RemovePhoneme(4));
    EXPECT_FALSE(u.syllable(2).has_first_daughter());
    EXPECT_FALSE(u.syllable(2).has_last_daughter());
    EXPECT_TRUE(u.CheckIntegrity());
    ASSERT_TRUE(u.RemovePhoneme(0));
    ASSERT_TRUE(u.RemovePhoneme(0));
    EXPECT_FALSE(u.syllable(0).has_last_daughter());
    EXPECT_EQ("0 ---;0 0-1;", Links(u.uttp_.syllables()).substr(0, 12));
    EXPECT_TRUE(u.CheckIntegrity());
  }
}

TEST(Kelvo2UtteranceEditTest, RefusedEditsChangeNothing) {
  struct Case {
    const char* what;
    void (*setup)(Utterance*);
    bool (*edit)(Utterance*);
    std::string message;
  };
  const auto none = [](Utterance*) {};
  // An overrunning run is reported by the index one past its end: the stretched token claims words
  // 2-6, five from index 2, so the message says 7.
  const Case cases[] = {
      {"token index past the end", none,
       [](Utterance* u) { return u->RemoveToken(5); },
       "Can't remove token index 5 in stream with 2 tokens"},
      {"word run past the end", none,
       [](Utterance* u) { return u->RemoveWords(2, 2, 1); },
       "Can't remove word index 4 in stream with 3 words"},
      {"token whose words run past the level",
       [](Utterance* u) { u->mutable_token(1)->set_last_daughter(6); },
       [](Utterance* u) { return u->RemoveToken(1); },
       "Can't remove word index 7 in stream with 3 words"},
      {"word whose syllables run past the level",
       [](Utterance* u) { u->mutable_word(2)->set_last_daughter(9); },
       [](Utterance* u) { return u->RemoveWord(2); },
       "Can't remove syllable index 10 in stream with 5 syllables"},
      {"word whose parent is outside the tokens",
       [](Utterance* u) { u->mutable_word(2)->set_parent(7); },
       [](Utterance* u) { return u->RemoveWord(2); },
       "Word 2 has parent 7 outside the token stream"},
      {"utterance with specifications",
       [](Utterance* u) { u->AddSpecification(); },
       [](Utterance* u) { return u->RemovePhoneme(0); },
       "Can't edit an utterance that has specifications or frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Utterance u;
    BuildSample(&u);
    c.setup(&u);
    // Taken after setup, so the broken links must survive unchanged too. A refusal found one level
    // down, as when a token's words overrun, must come before anything is removed.
    const std::string before = u.ToString();
    LogCapture log;
    EXPECT_FALSE(c.edit(&u));
    EXPECT_EQ(before, u.ToString());
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_EQ(c.message, log.Texts().back());
  }
}

TEST(Kelvo2UtteranceEditTest, InsertionsKeepLinksConsistent) {
  {
    Utterance u;
    BuildSample(&u);
    Token* t1 = u.mutable_token(1);
    Token* inserted = u.InsertTokenBefore(1);
    ASSERT_NE(nullptr, inserted);
    EXPECT_EQ(0, inserted->ByteSizeLong());
    EXPECT_EQ(2, u.TokenIndex(t1));  // token objects move
    EXPECT_EQ(2u, u.word(2).parent());
    EXPECT_EQ(nullptr, u.InsertToken(4));
    EXPECT_NE(nullptr, u.InsertTokenAfter(2));
    EXPECT_EQ(4, u.uttp_.tokens_size());
  }
  {
    Utterance u;
    BuildSample(&u);
    // The new syllable joins word 2, the word of the syllable it precedes, and brings one phoneme
    // of its own at index 6. Later items shift by one: p6 moves to index 7 and its parent from 3
    // to 4.
    Syllable* syllable = u.InsertSyllableBefore(3);
    ASSERT_NE(nullptr, syllable);
    EXPECT_EQ(3, u.SyllableIndex(syllable));
    EXPECT_EQ("1 3-5;", Links(u.uttp_.words()).substr(12));
    EXPECT_EQ("2 6-6;2 7-8;2 9-10;", Links(u.uttp_.syllables()).substr(18));
    EXPECT_EQ("p6", u.phoneme(7).name());
    EXPECT_EQ(4u, u.phoneme(7).parent());
    EXPECT_TRUE(u.CheckIntegrity());
  }
  {
    Utterance u;
    BuildSample(&u);
    ASSERT_NE(nullptr, u.InsertSyllableAfter(4));
    EXPECT_EQ("1 3-5;", Links(u.uttp_.words()).substr(12));
    EXPECT_EQ("2 10-10;", Links(u.uttp_.syllables()).substr(30));
    EXPECT_EQ(5u, u.phoneme(10).parent());
    EXPECT_TRUE(u.CheckIntegrity());
    ASSERT_NE(nullptr, u.InsertSyllableAfter(0));
    EXPECT_EQ("0 0-2;", Links(u.uttp_.words()).substr(0, 6));
    EXPECT_TRUE(u.CheckIntegrity());
  }
  {
    Utterance u;
    BuildSample(&u);
    // The new phoneme joins the syllable of the one it follows, so syllable 4 grows from 8-9 to
    // 8-10.
    ASSERT_NE(nullptr, u.InsertPhonemeAfter(9));
    EXPECT_EQ(4u, u.phoneme(10).parent());
    EXPECT_EQ(10u, u.syllable(4).last_daughter());
    ASSERT_NE(nullptr, u.InsertPhonemeAfter(0));
    EXPECT_EQ("0 0-2;0 3-4;", Links(u.uttp_.syllables()).substr(0, 12));
    EXPECT_TRUE(u.CheckIntegrity());
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
