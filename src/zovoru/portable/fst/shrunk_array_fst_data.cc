#include "zovoru/portable/fst/shrunk_array_fst_data.h"

#include <ios>

namespace nlp_fst {

bool WriteShrunkArrayRegion(const ShrunkArray& region, std::ostream& strm,
                            const fst::FstWriteOptions& opts) {
  return region.Write(strm, opts.source, opts.align);
}

bool ReadShrunkArrayRegion(ShrunkArray* region, std::istream& strm,
                           const fst::FstReadOptions& opts,
                           const fst::FstHeader& hdr, uint64 num_elements) {
  return region->Read(strm, opts.source,
                      (hdr.GetFlags() & fst::FstHeader::IS_ALIGNED) != 0,
                      opts.mode == fst::FstReadOptions::MAP, num_elements);
}

void BindShrunkArrayReader(std::unique_ptr<ShrunkArray::Reader>* reader,
                           const ShrunkArray& region) {
  if (*reader == nullptr) reader->reset(ShrunkArray::Reader::New());
  (*reader)->Init(region.words_, region.dk_);
}

namespace {

template <class T>
void BuildRegion(ShrunkArray* region, const T* values, uint32 count) {
  std::vector<uint64> words;
  ShrunkArray::Build<T>(values, count, 3, region->dk_, &words);
  region->words_ = ShrunkArray::CopyWords(words);
  region->num_words_ = words.size();
}

// Whether `count` values can come from `bytes` bytes of regions. Offsets
// that are not all equal take at least one bit each, and so do the fields
// of any FST whose elements are not all alike, so a count beyond eight per
// byte marks a damaged file; refusing it keeps the checks of a read store
// proportional to its size.
bool CountFitsBytes(uint64 count, uint64 bytes) { return count / 8 <= bytes; }

const char* const kRegionFailures[internal::kNumShrunkArrayRegions] = {
    "Read: Failed to read states", "Read: Failed to read ilabels",
    "Read: Failed to read olabels", "Read: Failed to read weights",
    "Read: Failed to read next states"};

}  // namespace

void BuildShrunkArrayRegion(ShrunkArray* region, const uint8* values,
                            uint32 count) {
  BuildRegion(region, values, count);
}

void BuildShrunkArrayRegion(ShrunkArray* region, const uint16* values,
                            uint32 count) {
  BuildRegion(region, values, count);
}

void BuildShrunkArrayRegion(ShrunkArray* region, const uint32* values,
                            uint32 count) {
  BuildRegion(region, values, count);
}

namespace internal {

void ShrunkArrayRegions::BindReaders() {
  for (int r = 0; r < kNumShrunkArrayRegions; ++r) {
    std::unique_ptr<ShrunkArray::Reader> reader;
    BindShrunkArrayReader(&reader, regions[r]);
    readers[r] = std::move(reader);
  }
}

uint64 ShrunkArrayRegions::StoredBytes() const {
  uint64 bytes = 0;
  for (const ShrunkArray& region : regions) bytes += 24 + 8 * region.num_words_;
  return bytes;
}

bool ReadShrunkArrayRegions(std::istream& strm, const fst::FstReadOptions& opts,
                            const fst::FstHeader& hdr, uint64 nstates,
                            ShrunkArrayRegions* regions, uint64* ncompacts) {
  int64 left = BytesLeft(strm);
  if (left >= 0 && !CountFitsBytes(nstates + 1, left)) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: " << nstates << " states in the "
               << left << " bytes left: " << opts.source;
    LOG(ERROR) << kRegionFailures[kStatesRegion];
    return false;
  }
  if (!ReadShrunkArrayRegion(&regions->regions[kStatesRegion], strm, opts, hdr,
                             nstates + 1)) {
    LOG(ERROR) << kRegionFailures[kStatesRegion];
    return false;
  }
  {
    std::unique_ptr<ShrunkArray::Reader> reader;
    BindShrunkArrayReader(&reader, regions->regions[kStatesRegion]);
    // Offsets are 32-bit, whatever width the array was packed with.
    *ncompacts = static_cast<uint32>(reader->Get(static_cast<uint32>(nstates)));
  }
  left = BytesLeft(strm);
  if (left >= 0 && !CountFitsBytes(*ncompacts, left)) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: " << *ncompacts
               << " elements in the " << left << " bytes left: " << opts.source;
    LOG(ERROR) << kRegionFailures[kILabelsRegion];
    return false;
  }
  for (int r = kILabelsRegion; r < kNumShrunkArrayRegions; ++r) {
    if (!ReadShrunkArrayRegion(&regions->regions[r], strm, opts, hdr,
                               *ncompacts)) {
      LOG(ERROR) << kRegionFailures[r];
      return false;
    }
  }
  // Streams that cannot tell their size are bounded by what was read.
  const uint64 stored = regions->StoredBytes();
  if (!CountFitsBytes(nstates + 1, stored) ||
      !CountFitsBytes(*ncompacts, stored)) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: " << nstates << " states and "
               << *ncompacts << " elements in " << stored
               << " bytes: " << opts.source;
    return false;
  }
  regions->BindReaders();
  return true;
}

bool WriteShrunkArrayRegions(const ShrunkArrayRegions& regions,
                             std::ostream& strm,
                             const fst::FstWriteOptions& opts) {
  for (const ShrunkArray& region : regions.regions) {
    if (!WriteShrunkArrayRegion(region, strm, opts)) return false;
  }
  strm.flush();
  if (!strm) {
    LOG(ERROR) << "Write: Write failed: " << opts.source;
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace nlp_fst
