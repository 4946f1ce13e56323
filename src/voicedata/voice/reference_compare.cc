/*
 * Reads WAV audio and timed phone lists, then scores one rendering of a sentence against another.
 * ReadWav and ParseSegments fill the inputs, and MarkPhonesBeforeCommas, if used, must run on the
 * reference phones before CompareSentence reads their flags. CompareSentence pairs phones by name
 * with MatchPhones to compare durations. Separately, it turns both recordings into cepstral frames
 * in two ways and scores each kind through AlignedDistortion. The functions share no mutable
 * state: results go back by value or through pointers, and the parsers report failure as false
 * with a message in *error.
 */
#include "voicedata/voice/reference_compare.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "base/program_files.h"

namespace voicedata {
namespace {

// Little-endian read with no bounds check: the caller must know that b[at + 3] exists. Each byte
// goes through uint8_t first, since a signed char of 0x80 or more would otherwise sign-extend and
// set all the higher bits.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Same contract as U32, for the two bytes at `at` and `at + 1`.
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               static_cast<uint8_t>(b[at + 1]) << 8);
}

// In-place radix-2 FFT; the size is a power of two.
void Fft(std::vector<std::complex<double>>* data) {
  std::vector<std::complex<double>>& a = *data;
  const size_t n = a.size();
  // Bit-reversal permutation. j counts along with i but carries from the top bit downwards: for n
  // = 8, i = 1, 2, 3 gives j = 4, 2, 6.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // The permutation is its own inverse, so swapping on both i < j and i > j would put each pair
    // back where it was.
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterfly passes join transforms of len / 2 into transforms of len. The negative angle makes
  // this the forward transform, and no scaling is applied, so magnitudes grow with the window's
  // length and level.
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// The all-pass frequency warping: normalized angular frequency `w` in
// [0, pi] to its warped value; the inverse is the same with -alpha.
double Warp(double w, double alpha) {
  // The sine vanishes at 0 and pi, so both ends stay fixed. A positive alpha below 1 stretches the
  // low frequencies: with alpha 0.42, pi/2 (1.571) maps to about 2.366.
  return w + 2 * std::atan(alpha * std::sin(w) / (1 - alpha * std::cos(w)));
}

// Solves the symmetric positive-definite system a x = b in place (Cholesky;
// `a` is n by n, row-major); false when `a` is not positive definite.
bool SolveSymmetric(std::vector<double>* a, std::vector<double>* b) {
  // Only the lower triangle of `a` is read, and it is overwritten by the factor L. On failure `b`
  // is still untouched, but `a` may be partly factored.
  std::vector<double>& m = *a;
  std::vector<double>& x = *b;
  const size_t n = x.size();
  for (size_t j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= m[j * n + k] * m[j * n + k];
    // Written as a negation so that a NaN pivot is refused along with zero and negative ones.
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    m[j * n + j] = d;
    for (size_t i = j + 1; i < n; ++i) {
      double v = m[i * n + j];
      for (size_t k = 0; k < j; ++k) v -= m[i * n + k] * m[j * n + k];
      m[i * n + j] = v / d;
    }
  }
  // Forward substitution solves L y = b, leaving y in x.
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < i; ++k) x[i] -= m[i * n + k] * x[k];
    x[i] /= m[i * n + i];
  }
  // Back substitution solves L^T x = y, reading L by columns. The test-then-decrement form lets
  // the unsigned index reach 0 without wrapping.
  for (size_t i = n; i-- > 0;) {
    for (size_t k = i + 1; k < n; ++k) x[i] -= m[k * n + i] * x[k];
    x[i] /= m[i * n + i];
  }
  return true;
}

}  // namespace

bool ParseWav(const std::string& bytes, Audio* audio, std::string* error) {
  // The length is tested first so that both compares stay inside the string. The RIFF size in
  // bytes 4 to 7 is not consulted; the chunk walk is bounded by the real byte count.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 ||
      bytes.compare(8, 4, "WAVE") != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  int channels = 0, bits = 0, format = 0;
  audio->samples.clear();
  audio->sample_rate = 0;
  bool have_format = false, have_data = false;
  size_t at = 12;
  // Needs a whole 8-byte chunk header; fewer bytes left over at the end are ignored.
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint64_t size = U32(bytes, at + 4);
    const size_t body = at + 8;
    // The loop condition guarantees body <= bytes.size(), so the subtraction cannot wrap, and
    // nothing is added to the size that the file claims.
    if (size > bytes.size() - body) {
      *error = "chunk \"" + id + "\" runs past the end of the file";
      return false;
    }
    if (id == "fmt ") {
      // The fields read below end at byte 16 of the chunk. Longer format chunks are accepted and
      // their extra bytes skipped.
      if (size < 16) {
        *error = "format chunk too short";
        return false;
      }
      format = U16(bytes, body);
      channels = U16(bytes, body + 2);
      const uint32_t rate = U32(bytes, body + 4);
      if (rate < kLowestSampleRate || rate > kHighestSampleRate) {
        *error = "its sample rate of " + std::to_string(rate) +
                 " Hz is not one the analyses take (" +
                 std::to_string(kLowestSampleRate) + " to " +
                 std::to_string(kHighestSampleRate) + " Hz)";
        return false;
      }
      audio->sample_rate = static_cast<int>(rate);
      bits = U16(bytes, body + 14);
      have_format = true;
    } else if (id == "data") {
      // The samples cannot be decoded without the format, so a data chunk that comes before "fmt "
      // is refused too. An unsupported encoding is reported here and not while its format chunk is
      // read.
      if (!have_format || format != 1 || bits != 16 || channels < 1 ||
          audio->sample_rate <= 0) {
        *error = "only 16-bit PCM audio is read";
        return false;
      }
      const size_t frame = 2 * static_cast<size_t>(channels);
      // Integer division drops an incomplete last frame: 10 bytes of stereo hold 2 frames of 4
      // bytes.
      const size_t count = size / frame;
      audio->samples.resize(count);
      for (size_t i = 0; i < count; ++i) {
        // The offset i * frame lands on the first channel. The cast to int16_t restores the sign
        // before scaling, so -32768 becomes -1 and 32767 stays just under 1.
        audio->samples[i] =
            static_cast<int16_t>(U16(bytes, body + i * frame)) / 32768.0f;
      }
      have_data = true;
    }
    // RIFF chunks are padded to an even length that the size field leaves out: a chunk of 5 bytes
    // takes up 6. Without this, the next id would be read one byte early.
    at = body + size + (size & 1);
  }
  // A data chunk of zero length passes this test and gives empty samples.
  if (!have_data) {
    *error = "no data chunk";
    return false;
  }
  return true;
}

bool ReadWav(const std::string& path, Audio* audio, std::string* error) {
  std::string bytes;
  // The read error is passed on as it stands; parse errors know nothing of the file, so the path
  // is put in front of them below.
  if (!base::ReadWholeFile(path, &bytes, error)) return false;
  if (!ParseWav(bytes, audio, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool ParseSegments(const std::string& text, std::vector<TimedPhone>* phones,
                   std::string* error) {
  phones->clear();
  std::string body = text;
  // A separator line in mid-text has a newline before it, which the search includes so that a "#"
  // inside a line does not match. A separator on the very first line has none and needs the second
  // branch.
  const size_t hash = text.find("\n#\n");
  if (hash != std::string::npos) {
    body = text.substr(hash + 3);
  } else if (text.compare(0, 2, "#\n") == 0) {
    body = text.substr(2);
  }
  std::istringstream lines(body);
  std::string line;
  int number = 0;
  double previous_end = 0;
  while (std::getline(lines, line)) {
    // Blank lines count as well, but counting starts after the skipped header, so the numbers in
    // messages are relative to that point.
    ++number;
    std::istringstream fields(line);
    std::vector<std::string> words;
    std::string word;
    while (fields >> word) words.push_back(word);
    if (words.empty()) continue;
    if (words.size() != 2 && words.size() != 3) {
      *error = "segment line " + std::to_string(number) + ": \"" + line + "\"";
      return false;
    }
    char* end_of_number = nullptr;
    const double end = std::strtod(words[0].c_str(), &end_of_number);
    // The word must be a number to its last character. The finiteness test is needed because
    // strtod also accepts "inf" and "nan".
    if (end_of_number == words[0].c_str() || *end_of_number != '\0' ||
        !std::isfinite(end)) {
      *error = "segment line " + std::to_string(number) + ": bad time";
      return false;
    }
    // Taking the last word serves both layouts, with two fields or three.
    std::string name = words.back();
    if (name == "pau" || name == "h#" || name == "#") name = "sil";
    // The merged pause keeps its first start: "0.2 pau", "0.3 sil", "0.4 a" gives sil from 0 to
    // 0.3 and a from 0.3 to 0.4.
    if (name == "sil" && !phones->empty() && phones->back().name == "sil") {
      phones->back().end = std::max(phones->back().end, end);
    } else {
      phones->push_back({name, previous_end, end});
    }
    // The maximum keeps the next phone's start from moving back when a line's time is lower than
    // an earlier one.
    previous_end = std::max(previous_end, end);
  }
  return true;
}

bool MarkPhonesBeforeCommas(const std::string& text,
                            std::vector<TimedPhone>* phones,
                            std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream fields(line);
    std::string word, rest;
    if (!(fields >> word)) continue;
    char* end_of_number = nullptr;
    const double end = std::strtod(word.c_str(), &end_of_number);
    // The last test tries to read a second word, so a line with anything after its time is
    // refused. Marks set by earlier lines remain when a later line fails.
    if (end_of_number == word.c_str() || *end_of_number != '\0' ||
        !std::isfinite(end) || (fields >> rest)) {
      *error = "comma line " + std::to_string(number) + ": \"" + line + "\"";
      return false;
    }
    TimedPhone* found = nullptr;
    for (TimedPhone& phone : *phones) {
      // Times are compared with a tolerance because the two texts may round them differently. The
      // scan runs on after a match, so the last phone within the tolerance is the one marked.
      if (phone.name != "sil" && std::fabs(phone.end - end) < 0.001) {
        found = &phone;
      }
    }
    if (found == nullptr) {
      *error =
          "comma line " + std::to_string(number) + ": no phone ends at " + word;
      return false;
    }
    found->before_comma = true;
  }
  return true;
}

std::vector<std::vector<double>> MelCepstra(const Audio& audio, int order,
                                            double alpha, double shift_ms) {
  std::vector<std::vector<double>> frames;
  // Below the rates it is made for, its frames would come nearly a sample
  // apart.
  if (audio.sample_rate < kLowestSampleRate || order < 0 || shift_ms <= 0) {
    return frames;
  }
  const double rate = audio.sample_rate;
  // 400 samples at 16 kHz. The lower bound of 2 keeps the division by window - 1 in the Hann
  // formula from being by zero.
  const int window = std::max(2, static_cast<int>(rate * 0.025));
  // Audio shorter than one window has no frame: nothing is allocated for
  // the window of whatever sample rate a file claims.
  if (static_cast<size_t>(window) > audio.samples.size()) return frames;
  // At least one sample, or a very small shift_ms would truncate to 0 and the frame loop would
  // never advance.
  const int shift = std::max(1, static_cast<int>(rate * shift_ms / 1000.0));
  size_t fft = 1;
  while (fft < static_cast<size_t>(window)) fft <<= 1;
  // One more doubling past the window pads it with zeros for closer bins, which makes the linear
  // interpolation below finer: 400 samples use 1024 points, not 512.
  fft <<= 1;
  const double band = std::min(8000.0, rate / 2);
  // Points on the warped axis and where they fall in the FFT's bins.
  const int points = 256;
  std::vector<double> warped(points), bin(points);
  for (int k = 0; k < points; ++k) {
    // Half-step points, 0.5 to 255.5 of 256, on which the cosines of different orders below 256
    // are orthogonal. The cepstrum sums below rely on this.
    warped[k] = M_PI * (k + 0.5) / points;
    const double w = Warp(warped[k], -alpha);  // radians of the 8 kHz band
    // Converts radians to a share of the band, then to Hz, then to a fractional bin. At 16 kHz
    // with 1024 points, pi would fall on bin 512; at 48 kHz with 4096, on about 682.7.
    bin[k] = w / M_PI * band / rate * static_cast<double>(fft);
  }
  std::vector<double> hann(window);
  for (int i = 0; i < window; ++i) {
    hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (window - 1));
  }
  std::vector<std::complex<double>> buffer(fft);
  std::vector<double> log_amplitude(fft / 2 + 1);
  const int64_t count = static_cast<int64_t>(audio.samples.size());
  for (int64_t start = 0; start + window <= count; start += shift) {
    // Fft works in place, so the buffer still holds the previous frame's spectrum; the part beyond
    // the window must be zero again.
    std::fill(buffer.begin(), buffer.end(), std::complex<double>(0));
    for (int i = 0; i < window; ++i) {
      buffer[i] = audio.samples[start + i] * hann[i];
    }
    Fft(&buffer);
    for (size_t i = 0; i <= fft / 2; ++i) {
      // The floor keeps the logarithm finite for digital silence.
      log_amplitude[i] = std::log(std::max(std::abs(buffer[i]), 1e-7));
    }
    std::vector<double> spectrum(points);
    for (int k = 0; k < points; ++k) {
      // This clamp and the one on `hi` keep both indices inside log_amplitude, whose last valid
      // index is fft / 2.
      const double b = std::min(bin[k], static_cast<double>(fft / 2));
      const size_t lo = static_cast<size_t>(b);
      const size_t hi = std::min(lo + 1, fft / 2);
      const double t = b - static_cast<double>(lo);
      spectrum[k] = (1 - t) * log_amplitude[lo] + t * log_amplitude[hi];
    }
    std::vector<double> cepstrum(order + 1);
    for (int m = 0; m <= order; ++m) {
      double sum = 0;
      for (int k = 0; k < points; ++k) {
        sum += spectrum[k] * std::cos(m * warped[k]);
      }
      // Each cosine is orthogonal to the others on this grid, so a plain projection gives the fit
      // without solving a system. The mean square of the cosines is 1 for m = 0 and 1/2 otherwise,
      // hence the factors 1 and 2.
      cepstrum[m] = sum / points * (m == 0 ? 1 : 2);
    }
    frames.push_back(cepstrum);
  }
  return frames;
}

std::vector<double> MelCepstralAnalysis(const std::vector<double>& power,
                                        double alpha, int order) {
  const size_t points = power.size();
  const size_t n = static_cast<size_t>(std::max(order, 0)) + 1;
  std::vector<double> c(n, 0.0);
  // One point would make the weights divide by zero, so such input gives all-zero coefficients.
  if (points < 2) return c;
  // The basis: log |D|^2 at point k is the sum over m of c(m) basis(m, k),
  // basis(m, k) = 2 cos(m w~k); trapezoid weights over [0, pi].
  std::vector<double> basis(n * points), weight(points, 1.0 / (points - 1));
  // The weights add up to 1: for 257 points, 255 inner ones of 1/256 and two ends of 1/512. The
  // criterion is therefore a true mean.
  weight.front() = weight.back() = 0.5 / (points - 1);
  std::vector<double> log_power(points);
  for (size_t k = 0; k < points; ++k) {
    const double w = M_PI * static_cast<double>(k) / (points - 1);
    const double warped = Warp(w, alpha);
    for (size_t m = 0; m < n; ++m) {
      basis[m * points + k] = 2 * std::cos(static_cast<double>(m) * warped);
    }
    log_power[k] = std::log(std::max(power[k], 1e-300));
  }
  auto model = [&](const std::vector<double>& coefficients, size_t k) {
    double f = 0;
    for (size_t m = 0; m < n; ++m) f += coefficients[m] * basis[m * points + k];
    return f;
  };
  // The criterion without its constant terms: the mean of
  // power e^-f + f.
  auto criterion = [&](const std::vector<double>& coefficients) {
    double e = 0;
    for (size_t k = 0; k < points; ++k) {
      const double f = model(coefficients, k);
      e += weight[k] * (std::exp(log_power[k] - f) + f);
    }
    return e;
  };
  // Start: the least-squares fit of the log power spectrum.
  std::vector<double> matrix(n * n, 0.0), vector(n, 0.0);
  // Accumulates the weighted normal equations: `matrix` is the basis times its transpose, `vector`
  // the basis times the log power. SolveSymmetric then replaces `vector` with the coefficients.
  for (size_t k = 0; k < points; ++k) {
    for (size_t i = 0; i < n; ++i) {
      const double bi = weight[k] * basis[i * points + k];
      vector[i] += bi * log_power[k];
      for (size_t j = 0; j <= i; ++j)
        matrix[i * n + j] += bi * basis[j * points + k];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) matrix[j * n + i] = matrix[i * n + j];
  }
  // c is still all zeros here, so a singular fit returns zeros.
  if (!SolveSymmetric(&matrix, &vector)) return c;
  c = vector;
  double current = criterion(c);
  // Newton's method on the convex criterion, each step halved until the
  // criterion falls.
  std::vector<double> residual(points), trial(n);
  for (int iteration = 0; iteration < 50; ++iteration) {
    std::fill(matrix.begin(), matrix.end(), 0.0);
    std::fill(vector.begin(), vector.end(), 0.0);
    for (size_t k = 0; k < points; ++k) {
      // Weighted ratio of measured to modelled power. Where the model fits exactly it equals
      // weight[k] and adds nothing to the gradient; it also weights the second derivatives, which
      // keeps the matrix from having negative curvature.
      const double r = weight[k] * std::exp(log_power[k] - model(c, k));
      for (size_t i = 0; i < n; ++i) {
        const double bi = basis[i * points + k];
        vector[i] += (weight[k] - r) * bi;  // the gradient
        for (size_t j = 0; j <= i; ++j) {
          matrix[i * n + j] += r * bi * basis[j * points + k];
        }
      }
    }
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) matrix[j * n + i] = matrix[i * n + j];
    }
    // On success `vector` changes from the gradient to the Newton step. On failure the best
    // coefficients so far are returned.
    if (!SolveSymmetric(&matrix, &vector)) break;
    double step = 1, largest = 0;
    for (double v : vector) largest = std::max(largest, std::fabs(v));
    bool improved = false;
    for (int halving = 0; halving < 30; ++halving, step /= 2) {
      for (size_t m = 0; m < n; ++m) trial[m] = c[m] - step * vector[m];
      const double e = criterion(trial);
      // A trial that overflowed to infinity or NaN fails this comparison and the step is halved
      // again. Equality is accepted, so `current` never rises.
      if (e <= current) {
        c = trial;
        current = e;
        improved = true;
        break;
      }
    }
    // The break above leaves `step` at the accepted value, so the product is the largest change
    // made to a coefficient. Iteration ends once that is negligible or when no halving helped.
    if (!improved || step * largest < 1e-9) break;
  }
  return c;
}

std::vector<std::vector<double>> StandardMelCepstra(const Audio& audio) {
  std::vector<std::vector<double>> frames;
  if (audio.sample_rate < kLowestSampleRate) return frames;
  const double rate = audio.sample_rate;
  // Rounds where MelCepstra truncates: at 11025 Hz the window is 276 samples here and 275 there.
  const int window = std::max(2, static_cast<int>(std::lround(rate * 0.025)));
  if (static_cast<size_t>(window) > audio.samples.size()) return frames;
  const int shift = std::max(1, static_cast<int>(std::lround(rate * 0.005)));
  size_t fft = 1;
  while (fft < static_cast<size_t>(window)) fft <<= 1;
  const double band = std::min(8000.0, rate / 2);
  const int points = 257;
  std::vector<double> blackman(window);
  double window_energy = 0;
  for (int i = 0; i < window; ++i) {
    const double phase = 2 * M_PI * i / (window - 1);
    blackman[i] = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
    // Dividing by the window's summed squares makes the power level of noise independent of the
    // window's length, so recordings at different rates stay comparable.
    window_energy += blackman[i] * blackman[i];
  }
  std::vector<std::complex<double>> buffer(fft);
  std::vector<double> bin_power(fft / 2 + 1), power(points);
  const int64_t count = static_cast<int64_t>(audio.samples.size());
  for (int64_t start = 0; start + window <= count; start += shift) {
    std::fill(buffer.begin(), buffer.end(), std::complex<double>(0));
    for (int i = 0; i < window; ++i) {
      buffer[i] = audio.samples[start + i] * blackman[i];
    }
    Fft(&buffer);
    for (size_t i = 0; i <= fft / 2; ++i) {
      bin_power[i] = std::norm(buffer[i]) / window_energy;
    }
    // The periodogram at evenly spaced points of the band, with a floor
    // 100 dB below full scale so that digital silence stays finite.
    for (int k = 0; k < points; ++k) {
      // At 16 kHz the window of 400 gives a 512-point FFT and b is simply k, so no interpolation
      // takes place. Other rates can fall between bins.
      const double b = std::min(band * k / (points - 1) / rate * fft,
                                static_cast<double>(fft / 2));
      const size_t lo = static_cast<size_t>(b);
      const size_t hi = std::min(lo + 1, fft / 2);
      const double t = b - static_cast<double>(lo);
      power[k] = (1 - t) * bin_power[lo] + t * bin_power[hi] + 1e-10;
    }
    frames.push_back(MelCepstralAnalysis(power, kStandardMelCepstrumAlpha,
                                         kStandardMelCepstrumOrder));
  }
  return frames;
}

double MelCepstralDistortion(const std::vector<double>& a,
                             const std::vector<double>& b) {
  double sum = 0;
  const size_t n = std::min(a.size(), b.size());
  // The shorter vector sets the range, and vectors with fewer than two coefficients give 0. A
  // single difference of 0.1 comes to about 0.61 dB.
  for (size_t i = 1; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return 10.0 / std::log(10.0) * std::sqrt(2 * sum);
}

double AlignedDistortion(const std::vector<std::vector<double>>& a,
                         const std::vector<std::vector<double>>& b,
                         int* path_length) {
  *path_length = 0;
  // The score is then the same as for a perfect match; the path length of 0 tells the two apart.
  if (a.empty() || b.empty()) return 0;
  const size_t n = a.size(), m = b.size();
  const double inf = std::numeric_limits<double>::infinity();
  // Accumulated cost and steps of the best path to each cell.
  std::vector<double> cost((n + 1) * (m + 1), inf);
  std::vector<int> steps((n + 1) * (m + 1), 0);
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  // Row 0 and column 0 are otherwise infinite, which forces each path to start by pairing the two
  // first frames.
  cost[at(0, 0)] = 0;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const double d = MelCepstralDistortion(a[i - 1], b[j - 1]);
      // The strict comparisons below let the diagonal win ties, which favours the shorter path.
      size_t from = at(i - 1, j - 1);
      if (cost[at(i - 1, j)] < cost[from]) from = at(i - 1, j);
      if (cost[at(i, j - 1)] < cost[from]) from = at(i, j - 1);
      cost[at(i, j)] = cost[from] + d;
      steps[at(i, j)] = steps[from] + 1;
    }
  }
  *path_length = steps[at(n, m)];
  // The path is chosen by its total cost and averaged afterwards, so it need not be the one with
  // the lowest mean.
  return cost[at(n, m)] / std::max(1, *path_length);
}

std::vector<std::pair<int, int>> MatchPhones(const std::vector<TimedPhone>& a,
                                             const std::vector<TimedPhone>& b) {
  const size_t n = a.size(), m = b.size();
  // d(i, j) is the least number of edits between the first i phones of `a` and the first j of `b`.
  // Names alone are compared; times play no part.
  std::vector<int> d((n + 1) * (m + 1));
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  for (size_t i = 0; i <= n; ++i) d[at(i, 0)] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[at(0, j)] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int same = a[i - 1].name == b[j - 1].name ? 0 : 1;
      d[at(i, j)] = std::min({d[at(i - 1, j - 1)] + same, d[at(i - 1, j)] + 1,
                              d[at(i, j - 1)] + 1});
    }
  }
  std::vector<std::pair<int, int>> pairs;
  size_t i = n, j = m;
  // Walks back from the full sequences. For h a t against h t it pairs t with t, drops a, then
  // pairs h with h, giving (0, 0) and (2, 1) after the reversal. Once either side runs out, the
  // rest is pure insertion or deletion and holds no pairs.
  while (i > 0 && j > 0) {
    const int same = a[i - 1].name == b[j - 1].name ? 0 : 1;
    if (d[at(i, j)] == d[at(i - 1, j - 1)] + same) {
      if (same == 0) pairs.emplace_back(i - 1, j - 1);
      --i;
      --j;
    } else if (d[at(i, j)] == d[at(i - 1, j)] + 1) {
      --i;
    } else {
      --j;
    }
  }
  // The walk found the pairs last to first; callers get them in rising order of both indices.
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

double PhoneCounts::ReferenceMatchedPercent() const {
  return reference > 0 ? 100.0 * matched / reference : 0;
}

double PhoneCounts::EngineMatchedPercent() const {
  return engine > 0 ? 100.0 * matched / engine : 0;
}

PhoneCounts& PhoneCounts::operator+=(const PhoneCounts& other) {
  // Adding raw counts weights sentences by their phones: 9 of 10 and 1 of 2 give 10 of 12, or
  // 83.3%, not the 70% mean of the two shares.
  reference += other.reference;
  engine += other.engine;
  matched += other.matched;
  return *this;
}

SentenceComparison CompareSentence(const std::vector<TimedPhone>& reference,
                                   const Audio& reference_audio,
                                   const std::vector<TimedPhone>& engine,
                                   const Audio& engine_audio) {
  SentenceComparison result;
  for (const TimedPhone& p : reference)
    result.phones.reference += p.name != "sil";
  for (const TimedPhone& p : engine) result.phones.engine += p.name != "sil";
  // Pauses take part in the matching, where they help to line up the phones around them, and are
  // dropped from the figures below.
  for (const auto& pair : MatchPhones(reference, engine)) {
    const TimedPhone& r = reference[pair.first];
    const TimedPhone& e = engine[pair.second];
    if (r.name == "sil") continue;
    ++result.phones.matched;
    const double rd = (r.end - r.start) * 1000, ed = (e.end - e.start) * 1000;
    // Absolute errors cannot cancel, unlike the two sums below: 80 against 100 ms and then 100
    // against 80 give an error of 40 but equal totals of 180.
    result.duration_abs_error_ms += std::fabs(rd - ed);
    result.reference_duration_ms += rd;
    result.engine_duration_ms += ed;
    result.durations.emplace_back(rd, ed);
    // The reference's flag decides; the engine's own is not looked at.
    if (r.before_comma) {
      ++result.comma_phones;
      result.comma_abs_error_ms += std::fabs(rd - ed);
    }
  }
  // Each measure finds its own time alignment from its own frames, so the two path lengths may
  // differ. Neither uses the phone times.
  result.spectral_distortion_db = AlignedDistortion(
      MelCepstra(reference_audio, 24, 0.42, 5),
      MelCepstra(engine_audio, 24, 0.42, 5), &result.spectral_frames);
  result.mcd_db =
      AlignedDistortion(StandardMelCepstra(reference_audio),
                        StandardMelCepstra(engine_audio), &result.mcd_frames);
  return result;
}

double Correlation(const std::vector<std::pair<double, double>>& pairs) {
  if (pairs.size() < 2) return 0;
  double sx = 0, sy = 0;
  for (const auto& p : pairs) {
    sx += p.first;
    sy += p.second;
  }
  const double n = static_cast<double>(pairs.size());
  const double mx = sx / n, my = sy / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (const auto& p : pairs) {
    sxy += (p.first - mx) * (p.second - my);
    sxx += (p.first - mx) * (p.first - mx);
    syy += (p.second - my) * (p.second - my);
  }
  // With no spread on one side the quotient would be 0 / 0, so constant durations report no
  // correlation.
  if (sxx <= 0 || syy <= 0) return 0;
  // Plain sums suffice because the divisors by n cancel. The pairs (80, 90), (100, 110), (120,
  // 130) give 800 / sqrt(800 * 800) = 1.
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace voicedata
