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

// Most values a region may hold when they take no bits at all (one value
// repeated: the offsets of states without elements, or elements that are
// all alike). Every other region holds no more values than its bits can
// code, which reading it checks; this bound keeps the work of checking and
// using a store of such regions in proportion too. It admits any grammar
// with a use (a million identical self-loops or final states without arcs).
constexpr uint64 kMaxUniformValues = uint64{1} << 20;

const char* const kRegionFailures[internal::kNumShrunkArrayRegions] = {
    "Read: Failed to read states", "Read: Failed to read ilabels",
    "Read: Failed to read olabels", "Read: Failed to read weights",
    "Read: Failed to read next states"};

// Reads region `r`, which must hold `count` values; false after ERROR
// records.
bool ReadRegion(int r, std::istream& strm, const fst::FstReadOptions& opts,
                const fst::FstHeader& hdr, uint64 count, ShrunkArray* region) {
  if (!ReadShrunkArrayRegion(region, strm, opts, hdr, count)) {
    LOG(ERROR) << kRegionFailures[r];
    return false;
  }
  if (count > kMaxUniformValues &&
      ShrunkArray::FewestBitsPerElement(region->dk_) == 0) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: " << count
               << " values of no bits in a region of " << 8 * region->num_words_
               << " bytes: " << opts.source;
    LOG(ERROR) << kRegionFailures[r];
    return false;
  }
  return true;
}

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

bool ReadShrunkArrayRegions(std::istream& strm, const fst::FstReadOptions& opts,
                            const fst::FstHeader& hdr, uint64 nstates,
                            ShrunkArrayRegions* regions, uint64* ncompacts) {
  if (!ReadRegion(kStatesRegion, strm, opts, hdr, nstates + 1,
                  &regions->regions[kStatesRegion])) {
    return false;
  }
  {
    std::unique_ptr<ShrunkArray::Reader> reader;
    BindShrunkArrayReader(&reader, regions->regions[kStatesRegion]);
    // Offsets are 32-bit, whatever width the array was packed with.
    *ncompacts = static_cast<uint32>(reader->Get(static_cast<uint32>(nstates)));
  }
  for (int r = kILabelsRegion; r < kNumShrunkArrayRegions; ++r) {
    if (!ReadRegion(r, strm, opts, hdr, *ncompacts, &regions->regions[r])) {
      return false;
    }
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
