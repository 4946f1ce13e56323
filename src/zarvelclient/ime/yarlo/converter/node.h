// One candidate word of a lattice.
#ifndef ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_H_
#define ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_H_

#include <cstdint>
#include <string>

namespace yarlo {

// Links candidates in two chains, bnext for those that begin at one byte position and enext for
// those that end at one, while prev leads back along a path.
struct Node {
  enum NodeType { NOR_NODE = 0, BOS_NODE = 1, EOS_NODE = 2 };
  // Attribute bit: `Lattice::ResetNodeCost` keeps the node.
  static constexpr uint32_t KEEP_ON_RESET = 0x40;

  // NodeAllocator reuses nodes without destroying them, so a new field must be reset here too.
  void Init() {
    prev = next = bnext = enext = fixed_prev = nullptr;
    rid = lid = begin_pos = end_pos = 0;
    wcost = cost = raw_wcost = 0;
    node_type = NOR_NODE;
    attributes = 0;
    key.clear();
    value.clear();
  }

  Node* prev = nullptr;
  Node* next = nullptr;
  Node* bnext = nullptr;
  Node* enext = nullptr;
  Node* fixed_prev = nullptr;
  uint16_t rid = 0;
  uint16_t lid = 0;
  uint16_t begin_pos = 0;
  uint16_t end_pos = 0;
  int32_t wcost = 0;
  int32_t cost = 0;
  // ResetNodeCost restores wcost from this on the nodes it keeps.
  int32_t raw_wcost = 0;
  int32_t node_type = NOR_NODE;
  uint32_t attributes = 0;
  std::string key;
  std::string value;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_H_
