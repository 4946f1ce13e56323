/*
 * Checks demangling of a literal name, of names from typeid, and of input that is not mangled.
 */
#include "debug/demangle.h"

#include <string>
#include <typeinfo>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace debug_test {
class Lexicon {};
}  // namespace debug_test
}  // namespace zovoru

namespace {

TEST(DemangleTest, TypeNames) {
  // Between N and E, each part follows its length: 6 zovoru, 3 tts, 7 Lexicon.
  EXPECT_EQ(Demangle("N6zovoru3tts7LexiconE"), "zovoru::tts::Lexicon");
  EXPECT_EQ(Demangle(typeid(zovoru::debug_test::Lexicon).name()),
            "zovoru::debug_test::Lexicon");
  EXPECT_EQ(Demangle(typeid(std::vector<int>*).name()),
            "std::vector<int, std::allocator<int> >*");
  std::string out = "old";
  // The fallback must replace the old contents, not append to them.
  Demangle("not a mangled name", &out);
  EXPECT_EQ(out, "not a mangled name");
  EXPECT_EQ(Demangle(""), "");
}

}  // namespace
