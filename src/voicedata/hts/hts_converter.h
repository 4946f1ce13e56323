// Converts a parsed HTS voice (festival's US English HTS voice) into this
// engine's standard HMM voice file and its tree-map parameter file:
//
//   - the header and signal-processing block: voice type 0 (mel-cepstrum,
//     log F0, durations), the sampling rate, frame period and all-pass
//     constant of the HTS voice;
//   - the trees, one set per stream, with every question rewritten into
//     patterns over the engine's labels (hts_question_map.h);
//   - the PDF pools: durations, mel-cepstra and multi-space log F0;
//   - the dynamic windows of both streams;
//   - one global-variance model per stream, the variances stored as
//     precisions (the HTS voice chooses among several by a small tree; the
//     converter takes the one for long utterances, where every question of
//     the tree answers no).
#ifndef VOICEDATA_HTS_HTS_CONVERTER_H_
#define VOICEDATA_HTS_HTS_CONVERTER_H_

#include <map>
#include <string>
#include <vector>

#include "voicedata/hts/hts_question_map.h"
#include "voicedata/hts/hts_voice_file.h"

namespace voicedata {
namespace hts {

// Names of the files written into the output directory.
extern const char kVoiceFileName[];      // "en_us_slt_hmm.voice"
extern const char kParameterFileName[];  // "en_us_slt_hmm.params"
extern const char kLicenceFileName[];    // "COPYRIGHT.festvox-us-slt-hts"

struct ConversionReport {
  int questions = 0;  // rewritten questions (those the trees ask)
  int nodes = 0;      // tree nodes over all streams
  // Per approximation key: how many tree nodes ask a question that needs
  // it, and the questions with their node counts.
  std::map<std::string, int> approximation_uses;
  std::map<std::string, std::map<std::string, int>> approximation_questions;
  // The global-variance leaf taken for each stream.
  std::map<std::string, std::string> gv_choice;
  // Human-readable lines about settings of the HTS voice that the engine's
  // voice file cannot hold.
  std::vector<std::string> notes;

  // The whole report as text: every approximation the rewriting knows, one
  // per paragraph, with the tree nodes and questions that use it.
  std::string ToString() const;
};

// Writes the voice and the parameter file into `directory` (which must
// exist) and, when `licence_path` is not empty, copies that file beside
// them. Word-class questions are answered with `word_classes` (festival's
// classes of the lexicon's words, hts_word_classes.h). False with an error
// naming the file, stream or question at fault.
bool ConvertHtsVoice(const HtsVoiceData& voice, const WordClasses& word_classes,
                     const std::string& directory,
                     const std::string& licence_path, ConversionReport* report,
                     std::string* error);

}  // namespace hts
}  // namespace voicedata

#endif  // VOICEDATA_HTS_HTS_CONVERTER_H_
