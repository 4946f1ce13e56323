/*
 * Turns regular decision trees into compact ones, stores them as one block and reads such a block
 * back for lookups. Compile fills the question buffer first, since the trees name their questions
 * by its ids, then builds and validates tree after tree. Load finds or copies the bytes of a block
 * and hands a memory view of them to Parse, which reads the questions, then the trees, then checks
 * the length. Compile and Parse both end by making the query data from the buffer's strings. A
 * lookup goes from the set of a stream to the tree of a state.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_registry.h"

#include <cstring>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Puts an empty tree in each slot at once, so that Compile and Parse can build or load it in place
// through mutable_tree.
CompactDecisionTreeSet::CompactDecisionTreeSet(int num_trees) {
  for (int i = 0; i < num_trees; ++i) {
    trees_.emplace_back(new CompactDecisionTree);
  }
}

bool CompactDecisionTreeSet::FindPdfIndex(
    const CompactDecisionTreeRegistry* registry, const std::string& model,
    uint16 state, uint16* pdf, FastSpecQueryBase* query_engine) const {
  // States count from 0 and are unsigned, so one comparison is enough: with 3 trees, states 0 to 2
  // pass and 3 is refused.
  if (state >= trees_.size()) {
    KELVO_LOG_ERROR(
        "[hmm decision tree] Invalid state ID %d (models have %d states)",
        state, num_trees());
    return false;
  }
  // The tree holds question ids, so it needs the buffer of the same registry, and the query engine
  // must rest on that registry's query data, whose pattern indexes are the buffer's string ids.
  return trees_[state]->FindPdf(model, registry->questions(), pdf,
                                query_engine);
}

bool CompactDecisionTreeSet::FindPdfIndex(
    const CompactDecisionTreeRegistry* registry, const std::string& model,
    uint16 state, int32* pdf, FastSpecQueryBase* query_engine) const {
  // The walk delivers 16 bits, so it goes through a local value; on failure the caller's number
  // stays as it was.
  uint16 value = 0;
  if (!FindPdfIndex(registry, model, state, &value, query_engine)) {
    return false;
  }
  *pdf = value;
  return true;
}

bool CompactDecisionTreeSet::CheckLeaves(const std::vector<int32>& num_pdfs,
                                         std::string* fault) const {
  // More counts than trees are accepted and the surplus is ignored; fewer would make the loop
  // below read past the end of num_pdfs.
  if (trees_.size() > num_pdfs.size()) {
    KELVO_LOG_ERROR("[hmm decision tree] %d trees but PDFs for only %d states",
                    num_trees(), static_cast<int>(num_pdfs.size()));
    if (fault != nullptr) {
      *fault = std::to_string(trees_.size()) + " trees, and the pool holds " +
               std::to_string(num_pdfs.size()) + " states";
    }
    return false;
  }
  for (size_t k = 0; k < trees_.size(); ++k) {
    if (!trees_[k]->CheckLeaves(num_pdfs[k])) {
      // The message counts trees from 1, so k = 0 is reported as tree 1.
      if (fault != nullptr) {
        *fault = "a leaf of tree " + std::to_string(k + 1) +
                 " names a PDF past the " + std::to_string(num_pdfs[k]) +
                 " of its pool's state";
      }
      return false;
    }
  }
  return true;
}

CompactDecisionTreeRegistry::~CompactDecisionTreeRegistry() { Clear(); }

bool CompactDecisionTreeRegistry::Compile(
    const RegularDecisionTreeRegistry& regular) {
  KELVO_LOG(LogInfo,
            "[hmm decision tree] Compiling compact decision trees ...");
  // The pattern lists in questions_ point into the assembly, so it is kept as a member beside the
  // buffer and not dropped after the build.
  assembly_.reset(CompileQuestions(&questions_, regular));
  if (assembly_ == nullptr) {
    KELVO_LOG_ERROR("Failed to compile questions!");
    return false;
  }
  int total = 0;
  for (const auto& entry : regular.sets()) {
    const int stream = static_cast<int>(entry.first);
    const RegularDecisionTreeSet& source = *entry.second;
    const int n = source.num_trees();
    // The slot is made before the set, which it owns from then on: an
    // allocation may throw.
    CompactDecisionTreeSet*& slot = sets_[entry.first];
    delete slot;
    // Cleared before the allocation below, so that a throw leaves null here and not a pointer to
    // the deleted set.
    slot = nullptr;
    CompactDecisionTreeSet* set = new CompactDecisionTreeSet(n);
    slot = set;
    for (int i = 0; i < n; ++i) {
      const RegularDecisionTree& tree = *source.trees()[i];
      if (!set->mutable_tree(i)->Build(tree, *assembly_)) {
        KELVO_LOG_ERROR("Failed to compile tree for state %d of stream %d", i,
                        stream);
        assembly_.reset();
        return false;
      }
      // Compares the finished tree with its source, so a tree that was built but answers
      // differently stops the compile before Save can write it.
      if (!ValidateCompactTree(tree, set->tree(i), *assembly_)) {
        KELVO_LOG_ERROR(
            "Failed to validate compiled tree for state %d of stream %d", i,
            stream);
        assembly_.reset();
        return false;
      }
    }
    total += n;
  }
  KELVO_LOG(LogInfo, "[hmm decision tree] Compiled %d trees.", total);
  // A compiled registry answers queries like a loaded one.
  if (!query_data_.Initialize(questions_.buffers(), questions_.sizes(),
                              questions_.num_strings())) {
    LOG(ERROR) << "Error: !(query_data_.Initialize( questions_.buffers(), "
                  "questions_.sizes(), questions_.num_strings()))";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  return true;
}

int32 CompactDecisionTreeRegistry::EncodingSize() const {
  // The 1 is the stream count byte; the 3 added per stream is its id byte and the 16-bit tree
  // count. The size field itself and the padding are left out. With a 13-byte question block and
  // one stream with one 36-byte tree this gives 13 + 1 + 3 + 36 = 53.
  uint64 size = questions_.SerializedSize() + 1;
  for (const auto& entry : sets_) {
    size += 3;
    for (int i = 0; i < entry.second->num_trees(); ++i) {
      size += entry.second->tree(i).SerializedSize();
    }
  }
  return static_cast<int32>(size);
}

bool CompactDecisionTreeRegistry::Save(
    tts::FileResource* file, const std::vector<ModelType>& /*types*/) const {
  using stored_form::WriteValue;
  const int32 size = EncodingSize();
  KELVO_LOG(LogInfo, "[hmm decision tree] Encoding in %d bytes ...", size);
  // The size goes first because Load must know how many bytes to claim before it parses them. The
  // type list has no influence: the sets are written as they are held.
  if (!WriteValue(file, size) || !questions_.Save(file) ||
      !WriteValue(file, static_cast<uint8>(sets_.size()))) {
    return false;
  }
  for (const auto& entry : sets_) {
    const uint16 count = static_cast<uint16>(entry.second->num_trees());
    if (!WriteValue(file, static_cast<uint8>(entry.first)) ||
        !WriteValue(file, count)) {
      return false;
    }
    for (int i = 0; i < count; ++i) {
      if (!entry.second->tree(i).Save(file)) return false;
    }
  }
  const uint8 padding[3] = {0, 0, 0};
  // The size field is 4 bytes and does not change the remainder, so padding by the encoding size
  // aligns the whole section: 53 needs 3 zero bytes.
  return stored_form::WriteAll(file, padding, 1, stored_form::PaddingTo4(size));
}

bool CompactDecisionTreeRegistry::Load(const std::string& path) {
  tts::SimpleFileResource file;
  if (!file.Open(path, 0, false)) {
    KELVO_LOG_ERROR("Failed to open \"%s\" for reading", path.c_str());
    return false;
  }
  // The file ends with this call, so the registry relies here on the branch of Load that copies
  // the bytes.
  return Load(&file, {});
}

bool CompactDecisionTreeRegistry::Load(
    tts::FileResource* file, const std::vector<ModelType>& /*types*/) {
  int32 size = 0;
  if (!stored_form::ReadValue(file, &size)) {
    KELVO_LOG_ERROR("Failed to read encoding size");
    return false;
  }
  // A negative size must be refused before the cast, which would turn it into a huge unsigned
  // number.
  if (size < 0 || !stored_form::HasBytes(file, static_cast<uint64>(size),
                                         "decision tree encoding")) {
    KELVO_LOG_ERROR("Failed to read encoding buffer");
    return false;
  }
  // Comes after the header checks, so a block refused above leaves the earlier encoding in place;
  // from here on it is gone.
  Clear();
  owned_encoding_.clear();
  encoding_ = nullptr;
  encoding_size_ = 0;
  if (file->IsMemoryResource()) {
    owns_encoding_ = false;
    // Taken before the Skip, while the cursor stands on the first byte after the size field.
    encoding_ = file->Data();
    encoding_size_ = size;
    if (!stored_form::Skip(file, static_cast<uint64>(size),
                           "decision tree encoding") ||
        !stored_form::Skip(file, stored_form::PaddingTo4(size),
                           "decision tree padding")) {
      return false;
    }
  } else {
    owns_encoding_ = true;
    if (!stored_form::ReadValues(file, static_cast<uint64>(size),
                                 &owned_encoding_)) {
      KELVO_LOG_ERROR("Failed to read encoding buffer");
      return false;
    }
    // The extra byte is not part of encoding_size_. It keeps the vector from being empty for size
    // 0, and the pointer is taken afterwards because push_back may move the bytes.
    owned_encoding_.push_back('\0');
    encoding_ = owned_encoding_.data();
    encoding_size_ = size;
    if (!stored_form::Skip(file, stored_form::PaddingTo4(size),
                           "decision tree padding")) {
      return false;
    }
  }
  // Both branches end in a memory view, since the question buffer refuses other resources. It is
  // limited to the encoding, so parsing cannot run into the padding or the next section.
  tts::MemoryFileResourceImpl<tts::SimpleFileResource> block(encoding_, size);
  return Parse(&block, size);
}

bool CompactDecisionTreeRegistry::Parse(tts::FileResource* file,
                                        int32 encoding_size) {
  const int64 start = file->Tell();
  // Must precede the trees, because Validate checks them against this buffer.
  if (!questions_.LoadMemoryMapped(file)) {
    KELVO_LOG_ERROR("Failed to load memory mapped questions");
    return false;
  }
  uint8 num_streams = 0;
  if (!stored_form::ReadValue(file, &num_streams)) {
    KELVO_LOG_ERROR("Failed to read number of streams");
    return false;
  }
  for (int s = 0; s < num_streams; ++s) {
    uint8 stream = 0;
    if (!stored_form::ReadValue(file, &stream)) {
      KELVO_LOG_ERROR("Failed to read stream ID");
      return false;
    }
    uint16 count = 0;
    if (!stored_form::ReadValue(file, &count)) {
      KELVO_LOG_ERROR("Failed to read number of trees");
      return false;
    }
    // Every stored tree takes at least 32 bytes.
    if (!stored_form::HasBytes(file, 32ull * count, "decision trees")) {
      KELVO_LOG_ERROR("Failed to read tree");
      return false;
    }
    // Allocates as many trees as the count says, hence the byte check before it: a count of 65535
    // has to be backed by 2097120 bytes. An early return frees a partly read set.
    std::unique_ptr<CompactDecisionTreeSet> set(
        new CompactDecisionTreeSet(count));
    for (int i = 0; i < count; ++i) {
      if (!set->mutable_tree(i)->Load(file) ||
          !set->mutable_tree(i)->Validate(questions_)) {
        KELVO_LOG_ERROR("Failed to read tree");
        return false;
      }
    }
    // Ownership passes to the registry here, after the trees of the set have loaded and passed
    // Validate.
    Insert(static_cast<ModelType>(stream), set.release());
  }
  const int64 consumed = file->Tell() - start;
  // The fields must fill the stated size exactly; bytes left over are refused as well.
  if (consumed != encoding_size) {
    KELVO_LOG_ERROR(
        "[hmm decision tree] Integrity check failed: Encoding size is %d "
        "bytes, but read %d bytes.",
        encoding_size, static_cast<int>(consumed));
    return false;
  }
  if (!query_data_.Initialize(questions_.buffers(), questions_.sizes(),
                              questions_.num_strings())) {
    LOG(ERROR) << "Error: !(query_data_.Initialize( questions_.buffers(), "
                  "questions_.sizes(), questions_.num_strings()))";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  return true;
}

bool CompactDecisionTreeRegistry::Equals(
    const CompactDecisionTreeRegistry& other) const {
  // The sizes are compared first so that memcmp stays inside both blocks; for size 0 it is
  // skipped, as the pointers may be null.
  return encoding_size_ == other.encoding_size_ &&
         (encoding_size_ == 0 ||
          std::memcmp(encoding_, other.encoding_, encoding_size_) == 0);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
