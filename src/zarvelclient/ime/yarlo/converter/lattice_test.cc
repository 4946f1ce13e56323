/*
 * Exercises Lattice and NodeAllocator on short hand-built keys. The helper takes nodes from the
 * lattice's own allocator, the tests link them with Insert, and the chains are read back by byte
 * position through begin_nodes and end_nodes. Scores are filled in by hand where a test needs
 * them. The debug display node is static, so the test that sets it also clears it.
 */
#include "zarvelclient/ime/yarlo/converter/lattice.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace yarlo {
namespace {

// The key's length decides where Insert ends the node, while the value only labels it. The
// lattice's allocator owns the result.
Node* MakeNode(Lattice* lattice, const std::string& key) {
  Node* node = lattice->NewNode();
  node->key = key;
  node->value = key;
  return node;
}

// Returns values rather than keys, so nodes that share a key can still be told apart.
std::vector<std::string> BeginKeys(const Lattice& lattice, size_t pos) {
  std::vector<std::string> keys;
  for (Node* n = lattice.begin_nodes(pos); n != nullptr; n = n->bnext) {
    keys.push_back(n->value);
  }
  return keys;
}

std::vector<std::string> EndKeys(const Lattice& lattice, size_t pos) {
  std::vector<std::string> keys;
  for (Node* n = lattice.end_nodes(pos); n != nullptr; n = n->enext) {
    keys.push_back(n->value);
  }
  return keys;
}

TEST(LatticeTest, EmptyKeyHasBosAndEos) {
  Lattice lattice;
  EXPECT_FALSE(lattice.has_lattice());
  EXPECT_EQ("", lattice.DebugString());
  lattice.SetKey("");
  EXPECT_TRUE(lattice.has_lattice());
  EXPECT_EQ("BOS", lattice.bos_nodes()->value);
  EXPECT_EQ(Node::BOS_NODE, lattice.bos_nodes()->node_type);
  EXPECT_EQ("EOS", lattice.eos_nodes()->value);
  EXPECT_EQ(lattice.eos_nodes(), lattice.begin_nodes(0));
  // Position 3 lies past the empty key, so begin_nodes_ must hold at least four entries even here.
  EXPECT_EQ(nullptr, lattice.begin_nodes(3));
}

TEST(LatticeTest, ChainsAreInsertedAtTheFront) {
  Lattice lattice;
  lattice.SetKey("abcd");
  Node* a = MakeNode(&lattice, "a");
  a->bnext = MakeNode(&lattice, "ab");
  lattice.Insert(0, a);
  Node* b = MakeNode(&lattice, "abc");
  b->bnext = MakeNode(&lattice, "a2");
  // With this key the node ends at 1, like the first one, while its value stays "a2".
  b->bnext->key = "a";
  lattice.Insert(0, b);
  // The second chain goes in front of the first as a whole, and each keeps its inner order.
  EXPECT_THAT(BeginKeys(lattice, 0),
              ::testing::ElementsAre("abc", "a2", "a", "ab"));
  EXPECT_THAT(EndKeys(lattice, 1), ::testing::ElementsAre("a2", "a"));
  // A key that runs past the end is cut there.
  Node* c = MakeNode(&lattice, "cdef");
  lattice.Insert(2, c);
  EXPECT_EQ(4, c->end_pos);
  EXPECT_EQ(2, c->begin_pos);
  lattice.Insert(1, nullptr);
  EXPECT_EQ(nullptr, lattice.begin_nodes(1));
}

TEST(LatticeTest, AllocatorBlocks) {
  NodeAllocator allocator;
  std::vector<Node*> nodes;
  for (int i = 0; i < 1024; ++i) nodes.push_back(allocator.NewNode());
  // 1023 nodes per block.
  EXPECT_EQ(2u, allocator.block_count());
  EXPECT_EQ(nodes[0] + 1022, nodes[1022]);
  for (int i = 0; i < 2000; ++i) allocator.NewNode();
  Node* first = nodes[0];
  first->key = "old";
  first->wcost = 5;
  allocator.Free();
  EXPECT_EQ(1u, allocator.block_count());
  Node* again = allocator.NewNode();
  // Free rewinds to slot 0 of the one block it keeps, and NewNode clears what the last user left
  // there.
  EXPECT_EQ(first, again);
  EXPECT_EQ("", again->key);
  EXPECT_EQ(0, again->wcost);
}

TEST(LatticeTest, UpdateKeyKeepsACommonPrefix) {
  Lattice lattice;
  lattice.SetKey("abcdef");
  lattice.Insert(0, MakeNode(&lattice, "abcd"));
  lattice.Insert(0, MakeNode(&lattice, "abcde"));
  lattice.Insert(2, MakeNode(&lattice, "cd"));
  // The keys share 4 bytes, so the nodes ending at 4 stay and "abcde", which ends at 5, goes.
  lattice.UpdateKey("abcdxy");
  EXPECT_EQ("abcdxy", lattice.key());
  EXPECT_THAT(BeginKeys(lattice, 0), ::testing::ElementsAre("abcd"));
  EXPECT_THAT(BeginKeys(lattice, 2), ::testing::ElementsAre("cd"));
  EXPECT_EQ(6, lattice.eos_nodes()->begin_pos);
  // Sharing only half the key rebuilds.
  lattice.UpdateKey("abcxyz");
  EXPECT_EQ(nullptr, lattice.begin_nodes(0));
  EXPECT_EQ(lattice.eos_nodes(), lattice.begin_nodes(6));
}

TEST(LatticeDeathTest, PositionChecks) {
  Lattice lattice;
  lattice.SetKey("abc");
  // The position just after the last byte is valid: 3 passes for a 3-byte key, 4 dies.
  EXPECT_EQ(0u, lattice.cached_length(3));
  EXPECT_DEATH(lattice.cached_length(4), "pos <= key_.size\\(\\)");
  EXPECT_DEATH(lattice.ShrinkKey(4), "new_len <= old_len");
}

TEST(LatticeTest, ResetNodeCostKeepsMarkedNodes) {
  Lattice lattice;
  lattice.SetKey("abcd");
  Node* nodes[4];
  // Insert works at the front, so counting down leaves the chain as a0, a1, a2, a3.
  for (int i = 3; i >= 0; --i) {
    nodes[i] = MakeNode(&lattice, std::string(1, 'a') + std::to_string(i));
    // Lengths alternate: a0 and a2 end at 1, a1 and a3 at 2, so each end chain loses one node in
    // the reset.
    nodes[i]->key = std::string(1 + i % 2, 'a');
    nodes[i]->raw_wcost = 10 + i;
    lattice.Insert(0, nodes[i]);
  }
  nodes[0]->attributes = Node::KEEP_ON_RESET;
  nodes[3]->attributes = Node::KEEP_ON_RESET;
  lattice.ResetNodeCost();
  EXPECT_THAT(BeginKeys(lattice, 0), ::testing::ElementsAre("a0", "a3"));
  EXPECT_EQ(10, nodes[0]->wcost);
  EXPECT_EQ(13, nodes[3]->wcost);
  EXPECT_THAT(EndKeys(lattice, 1), ::testing::ElementsAre("a0"));
  EXPECT_THAT(EndKeys(lattice, 2), ::testing::ElementsAre("a3"));
}

TEST(LatticeTest, DebugStringShowsTheBestPathAndDefeatedPaths) {
  Lattice lattice;
  lattice.SetKey("ab");
  Node* a = MakeNode(&lattice, "a");
  Node* ab = MakeNode(&lattice, "ab");
  Node* b = MakeNode(&lattice, "b");
  lattice.Insert(0, a);
  lattice.Insert(0, ab);
  lattice.Insert(1, b);
  Node* bos = lattice.bos_nodes();
  Node* eos = lattice.eos_nodes();
  // Each cost is the previous node's cost plus connection plus wcost: 0 + 5 + 10 = 15 for a, 15 +
  // 5 + 20 = 40 for b.
  a->prev = bos;
  a->wcost = 10;
  a->cost = 15;
  b->prev = a;
  b->wcost = 20;
  b->cost = 40;
  ab->prev = bos;
  ab->wcost = 3;
  ab->cost = 8;
  eos->prev = ab;
  eos->cost = 9;
  Lattice::ResetDebugDisplayNode();
  // The con field is cost minus wcost minus the previous cost: 8 - 3 - 0 = 5 for ab, 9 - 0 - 8 = 1
  // for EOS.
  EXPECT_EQ(
      "Best path: [con:0][lid:0]\"BOS\"[wcost:0][cost:0][rid:0]"
      "[con:5][lid:0]\"ab\"[wcost:3][cost:8][rid:0]"
      "[con:1][lid:0]\"EOS\"[wcost:0][cost:9][rid:0]\n",
      lattice.DebugString());
  // The node is selected by begin, end and value. Since a is off the best path through ab, its
  // path is printed as defeated.
  Lattice::SetDebugDisplayNode(0, 1, "a");
  const std::string text = lattice.DebugString();
  EXPECT_THAT(text, ::testing::HasSubstr("The path [con:0][lid:0]\"BOS\""));
  EXPECT_THAT(text, ::testing::HasSubstr("was defeated by the path"));
  Lattice::SetDebugDisplayNode(0, 1, "x");
  EXPECT_EQ(std::string::npos, lattice.DebugString().find("defeated"));
  Lattice::SetDebugDisplayNode(0, 0, "BOS");
  EXPECT_EQ(std::string::npos, lattice.DebugString().find("defeated"));
  Lattice::ResetDebugDisplayNode();
}

}  // namespace
}  // namespace yarlo
