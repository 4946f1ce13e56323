/*
 * Checks how ReadSandhiWordList splits, trims and deduplicates lines, using files held in memory,
 * and how it reports a file it cannot read.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_sandhi_resource_params_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

typedef MemoryFileResourceImpl<SimpleFileResource> MemoryFile;

TEST(ReadSandhiWordListTest, OneWordPerLine) {
  struct Case {
    std::string contents;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"\n \n\t\r\n", {}},
      {"vene\r\nterve\r\n", {"vene", "terve"}},
      {"  vene \t\nterve", {"vene", "terve"}},
      // No comments, no case folding, inner blanks kept, duplicates once.
      {"# vene\nVene\nvene\nhyvä  päivä\nvene\n",
       {"# vene", "Vene", "vene", "hyvä  päivä"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    // The explicit size lets the empty case through as a readable file of zero bytes, which must
    // succeed and not count as a failure.
    MemoryFile file(c.contents.data(), c.contents.size());
    // The initial entry shows that old contents are replaced: it would surface as an unexpected
    // element if the set were only added to.
    SandhiWordSet words = {"stale"};
    EXPECT_TRUE(ReadSandhiWordList(&file, "exception_words_file", &words));
    EXPECT_THAT(words, UnorderedElementsAreArray(c.expected));
  }
}

TEST(ReadSandhiWordListTest, UnreadableFileIsReported) {
  // A resource that was never opened makes the read fail, and the captured log must carry the name
  // passed in.
  SimpleFileResource never_opened;
  SandhiWordSet words;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      ReadSandhiWordList(&never_opened, "glottalizing_words_file", &words));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed reading glottalizing_words_file!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
