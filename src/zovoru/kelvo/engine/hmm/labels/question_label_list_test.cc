/*
 * Checks the question list through its public calls: text goes in by AddQuestion and EndSection,
 * and the tests look at the stored names and patterns, the repeats set aside, or the text written
 * out. The pattern comparison is also exercised directly on hand-built questions. A fixture
 * supplies a temporary path and removes the file afterwards, so that what Save writes can be read
 * back and compared with ToString.
 */
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The cast holds because AddQuestion creates nothing but PattMatchQuestion objects; i must be
// below questions().size().
const PattMatchQuestion& At(const QuestionLabelList& list, int i) {
  return *static_cast<const PattMatchQuestion*>(list.questions().Get(i));
}

TEST(QuestionLabelListTest, ParsesNameAndPatterns) {
  struct Case {
    std::string text;
    std::string name;
    std::vector<std::string> patterns;
  };
  // The odd inputs pin down the parser: the QS keyword merges into the name as QSC-a, a doubled or
  // trailing comma adds no pattern, a tab survives where a space does not, and a '}' ahead of the
  // '{' belongs to the name.
  const std::vector<Case> cases = {
      {"QS \"C-a\" { \"*-a+*\", \"*-b+*\" }", "QSC-a", {"*-a+*", "*-b+*"}},
      {"C-a{*-a+*,*-b+*}", "C-a", {"*-a+*", "*-b+*"}},
      {"\"L-x\" {\"*^x-*\" ,, \"*^y-*\",}", "L-x", {"*^x-*", "*^y-*"}},
      {"x", "x", {"x"}},
      {"a {}", "a", {}},
      {"a { p\t q }", "a", {"p\tq"}},
      {"a } b { c", "a}b", {"c"}},
  };
  for (const Case& c : cases) {
    QuestionLabelList list;
    list.AddQuestion(c.text);
    // Fatal on failure, since At(list, 0) would read past the end of an empty list.
    ASSERT_EQ(1, list.questions().size()) << c.text;
    EXPECT_EQ(c.name, At(list, 0).name()) << c.text;
    EXPECT_EQ(c.patterns, At(list, 0).patterns()) << c.text;
  }
}

TEST(QuestionLabelListTest, RefusesRepeatsAndTakenNames) {
  QuestionLabelList list;
  list.AddQuestion("empty {}");
  list.AddQuestion("empty2 {}");  // no patterns again: a repeat
  list.AddQuestion("ab {a, b}");
  list.AddQuestion("ba {b, a}");  // same patterns in another order
  list.AddQuestion("ab {c}");     // name taken: dropped silently
  // A pattern repeated in one list is not the same as a single one plus
  // another pattern: both of these ask something new.
  list.AddQuestion("aa {a, a}");
  // aab and abb have equal length and the same distinct patterns, so only the number of repeats
  // tells them apart.
  list.AddQuestion("aab {a, a, b}");
  list.AddQuestion("abb {a, b, b}");
  ASSERT_EQ(5, list.questions().size());
  EXPECT_EQ("empty", At(list, 0).name());
  EXPECT_EQ("ab", At(list, 1).name());
  EXPECT_EQ("aa", At(list, 2).name());
  EXPECT_EQ("aab", At(list, 3).name());
  EXPECT_EQ("abb", At(list, 4).name());
  ASSERT_EQ(2u, list.deleted_questions().size());
  EXPECT_EQ("empty2", list.deleted_questions()[0]->name());
  EXPECT_EQ("ba", list.deleted_questions()[1]->name());
  EXPECT_TRUE(list.CheckAnswers());
}

TEST(QuestionLabelListTest, HasUniquePatternsComparesMultisets) {
  // This vector keeps the questions alive while the next one borrows their raw pointers, the form
  // HasUniquePatterns takes.
  std::vector<std::unique_ptr<PattMatchQuestion>> owned;
  std::vector<QuestionBase*> questions;
  for (const std::vector<std::string>& patterns :
       std::vector<std::vector<std::string>>{{"a", "a"}, {"b", "a"}}) {
    owned.emplace_back(new PattMatchQuestion);
    owned.back()->set_patterns(patterns);
    questions.push_back(owned.back().get());
  }
  int32 found = -1;
  // Sorted, {b, a} at index 1 equals {a, b}; {a, a} at index 0 has the same length but differs.
  EXPECT_TRUE(QuestionLabelList::HasUniquePatterns(questions, -1, {"a", "b"},
                                                   &found) == false);
  EXPECT_EQ(1, found);
  EXPECT_TRUE(
      QuestionLabelList::HasUniquePatterns(questions, 1, {"a", "b"}, &found));
  EXPECT_FALSE(
      QuestionLabelList::HasUniquePatterns(questions, 1, {"a", "a"}, &found));
  EXPECT_EQ(0, found);
  EXPECT_TRUE(
      QuestionLabelList::HasUniquePatterns(questions, 0, {"a", "a"}, &found));
}

TEST(QuestionLabelListTest, WritesSections) {
  struct Case {
    std::vector<std::string> steps;  // "+text" adds, "=name" ends a section
    std::string text;
  };
  // A mark before any question leaves no trace, an empty name yields just a blank line, and Empty,
  // which shares its end with First, is not written. Questions after the last mark, like c in the
  // final case, get no heading.
  const std::vector<Case> cases = {
      {{"+a {x}", "+b {y, z}"},
       "QS \"a\" { \"x\" }\nQS \"b\" { \"y\", \"z\" }\n"},
      {{"=Before", "+a {x}", "=One"}, "\n// One\n\nQS \"a\" { \"x\" }\n\n"},
      {{"+a {x}", "+b {y}", "=First", "+c {z}", "=Second"},
       "\n// First\n\nQS \"a\" { \"x\" }\nQS \"b\" { \"y\" }\n\n// Second\n\n"
       "QS \"c\" { \"z\" }\n\n"},
      {{"+a {x}", "=First", "+b {y}", "=", "+c {}", "=Third"},
       "\n// First\n\nQS \"a\" { \"x\" }\n\nQS \"b\" { \"y\" }\n\n// Third\n\n"
       "QS \"c\" {  }\n\n"},
      {{"+a {x}", "=First", "=Empty", "+b {y}", "=Third", "+c {z}"},
       "\n// First\n\nQS \"a\" { \"x\" }\n\n// Third\n\nQS \"b\" { \"y\" }\n\n"
       "QS \"c\" { \"z\" }\n"},
  };
  for (const Case& c : cases) {
    QuestionLabelList list;
    for (const std::string& step : c.steps) {
      if (step[0] == '+') {
        list.AddQuestion(step.substr(1));
      } else {
        list.EndSection(step.substr(1));
      }
    }
    std::string text;
    list.ToString(&text);
    EXPECT_EQ(c.text, text);
    // ToString appends, so a second call must double the text.
    list.ToString(&text);
    EXPECT_EQ(c.text + c.text, text);
  }
}

class QuestionLabelListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so that tests of this fixture do not share a
    // file.
    path_ = ::testing::TempDir() + "/question_label_list_test_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(QuestionLabelListFileTest, SavesTheText) {
  QuestionLabelList list;
  list.AddQuestion("\"C-a\" { \"*-a+*\" }");
  list.EndSection("Phone definition questions");
  std::string expected;
  list.ToString(&expected);
  {
    // The enclosing block destroys the resource before the file is reopened for reading.
    std::unique_ptr<tts::SimpleFileResource> out(
        tts::SimpleFileResource::Create(path_, 1));
    ASSERT_NE(nullptr, out);
    EXPECT_TRUE(list.Save(out.get()));
  }
  std::string written;
  // Binary mode keeps newlines as written, so the comparison is byte for byte.
  FILE* file = std::fopen(path_.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    written.append(buffer, n);
  }
  std::fclose(file);
  EXPECT_EQ(expected, written);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
