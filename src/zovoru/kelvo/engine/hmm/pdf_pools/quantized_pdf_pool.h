// The PDF pools of the quantized voices: every PDF dimension is one code
// that indexes two per-dimension codebooks, one of means and one of
// variances. A 16-bit code spends its high byte on the mean (256 entries)
// and its low byte on the variance (256 entries); an 8-bit code its high 5
// bits on the mean (32 entries) and its low 3 bits on the variance (8).
// Every code therefore decodes to an existing codebook entry.
//
// Quantized pool record (little-endian), S states given by the caller:
//   D (uint16), S PDF counts (uint16), every code of every PDF of every
//   state (PDF-major, sizeof(T) bytes each), zero bytes up to a multiple of
//   4, then the codebooks: D x M mean floats (dimension-major), then D x V
//   variance floats.
// Quantized log-F0 record: the pool record, then the voicing record of the
// binary pools.
//
// Every count read from a file is checked against the bytes left before it
// sizes or addresses anything. A pool read from an in-memory resource keeps
// pointers into it.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_QUANTIZED_PDF_POOL_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_QUANTIZED_PDF_POOL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/binary_pdf_pool.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Code layout of a code type.
template <typename T>
struct QuantizedCodeTraits;
template <>
struct QuantizedCodeTraits<uint16> {
  static constexpr int kMeanShift = 8;
  static constexpr int kMeanEntries = 256;
  static constexpr int kVarianceEntries = 256;
};
template <>
struct QuantizedCodeTraits<uint8> {
  static constexpr int kMeanShift = 3;
  static constexpr int kMeanEntries = 32;
  static constexpr int kVarianceEntries = 8;
};

template <typename T>
class QuantizedPdfPool {
 public:
  using Code = QuantizedCodeTraits<T>;
  static constexpr int kMeanEntries = Code::kMeanEntries;
  static constexpr int kVarianceEntries = Code::kVarianceEntries;

  QuantizedPdfPool() = default;
  QuantizedPdfPool(const QuantizedPdfPool&) = delete;
  QuantizedPdfPool& operator=(const QuantizedPdfPool&) = delete;

  // Reads a pool record with `num_states` states (in place from an
  // in-memory resource, which must then outlive the pool). False for more
  // than 65535 states or a short record.
  bool Load(tts::FileResource* file, int32 num_states);
  // Writes the pool record; false at the first failed write.
  bool Save(tts::FileResource* file, int32 num_states) const;
  // Bytes of the pool record.
  uint32 EncodedSize() const;

  // Fills the pool (owned) from codes (per state, PDF-major) and the
  // codebooks (D x M means, D x V variances). False when a size disagrees.
  bool Fill(uint16 dimension, const std::vector<std::vector<T>>& codes,
            const std::vector<float>& means,
            const std::vector<float>& variances);
  // Quantizes a standard pool: per dimension, codebooks of the means and of
  // the variances by the scalar quantizer, codes of the nearest entries.
  bool Quantize(const StandardPdfPool& pool);

  // Decodes PDF `index` of `state`; false when either is outside the pool.
  bool GetPdf(int32 state, int32 index, Pdf* pdf) const;
  // The code of dimension d of PDF `index` of `state` (unchecked).
  T code(int32 state, int32 index, int32 d) const;

  uint16 dimension() const { return dimension_; }
  uint16 num_states() const { return num_states_; }
  bool owns_data() const { return owns_data_; }
  uint16 num_pdfs(int32 state) const;
  std::vector<int32> PdfCounts() const;
  float mean_entry(int32 d, int32 i) const;
  float variance_entry(int32 d, int32 i) const;
  // Same ownership, dimension, states, counts and codes, codebooks within
  // tolerance; logs the first difference (but for codes).
  bool Equals(const QuantizedPdfPool& other, float tolerance) const;

 private:
  void Reset();
  uint32 IndexSize() const;

  bool owns_data_ = true;
  uint16 dimension_ = 0;
  uint16 num_states_ = 0;
  const char* counts_ = nullptr;
  std::vector<const char*> codes_;
  // D x (M + V) floats: the means, then the variances.
  const char* codebooks_ = nullptr;
  std::vector<uint16> owned_counts_;
  std::vector<std::vector<T>> owned_codes_;
  std::vector<float> owned_codebooks_;
};

template <typename T>
class QuantizedF0PdfPool : public QuantizedPdfPool<T> {
 public:
  // Pool record, then the voicing record, which must cover every PDF.
  bool Load(tts::FileResource* file, int32 num_states);
  bool Save(tts::FileResource* file, int32 num_states) const;
  uint32 EncodedSize() const;
  // Quantizes the pairs and keeps the voiced flags.
  bool Quantize(const StandardF0PdfPool& pool);
  bool Equals(const QuantizedF0PdfPool& other, float tolerance) const;
  // The decoded pairs and the voicing of a PDF; `voiced` may be null.
  bool GetPdf(int32 state, int32 index, Pdf* pdf, bool* voiced) const;
  bool IsVoiced(int32 state, int32 index) const {
    return voicing_.IsVoiced(state, index);
  }
  const VoicingStorage& voicing() const { return voicing_; }

 private:
  VoicingStorage voicing_;
};

extern template class QuantizedPdfPool<uint16>;
extern template class QuantizedPdfPool<uint8>;
extern template class QuantizedF0PdfPool<uint16>;
extern template class QuantizedF0PdfPool<uint8>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_QUANTIZED_PDF_POOL_H_
