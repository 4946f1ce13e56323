// The PDF pools of the lossless binary voices: the numbers of the standard
// pools as one block of (mean, variance) float pairs per state, used in
// place when the voice file is held in memory. The log-F0 pool adds one
// voicing bit per PDF, which the quantized voices' log-F0 pools share.
//
// Binary pool record (little-endian), S states given by the caller:
//   D (uint16), S PDF counts (uint16), then per state, PDF and dimension a
//   float mean and a float variance: 2 + 2S + 8 D (sum of counts) bytes.
// Binary log-F0 record: the pool record, zero bytes up to a multiple of 4
// (2 when S is even), then the voicing record: word count (uint32), bit
// count (uint32) and the words (uint32; bit i is bit i mod 32 of word
// i / 32). PDF j of state s owns bit offsets[s] + j, the offsets being the
// running sums of the counts (16-bit: fewer than 65536 PDFs before the last
// state).
//
// Every count read from a file is checked against the bytes left before it
// sizes or addresses anything.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_BINARY_PDF_POOL_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_BINARY_PDF_POOL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class BinaryPdfPool {
 public:
  BinaryPdfPool() = default;
  ~BinaryPdfPool() = default;
  BinaryPdfPool(const BinaryPdfPool&) = delete;
  BinaryPdfPool& operator=(const BinaryPdfPool&) = delete;

  // Reads a pool record (in place from an in-memory resource, which must
  // then outlive the pool). False for more than 65535 states or a short or
  // inconsistent record.
  bool Load(tts::FileResource* file, int32 num_states);
  // Writes the pool record; false at the first failed write.
  bool Save(tts::FileResource* file, int32 num_states) const;
  // Fills the pool (owned) from a standard pool; false when a count or the
  // dimension does not fit 16 bits.
  bool CopyFrom(const StandardPdfPool& pool);
  // Bytes of the pool record.
  uint32 EncodedSize() const;

  uint16 dimension() const { return dimension_; }
  uint16 num_states() const { return num_states_; }
  bool owns_data() const { return owns_data_; }
  uint16 num_pdfs(int32 state) const;
  std::vector<int32> PdfCounts() const;
  // Copies PDF `index` of `state`; false when either is outside the pool.
  bool GetPdf(int32 state, int32 index, Pdf* pdf) const;
  // Same ownership, dimension, states and counts, values within tolerance.
  bool Equals(const BinaryPdfPool& other, float tolerance) const;

 protected:
  bool Fill(uint16 dimension, const std::vector<uint16>& counts,
            const std::vector<std::vector<float>>& blocks);

 private:
  void Reset();

  bool owns_data_ = true;
  uint16 dimension_ = 0;
  uint16 num_states_ = 0;
  // Per state: its float pairs (owned below, or in the loaded bytes); read
  // with memcpy, as loaded bytes need not be aligned.
  std::vector<const char*> blocks_;
  const char* counts_ = nullptr;
  std::vector<uint16> owned_counts_;
  std::vector<std::vector<float>> owned_blocks_;
};

class VoicingStorage {
 public:
  // Offsets from the counts and one bit per PDF, set for voiced PDFs.
  bool Build(const StandardF0PdfPool& pool, const std::vector<uint16>& counts,
             uint16 num_states);
  // Derives the offsets from the counts; false when they overflow 16 bits.
  bool SetOffsets(const std::vector<uint16>& counts);
  // Voicing record I/O; in place from an in-memory resource.
  bool Load(tts::FileResource* file);
  bool Save(tts::FileResource* file) const;
  uint32 EncodedSize() const { return bits_.SerializedSize(); }
  // Same bits, counts and ownership; logs "Voicing differs!" otherwise.
  bool Equals(const VoicingStorage& other) const;
  // False for a PDF outside the bits.
  bool IsVoiced(int32 state, int32 index) const;

  const BitVector& bits() const { return bits_; }
  const std::vector<uint16>& offsets() const { return offsets_; }

 private:
  std::vector<uint16> offsets_;
  BitVector bits_;
};

class BinaryF0PdfPool : public BinaryPdfPool {
 public:
  // Pool record, padding, voicing record; the voicing must cover every PDF.
  bool Load(tts::FileResource* file, int32 num_states);
  bool Save(tts::FileResource* file, int32 num_states) const;
  uint32 EncodedSize() const;
  bool CopyFrom(const StandardF0PdfPool& pool);
  bool Equals(const BinaryF0PdfPool& other, float tolerance) const;
  // The pairs and the voicing of a PDF; `voiced` may be null.
  bool GetPdf(int32 state, int32 index, Pdf* pdf, bool* voiced) const;
  bool IsVoiced(int32 state, int32 index) const {
    return voicing_.IsVoiced(state, index);
  }
  const VoicingStorage& voicing() const { return voicing_; }

 private:
  VoicingStorage voicing_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_BINARY_PDF_POOL_H_
