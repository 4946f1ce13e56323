/*
 * Maintains the lattice of candidate words over a key, linking a word into one list by its start
 * position and another by its end. SetKey starts afresh, while UpdateKey keeps the words of a
 * shared prefix by calling ShrinkKey and then AddSuffix. BOS sits in the end list at 0 and EOS in
 * the begin list at the key length, so changing the key means placing EOS anew. The allocator owns
 * the nodes, and Clear frees them together, which invalidates node pointers held elsewhere. The
 * debug functions print the best path and the paths that lost to it.
 */
#include "zarvelclient/ime/yarlo/converter/lattice.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/mutex.h"
#include "zarvelclient/ime/yarlo/base/system_util.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

// The word whose defeated paths the debug output reports.
struct DebugDisplayNode {
  uint32_t begin_pos = 0;
  uint32_t end_pos = 0;
  std::string value;
};

// The display node is created on first use and shared by the whole process, so setting it through
// one lattice affects the debug output of the others.
OnceState g_display_once = {0, 0};
DebugDisplayNode* g_display_node = nullptr;

void DeleteDisplayNode() {
  delete g_display_node;
  g_display_node = nullptr;
  // Resetting the once state lets a later call create the node again instead of returning null.
  ResetOnce(&g_display_once);
}

void CreateDisplayNode() {
  g_display_node = new DebugDisplayNode;
  SingletonCleanup::Register(&DeleteDisplayNode);
}

DebugDisplayNode* GetDisplayNode() {
  CallOnce(&g_display_once, &CreateDisplayNode);
  return g_display_node;
}

}  // namespace

Lattice::Lattice() : node_allocator_(new NodeAllocator) {}

Lattice::~Lattice() = default;

Node* Lattice::NewBosNode() {
  Node* bos_node = node_allocator_->NewNode();
  CHECK(bos_node);
  bos_node->value = "BOS";
  bos_node->node_type = Node::BOS_NODE;
  return bos_node;
}

Node* Lattice::NewEosNode(size_t length) {
  Node* eos_node = node_allocator_->NewNode();
  CHECK(eos_node);
  eos_node->value = "EOS";
  eos_node->node_type = Node::EOS_NODE;
  eos_node->begin_pos = eos_node->end_pos = static_cast<uint16_t>(length);
  return eos_node;
}

void Lattice::SetKey(StringPiece key) {
  Clear();
  key_.assign(key.data(), key.size());
  // Position key_.size() is a valid index, as EOS is stored there; the remaining slots are spare.
  const size_t size = key_.size() + 4;
  begin_nodes_.assign(size, nullptr);
  end_nodes_.assign(size, nullptr);
  cached_lengths_.assign(size, 0);
  end_nodes_[0] = NewBosNode();
  begin_nodes_[key_.size()] = NewEosNode(key_.size());
}

void Lattice::Clear() {
  key_.clear();
  begin_nodes_.clear();
  end_nodes_.clear();
  cached_lengths_.clear();
  // Freeing the nodes would leave the lists dangling, so they are emptied here as well.
  node_allocator_->Free();
  node_allocator_->set_node_count(0);
  saved_pos_ = 0;
}

// Takes a chain linked by bnext whose words all start at pos, which must not exceed the key
// length. Each node goes to the front of the list for its own end position, while the chain as a
// whole goes in front of the words already starting at pos. Path links and cost are reset, so
// earlier search results on these nodes are lost.
void Lattice::Insert(size_t pos, Node* node) {
  if (node == nullptr) return;
  Node* last = nullptr;
  for (Node* rnode = node; rnode != nullptr; rnode = rnode->bnext) {
    // The end is clamped to the key: at pos 3 in a 6-byte key, a 6-byte word ends at 6 rather than
    // 9.
    const size_t end_pos = std::min(pos + rnode->key.size(), key_.size());
    rnode->begin_pos = static_cast<uint16_t>(pos);
    rnode->end_pos = static_cast<uint16_t>(end_pos);
    rnode->prev = nullptr;
    rnode->next = nullptr;
    rnode->cost = 0;
    rnode->enext = end_nodes_[end_pos];
    end_nodes_[end_pos] = rnode;
    last = rnode;
  }
  // Joins the tail of the new chain to the old list; the head is replaced only afterwards, or the
  // old words would be lost.
  if (begin_nodes_[pos] != nullptr) last->bnext = begin_nodes_[pos];
  begin_nodes_[pos] = node;
}

size_t Lattice::cached_length(size_t pos) const {
  CHECK(pos <= key_.size());
  return cached_lengths_[pos];
}

void Lattice::SetCachedLength(size_t pos, size_t length) {
  CHECK(pos <= key_.size());
  cached_lengths_[pos] = length;
}

void Lattice::UpdateKey(const std::string& new_key) {
  std::vector<std::string> new_chars, old_chars;
  Util::SplitIntoUtf8Chars(new_key, &new_chars);
  Util::SplitIntoUtf8Chars(key_, &old_chars);
  size_t prefix = 0;
  // Comparing whole characters keeps the shared prefix from ending inside a multi-byte one.
  for (size_t i = 0; i < new_chars.size() && i < old_chars.size(); ++i) {
    if (new_chars[i] != old_chars[i]) break;
    prefix += new_chars[i].size();
  }
  // Reuse needs more than half of the old key: with 9 bytes, a shared prefix of 6 passes (6 > 4)
  // and one of 3 does not. ShrinkKey unlinks nodes without freeing them, so the node limit
  // eventually forces SetKey, which does free them.
  if (prefix > key_.size() / 2 &&
      node_allocator_->node_count() <= node_allocator_->node_limit()) {
    ShrinkKey(prefix);
    AddSuffix(new_key.substr(prefix));
  } else {
    SetKey(new_key);
  }
}

void Lattice::ShrinkKey(size_t new_len) {
  const size_t old_len = key_.size();
  CHECK(new_len <= old_len);
  if (new_len == old_len) return;
  for (size_t pos = 0; pos < new_len; ++pos) {
    Node* prev = nullptr;
    for (Node* node = begin_nodes_[pos]; node != nullptr; node = node->bnext) {
      // Words reaching past the new end are unlinked. When one is removed, prev stays on the last
      // kept word, so several removals in a row still relink correctly.
      if (node->end_pos > new_len) {
        if (node == begin_nodes_[pos]) {
          begin_nodes_[pos] = node->bnext;
        } else {
          CHECK(prev);
          prev->bnext = node->bnext;
        }
      } else {
        prev = node;
      }
    }
  }
  // This also drops the old EOS, which sits at old_len.
  for (size_t pos = new_len; pos <= old_len; ++pos) begin_nodes_[pos] = nullptr;
  // Starts one position later than the loop above: words ending exactly at new_len remain and can
  // connect to whatever follows.
  for (size_t pos = new_len + 1; pos <= old_len; ++pos) {
    end_nodes_[pos] = nullptr;
  }
  begin_nodes_[new_len] = NewEosNode(new_len);
  for (size_t i = 0; i < new_len; ++i) {
    // A cached length may not reach past the new end: with new_len 6, a length of 6 at position 3
    // becomes 3.
    cached_lengths_[i] = std::min(cached_lengths_[i], new_len - i);
  }
  std::fill(cached_lengths_.begin() + new_len, cached_lengths_.end(), 0);
  key_.resize(new_len);
}

void Lattice::AddSuffix(const std::string& suffix) {
  if (suffix.empty()) return;
  const size_t old_len = key_.size();
  const size_t new_len = old_len + suffix.size();
  begin_nodes_.resize(new_len + 4, nullptr);
  end_nodes_.resize(new_len + 4, nullptr);
  // Clearing begins at old_len to remove the old EOS, which would otherwise sit in the middle of
  // the longer key. The end lists are cleared from old_len + 1, so words ending at the old end
  // stay available to the suffix.
  for (size_t pos = old_len; pos < begin_nodes_.size(); ++pos) {
    begin_nodes_[pos] = nullptr;
  }
  for (size_t pos = old_len + 1; pos < end_nodes_.size(); ++pos) {
    end_nodes_[pos] = nullptr;
  }
  end_nodes_[0] = NewBosNode();
  begin_nodes_[new_len] = NewEosNode(new_len);
  // Lengths cached for the existing part are kept; newly added slots start at 0.
  cached_lengths_.resize(new_len + 4, 0);
  key_ += suffix;
}

// Undoes changes to word costs. Nodes marked KEEP_ON_RESET get raw_wcost back, and other words are
// unlinked from both the begin and the end lists, since a node left in one would still be found
// there. Unlinked nodes stay in the allocator until Clear.
void Lattice::ResetNodeCost() {
  for (size_t pos = 0; pos <= key_.size(); ++pos) {
    Node* prev = nullptr;
    for (Node* node = begin_nodes_[pos]; node != nullptr; node = node->bnext) {
      if (node->node_type == Node::BOS_NODE ||
          node->node_type == Node::EOS_NODE) {
        continue;
      }
      if (node->attributes & Node::KEEP_ON_RESET) {
        node->wcost = node->raw_wcost;
        prev = node;
      } else if (node == begin_nodes_[pos]) {
        begin_nodes_[pos] = node->bnext;
      } else {
        CHECK(prev);
        CHECK(prev->bnext == node);
        prev->bnext = node->bnext;
      }
    }
    prev = nullptr;
    for (Node* node = end_nodes_[pos]; node != nullptr; node = node->enext) {
      if (node->node_type == Node::BOS_NODE ||
          node->node_type == Node::EOS_NODE) {
        continue;
      }
      if (node->attributes & Node::KEEP_ON_RESET) {
        node->wcost = node->raw_wcost;
        prev = node;
      } else if (node == end_nodes_[pos]) {
        end_nodes_[pos] = node->enext;
      } else {
        CHECK(prev);
        CHECK(prev->enext == node);
        prev->enext = node->enext;
      }
    }
  }
}

void Lattice::SetDebugDisplayNode(size_t begin_pos, size_t end_pos,
                                  const std::string& value) {
  DebugDisplayNode* display = GetDisplayNode();
  display->begin_pos = static_cast<uint32_t>(begin_pos);
  display->end_pos = static_cast<uint32_t>(end_pos);
  display->value = value;
}

// An empty value is what turns the defeated-path report off; the positions can stay.
void Lattice::ResetDebugDisplayNode() { GetDisplayNode()->value.clear(); }

std::string Lattice::GetDebugStringForNode(const Node* node,
                                           const Node* prev_node) {
  CHECK(node);
  // Path costs are cumulative, so the connection cost is what remains: with cost 1500 after a node
  // of cost 1000 and wcost 300, it is 200. Without a previous node, 0 is subtracted.
  const int connection =
      node->cost - (prev_node ? prev_node->cost : 0) - node->wcost;
  std::string s;
  s += "[con:" + std::to_string(connection) + "]";
  s += "[lid:" + std::to_string(node->lid) + "]";
  s += "\"" + node->value + "\"";
  s += "[wcost:" + std::to_string(node->wcost) + "]";
  s += "[cost:" + std::to_string(node->cost) + "]";
  s += "[rid:" + std::to_string(node->rid) + "]";
  return s;
}

std::string Lattice::GetDebugStringForPath(const Node* end_node) {
  CHECK(end_node);
  std::vector<const Node*> path;
  for (const Node* node = end_node; node != nullptr; node = node->prev) {
    path.push_back(node);
  }
  std::string s;
  const Node* prev = nullptr;
  // The prev links run from the end to the start, so the path is printed in reverse to show it in
  // reading order and give each node its predecessor.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    s += GetDebugStringForNode(*it, prev);
    prev = *it;
  }
  return s;
}

std::string Lattice::DebugString() const {
  if (!has_lattice()) return "";
  std::string s = "Best path: " + GetDebugStringForPath(eos_nodes()) + "\n";
  const DebugDisplayNode* display = GetDisplayNode();
  if (display->value.empty()) return s;
  std::vector<const Node*> best_path;
  for (const Node* node = eos_nodes(); node != nullptr; node = node->prev) {
    best_path.push_back(node);
  }
  for (const Node* node : best_path) {
    // The path is walked from EOS backwards and start positions fall along the way. Once a node
    // starts before the word ends, no earlier node can follow the word either.
    if (node->begin_pos < display->end_pos) break;
    // BOS has no predecessor to be beaten by.
    if (node->prev == nullptr) continue;
    // Nodes ending where this one begins are the candidates for its predecessor, and the path
    // through node->prev won among them.
    for (const Node* lnode = end_nodes_[node->begin_pos]; lnode != nullptr;
         lnode = lnode->enext) {
      // Skips BOS and words that no path has reached.
      if (lnode->prev == nullptr) continue;
      // The word may lie further back on a losing path, so the candidate's whole chain is
      // searched.
      for (const Node* examined = lnode; examined->prev != nullptr;
           examined = examined->prev) {
        if (examined->begin_pos == display->begin_pos &&
            examined->end_pos == display->end_pos &&
            examined->value == display->value) {
          s += "The path " + GetDebugStringForPath(lnode) +
               " ( + connection cost + wcost: " + std::to_string(node->wcost) +
               ")\n";
          s += "was defeated by the path " + GetDebugStringForPath(node->prev) +
               " connecting to the node " +
               GetDebugStringForNode(node, node->prev) + "\n";
          // Leaves just the walk along this chain, so a candidate is reported once and the next
          // one is still examined.
          break;
        }
      }
    }
  }
  return s;
}

}  // namespace yarlo
