// Writes the US English phonology definitions (binary) into a directory:
//
//   voicedata_phonology OUT_DIR
//
// The record is checked by building the engine's phonology from it first.
#include <iostream>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace {

const char kUsage[] =
    "usage: voicedata_phonology OUT_DIR\n"
    "Writes the US English phonology definitions into "
    "OUT_DIR/en_us_phonology.pb,\n"
    "after building the engine's phonology from them as a check.\n";

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  // Options are looked for before the arguments are counted: a lone unknown option also makes argc
  // 2 and would otherwise be taken for the folder.
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voicedata_phonology", option);
  }
  if (argc != 2) return base::UsageError(kUsage);
  // An empty folder name would turn the path below into "/en_us_phonology.pb", a file in the root
  // folder.
  if (base::RefusesEmptyArgument("voicedata_phonology", argc, argv,
                                 {"OUT_DIR"})) {
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/en_us_phonology.pb";
  const zovoru::tts::PhonologyDefinitions defs =
      voicedata::MakeEnUsPhonologyDefinitions();
  // Built only for the check and used for nothing else. It comes before the write, so a record
  // that the engine refuses leaves a file from an earlier run as it was.
  zovoru::tts::Phonology phonology;
  if (!phonology.Init(defs)) {
    std::cerr << "voicedata_phonology: the phonology does not validate\n";
    return 1;
  }
  std::string error;
  if (!voicedata::WritePhonologyDefinitions(defs, path, &error)) {
    std::cerr << "voicedata_phonology: " << error << "\n";
    return 1;
  }
  std::cout << "voicedata: wrote " << base::PrintableText(path) << " ("
            << defs.phoneme_def_size() << " phonemes)" << std::endl;
  return 0;
}

int main(int argc, char** argv) {
  // The inner call is evaluated first, so standard output is finished only after Main has printed
  // its last line and returned its status.
  return base::FinishStandardOutput(
      "voicedata_phonology",
      base::RunWithinMemory("voicedata_phonology",
                            [argc, argv] { return Main(argc, argv); }));
}
