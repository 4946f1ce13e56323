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

#include <map>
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

struct PatternTrieNode {
  uint16 pattern_index = kNoPattern;
  std::map<uint8, std::unique_ptr<PatternTrieNode>> children;

  const PatternTrieNode* Child(uint8 c) const {
    auto it = children.find(c);
    return it == children.end() ? nullptr : it->second.get();
  }
};

struct PatternTrie {
  // Number of pattern indexes the trie can yield (highest index + 1).
  uint16 num_patterns = 0;
  PatternTrieNode root;

  // Inserts every pattern under its position; a later equal pattern
  // replaces the index of an earlier one.
  void Build(const std::vector<std::string>& patterns);
  // Inserts each pattern under its own index.
  void Build(const std::vector<std::pair<std::string, uint16>>& patterns);
};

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
  // 65535 patterns are refused.
  bool Initialize(const std::unordered_set<std::string>& collected_questions);
  bool Initialize(const std::vector<std::string>& patterns);

  int32 max_pattern_length() const { return max_pattern_length_; }
  const std::vector<std::string>& patterns() const { return patterns_; }
  const PatternTrie* trie() const { return trie_.get(); }

 private:
  bool Finish();

  int32 max_pattern_length_ = 0;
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
  struct Slot {
    const PatternTrieNode* node;
    uint16 pattern_index;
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
