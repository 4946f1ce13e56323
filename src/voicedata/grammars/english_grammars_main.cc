// Writes the US English text-normalization data of a voice: the grammar
// archive, the engine configuration, the homograph definitions and the
// Roman-numeral context words, into the directory given on the command
// line (created when missing). With the voice's text lexicon, the homograph
// definitions also cover every other spelling it holds under several ids.
//
//   voicedata_grammars_build build/voicedata/en_us [TEXT_LEXICON]
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_files.h"
#include "base/usage.h"
#include "voicedata/grammars/english_grammars.h"

namespace {

const char kUsage[] =
    "usage: voicedata_grammars_build OUTPUT_DIRECTORY [TEXT_LEXICON]\n"
    "Writes the US English text-normalization data of a voice into "
    "OUTPUT_DIRECTORY\n"
    "(made when missing): the grammar archive, the engine configuration, "
    "the\n"
    "homograph definitions and the Roman-numeral context words. With the "
    "voice's\n"
    "text lexicon TEXT_LEXICON (en_us_lexicon.txt), the homograph "
    "definitions also\n"
    "cover every other spelling it holds under several ids.\n";

}  // namespace

int main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voicedata_grammars_build", option);
  }
  if (argc != 2 && argc != 3) return base::UsageError(kUsage);
  if (base::RefusesEmptyArgument("voicedata_grammars_build", argc, argv,
                                 {"OUTPUT_DIRECTORY", "TEXT_LEXICON"})) {
    return 2;
  }
  const std::string lexicon = argc == 3 ? argv[2] : "";
  const std::string directory = argv[1];
  std::string error;
  if (!lexicon.empty() && !base::CheckReadableFile(lexicon, &error)) {
    std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
    return 1;
  }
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
  if (!voicedata::grammars::WriteEnglishTextnormData(directory, lexicon,
                                                     &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(stderr, "Wrote %s, %s, %s and %s into %s in %.1f s\n",
               voicedata::grammars::kGrammarArchiveName,
               voicedata::grammars::kEngineConfigName,
               voicedata::grammars::kHomographsName,
               voicedata::grammars::kRomanNumeralsName, directory.c_str(),
               seconds);
  return 0;
}
