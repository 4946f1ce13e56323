// The arc compactor of the compact grammar FSTs. It replaces every input
// label by its position in a list of the input labels that occur (its dense
// code), does the same for output labels with a second list, and stores the
// arc with the low-order compactor of the same widths, so an FST with large
// label values still fits 8- or 16-bit label fields as long as it uses few
// distinct labels on each side.
//
// The two lists travel with the FST in its file (compactor block, all
// little-endian, no alignment):
//
//   int32 version (1), int64 n, n x int32 input labels in code order,
//                      int64 m, m x int32 output labels in code order
//
// A compactor read from a file has its lists but no label-to-code maps: it
// expands elements but cannot compact arcs. The lists and maps never change
// after construction and are shared by every copy, so copying a compactor
// (as every thread-safe copy of its FST does) is O(1).
#ifndef ZOVORU_PORTABLE_GRM_LABEL_DENSIFYING_COMPACTOR_H_
#define ZOVORU_PORTABLE_GRM_LABEL_DENSIFYING_COMPACTOR_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "halffloat/halffloat.h"
#include "zovoru/portable/fst/compact_store_util.h"
#include "zovoru/portable/fst/low_order_compactor.h"

namespace nlp_fst {

template <class A, class IL, class OL, class W = uint16, class NS = uint32>
class LabelDensifyingCompactor {
 public:
  using Arc = A;
  using Label = typename Arc::Label;
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;
  using LowOrder = LowOrderCompactor<A, IL, OL, W, NS>;
  using CompactILabel = IL;
  using CompactOLabel = OL;
  using Element = typename LowOrder::Element;

  static constexpr int32 kFileVersion = 1;

  // Empty lists and maps: compacts only final weights.
  LabelDensifyingCompactor() : tables_(std::make_shared<const Tables>()) {}

  // Codes 0, 1, 2... go to the labels of each set in ascending order.
  LabelDensifyingCompactor(const std::set<Label>& ilabels,
                           const std::set<Label>& olabels)
      : tables_(std::make_shared<const Tables>(
            std::vector<Label>(ilabels.begin(), ilabels.end()),
            std::vector<Label>(olabels.begin(), olabels.end()),
            /*with_maps=*/true)) {}

  // A compactor whose label sets are the labels that `fst` uses on each
  // side (every label its arcs carry, epsilon included).
  static LabelDensifyingCompactor FromFst(const fst::Fst<Arc>& fst) {
    std::set<Label> ilabels;
    std::set<Label> olabels;
    for (fst::StateIterator<fst::Fst<Arc>> siter(fst); !siter.Done();
         siter.Next()) {
      for (fst::ArcIterator<fst::Fst<Arc>> aiter(fst, siter.Value());
           !aiter.Done(); aiter.Next()) {
        ilabels.insert(aiter.Value().ilabel);
        olabels.insert(aiter.Value().olabel);
      }
    }
    return LabelDensifyingCompactor(ilabels, olabels);
  }

  // Replaces the labels by their codes and compacts the arc with the
  // low-order compactor, whose range checks then apply to the codes. A label
  // missing from its map ends the process.
  Element Compact(StateId s, const Arc& arc) const {
    Arc dense = arc;
    if (arc.ilabel != kNoLabel) {
      dense.ilabel = Code(tables_->imap, arc.ilabel, "input");
    }
    if (arc.olabel != kNoLabel) {
      dense.olabel = Code(tables_->omap, arc.olabel, "output");
    }
    return low_order_.Compact(s, dense);
  }

  // An element with the all-ones input code is the final weight; any other
  // gives (input list[code], output list[code], weight, next state). The
  // codes must lie inside the lists (see ValidElement).
  Arc Expand(StateId /*s*/, const Element& element,
             uint8 /*flags*/ = fst::kArcValueFlags) const {
    const Weight weight(HalfToFloat(element.weight));
    if (element.ilabel == internal::Unsigned<IL>::kReserved) {
      return Arc(kNoLabel, kNoLabel, weight, kNoStateId);
    }
    return Arc(tables_->ilabels[element.ilabel],
               tables_->olabels[element.olabel], weight,
               static_cast<StateId>(element.nextstate));
  }

  // Whether Expand may be applied to an element read from a file: a final
  // weight, or an arc whose codes lie inside the lists.
  bool ValidElement(const Element& element) const {
    return element.ilabel == internal::Unsigned<IL>::kReserved ||
           (element.ilabel < tables_->ilabels.size() &&
            element.olabel < tables_->olabels.size());
  }

  bool Compatible(const fst::Fst<Arc>& /*fst*/) const { return true; }
  constexpr ssize_t Size() const { return -1; }
  constexpr uint64 Properties() const { return 0; }

  // "low_order_label_densifying_" and the width code.
  static const std::string& Type() {
    static const std::string* const type = new std::string(
        "low_order_label_densifying_" + internal::WidthCode<IL, OL, W, NS>());
    return *type;
  }

  // Writes the compactor block. The stream is checked by the FST writer
  // after the store has been written.
  bool Write(std::ostream& strm) const {
    WriteLittleEndian(strm, kFileVersion);
    WriteList(strm, tables_->ilabels);
    WriteList(strm, tables_->olabels);
    return true;
  }

  // Reads a compactor block. A version other than 1, a short block, or a
  // list longer than its code range or than the bytes the stream still
  // holds gives an ERROR record and null.
  static LabelDensifyingCompactor* Read(std::istream& strm) {
    int32 version;
    if (!ReadLittleEndian(strm, &version)) {
      LOG(ERROR) << "LabelDensifyingCompactor::Read: Failed to read version";
      return nullptr;
    }
    if (version != kFileVersion) {
      LOG(ERROR) << "LabelDensifyingCompactor::Read: wrong file version: "
                 << version << ", expecting: " << kFileVersion;
      return nullptr;
    }
    std::vector<Label> ilabels;
    std::vector<Label> olabels;
    if (!ReadList(strm, "input", internal::Unsigned<IL>::kReserved, &ilabels) ||
        !ReadList(strm, "output", internal::Unsigned<OL>::kReserved,
                  &olabels)) {
      return nullptr;
    }
    return new LabelDensifyingCompactor(std::make_shared<const Tables>(
        std::move(ilabels), std::move(olabels), /*with_maps=*/false));
  }

  // Entry c is the label whose code is c.
  const std::vector<Label>& InputLabels() const { return tables_->ilabels; }
  const std::vector<Label>& OutputLabels() const { return tables_->olabels; }

 private:
  using LabelMap = std::unordered_map<Label, Label>;

  // The lists and their inverse maps; never changed once made.
  struct Tables {
    Tables() = default;
    Tables(std::vector<Label> in, std::vector<Label> out, bool with_maps)
        : ilabels(std::move(in)), olabels(std::move(out)) {
      if (!with_maps) return;
      for (size_t c = 0; c < ilabels.size(); ++c) imap[ilabels[c]] = c;
      for (size_t c = 0; c < olabels.size(); ++c) omap[olabels[c]] = c;
    }
    std::vector<Label> ilabels;
    std::vector<Label> olabels;
    LabelMap imap;
    LabelMap omap;
  };

  explicit LabelDensifyingCompactor(std::shared_ptr<const Tables> tables)
      : tables_(std::move(tables)) {}

  static Label Code(const LabelMap& map, Label label, const char* side) {
    const auto it = map.find(label);
    if (it == map.end()) {
      LOG(FATAL) << "LabelDensifyingCompactor: " << side << " label " << label
                 << " is not in the compactor's " << side << "-label list";
    }
    return it->second;
  }

  static void WriteList(std::ostream& strm, const std::vector<Label>& labels) {
    WriteLittleEndian(strm, static_cast<int64>(labels.size()));
    for (const Label label : labels) {
      WriteLittleEndian(strm, static_cast<int32>(label));
    }
  }

  // Reads an int64 count and that many int32 labels. The count must be
  // below the field's reserved value (codes are below it) and must fit the
  // bytes that remain, so a damaged count neither allocates nor loops
  // beyond what the stream holds.
  static bool ReadList(std::istream& strm, const char* side, uint64 max_count,
                       std::vector<Label>* labels) {
    int64 count;
    if (!ReadLittleEndian(strm, &count)) {
      LOG(ERROR) << "LabelDensifyingCompactor::Read: Failed to read the "
                 << side << "-label count";
      return false;
    }
    if (count < 0 || static_cast<uint64>(count) > max_count) {
      LOG(ERROR) << "LabelDensifyingCompactor::Read: Bad " << side
                 << "-label count " << count << " (at most " << max_count
                 << ")";
      return false;
    }
    const int64 left = BytesLeft(strm);
    if (left >= 0 &&
        static_cast<uint64>(count) > static_cast<uint64>(left) / 4) {
      LOG(ERROR) << "LabelDensifyingCompactor::Read: " << count << " " << side
                 << " labels but only " << left << " bytes left";
      return false;
    }
    // Grows with what was read, for streams that cannot tell their size.
    constexpr int64 kChunk = 1 << 16;
    labels->clear();
    for (int64 done = 0; done < count;) {
      const int64 n = std::min(kChunk, count - done);
      labels->resize(done + n);
      for (int64 i = 0; i < n; ++i) {
        int32 label;
        if (!ReadLittleEndian(strm, &label)) {
          LOG(ERROR) << "LabelDensifyingCompactor::Read: Failed to read "
                     << side << " label " << done + i << " of " << count;
          return false;
        }
        (*labels)[done + i] = label;
      }
      done += n;
    }
    return true;
  }

  LowOrder low_order_;
  std::shared_ptr<const Tables> tables_;
};

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_LABEL_DENSIFYING_COMPACTOR_H_
