// Seed inputs for the fuzz targets, written by the tests from the libraries'
// own writers. A fuzz target <target>.cc keeps its seeds in the directory
// <target>_corpus/ beside it. Tests call WriteFuzzSeed with the bytes of a
// valid input; nothing is written unless the environment sets
// TTS_WRITE_FUZZ_SEEDS=1 (tools/fuzz.sh --seeds does), and the files then go
// under TEST_SRCDIR, the source tree's src/ directory.
#ifndef BASE_FUZZ_SEED_TESTUTIL_H_
#define BASE_FUZZ_SEED_TESTUTIL_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace fuzz_testing {

// Whether the tests are asked to write seeds.
inline bool WritingFuzzSeeds() {
  const char* write = std::getenv("TTS_WRITE_FUZZ_SEEDS");
  return write != nullptr && std::string(write) == "1" &&
         std::getenv("TEST_SRCDIR") != nullptr;
}

// Writes `bytes` as the seed `name` of the fuzz target `target`, whose source
// is in `dir` (relative to src/), when asked to.
inline void WriteFuzzSeed(const std::string& dir, const std::string& target,
                          const std::string& name, std::string_view bytes) {
  if (!WritingFuzzSeeds()) return;
  const std::string corpus = std::string(std::getenv("TEST_SRCDIR")) + "/" +
                             dir + "/" + target + "_corpus";
  ::mkdir(corpus.c_str(), 0755);
  std::ofstream out(corpus + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write the seed " << corpus << "/" << name;
}

// Writes `lines`, each ended by '\n', as seeds of the fuzz target `target`
// that reads only the first `most_bytes` of an input: pieces cut between
// lines, each within that many bytes where its lines allow (a longer line
// goes alone), so that the target reads every line whole. The first piece
// is the seed `name`, the others `name`_2, `name`_3 and on.
inline void WriteFuzzSeedLines(const std::string& dir,
                               const std::string& target,
                               const std::string& name,
                               const std::vector<std::string>& lines,
                               size_t most_bytes) {
  if (!WritingFuzzSeeds()) return;
  int piece = 0;
  std::string seed;
  const auto write = [&] {
    ++piece;
    WriteFuzzSeed(dir, target,
                  piece == 1 ? name : name + "_" + std::to_string(piece), seed);
    seed.clear();
  };
  for (const std::string& line : lines) {
    if (!seed.empty() && seed.size() + line.size() + 1 > most_bytes) write();
    seed += line + "\n";
  }
  if (!seed.empty()) write();
}

}  // namespace fuzz_testing

#endif  // BASE_FUZZ_SEED_TESTUTIL_H_
