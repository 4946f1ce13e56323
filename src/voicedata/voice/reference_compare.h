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

// The sample rates that the analyses below are made for: speech sampled
// at 8 kHz (the telephone's) up to 384 kHz. Below them a window of 25 ms
// holds a few samples and the frames come nearly a sample apart (at 1 Hz,
// 2,599 analyses of 2,600 samples); above them no window fits a file.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;

// Parses a RIFF WAVE file of 16-bit PCM (the first channel of several);
// false with *error set on anything else, on a sample rate outside
// kLowestSampleRate to kHighestSampleRate, on a truncated file or on chunk
// sizes that run past the bytes present.
bool ParseWav(const std::string& bytes, Audio* audio, std::string* error);
bool ReadWav(const std::string& path, Audio* audio, std::string* error);

// A phone with its start and end in seconds; `before_comma` marks the last
// phone of a word that a comma follows in the text.
struct TimedPhone {
  std::string name;
  double start = 0;
  double end = 0;
  bool before_comma = false;
};

// Parses segment lines "<end seconds> <name>" (a "#" line and anything
// before it is skipped, so festival's own segment files read too; there
// each line is "<end> <number> <name>"). Each phone starts where the one
// before it ends. Festival's pause "pau" and the engine's "sil" are both
// read as "sil", and pauses next to each other are merged.
bool ParseSegments(const std::string& text, std::vector<TimedPhone>* phones,
                   std::string* error);

// Marks the phones before commas: `text` holds one end time in seconds a
// line, each the end of a phone that a comma follows (blank lines are
// skipped); the phone of `phones` that ends within a millisecond of it gets
// `before_comma`. False with *error set on a line that is not a time or a
// time that ends no phone (pauses never count).
bool MarkPhonesBeforeCommas(const std::string& text,
                            std::vector<TimedPhone>* phones,
                            std::string* error);

// The warped log-spectral cepstra of the earlier measure, one vector of
// `order` + 1 coefficients every `shift_ms` milliseconds: the log amplitude
// spectrum of a 25 ms Hann window, on the frequency axis warped by the
// all-pass constant `alpha` over the band up to 8 kHz, cosine-transformed
// (a least-squares fit of the raw log spectrum, harmonics and noise floor
// included). Rendering the same band whatever the sample rate keeps voices
// of different rates comparable. No frames below kLowestSampleRate.
std::vector<std::vector<double>> MelCepstra(const Audio& audio, int order,
                                            double alpha, double shift_ms);

// Mel-cepstral analysis of one frame: the mel-cepstrum c(0) .. c(order) of
// the minimum-phase model D(z) = exp(sum of c(m) z~^-m), z~^-1 the all-pass
// (z^-1 - alpha) / (1 - alpha z^-1), whose power spectrum |D|^2 minimizes
// the unbiased log-spectral criterion: the mean over [0, pi] of
// exp(R) - R - 1, R = log(power) - log |D|^2 (Newton's method from the
// least-squares fit of the log spectrum). `power` samples the frame's
// power spectrum at evenly spaced frequencies from 0 to pi inclusive (at
// least two points, all positive). So log |D| at frequency w is
// c(0) + sum over m >= 1 of c(m) cos(m w~), w~ the warped frequency.
std::vector<double> MelCepstralAnalysis(const std::vector<double>& power,
                                        double alpha, int order);

// The mel-cepstra of the standard mel-cepstral distortion: order 24, alpha
// 0.42, the audio analysed as 16 kHz speech (its band up to 8 kHz, whatever
// its own sample rate: the periodogram of a 25 ms Blackman window every
// 5 ms, sampled at 257 points from 0 to 8 kHz), each frame by
// MelCepstralAnalysis. No frames below kLowestSampleRate.
inline constexpr int kStandardMelCepstrumOrder = 24;
inline constexpr double kStandardMelCepstrumAlpha = 0.42;
std::vector<std::vector<double>> StandardMelCepstra(const Audio& audio);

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

// Phones of the reference and of the engine (pauses left out) and how many
// of them a minimal edit script pairs, counted both ways: the share of the
// reference's phones that the engine says, and the share of the engine's
// phones that the reference has (the rest the engine inserted or said
// instead of another).
struct PhoneCounts {
  int reference = 0;
  int engine = 0;
  int matched = 0;

  int MissedReferencePhones() const { return reference - matched; }
  int ExtraEnginePhones() const { return engine - matched; }
  // Shares in percent; 0 when there is no phone.
  double ReferenceMatchedPercent() const;
  double EngineMatchedPercent() const;
  PhoneCounts& operator+=(const PhoneCounts& other);
};

// Figures of one sentence.
struct SentenceComparison {
  PhoneCounts phones;
  // Over matched phones that are not pauses.
  double duration_abs_error_ms = 0;  // sum of |engine - reference|
  double reference_duration_ms = 0;  // sum
  double engine_duration_ms = 0;     // sum
  std::vector<std::pair<double, double>> durations;  // (reference, engine)
  // Over the matched phones among them that the reference marks
  // `before_comma`.
  int comma_phones = 0;
  double comma_abs_error_ms = 0;  // sum of |engine - reference|
  // The earlier measure: distortion of MelCepstra (order 24, alpha 0.42)
  // along the time alignment.
  double spectral_distortion_db = 0;
  int spectral_frames = 0;
  // The standard mel-cepstral distortion: of StandardMelCepstra along the
  // time alignment.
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
