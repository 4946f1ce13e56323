// Writes the US English text-normalization data of a voice: the grammar
// archive, the engine configuration, the homograph definitions and the
// Roman-numeral context words, into the directory given on the command
// line (created when missing). With the voice's text lexicon, the homograph
// definitions also cover every other spelling it holds under several ids.
//
//   voicedata_grammars_build build/voicedata/en_us [TEXT_LEXICON]
#include <chrono>
#include <cstdio>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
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
    "cover every other spelling it holds under several ids.\n"
    "Exit status: 0 when every file is written whole; 1 when a file cannot "
    "be read\n"
    "or written (a file cut by a write that failed is removed; the folder "
    "and the\n"
    "files to be written are checked before the build), 2 for a wrong "
    "command line.\n";

static int Main(int argc, char** argv) {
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
  const char* const outputs[] = {voicedata::grammars::kGrammarArchiveName,
                                 voicedata::grammars::kEngineConfigName,
                                 voicedata::grammars::kHomographsName,
                                 voicedata::grammars::kRomanNumeralsName};
  std::string error;
  // Before the build, which takes a minute or more: the lexicon is read
  // (once: the bytes read are the bytes used), then the folder is made and
  // each file that will be written is checked (no file that is read, no
  // folder, a place that can be written).
  std::string lexicon_text;
  if (!lexicon.empty()) {
    if (!base::ReadWholeFile(lexicon, &lexicon_text, &error)) {
      std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
      return 1;
    }
    if (lexicon_text.empty()) {
      std::fprintf(
          stderr, "voicedata_grammars_build: %s\n",
          base::CannotRead(lexicon, "the text lexicon is empty").c_str());
      return 1;
    }
  }
  for (const char* name : outputs) {
    if (!base::CheckNotAnInput(directory + "/" + name, {lexicon}, &error)) {
      std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
      return 1;
    }
  }
  if (!base::MakeWritableFolder(directory, &error)) {
    std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
    return 1;
  }
  for (const char* name : outputs) {
    if (!base::CheckReplaceableFile(directory + "/" + name, &error)) {
      std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "Building the English text-normalization grammars...\n");
  const auto start = std::chrono::steady_clock::now();
  if (!voicedata::grammars::WriteEnglishTextnormDataWithLexicon(
          directory, lexicon_text, &error)) {
    std::fprintf(stderr, "voicedata_grammars_build: %s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::fprintf(stderr, "Wrote %s, %s, %s and %s into %s in %.1f s\n",
               voicedata::grammars::kGrammarArchiveName,
               voicedata::grammars::kEngineConfigName,
               voicedata::grammars::kHomographsName,
               voicedata::grammars::kRomanNumeralsName,
               base::PrintableText(directory).c_str(), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voicedata_grammars_build",
      base::RunWithinMemory("voicedata_grammars_build",
                            [argc, argv] { return Main(argc, argv); }));
}
