// Answers "does pattern k occur in this model name?" for the questions of a
// voice's decision trees.
//
// `FastSpecQueryData` is the shared pattern table of a tree registry: the
// question strings with their stars removed, the length of the longest one
// and a byte trie over them. It is built once when the trees are loaded and
// only read afterwards.
//
// An engine (`FastSpecQueryBase`) is bound to one table, initialised with one
// model name and then asked by pattern index. A pattern is true for a name
// exactly when the stored pattern occurs in the name as a contiguous run of
// bytes; every byte other than the stripped stars, '?' included, matches
// only itself. `TrieSpecQuery` answers all patterns in one pass over the
// name; `FasterQuestionQuery` and `FastSpecQuery_by_Ubrin` answer lazily with
// a per-pattern cache and serve exactly one name per object.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_FAST_SPEC_QUERY_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_FAST_SPEC_QUERY_H_

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// No pattern ends at this trie node.
constexpr uint16 kNoPattern = 0xFFFF;

// A byte trie over the patterns in which every run of nodes with one child
// and no pattern is folded into the edge above it: at most two nodes per
// pattern whatever the patterns' lengths, the edge labels kept together in
// one text, so that the trie holds about as many bytes as the patterns and
// is built in time linear in them.
struct PatternTrie {
  struct Node {
    // The edge into the node: labels[label_begin, label_end) (empty for the
    // root only).
    uint32 label_begin = 0;
    uint32 label_end = 0;
    // The children: nodes[first_child, first_child + num_children), in the
    // order of their labels' first bytes.
    uint32 first_child = 0;
    uint16 num_children = 0;
    uint16 pattern_index = kNoPattern;
  };

  // Number of pattern indexes the trie can yield (highest index + 1).
  uint16 num_patterns = 0;
  // nodes[0] is the root.
  std::vector<Node> nodes;
  std::string labels;

  // Inserts every pattern under its position; a later equal pattern
  // replaces the index of an earlier one.
  void Build(const std::vector<std::string>& patterns);
  // Inserts each pattern under its own index.
  void Build(const std::vector<std::pair<std::string, uint16>>& patterns);

  // The child of `node` whose label starts with `c`, or -1.
  int32 Child(int32 node, uint8 c) const;
};

// Highest number of patterns a table holds: index 0xFFFF is reserved.
constexpr size_t kMaxQueryPatterns = 0xFFFF;

class FastSpecQueryData {
 public:
  FastSpecQueryData() = default;
  FastSpecQueryData(const FastSpecQueryData&) = delete;
  FastSpecQueryData& operator=(const FastSpecQueryData&) = delete;

  // From a compact question buffer: string i is sizes[i] bytes at
  // buffers[i]; one leading and one trailing '*' are dropped.
  bool Initialize(const char* const* buffers, const uint8* sizes,
                  uint16 num_strings);
  // From a set of names (indexes in the set's iteration order) or a vector
  // of patterns (indexes in vector order); every '*' is removed. More than
  // kMaxQueryPatterns patterns are refused. A refusal writes no record: the
  // caller, which knows the file, writes one with error().
  bool Initialize(const std::unordered_set<std::string>& collected_questions);
  bool Initialize(const std::vector<std::string>& patterns);

  // Why the last Initialize failed, in a few words ("71013 patterns, more
  // than 65535"); empty after a success.
  const std::string& error() const { return error_; }

  int32 max_pattern_length() const { return max_pattern_length_; }
  const std::vector<std::string>& patterns() const { return patterns_; }
  const PatternTrie* trie() const { return trie_.get(); }

 private:
  bool Finish();

  int32 max_pattern_length_ = 0;
  std::string error_;
  std::vector<std::string> patterns_;
  std::unique_ptr<PatternTrie> trie_;
};

class FastSpecQueryBase {
 public:
  explicit FastSpecQueryBase(const FastSpecQueryData* data) : data_(data) {}
  virtual ~FastSpecQueryBase() = default;
  FastSpecQueryBase(const FastSpecQueryBase&) = delete;
  FastSpecQueryBase& operator=(const FastSpecQueryBase&) = delete;

  // Binds the engine to one model name.
  virtual bool Initialize(const std::string& model_name) = 0;
  // Whether `pattern` occurs in the name.
  virtual bool Query(const std::string& pattern, bool* answer) = 0;
  // Whether stored pattern `pattern_index` occurs in the name. An index
  // outside the table is refused (false).
  virtual bool Query(int pattern_index, bool* answer) = 0;

  const FastSpecQueryData* data() const { return data_; }

 protected:
  std::string model_name_;
  const FastSpecQueryData* data_;
};

// Multi-pattern substring search over the table's trie.
class TrieSpecQuery : public FastSpecQueryBase {
 public:
  explicit TrieSpecQuery(const FastSpecQueryData* data);

  bool Initialize(const std::string& model_name) override;
  // Refused: this engine answers by index only.
  bool Query(const std::string& pattern, bool* answer) override;
  bool Query(int pattern_index, bool* answer) override;

 private:
  // A search state: a node of the trie and the position in the labels up
  // to which its edge has been read.
  struct Slot {
    int32 node;
    uint32 position;
  };
  // Search states, reused through the free stack.
  Slot start_;
  std::vector<Slot> slots_;
  std::vector<int> active_;
  std::vector<int> free_;
  BitVector answers_;
};

// Substring search over per-byte position lists; names up to 32767 bytes.
class FasterQuestionQuery : public FastSpecQueryBase {
 public:
  explicit FasterQuestionQuery(const FastSpecQueryData* data);

  bool Initialize(const std::string& model_name) override;
  bool Query(const std::string& pattern, bool* answer) override;
  bool Query(int pattern_index, bool* answer) override;

 private:
  std::vector<int16> first_position_;
  std::vector<int16> next_position_;
  std::vector<int32> candidates_;
  // Per pattern: {computed, answer}.
  std::vector<std::pair<bool, bool>> cache_;
};

// Substring search anchored on the rarest byte of the pattern.
class FastSpecQuery_by_Ubrin : public FastSpecQueryBase {  // NOLINT
 public:
  explicit FastSpecQuery_by_Ubrin(const FastSpecQueryData* data);

  bool Initialize(const std::string& model_name) override;
  bool Query(const std::string& pattern, bool* answer) override;
  bool Query(int pattern_index, bool* answer) override;

 private:
  static constexpr int kRecorded = 15;
  struct Positions {
    uint16 count = 0;
    uint16 positions[kRecorded] = {};
  };
  std::vector<Positions> table_;
  std::vector<std::pair<bool, bool>> cache_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_FAST_SPEC_QUERY_H_
