// The shared question table of the compact decision trees.
//
// Every distinct question name of a voice gets a 16-bit question id and
// every distinct pattern string a 16-bit string id; the buffer holds the
// strings (length-counted, no terminators) by string id and, per question
// id, the string ids of its patterns. A compact tree node names a question
// by id; the walk asks the query engine about each of its string ids, which
// are also the pattern indexes of the registry's query data.
//
// Stored form (little-endian, no alignment): num_strings (uint16), one
// length byte per string, the string bytes back to back, num_questions
// (uint16), one pattern count byte per question, then the string ids of
// every question (uint16 each). A loaded buffer points into the loaded
// bytes, which must outlive it; a compiled one points into its assembly.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_QUESTIONS_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_QUESTIONS_H_

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bidirectional_map-inl.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class RegularDecisionTreeRegistry;

// Longest pattern string, most patterns per question, most question names.
constexpr int kMaxCompactStringLength = 254;
constexpr int kMaxCompactPatterns = 255;
constexpr int kMaxCompactQuestions = 65534;
constexpr int kMaxCompactStrings = 65535;

// The growable form the buffer is compiled from.
struct CompactQuestionAssembly {
  CompactQuestionAssembly() : strings("") {}
  std::unordered_map<std::string, uint16> question_ids;
  BidirectionalMap<uint16> strings;
  std::vector<std::vector<uint16>> question_patterns;
};

class CompactQuestionBuffer {
 public:
  CompactQuestionBuffer() = default;
  ~CompactQuestionBuffer();
  CompactQuestionBuffer(const CompactQuestionBuffer&) = delete;
  CompactQuestionBuffer& operator=(const CompactQuestionBuffer&) = delete;

  // Replaces the string table by n empty owned entries.
  void Allocate(uint16 n);

  const char* const* buffers() const { return buffers_.data(); }
  const uint8* sizes() const { return sizes_; }
  uint16 num_strings() const { return num_strings_; }
  uint16 num_questions() const { return num_questions_; }
  bool owns_data() const { return owns_data_; }
  uint8 pattern_count(uint16 question) const {
    return pattern_counts_[question];
  }
  // String id i of a question (read safely from any alignment).
  uint16 pattern_id(uint16 question, int i) const {
    uint16 id;
    std::memcpy(&id, pattern_ids_[question] + 2 * i, 2);
    return id;
  }

  bool Save(tts::FileResource* file) const;
  uint32 SerializedSize() const;
  // Points the buffer into an in-memory resource's bytes at its cursor and
  // moves past the block. False for another kind of resource, a truncated
  // block or a string id that is not below the string count.
  bool LoadMemoryMapped(tts::FileResource* file);

 private:
  friend bool CompileBufferStorage(CompactQuestionBuffer* buffer,
                                   const CompactQuestionAssembly& assembly);
  void Release();

  uint16 num_strings_ = 0;
  const uint8* sizes_ = nullptr;
  std::vector<const char*> buffers_;
  bool owns_data_ = true;
  uint16 num_questions_ = 0;
  const uint8* pattern_counts_ = nullptr;
  std::vector<const uint8*> pattern_ids_;
};

// Gives the questions of all sets of the registry (ascending stream, each
// set from its last question to its first) ids, and their patterns string
// ids; the first visit of a name with any patterns decides its list.
bool AssembleStrings(CompactQuestionAssembly* assembly,
                     const RegularDecisionTreeRegistry& registry);
// Copies the assembly into the buffer (strings duplicated, pattern lists
// pointing into the assembly).
bool CompileBufferStorage(CompactQuestionBuffer* buffer,
                          const CompactQuestionAssembly& assembly);
// Both steps; a new assembly that must outlive the buffer, or null.
CompactQuestionAssembly* CompileQuestions(
    CompactQuestionBuffer* buffer, const RegularDecisionTreeRegistry& registry);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_QUESTIONS_H_
