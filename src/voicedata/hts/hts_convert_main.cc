// Converts festival's US English HTS voice into this engine's standard HMM
// voice file and its parameter file.
//
//   hts_convert OUTPUT_DIR WORD_CLASSES [HTSVOICE [LICENCE]]
//
// WORD_CLASSES is the word-class file that festival's labelling of the
// lexicon gives (tools/festival_word_classes.sh); the defaults of the others
// are the files of Debian's festvox-us-slt-hts package. The program prints the
// conversion report (the features mapped to the closest one the engine has,
// with how often the trees use them) and exits non-zero with an error naming
// the file or question at fault.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/hts/hts_converter.h"
#include "voicedata/hts/hts_voice_file.h"
#include "voicedata/hts/hts_word_classes.h"

namespace {

const char kDefaultVoice[] =
    "/usr/share/festival/voices/us/cmu_us_slt_arctic_hts/hts/"
    "cmu_us_slt_arctic_hts.htsvoice";
const char kDefaultLicence[] = "/usr/share/doc/festvox-us-slt-hts/copyright";

std::string Usage() {
  return std::string(
             "usage: hts_convert OUTPUT_DIR WORD_CLASSES [HTSVOICE "
             "[LICENCE]]\n"
             "Converts festival's US English HTS voice into the engine's "
             "standard HMM voice\n"
             "file and its parameter file in OUTPUT_DIR (made when missing) "
             "and prints the\n"
             "conversion report.\n"
             "  WORD_CLASSES  the word classes of festival's labelling of "
             "the lexicon\n"
             "                (tools/festival_word_classes.sh)\n"
             "  HTSVOICE      the voice (default:\n                ") +
         kDefaultVoice +
         ")\n"
         "  LICENCE       its licence notice (default:\n                " +
         kDefaultLicence + ")\n";
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(Usage());
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("hts_convert", option);
  }
  if (argc < 3 || argc > 5) return base::UsageError(Usage());
  if (base::RefusesEmptyArgument(
          "hts_convert", argc, argv,
          {"OUTPUT_DIR", "WORD_CLASSES", "HTSVOICE", "LICENCE"})) {
    return 2;
  }
  const std::string directory = argv[1];
  const std::string word_classes_path = argv[2];
  const std::string voice_path = argc > 3 ? argv[3] : kDefaultVoice;
  const std::string licence_path = argc > 4 ? argv[4] : kDefaultLicence;
  struct stat info;
  if (stat(voice_path.c_str(), &info) != 0) {
    std::fprintf(stderr,
                 "error: %s is missing; install the Debian package "
                 "festvox-us-slt-hts (or name an .htsvoice file)\n",
                 base::PrintableText(voice_path).c_str());
    return 1;
  }
  // The files it reads are read, once each, before anything is made (the
  // bytes checked are the bytes used), and none of them is a file that it
  // writes.
  std::string error;
  const std::vector<std::string> inputs = {word_classes_path, voice_path,
                                           licence_path};
  for (const char* name :
       {voicedata::hts::kVoiceFileName, voicedata::hts::kParameterFileName,
        voicedata::hts::kLicenceFileName}) {
    if (!base::CheckNotAnInput(directory + "/" + name, inputs, &error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      return 1;
    }
  }
  std::string word_classes_text, voice_bytes, licence;
  if (!base::ReadWholeFile(word_classes_path, &word_classes_text, &error) ||
      !base::ReadWholeFile(voice_path, &voice_bytes, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  if (!base::ReadWholeFile(licence_path, &licence, &error)) {
    std::fprintf(stderr,
                 "error: %s (the licence file: is the package "
                 "installed?)\n",
                 error.c_str());
    return 1;
  }
  voicedata::hts::WordClasses word_classes;
  voicedata::hts::HtsVoiceData voice;
  if (!voicedata::hts::ParseWordClasses(word_classes_text, word_classes_path,
                                        &word_classes, &error) ||
      !voicedata::hts::ParseHtsVoice(voice_bytes, voice_path, &voice, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  std::string().swap(voice_bytes);
  if (!base::MakeWritableFolder(directory, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  voicedata::hts::ConversionReport report;
  if (!voicedata::hts::ConvertHtsVoice(voice, word_classes, directory,
                                       /*licence_path=*/"", &report, &error) ||
      !base::WriteWholeFile(directory + "/" + voicedata::hts::kLicenceFileName,
                            licence, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  const std::string printable = base::PrintableText(directory);
  std::printf("Wrote %s/%s and %s/%s\n%s", printable.c_str(),
              voicedata::hts::kVoiceFileName, printable.c_str(),
              voicedata::hts::kParameterFileName, report.ToString().c_str());
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "hts_convert", base::RunWithinMemory("hts_convert", [argc, argv] {
        return Main(argc, argv);
      }));
}
