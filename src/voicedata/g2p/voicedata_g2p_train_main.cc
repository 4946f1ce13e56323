// Trains the US English grapheme-to-phoneme model:
//
//   voicedata_g2p_train OUT_DIR [ORDER [PAIR_PHONEMES [ITERATIONS]]]
//
// reads OUT_DIR/en_us_lexicon.txt (through the engine's lexicon loader),
// holds out about one word in twenty (by a hash of the spelling; see
// voicedata_g2p_report), trains on the rest and writes
// OUT_DIR/en_us_g2p.fst.
#include <iostream>
#include <memory>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace {

const char kUsage[] =
    "usage: voicedata_g2p_train OUT_DIR [ORDER [PAIR_PHONEMES [ITERATIONS "
    "[MIN_COUNT\n"
    "                           [PRUNE_FROM_ORDER]]]]]\n"
    "Trains the US English grapheme-to-phoneme model on "
    "OUT_DIR/en_us_lexicon.txt\n"
    "(about one word in twenty held out, see voicedata_g2p_report) and "
    "writes\n"
    "OUT_DIR/en_us_g2p.fst.\n"
    "  ORDER             the joint n-gram order, 1 to 12 (default 7)\n"
    "  PAIR_PHONEMES     most phonemes of an aligned unit of several "
    "graphemes,\n"
    "                    0 to 2 (default 1)\n"
    "  ITERATIONS        alignment iterations, 1 to 1000 (default 15)\n"
    "  MIN_COUNT         count cut-off of the pruning, 1 to 1000000000 "
    "(default 1:\n"
    "                    none)\n"
    "  PRUNE_FROM_ORDER  the shortest n-grams it applies to, 1 to 12 (default "
    "3)\n"
    "A number outside its range, or one that is not written in digits "
    "alone, is\n"
    "refused (status 2).\n";

int Fail(const std::string& message) {
  std::cerr << "voicedata_g2p_train: " << message << "\n";
  return 1;
}

void Progress(const std::string& message) {
  std::cout << "voicedata: " << message << std::endl;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voicedata_g2p_train", option);
  }
  if (argc < 2 || argc > 7) return base::UsageError(kUsage);
  if (base::RefusesEmptyArgument("voicedata_g2p_train", argc, argv,
                                 {"OUT_DIR"})) {
    return 2;
  }
  const std::string out = argv[1];
  voicedata::G2pTrainerOptions options;
  // Each number given is read whole (digits only) within its range; any
  // other value ends the program as a wrong command line does.
  const struct {
    const char* name;
    long long low, high;
    int* value;
  } kNumbers[] = {
      {"ORDER", 1, 12, &options.order},
      {"PAIR_PHONEMES", 0, options.aligner.max_phonemes,
       &options.aligner.max_phonemes_of_grapheme_pairs},
      {"ITERATIONS", 1, 1000, &options.aligner.iterations},
      {"MIN_COUNT", 1, 1000000000, &options.min_count},
      {"PRUNE_FROM_ORDER", 1, 12, &options.prune_from_order},
  };
  for (int k = 2; k < argc; ++k) {
    const auto& number = kNumbers[k - 2];
    long long value = 0;
    if (!base::WholeNumberOption("voicedata_g2p_train", number.name, argv[k],
                                 number.low, number.high, &value)) {
      return 2;
    }
    *number.value = static_cast<int>(value);
  }
  const std::string lexicon_path = out + "/en_us_lexicon.txt";
  Progress("reading " + lexicon_path);
  std::string error;
  // A model written over the lexicon is refused first.
  if (!base::CheckNotAnInput(out + "/en_us_g2p.fst", {lexicon_path}, &error)) {
    return Fail(error);
  }
  zovoru::tts::FlexibleLexicon lexicon;
  // Opened once: the bytes loaded are those of the file checked.
  if (!voicedata::LoadTextLexiconFile(lexicon_path, &lexicon, &error)) {
    return Fail(error);
  }
  // The model's place is checked before the training, which takes minutes.
  const std::string model_path = out + "/en_us_g2p.fst";
  if (!base::CheckReplaceableFile(model_path, &error)) return Fail(error);
  const voicedata::G2pData data = voicedata::CollectG2pData(lexicon, 20);
  Progress(std::to_string(data.train.size()) + " training pronunciations, " +
           std::to_string(data.test.size()) + " held-out words");
  fst::StdVectorFst model;
  if (!voicedata::TrainG2pModel(data.train, options, &model, &error,
                                Progress)) {
    return Fail(error);
  }
  if (!voicedata::WriteG2pModel(model, model_path, &error)) return Fail(error);
  Progress("wrote " + model_path);
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voicedata_g2p_train",
      base::RunWithinMemory("voicedata_g2p_train",
                            [argc, argv] { return Main(argc, argv); }));
}
