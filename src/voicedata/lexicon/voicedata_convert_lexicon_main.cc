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
// lexicon is made in memory and read back through the engine's loaders
// before any file is replaced: a dictionary that gives no word, or not the
// word the check looks up, leaves the old files as they were.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The word by which each lexicon made is checked once read back.
const char kCheckedWord[] = "hello";

// A file in memory that a lexicon is written into and read back from
// before it replaces the voice's file.
class StagedFile {
 public:
  StagedFile() : fd_(memfd_create("lexicon", MFD_CLOEXEC)) {}
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() {
    if (fd_ >= 0) close(fd_);
  }
  bool made() const { return fd_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  const int fd_;
};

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
  // What the dictionary gives is checked before any file is written.
  if (entries.empty()) {
    return Fail(base::CannotRead(
        festlex, "it holds no entry of a pronouncing dictionary (" +
                     std::to_string(problems.size()) +
                     (problems.size() == 1 ? " line" : " lines") +
                     " left out); no file is written"));
  }
  const zovoru::tts::LexiconProto proto = builder.MakeProto();
  zovoru::tts::FlexibleLexicon lexicon;
  if (!lexicon.InitFromProto(proto)) return Fail("the lexicon does not load");
  {
    zovoru::tts::LexicalWord word;
    if (!lexicon.GetWord(kCheckedWord, &word)) {
      return Fail(base::CannotRead(
          festlex, std::string("it has no word \"") + kCheckedWord +
                       "\", by which the lexicons made are checked; no file "
                       "is written"));
    }
  }
  std::string report;
  for (const std::string& problem : problems) report += problem + "\n";
  for (const std::string& slip : builder.slips_left()) report += slip + "\n";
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

  // Each lexicon is made in memory and read back through the engine's
  // loaders; only once all three load are the voice's files replaced.
  const std::string text_path = out + "/en_us_lexicon.txt";
  const std::string binary_path = out + "/en_us_lexicon.bin";
  const std::string kelvo_path = out + "/en_us_lexicon.kelvo";
  StagedFile text, binary, kelvo_file;
  if (!text.made() || !binary.made() || !kelvo_file.made()) {
    return Fail(base::CannotWrite(text_path, std::strerror(errno)));
  }
  Progress("making " + text_path);
  if (!voicedata::WriteTextLexicon(lexicon, text.path(), &error)) {
    return Fail(error);
  }
  Progress("compiling " + binary_path);
  if (!voicedata::WriteBinaryLexicon(phonology, lexicon, binary.path(),
                                     &error)) {
    return Fail(error);
  }
  Progress("compiling " + kelvo_path);
  if (!voicedata::WriteKelvoLexicon(phonology, proto, kelvo_file.path(), &error,
                                    Progress)) {
    return Fail(error);
  }
  Progress("checking the lexicons made through the engine's loaders");
  const struct {
    const std::string& path;
    const StagedFile& staged;
  } kStaged[] = {{text_path, text}, {binary_path, binary}};
  for (const auto& made : kStaged) {
    std::unique_ptr<zovoru::tts::Lexicon> loaded(
        zovoru::tts::Lexicon::LoadFromFile(&phonology, made.staged.path()));
    zovoru::tts::LexicalWord word;
    if (loaded == nullptr || !loaded->GetWord(kCheckedWord, &word)) {
      return Fail("the lexicon made for " + base::PrintableText(made.path) +
                  " does not load back; no file is replaced");
    }
  }
  {
    std::unique_ptr<zovoru::tts::MmapFileResource> file(
        zovoru::tts::MmapFileResource::Create(kelvo_file.path(), 0));
    std::unique_ptr<zovoru::kelvo::Lexicon> kelvo(
        file == nullptr ? nullptr : zovoru::kelvo::LoadLexicon(file.get()));
    if (kelvo == nullptr ||
        kelvo->GetWordIdsFromSpelling(kCheckedWord).empty()) {
      return Fail("the lexicon made for " + base::PrintableText(kelvo_path) +
                  " does not load back; no file is replaced");
    }
  }
  if (!base::WriteWholeFile(out + "/en_us_lexicon_problems.txt", report,
                            &error)) {
    return Fail(error);
  }
  for (const auto& made : {std::make_pair(&text_path, &text),
                           std::make_pair(&binary_path, &binary),
                           std::make_pair(&kelvo_path, &kelvo_file)}) {
    std::string bytes;
    if (!base::ReadWholeFile(made.second->path(), &bytes, &error)) {
      return Fail(error);
    }
    Progress("writing " + *made.first);
    if (!base::WriteWholeFile(*made.first, bytes, &error)) return Fail(error);
  }
  if (!base::WriteWholeFile(out + "/festlex-cmu.copyright", copyright_text,
                            &error)) {
    return Fail(error);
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
