/*
 * Stores PDF pools in a compact form: a 16-bit dimension, a 16-bit PDF count for each state, then
 * the float pairs state by state. Reads go through counts_ and blocks_, which point either into
 * the memory of the loaded file or into vectors the pool owns, so lookup code is the same for
 * both. The F0 pool adds one voicing bit for each PDF, addressed by per-state offsets that are
 * rebuilt from the counts. The number of states is not stored, so Load has to be told it.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/binary_pdf_pool.h"

#include <cmath>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using stored_form::HasBytes;
using stored_form::ReadValue;

// Copies the bytes because a mapped block need not be aligned for floats: with 2 states the first
// one starts 6 bytes into the pool.
float FloatAt(const char* bytes, size_t i) {
  float value;
  std::memcpy(&value, bytes + 4 * i, 4);
  return value;
}

}  // namespace

void BinaryPdfPool::Reset() {
  owns_data_ = true;
  dimension_ = 0;
  num_states_ = 0;
  blocks_.clear();
  counts_ = nullptr;
  owned_counts_.clear();
  owned_blocks_.clear();
}

// An unknown state has 0 PDFs, so the index check in GetPdf rejects bad states as well.
uint16 BinaryPdfPool::num_pdfs(int32 state) const {
  if (state < 0 || state >= num_states_) return 0;
  uint16 count;
  std::memcpy(&count, counts_ + 2 * state, 2);
  return count;
}

std::vector<int32> BinaryPdfPool::PdfCounts() const {
  std::vector<int32> counts;
  for (int32 s = 0; s < num_states_; ++s) counts.push_back(num_pdfs(s));
  return counts;
}

bool BinaryPdfPool::GetPdf(int32 state, int32 index, Pdf* pdf) const {
  if (index < 0 || index >= num_pdfs(state)) return false;
  pdf->resize(dimension_);
  const char* block = blocks_[state];
  // Counted in floats, two for each dimension: PDF 3 of dimension 2 starts at 12, and its second
  // pair is at 14 and 15.
  const size_t base = 2 * static_cast<size_t>(index) * dimension_;
  for (int d = 0; d < dimension_; ++d) {
    (*pdf)[d] = {FloatAt(block, base + 2 * d),
                 FloatAt(block, base + 2 * d + 1)};
  }
  return true;
}

uint32 BinaryPdfPool::EncodedSize() const {
  uint64 total = 0;
  for (int32 s = 0; s < num_states_; ++s) total += num_pdfs(s);
  // For 3 states, dimension 2 and 10 PDFs this is 2 + 6 + 160 = 168 bytes.
  return static_cast<uint32>(2 + 2 * num_states_ + 8 * dimension_ * total);
}

// Starts from Reset and fills the members for good after the size checks, so a failed load leaves
// an empty pool.
bool BinaryPdfPool::Load(tts::FileResource* file, int32 num_states) {
  Reset();
  if (num_states < 0 || num_states > 0xFFFF) {
    KELVO_LOG_ERROR("Invalid number of states for a binary pool: %d",
                    num_states);
    return false;
  }
  uint16 dimension = 0;
  if (!ReadValue(file, &dimension)) return false;
  if (!HasBytes(file, 2ull * num_states, "binary PDF counts")) return false;
  if (file->IsMemoryResource()) {
    // Nothing is copied on this path: counts_ and blocks_ point into the file's memory, which has
    // to outlive the pool's use.
    owns_data_ = false;
    dimension_ = dimension;
    // Data() is taken before each Seek because it gives the current read position.
    const char* counts = file->Data();
    file->Seek(1, 2 * static_cast<int64>(num_states));
    uint64 total = 0;
    for (int32 s = 0; s < num_states; ++s) {
      uint16 count;
      std::memcpy(&count, counts + 2 * s, 2);
      total += count;
    }
    if (!HasBytes(file, 8ull * dimension * total, "binary PDFs")) {
      Reset();
      return false;
    }
    // These two must be set before the loop below, since num_pdfs reads them to find where the
    // next block starts.
    counts_ = counts;
    num_states_ = static_cast<uint16>(num_states);
    blocks_.resize(num_states);
    for (int32 s = 0; s < num_states; ++s) {
      blocks_[s] = file->Data();
      file->Seek(1, 8 * static_cast<int64>(dimension) * num_pdfs(s));
    }
    return true;
  }
  std::vector<uint16> counts(num_states);
  uint64 total = 0;
  for (int32 s = 0; s < num_states; ++s) {
    if (!ReadValue(file, &counts[s])) return false;
    total += counts[s];
  }
  // The total is checked before the blocks are read, so a damaged count is refused before memory
  // is taken for it.
  if (!HasBytes(file, 8ull * dimension * total, "binary PDFs")) return false;
  std::vector<std::vector<float>> blocks(num_states);
  for (int32 s = 0; s < num_states; ++s) {
    const uint64 values = 2 * static_cast<uint64>(dimension) * counts[s];
    if (!stored_form::ReadValues(file, values, &blocks[s])) return false;
  }
  return Fill(dimension, counts, blocks);
}

// Reset runs first, so the arguments must not be this pool's own vectors. Block s has to hold 2 *
// dimension * counts[s] floats, as the readers rely on the counts alone. The pointers look into
// the owned vectors, which must not change afterwards without rebuilding them.
bool BinaryPdfPool::Fill(uint16 dimension, const std::vector<uint16>& counts,
                         const std::vector<std::vector<float>>& blocks) {
  Reset();
  if (counts.size() > 0xFFFF) return false;
  dimension_ = dimension;
  num_states_ = static_cast<uint16>(counts.size());
  owned_counts_ = counts;
  owned_blocks_ = blocks;
  counts_ = reinterpret_cast<const char*>(owned_counts_.data());
  for (const auto& block : owned_blocks_) {
    blocks_.push_back(reinterpret_cast<const char*>(block.data()));
  }
  return true;
}

bool BinaryPdfPool::Save(tts::FileResource* file, int32 num_states) const {
  if (num_states != num_states_) return false;
  if (!stored_form::WriteValue(file, dimension_)) return false;
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteValue(file, num_pdfs(s))) return false;
  }
  for (int32 s = 0; s < num_states; ++s) {
    if (!stored_form::WriteAll(file, blocks_[s], 8,
                               static_cast<int64>(dimension_) * num_pdfs(s))) {
      return false;
    }
  }
  return true;
}

// Works on local copies and calls Fill last, so a pool that does not fit the 16-bit fields or has
// a PDF of another size leaves this one unchanged.
bool BinaryPdfPool::CopyFrom(const StandardPdfPool& pool) {
  if (pool.dimension() < 0 || pool.dimension() > 0xFFFF ||
      pool.num_states() > 0xFFFF) {
    return false;
  }
  const int32 dimension = pool.dimension();
  std::vector<uint16> counts;
  std::vector<std::vector<float>> blocks;
  for (int32 s = 0; s < pool.num_states(); ++s) {
    if (pool.num_pdfs(s) > 0xFFFF) return false;
    counts.push_back(static_cast<uint16>(pool.num_pdfs(s)));
    std::vector<float> block;
    for (int32 j = 0; j < pool.num_pdfs(s); ++j) {
      const Pdf& pdf = pool.pdf(s, j);
      if (static_cast<int32>(pdf.size()) != dimension) return false;
      for (const auto& pair : pdf) {
        block.push_back(pair.first);
        block.push_back(pair.second);
      }
    }
    blocks.push_back(block);
  }
  return Fill(static_cast<uint16>(dimension), counts, blocks);
}

// A mapped pool and an owned one compare as different even with the same values.
bool BinaryPdfPool::Equals(const BinaryPdfPool& other, float tolerance) const {
  if (owns_data_ != other.owns_data_ || dimension_ != other.dimension_ ||
      num_states_ != other.num_states_) {
    return false;
  }
  for (int32 s = 0; s < num_states_; ++s) {
    if (num_pdfs(s) != other.num_pdfs(s)) return false;
    const size_t values = 2 * static_cast<size_t>(dimension_) * num_pdfs(s);
    for (size_t i = 0; i < values; ++i) {
      if (std::fabs(FloatAt(blocks_[s], i) - FloatAt(other.blocks_[s], i)) >
          tolerance) {
        return false;
      }
    }
  }
  return true;
}

// --- Voicing

bool VoicingStorage::SetOffsets(const std::vector<uint16>& counts) {
  // Each offset is the number of PDFs in the states before it: counts 3, 0, 2 give 0, 3, 3. The
  // limit applies to where a state starts, not where it ends, so 65535 and 10 are accepted while
  // 65535, 1 and 5 fail at the third state.
  offsets_.clear();
  uint32 running = 0;
  for (uint16 count : counts) {
    if (running > 0xFFFF) {
      KELVO_LOG_ERROR("Too many F0 PDFs for 16-bit voicing offsets");
      offsets_.clear();
      return false;
    }
    offsets_.push_back(static_cast<uint16>(running));
    running += count;
  }
  return true;
}

// The bits start out false, so a PDF that counts promises but the source pool lacks reads as
// unvoiced.
bool VoicingStorage::Build(const StandardF0PdfPool& pool,
                           const std::vector<uint16>& counts,
                           uint16 num_states) {
  if (counts.size() < num_states || !SetOffsets(counts)) return false;
  uint32 total = 0;
  for (uint16 s = 0; s < num_states; ++s) total += counts[s];
  bits_ = BitVector(total, false);
  for (uint16 s = 0; s < num_states; ++s) {
    for (int32 j = 0; j < counts[s] && j < pool.num_pdfs(s); ++j) {
      if (pool.pdf(s, j).voiced) bits_.Set(offsets_[s] + j);
    }
  }
  return true;
}

// Reads the bits alone; the offsets are not in the file and have to come from SetOffsets before
// IsVoiced can find a state.
bool VoicingStorage::Load(tts::FileResource* file) {
  return file->IsMemoryResource() ? bits_.Map(file) : bits_.Read(file);
}

bool VoicingStorage::Save(tts::FileResource* file) const {
  return bits_.Write(file);
}

bool VoicingStorage::Equals(const VoicingStorage& other) const {
  if (bits_ != other.bits_) {
    KELVO_LOG_ERROR("Voicing differs!");
    return false;
  }
  return true;
}

// The index is not checked against the state's own count. With counts 3, 0, 2, state 2 index 1 is
// bit 4, but state 0 index 3 would read bit 3, which belongs to state 2. Callers check the index
// first, as GetPdf of the F0 pool does.
bool VoicingStorage::IsVoiced(int32 state, int32 index) const {
  if (state < 0 || static_cast<size_t>(state) >= offsets_.size() || index < 0) {
    return false;
  }
  const uint32 bit = offsets_[state] + static_cast<uint32>(index);
  return bit < bits_.size() && bits_.Get(bit);
}

// --- Binary log F0

bool BinaryF0PdfPool::Load(tts::FileResource* file, int32 num_states) {
  // PDFs take multiples of 8 bytes, so the header alone decides the padding: 2 states make 6 bytes
  // and need 2 more, 3 states make 8 and need none. The pool is usable only when this returns
  // true, as the PDFs are in place before the voicing is read.
  if (!BinaryPdfPool::Load(file, num_states) ||
      !stored_form::Skip(file, stored_form::PaddingTo4(2 + 2 * num_states),
                         "binary F0 padding")) {
    return false;
  }
  std::vector<uint16> counts;
  uint32 total = 0;
  for (int32 s = 0; s < num_states; ++s) {
    counts.push_back(num_pdfs(s));
    total += num_pdfs(s);
  }
  if (!voicing_.SetOffsets(counts) || !voicing_.Load(file)) return false;
  // Surplus bits are accepted; too few would make the last PDFs read as unvoiced.
  if (voicing_.bits().size() < total) {
    KELVO_LOG_ERROR("Voicing of %u PDFs for a pool of %u",
                    voicing_.bits().size(), total);
    return false;
  }
  return true;
}

bool BinaryF0PdfPool::Save(tts::FileResource* file, int32 num_states) const {
  // Two bytes suffice because the header size is always even.
  const uint8 padding[2] = {0, 0};
  return BinaryPdfPool::Save(file, num_states) &&
         stored_form::WriteAll(file, padding, 1,
                               stored_form::PaddingTo4(2 + 2 * num_states)) &&
         voicing_.Save(file);
}

uint32 BinaryF0PdfPool::EncodedSize() const {
  return BinaryPdfPool::EncodedSize() +
         stored_form::PaddingTo4(2 + 2 * num_states()) + voicing_.EncodedSize();
}

bool BinaryF0PdfPool::CopyFrom(const StandardF0PdfPool& pool) {
  // Strips the voicing into a plain pool so that the base class can do the checks and the packing.
  // Build then takes its counts from the packed result, which keeps bits and PDFs in the same
  // order.
  StandardPdfPool pairs;
  pairs.set_dimension(pool.dimension());
  pairs.mutable_states()->resize(pool.num_states());
  for (int32 s = 0; s < pool.num_states(); ++s) {
    for (int32 j = 0; j < pool.num_pdfs(s); ++j) {
      (*pairs.mutable_states())[s].push_back(pool.pdf(s, j).pairs);
    }
  }
  if (!BinaryPdfPool::CopyFrom(pairs)) return false;
  std::vector<uint16> counts;
  for (int32 s = 0; s < num_states(); ++s) counts.push_back(num_pdfs(s));
  return voicing_.Build(pool, counts, num_states());
}

// The base comparison covers the counts and therefore the offsets, which the voicing comparison
// leaves out.
bool BinaryF0PdfPool::Equals(const BinaryF0PdfPool& other,
                             float tolerance) const {
  return BinaryPdfPool::Equals(other, tolerance) &&
         voicing_.Equals(other.voicing_);
}

// The base call bounds state and index before the voicing lookup; on failure voiced is left
// untouched.
bool BinaryF0PdfPool::GetPdf(int32 state, int32 index, Pdf* pdf,
                             bool* voiced) const {
  if (!BinaryPdfPool::GetPdf(state, index, pdf)) return false;
  if (voiced != nullptr) *voiced = voicing_.IsVoiced(state, index);
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
