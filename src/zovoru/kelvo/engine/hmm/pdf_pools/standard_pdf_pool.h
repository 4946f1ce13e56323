// The floating-point PDF pools of the standard ("flexible") voices. A pool
// maps (state, PDF index) to the PDF's per-dimension (mean, variance) pairs;
// the log-F0 pool adds a voicing decision per PDF. PDF indexes here count
// from 0 (a tree leaf's number minus one).
//
// Records (little-endian int32 and IEEE-754 float32, no padding), S states:
//   per-state layout: D, S PDF counts, then per state and PDF the D means
//     followed by the D variances;
//   duration layout: N, then per duration PDF j the S means and the S
//     variances (state s holds N one-dimensional PDFs);
//   log F0, multi-space layout: D, S counts, then per state, PDF and
//     dimension: mean, variance, voiced weight, unvoiced weight;
//   log F0, GTD layout: D (must be 3), S counts, then per PDF D means, D
//     variances and one weight (voiced when at most 0.5).
// Counts and dimensions read from a file are checked against the bytes
// left before anything is allocated.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_STANDARD_PDF_POOL_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_STANDARD_PDF_POOL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class StandardPdfPool {
 public:
  StandardPdfPool() = default;

  // Reads one record with `num_states` states; false (with a message for
  // the per-state layout) on a short or inconsistent record.
  bool Load(tts::FileResource* file, int32 num_states, bool duration_layout);
  // Writes the record; false when a write fails.
  bool Save(tts::FileResource* file, int32 num_states,
            bool duration_layout) const;

  int32 dimension() const { return dimension_; }
  int32 num_states() const { return static_cast<int32>(states_.size()); }
  // PDFs of a state; 0 for a state outside the pool.
  int32 num_pdfs(int32 state) const;
  // The PDF counts of all states.
  std::vector<int32> PdfCounts() const;
  // Copies PDF `index` of `state` into *pdf; false (nothing copied) when
  // either is outside the pool.
  bool GetPdf(int32 state, int32 index, Pdf* pdf) const;
  // Unchecked access.
  const Pdf& pdf(int32 state, int32 index) const {
    return states_[state][index];
  }

  // Same dimension and shape, values within `tolerance`.
  bool Equals(const StandardPdfPool& other, float tolerance) const;

  // For builders: states of PDFs of D pairs each.
  void set_dimension(int32 dimension) { dimension_ = dimension; }
  std::vector<std::vector<Pdf>>* mutable_states() { return &states_; }
  const std::vector<std::vector<Pdf>>& states() const { return states_; }

 private:
  bool LoadDuration(tts::FileResource* file, int32 num_states);

  std::vector<std::vector<Pdf>> states_;
  int32 dimension_ = 0;
};

struct F0Pdf {
  Pdf pairs;
  bool voiced = false;
  // Voiced-space weight of a multi-space record; 0 otherwise.
  float voiced_weight = 0.0f;
};

class StandardF0PdfPool {
 public:
  StandardF0PdfPool() = default;

  // Multi-space layout (gtd false) or GTD layout (gtd true).
  bool Load(tts::FileResource* file, int32 num_states, bool gtd);
  // Writes the multi-space layout (weights 1/0 voiced, 0/1 unvoiced), or
  // with `gtd` the GTD layout (weight 0 voiced, 1 unvoiced), which only a
  // pool of 3 streams can take.
  bool Save(tts::FileResource* file, int32 num_states, bool gtd = false) const;

  int32 dimension() const { return dimension_; }
  int32 num_states() const { return static_cast<int32>(states_.size()); }
  int32 num_pdfs(int32 state) const;
  std::vector<int32> PdfCounts() const;
  // Copies the pairs and the voicing of PDF `index` of `state`; false when
  // either is outside the pool. `voiced` may be null.
  bool GetPdf(int32 state, int32 index, Pdf* pdf, bool* voiced) const;
  const F0Pdf& pdf(int32 state, int32 index) const {
    return states_[state][index];
  }

  bool Equals(const StandardF0PdfPool& other, float tolerance) const;

  void set_dimension(int32 dimension) { dimension_ = dimension; }
  std::vector<std::vector<F0Pdf>>* mutable_states() { return &states_; }
  const std::vector<std::vector<F0Pdf>>& states() const { return states_; }

 private:
  std::vector<std::vector<F0Pdf>> states_;
  int32 dimension_ = 0;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_STANDARD_PDF_POOL_H_
