/*
 * Stores PDFs as small integer codes plus per-dimension codebooks, and converts between that form,
 * float pools and a byte record. Fill and a successful Load leave counts_, codes_ and codebooks_
 * pointing either at vectors the pool owns or into a memory resource; the lookups and Save read
 * through these pointers, so they work the same for both. Quantize builds the codebooks and codes
 * from a float pool and hands them to Fill. The F0 pool runs each step on the base pool first and
 * then on its voicing data, which is set up from the PDF counts of that base pool.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/quantized_pdf_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/scalar_quantizer.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using stored_form::HasBytes;
using stored_form::ReadValue;

// Index i counts floats, not bytes. The copy through memcpy is needed because the bytes may lie
// inside a memory resource, where nothing here guarantees float alignment.
float FloatAt(const char* bytes, size_t i) {
  float value;
  std::memcpy(&value, bytes + 4 * i, 4);
  return value;
}

// Codebook of `k` entries for `values`: the distinct values themselves when
// they fit (exact), else the scalar quantizer's codewords; unused entries
// repeat the last one.
std::vector<float> Codebook(std::vector<float> values, uint32 k) {
  // Sorting serves both branches: unique drops only adjacent repeats, and the quantizer seeds its
  // codewords by position, so sorted input spreads them over the value range. Each distinct value
  // then weighs the same, however many PDFs share it.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<float> codebook;
  if (values.size() <= k) {
    codebook = values;
  } else {
    ScalarQuantizer::Quantize(values, k, 100, &codebook, false, 1e-6f);
  }
  // Fixes the size at k, which Fill insists on. With k = 8, the values 0.5, 0.2, 0.5 give 0.2
  // followed by seven times 0.5; FindNearest returns the first match, so the repeats get no codes.
  // Without any values the book is k zeros.
  codebook.resize(k, codebook.empty() ? 0.0f : codebook.back());
  return codebook;
}

}  // namespace

// Drops the pointers together with the vectors they may point into, so that no pointer outlives
// its storage.
template <typename T>
void QuantizedPdfPool<T>::Reset() {
  owns_data_ = true;
  dimension_ = 0;
  num_states_ = 0;
  counts_ = nullptr;
  codes_.clear();
  codebooks_ = nullptr;
  owned_counts_.clear();
  owned_codes_.clear();
  owned_codebooks_.clear();
}

// A state out of range counts as having no PDFs. GetPdf relies on this for its check of the state,
// since no index is below 0 and at least 0 at once.
template <typename T>
uint16 QuantizedPdfPool<T>::num_pdfs(int32 state) const {
  if (state < 0 || state >= num_states_) return 0;
  uint16 count;
  std::memcpy(&count, counts_ + 2 * state, 2);
  return count;
}

template <typename T>
std::vector<int32> QuantizedPdfPool<T>::PdfCounts() const {
  std::vector<int32> counts;
  for (int32 s = 0; s < num_states_; ++s) counts.push_back(num_pdfs(s));
  return counts;
}

// Codes of a state are stored PDF after PDF. With dimension 3, index 1 and d 2 the code is element
// 1 * 3 + 2 = 5, which starts at byte 10 for 16-bit codes. The caller must keep all three
// arguments in range.
template <typename T>
T QuantizedPdfPool<T>::code(int32 state, int32 index, int32 d) const {
  T value;
  std::memcpy(
      &value,
      codes_[state] + sizeof(T) * (static_cast<size_t>(index) * dimension_ + d),
      sizeof(T));
  return value;
}

template <typename T>
float QuantizedPdfPool<T>::mean_entry(int32 d, int32 i) const {
  return FloatAt(codebooks_, static_cast<size_t>(d) * kMeanEntries + i);
}

// The variance books start after the mean books of all dimensions. For 16-bit codes and dimension
// 3, entry 4 of d = 1 is float 3 * 256 + 1 * 256 + 4 = 1028.
template <typename T>
float QuantizedPdfPool<T>::variance_entry(int32 d, int32 i) const {
  return FloatAt(codebooks_, static_cast<size_t>(dimension_) * kMeanEntries +
                                 static_cast<size_t>(d) * kVarianceEntries + i);
}

template <typename T>
bool QuantizedPdfPool<T>::GetPdf(int32 state, int32 index, Pdf* pdf) const {
  if (index < 0 || index >= num_pdfs(state)) return false;
  pdf->resize(dimension_);
  for (int32 d = 0; d < dimension_; ++d) {
    // The high bits pick the mean and the low bits the variance. The 8-bit code 43 gives mean
    // entry 43 >> 3 = 5 and variance entry 43 & 7 = 3. T is unsigned, so the shift brings in no
    // sign bits, and the mask works because kVarianceEntries is a power of two.
    const T c = code(state, index, d);
    (*pdf)[d] = {mean_entry(d, c >> Code::kMeanShift),
                 variance_entry(d, c & (kVarianceEntries - 1))};
  }
  return true;
}

// Size of the part before the padding: dimension, counts and codes. Three states with 4 PDFs in
// all, dimension 3 and 16-bit codes take 2 + 6 + 24 = 32 bytes. Load works out the same sum from
// the counts it reads, so the two must change together.
template <typename T>
uint32 QuantizedPdfPool<T>::IndexSize() const {
  uint64 total = 0;
  for (int32 s = 0; s < num_states_; ++s) total += num_pdfs(s);
  return static_cast<uint32>(2 + 2 * static_cast<uint64>(num_states_) +
                             sizeof(T) * dimension_ * total);
}

template <typename T>
uint32 QuantizedPdfPool<T>::EncodedSize() const {
  const uint32 index = IndexSize();
  return index + stored_form::PaddingTo4(index) +
         4u * dimension_ * (kMeanEntries + kVarianceEntries);
}

template <typename T>
bool QuantizedPdfPool<T>::Load(tts::FileResource* file, int32 num_states) {
  // Starting from an empty pool means that the early returns below leave no data of a previous
  // load behind.
  Reset();
  // The upper limit is what num_states_ can hold as a uint16.
  if (num_states < 0 || num_states > 0xFFFF) {
    KELVO_LOG_ERROR("Invalid number of states for a quantized pool: %d",
                    num_states);
    return false;
  }
  uint16 dimension = 0;
  if (!ReadValue(file, &dimension)) return false;
  // Checked before the branch, because the memory path reads the counts straight from the resource
  // and the other path sizes a vector by num_states.
  if (!HasBytes(file, 2ull * num_states, "quantized PDF counts")) return false;
  const uint64 codebook_floats =
      static_cast<uint64>(dimension) * (kMeanEntries + kVarianceEntries);
  if (file->IsMemoryResource()) {
    const char* counts = file->Data();
    file->Seek(1, 2 * static_cast<int64>(num_states));
    // The sum is 64 bits wide so that the size check cannot wrap: 65535 states of 65535 PDFs with
    // 65535 two-byte codes stay below 2^49 bytes.
    uint64 total = 0;
    for (int32 s = 0; s < num_states; ++s) {
      uint16 count;
      std::memcpy(&count, counts + 2 * s, 2);
      total += count;
    }
    const uint64 index = 2 + 2ull * num_states + sizeof(T) * dimension * total;
    if (!HasBytes(file, sizeof(T) * dimension * total, "quantized PDF codes")) {
      return false;
    }
    // These members must be set before the loop over the states, because num_pdfs reads
    // num_states_ and counts_ to tell how far each state's codes reach.
    owns_data_ = false;
    dimension_ = dimension;
    num_states_ = static_cast<uint16>(num_states);
    counts_ = counts;
    codes_.resize(num_states);
    for (int32 s = 0; s < num_states; ++s) {
      codes_[s] = file->Data();
      file->Seek(1, static_cast<int64>(sizeof(T)) * dimension * num_pdfs(s));
    }
    if (!stored_form::Skip(file, stored_form::PaddingTo4(index),
                           "quantized pool padding") ||
        !HasBytes(file, 4 * codebook_floats, "quantized codebooks")) {
      // The members already describe the new pool at this point, so a failure has to clear them
      // again.
      Reset();
      return false;
    }
    codebooks_ = file->Data();
    file->Seek(1, static_cast<int64>(4 * codebook_floats));
    return true;
  }
  // Without a memory resource everything is read into locals first and moved to the members at the
  // end, so a short record leaves the pool empty.
  std::vector<uint16> counts(num_states);
  uint64 total = 0;
  for (int32 s = 0; s < num_states; ++s) {
    if (!ReadValue(file, &counts[s])) return false;
    total += counts[s];
  }
  // The counts come from the file, so their total is compared with the bytes left before any
  // vector of codes is sized by it.
  if (!HasBytes(file, sizeof(T) * dimension * total, "quantized PDF codes")) {
    return false;
  }
  std::vector<std::vector<T>> codes(num_states);
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::ReadValues(
            file, static_cast<uint64>(dimension) * counts[s], &codes[s])) {
      return false;
    }
  }
  // The padding depends on the bytes before it: an index of 46 bytes is followed by 2, one of 32
  // by none.
  const uint64 index = 2 + 2ull * num_states + sizeof(T) * dimension * total;
  std::vector<float> codebooks;
  if (!stored_form::Skip(file, stored_form::PaddingTo4(index),
                         "quantized pool padding") ||
      !HasBytes(file, 4 * codebook_floats, "quantized codebooks") ||
      !stored_form::ReadValues(file, codebook_floats, &codebooks)) {
    return false;
  }
  owned_counts_ = counts;
  owned_codes_ = std::move(codes);
  owned_codebooks_ = std::move(codebooks);
  dimension_ = dimension;
  num_states_ = static_cast<uint16>(num_states);
  // The pointers are taken from the member vectors once these have their final contents; pointers
  // into the locals would dangle after the return.
  counts_ = reinterpret_cast<const char*>(owned_counts_.data());
  for (const auto& block : owned_codes_) {
    codes_.push_back(reinterpret_cast<const char*>(block.data()));
  }
  codebooks_ = reinterpret_cast<const char*>(owned_codebooks_.data());
  return true;
}

template <typename T>
bool QuantizedPdfPool<T>::Fill(uint16 dimension,
                               const std::vector<std::vector<T>>& codes,
                               const std::vector<float>& means,
                               const std::vector<float>& variances) {
  // All checks come before Reset, so refused input leaves the pool as it was.
  if (codes.size() > 0xFFFF ||
      means.size() != static_cast<size_t>(dimension) * kMeanEntries ||
      variances.size() != static_cast<size_t>(dimension) * kVarianceEntries) {
    return false;
  }
  std::vector<uint16> counts;
  for (const auto& state : codes) {
    // The case of dimension 0 is split off to avoid a remainder by zero; such a pool may have
    // states, but they must be empty. Otherwise a state must hold whole PDFs: 7 codes with
    // dimension 3 are refused.
    if (dimension == 0 ? !state.empty() : state.size() % dimension != 0) {
      return false;
    }
    const size_t count = dimension == 0 ? 0 : state.size() / dimension;
    if (count > 0xFFFF) return false;
    counts.push_back(static_cast<uint16>(count));
  }
  Reset();
  dimension_ = dimension;
  num_states_ = static_cast<uint16>(codes.size());
  owned_counts_ = counts;
  owned_codes_ = codes;
  owned_codebooks_ = means;
  owned_codebooks_.insert(owned_codebooks_.end(), variances.begin(),
                          variances.end());
  counts_ = reinterpret_cast<const char*>(owned_counts_.data());
  for (const auto& block : owned_codes_) {
    codes_.push_back(reinterpret_cast<const char*>(block.data()));
  }
  codebooks_ = reinterpret_cast<const char*>(owned_codebooks_.data());
  return true;
}

// Works in two passes: the first collects the values of each dimension over all states and builds
// its two books, the second picks a code for each value. The pool itself changes only in the
// closing call of Fill, so a PDF of the wrong size is refused without touching it.
template <typename T>
bool QuantizedPdfPool<T>::Quantize(const StandardPdfPool& pool) {
  const int32 dimension = pool.dimension();
  // Must come before the vectors below, whose size a negative dimension would turn into a huge
  // number.
  if (dimension < 0 || dimension > 0xFFFF) return false;
  std::vector<float> means, variances;
  std::vector<std::vector<float>> mean_books(dimension),
      variance_books(dimension);
  for (int32 d = 0; d < dimension; ++d) {
    std::vector<float> m, v;
    for (int32 s = 0; s < pool.num_states(); ++s) {
      for (int32 j = 0; j < pool.num_pdfs(s); ++j) {
        const Pdf& pdf = pool.pdf(s, j);
        if (static_cast<int32>(pdf.size()) != dimension) return false;
        m.push_back(pdf[d].first);
        v.push_back(pdf[d].second);
      }
    }
    mean_books[d] = Codebook(m, kMeanEntries);
    variance_books[d] = Codebook(v, kVarianceEntries);
    means.insert(means.end(), mean_books[d].begin(), mean_books[d].end());
    variances.insert(variances.end(), variance_books[d].begin(),
                     variance_books[d].end());
  }
  std::vector<std::vector<T>> codes(pool.num_states());
  for (int32 s = 0; s < pool.num_states(); ++s) {
    for (int32 j = 0; j < pool.num_pdfs(s); ++j) {
      const Pdf& pdf = pool.pdf(s, j);
      for (int32 d = 0; d < dimension; ++d) {
        float nearest;
        // The books have their full size here, so the index found is within 0 to kMeanEntries - 1,
        // or the same for variances, and not the -1 of an empty book.
        const int m =
            ScalarQuantizer::FindNearest(mean_books[d], &nearest, pdf[d].first);
        const int v = ScalarQuantizer::FindNearest(variance_books[d], &nearest,
                                                   pdf[d].second);
        // Packs what GetPdf unpacks: with 16-bit codes, mean entry 26 and variance entry 7 give 26
        // * 256 + 7 = 6663.
        codes[s].push_back(static_cast<T>((m << Code::kMeanShift) |
                                          (v & (kVarianceEntries - 1))));
      }
    }
  }
  return Fill(static_cast<uint16>(dimension), codes, means, variances);
}

template <typename T>
bool QuantizedPdfPool<T>::Save(tts::FileResource* file,
                               int32 num_states) const {
  // The record does not contain the number of states, so the caller passes the number it will
  // later give to Load, and it has to agree with the pool.
  if (num_states != num_states_) return false;
  if (!stored_form::WriteValue(file, dimension_)) return false;
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteValue(file, num_pdfs(s))) return false;
  }
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteAll(file, codes_[s], sizeof(T),
                               static_cast<int64>(dimension_) * num_pdfs(s))) {
      return false;
    }
  }
  // Brings the codebooks to a multiple of 4 from the start of the record. Load skips the same
  // number of bytes.
  const uint8 padding[4] = {0, 0, 0, 0};
  if (!stored_form::WriteAll(file, padding, 1,
                             stored_form::PaddingTo4(IndexSize())) ||
      !stored_form::WriteAll(
          file, codebooks_, 4,
          static_cast<int64>(dimension_) * (kMeanEntries + kVarianceEntries))) {
    return false;
  }
  LogInfo("[pdf pool]\tEncoded in %d bytes.", static_cast<int>(EncodedSize()));
  return true;
}

template <typename T>
bool QuantizedPdfPool<T>::Equals(const QuantizedPdfPool& other,
                                 float tolerance) const {
  if (owns_data_ != other.owns_data_) {
    KELVO_LOG_ERROR("Memory owner mismatch!");
    return false;
  }
  if (dimension_ != other.dimension_) {
    KELVO_LOG_ERROR("Dimensions mismatch: (this %d) vs (other %d)", dimension_,
                    other.dimension_);
    return false;
  }
  if (num_states_ != other.num_states_) {
    KELVO_LOG_ERROR("Number of states mismatch: (this %d) vs (other %d)",
                    num_states_, other.num_states_);
    return false;
  }
  for (int32 s = 0; s < num_states_; ++s) {
    if (num_pdfs(s) != other.num_pdfs(s)) {
      KELVO_LOG_ERROR(
          "Number of PDFs for state %d mismatch: (this %d) vs (other %d)", s,
          num_pdfs(s), other.num_pdfs(s));
      return false;
    }
    for (int32 j = 0; j < num_pdfs(s); ++j) {
      for (int32 d = 0; d < dimension_; ++d) {
        // Codes must match exactly, whatever the tolerance, since neighbouring codes can stand for
        // distant values.
        if (code(s, j, d) != other.code(s, j, d)) return false;
      }
    }
  }
  const size_t floats =
      static_cast<size_t>(dimension_) * (kMeanEntries + kVarianceEntries);
  // Runs over the means and then the variances as one array, so the id in the message counts
  // through both: with dimension 2 and 16-bit codes, id 512 is the first variance.
  for (size_t i = 0; i < floats; ++i) {
    const float a = FloatAt(codebooks_, i);
    const float b = FloatAt(other.codebooks_, i);
    if (std::fabs(a - b) > tolerance) {
      KELVO_LOG_ERROR(
          "Quantized PDF codebook (id %d) mismatch: (this %f) vs (other %f) "
          "[tolerance: %f]",
          static_cast<int>(i), a, b, tolerance);
      return false;
    }
  }
  return true;
}

// --- Quantized log F0

template <typename T>
bool QuantizedF0PdfPool<T>::Load(tts::FileResource* file, int32 num_states) {
  if (!QuantizedPdfPool<T>::Load(file, num_states)) return false;
  std::vector<uint16> counts;
  uint32 total = 0;
  for (int32 s = 0; s < num_states; ++s) {
    counts.push_back(this->num_pdfs(s));
    total += this->num_pdfs(s);
  }
  // The offsets are set from the counts just loaded before the voicing record is read. More flags
  // than PDFs are accepted, fewer are not.
  if (!voicing_.SetOffsets(counts) || !voicing_.Load(file)) return false;
  if (voicing_.bits().size() < total) {
    KELVO_LOG_ERROR("Voicing of %u PDFs for a pool of %u",
                    voicing_.bits().size(), total);
    return false;
  }
  return true;
}

template <typename T>
bool QuantizedF0PdfPool<T>::Save(tts::FileResource* file,
                                 int32 num_states) const {
  if (!QuantizedPdfPool<T>::Save(file, num_states)) return false;
  // EncodedSize here is the one of this class, with the voicing included, while the base Save has
  // already logged the size of the pool record alone. The methods are not virtual, so each class
  // calls its own.
  LogInfo(
      "[pdf pool]\t(F0 pdf) Encoded in %d bytes (voicing and regular "
      "pool).",
      static_cast<int>(EncodedSize()));
  return voicing_.Save(file);
}

template <typename T>
uint32 QuantizedF0PdfPool<T>::EncodedSize() const {
  return QuantizedPdfPool<T>::EncodedSize() + voicing_.EncodedSize();
}

template <typename T>
bool QuantizedF0PdfPool<T>::Quantize(const StandardF0PdfPool& pool) {
  // The base class quantizes plain pairs, so they are copied out of the F0 pool in the same state
  // and PDF order. The voicing is then built for the same positions.
  StandardPdfPool pairs;
  pairs.set_dimension(pool.dimension());
  pairs.mutable_states()->resize(pool.num_states());
  for (int32 s = 0; s < pool.num_states(); ++s) {
    for (int32 j = 0; j < pool.num_pdfs(s); ++j) {
      (*pairs.mutable_states())[s].push_back(pool.pdf(s, j).pairs);
    }
  }
  if (!QuantizedPdfPool<T>::Quantize(pairs)) return false;
  std::vector<uint16> counts;
  for (int32 s = 0; s < this->num_states(); ++s) {
    counts.push_back(this->num_pdfs(s));
  }
  return voicing_.Build(pool, counts, this->num_states());
}

template <typename T>
bool QuantizedF0PdfPool<T>::Equals(const QuantizedF0PdfPool& other,
                                   float tolerance) const {
  return QuantizedPdfPool<T>::Equals(other, tolerance) &&
         voicing_.Equals(other.voicing_);
}

// The base call checks state and index, so the voicing is asked only about PDFs that exist. This
// overload hides the three-argument GetPdf of the base class, which needs a qualified call on an
// F0 pool.
template <typename T>
bool QuantizedF0PdfPool<T>::GetPdf(int32 state, int32 index, Pdf* pdf,
                                   bool* voiced) const {
  if (!QuantizedPdfPool<T>::GetPdf(state, index, pdf)) return false;
  if (voiced != nullptr) *voiced = voicing_.IsVoiced(state, index);
  return true;
}

// The template bodies are in this source file and the header declares these instances extern.
// Another code type needs its QuantizedCodeTraits, an extern declaration and an instance here.
template class QuantizedPdfPool<uint16>;
template class QuantizedPdfPool<uint8>;
template class QuantizedF0PdfPool<uint16>;
template class QuantizedF0PdfPool<uint8>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
