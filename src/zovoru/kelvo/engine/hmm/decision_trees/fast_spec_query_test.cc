/*
 * Checks the answers of three query engines against a plain substring search. A FastSpecQueryData
 * is filled with patterns first; an engine made over a pointer to it takes one name through
 * Initialize and then answers by pattern index. Stars are dropped as the table is filled, and
 * which ones go depends on the Initialize overload used. The trie engine has two rules of its own
 * that the tests pin down: an empty pattern never matches, and of equal patterns only the last
 * index answers.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::LogCapture;

// These stay distinct once their stars are gone. A pattern equal to a later one would get false
// from the trie even for names that contain it, and the first test would fail. '?' is an ordinary
// character here: of the names below, only "a?b" contains "a?b".
const std::vector<std::string> kPatterns = {
    "*-a+*", "aa",   "aab", "a?b", "x",   "sil", "+",           "zz^",  "ab",
    "b*a",   "-a+b", "",    "q",   "qqq", "a",   "^sil-a+b=c@", "a+b=", "cb"};
const std::vector<std::string> kNames = {
    "aaab", "sil^sil-a+b=c@1_2", "", "a?b", "qqqqqqqqqqqqqqqqqqqq", "x-a+y",
    std::string(300, 'a') + "b-a+" + std::string(40, 'q'),
    // More than 15 occurrences of the anchor byte before the match.
    std::string(20, 'b') + "zz^" + std::string(20, 'b'),
    std::string(20, 'b') + std::string(20, 'c') + "cb"};

// Expected answers: the pattern without stars occurs in the name.
bool Occurs(const std::string& name, std::string pattern) {
  std::string plain;
  for (char c : pattern) {
    // A star stands for no gap: "b*a" is searched as "ba", just as the table holds it at index 9.
    if (c != '*') plain.push_back(c);
  }
  // An empty pattern is found at position 0 of any name, the empty name included.
  return name.find(plain) != std::string::npos;
}

TEST(FastSpecQueryTest, EnginesAgreeWithSubstringSearch) {
  FastSpecQueryData data;
  ASSERT_TRUE(data.Initialize(kPatterns));
  EXPECT_EQ(data.patterns()[0], "-a+");
  EXPECT_EQ(data.patterns()[9], "ba");
  EXPECT_EQ(data.max_pattern_length(), 11);
  for (const std::string& name : kNames) {
    TrieSpecQuery trie(&data);
    FasterQuestionQuery faster(&data);
    FastSpecQuery_by_Ubrin ubrin(&data);
    // The trie engine is reused across names.
    ASSERT_TRUE(trie.Initialize("zzzz"));
    ASSERT_TRUE(trie.Initialize(name));
    ASSERT_TRUE(faster.Initialize(name));
    ASSERT_TRUE(ubrin.Initialize(name));
    for (size_t k = 0; k < kPatterns.size(); ++k) {
      const bool expected = Occurs(name, kPatterns[k]);
      // Starts at the wrong value, so an engine that returns true without writing an answer fails
      // the comparison.
      bool answer = !expected;
      // The empty pattern: never true for the trie, always for the others.
      ASSERT_TRUE(trie.Query(static_cast<int>(k), &answer));
      if (kPatterns[k].empty()) {
        EXPECT_FALSE(answer);
      } else {
        EXPECT_EQ(answer, expected) << name << " " << kPatterns[k];
      }
      for (FastSpecQueryBase* engine :
           std::vector<FastSpecQueryBase*>{&faster, &ubrin}) {
        // Asked twice, since a second query for the same index must give the same answer as the
        // first.
        for (int repeat = 0; repeat < 2; ++repeat) {
          answer = !expected;
          ASSERT_TRUE(engine->Query(static_cast<int>(k), &answer));
          EXPECT_EQ(answer, expected) << name << " " << kPatterns[k];
        }
      }
    }
    bool answer = false;
    // The 18 patterns have indexes 0 to 17; one past the end and a negative index are both
    // refused.
    EXPECT_FALSE(trie.Query(static_cast<int>(kPatterns.size()), &answer));
    EXPECT_FALSE(faster.Query(-1, &answer));
  }
}

// Patterns that share prefixes, end inside one another and part at every
// depth, over a small alphabet: the trie answers as a substring search does.
TEST(FastSpecQueryTest, TrieAgreesWithSubstringSearchOnSharedPrefixes) {
  // The fixed seed gives the same patterns and names on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "ab-+";
  auto text = [&](int most) {
    // The length is 1 to `most`, never 0, which keeps the trie's empty-pattern rule out of this
    // test.
    std::string out(1 + random() % most, 'a');
    for (char& c : out) c = alphabet[random() % alphabet.size()];
    return out;
  };
  std::vector<std::string> patterns;
  for (int i = 0; i < 300; ++i) patterns.push_back(text(8));
  patterns.push_back(std::string(200, 'a'));  // one long edge
  FastSpecQueryData data;
  ASSERT_TRUE(data.Initialize(patterns));
  TrieSpecQuery trie(&data);
  for (int n = 0; n < 200; ++n) {
    // Only the first name can contain the pattern of 200 letters; the random ones have at most 40.
    const std::string name = n == 0 ? std::string(250, 'a') : text(40);
    ASSERT_TRUE(trie.Initialize(name));
    for (size_t k = 0; k < patterns.size(); ++k) {
      // An equal later pattern takes the index.
      const bool last = std::find(patterns.begin() + k + 1, patterns.end(),
                                  patterns[k]) == patterns.end();
      bool answer = false;
      ASSERT_TRUE(trie.Query(static_cast<int>(k), &answer));
      EXPECT_EQ(answer, last && Occurs(name, patterns[k]))
          << name << " " << patterns[k];
    }
  }
}

TEST(FastSpecQueryTest, TableFromBufferStripsOuterStarsOnly) {
  const std::vector<std::string> strings = {"*-a+*", "*a*b*", "*", "a?"};
  std::vector<const char*> buffers;
  std::vector<uint8> sizes;
  // The buffers point into `strings`, which must stay unchanged until Initialize has read them. A
  // size is a single byte, so an entry can have at most 255 characters.
  for (const std::string& s : strings) {
    buffers.push_back(s.data());
    sizes.push_back(static_cast<uint8>(s.size()));
  }
  FastSpecQueryData data;
  ASSERT_TRUE(data.Initialize(buffers.data(), sizes.data(), 4));
  EXPECT_EQ(data.patterns(),
            (std::vector<std::string>{"-a+", "a*b", "", "a?"}));
  TrieSpecQuery trie(&data);
  ASSERT_TRUE(trie.Initialize("xa*by-a+a?"));
  // Index 2 is left out: "*" became the empty pattern, which the trie does not report.
  for (int k : {0, 1, 3}) {
    bool answer = false;
    ASSERT_TRUE(trie.Query(k, &answer));
    EXPECT_TRUE(answer) << k;
  }
  // The star kept inside "a*b" is matched literally, so "xaby" does not contain it.
  ASSERT_TRUE(trie.Initialize("xaby"));
  bool answer = true;
  ASSERT_TRUE(trie.Query(1, &answer));
  EXPECT_FALSE(answer);

  // From a hashed set every star goes.
  FastSpecQueryData named;
  ASSERT_TRUE(named.Initialize(std::unordered_set<std::string>{"*a*b*"}));
  EXPECT_EQ(named.patterns(), std::vector<std::string>{"ab"});
}

TEST(FastSpecQueryTest, EqualPatternsAnswerOnlyTheLastIndex) {
  FastSpecQueryData data;
  ASSERT_TRUE(data.Initialize(std::vector<std::string>{"*ab*", "ab"}));
  TrieSpecQuery trie(&data);
  ASSERT_TRUE(trie.Initialize("xaby"));
  // Both start at the opposite of what is expected, so each query has to write its answer.
  bool first = true;
  bool second = false;
  ASSERT_TRUE(trie.Query(0, &first));
  ASSERT_TRUE(trie.Query(1, &second));
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
}

TEST(FastSpecQueryTest, TrieRefusesQueriesByText) {
  FastSpecQueryData data;
  ASSERT_TRUE(data.Initialize(std::vector<std::string>{"a"}));
  TrieSpecQuery trie(&data);
  bool answer = true;
  EXPECT_FALSE(trie.Query(std::string("a"), &answer));
  EXPECT_TRUE(answer);
  // Many states at once grow the slot table.
  ASSERT_TRUE(data.Initialize(std::vector<std::string>{std::string(40, 'a')}));
  TrieSpecQuery deep(&data);
  ASSERT_TRUE(deep.Initialize(std::string(50, 'a')));
  ASSERT_TRUE(deep.Query(0, &answer));
  EXPECT_TRUE(answer);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
