// The consistency check of the Kelvo2 utterance object.
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/arch/utterance.h"

namespace zovoru {
namespace kelvo {

namespace {

// Checks the links between parent level `parents` and child level
// `children`; logs every broken link met and returns false when the pair is
// inconsistent.
template <typename P, typename C>
bool CheckPair(const google::protobuf::RepeatedPtrField<P>& parents,
               const char* parent_name,
               const google::protobuf::RepeatedPtrField<C>& children,
               const char* child_name) {
  // With either level empty there is nothing to compare, so tokens that have no words yet pass,
  // whatever their daughter fields hold.
  if (parents.empty() || children.empty()) return true;
  const int64_t child_count = children.size();
  // Starting at -1 makes the adjacency test below demand that the first range begins at 0.
  int64_t previous_end = -1;
  for (int i = 0; i < parents.size(); ++i) {
    const P& parent = parents.Get(i);
    const bool has_first = parent.has_first_daughter();
    const bool has_last = parent.has_last_daughter();
    if (has_first && has_last) {
      // Walked in 64 bits: a range ending at the largest 32-bit value must
      // not wrap around into an endless loop.
      for (int64_t d = parent.first_daughter();
           d <= static_cast<int64_t>(parent.last_daughter()); ++d) {
        // Must come before the child is fetched, because the lookup needs an index inside the
        // level.
        if (static_cast<int32_t>(d) < 0 || d >= child_count) {
          KELVO_LOG_ERROR(
              "Corrupt utterance: %s %d has daughter outside range of %s "
              "stream",
              parent_name, i, child_name);
          return false;
        }
        const C& child = children.Get(static_cast<int>(d));
        // An unset parent reads as 0, so without this test an unlinked child would pass as a
        // daughter of parent 0.
        if (!child.has_parent()) {
          KELVO_LOG_ERROR(
              "Corrupt utterance: %s %d is a child but its parent is not set",
              child_name, static_cast<int>(d));
          return false;
        }
        // The link has to agree in both directions: if token 1 ranges over word 4, word 4 must
        // name 1 as its parent.
        if (child.parent() != static_cast<uint32_t>(i)) {
          KELVO_LOG_ERROR(
              "Corrupt utterance: %s %d is not the child of its parent(%s "
              "%d).",
              child_name, static_cast<int>(d), parent_name, i);
          return false;
        }
      }
      // After a range 0..2 the next one must start at 3; a start at 4 would leave child 3
      // unclaimed. Parents without a range do not move previous_end, so they may stand between two
      // ranges.
      if (static_cast<int64_t>(parent.first_daughter()) != previous_end + 1) {
        KELVO_LOG_ERROR(
            "Corrupt utterance: %s %d has first_daughter that is not adjacent "
            "to its predecessor's last_daughter.",
            parent_name, i);
        return false;
      }
      previous_end = parent.last_daughter();
    } else if (has_first) {
      KELVO_LOG_ERROR(
          "Corrupt utterance: %s %d has first_daughter but not last_daughter.",
          parent_name, i);
    } else if (has_last) {
      KELVO_LOG_ERROR(
          "Corrupt utterance: %s %d has last_daughter but not first_daughter.",
          parent_name, i);
    }
  }
  const P& first = parents.Get(0);
  // An absent first_daughter reads as 0, so a first parent without daughters passes.
  if (first.first_daughter() != 0) {
    KELVO_LOG_ERROR(
        "Corrupt utterance: Initial %s has first daughter of %d; should have "
        "0.",
        parent_name, static_cast<int>(first.first_daughter()));
    return false;
  }
  const P& last = parents.Get(parents.size() - 1);
  // With 5 children the last parent's range must end at 4. A last parent without last_daughter is
  // not tested here.
  if (last.has_last_daughter() &&
      static_cast<int64_t>(last.last_daughter()) != child_count - 1) {
    KELVO_LOG_ERROR(
        "Corrupt utterance: Final %s has last daughter of %d; should have %d.",
        parent_name, static_cast<int>(last.last_daughter()),
        static_cast<int>(child_count - 1));
    return false;
  }
  return true;
}

}  // namespace

bool Utterance::CheckIntegrity() const {
  for (int i = 1; i < uttp_.phonemes_size(); ++i) {
    // This only warns and has no effect on the result. Three "sil" in a row give two warnings, at
    // the second and the third.
    if (uttp_.phonemes(i - 1).name() == "sil" &&
        uttp_.phonemes(i).name() == "sil") {
      KELVO_LOG(LogWarn, "Double sil found in phoneme stream at position %d",
                i);
    }
  }
  // The pairs run from the top down and stop at the first inconsistent one, so levels below it are
  // not examined. After repairing one link, run the check again to find problems further down.
  const bool consistent =
      CheckPair(uttp_.tokens(), "token", uttp_.words(), "word") &&
      CheckPair(uttp_.words(), "word", uttp_.syllables(), "syllable") &&
      CheckPair(uttp_.syllables(), "syllable", uttp_.phonemes(), "phoneme") &&
      CheckPair(uttp_.phonemes(), "phoneme", uttp_.specifications(),
                "specification") &&
      CheckPair(uttp_.specifications(), "specification", uttp_.frames(),
                "frame");
  if (!consistent) {
    KELVO_LOG_ERROR("Full (broken) utterance: %s", InputToString().c_str());
  }
  return consistent;
}

}  // namespace kelvo
}  // namespace zovoru
