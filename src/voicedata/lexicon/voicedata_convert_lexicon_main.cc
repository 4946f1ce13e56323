// Converts the CMU pronouncing dictionary of the festlex-cmu package, with
// the extra words that the package lists beside it (AddExtraWords: the
// contractions, "o'clock" among them), the heteronym readings it lacks
// (EnglishHeteronymEntries and the verb readings of -s forms,
// AddInflectedVerbReadings), the names it reads as other words
// (EnglishNameEntries: "GNU") and its slips mended (MendSourceSlips), into the
// voice's lexicons:
//
//   voicedata_convert_lexicon OUT_DIR [FESTLEX_FILE [COPYRIGHT_FILE
//                             [EXTRA_WORDS_FILE]]]
//
// reads OUT_DIR/en_us_phonology.pb and writes, into OUT_DIR,
// en_us_lexicon.txt (text lexicon), en_us_lexicon.bin (compiled binary
// lexicon), en_us_lexicon.kelvo (the Kelvo engine's trie lexicon),
// en_us_lexicon_problems.txt (the source lines left out, and the slips
// left as the source has them, with the reason)
// and festlex-cmu.copyright (the source package's licence notice). Each
// file is read back through the engine's loaders before the program ends.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/lexicon/festlex_reader.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/tts/engine/file/mmap_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace {

const char kFestlex[] = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
const char kCopyright[] = "/usr/share/doc/festlex-cmu/copyright";
const char kExtraWords[] = "/usr/share/festival/dicts/cmu/cmulex.scm";

std::string Usage() {
  return std::string(
             "usage: voicedata_convert_lexicon OUT_DIR [FESTLEX_FILE "
             "[COPYRIGHT_FILE [EXTRA_WORDS_FILE]]]\n"
             "Converts the CMU pronouncing dictionary of festlex-cmu into the "
             "voice's\n"
             "lexicons, read back through the engine's loaders: "
             "OUT_DIR/en_us_lexicon.txt,\n"
             "en_us_lexicon.bin and en_us_lexicon.kelvo, with "
             "en_us_lexicon_problems.txt (the\n"
             "source lines left out and the slips left as they are) and "
             "festlex-cmu.copyright.\n"
             "Reads OUT_DIR/en_us_phonology.pb (voicedata_phonology).\n"
             "  FESTLEX_FILE    the dictionary (default:\n                  ") +
         kFestlex +
         ")\n"
         "  COPYRIGHT_FILE  its licence notice (default:\n                  " +
         kCopyright +
         ")\n"
         "  EXTRA_WORDS_FILE  the words the package adds beside it (default:\n"
         "                  " +
         kExtraWords + ")\n";
}

int Fail(const std::string& message) {
  std::cerr << "voicedata_convert_lexicon: " << message << "\n";
  return 1;
}

void Progress(const std::string& message) {
  std::cout << "voicedata: " << message << std::endl;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(Usage());
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voicedata_convert_lexicon", option);
  }
  if (argc < 2 || argc > 5) return base::UsageError(Usage());
  if (base::RefusesEmptyArgument(
          "voicedata_convert_lexicon", argc, argv,
          {"OUT_DIR", "FESTLEX_FILE", "COPYRIGHT_FILE", "EXTRA_WORDS_FILE"})) {
    return 2;
  }
  const std::string out = argv[1];
  const std::string festlex = argc > 2 ? argv[2] : kFestlex;
  const std::string copyright = argc > 3 ? argv[3] : kCopyright;
  const std::string extra_words = argc > 4 ? argv[4] : kExtraWords;
  std::string error;

  // No file that it writes is one that it reads; each file it reads is
  // read once, before anything is written (the bytes checked are the bytes
  // used).
  const std::vector<std::string> inputs = {festlex, copyright, extra_words,
                                           out + "/en_us_phonology.pb"};
  for (const char* name :
       {"en_us_lexicon.txt", "en_us_lexicon.bin", "en_us_lexicon.kelvo",
        "en_us_lexicon_problems.txt", "festlex-cmu.copyright"}) {
    if (!base::CheckNotAnInput(out + "/" + name, inputs, &error)) {
      return Fail(error);
    }
  }
  std::string copyright_text;
  if (!base::ReadWholeFile(copyright, &copyright_text, &error)) {
    return Fail(error);
  }
  Progress("reading " + festlex);
  std::vector<voicedata::FestlexEntry> entries;
  std::vector<std::string> problems;
  if (!voicedata::ReadFestlexFile(festlex, &entries, &problems, &error)) {
    return Fail(error);
  }
  Progress("reading " + extra_words);
  std::vector<voicedata::FestlexEntry> extra;
  if (!voicedata::ReadFestlexExtraWordsFile(extra_words, &extra, &problems,
                                            &error)) {
    return Fail(error);
  }
  zovoru::tts::PhonologyDefinitions defs;
  if (!voicedata::ReadPhonologyDefinitions(out + "/en_us_phonology.pb", &defs,
                                           &error)) {
    return Fail(error);
  }
  zovoru::tts::Phonology phonology;
  if (!phonology.Init(defs)) return Fail("the phonology does not validate");

  voicedata::LexiconBuilder builder(&phonology);
  builder.AddEntries(entries);
  builder.AddExtraWords(extra);
  builder.AddEntries(voicedata::EnglishHeteronymEntries());
  builder.AddNameReadings(voicedata::EnglishNameEntries());
  builder.MendSourceSlips();
  builder.AddInflectedVerbReadings();
  problems.insert(problems.end(), builder.problems().begin(),
                  builder.problems().end());
  {
    std::string report;
    for (const std::string& problem : problems) report += problem + "\n";
    for (const std::string& slip : builder.slips_left()) report += slip + "\n";
    if (!base::WriteWholeFile(out + "/en_us_lexicon_problems.txt", report,
                              &error)) {
      return Fail(error);
    }
  }
  for (size_t i = 0; i < problems.size() && i < 10; ++i) {
    std::cerr << "voicedata_convert_lexicon: skipped " << problems[i] << "\n";
  }
  Progress("read " + std::to_string(entries.size()) + " entries into " +
           std::to_string(builder.num_words()) + " words (" +
           std::to_string(problems.size()) + " lines skipped, see " +
           "en_us_lexicon_problems.txt)");
  // The source's slips by kind; those left are in the problems file too.
  for (int kind = 0; kind < voicedata::LexiconBuilder::kNumSlipKinds; ++kind) {
    const auto slip_kind =
        static_cast<voicedata::LexiconBuilder::SlipKind>(kind);
    const voicedata::LexiconBuilder::SlipCount& count =
        builder.slip_count(slip_kind);
    Progress("source slips, " +
             std::string(voicedata::LexiconBuilder::SlipKindName(slip_kind)) +
             ": " + std::to_string(count.found) + " found, " +
             std::to_string(count.mended) + " mended, " +
             std::to_string(count.left) + " left");
  }
  for (const std::string& slip : builder.slips_left()) {
    Progress("slip left as the source has it: " + slip);
  }

  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  zovoru::tts::FlexibleLexicon lexicon;
  if (!lexicon.InitFromProto(proto)) return Fail("the lexicon does not load");

  const std::string text_path = out + "/en_us_lexicon.txt";
  Progress("writing " + text_path);
  if (!voicedata::WriteTextLexicon(lexicon, text_path, &error)) {
    return Fail(error);
  }
  const std::string binary_path = out + "/en_us_lexicon.bin";
  Progress("compiling " + binary_path);
  if (!voicedata::WriteBinaryLexicon(phonology, lexicon, binary_path, &error)) {
    return Fail(error);
  }
  const std::string kelvo_path = out + "/en_us_lexicon.kelvo";
  Progress("compiling " + kelvo_path);
  if (!voicedata::WriteKelvoLexicon(phonology, proto, kelvo_path, &error,
                                    Progress)) {
    return Fail(error);
  }
  if (!base::WriteWholeFile(out + "/festlex-cmu.copyright", copyright_text,
                            &error)) {
    return Fail(error);
  }

  Progress("checking the written lexicons through the engine's loaders");
  for (const std::string& path : {text_path, binary_path}) {
    std::unique_ptr<zovoru::tts::Lexicon> loaded(
        zovoru::tts::Lexicon::LoadFromFile(&phonology, path));
    zovoru::tts::LexicalWord word;
    if (loaded == nullptr || !loaded->GetWord("hello", &word)) {
      return Fail(base::PrintableText(path) + " does not load back");
    }
  }
  std::unique_ptr<zovoru::tts::MmapFileResource> file(
      zovoru::tts::MmapFileResource::Create(kelvo_path, 0));
  std::unique_ptr<zovoru::kelvo::Lexicon> kelvo(
      file == nullptr ? nullptr : zovoru::kelvo::LoadLexicon(file.get()));
  if (kelvo == nullptr || kelvo->GetWordIdsFromSpelling("hello").empty()) {
    return Fail(base::PrintableText(kelvo_path) + " does not load back");
  }
  Progress("lexicons done");
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voicedata_convert_lexicon",
      base::RunWithinMemory("voicedata_convert_lexicon",
                            [argc, argv] { return Main(argc, argv); }));
}
