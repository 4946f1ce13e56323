// Comparison of the engine's speech with a reference rendering of the same
// sentence (festival with the same HTS voice): phone sequences, phone
// durations and mel-cepstral distortion after time alignment.
#ifndef VOICEDATA_VOICE_REFERENCE_COMPARE_H_
#define VOICEDATA_VOICE_REFERENCE_COMPARE_H_

#include <string>
#include <utility>
#include <vector>

namespace voicedata {

// Mono 16-bit PCM audio as floats in [-1, 1).
struct Audio {
  std::vector<float> samples;
  int sample_rate = 0;
};

// Parses a RIFF WAVE file of 16-bit PCM (the first channel of several);
// false with *error set on anything else, on a truncated file or on chunk
// sizes that run past the bytes present.
bool ParseWav(const std::string& bytes, Audio* audio, std::string* error);
bool ReadWav(const std::string& path, Audio* audio, std::string* error);

// A phone with its start and end in seconds.
struct TimedPhone {
  std::string name;
  double start = 0;
  double end = 0;
};

// Parses segment lines "<end seconds> <name>" (a "#" line and anything
// before it is skipped, so festival's own segment files read too; there
// each line is "<end> <number> <name>"). Each phone starts where the one
// before it ends. Festival's pause "pau" and the engine's "sil" are both
// read as "sil", and pauses next to each other are merged.
bool ParseSegments(const std::string& text, std::vector<TimedPhone>* phones,
                   std::string* error);

// Mel-cepstra, one vector of `order` + 1 coefficients every `shift_ms`
// milliseconds: the log amplitude spectrum of a 25 ms Hann window, on the
// frequency axis warped by the all-pass constant `alpha` over the band up
// to 8 kHz, cosine-transformed. Rendering the same band whatever the
// sample rate keeps voices of different rates comparable.
std::vector<std::vector<double>> MelCepstra(const Audio& audio, int order,
                                            double alpha, double shift_ms);

// Mel-cepstral distortion in dB between two frames, over coefficients 1 to
// the end (energy left out): 10 / ln 10 * sqrt(2 * sum of squared
// differences).
double MelCepstralDistortion(const std::vector<double>& a,
                             const std::vector<double>& b);

// Dynamic time warping of two frame sequences under the distortion above
// (steps right, down and diagonal); returns the mean distortion along the
// best path and its length in *path_length. Empty input gives 0.
double AlignedDistortion(const std::vector<std::vector<double>>& a,
                         const std::vector<std::vector<double>>& b,
                         int* path_length);

// The pairs (index in a, index in b) of phones that a minimal edit script
// (substitution, insertion and deletion cost 1) keeps unchanged.
std::vector<std::pair<int, int>> MatchPhones(const std::vector<TimedPhone>& a,
                                             const std::vector<TimedPhone>& b);

// Figures of one sentence.
struct SentenceComparison {
  int reference_phones = 0;  // pauses left out
  int engine_phones = 0;
  int matched_phones = 0;
  // Over matched phones that are not pauses.
  double duration_abs_error_ms = 0;  // sum of |engine - reference|
  double reference_duration_ms = 0;  // sum
  double engine_duration_ms = 0;     // sum
  std::vector<std::pair<double, double>> durations;  // (reference, engine)
  double mcd_db = 0;
  int mcd_frames = 0;
};

SentenceComparison CompareSentence(const std::vector<TimedPhone>& reference,
                                   const Audio& reference_audio,
                                   const std::vector<TimedPhone>& engine,
                                   const Audio& engine_audio);

// Pearson correlation of the pairs; 0 with fewer than two pairs.
double Correlation(const std::vector<std::pair<double, double>>& pairs);

}  // namespace voicedata

#endif  // VOICEDATA_VOICE_REFERENCE_COMPARE_H_
