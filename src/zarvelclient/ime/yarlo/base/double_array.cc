/*
 * Builds the rewrite table in two passes: the rules first go into a pointer trie while their
 * outputs are appended to one string, then Builder lays that trie out in the unit array, depth
 * first from the root. The byte offset of a key's output ties the two together.
 */
#include "zarvelclient/ime/yarlo/base/double_array.h"

#include <cstring>
#include <map>
#include <memory>

#include "base/logging.h"

namespace yarlo {
namespace {

struct TrieNode {
  std::map<unsigned char, std::unique_ptr<TrieNode>> children;
  int32 value = -1;  // output offset of the key ending here, or -1
};

class Builder {
 public:
  explicit Builder(std::vector<DoubleArrayUnit>* units) : units_(units) {}

  // Places a node and its descendants; returns the node's base.
  int32 Place(const TrieNode& node) {
    int32 base = next_base_;
    while (!Fits(node, base)) ++base;
    // Covers base + 255 + 1, so a lookup of any byte from this base stays inside the array.
    Reserve(base + 257);
    used_base_[base] = true;
    if (node.value >= 0) {
      (*units_)[base].check = static_cast<uint32>(base);
      (*units_)[base].base = -node.value - 1;
    }
    // All children's units are claimed before any child is placed, since the recursive search
    // takes whatever still looks free.
    for (const auto& child : node.children) {
      DoubleArrayUnit& unit = (*units_)[base + child.first + 1];
      unit.check = static_cast<uint32>(base);
      unit.base = 0;  // claimed; the child's base is set below
    }
    for (const auto& child : node.children) {
      // Held in a local and the unit indexed afresh, because the recursion may grow the vector and
      // move its units.
      const int32 child_base = Place(*child.second);
      (*units_)[base + child.first + 1].base = child_base;
    }
    return base;
  }

 private:
  bool Free(int32 index) const {
    return static_cast<size_t>(index) >= units_->size() ||
           (*units_)[index].check == 0;
  }

  bool Fits(const TrieNode& node, int32 base) {
    // Two nodes on one base would share check values and so accept each other's bytes.
    if (static_cast<size_t>(base) < used_base_.size() && used_base_[base]) {
      return false;
    }
    if (node.value >= 0 && !Free(base)) return false;
    for (const auto& child : node.children) {
      if (!Free(base + child.first + 1)) return false;
    }
    return true;
  }

  void Reserve(size_t size) {
    if (units_->size() < size) units_->resize(size, DoubleArrayUnit{0, 0});
    if (used_base_.size() < size) used_base_.resize(size, false);
  }

  std::vector<DoubleArrayUnit>* units_;
  std::vector<bool> used_base_;
  // Bases start at 1: unit 0 holds the root and free units have check 0,
  // so no free unit ever matches a real base.
  int32 next_base_ = 1;
};

}  // namespace

ConversionTable::ConversionTable(const std::vector<ConversionRule>& rules) {
  TrieNode root;
  for (const ConversionRule& rule : rules) {
    const size_t length = std::strlen(rule.key);
    CHECK(length > 0) << "empty rule key";
    // Each match thus advances by at least one key byte, and the count fits the single byte stored
    // below.
    CHECK(rule.give_back >= 0 && static_cast<size_t>(rule.give_back) < length &&
          rule.give_back < 256)
        << "give-back count of " << rule.key;
    TrieNode* node = &root;
    for (size_t i = 0; i < length; ++i) {
      std::unique_ptr<TrieNode>& child =
          node->children[static_cast<unsigned char>(rule.key[i])];
      if (!child) child.reset(new TrieNode);
      node = child.get();
    }
    CHECK(node->value < 0) << "duplicate rule key " << rule.key;
    // With outputs "x" and "yz" the first entry takes 3 bytes, so the second starts at 3, which
    // Place stores as base -4.
    node->value = static_cast<int32>(outputs_.size());
    outputs_.append(rule.output);
    outputs_.push_back('\0');
    outputs_.push_back(static_cast<char>(rule.give_back));
  }
  units_.assign(1, DoubleArrayUnit{0, 0});
  Builder builder(&units_);
  units_[0].base = builder.Place(root);
  units_[0].check = 0;
}

}  // namespace yarlo
