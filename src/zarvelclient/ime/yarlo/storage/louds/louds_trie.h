// Read-only tries stored as LOUDS (level-order unary degree sequence) images.
#ifndef ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_LOUDS_TRIE_H_
#define ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_LOUDS_TRIE_H_

#include <cstdint>
#include <memory>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/storage/louds/simple_succinct_bit_vector_index.h"

namespace yarlo {

// Keys are at most this many bytes long; `RestoreKey` needs a buffer of one
// byte more.
constexpr int kMaxLoudsKeyLength = 256;

class LoudsTree {
 public:
  struct Cursor {
    int32_t edge_position = 0;
    int32_t node_id = 1;
  };

  LoudsTree() : index_(32) {}

  void Init(const uint8_t* image, int length, uint32_t lb0_cache_size,
            uint32_t lb1_cache_size, uint32_t select0_cache_size,
            uint32_t select1_cache_size);
  void Reset();

  int FirstChildPosition(int node_id) const {
    return node_id < select0_cache_size_ ? select_cache_[node_id]
                                         : index_.Select0(node_id) + 1;
  }
  int EdgePosition(int node_id) const {
    return node_id < select1_cache_size_ ? select1_cache_[node_id]
                                         : index_.Select1(node_id);
  }
  void FirstChild(Cursor* cursor) const {
    const int pos = FirstChildPosition(cursor->node_id);
    cursor->node_id = pos - cursor->node_id + 1;
    cursor->edge_position = pos;
  }
  static void NextSibling(Cursor* cursor) {
    ++cursor->edge_position;
    ++cursor->node_id;
  }
  void Parent(Cursor* cursor) const {
    cursor->node_id = cursor->edge_position - cursor->node_id + 1;
    cursor->edge_position = EdgePosition(cursor->node_id);
  }
  bool IsNode(const Cursor& cursor) const {
    return index_.Get(cursor.edge_position);
  }
  const SimpleSuccinctBitVectorIndex& index() const { return index_; }

 private:
  SimpleSuccinctBitVectorIndex index_;
  int32_t select0_cache_size_ = 0;
  int32_t select1_cache_size_ = 0;
  std::unique_ptr<int32_t[]> select_cache_;
  const int32_t* select1_cache_ = nullptr;
};

class LoudsTrie {
 public:
  using Cursor = LoudsTree::Cursor;

  LoudsTrie() : terminal_bit_vector_(32) {}

  // Opens the trie over `image` of `size` bytes. The image is checked before
  // use: a foreign header, bit vectors or edge characters outside the image,
  // a malformed tree or a key longer than kMaxLoudsKeyLength bytes are
  // refused with an error record and false.
  bool Open(const uint8_t* image, int size, uint32_t louds_lb0_cache_size,
            uint32_t louds_lb1_cache_size, uint32_t louds_select0_cache_size,
            uint32_t louds_select1_cache_size,
            uint32_t terminal_lb1_cache_size);
  void Close();

  bool FindChild(uint8_t label, Cursor* cursor) const;
  bool Walk(StringPiece key, Cursor* cursor) const;
  bool IsTerminal(const Cursor& cursor) const {
    return terminal_bit_vector_.Get(cursor.node_id - 1);
  }
  int GetKeyIdOfTerminalNode(const Cursor& cursor) const {
    return terminal_bit_vector_.Rank1(cursor.node_id - 1);
  }
  Cursor GetTerminalNodeFromKeyId(int key_id) const {
    Cursor cursor;
    cursor.node_id = terminal_bit_vector_.Select1(key_id + 1) + 1;
    cursor.edge_position = louds_.EdgePosition(cursor.node_id);
    return cursor;
  }
  int LookUpKeyId(StringPiece key) const;
  // Writes the key of the cursor's node into the tail of `buffer`
  // (kMaxLoudsKeyLength + 1 bytes) and returns it.
  StringPiece RestoreKey(Cursor cursor, char* buffer) const;

  // Number of stored keys.
  int num_keys() const { return terminal_bit_vector_.Rank1(num_nodes_); }
  int num_nodes() const { return num_nodes_; }

 private:
  LoudsTree louds_;
  SimpleSuccinctBitVectorIndex terminal_bit_vector_;
  const uint8_t* edge_character_ = nullptr;
  int num_nodes_ = 0;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_LOUDS_TRIE_H_
