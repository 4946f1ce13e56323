// Candidate words of one analysis over the byte positions of its text, with
// BOS before the first byte and EOS after the last.
#ifndef ZARVELCLIENT_IME_YARLO_CONVERTER_LATTICE_H_
#define ZARVELCLIENT_IME_YARLO_CONVERTER_LATTICE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/converter/node.h"
#include "zarvelclient/ime/yarlo/converter/node_allocator.h"

namespace yarlo {

class Lattice {
 public:
  // Node positions are 16-bit: a key is at most this many bytes long.
  static constexpr size_t kMaxKeyLength = 65535;

  Lattice();
  ~Lattice();
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // Starts a new analysis of `key` (at most kMaxKeyLength bytes).
  void SetKey(StringPiece key);
  void Clear();
  void Insert(size_t pos, Node* node);

  NodeAllocator* node_allocator() const { return node_allocator_.get(); }
  Node* NewNode() { return node_allocator_->NewNode(); }
  Node* begin_nodes(size_t pos) const { return begin_nodes_[pos]; }
  Node* end_nodes(size_t pos) const { return end_nodes_[pos]; }
  Node* bos_nodes() const { return end_nodes_[0]; }
  Node* eos_nodes() const { return begin_nodes_[key_.size()]; }
  const std::string& key() const { return key_; }
  bool has_lattice() const { return !begin_nodes_.empty(); }

  size_t cached_length(size_t pos) const;
  void SetCachedLength(size_t pos, size_t length);
  size_t saved_pos() const { return saved_pos_; }
  void set_saved_pos(size_t pos) { saved_pos_ = pos; }

  void UpdateKey(const std::string& new_key);
  void ShrinkKey(size_t new_len);
  void AddSuffix(const std::string& suffix);
  void ResetNodeCost();

  // Debug output of a searched lattice.
  static void SetDebugDisplayNode(size_t begin_pos, size_t end_pos,
                                  const std::string& value);
  static void ResetDebugDisplayNode();
  std::string DebugString() const;
  static std::string GetDebugStringForPath(const Node* end_node);
  static std::string GetDebugStringForNode(const Node* node,
                                           const Node* prev_node);

 private:
  Node* NewBosNode();
  Node* NewEosNode(size_t length);

  std::string key_;
  size_t saved_pos_ = 0;
  std::vector<Node*> begin_nodes_;
  std::vector<Node*> end_nodes_;
  std::unique_ptr<NodeAllocator> node_allocator_;
  std::vector<size_t> cached_lengths_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_CONVERTER_LATTICE_H_
