// Reports the word and phone error rates (stress ignored) of the
// grapheme-to-phoneme model on the held-out words of the lexicon:
//
//   voicedata_g2p_report OUT_DIR
//
// reads en_us_phonology.pb, en_us_lexicon.txt and en_us_g2p.fst from
// OUT_DIR and decodes every held-out spelling through the engine's
// grapheme-to-phoneme reader (the model restricted by the phonology's
// phonotactic grammar), and, for comparison, without the grammar. It also
// counts the held-out words for which the engine's pronunciation generator
// (syllabification, legality check, stress) makes a pronunciation. The
// figures are printed and written to OUT_DIR/en_us_g2p_report.txt.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/g2p/g2p_evaluation.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"

namespace {

const char kUsage[] =
    "usage: voicedata_g2p_report OUT_DIR\n"
    "Reports the word and phone error rates (stress ignored) of "
    "OUT_DIR/en_us_g2p.fst\n"
    "on the held-out words of OUT_DIR/en_us_lexicon.txt, with and without "
    "the\n"
    "phonotactic grammar of OUT_DIR/en_us_phonology.pb, and how many of "
    "them the\n"
    "pronunciation generator pronounces; prints the figures and writes them "
    "to\n"
    "OUT_DIR/en_us_g2p_report.txt.\n";

int Fail(const std::string& message) {
  std::cerr << "voicedata_g2p_report: " << message << "\n";
  return 1;
}

std::string Percent(double rate) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.2f%%", 100.0 * rate);
  return buffer;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voicedata_g2p_report", option);
  }
  if (argc != 2) return base::UsageError(kUsage);
  if (base::RefusesEmptyArgument("voicedata_g2p_report", argc, argv,
                                 {"OUT_DIR"})) {
    return 2;
  }
  const std::string out = argv[1];
  std::string error;
  const std::string lexicon_path = out + "/en_us_lexicon.txt";
  const std::string report_path = out + "/en_us_g2p_report.txt";
  if (!base::CheckNotAnInput(
          report_path,
          {out + "/en_us_phonology.pb", lexicon_path, out + "/en_us_g2p.fst"},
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
  zovoru::tts::FlexibleLexicon lexicon;
  // Opened once: the bytes loaded are those of the file checked.
  if (!voicedata::LoadTextLexiconFile(lexicon_path, &lexicon, &error)) {
    return Fail(error);
  }
  // The report's place is checked before the decoding.
  if (!base::CheckReplaceableFile(report_path, &error)) return Fail(error);
  const voicedata::G2pData data = voicedata::CollectG2pData(lexicon, 20);
  // The model is read once: the engine's reader and the decoder without
  // the grammar both load it from the bytes read.
  const std::string model_path = out + "/en_us_g2p.fst";
  std::string model_bytes;
  if (!base::ReadWholeFile(model_path, &model_bytes, &error)) {
    return Fail(error);
  }
  std::unique_ptr<zovoru::tts::FstG2p> engine(new zovoru::tts::FstG2p);
  {
    voicedata::NamedMemoryFile model_file(model_bytes, model_path);
    if (!engine->Load(&model_file, phonology)) {
      return Fail("the engine cannot load " + base::PrintableText(model_path));
    }
  }
  voicedata::G2pModelDecoder decoder;
  {
    std::istringstream stream(model_bytes, std::ios::binary);
    std::unique_ptr<fst::StdFst> model(
        fst::StdFst::Read(stream, fst::FstReadOptions(model_path)));
    if (model == nullptr) {
      return Fail("cannot read the model " + base::PrintableText(model_path));
    }
    if (!decoder.Set(*model, &error)) return Fail(error);
  }
  std::string().swap(model_bytes);
  std::cout << "voicedata: decoding " << data.test.size() << " held-out words"
            << std::endl;
  std::string report;
  for (const bool with_grammar : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    const voicedata::G2pErrorRates rates = voicedata::EvaluateG2p(
        data.test,
        [&](const std::string& spelling, std::vector<std::string>* phonemes) {
          return with_grammar ? engine->Generate(spelling, phonemes)
                              : decoder.Decode(spelling, nullptr, phonemes);
        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    report +=
        std::string(with_grammar ? "engine reader, with the phonotactic grammar"
                                 : "without the phonotactic grammar") +
        ": " + std::to_string(rates.words) +
        " held-out words, word error rate " + Percent(rates.word_error_rate()) +
        ", phone error rate " + Percent(rates.phone_error_rate()) +
        " (stress ignored), " +
        std::to_string(seconds * 1000.0 / std::max(1, rates.words)) +
        " ms per word\n";
  }
  std::unique_ptr<zovoru::tts::PronunciationGenerator> generator(
      zovoru::tts::PronunciationGenerator::Create(engine.release(), defs));
  if (generator == nullptr) return Fail("no pronunciation generator");
  int generated = 0;
  for (const auto& item : data.test) {
    zovoru::tts::LexicalWord word(&phonology.legal_vowels());
    if (generator->Generate(item.first, &word)) ++generated;
  }
  report += "pronunciation generator: " + std::to_string(generated) + " of " +
            std::to_string(data.test.size()) +
            " held-out words get a syllabified, stressed pronunciation\n";
  std::cout << report;
  if (!base::WriteWholeFile(report_path, report, &error)) {
    return Fail(error);
  }
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voicedata_g2p_report",
      base::RunWithinMemory("voicedata_g2p_report",
                            [argc, argv] { return Main(argc, argv); }));
}
