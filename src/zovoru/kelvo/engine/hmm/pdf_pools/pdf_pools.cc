#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace pool_io {

bool LoadRecord(StandardPdfPool* pool, tts::FileResource* file,
                int32 num_states, bool duration_layout) {
  return pool->Load(file, num_states, duration_layout);
}

bool SaveRecord(const StandardPdfPool& pool, tts::FileResource* file,
                int32 num_states, bool duration_layout) {
  return pool.Save(file, num_states, duration_layout);
}

bool LoadF0Record(StandardF0PdfPool* pool, tts::FileResource* file,
                  int32 num_states, bool gtd) {
  return pool->Load(file, num_states, gtd);
}

bool SaveF0Record(const StandardF0PdfPool& pool, tts::FileResource* file,
                  int32 num_states, bool gtd) {
  return pool.Save(file, num_states, gtd);
}

bool LoadRecord(BinaryPdfPool* pool, tts::FileResource* file, int32 num_states,
                bool /*duration_layout*/) {
  return pool->Load(file, num_states) &&
         stored_form::Skip(file, stored_form::PaddingTo4(pool->EncodedSize()),
                           "binary PDF padding");
}

bool SaveRecord(const BinaryPdfPool& pool, tts::FileResource* file,
                int32 num_states, bool /*duration_layout*/) {
  static const uint8 kZeros[4] = {0, 0, 0, 0};
  return pool.Save(file, num_states) &&
         stored_form::WriteAll(file, kZeros, 1,
                               stored_form::PaddingTo4(pool.EncodedSize()));
}

bool LoadF0Record(BinaryF0PdfPool* pool, tts::FileResource* file,
                  int32 num_states, bool /*gtd*/) {
  return pool->Load(file, num_states);
}

bool SaveF0Record(const BinaryF0PdfPool& pool, tts::FileResource* file,
                  int32 num_states, bool /*gtd*/) {
  return pool.Save(file, num_states);
}

bool CompressPool(StandardPdfPool* target, const StandardPdfPool& source) {
  if (target != &source) *target = source;
  return true;
}

bool CompressPool(BinaryPdfPool* target, const StandardPdfPool& source) {
  return target->CopyFrom(source);
}

bool CompressF0Pool(StandardF0PdfPool* target,
                    const StandardF0PdfPool& source) {
  if (target != &source) *target = source;
  return true;
}

bool CompressF0Pool(BinaryF0PdfPool* target, const StandardF0PdfPool& source) {
  return target->CopyFrom(source);
}

bool GetF0Pdf(const StandardF0PdfPool& pool, int32 state, int32 index, Pdf* pdf,
              bool* voiced, float* weight) {
  if (!pool.GetPdf(state, index, pdf, voiced)) return false;
  if (weight != nullptr) *weight = pool.pdf(state, index).voiced_weight;
  return true;
}

bool GetF0Pdf(const BinaryF0PdfPool& pool, int32 state, int32 index, Pdf* pdf,
              bool* voiced, float* weight) {
  if (!pool.GetPdf(state, index, pdf, voiced)) return false;
  if (weight != nullptr) *weight = 0.0f;
  return true;
}

// The pairs of PDF `index` of `state` (both within the pool): in place
// where the pool holds them as pairs, otherwise decoded into `buffer`; null
// when they cannot be had.
const Pdf* PairsOf(const StandardPdfPool& pool, int32 state, int32 index,
                   Pdf* /*buffer*/) {
  return &pool.pdf(state, index);
}

template <typename Pool>
const Pdf* PairsOf(const Pool& pool, int32 state, int32 index, Pdf* buffer) {
  return pool.GetPdf(state, index, buffer) ? buffer : nullptr;
}

const Pdf* F0PairsOf(const StandardF0PdfPool& pool, int32 state, int32 index,
                     Pdf* /*buffer*/) {
  return &pool.pdf(state, index).pairs;
}

template <typename Pool>
const Pdf* F0PairsOf(const Pool& pool, int32 state, int32 index, Pdf* buffer) {
  return pool.GetPdf(state, index, buffer, nullptr) ? buffer : nullptr;
}

}  // namespace pool_io

template <typename Traits>
bool PdfPools<Traits>::Load(tts::FileResource* file, bool has_mixed_excitation,
                            bool has_supra_segmental, bool f0_gtd) {
  set_flags(has_mixed_excitation, has_supra_segmental, f0_gtd);
  if (file->SafeRead(&num_states, 1) != 1 || num_states < 0) return false;
  // Every state has at least its 2-byte PDF count in the cepstral record, so
  // a count beyond the bytes present must not size anything; a stream that
  // cannot tell its size is held to the 16-bit state counts of the compact
  // kinds.
  if (num_states > kMaxStates) {
    KELVO_LOG_ERROR("Invalid number of states: %d", num_states);
    return false;
  }
  if (!stored_form::HasBytes(file, 2ull * static_cast<uint64>(num_states),
                             "PDF pool states")) {
    return false;
  }
  if (!pool_io::LoadRecord(&duration_pool, file, num_states, true)) {
    KELVO_LOG_ERROR("hmm: Failed to load duration PDFs");
    return false;
  }
  if (!pool_io::LoadRecord(&mcp_pool, file, num_states, false)) {
    KELVO_LOG_ERROR("hmm: Failed to load cepstra PDFs");
    return false;
  }
  mcp_dimension = mcp_pool.dimension();
  if (has_mixed_excitation) {
    if (!pool_io::LoadRecord(&me_pool, file, num_states, false)) {
      KELVO_LOG_ERROR("hmm: Failed to load mixed excitation PDFs");
      return false;
    }
    me_dimension = me_pool.dimension();
  }
  if (!pool_io::LoadF0Record(&lf0_pool, file, num_states, f0_gtd)) {
    KELVO_LOG_ERROR("hmm: Failed to load mixed F0 PDFs");
    return false;
  }
  if (has_supra_segmental) {
    if (!pool_io::LoadRecord(&supra_pool, file, 1, false)) {
      KELVO_LOG_ERROR("hmm: Failed to load supra-segmental PDFs");
      return false;
    }
    supra_dimension = supra_pool.dimension();
  }
  num_f0_streams = f0_gtd ? 1 : lf0_pool.dimension();
  return true;
}

template <typename Traits>
bool PdfPools<Traits>::Save(tts::FileResource* file) const {
  return Save(file, has_mixed_excitation_, has_supra_segmental_);
}

template <typename Traits>
bool PdfPools<Traits>::Save(tts::FileResource* file, bool has_mixed_excitation,
                            bool has_supra_segmental) const {
  if (!stored_form::WriteValue(file, num_states)) return false;
  LogInfo("[pdf pool] Saving durations ...");
  if (!pool_io::SaveRecord(duration_pool, file, num_states, true)) return false;
  LogInfo("[pdf pool] Saving cepstra ...");
  if (!pool_io::SaveRecord(mcp_pool, file, num_states, false)) return false;
  if (has_mixed_excitation) {
    LogInfo("[pdf pool] Saving mixed excitation ...");
    if (!pool_io::SaveRecord(me_pool, file, num_states, false)) return false;
  }
  LogInfo("[pdf pool] Saving F0s ...");
  if (!pool_io::SaveF0Record(lf0_pool, file, num_states, f0_gtd_)) {
    return false;
  }
  if (has_supra_segmental) {
    LogInfo("[pdf pool] Saving supra-segmental ...");
    return pool_io::SaveRecord(supra_pool, file, 1, false);
  }
  return true;
}

template <typename Traits>
bool PdfPools<Traits>::Compress(const PdfPools<StandardHmmVoiceTraits>& source,
                                bool has_mixed_excitation,
                                bool has_supra_segmental, bool f0_gtd) {
  set_flags(has_mixed_excitation, has_supra_segmental, f0_gtd);
  num_states = source.num_states;
  LogDebug("[quantization]>>> Compressing duration ...");
  if (!pool_io::CompressPool(&duration_pool, source.duration_pool)) {
    KELVO_LOG_ERROR("The duration PDFs do not fit a %s voice", Traits::kName);
    return false;
  }
  LogDebug("[quantization]>>> Compressing cepstra ...");
  if (!pool_io::CompressPool(&mcp_pool, source.mcp_pool)) {
    KELVO_LOG_ERROR("The cepstra PDFs do not fit a %s voice", Traits::kName);
    return false;
  }
  if (has_mixed_excitation) {
    LogDebug("[quantization]>>> Compressing mixed excitation ...");
    if (!pool_io::CompressPool(&me_pool, source.me_pool)) {
      KELVO_LOG_ERROR("The mixed excitation PDFs do not fit a %s voice",
                      Traits::kName);
      return false;
    }
  }
  if (has_supra_segmental) {
    LogDebug("[quantization]>>> Compressing supra-segmental ...");
    if (!pool_io::CompressPool(&supra_pool, source.supra_pool)) {
      KELVO_LOG_ERROR("The supra-segmental PDFs do not fit a %s voice",
                      Traits::kName);
      return false;
    }
  }
  LogDebug("[quantization]>>> Compressing F0 ...");
  if (!pool_io::CompressF0Pool(&lf0_pool, source.lf0_pool)) {
    KELVO_LOG_ERROR("The F0 PDFs do not fit a %s voice", Traits::kName);
    return false;
  }
  UpdateSummary();
  return true;
}

template <typename Traits>
bool PdfPools<Traits>::Equals(const PdfPools& other, float tolerance) const {
  if (num_states != other.num_states || mcp_dimension != other.mcp_dimension ||
      me_dimension != other.me_dimension ||
      supra_dimension != other.supra_dimension ||
      num_f0_streams != other.num_f0_streams) {
    KELVO_LOG_ERROR("PDF pool summaries differ");
    return false;
  }
  const struct {
    const char* name;
    const PdfPool* mine;
    const PdfPool* theirs;
  } pools[] = {{"duration", &duration_pool, &other.duration_pool},
               {"cepstra", &mcp_pool, &other.mcp_pool},
               {"mixed excitation", &me_pool, &other.me_pool},
               {"supra-segmental", &supra_pool, &other.supra_pool}};
  for (const auto& pool : pools) {
    if (!pool.mine->Equals(*pool.theirs, tolerance)) {
      KELVO_LOG_ERROR("The %s PDFs differ", pool.name);
      return false;
    }
  }
  if (!lf0_pool.Equals(other.lf0_pool, tolerance)) {
    KELVO_LOG_ERROR("The F0 PDFs differ");
    return false;
  }
  return true;
}

template <typename Traits>
const typename PdfPools<Traits>::PdfPool* PdfPools<Traits>::GetPool(
    ModelType type) const {
  switch (type) {
    case MODEL_TYPE_DUR:
      return &duration_pool;
    case MODEL_TYPE_MCP:
      return &mcp_pool;
    case MODEL_TYPE_ME:
      return &me_pool;
    case MODEL_TYPE_SUPRA_SEGMENTAL:
      return &supra_pool;
    default:
      return nullptr;
  }
}

template <typename Traits>
bool PdfPools<Traits>::GetPdf(ModelType type, int32 state, int32 index,
                              Pdf* pdf) const {
  if (type == MODEL_TYPE_LF0) {
    return GetF0Pdf(state, index, pdf, nullptr, nullptr);
  }
  const PdfPool* pool = GetPool(type);
  return pool != nullptr && pool->GetPdf(state, index, pdf);
}

template <typename Traits>
std::vector<int32> PdfPools<Traits>::PdfCounts(ModelType type) const {
  std::vector<int32> counts;
  auto count = [&counts](const auto& pool) {
    for (int32 s = 0; s < static_cast<int32>(pool.num_states()); ++s) {
      counts.push_back(static_cast<int32>(pool.num_pdfs(s)));
    }
  };
  if (type == MODEL_TYPE_LF0) {
    count(lf0_pool);
  } else if (const PdfPool* pool = GetPool(type)) {
    count(*pool);
  }
  return counts;
}

template <typename Traits>
std::string PdfPools<Traits>::FirstNonLineSpectralMeans(int32 windows) const {
  constexpr double kPi = 3.14159265358979323846;
  Pdf pdf;
  for (int32 s = 0; s < static_cast<int32>(mcp_pool.num_states()); ++s) {
    for (int32 i = 0; i < static_cast<int32>(mcp_pool.num_pdfs(s)); ++i) {
      if (!mcp_pool.GetPdf(s, i, &pdf) || windows < 1) continue;
      const int32 order = static_cast<int32>(pdf.size()) / windows - 1;
      double below = 0.0;
      for (int32 d = 1; d <= order && d < static_cast<int32>(pdf.size()); ++d) {
        const double mean = pdf[d].first;
        if (mean > below && mean < kPi) {
          below = mean;
          continue;
        }
        char text[200];
        snprintf(text, sizeof(text),
                 "mcp PDF %d of state %d holds, at dimension %d, the mean %g "
                 "after %g",
                 i, s, d, mean, below);
        return text;
      }
    }
  }
  return "";
}

template <typename Traits>
std::string PdfPools<Traits>::FirstUnusableValue(
    double max_duration_frames, bool spectrum_in_exponents) const {
  Pdf pdf;
  // Every frame is weighted by each value's precision (the inverse of its
  // variance) and sums the mean times that precision: a variance must be
  // above 0 with a precision that is a normal float, and a mean times its
  // precision must stay in a float's range (measured with the English
  // voice: one mel-cepstral variance of 1e-38 speaks). The spectral and
  // log F0 values are exponents of the filter's gain and of the pitch
  // (mel-cepstra; a gain and line spectral pairs are not): past the
  // logarithm of the largest float (88.7) from 0 every frame that uses
  // them overflows, and the filter makes no sound from then on (measured:
  // one mel-cepstral mean of -88.8 leaves a burst and then silence in
  // every sentence, on both synthesis roads).
  constexpr double kLargest = std::numeric_limits<float>::max();
  const double largest_exponent = std::log(kLargest);
  // The bounds on the variance that the precision's bounds give, so that
  // the values of every PDF are checked without a division.
  const double smallest_variance = 1.0 / kLargest;
  const double largest_variance = 1.0 / std::numeric_limits<float>::min();
  auto fault_of = [&](double mean, double variance, bool exponent,
                      bool duration) -> const char* {
    if (!std::isfinite(mean) || !std::isfinite(variance)) {
      return "every mean and variance is a finite number";
    }
    if (!(variance > 0.0)) return "every variance is above 0";
    // A state lasts its duration mean (moved by the variance times the
    // duration factor, which the duration checks bound): the precision
    // plays no part.
    if (duration) {
      return mean > max_duration_frames
                 ? "every duration mean is at most the frames of the "
                   "longest utterance"
                 : nullptr;
    }
    if (!(variance >= smallest_variance && variance <= largest_variance &&
          std::fabs(mean) <= kLargest * variance)) {
      return "every variance's inverse, and a mean times it, is a normal "
             "float";
    }
    if (exponent && std::fabs(mean) > largest_exponent) {
      return "every spectral and log F0 mean is at most 88.7 from 0, past "
             "which the filter's gain or the pitch overflows";
    }
    return nullptr;
  };
  // Whether every pair of `values` passes the checks of fault_of, told
  // from the PDF's least and largest variance and largest mean: the test
  // that every PDF of a voice takes, a few instructions a value. Their sum
  // is a finite number where every value is one (a sum that overflows
  // sends the PDF to fault_of as well, which finds nothing). False sends
  // the PDF to fault_of, which names the value that fails, if any.
  auto all_usable = [&](const Pdf& values, bool exponent, bool duration) {
    if (values.empty()) return true;
    float least = values[0].second;
    float most = values[0].second;
    float largest_mean = 0.0f;
    float sum = 0.0f;
    for (const auto& pair : values) {
      const float magnitude = std::fabs(pair.first);
      least = std::min(least, pair.second);
      most = std::max(most, pair.second);
      largest_mean = std::max(largest_mean, magnitude);
      sum += magnitude + pair.second;
    }
    if (!std::isfinite(sum) || !(least > 0.0f)) return false;
    if (duration) return largest_mean <= max_duration_frames;
    return least >= smallest_variance && most <= largest_variance &&
           largest_mean <= kLargest * least &&
           (!exponent || largest_mean <= largest_exponent);
  };
  // The pairs of every PDF of `pool`, had by `get` (in place where the pool
  // holds them so).
  auto scan = [&](const auto& pool, const char* name, bool exponent,
                  bool duration, const auto& get) -> std::string {
    for (int32 s = 0; s < static_cast<int32>(pool.num_states()); ++s) {
      for (int32 i = 0; i < static_cast<int32>(pool.num_pdfs(s)); ++i) {
        const Pdf* pairs = get(pool, s, i, &pdf);
        if (pairs == nullptr || all_usable(*pairs, exponent, duration)) {
          continue;
        }
        for (size_t d = 0; d < pairs->size(); ++d) {
          const double mean = (*pairs)[d].first;
          const double variance = (*pairs)[d].second;
          const char* due = fault_of(mean, variance, exponent, duration);
          if (due == nullptr) continue;
          char text[360];
          snprintf(text, sizeof(text),
                   "%s PDF %d of state %d holds, at dimension %zu, the mean "
                   "%g and the variance %g, and %s",
                   name, i, s, d, mean, variance, due);
          return text;
        }
      }
    }
    return "";
  };
  auto plain = [](const auto& pool, int32 s, int32 i, Pdf* buffer) {
    return pool_io::PairsOf(pool, s, i, buffer);
  };
  auto f0 = [](const auto& pool, int32 s, int32 i, Pdf* buffer) {
    return pool_io::F0PairsOf(pool, s, i, buffer);
  };
  std::string fault = scan(duration_pool, "dur", false, true, plain);
  if (fault.empty()) {
    fault = scan(mcp_pool, "mcp", spectrum_in_exponents, false, plain);
  }
  if (fault.empty() && has_mixed_excitation_) {
    fault = scan(me_pool, "me", false, false, plain);
  }
  if (fault.empty() && has_supra_segmental_) {
    fault = scan(supra_pool, "supra_segmental", false, false, plain);
  }
  if (fault.empty()) fault = scan(lf0_pool, "lf0", true, false, f0);
  return fault;
}

template <typename Traits>
bool PdfPools<Traits>::GetDurations(
    int32 index, std::vector<std::pair<float, float>>* durations) const {
  durations->clear();
  Pdf pdf;
  for (int32 s = 0; s < num_states; ++s) {
    if (!duration_pool.GetPdf(s, index, &pdf) || pdf.empty()) return false;
    durations->push_back(pdf[0]);
  }
  return true;
}

template <typename Traits>
void PdfPools<Traits>::UpdateSummary() {
  mcp_dimension = mcp_pool.dimension();
  me_dimension = has_mixed_excitation_ ? me_pool.dimension() : 0;
  supra_dimension = has_supra_segmental_ ? supra_pool.dimension() : 0;
  num_f0_streams = f0_gtd_ ? 1 : lf0_pool.dimension();
}

template class PdfPools<StandardHmmVoiceTraits>;
template class PdfPools<BinaryHmmVoiceTraits>;
template class PdfPools<QuantizedHmmVoiceTraits<uint16>>;
template class PdfPools<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
