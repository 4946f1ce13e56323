/*
 * Tests for the utterance apart from its link edits: when it counts as empty, how its levels
 * print, how items are looked up by address, and what it owns. The cases fill an utterance through
 * its own methods and read it back, often as text. Lifetimes differ: Clear drops the record and
 * the waveform, while the user lexicon built from the input entries stays.
 */
#include "zovoru/kelvo2/arch/utterance.h"

#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(Kelvo2UtteranceTest, NewUtteranceIsEmpty) {
  Utterance utterance;
  EXPECT_TRUE(utterance.IsEmpty());
  EXPECT_EQ(0, utterance.input().say_size());
  EXPECT_EQ("", utterance.TokensToString());
  EXPECT_EQ("", utterance.WordsToString());
  EXPECT_EQ("", utterance.FramesToString());
  EXPECT_EQ(nullptr, utterance.waveform());

  // An input with only lexicon entries still counts as empty.
  tts::Sentence sentence;
  sentence.add_entry()->set_id("w");
  utterance.SetInput(sentence);
  EXPECT_TRUE(utterance.IsEmpty());
  // One specification is enough to end emptiness, even with no say element in the input.
  utterance.AddSpecification();
  EXPECT_FALSE(utterance.IsEmpty());
}

TEST(Kelvo2UtteranceTest, AddTextAppendsSayElements) {
  Utterance utterance;
  utterance.AddText("one");
  utterance.AddText("two");
  ASSERT_EQ(2, utterance.input().say_size());
  EXPECT_EQ("two", utterance.input().say(1).text());
  EXPECT_FALSE(utterance.IsEmpty());
  // The whole text opens with the input text after "input { "; that prefix is skipped and a piece
  // of equal length compared.
  EXPECT_EQ(utterance.InputToString(),
            utterance.ToString().substr(std::string("input { ").size(),
                                        utterance.InputToString().size()));
}

TEST(Kelvo2UtteranceTest, IndexesAreByIdentity) {
  Utterance utterance;
  Token* first = utterance.AddToken();
  first->set_name("a");
  Token* second = utterance.AddToken();
  second->set_name("a");
  EXPECT_EQ(1, utterance.TokenIndex(second));
  EXPECT_EQ(&utterance.token(0), first);

  // Equal contents do not help here: the copied record holds its tokens at other addresses, so
  // looking one up in the first utterance gives -1.
  Utterance copy(utterance.uttp_);
  EXPECT_EQ(-1, utterance.TokenIndex(&copy.token(0)));
  EXPECT_EQ(0, copy.TokenIndex(&copy.token(0)));
}

TEST(Kelvo2UtteranceTest, LevelTextsNumberTheItems) {
  Utterance utterance;
  utterance.AddWord()->set_id("x");
  utterance.AddWord()->set_id("y");
  utterance.AddToken()->set_name("t");
  EXPECT_EQ("0: [id: \"x\" ]\n1: [id: \"y\" ]\n", utterance.WordsToString());
  EXPECT_EQ("[id: \"x\" ]", utterance.WordToString(utterance.word(0)));
  EXPECT_EQ("0: name: \"t\" \n", utterance.TokensToString());
}

TEST(Kelvo2UtteranceTest, SetWaveformReplacesAndOwns) {
  // A replaced waveform is deleted (the sanitizer build finds a leak
  // otherwise); setting the held one again keeps it.
  Utterance utterance;
  Waveform* first = new Waveform();
  utterance.set_waveform(first);
  // A setter that deleted the held waveform without comparing the pointers would be left with a
  // dangling one here.
  utterance.set_waveform(first);
  EXPECT_EQ(first, utterance.waveform());
  Waveform* second = new Waveform();
  utterance.set_waveform(second);
  EXPECT_EQ(second, utterance.waveform());
  utterance.Clear();
  EXPECT_EQ(nullptr, utterance.waveform());
  utterance.set_waveform(new Waveform());
}

TEST(Kelvo2UtteranceTest, UserLexiconComesFromTheInputEntries) {
  tts::Phonology phonology;
  ASSERT_TRUE(phonology.Init(tts::testing_util::TinyDefinitions()));
  Utterance utterance;
  tts::Sentence sentence;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(entry { id: "tad" c: "" s { id: "en" v: "tad" }
                 p { id: "en-US.0" v: "t a1 d" } }
         entry { id: "bad" c: "" s { id: "fr" v: "bad" }
                 p { id: "fr-FR.0" v: "t a1 d" } })",
      &sentence));
  utterance.SetInput(sentence);
  // Static, so the lambda can count without a capture; it is reset below since a static keeps its
  // value when the test is repeated in one process.
  static int warnings;
  warnings = 0;
  SetLogCallback([](int level, const char*, const char*) {
    if (level == 3) ++warnings;
  });
  utterance.PopulateUserLexicon(phonology);
  // Removes the callback so that messages logged later are not counted.
  SetLogCallback(nullptr);
  EXPECT_EQ(1, warnings);
  EXPECT_TRUE(utterance.user_lexicon()->HasWord("tad"));
  EXPECT_FALSE(utterance.user_lexicon()->HasWord("bad"));

  // Clear empties the record but keeps the lexicon.
  utterance.Clear();
  EXPECT_TRUE(utterance.IsEmpty());
  // IsEmpty also holds with entries left in the input, so this checks that the input itself is
  // gone.
  EXPECT_FALSE(utterance.uttp_.has_input());
  EXPECT_TRUE(utterance.user_lexicon()->HasWord("tad"));
}

TEST(Kelvo2UtteranceTest, LoadAndSaveAreRefused) {
  Utterance utterance;
  EXPECT_FALSE(utterance.Load("any"));
  EXPECT_FALSE(utterance.Save("any"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
