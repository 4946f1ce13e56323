// The heap that a voice's resources hold once loaded, against the bytes of
// their files: each resource loaded through the resource manager as a
// voice's pipeline names it, alone in a manager of its own (beside the
// resources it needs, which are not counted):
//
//   voice_load_heap --prefix=DIR
//
// Prints one line per resource, "NAME file F held H ratio R": the bytes of
// its file, the bytes it holds on the heap once loaded, and their ratio;
// "refused" in place of the figures when the load fails. DIR is the folder
// of the voice data (build/voicedata/en_us). Beside the shipped files it
// loads files of their shapes made larger in memory: the phonology with many
// fields its schema does not know, Roman-numeral words of many two-byte
// spellings, and tree-map parameters of long paths.
#include <google/protobuf/text_format.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/res.h"

namespace {

const char kUsage[] =
    "usage: voice_load_heap --prefix=DIR\n"
    "Loads the resources of the voice data in DIR one by one and prints, "
    "for each,\n"
    "\"NAME file F held H ratio R\": its file's bytes, the heap it holds "
    "once\n"
    "loaded and their ratio; then the same for files of the shipped shapes "
    "made\n"
    "larger.\n"
    "Fails (status 1), with one line naming it, on a file of DIR it cannot "
    "read (a\n"
    "folder among them); status 2 for a wrong command line (a DIR that is "
    "empty or\n"
    "no folder among them).\n";

// The files registered in the host's table, kept for the whole process.
std::vector<std::unique_ptr<std::string>>& Kept() {
  static auto* kept = new std::vector<std::unique_ptr<std::string>>;
  return *kept;
}

bool AddBytes(const std::string& path, std::string bytes) {
  Kept().push_back(std::make_unique<std::string>(std::move(bytes)));
  const std::string& kept = *Kept().back();
  return zovoru::tts::VeskMemoryFileResource::AddFile(
      path.c_str(), kept.data(), static_cast<int64_t>(kept.size()));
}

size_t Held() { return mallinfo2().uordblks; }

Res Load(const std::string& name, const std::string& classname,
         const std::string& params, const std::string& prefix,
         vrella::ResourceManager* mgr) {
  vrella::ResourceDef def;
  def.set_name(name);
  def.set_classname(classname);
  if (!google::protobuf::TextFormat::ParseFromString(params,
                                                     def.mutable_params())) {
    return Res(-1, "bad params");
  }
  return vrella::LoadResource(def, {prefix}, mgr);
}

struct Resource {
  std::string name;
  std::string classname;
  std::string params;
};

// Whether this pass prints: the first pass only warms what a process makes
// once (the schemas' descriptors, the libraries' caches), which is no
// resource's.
bool printing = false;

// Loads `needs` (not counted), then `measured`, and prints its figures
// against `file_bytes`.
void Measure(const std::string& label, const std::string& prefix,
             const std::vector<Resource>& needs, const Resource& measured,
             size_t file_bytes) {
  vrella::ResourceManager mgr;
  for (const Resource& r : needs) {
    const Res res = Load(r.name, r.classname, r.params, prefix, &mgr);
    if (res.code() != 0) {
      if (printing) {
        std::printf("%s needs %s: refused (%s)\n", label.c_str(),
                    r.name.c_str(), res.ToString().c_str());
      }
      return;
    }
  }
  const size_t before = Held();
  const Res res =
      Load(measured.name, measured.classname, measured.params, prefix, &mgr);
  const size_t held = Held() - before;
  if (!printing) return;
  if (res.code() != 0) {
    std::printf("%s file %zu refused\n", label.c_str(), file_bytes);
    return;
  }
  std::printf("%s file %zu held %zu ratio %.1f\n", label.c_str(), file_bytes,
              held, file_bytes == 0 ? 0.0 : double(held) / file_bytes);
}

std::string Source(const std::string& path) {
  return "[zovoru.tts.DataSourceParams.id] { path: \"" + path + "\" }";
}

// A varint.
std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  for (int k = 1; k < argc; ++k) {
    if (argv[k][0] == '-' &&
        std::string(argv[k]).compare(0, 9, "--prefix=") != 0) {
      return base::UnknownOption("voice_load_heap", argv[k]);
    }
  }
  if (argc != 2 || std::string(argv[1]).compare(0, 9, "--prefix=") != 0) {
    return base::UsageError(kUsage);
  }
  const std::string dir = std::string(argv[1]).substr(9);
  struct stat info;
  if (dir.empty()) return base::EmptyPath("voice_load_heap", "--prefix=");
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    const int reason = stat(dir.c_str(), &info) != 0 ? errno : ENOTDIR;
    std::cerr << "voice_load_heap: --prefix="
              << base::CannotRead(dir, std::strerror(reason)) << "\n";
    return 2;
  }
  const char* names[] = {
      "en_us_phonology.pb",   "en_us_g2p.fst",      "en_us_roman_numerals.pb",
      "en_us_homographs.pb",  "en_us_lexicon.bin",  "en_us_lexicon.txt",
      "en_us_slt_hmm.params", "en_us_textnorm.far",
  };
  size_t sizes[sizeof(names) / sizeof(names[0])];
  std::string phonology_bytes;
  std::string roman_bytes;
  std::string params_bytes;
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    std::string bytes, error;
    if (!base::ReadWholeFile(dir + "/" + names[i], &bytes, &error)) {
      std::cerr << "voice_load_heap: " << error << "\n";
      return 1;
    }
    sizes[i] = bytes.size();
    if (i == 0) phonology_bytes = bytes;
    if (i == 2) roman_bytes = bytes;
    if (i == 6) params_bytes = bytes;
    if (!AddBytes(dir + "/" + names[i], std::move(bytes))) return 1;
  }
  const Resource phonology{"phonology", "Phonology",
                           Source("en_us_phonology.pb")};
  const Resource grm{"grm", "GrmManager",
                     "[zovoru.tts.GrmFarResourceParams.id] { data_source { "
                     "path: \"en_us_textnorm.far\" } }"};
  const Resource roman_words{"roman_words", "RomanNumeralContextWords",
                             Source("en_us_roman_numerals.pb")};
  const Resource classifier{
      "roman", "ClassifyRomanNumerals",
      "[zovoru.tts.ResourceReferenceParams.id] { "
      "roman_numeral_context_words_ref: \"roman_words\" grm_far_ref: \"grm\" "
      "}"};
  const Resource generator{
      "g2p", "PronunciationGenerator",
      "[zovoru.tts.PronunciationGeneratorResourceParams.id] { "
      "fst_g2p_data_source { path: \"en_us_g2p.fst\" } phonology_ref: "
      "\"phonology\" }"};
  auto lexicon = [](const std::string& path) {
    return Resource{"lexicon", "LexiconResource",
                    "[zovoru.tts.LexiconResourceParams.id] { phonology_ref: "
                    "\"phonology\" data_source { path: \"" +
                        path + "\" } }"};
  };
  auto params = [](const std::string& path) {
    return Resource{"config", "TreeMapConfigResource",
                    "[zovoru.tts.TreeMapConfigResourceParams.id] { "
                    "data_sources { path: \"" +
                        path + "\" } }"};
  };

  for (int pass = 0; pass < 2; ++pass) {
    printing = pass == 1;
    Measure("phonology", dir, {}, phonology, sizes[0]);
    Measure("g2p_generator_beyond_fst", dir, {phonology}, generator, sizes[1]);
    Measure("roman_numeral_words", dir, {}, roman_words, sizes[2]);
    Measure("roman_numeral_classifier", dir, {grm, roman_words}, classifier,
            sizes[2]);
    Measure("homographs", dir, {},
            {"homographs", "HomographDefinitionsResource",
             Source("en_us_homographs.pb")},
            sizes[3]);
    Measure("lexicon_binary", dir, {phonology}, lexicon("en_us_lexicon.bin"),
            sizes[4]);
    Measure("lexicon_text", dir, {phonology}, lexicon("en_us_lexicon.txt"),
            sizes[5]);
    Measure("tree_map", dir, {}, params("en_us_slt_hmm.params"), sizes[6]);
  }

  // The shapes made larger. The phonology with 100,000 empty records of its
  // field max_onset_order (number 19), which the schema keeps as unknown
  // fields; and the generator built over it.
  std::string unknown = phonology_bytes;
  for (int i = 0; i < 100000; ++i) unknown += Varint(19 << 3 | 2) + '\0';
  const size_t unknown_size = unknown.size();
  AddBytes(dir + "/unknown_phonology.pb", std::move(unknown));
  const Resource unknown_phonology{"phonology", "Phonology",
                                   Source("unknown_phonology.pb")};
  Measure("phonology_unknown_fields", dir, {}, unknown_phonology, unknown_size);
  Measure("g2p_generator_unknown_fields", dir, {unknown_phonology}, generator,
          unknown_size);
  // Roman-numeral words: one word of 100,000 two-byte spellings.
  std::string word;
  for (int i = 0; i < 100000; ++i) {
    const char spelling[2] = {static_cast<char>('a' + i % 26),
                              static_cast<char>('a' + i / 26 % 26)};
    word += Varint(1 << 3 | 2) + Varint(2) + std::string(spelling, 2);
  }
  word += Varint(2 << 3 | 0) + Varint(1);
  const std::string words =
      roman_bytes + Varint(1 << 3 | 2) + Varint(word.size()) + word;
  AddBytes(dir + "/two_byte_roman.pb", words);
  const Resource two_byte_words{"roman_words", "RomanNumeralContextWords",
                                Source("two_byte_roman.pb")};
  Measure("roman_numeral_words_2_byte", dir, {}, two_byte_words, words.size());
  Measure("roman_numeral_classifier_2_byte", dir, {grm, two_byte_words},
          classifier, words.size());
  // Tree-map parameters: the shipped file and 100 lines of paths of 999
  // segments.
  std::string deep = params_bytes;
  for (int i = 0; i < 100; ++i) {
    deep += "z" + std::to_string(i);
    for (int k = 0; k < 998; ++k) deep += ".a";
    deep += " 1 ;\n";
  }
  const size_t deep_size = deep.size();
  AddBytes(dir + "/deep.params", std::move(deep));
  Measure("tree_map_long_paths", dir, {}, params("deep.params"), deep_size);
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voice_load_heap", base::RunWithinMemory("voice_load_heap", [argc, argv] {
        return Main(argc, argv);
      }));
}
