/*
 * Opens a LOUDS trie image and answers lookups in both directions, from key to id and from node to
 * key. Nodes are numbered from 1 in level order; a node's children are a run of 1 bits closed by a
 * 0, so select and a subtraction replace child and parent pointers. Open() checks the whole tree
 * before it sets any member, because the walks rely on its shape and do no checks of their own.
 * The trie points into the image, which must stay alive while it is open.
 */
#include "zarvelclient/ime/yarlo/storage/louds/louds_trie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/logging.h"

namespace yarlo {
namespace {

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void LoudsTree::Init(const uint8_t* image, int length, uint32_t lb0_cache_size,
                     uint32_t lb1_cache_size, uint32_t select0_cache_size,
                     uint32_t select1_cache_size) {
  index_.Init(image, length, lb0_cache_size, lb1_cache_size);
  const uint32_t ones = static_cast<uint32_t>(index_.num_ones());
  const uint32_t zeros = static_cast<uint32_t>(length) * 8 - ones;
  // The caps keep the loops below from selecting a bit that does not exist. Both tables share one
  // allocation, select0 entries first; slot 0 of each is a filler because node ids start at 1.
  select0_cache_size_ =
      static_cast<int32_t>(std::min(zeros, select0_cache_size));
  select1_cache_size_ =
      static_cast<int32_t>(std::min(ones, select1_cache_size));
  select_cache_.reset();
  select1_cache_ = nullptr;
  if (select0_cache_size_ == 0 && select1_cache_size_ == 0) return;
  select_cache_.reset(new int32_t[select0_cache_size_ + select1_cache_size_]);
  if (select0_cache_size_ > 0) {
    select_cache_[0] = 0;
    for (int i = 1; i < select0_cache_size_; ++i) {
      select_cache_[i] = index_.Select0(i) + 1;
    }
  }
  if (select1_cache_size_ > 0) {
    int32_t* cache = select_cache_.get() + select0_cache_size_;
    cache[0] = 0;
    for (int i = 1; i < select1_cache_size_; ++i) cache[i] = index_.Select1(i);
    select1_cache_ = cache;
  }
}

void LoudsTree::Reset() {
  index_.Reset();
  select_cache_.reset();
  select1_cache_ = nullptr;
  // The inline lookups choose the cache by these sizes, so they must drop to 0 together with the
  // freed table.
  select0_cache_size_ = 0;
  select1_cache_size_ = 0;
}

bool LoudsTrie::Open(const uint8_t* image, int size,
                     uint32_t louds_lb0_cache_size,
                     uint32_t louds_lb1_cache_size,
                     uint32_t louds_select0_cache_size,
                     uint32_t louds_select1_cache_size,
                     uint32_t terminal_lb1_cache_size) {
  Close();
  if (image == nullptr || size < 16) {
    LOG(ERROR) << "LOUDS trie image is too short: " << size << " bytes";
    return false;
  }
  const int32_t louds_size = ReadInt32(image);
  const int32_t terminal_size = ReadInt32(image + 4);
  const int32_t num_character_bits = ReadInt32(image + 8);
  const int32_t edge_character_size = ReadInt32(image + 12);
  if (num_character_bits != 8 || edge_character_size <= 0) {
    LOG(ERROR) << "Unsupported LOUDS trie header: num_character_bits = "
               << num_character_bits
               << ", edge_character_size = " << edge_character_size;
    return false;
  }
  // The header is followed by the LOUDS bits, the terminal bits and the edge characters. Sums are
  // taken in 64 bits so that two large sizes cannot wrap around and seem to fit.
  const int64_t available = size - 16;
  if (louds_size < 0 || terminal_size < 0 || louds_size % 4 != 0 ||
      terminal_size % 4 != 0 ||
      static_cast<int64_t>(louds_size) + terminal_size > available) {
    LOG(ERROR) << "LOUDS trie bit vectors do not fit the image: " << louds_size
               << " + " << terminal_size << " bytes of " << available;
    return false;
  }
  const uint8_t* louds_bits = image + 16;
  const uint8_t* terminal_bits = louds_bits + louds_size;

  // The tree must be a well-formed level-order sequence: it starts with the
  // super-root's single edge, every node's parent has a smaller id (so the
  // walk up always ends at the root), every node's child list is closed by
  // a 0 bit, and no path is longer than the restore buffer.
  const int total_bits = louds_size * 8;
  int ones = 0, zeros = 0;
  std::vector<int16_t> depth(1, 0);  // depth[id], node 0 = super-root
  for (int p = 0; p < total_bits; ++p) {
    if ((louds_bits[p >> 3] >> (p & 7)) & 1) {
      ++ones;
      // The 0 bits read so far give the parent's id. For 1 0 1 1 0 1 0 0 0, the bit at 5 is node 4
      // with parent 2. Only the first edge may belong to the super-root, and parent < ones keeps
      // depth[parent] within the entries already stored.
      const int parent = zeros;
      if ((ones == 1) != (parent == 0) || parent >= ones) {
        LOG(ERROR) << "Malformed LOUDS bit vector at bit " << p;
        return false;
      }
      const int d = ones == 1 ? 0 : depth[parent] + 1;
      if (d > kMaxLoudsKeyLength) {
        LOG(ERROR) << "LOUDS trie key longer than " << kMaxLoudsKeyLength
                   << " bytes";
        return false;
      }
      depth.push_back(static_cast<int16_t>(d));
    } else {
      ++zeros;
    }
  }
  // One 0 bit closes the super-root's list and one closes each node's, so the smallest valid tree
  // is 1 0 0. Fewer zeros would let a scan over siblings run off the bits.
  if (ones == 0 || zeros < ones + 1) {
    LOG(ERROR) << "Malformed LOUDS bit vector: " << ones << " nodes, " << zeros
               << " list ends";
    return false;
  }
  // Each node, the root included, needs one terminal bit and one edge character.
  if (static_cast<int64_t>(terminal_size) * 8 < ones ||
      static_cast<int64_t>(louds_size) + terminal_size + ones > available) {
    LOG(ERROR) << "LOUDS trie terminal bits or edge characters do not fit the "
                  "image";
    return false;
  }
  louds_.Init(louds_bits, louds_size, louds_lb0_cache_size,
              louds_lb1_cache_size, louds_select0_cache_size,
              louds_select1_cache_size);
  terminal_bit_vector_.Init(terminal_bits, terminal_size, 0,
                            terminal_lb1_cache_size);
  edge_character_ = terminal_bits + terminal_size;
  num_nodes_ = ones;
  return true;
}

void LoudsTrie::Close() {
  louds_.Reset();
  terminal_bit_vector_.Reset();
  edge_character_ = nullptr;
  num_nodes_ = 0;
}

// Moves the cursor to the child with this label. On failure the cursor rests on the 0 bit that
// closes the child list, so the caller must keep a copy to go on from the old node.
bool LoudsTrie::FindChild(uint8_t label, Cursor* cursor) const {
  louds_.FirstChild(cursor);
  while (louds_.IsNode(*cursor)) {
    if (edge_character_[cursor->node_id - 1] == label) return true;
    LoudsTree::NextSibling(cursor);
  }
  return false;
}

// An empty key succeeds without moving the cursor. Success means only that the path exists;
// whether a key ends there is for IsTerminal() to tell.
bool LoudsTrie::Walk(StringPiece key, Cursor* cursor) const {
  for (int i = 0; i < key.size(); ++i) {
    if (!FindChild(static_cast<uint8_t>(key[i]), cursor)) return false;
  }
  return true;
}

// Makes the same descent as Walk() with plain integers. There are n zeros before position e in
// node n's list, so e - n is the number of ones before it, which is the child's id less 1. For
// "ab" among "a", "ab", "b": n = 1, e = 2 leads to node 2, then e = 5 to node 4.
int LoudsTrie::LookUpKeyId(StringPiece key) const {
  const SimpleSuccinctBitVectorIndex& bits = louds_.index();
  int n = 1;
  for (int i = 0; i < key.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(key[i]);
    int e = louds_.FirstChildPosition(n);
    bool found = false;
    for (; bits.Get(e); ++e) {
      if (edge_character_[e - n] == b) {
        n = e - n + 1;
        found = true;
        break;
      }
    }
    if (!found) return -1;
  }
  if (!terminal_bit_vector_.Get(n - 1)) return -1;
  // Counts the terminal nodes before this one, so ids are dense and follow level order: node 4
  // comes after terminals 2 and 3 and gets id 2.
  return terminal_bit_vector_.Rank1(n - 1);
}

StringPiece LoudsTrie::RestoreKey(Cursor cursor, char* buffer) const {
  char* const end = buffer + kMaxLoudsKeyLength;
  *end = '\0';
  // The walk goes from the node up to the root and meets the last byte first, so the key is filled
  // in from the end. The result points into `buffer`, usually not at its start.
  char* w = end;
  // Open() refused trees deeper than the buffer.
  while (cursor.node_id != 1 && w > buffer) {
    *--w = static_cast<char>(edge_character_[cursor.node_id - 1]);
    // Parent() needs a matching edge position as well as the node id: node 4 at position 5 gives 5
    // - 4 + 1 = 2.
    louds_.Parent(&cursor);
  }
  return StringPiece(w, static_cast<int>(end - w));
}

}  // namespace yarlo
