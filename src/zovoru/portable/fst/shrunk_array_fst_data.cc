#include "zovoru/portable/fst/shrunk_array_fst_data.h"

#include <ios>
#include <string>

#include "zovoru/portable/fst/unbacked_value_budget.h"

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

// A region whose values are all alike takes no bits, so its bytes bound
// nothing: its count must be borne by another region that holds as many
// values in bits (reading that one checked its count against its bytes).
// The field regions have one count, so one field with bits bears the
// others (the weights of an unweighted FST, say); elements are borne by the
// offsets when there are no more of them than states. Only a store without
// final states whose states are all empty, or whose arcs are all one and
// the same arc, has a count that nothing bears. Such counts are taken from
// the budget of values that no bytes back of the file being read (see
// unbacked_value_budget.h), which bounds them for all the FSTs of the file
// together.
bool TakesBits(const ShrunkArray& region) {
  return ShrunkArray::FewestBitsPerElement(region.dk_) > 0;
}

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
  return true;
}

// Refuses `count` values of no bits that no region bears and that do not
// fit what is left of `budget`; false after ERROR records naming region `r`.
bool RefuseUnborne(int r, const char* what, uint64 count,
                   const UnbackedValueBudget& budget,
                   const fst::FstReadOptions& opts) {
  LOG(ERROR) << "ShrunkArrayFstData::Read: " << count << " " << what
             << " of no bits, and no region holds as many in bits: past the "
             << "budget of " << budget.limit()
             << " values that no bytes back in one file ("
             << (budget.taken() > 0
                     ? std::to_string(budget.taken()) + " taken already, "
                     : std::string())
             << budget.left() << " left): " << opts.source;
  LOG(ERROR) << kRegionFailures[r];
  return false;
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
  // Counts that nothing bears come out of the budget of the file being
  // read; an FST read on its own is a file of its own.
  UnbackedValueBudget own;
  UnbackedValueBudget* budget = UnbackedValueBudget::Current();
  if (budget == nullptr) budget = &own;
  const ShrunkArray& states = regions->regions[kStatesRegion];
  if (!ReadRegion(kStatesRegion, strm, opts, hdr, nstates + 1,
                  &regions->regions[kStatesRegion])) {
    return false;
  }
  // Offsets all alike are all 0: states without elements, as many as the
  // header says and nothing else bears.
  if (!TakesBits(states) && !budget->Take(nstates + 1)) {
    return RefuseUnborne(kStatesRegion, "offsets", nstates + 1, *budget, opts);
  }
  {
    std::unique_ptr<ShrunkArray::Reader> reader;
    BindShrunkArrayReader(&reader, states);
    // Offsets are 32-bit, whatever width the array was packed with.
    *ncompacts = static_cast<uint32>(reader->Get(static_cast<uint32>(nstates)));
  }
  bool fields_take_bits = false;
  for (int r = kILabelsRegion; r < kNumShrunkArrayRegions; ++r) {
    if (!ReadRegion(r, strm, opts, hdr, *ncompacts, &regions->regions[r])) {
      return false;
    }
    fields_take_bits = fields_take_bits || TakesBits(regions->regions[r]);
  }
  // Elements all alike: final weights (one a state at most, so no more
  // than the states) or one arc repeated.
  if (!fields_take_bits && *ncompacts > nstates && !budget->Take(*ncompacts)) {
    return RefuseUnborne(kILabelsRegion, "elements", *ncompacts, *budget, opts);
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
