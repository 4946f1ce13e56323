/*
 * Looks up which adaptation transform applies to a PDF, and rewrites the class table when a
 * voice's PDFs are renumbered. A lookup goes in steps, from PDF numbers to a text key, from the
 * key to a regression class in the trie, and from the class to a transform ID, with -1 passed up
 * from whichever step fails. Remapping first collects the new classes in a local map and checks
 * every entry, and only then touches the trie, so a bad mapping leaves the existing classes in
 * force.
 */
#include "zovoru/kelvo/engine/hmm/core/regression_class_mapping.h"

#include <map>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Callers count states and PDFs from 0, while the keys start at state 2 and PDF 1. State 0, PDF 0
// of "mcp" gives "mcp_s2_untied_1", and with sub-stream 1 it gives "mcp_s2_untied_1-1". The text
// must match the stored keys exactly, or lookups find nothing.
std::string RegressionClassMapping::MakeKey(const std::string& model_type_name,
                                            int state, int sub_stream,
                                            int pdf_index) {
  std::string key = model_type_name + "_s" + std::to_string(state + 2) +
                    "_untied_" + std::to_string(pdf_index + 1);
  if (sub_stream != -1) key += "-" + std::to_string(sub_stream);
  return key;
}

std::string RegressionClassMapping::MakeKey(ModelType type, int state,
                                            int sub_stream, int pdf_index) {
  return MakeKey(ModelTypeName(type), state, sub_stream, pdf_index);
}

int RegressionClassMapping::GetRegressionClass(ModelType type, int state,
                                               int sub_stream,
                                               int pdf_index) const {
  const std::string key = MakeKey(type, state, sub_stream, pdf_index);
  uint16 value = 0;
  if (!GetValue(key, &value)) {
    KELVO_LOG_ERROR("No transforms for \"%s\"!", key.c_str());
    return -1;
  }
  // A uint16 widened to int is never negative, so -1 cannot be mistaken for a class.
  return value;
}

int RegressionClassMapping::GetTransformId(const HmmTransform& transforms,
                                           ModelType type, int state,
                                           int sub_stream,
                                           int pdf_index) const {
  const int c = GetRegressionClass(type, state, sub_stream, pdf_index);
  if (c < 0) return -1;
  // Classes index the table from 0, so a class equal to the table's size is already out of range.
  if (c >= transforms.classes_to_xforms_size()) {
    KELVO_LOG_ERROR(
        "Invalid regression class ID: %d (total number of regression classes "
        "is %d)!",
        c, transforms.classes_to_xforms_size());
    return -1;
  }
  const int32 t = static_cast<int32>(transforms.classes_to_xforms(c));
  // Negative IDs (values with the top bit set) name no transform either.
  if (t < 0 || t > transforms.transforms_size()) {
    KELVO_LOG_ERROR(
        "Invalid transform ID: %d (total number of transforms is %d)!", t,
        transforms.transforms_size());
    return -1;
  }
  return t;
}

bool RegressionClassMapping::Remap(
    const std::string& name, const RegressionClassMapping& source,
    const std::unordered_map<int, std::string>& source_pdf_to_leaf,
    const std::unordered_map<int, std::string>& target_pdf_to_leaf,
    const std::vector<int>& target_to_source) {
  const char* label = name.c_str();
  KELVO_LOG(LogInfo,
            "%s: Constructing the remapping for %d target PDFs (%d source "
            "leafs and %d target leafs) ...",
            label, static_cast<int>(target_to_source.size()),
            static_cast<int>(source_pdf_to_leaf.size()),
            static_cast<int>(target_pdf_to_leaf.size()));
  if (source.Size() == 0) {
    KELVO_LOG_ERROR("%s: Source regression classes are missing!", label);
    return false;
  }
  // An empty target accepts any leaf name, whereas a target with entries must already hold every
  // leaf that is to be updated.
  const bool target_empty = Size() == 0;
  if (target_empty) {
    KELVO_LOG(LogWarn, "%s: Target (this) regression classes are missing!",
              label);
  }
  // Equal sizes do not prove that the leaf map has the numbers 1 to n, so each number is still
  // looked up in the loop.
  if (target_to_source.size() != target_pdf_to_leaf.size()) {
    KELVO_LOG_ERROR(
        "%s: Voice mapping (%d PDFs) mismatches target PDF-to-leaf map (%d "
        "PDFs)!",
        label, static_cast<int>(target_to_source.size()),
        static_cast<int>(target_pdf_to_leaf.size()));
    return false;
  }
  std::unordered_map<std::string, uint16> classes;
  bool ok = true;
  for (size_t i = 0; i < target_to_source.size() && ok; ++i) {
    // The list holds 0-based PDFs at 0-based positions, and the leaf maps are keyed from 1, hence
    // the + 1 here and for the target. With the list {1, 0, 1}, target PDF 1 takes the class of
    // source PDF 2, target PDF 2 that of source PDF 1, and target PDF 3 that of source PDF 2
    // again.
    const int source_pdf = target_to_source[i] + 1;
    const auto source_leaf = source_pdf_to_leaf.find(source_pdf);
    if (source_leaf == source_pdf_to_leaf.end()) {
      KELVO_LOG_ERROR(
          "%s: Failed to locate source leaf corresponding to source PDF %d",
          label, source_pdf);
      ok = false;
      break;
    }
    uint16 source_class = 0;
    if (!source.GetValue(source_leaf->second, &source_class)) {
      KELVO_LOG_ERROR("%s: Failed to locate source regresison class for %s",
                      label, source_leaf->second.c_str());
      ok = false;
      break;
    }
    const int target_pdf = static_cast<int>(i) + 1;
    const auto target_leaf = target_pdf_to_leaf.find(target_pdf);
    if (target_leaf == target_pdf_to_leaf.end()) {
      KELVO_LOG_ERROR(
          "%s: Failed to locate target leaf corresponding to target PDF %d",
          label, target_pdf);
      ok = false;
      break;
    }
    // Only the key's presence matters; its old class is about to be replaced.
    uint16 unused = 0;
    if (!target_empty && !GetValue(target_leaf->second, &unused)) {
      KELVO_LOG_ERROR("%s: Failed to locate target regression class for %s",
                      label, target_leaf->second.c_str());
      ok = false;
      break;
    }
    // emplace does not overwrite, so when several target PDFs share a leaf, the lowest-numbered
    // one decides its class.
    classes.emplace(target_leaf->second, source_class);
  }
  if (!ok) {
    KELVO_LOG_ERROR("%s: Remapping failed!", label);
    return false;
  }
  return UpdateTrie(name, classes);
}

// Merges `classes` into the present entries and builds again. With entries present, their keys
// alone decide what the result holds: a key found in `classes` takes the new value, the others
// keep theirs, and a name in `classes` that the trie lacks is dropped. Remap rules out that last
// case beforehand.
bool RegressionClassMapping::UpdateTrie(
    const std::string& name,
    const std::unordered_map<std::string, uint16>& classes) {
  const char* label = name.c_str();
  KELVO_LOG(LogInfo,
            "%s: Updating the trie (%d current entries) with %d entries", label,
            static_cast<int>(Size()), static_cast<int>(classes.size()));
  // Everything is read into this map before the first Add, so a key that cannot be restored ends
  // the update with nothing added. The map also makes the order of the additions independent of
  // the unordered input.
  std::map<std::string, uint16> sorted;
  if (Size() != 0) {
    for (uint32 id = 0; id < Size(); ++id) {
      std::string key;
      if (!Restore(id, &key)) {
        KELVO_LOG_ERROR("%s: Failed to restore key for ID %d!", label,
                        static_cast<int>(id));
        return false;
      }
      const auto found = classes.find(key);
      uint16 value = 0;
      if (found != classes.end()) {
        value = found->second;
      } else if (!GetValue(key, &value)) {
        KELVO_LOG_ERROR("%s: Invalid PDF name: \"%s\"!", label, key.c_str());
        return false;
      }
      sorted[key] = value;
    }
  } else {
    sorted.insert(classes.begin(), classes.end());
  }
  for (const auto& entry : sorted) Add(entry.first, entry.second);
  // Entries have been added by now, so unlike the returns above, a failure here does not promise
  // an untouched mapping.
  if (!Build(kDefaultBuildFlags)) return false;
  KELVO_LOG(LogInfo, "%s: Done. Regression class mapping with %d PDFs", label,
            static_cast<int>(Size()));
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
