/*
 * Turns a sampling rate into a list of frequency bands, each a pair of edges in Hz. The
 * constructor only stores the rate, so Init must succeed before the edge accessors can be used.
 * Init sets the count last, and the accessors check their index against that count rather than
 * against the list itself.
 */
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

#include "base/logging.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

const double kLower8000[] = {0, 1000, 1500, 2000, 3000};
const double kUpper8000[] = {1000, 1500, 2000, 3000, 4000};
const double kLower16000[] = {0, 1000, 2000, 4000, 6000};
const double kUpper16000[] = {1000, 2000, 4000, 6000, 8000};

}  // namespace

ApBands::ApBands(int sample_rate) : sample_rate_(sample_rate) {}

bool ApBands::Init(bool /*flag*/) {
  // A second Init rebuilds the list rather than appending to it.
  bands_.clear();
  num_bands_ = 0;
  if (sample_rate_ == 8000) {
    for (int i = 0; i < 5; ++i)
      bands_.emplace_back(kLower8000[i], kUpper8000[i]);
  } else if (sample_rate_ == 16000) {
    for (int i = 0; i < 5; ++i) {
      bands_.emplace_back(kLower16000[i], kUpper16000[i]);
    }
  } else if (sample_rate_ == 22050 || sample_rate_ == 48000) {
    bands_ = {{0, 900},     {900, 2400},   {2400, 4400},  {4400, 6200},
              {6200, 8000}, {8000, 10000}, {10000, 11025}};
    // 48000 Hz takes the seven bands above plus these four, eleven in all; 22050 Hz stops at
    // 11025, half its rate.
    if (sample_rate_ > 22050) {
      bands_.insert(
          bands_.end(),
          {{11025, 13000}, {13000, 16000}, {16000, 18000}, {18000, 24000}});
    }
  } else {
    LOG(ERROR) << "Unsupported sampling rate (in Hz): " << sample_rate_;
    return false;
  }
  num_bands_ = static_cast<int32>(bands_.size());
  return true;
}

// The reference points into bands_, so another Init invalidates it.
const double& ApBands::LowerEdge(int i) const {
  CHECK(i >= 0 && i < num_bands_);
  return bands_[i].first;
}

const double& ApBands::UpperEdge(int i) const {
  CHECK(i >= 0 && i < num_bands_);
  return bands_[i].second;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
