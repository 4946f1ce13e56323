#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"

#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/test-properties.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/fst_properties.h"
#include "zovoru/portable/fst/fst_stream_check.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/resource_stream_buffer.h"
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"

namespace zovoru {
namespace tts {
namespace {

// What OpenFst's symbol table holds for each symbol beside the symbol's
// own characters: the symbol's block (with the heap's and the meter's
// words), its slots in the table's vectors and hash buckets (grown by
// doubling, up to twice what they use) and, for a symbol whose key is not
// its index (keys that are not 0 to n - 1), its node in the key map.
// Measured with the meter on tables of 200,000 symbols (112 bytes a
// symbol of 21 characters with dense keys, 193 with sparse ones), with a
// margin for the doubling.
constexpr int64 kSymbolTableBytesPerSymbol = 128;
constexpr int64 kSymbolTableBytesPerSparseKey = 96;

// The room a symbol table stored at `offset` of the `end` bytes at `bytes`
// (its magic, name, available key and count, then each symbol's string and
// key) takes once read, worked out from its count and its strings; the
// header walk has checked that they fit the bytes. 0 when they do not
// (the reader then fails on its own).
int64 SymbolTableRoom(const char* bytes, int64 offset, int64 end) {
  auto read_int32 = [&](int32* value) {
    if (offset < 0 || end - offset < 4) return false;
    std::memcpy(value, bytes + offset, 4);
    offset += 4;
    return true;
  };
  auto read_int64 = [&](int64* value) {
    if (offset < 0 || end - offset < 8) return false;
    std::memcpy(value, bytes + offset, 8);
    offset += 8;
    return true;
  };
  auto skip_string = [&](int64* length) {
    int32 size = 0;
    if (!read_int32(&size) || size < 0 || end - offset < size) return false;
    offset += size;
    *length = size;
    return true;
  };
  int32 magic = 0;
  int64 name = 0;
  int64 available_key = 0;
  int64 count = 0;
  if (!read_int32(&magic) || !skip_string(&name) ||
      !read_int64(&available_key) || !read_int64(&count) || count < 0) {
    return 0;
  }
  // Each symbol takes at least its length word and key in the bytes.
  if (count > (end - offset) / 12) return 0;
  int64 strings = 0;
  int64 sparse = 0;
  for (int64 i = 0; i < count; ++i) {
    int64 length = 0;
    int64 key = 0;
    if (!skip_string(&length) || !read_int64(&key)) return 0;
    strings += length;
    if (key != i) ++sparse;
  }
  return count * kSymbolTableBytesPerSymbol +
         sparse * kSymbolTableBytesPerSparseKey + strings + 2 * name + 4096;
}

// A const FST of this version is aligned whatever its flags say.
constexpr int32 kConstAlignedVersion = 1;
constexpr int64 kAlignment = 16;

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

// The counts and the start state against the bytes from `bytes` to `end`,
// the header ending at *offset. Empty when both arrays fit. Where the
// states fit but the arcs do not after them, and fewer of the stored states
// hold just the arcs that the header counts, it is the state count that is
// wrong.
std::string CheckBody(const fst::FstHeader& header, const char* bytes,
                      bool aligned, int64 end, int64* offset) {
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
  const auto fits = [offset, aligned, end](int64 states, int64 arcs) {
    const int64 left = end - ArcsOffset(*offset, states, aligned);
    return left >= 0 && arcs <= left / static_cast<int64>(sizeof(fst::StdArc));
  };
  if (num_arcs < 0 || num_arcs > int64{0xFFFFFFFF} ||
      !fits(num_states, num_arcs)) {
    const char* states = bytes + StatesOffset(*offset, aligned);
    const std::string lie = nlp_fst::ConstStateCountLie(
        num_states, num_arcs,
        [states](int64 s, uint32* first_arc, uint32* arcs) {
          internal::InPlaceConstState state;
          std::memcpy(&state, states + s * sizeof(state), sizeof(state));
          *first_arc = state.first_arc;
          *arcs = state.num_arcs;
          return true;
        },
        fits);
    if (!lie.empty()) return lie;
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

// What the first pass of the state check finds over a run of arcs, as if
// the run were one state's: a label below 0, a next state below 0 or not
// below `states`, an arc that reads and writes nothing, how often an input
// label falls below the one before it (the first is compared with
// `previous`), and an arc that reads nothing at a cost not at or above 0
// (less than nothing, or undefined).
struct ArcRunTests {
  bool bad = false;
  bool epsilons = false;
  uint64 falls = 0;
  bool below_zero = false;
};

ArcRunTests TestArcRun(const fst::StdArc* arcs, uint64 count, uint32 states,
                       fst::StdArc::Label previous) {
  ArcRunTests tests;
  uint64 k = 0;
#ifdef __SSE2__
  // Four arcs at a time, their fields side by side: a label below 0 sets
  // a sign bit of the labels' union; a next state compared with the last
  // state unsigned (both moved by 2^31); each lane counts its falls.
  const __m128i zero = _mm_setzero_si128();
  const __m128i sign = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
  const __m128i last_state =
      _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(states - 1)), sign);
  __m128i labels_union = zero;
  __m128i epsilons = zero;
  __m128i past_last = zero;
  __m128i falls = zero;
  __m128i below_zero = zero;
  // The four input labels before the next four: `previous` last.
  __m128i before = _mm_set1_epi32(previous);
  for (; k + 4 <= count; k += 4) {
    const __m128i* at = reinterpret_cast<const __m128i*>(arcs + k);
    const __m128i a0 = _mm_loadu_si128(at);
    const __m128i a1 = _mm_loadu_si128(at + 1);
    const __m128i a2 = _mm_loadu_si128(at + 2);
    const __m128i a3 = _mm_loadu_si128(at + 3);
    const __m128i labels01 = _mm_unpacklo_epi32(a0, a1);
    const __m128i labels23 = _mm_unpacklo_epi32(a2, a3);
    const __m128i rest01 = _mm_unpackhi_epi32(a0, a1);
    const __m128i rest23 = _mm_unpackhi_epi32(a2, a3);
    const __m128i input = _mm_unpacklo_epi64(labels01, labels23);
    const __m128i output = _mm_unpackhi_epi64(labels01, labels23);
    const __m128i weight = _mm_unpacklo_epi64(rest01, rest23);
    const __m128i next = _mm_unpackhi_epi64(rest01, rest23);
    const __m128i labels = _mm_or_si128(input, output);
    labels_union = _mm_or_si128(labels_union, labels);
    epsilons = _mm_or_si128(epsilons, _mm_cmpeq_epi32(labels, zero));
    past_last = _mm_or_si128(
        past_last, _mm_cmpgt_epi32(_mm_xor_si128(next, sign), last_state));
    // Each input label beside the one before it: the last of the four
    // before, then the first three.
    const __m128i previous_inputs =
        _mm_or_si128(_mm_slli_si128(input, 4), _mm_srli_si128(before, 12));
    falls = _mm_sub_epi32(falls, _mm_cmpgt_epi32(previous_inputs, input));
    before = input;
    below_zero = _mm_or_si128(
        below_zero,
        _mm_and_si128(_mm_cmpeq_epi32(input, zero),
                      _mm_castps_si128(_mm_cmpnge_ps(_mm_castsi128_ps(weight),
                                                     _mm_setzero_ps()))));
  }
  if (k > 0) {
    tests.bad = _mm_movemask_ps(_mm_castsi128_ps(labels_union)) != 0 ||
                _mm_movemask_epi8(past_last) != 0;
    tests.epsilons = _mm_movemask_epi8(epsilons) != 0;
    tests.below_zero = _mm_movemask_epi8(below_zero) != 0;
    uint32 lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), falls);
    tests.falls = uint64{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    previous = arcs[k - 1].ilabel;
  }
#endif
  for (; k < count; ++k) {
    const fst::StdArc& arc = arcs[k];
    tests.bad |= (arc.ilabel | arc.olabel) < 0;
    tests.bad |= static_cast<uint32>(arc.nextstate) >= states;
    tests.epsilons |= (arc.ilabel | arc.olabel) == 0;
    tests.falls += arc.ilabel < previous;
    previous = arc.ilabel;
    tests.below_zero |= (arc.ilabel == 0) & !(arc.weight.Value() >= 0.0f);
  }
  return tests;
}

}  // namespace

namespace internal {

InPlaceConstFstImpl::InPlaceConstFstImpl(const InPlaceConstState* states,
                                         int64 num_states, const Arc* arcs,
                                         int64 num_arcs, StateId start,
                                         uint64 claimed,
                                         const std::string& source)
    : states_(states),
      num_states_(num_states),
      arcs_(arcs),
      num_arcs_(num_arcs),
      start_(start),
      claimed_(claimed & kStateProperties),
      source_(source),
      checks_(std::make_shared<Checks>(num_states)) {
  SetType(InPlaceConstFst::kType);
  SetProperties(fst::kExpanded);
}

bool InPlaceConstFstImpl::CheckState(StateId s) const {
  // The quick test passes every sound state; the record of one that fails
  // is worked out only then.
  if (StateSound(s)) {
    checks_->good[s >> 6].fetch_or(uint64{1} << (s & 63),
                                   std::memory_order_release);
    return true;
  }
  Fail(StateProblem(s));
  return false;
}

bool InPlaceConstFstImpl::CheckContiguousStates(
    bool* input_epsilon_costs) const {
  // The states' ranges: each begins where the one before it ends, within
  // the arc array, and holds its epsilon counts. Where a state has arcs
  // after another's, the pair of input labels across the border is one
  // where a fall is allowed.
  const uint64 arc_count = static_cast<uint64>(num_arcs_);
  const uint64 begin = states_[0].first_arc;
  if (begin > arc_count || num_states_ > int64{0x7FFFFFFF}) return false;
  uint64 end = begin;
  uint64 border_falls = 0;
  for (int64 s = 0; s < num_states_; ++s) {
    const InPlaceConstState& state = states_[s];
    const uint64 count = state.num_arcs;
    if (state.first_arc != end || count > arc_count - end ||
        state.num_input_epsilons > count || state.num_output_epsilons > count) {
      return false;
    }
    if (count != 0 && end != begin) {
      border_falls += arcs_[end].ilabel < arcs_[end - 1].ilabel;
    }
    end += count;
  }
  // Every arc of every state, as one run: the tests of the first pass of
  // StateSound. The input labels fall only across borders when each
  // state's are sorted (the first label of the run is compared with 0, as
  // the first of a state is; a label below 0 is bad anyway). A next state
  // below 0 is, unsigned, past the last (the count is at most 2^31 - 1).
  const ArcRunTests tests = TestArcRun(arcs_ + begin, end - begin,
                                       static_cast<uint32>(num_states_), 0);
  if (tests.bad || ((claimed_ & fst::kNoEpsilons) && tests.epsilons) ||
      ((claimed_ & fst::kILabelSorted) && tests.falls != border_falls)) {
    return false;
  }
  // Every state passes.
  for (int64 first = 0; first < num_states_; first += 64) {
    const int64 left = num_states_ - first;
    checks_->good[first >> 6].fetch_or(
        left >= 64 ? ~uint64{0} : (uint64{1} << left) - 1,
        std::memory_order_release);
  }
  if (input_epsilon_costs != nullptr) {
    *input_epsilon_costs = tests.below_zero;
  }
  return true;
}

bool InPlaceConstFstImpl::CheckEveryState(bool* input_epsilon_costs) const {
  // Where the claimed properties are at most the two of the first pass of
  // StateSound, the same tests a state at a time (TestArcRun over its arcs):
  // the range of its arcs, their labels and next states, those two
  // properties. Where the
  // states' arcs lie one after another, as a const FST writes them, and
  // every state passes, the arcs are tested as one run, without the cost
  // of a loop per state (most states of a rule have one or two arcs); a
  // failure is looked for state by state.
  const bool first_pass_only = (claimed_ & ~kFirstPassProperties) == 0;
  if (first_pass_only && num_states_ > 0 &&
      CheckContiguousStates(input_epsilon_costs)) {
    return true;
  }
  // Next states are 32-bit: at 2^31 states or more, every one at or above 0
  // is a state.
  const uint32 state_bound = static_cast<uint32>(
      std::min<uint64>(static_cast<uint64>(num_states_), uint64{1} << 31));
  const bool no_epsilons = (claimed_ & fst::kNoEpsilons) != 0;
  const bool input_sorted = (claimed_ & fst::kILabelSorted) != 0;
  bool sound = true;
  // Whether an arc that reads nothing costs less than nothing or has an
  // undefined cost (not a number, minus infinity): a cost not at or above 0.
  bool costs = false;
  for (int64 first = 0; first < num_states_; first += 64) {
    std::atomic<uint64>& word = checks_->good[first >> 6];
    const uint64 known = word.load(std::memory_order_acquire);
    const int64 end = std::min<int64>(num_states_, first + 64);
    uint64 passed = 0;
    for (int64 s = first; s < end; ++s) {
      const uint64 bit = uint64{1} << (s & 63);
      if (known & bit) {
        // Checked before: only the costs are looked at.
        costs |= InputEpsilonCostsBelowZero(states_[s]);
        continue;
      }
      bool good;
      if (first_pass_only) {
        const InPlaceConstState& state = states_[s];
        good = ArcRangeSound(state);
        if (good) {
          const ArcRunTests tests = TestArcRun(arcs_ + state.first_arc,
                                               state.num_arcs, state_bound, 0);
          good = !tests.bad && !(no_epsilons && tests.epsilons) &&
                 !(input_sorted && tests.falls != 0);
          costs |= good && tests.below_zero;
        }
      } else {
        good = StateSound(static_cast<StateId>(s));
        if (good) costs |= InputEpsilonCostsBelowZero(states_[s]);
      }
      if (good) {
        passed |= bit;
      } else {
        Fail(StateProblem(static_cast<StateId>(s)));
        sound = false;
      }
    }
    if (passed != 0) word.fetch_or(passed, std::memory_order_release);
  }
  if (input_epsilon_costs != nullptr) *input_epsilon_costs = costs;
  return sound;
}

uint64 InPlaceConstFstImpl::KeptByFinalWeight(StateId s, uint64 count) const {
  uint64 kept = ~uint64{0};
  const Weight final_weight = Final(s);
  if (final_weight != Weight::Zero()) {
    if (final_weight != Weight::One()) kept &= ~fst::kUnweighted;
    // A string's only final state is its last.
    if (s + 1 != num_states_) kept &= ~fst::kString;
  } else if (count != 1) {
    kept &= ~fst::kString;
  }
  return kept;
}

bool InPlaceConstFstImpl::InputEpsilonCostsBelowZero(
    const InPlaceConstState& state) const {
  bool below_zero = false;
  for (const Arc *arc = arcs_ + state.first_arc, *last = arc + state.num_arcs;
       arc != last; ++arc) {
    below_zero |= (arc->ilabel == 0) & !(arc->weight.Value() >= 0.0f);
  }
  return below_zero;
}

bool InPlaceConstFstImpl::ArcRangeSound(const InPlaceConstState& state) const {
  const uint64 arc_count = static_cast<uint64>(num_arcs_);
  const uint64 first = state.first_arc;
  const uint64 count = state.num_arcs;
  return first <= arc_count && count <= arc_count - first &&
         state.num_input_epsilons <= count &&
         state.num_output_epsilons <= count;
}

bool InPlaceConstFstImpl::StateSound(StateId s) const {
  const InPlaceConstState& state = states_[s];
  const uint64 first = state.first_arc;
  const uint64 count = state.num_arcs;
  if (!ArcRangeSound(state)) {
    return false;
  }
  // The same tests as StateProblem's, gathered over the arcs without a
  // branch per arc: labels below zero and next states out of range, and
  // the two properties that rules claim most (no epsilons, sorted input
  // labels), then in a second pass the other claimed properties, when
  // there are any. The labels of the arc before the first count as 0,
  // below which no sound label lies.
  const Arc* const arcs = arcs_ + first;
  const uint64 states = static_cast<uint64>(num_states_);
  bool bad = false;
  bool epsilons = false;
  bool input_unsorted = false;
  Arc::Label previous_input = 0;
  for (uint64 i = 0; i < count; ++i) {
    const Arc& arc = arcs[i];
    bad |= (arc.ilabel | arc.olabel) < 0;
    bad |= static_cast<uint64>(static_cast<int64>(arc.nextstate)) >= states;
    epsilons |= (arc.ilabel | arc.olabel) == 0;
    input_unsorted |= arc.ilabel < previous_input;
    previous_input = arc.ilabel;
  }
  if (bad) return false;
  uint64 kept = claimed_;
  if (epsilons) kept &= ~fst::kNoEpsilons;
  if (input_unsorted) kept &= ~fst::kILabelSorted;
  if (claimed_ & ~kFirstPassProperties) {
    const int64 here = s;
    bool not_acceptor = false;
    bool input_epsilons = false;
    bool output_epsilons = false;
    bool output_unsorted = false;
    bool weighted = false;
    bool not_top = false;
    bool not_string = false;
    Arc::Label previous_output = 0;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (uint64 i = 0; i < count; ++i) {
      const Arc& arc = arcs[i];
      const int64 next = arc.nextstate;
      not_acceptor |= arc.ilabel != arc.olabel;
      input_epsilons |= arc.ilabel == 0;
      output_epsilons |= arc.olabel == 0;
      output_unsorted |= arc.olabel < previous_output;
      previous_output = arc.olabel;
      const float weight = arc.weight.Value();
      weighted |= !(weight == 0.0f || weight == kInfinity);
      not_top |= next <= here;
      not_string |= next != here + 1;
    }
    if (not_acceptor) kept &= ~fst::kAcceptor;
    if (input_epsilons) kept &= ~fst::kNoIEpsilons;
    if (output_epsilons) kept &= ~fst::kNoOEpsilons;
    if (output_unsorted) kept &= ~fst::kOLabelSorted;
    if (weighted) kept &= ~fst::kUnweighted;
    if (not_top) kept &= ~fst::kTopSorted;
    if (not_string) kept &= ~fst::kString;
  }
  kept &= KeptByFinalWeight(s, count);
  return kept == claimed_;
}

void InPlaceConstFstImpl::Fail(const std::string& problem) const {
  // No property is known any more (what copies made from now on take).
  properties_.store(fst::kExpanded | fst::kError, std::memory_order_relaxed);
  if (!checks_->reported.exchange(true)) {
    LOG(ERROR) << "Bad FST: " << problem << ": " << source_;
  }
}

std::string InPlaceConstFstImpl::StateProblem(StateId s) const {
  const InPlaceConstState& state = states_[s];
  const uint64 first = state.first_arc;
  const uint64 count = state.num_arcs;
  if (!ArcRangeSound(state)) {
    return "state " + std::to_string(s) + " has arcs " + std::to_string(first) +
           " to " + std::to_string(first + count) + " (" +
           std::to_string(state.num_input_epsilons) + " and " +
           std::to_string(state.num_output_epsilons) + " epsilons) of " +
           std::to_string(num_arcs_);
  }
  // The claimed properties that this state keeps, as OpenFst's scan of the
  // properties judges them.
  uint64 kept = claimed_;
  const Arc* const arcs = arcs_ + first;
  for (uint64 i = 0; i < count; ++i) {
    const Arc& arc = arcs[i];
    auto where = [first, i, s]() {
      return "arc " + std::to_string(first + i) + " of state " +
             std::to_string(s);
    };
    if (arc.ilabel < 0 || arc.olabel < 0) {
      return where() + " has negative labels " + std::to_string(arc.ilabel) +
             ":" + std::to_string(arc.olabel);
    }
    if (arc.nextstate < 0 || arc.nextstate >= num_states_) {
      return where() + " leads to state " + std::to_string(arc.nextstate) +
             " of " + std::to_string(num_states_);
    }
    if (arc.ilabel != arc.olabel) kept &= ~fst::kAcceptor;
    if (arc.ilabel == 0 && arc.olabel == 0) kept &= ~fst::kNoEpsilons;
    if (arc.ilabel == 0) kept &= ~fst::kNoIEpsilons;
    if (arc.olabel == 0) kept &= ~fst::kNoOEpsilons;
    if (i > 0 && arc.ilabel < arcs[i - 1].ilabel) kept &= ~fst::kILabelSorted;
    if (i > 0 && arc.olabel < arcs[i - 1].olabel) kept &= ~fst::kOLabelSorted;
    if (arc.weight != Weight::One() && arc.weight != Weight::Zero()) {
      kept &= ~fst::kUnweighted;
    }
    if (arc.nextstate <= s) kept &= ~fst::kTopSorted;
    if (arc.nextstate != s + 1) kept &= ~fst::kString;
  }
  kept &= KeptByFinalWeight(s, count);
  if (kept != claimed_) {
    return "state " + std::to_string(s) +
           " contradicts the stored properties: " +
           PropertyNames(claimed_ & ~kept);
  }
  return "";
}

}  // namespace internal

uint64 InPlaceConstFst::Properties(uint64 mask, bool test) const {
  const uint64 properties = GetImpl()->Properties();
  if (!test || (fst::internal::KnownProperties(properties) & mask) == mask) {
    return properties & mask;
  }
  uint64 known = 0;
  // Without a start state the properties that need a search from it stay
  // unknown, as they do for a copy read from a file.
  const uint64 computed = nlp_fst::ComputeFstProperties(*this, mask, &known);
  // A state that failed on the way has marked the FST (and dropped what
  // it knew): the scan's bits are not taken.
  if (GetImpl()->Properties(fst::kError)) {
    return (computed & mask) | (mask & fst::kError);
  }
  GetMutableImpl()->AddProperties(computed, known);
  return computed & mask;
}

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
  // OpenFst's reader of a symbol table loses what it made when an
  // allocation throws (a load past its bound): it runs unrefused (the
  // header walk found that the table's symbols fit its bytes), once the
  // room the table will hold, worked out from its bytes, has been asked of
  // the bound; the table is dropped and the load refused after it if it
  // passed the load's bound all the same.
  const auto read_symbols = [&](std::unique_ptr<fst::SymbolTable>* table) {
    const int64 at = strm->tellg();
    zovoru::RunWithoutRefusals(
        [&] { table->reset(fst::SymbolTable::Read(*strm, source)); },
        [&] { table->reset(); }, SymbolTableRoom(bytes, at, end));
    return *table != nullptr;
  };
  if ((header.GetFlags() & fst::FstHeader::HAS_ISYMBOLS) &&
      !read_symbols(&isymbols)) {
    return not_in_place();
  }
  if ((header.GetFlags() & fst::FstHeader::HAS_OSYMBOLS) &&
      !read_symbols(&osymbols)) {
    return not_in_place();
  }
  const bool aligned = header.Version() == kConstAlignedVersion ||
                       (header.GetFlags() & fst::FstHeader::IS_ALIGNED);
  int64 offset = strm->tellg();
  if (offset < 0 || offset > end) return not_in_place();
  *problem = CheckBody(header, bytes, aligned, end, &offset);
  if (!problem->empty()) return nullptr;
  const char* states = bytes + StatesOffset(offset, aligned);
  const char* arcs = bytes + ArcsOffset(offset, header.NumStates(), aligned);
  if (!Aligned(states, alignof(internal::InPlaceConstState)) ||
      !Aligned(arcs, alignof(fst::StdArc))) {
    return not_in_place();
  }
  const uint64 stored = header.Properties();
  if (stored & fst::kError) {
    *problem = "stored properties mark the FST as failed";
    return nullptr;
  }
  // Each property is stored as a pair of bits (holds, does not hold).
  const uint64 both = (stored & fst::kPosTrinaryProperties) &
                      ((stored & fst::kNegTrinaryProperties) >> 1);
  if (both != 0) {
    *problem =
        "stored properties contradict each other: " + PropertyNames(both);
    return nullptr;
  }
  // Only what each state can be checked against is taken from the file.
  const uint64 claimed =
      stored & internal::InPlaceConstFstImpl::kStateProperties;
  // A string starts at its first state.
  if ((claimed & fst::kString) && header.Start() != fst::kNoStateId &&
      header.Start() != 0) {
    *problem =
        "stored properties contradict the FST: " + PropertyNames(fst::kString);
    return nullptr;
  }
  offset = ArcsOffset(offset, header.NumStates(), aligned) +
           header.NumArcs() * static_cast<int64>(sizeof(fst::StdArc));
  auto impl = std::make_shared<internal::InPlaceConstFstImpl>(
      reinterpret_cast<const internal::InPlaceConstState*>(states),
      header.NumStates(), reinterpret_cast<const fst::StdArc*>(arcs),
      header.NumArcs(), header.Start(), claimed, source);
  impl->SetInputSymbols(isymbols.get());
  impl->SetOutputSymbols(osymbols.get());
  impl->ResetProperties(fst::kExpanded | claimed);
  std::unique_ptr<InPlaceConstFst> result(new InPlaceConstFst(impl));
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
