/*
 * Supplies the numeric parts of the band-filtered mixed excitation: the half filters per band, the
 * symmetric filter that runs over a signal, and the mapping from a band value to a noise weight.
 * EmbeddedMixedExcitation::GenerateFrame turns band values into weights, mixes the rows of
 * BandFilters into one voiced and one noise filter, and applies each with its own history. That
 * history is the only state carried from call to call, and the caller owns it.
 */
#include "zovoru/kelvo/engine/hmm/dsp/me_embedded.h"

#include <algorithm>
#include <cmath>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The first halves (taps 0 .. 16) of the 16000 Hz band filters: Kaiser
// windowed (beta 2.5) ideal band-passes, each normalised at a reference
// frequency of its band.
const float k16000[5][17] = {
    {0, -0.0030288999f, -0.00701117f, -0.01130619f, -0.01494082f, -0.016725861f,
     -0.01544189f, -0.01006619f, 0, 0.01474923f, 0.033471581f, 0.05477206f,
     0.076708898f, 0.097037263f, 0.11352143f, 0.12426379f, 0.12799355f},
    {0, -0.0024941999f, -0.00282091f, 0.0025767901f, 0.01451271f, 0.0286812f,
     0.036211789f, 0.02784469f, 0, -0.040798701f, -0.078492068f, -0.093922131f,
     -0.074510872f, -0.02211575f, 0.04567473f, 0.10232715f, 0.12432599f},
    {0, -0.0023149101f, 0.0099011296f, 0.02086129f, 0, -0.030861231f,
     -0.02180695f, 0.0076933298f, 0, -0.01127245f, 0.047268368f, 0.10106105f, 0,
     -0.17904542f, -0.16031428f, 0.094971567f, 0.25562155f},
    {0, 0.0023149101f, 0.0099011296f, -0.02086129f, 0, 0.030861231f,
     -0.02180695f, -0.0076933298f, 0, 0.01127245f, 0.047268368f, -0.10106105f,
     0, 0.17904542f, -0.16031428f, -0.094971567f, 0.25562155f},
    {0, 0.0055414899f, -0.0098174997f, 0.0085680503f, 0, -0.01267517f,
     0.02162277f, -0.01841647f, 0, 0.02698425f, -0.04686914f, 0.0415073f, 0,
     -0.073536657f, 0.15896025f, -0.22734512f, 0.25346255f},
};

// The 22050 Hz filters: ideal band-passes under a raised-cosine window.
std::vector<std::vector<float>> Make22050Filters() {
  const double edges[8] = {0, 900, 2400, 4400, 6200, 8000, 10000, 11025};
  const double rate = 22050;
  std::vector<std::vector<float>> rows;
  for (int b = 0; b < 7; ++b) {
    const double f1 = edges[b], f2 = edges[b + 1];
    // Tap 0 stays 0, as in the 16000 Hz rows; ApplySymmetricFilter relies on this and never reads
    // c[0].
    std::vector<float> row(17, 0.0f);
    for (int n = 1; n <= 16; ++n) {
      const int m = n - 16;
      // At the centre the sine quotient would be 0 / 0, so its limit is used: 1800 / 22050 =
      // 0.0816 for the first band.
      const double ideal = m == 0 ? 2 * (f2 - f1) / rate
                                  : (std::sin(2 * kPi * f2 * m / rate) -
                                     std::sin(2 * kPi * f1 * m / rate)) /
                                        (kPi * m);
      row[n] = static_cast<float>(
          ideal * (0.6375 - 0.3625 * std::cos(2 * kPi * n / 32)));
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Both tables are built once, on the first call for any rate, and are never freed, so the returned
// pointer stays valid and callers must not delete it.
const std::vector<std::vector<float>>* BandFilters(int sample_rate) {
  static const std::vector<std::vector<float>>* const filters16000 = [] {
    auto* rows = new std::vector<std::vector<float>>();
    for (const auto& row : k16000) rows->emplace_back(row, row + 17);
    return rows;
  }();
  static const std::vector<std::vector<float>>* const filters22050 =
      new std::vector<std::vector<float>>(Make22050Filters());
  if (sample_rate == 16000) return filters16000;
  if (sample_rate == 22050) return filters22050;
  return nullptr;
}

void ApplySymmetricFilter(std::vector<float>* history, const float* input,
                          int n, const std::vector<float>& c, float* output) {
  std::vector<float>& h = *history;
  if (h.size() < static_cast<size_t>(kBandFilterLength)) {
    h.resize(kBandFilterLength, 0.0f);
  }
  // Saves the last 33 inputs of the previous call. This must precede the resize, which moves the
  // end when n changes.
  std::copy(h.end() - kBandFilterLength, h.end(), h.begin());
  h.resize(n + kBandFilterLength, 0.0f);
  std::copy(input, input + n, h.begin() + kBandFilterLength);
  for (int i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (int k = 15; k >= 1; --k) {
      // input[i] sits at h[i + 33], so h[i + 17] is the input 16 samples back and the newest one
      // read is input[i - 1].
      sum += c[16 - k] * (h[i + 17 + k] + h[i + 17 - k]);
    }
    output[i] = sum + c[16] * h[i + 17];
  }
}

float BandNoiseWeight(float value, bool linear) {
  float v = value;
  if (!linear) v = std::pow(10.0f, v * 0.05f);
  // -6 dB is 0.501 linear and gives 0.763. The weight reaches 1 from about -3.7 dB up and 0 from
  // about -40.9 dB down.
  float w = v * 1.55f + -0.014f;
  w = w > 0 ? w : 0.0f;
  w = w < 1 ? w : 1.0f;
  return w;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
