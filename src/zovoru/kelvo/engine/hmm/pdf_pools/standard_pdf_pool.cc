/*
 * Moves floating-point PDF pools between their stored records and nested vectors indexed by state
 * and then by PDF. Each Load empties the pool, reads the header, compares the size it implies with
 * the bytes present, and only then fills the states. Each Save emits the same layouts from the
 * same members, for a leading run of states if fewer are asked for. A Load that returns false can
 * leave the pool partly filled, so its contents count only after true.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using stored_form::HasBytes;
using stored_form::ReadValue;

bool WriteFloats(tts::FileResource* file, const std::vector<float>& values) {
  return stored_form::WriteAll(file, values.data(), sizeof(float),
                               static_cast<int64>(values.size()));
}

// Reads `count` int32 PDF counts; false on a short read or a negative count.
// The counts are read one by one, so that storage grows with the bytes that
// actually arrive.
bool ReadCounts(tts::FileResource* file, int32 num_states,
                std::vector<int32>* counts) {
  // num_states must not be negative here, as it would turn into a huge unsigned size; both callers
  // refuse negative values first.
  if (!HasBytes(file, 4ull * num_states, "PDF counts")) return false;
  counts->clear();
  for (int32 s = 0; s < num_states; ++s) {
    int32 count = 0;
    if (!ReadValue(file, &count)) return false;
    if (count < 0) {
      KELVO_LOG_ERROR("Invalid number of pdfs: %d", count);
      return false;
    }
    counts->push_back(count);
  }
  return true;
}

// Checks that PDF bodies of `bytes_per_pdf` bytes for all counts are there.
// PDFs without dimensions hold nothing, and a pool of them is refused.
bool HasBodies(tts::FileResource* file, const std::vector<int32>& counts,
               uint64 bytes_per_pdf) {
  // Summed in 64 bits because a few large int32 counts would already overflow 32. Counts {2, 1}
  // with 16 bytes per PDF ask for 3 * 16 = 48 bytes.
  uint64 total = 0;
  for (int32 count : counts) total += static_cast<uint64>(count);
  // With zero bytes per PDF the product below is 0 for any count and would pass the size check,
  // letting a tiny file demand billions of empty PDFs. Dimension 0 is still accepted when all
  // counts are 0.
  if (bytes_per_pdf == 0 && total > 0) {
    KELVO_LOG_ERROR("%llu PDFs without dimensions",
                    static_cast<unsigned long long>(total));  // NOLINT
    return false;
  }
  // Both factors are below 2^40, so the product cannot wrap.
  return HasBytes(file, total * bytes_per_pdf, "PDF pool");
}

bool PairsEqual(const Pdf& a, const Pdf& b, float tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t d = 0; d < a.size(); ++d) {
    // The tolerance is absolute and inclusive: a difference equal to it still passes, so a
    // tolerance of 0 accepts numerically equal values.
    if (std::fabs(a[d].first - b[d].first) > tolerance ||
        std::fabs(a[d].second - b[d].second) > tolerance) {
      return false;
    }
  }
  return true;
}

// Largest dimension a PDF may have: far above any stream's, small enough
// that sizes computed from it never wrap.
constexpr int32 kMaxDimension = 1 << 20;

}  // namespace

int32 StandardPdfPool::num_pdfs(int32 state) const {
  if (state < 0 || state >= num_states()) return 0;
  return static_cast<int32>(states_[state].size());
}

std::vector<int32> StandardPdfPool::PdfCounts() const {
  std::vector<int32> counts;
  for (const auto& state : states_) {
    counts.push_back(static_cast<int32>(state.size()));
  }
  return counts;
}

bool StandardPdfPool::GetPdf(int32 state, int32 index, Pdf* pdf) const {
  // One test covers both arguments: num_pdfs gives 0 for a state outside the pool, so no index can
  // pass for it.
  if (index < 0 || index >= num_pdfs(state)) return false;
  *pdf = states_[state][index];
  return true;
}

bool StandardPdfPool::Load(tts::FileResource* file, int32 num_states,
                           bool duration_layout) {
  // Emptied before any check, so that a reused pool keeps nothing of its former record, even when
  // this load fails early.
  states_.clear();
  dimension_ = 0;
  if (num_states < 0) {
    KELVO_LOG_ERROR("Invalid number of states: %d", num_states);
    return false;
  }
  // The duration record has no dimension field, its first int32 being the PDF count, so the branch
  // must come before the dimension is read.
  if (duration_layout) return LoadDuration(file, num_states);
  int32 dimension = 0;
  if (!ReadValue(file, &dimension)) {
    KELVO_LOG_ERROR("Failed to read dimension");
    return false;
  }
  // Zero passes here and is dealt with by HasBodies once the counts are known. The upper limit
  // keeps the buffer below at no more than 2^20 floats.
  if (dimension < 0 || dimension > kMaxDimension) {
    KELVO_LOG_ERROR("Invalid dimension: %d", dimension);
    return false;
  }
  dimension_ = dimension;
  std::vector<int32> counts;
  if (!ReadCounts(file, num_states, &counts)) {
    KELVO_LOG_ERROR("Failed to read number of pdfs");
    return false;
  }
  // Each dimension takes two 4-byte floats, so D = 2 needs 16 bytes per PDF. This has to precede
  // the resize and the loops, which trust the counts.
  if (!HasBodies(file, counts, 8ull * dimension)) return false;
  states_.resize(num_states);
  // One buffer serves both halves of a PDF; the means must be copied out before the variances
  // overwrite them.
  std::vector<float> values(dimension);
  for (int32 s = 0; s < num_states; ++s) {
    std::vector<Pdf>& pdfs = states_[s];
    for (int32 j = 0; j < counts[s]; ++j) {
      pdfs.emplace_back(dimension);
      Pdf& pdf = pdfs.back();
      if (file->SafeRead(values.data(), dimension) != dimension) {
        KELVO_LOG_ERROR("Failed to read mean");
        return false;
      }
      // The record groups by kind while memory groups by dimension: stored means 1, 3 and
      // variances 2, 4 become the pairs (1, 2) and (3, 4).
      for (int32 d = 0; d < dimension; ++d) pdf[d].first = values[d];
      if (file->SafeRead(values.data(), dimension) != dimension) {
        KELVO_LOG_ERROR("Failed to read variance");
        return false;
      }
      for (int32 d = 0; d < dimension; ++d) pdf[d].second = values[d];
    }
  }
  return true;
}

// Turns a record ordered by PDF into storage ordered by state. With two states and N = 2, the
// floats 1 5 2 6 3 7 4 8 give state 0 the pairs (1, 2), (3, 4) and state 1 the pairs (5, 6), (7,
// 8).
bool StandardPdfPool::LoadDuration(tts::FileResource* file, int32 num_states) {
  dimension_ = 1;
  int32 count = 0;
  if (!ReadValue(file, &count) || count < 0) return false;
  // Without states the byte check below would ask for 0 bytes whatever the count, and the loop
  // would spin through up to 2^31 - 1 empty rounds.
  if (num_states == 0) return true;
  if (!HasBytes(file, 8ull * count * static_cast<uint64>(num_states),
                "duration PDFs")) {
    return false;
  }
  std::vector<float> means;
  std::vector<float> variances;
  for (int32 j = 0; j < count; ++j) {
    if (!stored_form::ReadValues(file, num_states, &means) ||
        !stored_form::ReadValues(file, num_states, &variances)) {
      return false;
    }
    // The states are created only after the first row of means and variances has arrived.
    if (j == 0) states_.resize(num_states);
    for (int32 s = 0; s < num_states; ++s) {
      states_[s].push_back(Pdf{{means[s], variances[s]}});
    }
  }
  // The loop never ran in this case, so the empty states are made here; num_states() then still
  // matches the request.
  if (count == 0) states_.resize(num_states);
  return true;
}

bool StandardPdfPool::Save(tts::FileResource* file, int32 num_states,
                           bool duration_layout) const {
  // Fewer states than the pool holds is allowed and writes the first ones; more is refused before
  // any byte goes out.
  if (num_states < 0 || num_states > this->num_states()) return false;
  if (duration_layout) {
    // The record has a single N for all states, taken from state 0. A state with fewer PDFs makes
    // the save fail at the check in the loop, after the header and perhaps some rows have been
    // written.
    const int32 count = num_pdfs(0);
    if (!stored_form::WriteValue(file, count)) return false;
    std::vector<float> means(num_states);
    std::vector<float> variances(num_states);
    for (int32 j = 0; j < count; ++j) {
      for (int32 s = 0; s < num_states; ++s) {
        if (j >= num_pdfs(s) || states_[s][j].empty()) return false;
        means[s] = states_[s][j][0].first;
        variances[s] = states_[s][j][0].second;
      }
      if (!WriteFloats(file, means) || !WriteFloats(file, variances)) {
        return false;
      }
    }
    return true;
  }
  if (!stored_form::WriteValue(file, dimension_)) return false;
  // All counts go out ahead of the first body, since the reader adds them up to check the size
  // before it reads any PDF.
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteValue(file, num_pdfs(s))) return false;
  }
  std::vector<float> means(dimension_);
  std::vector<float> variances(dimension_);
  for (int32 s = 0; s < num_states; ++s) {
    for (const Pdf& pdf : states_[s]) {
      // The record stores one dimension for the whole pool. A PDF of another length, possible
      // through mutable_states(), would shift all floats after it for the reader.
      if (static_cast<int32>(pdf.size()) != dimension_) return false;
      for (int32 d = 0; d < dimension_; ++d) {
        means[d] = pdf[d].first;
        variances[d] = pdf[d].second;
      }
      if (!WriteFloats(file, means) || !WriteFloats(file, variances)) {
        return false;
      }
    }
  }
  return true;
}

bool StandardPdfPool::Equals(const StandardPdfPool& other,
                             float tolerance) const {
  // The dimension takes part even when there are no PDFs, so two empty pools with different
  // dimensions are unequal.
  if (dimension_ != other.dimension_ || num_states() != other.num_states()) {
    return false;
  }
  for (int32 s = 0; s < num_states(); ++s) {
    if (states_[s].size() != other.states_[s].size()) return false;
    for (size_t j = 0; j < states_[s].size(); ++j) {
      if (!PairsEqual(states_[s][j], other.states_[s][j], tolerance)) {
        return false;
      }
    }
  }
  return true;
}

// --- Log F0

int32 StandardF0PdfPool::num_pdfs(int32 state) const {
  if (state < 0 || state >= num_states()) return 0;
  return static_cast<int32>(states_[state].size());
}

std::vector<int32> StandardF0PdfPool::PdfCounts() const {
  std::vector<int32> counts;
  for (const auto& state : states_) {
    counts.push_back(static_cast<int32>(state.size()));
  }
  return counts;
}

bool StandardF0PdfPool::GetPdf(int32 state, int32 index, Pdf* pdf,
                               bool* voiced) const {
  if (index < 0 || index >= num_pdfs(state)) return false;
  const F0Pdf& f0 = states_[state][index];
  *pdf = f0.pairs;
  if (voiced != nullptr) *voiced = f0.voiced;
  return true;
}

bool StandardF0PdfPool::Load(tts::FileResource* file, int32 num_states,
                             bool gtd) {
  states_.clear();
  dimension_ = 0;
  if (num_states < 0) return false;
  int32 dimension = 0;
  if (!ReadValue(file, &dimension)) return false;
  if (dimension < 0 || dimension > kMaxDimension) return false;
  std::vector<int32> counts;
  if (!ReadCounts(file, num_states, &counts)) return false;
  // Tested after the counts, so a record cut off inside them fails without this message.
  if (gtd && dimension != 3) {
    KELVO_LOG_ERROR("hmm: Expecting GTD F0 distribution");
    return false;
  }
  // GTD stores 2D + 1 floats per PDF, 7 floats or 28 bytes for D = 3. Multi-space stores four
  // floats per dimension, 16 bytes for D = 1.
  const uint64 pdf_bytes = gtd ? 4ull * (2 * dimension + 1) : 16ull * dimension;
  if (!HasBodies(file, counts, pdf_bytes)) return false;
  dimension_ = dimension;
  states_.resize(num_states);
  for (int32 s = 0; s < num_states; ++s) {
    for (int32 j = 0; j < counts[s]; ++j) {
      states_[s].emplace_back();
      F0Pdf& pdf = states_[s].back();
      pdf.pairs.resize(dimension);
      if (gtd) {
        std::vector<float> values(2 * dimension + 1);
        if (file->SafeRead(values.data(), 2 * dimension + 1) !=
            2 * dimension + 1) {
          return false;
        }
        for (int32 d = 0; d < dimension; ++d) {
          pdf.pairs[d] = {values[d], values[dimension + d]};
        }
        // A low weight means voiced here, the reverse of the multi-space layout: 0.5 is voiced,
        // 0.7 is not. voiced_weight keeps its default of 0.
        pdf.voiced = values[2 * dimension] <= 0.5f;
        continue;
      }
      for (int32 d = 0; d < dimension; ++d) {
        float values[4];
        if (file->SafeRead(values, 4) != 4) return false;
        const double w1 = values[2];
        const double w2 = values[3];
        // Written as a negated conjunction so that NaN weights fail too. Weights 0.6 and 0.395 add
        // up to 0.995 and pass; 0.6 and 0.3 do not; -0.1 and 1.1 fail on the sign despite their
        // sum.
        if (!(w1 >= 0.0 && w2 >= 0.0 && w1 + w2 >= 0.99 && w1 + w2 <= 1.01)) {
          return false;
        }
        pdf.pairs[d] = {values[0], values[1]};
        // Dimension 0 alone decides the voicing of the PDF; the weights of the others are checked
        // but not kept. An even split of 0.5 and 0.5 counts as unvoiced.
        if (d == 0) {
          pdf.voiced = values[2] > 0.5f;
          pdf.voiced_weight = values[2];
        }
      }
    }
  }
  return true;
}

bool StandardF0PdfPool::Save(tts::FileResource* file, int32 num_states,
                             bool gtd) const {
  if (num_states < 0 || num_states > this->num_states()) return false;
  // Refused before the header is written, because Load takes a GTD record only with dimension 3.
  if (gtd && dimension_ != 3) return false;
  if (!stored_form::WriteValue(file, dimension_)) return false;
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteValue(file, num_pdfs(s))) return false;
  }
  for (int32 s = 0; s < num_states; ++s) {
    for (const F0Pdf& pdf : states_[s]) {
      if (static_cast<int32>(pdf.pairs.size()) != dimension_) return false;
      if (gtd) {
        // Means, variances, then the weight the reader takes as voiced when
        // it is at most 0.5.
        std::vector<float> values;
        for (const auto& pair : pdf.pairs) values.push_back(pair.first);
        for (const auto& pair : pdf.pairs) values.push_back(pair.second);
        values.push_back(pdf.voiced ? 0.0f : 1.0f);
        if (!WriteFloats(file, values)) return false;
        continue;
      }
      // Only the decision is stored, not voiced_weight: a PDF loaded with weight 0.6 is saved as 1
      // and 0. The pair is repeated in each dimension because the reader checks the weights there.
      const float w1 = pdf.voiced ? 1.0f : 0.0f;
      for (int32 d = 0; d < dimension_; ++d) {
        const std::vector<float> values = {pdf.pairs[d].first,
                                           pdf.pairs[d].second, w1, 1.0f - w1};
        if (!WriteFloats(file, values)) return false;
      }
    }
  }
  return true;
}

bool StandardF0PdfPool::Equals(const StandardF0PdfPool& other,
                               float tolerance) const {
  if (dimension_ != other.dimension_ || num_states() != other.num_states()) {
    return false;
  }
  for (int32 s = 0; s < num_states(); ++s) {
    if (states_[s].size() != other.states_[s].size()) return false;
    for (size_t j = 0; j < states_[s].size(); ++j) {
      const F0Pdf& a = states_[s][j];
      const F0Pdf& b = other.states_[s][j];
      // The voicing must match exactly, whereas voiced_weight is ignored; a pool therefore equals
      // its saved and reloaded copy although the weights were rounded to 0 or 1.
      if (a.voiced != b.voiced || !PairsEqual(a.pairs, b.pairs, tolerance)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
