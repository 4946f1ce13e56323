#include "strings/join.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

typedef std::vector<std::string> Strings;

TEST(JoinTest, JoinWithSeparator) {
  const Strings v = {"a", "", "bc"};
  EXPECT_EQ(JoinWithSeparator(v.begin(), v.end(), ", "), "a, , bc");
  EXPECT_EQ(JoinWithSeparator(v.begin(), v.end(), ""), "abc");
  EXPECT_EQ(JoinWithSeparator(v.begin(), v.begin() + 1, "-"), "a");
  EXPECT_EQ(JoinWithSeparator(v.begin(), v.begin(), "-"), "");
  const std::set<std::string> set = {"z", "a", "m"};
  EXPECT_EQ(JoinWithSeparator(set.begin(), set.end(), "/"), "a/m/z");
}

TEST(JoinTest, CsvEscapeToBuffer) {
  char buf[16];
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(CsvEscapeToBuffer("a\"b", buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "a\"\"b");

  struct Case {
    const char* src;
    int capacity;
    int want;
  } cases[] = {
      {"", 1, 0},   {"a", 1, -1},  {"", 0, -1},  {"ab", 2, -1},
      {"ab", 3, 2}, {"\"", 2, -1}, {"\"", 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvEscapeToBuffer(c.src, buf, c.capacity), c.want)
        << c.src << " " << c.capacity;
  }
}

TEST(JoinTest, CsvFields) {
  struct Case {
    Strings fields;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "", "b"}, "a,,b"},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{" a", "b\t", "\na", "a\v", "\fa", "a\r"},
       "\" a\",\"b\t\",\"\na\",\"a\v\",\"\fa\",\"a\r\""},
      {{"a\nb", "a b"}, "a\nb,a b"},
      {{"\xA0"
        "a"},
       "\xA0"
       "a"},
      // Every byte of a quoted field is kept, also after a NUL.
      {{std::string("\"\0x", 3)}, std::string("\"\"\"\0x\"", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCsvFields(c.fields), c.want);
  }

  std::string out;
  JoinCsvFieldsWithDelimiter({"a;b", "c,d"}, ';', &out);
  EXPECT_EQ(out, "\"a;b\";c,d");
}

TEST(JoinDeathTest, CsvOutputMustBeEmptyAndPresent) {
  std::string out = "x";
  EXPECT_DEATH(JoinCsvFields({"a"}, &out),
               "Check failed: output->empty\\(\\) ");
  EXPECT_DEATH(JoinCsvFields({"a"}, nullptr), "Check failed: output ");
}

}  // namespace
