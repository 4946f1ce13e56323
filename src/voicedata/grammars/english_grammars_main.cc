// Writes the US English text-normalization data of a voice: the grammar
// archive and the engine configuration, into the directory given on the
// command line (created when missing).
//
//   voicedata_grammars_build build/voicedata/en_us
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "voicedata/grammars/english_grammars.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  // Creates every missing directory of the path.
  for (size_t slash = 1; slash <= directory.size(); ++slash) {
    if (slash != directory.size() && directory[slash] != '/') continue;
    const std::string prefix = directory.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "cannot create %s: %s\n", prefix.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::fprintf(stderr, "Building the English text-normalization grammars...\n");
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  if (!voicedata::grammars::WriteEnglishTextnormData(directory, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(stderr, "Wrote %s/%s and %s/%s in %.1f s\n", directory.c_str(),
               voicedata::grammars::kGrammarArchiveName, directory.c_str(),
               voicedata::grammars::kEngineConfigName, seconds);
  return 0;
}
