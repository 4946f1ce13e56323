// Reports the word and phone error rates (stress ignored) of the
// grapheme-to-phoneme model on the held-out words of the lexicon:
//
//   voicedata_g2p_report OUT_DIR
//
// reads en_us_phonology.pb, en_us_lexicon.txt and en_us_g2p.fst from
// OUT_DIR, decodes every held-out spelling with the model restricted by the
// phonology's phonotactic grammar (as the engine does), prints the rates
// and writes them to OUT_DIR/en_us_g2p_report.txt.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "voicedata/g2p/g2p_evaluation.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace {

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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: voicedata_g2p_report OUT_DIR\n";
    return 2;
  }
  const std::string out = argv[1];
  std::string error;
  zovoru::tts::PhonologyDefinitions defs;
  if (!voicedata::ReadPhonologyDefinitions(out + "/en_us_phonology.pb", &defs,
                                           &error)) {
    return Fail(error);
  }
  zovoru::tts::Phonology phonology;
  if (!phonology.Init(defs)) return Fail("the phonology does not validate");
  std::unique_ptr<zovoru::tts::SimpleFileResource> file(
      zovoru::tts::SimpleFileResource::Create(out + "/en_us_lexicon.txt", 0));
  zovoru::tts::FlexibleLexicon lexicon;
  if (file == nullptr || !lexicon.Load(file.get())) {
    return Fail("cannot load the lexicon");
  }
  const voicedata::G2pData data = voicedata::CollectG2pData(lexicon, 20);
  voicedata::G2pModelDecoder decoder;
  if (!decoder.Load(out + "/en_us_g2p.fst", &error)) return Fail(error);
  fst::StdVectorFst grammar;
  if (!zovoru::tts::BuildPhonotacticGrammar(
          phonology, *decoder.phoneme_symbols(), &grammar)) {
    return Fail("the phonotactic grammar does not build");
  }
  std::cout << "voicedata: decoding " << data.test.size() << " held-out words"
            << std::endl;
  std::string report;
  for (const bool with_grammar : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    const voicedata::G2pErrorRates rates = voicedata::EvaluateG2p(
        data.test,
        [&](const std::string& spelling, std::vector<std::string>* phonemes) {
          return decoder.Decode(spelling, with_grammar ? &grammar : nullptr,
                                phonemes);
        });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    report += std::string(with_grammar ? "with" : "without") +
              " the phonotactic grammar: " + std::to_string(rates.words) +
              " held-out words, word error rate " +
              Percent(rates.word_error_rate()) + ", phone error rate " +
              Percent(rates.phone_error_rate()) + " (stress ignored), " +
              std::to_string(seconds * 1000.0 / std::max(1, rates.words)) +
              " ms per word\n";
  }
  std::cout << report;
  std::ofstream(out + "/en_us_g2p_report.txt") << report;
  return 0;
}
