/*
 * Reduces a list of floats to k representative values and finds the nearest of them for a given
 * value; Quantize uses FindNearest for its own assignment step. The two free functions read and
 * write the compression kind in a parameter map.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/scalar_quantizer.h"

#include <cmath>
#include <limits>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

void ScalarQuantizer::Quantize(const std::vector<float>& values, uint32 k,
                               uint32 max_iterations,
                               std::vector<float>* codebook, bool verbose,
                               float tolerance) {
  const size_t n = values.size();
  if (n == 0 || k == 0) {
    codebook->clear();
    return;
  }
  codebook->resize(k);
  // With 100 values and 8 codewords the step is 12, so the seeds are values 0, 12, up to 84. Fewer
  // values than codewords give a step of 0, and all seeds equal the first value.
  const size_t step = static_cast<size_t>(
      std::floor(static_cast<double>(n) / static_cast<double>(k)));
  for (uint32 i = 0; i < k; ++i) (*codebook)[i] = values[i * step];
  std::vector<double> sums(k);
  std::vector<uint32> counts(k);
  std::vector<float> updated(k);
  float previous = std::numeric_limits<float>::max();
  for (uint32 pass = 0;; ++pass) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), 0);
    double error_sum = 0.0;
    for (float x : values) {
      float nearest = 0.0f;
      const int i = FindNearest(*codebook, &nearest, x);
      error_sum += std::fabs(x - nearest);
      sums[i] += x;
      ++counts[i];
    }
    const float error = static_cast<float>(error_sum / n);
    for (uint32 i = 0; i < k; ++i) {
      updated[i] =
          counts[i] > 0 ? static_cast<float>(sums[i] / counts[i]) : 0.0f;
    }
    // The test comes before the swap, so the codebook returned is the one whose error was just
    // measured. A limit of 100 makes pass 101 the last.
    if (pass > max_iterations ||
        std::fabs((previous - error) / error) < tolerance) {
      if (verbose) {
        KELVO_LOG(LogInfo, "Done. rmqe: %f",
                  static_cast<double>(std::sqrt(error)));
      }
      return;
    }
    previous = error;
    codebook->swap(updated);
  }
}

int ScalarQuantizer::FindNearest(const std::vector<float>& codebook,
                                 float* nearest, float x) {
  if (codebook.empty()) return -1;
  int best = 0;
  float best_distance = std::fabs(codebook[0] - x);
  for (size_t i = 1; i < codebook.size(); ++i) {
    const float distance = std::fabs(codebook[i] - x);
    // The strict comparison keeps the lowest index among equally near codewords.
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
    }
  }
  *nearest = codebook[best];
  return best;
}

int GetCompressionType(const TreeMap& params) {
  if (!params.Contains("hmm_compression")) return 0;
  const Val* value = params.Get("hmm_compression");
  double kind = 0;
  if (value->type == Val::INT) {
    kind = static_cast<double>(value->AsInt());
  } else if (value->type == Val::FLOAT) {
    kind = value->AsFloat();
  } else {
    return 0;
  }
  // The range is tested before the fraction is cut off: 2.7 gives 2, but 3.5 gives 0.
  return kind >= 1 && kind <= 3 ? static_cast<int>(kind) : 0;
}

void SetCompressionType(TreeMap* params, int type) {
  params->Set("hmm_compression", new Val(Val::MakeInt(type)));
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
