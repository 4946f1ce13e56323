/*
 * Decides whether the bytes of a serialized FST are consistent, and whether a loaded FST's stored
 * property bits match its data. Both stream checks go through Walk, which measures the stream,
 * runs an FstWalk from the read position and puts the position back. The walk reads the header,
 * then its symbol tables, then a body chosen by the FST type; every step starts where the one
 * before stopped, so their order is that of the stored format. Each step returns an empty string
 * on success or a description of the first problem, which callers pass straight up.
 * CheckStoredProperties works on an FST already in memory and needs no stream.
 */
#include "zovoru/portable/fst/fst_stream_check.h"

#include <fst/add-on.h>
#include <fst/properties.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "zovoru/portable/fst/fst_properties.h"

namespace nlp_fst {
namespace {

constexpr int32 kFstMagicNumber = 2125659606;
constexpr int32 kSymbolTableMagicNumber = 2125658996;
constexpr int32 kHasInputSymbols = 0x1;
constexpr int32 kHasOutputSymbols = 0x2;
constexpr int32 kIsAligned = 0x4;
// A const FST of this version is aligned whatever its flags say.
constexpr int32 kConstAlignedVersion = 1;
constexpr int64 kAlignment = 16;

// Stored sizes of the standard arc's vector and const FST bodies.
constexpr int64 kArcBytes = 16;          // ilabel, olabel, weight, nextstate
// Counted field by field as stored, 4 + 8 bytes; a struct of the same fields could be padded to
// 16, so sizeof would give a wrong bound.
constexpr int64 kVectorStateBytes = 12;  // final weight, int64 arc count
constexpr int64 kConstStateBytes = 20;   // final weight, 4 x uint32

constexpr char kLookAheadSuffix[] = "_lookahead";

// The compact types the engine registers: the low-order compactor's, and
// the label-densifying family with its look-ahead forms.
bool KnownCompactType(const std::string& type) {
  // Built once on first use and deliberately left allocated, so no destructor runs at exit while
  // another thread may still look a name up.
  static const std::set<std::string>* const types = [] {
    auto* names = new std::set<std::string>{
        "compact_low_order_1124", "compact_low_order_1124_shrunk_array"};
    for (const char* code : {"1124", "1224", "2124", "2224", "4424"}) {
      const std::string base =
          std::string("compact_low_order_label_densifying_") + code;
      names->insert(base);
      names->insert(base + "_shrunk_array");
      names->insert(base + "_shrunk_array_ilabel_lookahead");
      names->insert(base + "_shrunk_array_olabel_lookahead");
    }
    return names;
  }();
  return types->count(type) > 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
  // The size test must come first: for a text shorter than the suffix, such as "const" against
  // "_lookahead", the unsigned subtraction would wrap around.
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Copies sizeof(T) raw bytes, so values are taken in the machine's own byte order and T must be
// trivially copyable. An array type works too: a uint32[4] is read as one run of 16 bytes. On a
// short read `*value` keeps what it had, and the stream stays failed until someone clears it.
template <typename T>
bool ReadValue(std::istream* stream, T* value) {
  char bytes[sizeof(T)];
  if (!stream->read(bytes, sizeof(T))) return false;
  std::memcpy(value, bytes, sizeof(T));
  return true;
}

// One pass over one FST. The object holds no parse state but the stream's read position, so a
// method may be called only when the position is at the part it reads. The stream is borrowed, and
// Walk restores its position afterwards.
class FstWalk {
 public:
  FstWalk(std::istream* stream, int64 end, int64 stream_end)
      : stream_(stream), end_(end), stream_end_(stream_end) {}

  // Only the header and the symbol tables.
  std::string HeaderOnly() {
    Header header;
    return ReadHeader(&header);
  }

  std::string Fst() {
    Header header;
    std::string problem = ReadHeader(&header);
    if (!problem.empty()) return problem;
    if (header.fst_type == "vector") return VectorBody(header);
    if (header.fst_type == "const") return ConstBody(header);
    // ReadHeader has refused unknown types by now, so what is left here is a compact type. The
    // look-ahead forms store an add-on magic number and then a whole contained FST with a header
    // of its own, hence the second ReadHeader.
    if (EndsWith(header.fst_type, kLookAheadSuffix)) {
      int32 magic = 0;
      if (!ReadValue(stream_, &magic)) return Short("add-on header");
      if (magic != fst::kAddOnMagicNumber) {
        return Text("bad add-on magic number ", magic);
      }
      Header inner;
      problem = ReadHeader(&inner);
      if (!problem.empty()) return "contained FST: " + problem;
    }
    // The compact stores check their own bodies.
    return "";
  }

 private:
  struct Header {
    std::string fst_type;
    std::string arc_type;
    int32 version = 0;
    int32 flags = 0;
    int64 start = 0;
    int64 num_states = 0;
    int64 num_arcs = 0;
  };

  int64 Position() { return stream_->tellg(); }

  // Gives 0 when the stream has failed (tellg is then -1) or stands past the end, so a count
  // compared with it is refused unless it is zero. Callers divide this number by a record size
  // instead of multiplying the count, which a huge stored count could overflow.
  int64 Left() {
    const int64 position = Position();
    return position < 0 || position > end_ ? 0 : end_ - position;
  }

  template <typename T>
  static std::string Text(const char* what, T value) {
    std::ostringstream text;
    text << what << value;
    return text.str();
  }

  // Reports the bytes left at the moment of the call, so it has to be called before anything more
  // is read. The count itself is already consumed and not among them.
  std::string TooLarge(const char* what, int64 value) {
    std::ostringstream text;
    text << what << " " << value << " does not fit the " << Left()
         << " bytes left";
    return text.str();
  }

  static std::string Short(const char* what) {
    return std::string(what) + " cut short";
  }

  std::string String(const char* what, std::string* value) {
    int32 length = 0;
    if (!ReadValue(stream_, &length)) return Short(what);
    // Tested before the resize, so a stored length can't cause an allocation larger than the bytes
    // that remain.
    if (length < 0 || length > Left()) return TooLarge(what, length);
    value->resize(length);
    if (length > 0 && !stream_->read(&(*value)[0], length)) return Short(what);
    return "";
  }

  std::string SymbolTable() {
    int32 magic = 0;
    if (!ReadValue(stream_, &magic)) return Short("symbol table");
    if (magic != kSymbolTableMagicNumber) {
      return Text("bad symbol table magic number ", magic);
    }
    std::string name;
    std::string problem = String("symbol table name length", &name);
    if (!problem.empty()) return problem;
    int64 available_key = 0;
    int64 size = 0;
    // Both fields are read to move past them, but only the count is used. A symbol takes at least
    // 4 + 8 bytes, so with 30 bytes left a count of 2 passes and 3 is refused.
    if (!ReadValue(stream_, &available_key) || !ReadValue(stream_, &size)) {
      return Short("symbol table");
    }
    // Each symbol takes at least its length and its key.
    if (size < 0 || size > Left() / 12) return TooLarge("symbol count", size);
    // The symbols are read one at a time and dropped; the loop is there to check each length and
    // to leave the position just after the table.
    for (int64 i = 0; i < size; ++i) {
      std::string symbol;
      problem = String("symbol length", &symbol);
      if (!problem.empty()) return problem;
      int64 key = 0;
      if (!ReadValue(stream_, &key)) return Short("symbol table");
    }
    return "";
  }

  std::string ReadHeader(Header* header) {
    int32 magic = 0;
    if (!ReadValue(stream_, &magic)) return Short("FST header");
    if (magic != kFstMagicNumber) return Text("bad FST magic number ", magic);
    std::string problem = String("FST type length", &header->fst_type);
    if (problem.empty()) problem = String("arc type length", &header->arc_type);
    if (!problem.empty()) return problem;
    // The types are judged before the fixed fields and symbol tables are read, so a foreign type
    // is reported as such and not as some later mismatch.
    if (header->fst_type != "vector" && header->fst_type != "const" &&
        !KnownCompactType(header->fst_type)) {
      return "FST type \"" + header->fst_type + "\" is not one a grammar holds";
    }
    if (header->arc_type != fst::StdArc::Type()) {
      return "arc type \"" + header->arc_type + "\" is not the standard arc";
    }
    // Read only to reach the fields after it. The bits can be judged only against the states and
    // arcs, which CheckStoredProperties does once the FST is loaded.
    uint64 properties = 0;
    if (!ReadValue(stream_, &header->version) ||
        !ReadValue(stream_, &header->flags) ||
        !ReadValue(stream_, &properties) ||
        !ReadValue(stream_, &header->start) ||
        !ReadValue(stream_, &header->num_states) ||
        !ReadValue(stream_, &header->num_arcs)) {
      return Short("FST header");
    }
    // The input table is stored first, and the output table begins where it ends, so the second is
    // read only if the first one was sound.
    if (header->flags & kHasInputSymbols) problem = SymbolTable();
    if (problem.empty() && (header->flags & kHasOutputSymbols)) {
      problem = SymbolTable();
    }
    return problem;
  }

  std::string CheckStart(const Header& header, int64 num_states) {
    // kNoStateId passes, since an FST may have no start state. With 5 states, 0 to 4 pass as well,
    // and 5 is refused.
    if (header.start != fst::kNoStateId &&
        (header.start < 0 || header.start >= num_states)) {
      std::ostringstream text;
      text << "start state " << header.start << " is not one of the "
           << num_states << " states";
      return text.str();
    }
    return "";
  }

  // Reads one arc; checks its labels and, when `num_states` is not -1, its
  // next state. The largest next state goes to *max_next.
  std::string Arc(int64 state, int64 num_states, int64* max_next) {
    int32 ilabel = 0;
    int32 olabel = 0;
    float weight = 0;
    int32 nextstate = 0;
    if (!ReadValue(stream_, &ilabel) || !ReadValue(stream_, &olabel) ||
        !ReadValue(stream_, &weight) || !ReadValue(stream_, &nextstate)) {
      return Short("arcs");
    }
    if (ilabel < 0 || olabel < 0) {
      std::ostringstream text;
      text << "arc of state " << state << " has negative labels " << ilabel
           << ":" << olabel;
      return text.str();
    }
    // With a state count of -1 the upper bound isn't known yet; VectorBody then compares
    // `*max_next` with the number of states it has read.
    if (nextstate < 0 || (num_states >= 0 && nextstate >= num_states)) {
      std::ostringstream text;
      text << "arc of state " << state << " leads to state " << nextstate
           << " of " << num_states;
      return text.str();
    }
    if (nextstate > *max_next) *max_next = nextstate;
    return "";
  }

  std::string VectorBody(const Header& header) {
    int64 num_states = header.num_states;
    if (num_states == fst::kNoStateId) {
      // OpenFst then reads states up to the end of the stream, which must
      // be where this FST's bytes end.
      if (end_ != stream_end_) {
        return "state count -1 reads past the FST's end";
      }
    } else if (num_states < 0 || num_states > Left() / kVectorStateBytes) {
      return TooLarge("state count", num_states);
    }
    // Starting at -1 lets an FST without arcs pass the comparison after the loop, even when it has
    // no states.
    int64 max_next = -1;
    int64 s = 0;
    // `s` outlives the loop because it ends as the number of states really read, which is the only
    // count there is when the header stores -1.
    for (; num_states == fst::kNoStateId || s < num_states; ++s) {
      if (num_states == fst::kNoStateId && Left() == 0) break;
      int64 num_state_arcs = 0;
      float final_weight = 0;
      if (!ReadValue(stream_, &final_weight) ||
          !ReadValue(stream_, &num_state_arcs)) {
        return Short("states");
      }
      // Checked anew for each state against what is left at that point, so the arc loop is bounded
      // by the bytes present.
      if (num_state_arcs < 0 || num_state_arcs > Left() / kArcBytes) {
        return TooLarge("arc count", num_state_arcs);
      }
      for (int64 a = 0; a < num_state_arcs; ++a) {
        const std::string problem = Arc(s, num_states, &max_next);
        if (!problem.empty()) return problem;
      }
    }
    // This catches what Arc couldn't with an open state count: after 3 states have been read, an
    // arc to state 3 gives 3 >= 3 and is refused.
    if (max_next >= s) {
      std::ostringstream text;
      text << "an arc leads to state " << max_next << " of " << s;
      return text.str();
    }
    return CheckStart(header, s);
  }

  // Skips to the next multiple of the alignment, as OpenFst's reader does.
  bool Align() {
    const int64 position = Position();
    if (position < 0) return false;
    // Position 70 needs 16 - 6 = 10 bytes of padding. The outer remainder turns the 16 found at an
    // aligned position such as 64 into 0.
    const int64 pad = (kAlignment - position % kAlignment) % kAlignment;
    if (pad > Left()) return false;
    stream_->ignore(pad);
    return static_cast<bool>(*stream_);
  }

  // What ConstStateCountLie finds in the stored states from the read
  // position; the stream is left where it was.
  std::string StateCountLie(int64 num_states, int64 num_arcs) {
    const int64 position = Position();
    // Taken before the callbacks below read on, because `fits` has to measure from the first state
    // and not from wherever the reading stopped.
    const int64 left = Left();
    const std::string lie = ConstStateCountLie(
        num_states, num_arcs,
        [this](int64 /*s*/, uint32* first_arc, uint32* arcs) {
          float final_weight = 0;
          uint32 counts[4];  // first arc, arcs, input and output epsilons
          if (!ReadValue(stream_, &final_weight) ||
              !ReadValue(stream_, &counts)) {
            return false;
          }
          *first_arc = counts[0];
          *arcs = counts[1];
          return true;
        },
        [left](int64 states, int64 arcs) {
          return arcs <= (left - states * kConstStateBytes) / kArcBytes;
        });
    // Reading ahead may have hit the end of the stream, and seekg does nothing on a failed stream,
    // so the error bits are cleared first.
    stream_->clear();
    stream_->seekg(position);
    return lie;
  }

  std::string ConstBody(const Header& header) {
    const bool aligned =
        header.version == kConstAlignedVersion || (header.flags & kIsAligned);
    const int64 num_states = header.num_states;
    const int64 num_arcs = header.num_arcs;
    // Offsets and counts are 32-bit.
    if (num_states < 0 || num_states > Left() / kConstStateBytes ||
        num_states > int64{0x7FFFFFFF}) {
      return TooLarge("state count", num_states);
    }
    // The state count was bounded just above, so the product can't overflow and the difference
    // isn't negative. With 100 bytes left and 2 states, (100 - 40) / 16 leaves room for 3 arcs.
    // When the arcs don't fit, a wrong state count is looked for first, as that gives the more
    // exact message.
    if (num_arcs < 0 ||
        num_arcs > (Left() - num_states * kConstStateBytes) / kArcBytes ||
        num_arcs > int64{0xFFFFFFFF}) {
      const std::string lie = StateCountLie(num_states, num_arcs);
      if (!lie.empty()) return lie;
      return TooLarge("arc count", num_arcs);
    }
    std::string problem = CheckStart(header, num_states);
    if (!problem.empty()) return problem;
    if (aligned && !Align()) return Short("states");
    for (int64 s = 0; s < num_states; ++s) {
      float final_weight = 0;
      uint32 counts[4];  // first arc, arcs, input and output epsilons
      if (!ReadValue(stream_, &final_weight) || !ReadValue(stream_, &counts)) {
        return Short("states");
      }
      // Widened to 64 bits so that `first + arcs` in the message can't wrap.
      const uint64 first = counts[0];
      const uint64 arcs = counts[1];
      // The order matters: `first` is known not to exceed the arc count before it is subtracted.
      // Of 10 arcs, a state with first arc 8 and 3 arcs is refused, since 3 > 10 - 8.
      if (first > static_cast<uint64>(num_arcs) ||
          arcs > static_cast<uint64>(num_arcs) - first || counts[2] > arcs ||
          counts[3] > arcs) {
        std::ostringstream text;
        text << "state " << s << " has arcs " << first << " to " << first + arcs
             << " (" << counts[2] << " and " << counts[3] << " epsilons) of "
             << num_arcs;
        return text.str();
      }
    }
    if (aligned && !Align()) return Short("arcs");
    int64 max_next = -1;
    for (int64 a = 0; a < num_arcs; ++a) {
      // A const FST stores its arcs as one run after all the states, so no owning state is at hand
      // and -1 stands in for it in messages. Next states are checked against the known count
      // inside Arc, so `max_next` isn't looked at afterwards.
      problem = Arc(-1, num_states, &max_next);
      if (!problem.empty()) return problem;
    }
    return "";
  }

  std::istream* stream_;
  const int64 end_;
  const int64 stream_end_;
};

}  // namespace

namespace {

std::string Walk(std::istream* stream, int64 end, bool header_only,
                 int64* walked = nullptr) {
  const std::istream::pos_type start = stream->tellg();
  if (start < 0) return "the stream cannot tell its position";
  // Going to the end and back is how the stream's size is learned, so the stream must be seekable.
  // The walk needs the size to trim `end` and to judge a vector FST with state count -1.
  stream->seekg(0, std::ios_base::end);
  const int64 stream_end = stream->tellg();
  stream->clear();
  stream->seekg(start);
  std::string problem;
  if (stream_end < 0) {
    problem = "the stream cannot tell its size";
  } else {
    FstWalk walk(stream, std::min(end, stream_end), stream_end);
    problem = header_only ? walk.HeaderOnly() : walk.Fst();
    // Set only on success and counted from the starting position; after a problem the caller's
    // value is untouched.
    if (problem.empty() && walked != nullptr) {
      *walked = static_cast<int64>(stream->tellg()) - start;
    }
  }
  // Runs after success and failure alike. A short read leaves error bits that would make seekg
  // fail, so they are cleared first.
  stream->clear();
  stream->seekg(start);
  return problem;
}

}  // namespace

std::string ConstStateCountLie(
    int64 num_states, int64 num_arcs,
    const std::function<bool(int64 s, uint32* first_arc, uint32* arcs)>& state,
    const std::function<bool(int64 states, int64 arcs)>& fits) {
  if (num_arcs < 0 || num_arcs > int64{0xFFFFFFFF}) return "";
  int64 arcs = 0;
  int64 s = 0;
  for (; s < num_states; ++s) {
    uint32 first_arc = 0;
    uint32 state_arcs = 0;
    // Follows the chain of arc ranges until it breaks. Say the header counts 5 states and 4 arcs,
    // and the stored ranges are 0+2 and 2+2: the third record is really arc data, and unless it
    // happens to hold 4 as its first arc, the loop stops with s = 2 and arcs = 4. `first_arc` has
    // 32 bits, so the chain also breaks once the sum outgrows them.
    if (!state(s, &first_arc, &state_arcs) || first_arc != arcs) break;
    arcs += state_arcs;
  }
  // If all the counted states chain, the state count isn't to blame. Nor can it be shown wrong
  // unless the chained states account for exactly the header's arcs.
  if (s == num_states || arcs != num_arcs || !fits(s, num_arcs)) return "";
  std::ostringstream text;
  text << "state count " << num_states << " is more than the " << s
       << " states stored before the " << num_arcs << " arcs";
  return text.str();
}

std::string CheckFstStream(std::istream* stream, int64 end) {
  return Walk(stream, end, /*header_only=*/false);
}

std::string CheckFstStreamHeader(std::istream* stream, int64 end,
                                 int64* header_bytes) {
  return Walk(stream, end, /*header_only=*/true, header_bytes);
}

std::string CheckStoredProperties(const fst::Fst<fst::StdArc>& fst) {
  // Passing false asks for the bits as stored, without having OpenFst compute the missing ones.
  const uint64 stored = fst.Properties(fst::kFstProperties, false);
  // An FST in the error state hides its start and, for some types, its
  // states, and OpenFst's algorithms treat it as empty but still look at
  // its arcs.
  if (stored & fst::kError) return "stored properties mark the FST as failed";
  uint64 known = 0;
  std::string stray;
  const uint64 computed =
      ComputeFstProperties(fst, fst::kFstProperties, &known, &stray);
  if (!stray.empty()) return stray;
  // Only properties known on both sides are compared, so one the file leaves open is no
  // contradiction. A property with a positive and a negative bit is known through either: if
  // kAcyclic is stored and kCyclic computed, both bits differ and both names are listed.
  const uint64 both = fst::internal::KnownProperties(stored) & known;
  const uint64 differ = (stored ^ computed) & both;
  if (differ == 0) return "";
  std::string names;
  for (int i = 0; i < 64; ++i) {
    if (differ & (uint64{1} << i)) {
      if (!names.empty()) names += ", ";
      names += fst::PropertyNames[i];
    }
  }
  return "stored properties contradict the FST: " + names;
}

}  // namespace nlp_fst
