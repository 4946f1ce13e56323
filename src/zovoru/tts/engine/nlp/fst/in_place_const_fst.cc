#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"

#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/test-properties.h>

#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "zovoru/portable/fst/fst_stream_check.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/resource_stream_buffer.h"
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"

namespace zovoru {
namespace tts {
namespace internal {

InPlaceConstFstImpl::InPlaceConstFstImpl(const InPlaceConstState* states,
                                         int64 num_states, const Arc* arcs,
                                         StateId start)
    : states_(states), num_states_(num_states), arcs_(arcs), start_(start) {
  SetType(InPlaceConstFst::kType);
  SetProperties(fst::kExpanded);
}

}  // namespace internal

namespace {

// A const FST of this version is aligned whatever its flags say.
constexpr int32 kConstAlignedVersion = 1;
constexpr int64 kAlignment = 16;

// The properties a scan of the states and arcs gives; determinism (a label
// set per state) and the search properties are left out.
constexpr uint64 kScanProperties =
    fst::kFstProperties &
    ~(fst::kCyclic | fst::kAcyclic | fst::kInitialCyclic |
      fst::kInitialAcyclic | fst::kAccessible | fst::kNotAccessible |
      fst::kCoAccessible | fst::kNotCoAccessible | fst::kWeightedCycles |
      fst::kUnweightedCycles | fst::kIDeterministic | fst::kNonIDeterministic |
      fst::kODeterministic | fst::kNonODeterministic);

int64 AlignUp(int64 offset) {
  return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

bool Aligned(const void* pointer, size_t alignment) {
  return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

// Where the states start, after the header that ends at `offset`.
int64 StatesOffset(int64 offset, bool aligned) {
  return aligned ? AlignUp(offset) : offset;
}

// Where the arcs start.
int64 ArcsOffset(int64 offset, int64 num_states, bool aligned) {
  const int64 states_end =
      StatesOffset(offset, aligned) +
      num_states * static_cast<int64>(sizeof(internal::InPlaceConstState));
  return aligned ? AlignUp(states_end) : states_end;
}

// The counts and the start state against the bytes before `end`, the
// header ending at *offset. Empty when both arrays fit.
std::string CheckBody(const fst::FstHeader& header, bool aligned, int64 end,
                      int64* offset) {
  const int64 num_states = header.NumStates();
  const int64 num_arcs = header.NumArcs();
  const int64 left = end - StatesOffset(*offset, aligned);
  // Offsets and counts are 32-bit.
  if (num_states < 0 || num_states > int64{0x7FFFFFFF} || left < 0 ||
      num_states >
          left / static_cast<int64>(sizeof(internal::InPlaceConstState))) {
    return "state count " + std::to_string(num_states) +
           " does not fit the bytes left";
  }
  const int64 arcs_left = end - ArcsOffset(*offset, num_states, aligned);
  if (num_arcs < 0 || num_arcs > int64{0xFFFFFFFF} || arcs_left < 0 ||
      num_arcs > arcs_left / static_cast<int64>(sizeof(fst::StdArc))) {
    return "arc count " + std::to_string(num_arcs) +
           " does not fit the bytes left";
  }
  if (header.Start() != fst::kNoStateId &&
      (header.Start() < 0 || header.Start() >= num_states)) {
    return "start state " + std::to_string(header.Start()) +
           " is not one of the " + std::to_string(num_states) + " states";
  }
  return "";
}

// Every state's arc range. *tiled says whether the states' arcs follow
// one another through the whole arc array, each state's right after the
// previous state's (as OpenFst writes them), so that a walk over the states'
// arcs meets every arc once, in the order of the array.
std::string CheckStates(const internal::InPlaceConstState* states,
                        int64 num_states, int64 num_arcs, bool* tiled) {
  const uint64 arc_count = static_cast<uint64>(num_arcs);
  uint64 next = 0;
  bool follow = true;
  for (int64 s = 0; s < num_states; ++s) {
    const internal::InPlaceConstState& state = states[s];
    const uint64 first = state.first_arc;
    const uint64 count = state.num_arcs;
    if (first > arc_count || count > arc_count - first ||
        state.num_input_epsilons > count || state.num_output_epsilons > count) {
      return "state " + std::to_string(s) + " has arcs " +
             std::to_string(first) + " to " + std::to_string(first + count) +
             " (" + std::to_string(state.num_input_epsilons) + " and " +
             std::to_string(state.num_output_epsilons) + " epsilons) of " +
             std::to_string(num_arcs);
    }
    follow &= first == next;
    next = first + count;
  }
  *tiled = follow && next == arc_count;
  return "";
}

// What is wrong with arc number `a` (its labels, its next state), or empty.
std::string BadArc(int64 a, const fst::StdArc& arc, int64 num_states) {
  if (arc.ilabel < 0 || arc.olabel < 0) {
    return "arc " + std::to_string(a) + " has negative labels " +
           std::to_string(arc.ilabel) + ":" + std::to_string(arc.olabel);
  }
  if (arc.nextstate < 0 || arc.nextstate >= num_states) {
    return "arc " + std::to_string(a) + " leads to state " +
           std::to_string(arc.nextstate) + " of " + std::to_string(num_states);
  }
  return "";
}

bool ArcIsBad(const fst::StdArc& arc, int64 num_states) {
  return arc.ilabel < 0 || arc.olabel < 0 || arc.nextstate < 0 ||
         arc.nextstate >= num_states;
}

// Every arc's labels and next state, in the order of the array.
std::string CheckArcs(const fst::StdArc* arcs, int64 num_arcs,
                      int64 num_states) {
  for (int64 a = 0; a < num_arcs; ++a) {
    if (ArcIsBad(arcs[a], num_states)) return BadArc(a, arcs[a], num_states);
  }
  return "";
}

// The properties that kScanProperties names, from the states and arcs as
// they lie (the state ranges already checked), with the same answers as
// OpenFst's ComputeProperties gives for that mask: one pass over the arrays
// without the generic iterators, which made the scan the largest part of
// loading a large transducer. With `check_arcs` (the arcs tiled, see
// CheckStates) the same pass checks each arc as CheckArcs would, and the
// first bad one is reported as CheckArcs reports it; otherwise the arcs
// must have been checked. `known` receives the properties that are known.
std::string ScanProperties(const internal::InPlaceConstState* states,
                           int64 num_states, const fst::StdArc* arcs,
                           fst::StdArc::StateId start, bool check_arcs,
                           uint64* properties, uint64* known) {
  // OpenFst's weight comparisons, on the values: a weight that is not a
  // number is neither One nor Zero.
  const float one = fst::StdArc::Weight::One().Value();
  const float zero = fst::StdArc::Weight::Zero().Value();
  bool not_acceptor = false, epsilons = false, input_epsilons = false,
       output_epsilons = false, not_input_sorted = false,
       not_output_sorted = false, weighted = false, not_top_sorted = false,
       not_string = false;
  int64 num_final = 0;
  for (int64 s = 0; s < num_states; ++s) {
    const internal::InPlaceConstState& state = states[s];
    const fst::StdArc* const first = arcs + state.first_arc;
    const fst::StdArc* const end = first + state.num_arcs;
    // Once every property but the label orders is settled (as it soon is
    // in a large weighted transducer), the other states' arcs are only
    // checked and their label orders compared, and their final weights can
    // change nothing.
    if (not_acceptor && epsilons && input_epsilons && output_epsilons &&
        weighted && not_top_sorted && not_string) {
      for (const fst::StdArc* arc = first; arc != end; ++arc) {
        if (check_arcs && ArcIsBad(*arc, num_states)) {
          return BadArc(arc - arcs, *arc, num_states);
        }
        if (arc != first) {
          not_input_sorted |= arc->ilabel < arc[-1].ilabel;
          not_output_sorted |= arc->olabel < arc[-1].olabel;
        }
      }
      continue;
    }
    for (const fst::StdArc* arc = first; arc != end; ++arc) {
      if (check_arcs && ArcIsBad(*arc, num_states)) {
        return BadArc(arc - arcs, *arc, num_states);
      }
      const int ilabel = arc->ilabel;
      const int olabel = arc->olabel;
      const float weight = arc->weight.Value();
      not_acceptor |= ilabel != olabel;
      epsilons |= (ilabel | olabel) == 0;
      input_epsilons |= ilabel == 0;
      output_epsilons |= olabel == 0;
      if (arc != first) {
        not_input_sorted |= ilabel < arc[-1].ilabel;
        not_output_sorted |= olabel < arc[-1].olabel;
      }
      weighted |= weight != one && weight != zero;
      not_top_sorted |= arc->nextstate <= s;
      not_string |= arc->nextstate != s + 1;
    }
    // A final state that is not the last one.
    not_string |= num_final > 0;
    const float final_weight = state.final_weight;
    if (final_weight != zero) {
      weighted |= final_weight != one;
      ++num_final;
    } else {
      not_string |= state.num_arcs != 1;
    }
  }
  not_string |= start != fst::kNoStateId && start != 0;
  // Each pair of opposite properties: the first when the flag is clear.
  const struct {
    bool flag;
    uint64 clear;
    uint64 set;
  } pairs[] = {
      {not_acceptor, fst::kAcceptor, fst::kNotAcceptor},
      {epsilons, fst::kNoEpsilons, fst::kEpsilons},
      {input_epsilons, fst::kNoIEpsilons, fst::kIEpsilons},
      {output_epsilons, fst::kNoOEpsilons, fst::kOEpsilons},
      {not_input_sorted, fst::kILabelSorted, fst::kNotILabelSorted},
      {not_output_sorted, fst::kOLabelSorted, fst::kNotOLabelSorted},
      {weighted, fst::kUnweighted, fst::kWeighted},
      {not_top_sorted, fst::kTopSorted, fst::kNotTopSorted},
      {not_string, fst::kString, fst::kNotString},
  };
  *properties = fst::kExpanded;
  for (const auto& pair : pairs) {
    *properties |= pair.flag ? pair.set : pair.clear;
  }
  *known = fst::internal::KnownProperties(*properties);
  return "";
}

// The names of the properties set in `bits`, comma-separated.
std::string PropertyNames(uint64 bits) {
  std::string names;
  for (int i = 0; i < 64; ++i) {
    if (bits & (uint64{1} << i)) {
      if (!names.empty()) names += ", ";
      names += fst::PropertyNames[i];
    }
  }
  return names;
}

}  // namespace

fst::Fst<fst::StdArc>* ReadConstFstInPlace(std::istream* strm,
                                           const char* bytes, int64 end,
                                           const std::string& source,
                                           std::string* problem) {
  problem->clear();
  const std::istream::pos_type start = strm->tellg();
  // Not in place: back to the start, for the usual reader.
  auto not_in_place = [strm, start]() -> fst::Fst<fst::StdArc>* {
    strm->clear();
    strm->seekg(start);
    return nullptr;
  };
  *problem = nlp_fst::CheckFstStreamHeader(strm, end);
  if (!problem->empty()) return nullptr;
  fst::FstHeader header;
  if (!header.Read(*strm, source) || header.FstType() != "const" ||
      header.ArcType() != fst::StdArc::Type()) {
    return not_in_place();
  }
  std::unique_ptr<fst::SymbolTable> isymbols;
  std::unique_ptr<fst::SymbolTable> osymbols;
  if (header.GetFlags() & fst::FstHeader::HAS_ISYMBOLS) {
    isymbols.reset(fst::SymbolTable::Read(*strm, source));
    if (isymbols == nullptr) return not_in_place();
  }
  if (header.GetFlags() & fst::FstHeader::HAS_OSYMBOLS) {
    osymbols.reset(fst::SymbolTable::Read(*strm, source));
    if (osymbols == nullptr) return not_in_place();
  }
  const bool aligned = header.Version() == kConstAlignedVersion ||
                       (header.GetFlags() & fst::FstHeader::IS_ALIGNED);
  int64 offset = strm->tellg();
  if (offset < 0 || offset > end) return not_in_place();
  *problem = CheckBody(header, aligned, end, &offset);
  if (!problem->empty()) return nullptr;
  const char* states = bytes + StatesOffset(offset, aligned);
  const char* arcs = bytes + ArcsOffset(offset, header.NumStates(), aligned);
  if (!Aligned(states, alignof(internal::InPlaceConstState)) ||
      !Aligned(arcs, alignof(fst::StdArc))) {
    return not_in_place();
  }
  const auto* state_array =
      reinterpret_cast<const internal::InPlaceConstState*>(states);
  const auto* arc_array = reinterpret_cast<const fst::StdArc*>(arcs);
  const int64 num_states = header.NumStates();
  bool tiled = false;
  *problem = CheckStates(state_array, num_states, header.NumArcs(), &tiled);
  if (!problem->empty()) return nullptr;
  // Arcs that the states' ranges do not walk in order are checked first, on
  // their own; the others in the scan.
  if (!tiled) {
    *problem = CheckArcs(arc_array, header.NumArcs(), num_states);
    if (!problem->empty()) return nullptr;
  }
  uint64 computed = 0;
  uint64 known = 0;
  *problem = ScanProperties(state_array, num_states, arc_array, header.Start(),
                            /*check_arcs=*/tiled, &computed, &known);
  if (!problem->empty()) return nullptr;
  offset = ArcsOffset(offset, num_states, aligned) +
           header.NumArcs() * static_cast<int64>(sizeof(fst::StdArc));
  auto impl = std::make_shared<internal::InPlaceConstFstImpl>(
      state_array, num_states, arc_array, header.Start());
  impl->SetInputSymbols(isymbols.get());
  impl->SetOutputSymbols(osymbols.get());
  std::unique_ptr<InPlaceConstFst> result(new InPlaceConstFst(impl));
  const uint64 stored = header.Properties();
  if (stored & fst::kError) {
    *problem = "stored properties mark the FST as failed";
    return nullptr;
  }
  known &= kScanProperties & fst::kTrinaryProperties;
  const uint64 differ =
      (stored ^ computed) & fst::internal::KnownProperties(stored) & known;
  if (differ != 0) {
    *problem = "stored properties contradict the FST: " + PropertyNames(differ);
    return nullptr;
  }
  impl->ResetProperties(fst::kExpanded | (computed & known));
  strm->clear();
  strm->seekg(offset);
  return result.release();
}

fst::Fst<fst::StdArc>* ReadFstInPlace(FileResource* resource,
                                      bool bytes_outlive_fst) {
  if (!bytes_outlive_fst || resource->mode() != 0 ||
      !resource->IsMemoryResource() || resource->Data() == nullptr) {
    return ReadFstFromFileResource(resource);
  }
  // The stream's positions are the resource's, offsets into its bytes.
  const int64 start = resource->Tell();
  const char* const bytes = resource->Data() - start;
  std::string problem;
  std::unique_ptr<fst::Fst<fst::StdArc>> result;
  {
    ResourceStreamBuffer buffer(resource);
    std::istream strm(&buffer);
    result.reset(ReadConstFstInPlace(&strm, bytes, resource->Size(),
                                     resource->path(), &problem));
    if (result != nullptr) {
      // Right after the FST.
      resource->Seek(0, buffer.Position());
      return result.release();
    }
  }
  if (problem.empty()) {
    resource->Seek(0, start);
    return ReadFstFromFileResource(resource);
  }
  LOG(ERROR) << "Bad FST: " << problem << ": " << resource->path();
  LOG(ERROR) << "Failed to load FST from \"" << resource->path() << "\"";
  return nullptr;
}

}  // namespace tts
}  // namespace zovoru
