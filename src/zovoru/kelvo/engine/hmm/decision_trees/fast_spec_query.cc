/*
 * Turns question strings into a pattern table with a folded byte trie, and tests by three
 * different searches which patterns occur in a model name. The table's Initialize overloads strip
 * stars and end in Finish, which checks sizes and has PatternTrie::Build insert the patterns
 * through a TrieBuilder and flatten the result. The trie engine does its whole search in
 * Initialize and leaves Query a bit lookup, while the other two only index the name's bytes there
 * and search when a pattern is first asked for. Their caches are sized from the table at
 * construction, so the table has to be filled before they are created and stay unchanged while
 * they are used.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The trie while it is built: each edge label is a range of one of the
// patterns, and the children are kept in a list per node, sorted by the
// first byte of their labels.
class TrieBuilder {
 public:
  // Node 0 is the root, present from the start with an empty label, so every walk has a node to
  // begin at.
  TrieBuilder() : nodes_(1) {}

  // Inserts `text` (which must outlive the builder) under `index`: one walk
  // down the edges, splitting the one where the text leaves it.
  void Insert(const std::string& text, uint16 index) {
    uint32 node = 0;
    size_t position = 0;
    while (position < text.size()) {
      const uint8 c = static_cast<uint8>(text[position]);
      std::vector<uint32>& children = nodes_[node].children;
      auto it = std::lower_bound(
          children.begin(), children.end(), c,
          [this](uint32 child, uint8 byte) { return FirstByte(child) < byte; });
      // Siblings differ in their first byte, so at most one edge can continue the text. With none,
      // the whole rest of the text becomes one new leaf edge.
      if (it == children.end() || FirstByte(*it) != c) {
        const uint32 leaf = static_cast<uint32>(nodes_.size());
        // The index goes into the list before the node is appended: growing nodes_ may move its
        // elements and leave `children` and `it` dangling.
        children.insert(it, leaf);
        nodes_.emplace_back(&text, position, text.size());
        node = leaf;
        position = text.size();
        break;
      }
      const uint32 child = *it;
      const BuildNode& edge = nodes_[child];
      size_t matched = 0;
      while (edge.begin + matched < edge.end &&
             position + matched < text.size() &&
             (*edge.text)[edge.begin + matched] == text[position + matched]) {
        ++matched;
      }
      // With "abcd" stored, inserting "abxy" matches 2 bytes: a middle node takes "ab", the old
      // node keeps its index and children but shrinks to "cd", and the next round hangs "xy"
      // beside it.
      if (edge.begin + matched < edge.end) {
        // The text leaves the edge (or ends) inside it: a node where it
        // does, over what the two share.
        const uint32 middle = static_cast<uint32>(nodes_.size());
        *it = middle;
        // The upper half is copied from the edge before the lower half's begin moves, and nodes_
        // grows last because `edge` and `it` refer into it.
        BuildNode split(edge.text, edge.begin, edge.begin + matched);
        split.children.push_back(child);
        nodes_[child].begin += matched;
        nodes_.push_back(std::move(split));
        node = middle;
      } else {
        node = child;
      }
      position += matched;
    }
    nodes_[node].pattern_index = index;
  }

  // The flat trie: nodes numbered breadth first, so that the children of
  // each node are consecutive.
  void Finish(PatternTrie* trie) const {
    trie->nodes.clear();
    trie->labels.clear();
    size_t label_bytes = 0;
    for (const BuildNode& node : nodes_) label_bytes += node.end - node.begin;
    trie->nodes.reserve(nodes_.size());
    trie->labels.reserve(label_bytes);
    // Build numbers in output order: order[k] is the build node that becomes trie->nodes[k]. Both
    // lists grow together, and the loop runs until no node has been left unvisited.
    std::vector<uint32> order = {0};
    trie->nodes.emplace_back();
    trie->nodes[0].pattern_index = nodes_[0].pattern_index;
    for (size_t k = 0; k < order.size(); ++k) {
      const BuildNode& source = nodes_[order[k]];
      // The next node appended is this one's first child, and all its children are appended before
      // k advances, which makes them one consecutive range. A node without children gets an empty
      // range.
      trie->nodes[k].first_child = static_cast<uint32>(trie->nodes.size());
      // Up to 256 children are possible, one per first byte, which is more than a uint8 could
      // count.
      trie->nodes[k].num_children = static_cast<uint16>(source.children.size());
      for (uint32 child : source.children) {
        const BuildNode& from = nodes_[child];
        PatternTrie::Node node;
        node.label_begin = static_cast<uint32>(trie->labels.size());
        trie->labels.append(*from.text, from.begin, from.end - from.begin);
        node.label_end = static_cast<uint32>(trie->labels.size());
        node.pattern_index = from.pattern_index;
        trie->nodes.push_back(node);
        order.push_back(child);
      }
    }
  }

 private:
  // A node together with the edge leading into it, whose label is bytes [begin, end) of *text.
  // Splitting an edge moves these bounds and copies no text.
  struct BuildNode {
    BuildNode() = default;
    BuildNode(const std::string* text, size_t begin, size_t end)
        : text(text), begin(begin), end(end) {}

    const std::string* text = nullptr;
    size_t begin = 0;
    size_t end = 0;
    uint16 pattern_index = kNoPattern;
    std::vector<uint32> children;
  };

  // Valid for every node but the root, whose text is null. The byte is unsigned so that the sort
  // order here is the one PatternTrie::Child searches by, also for bytes above 127.
  uint8 FirstByte(uint32 node) const {
    return static_cast<uint8>((*nodes_[node].text)[nodes_[node].begin]);
  }

  std::vector<BuildNode> nodes_;
};

// Removes inner stars too, so "*a*b*" becomes "ab".
std::string WithoutStars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '*') out.push_back(c);
  }
  return out;
}

// Logs the condition that did not hold, runs the hook and returns false, so that callers can write
// `return Fail(...)`.
bool Fail(const char* condition) {
  LOG(ERROR) << "Error: !(" << condition << ")";
  ::base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

void PatternTrie::Build(const std::vector<std::string>& patterns) {
  TrieBuilder builder;
  for (size_t i = 0; i < patterns.size(); ++i) {
    builder.Insert(patterns[i], static_cast<uint16>(i));
  }
  builder.Finish(this);
  num_patterns = static_cast<uint16>(patterns.size());
}

void PatternTrie::Build(
    const std::vector<std::pair<std::string, uint16>>& patterns) {
  TrieBuilder builder;
  // Starting at -1 gives an empty list num_patterns 0. Indexes may have gaps: 2 and 7 alone give
  // 8.
  int highest = -1;
  for (const auto& entry : patterns) {
    builder.Insert(entry.first, entry.second);
    highest = std::max<int>(highest, entry.second);
  }
  builder.Finish(this);
  num_patterns = static_cast<uint16>(highest + 1);
}

// Binary search over the children's first bytes. It relies on the order the builder kept and on
// every child label having at least one byte.
int32 PatternTrie::Child(int32 node, uint8 c) const {
  const Node& parent = nodes[node];
  const auto first = nodes.begin() + parent.first_child;
  const auto last = first + parent.num_children;
  const auto it =
      std::lower_bound(first, last, c, [this](const Node& child, uint8 byte) {
        return static_cast<uint8>(labels[child.label_begin]) < byte;
      });
  if (it == last || static_cast<uint8>(labels[it->label_begin]) != c) {
    return -1;
  }
  return static_cast<int32>(it - nodes.begin());
}

bool FastSpecQueryData::Initialize(const char* const* buffers,
                                   const uint8* sizes, uint16 num_strings) {
  patterns_.assign(num_strings, std::string());
  for (int i = 0; i < num_strings; ++i) {
    std::string pattern(buffers[i], sizes[i]);
    // Only the ends are stripped: "*a*b*" becomes "a*b", and the inner star is then matched as an
    // ordinary byte. A lone "*" is emptied by the first test, which is why the second checks for
    // empty again.
    if (!pattern.empty() && pattern.front() == '*') pattern.erase(0, 1);
    if (!pattern.empty() && pattern.back() == '*') pattern.pop_back();
    patterns_[i] = pattern;
  }
  return Finish();
}

bool FastSpecQueryData::Initialize(
    const std::unordered_set<std::string>& collected_questions) {
  patterns_.clear();
  for (const std::string& name : collected_questions) {
    patterns_.push_back(WithoutStars(name));
  }
  return Finish();
}

bool FastSpecQueryData::Initialize(const std::vector<std::string>& patterns) {
  patterns_.clear();
  for (const std::string& pattern : patterns) {
    patterns_.push_back(WithoutStars(pattern));
  }
  return Finish();
}

// Shared last step of the overloads. It drops the previous trie first, so a refusal leaves neither
// patterns nor trie behind, only the error text.
bool FastSpecQueryData::Finish() {
  trie_.reset();
  max_pattern_length_ = 0;
  error_.clear();
  if (patterns_.size() > kMaxQueryPatterns) {
    error_ = std::to_string(patterns_.size()) + " patterns, more than " +
             std::to_string(kMaxQueryPatterns);
    patterns_.clear();
    return false;
  }
  // Label positions in the trie are 32-bit.
  uint64 total = 0;
  for (const std::string& pattern : patterns_) {
    total += pattern.size();
    max_pattern_length_ = static_cast<int32>(
        std::max<size_t>(max_pattern_length_, pattern.size()));
  }
  if (total > 0xFFFFFFFFu) {
    error_ = "patterns of " + std::to_string(total) +
             " bytes in all, more than " + std::to_string(0xFFFFFFFFu);
    patterns_.clear();
    max_pattern_length_ = 0;
    return false;
  }
  trie_.reset(new PatternTrie);
  trie_->Build(patterns_);
  return true;
}

// --- TrieSpecQuery

TrieSpecQuery::TrieSpecQuery(const FastSpecQueryData* data)
    : FastSpecQueryBase(data) {
  start_.node = 0;
  start_.position = 0;
  slots_.assign(10, start_);
  // Pushed in descending order so that slot 0 is handed out first.
  for (int i = 9; i >= 0; --i) free_.push_back(i);
}

// Runs all patterns over the name at once. Each byte starts a new state at the root, and every
// live state either consumes the byte or is dropped, so a state stands for one start position in
// the name. With "ab" and "b" stored, the name "ab" has its second byte complete both: the older
// state ends edge "ab", the new one edge "b".
bool TrieSpecQuery::Initialize(const std::string& model_name) {
  // States still alive at the end of the previous name go back to the pool before a new search
  // begins.
  for (int slot : active_) free_.push_back(slot);
  active_.clear();
  const PatternTrie* trie = data_->trie();
  const uint32 count = trie != nullptr ? trie->num_patterns : 0;
  answers_.Clear();
  answers_.Resize(count, false);
  if (trie == nullptr || trie->nodes.empty()) return true;
  const std::vector<PatternTrie::Node>& nodes = trie->nodes;
  start_.node = 0;
  start_.position = nodes[0].label_end;
  std::vector<int> still_active;
  for (unsigned char c : model_name) {
    if (free_.empty()) {
      const int old_size = static_cast<int>(slots_.size());
      // Doubles the pool when all slots are in use, for example from 10 to 20. This happens before
      // any reference into slots_ is taken for this byte.
      slots_.resize(2 * old_size, start_);
      for (int i = 2 * old_size - 1; i >= old_size; --i) free_.push_back(i);
    }
    const int slot = free_.back();
    free_.pop_back();
    slots_[slot] = start_;
    // Newest first.
    active_.insert(active_.begin(), slot);
    still_active.clear();
    for (int s : active_) {
      Slot& state = slots_[s];
      if (state.position < nodes[state.node].label_end) {
        // Inside an edge: the next byte of its label.
        if (static_cast<uint8>(trie->labels[state.position]) != c) {
          free_.push_back(s);
          continue;
        }
        ++state.position;
      } else {
        const int32 child = trie->Child(state.node, c);
        if (child < 0) {
          free_.push_back(s);
          continue;
        }
        state.node = child;
        // Child has already matched the label's first byte, so reading resumes at the second.
        state.position = nodes[child].label_begin + 1;
      }
      const PatternTrie::Node& node = nodes[state.node];
      // A pattern is found only when the edge has been read to its end. The state stays active,
      // since longer patterns may continue below this node.
      if (state.position == node.label_end &&
          node.pattern_index != kNoPattern &&
          node.pattern_index < answers_.size()) {
        answers_.Set(node.pattern_index);
      }
      still_active.push_back(s);
    }
    active_.swap(still_active);
  }
  return true;
}

bool TrieSpecQuery::Query(const std::string& /*pattern*/, bool* /*answer*/) {
  return Fail("false");
}

bool TrieSpecQuery::Query(int pattern_index, bool* answer) {
  if (pattern_index < 0 ||
      static_cast<uint32>(pattern_index) >= answers_.size()) {
    return false;
  }
  *answer = answers_.Get(pattern_index);
  return true;
}

// --- FasterQuestionQuery

FasterQuestionQuery::FasterQuestionQuery(const FastSpecQueryData* data)
    : FastSpecQueryBase(data),
      first_position_(256, -1),
      cache_(data->patterns().size(), {false, false}) {}

bool FasterQuestionQuery::Initialize(const std::string& model_name) {
  // Positions are 16-bit: longer names keep their first 32767 bytes.
  model_name_ = model_name.substr(0, 32767);
  // Links equal bytes into chains: first_position_ holds a byte's first place in the name,
  // next_position_ the following place of the same byte, or -1. For "abca", 'a' starts at 0,
  // next_position_[0] is 3 and next_position_[3] is -1.
  std::fill(first_position_.begin(), first_position_.end(), -1);
  next_position_.assign(model_name_.size(), -1);
  int16 last[256] = {};
  for (int p = 0; p < static_cast<int>(model_name_.size()); ++p) {
    const unsigned char c = model_name_[p];
    if (first_position_[c] < 0) {
      first_position_[c] = static_cast<int16>(p);
    } else {
      next_position_[last[c]] = static_cast<int16>(p);
    }
    last[c] = static_cast<int16>(p);
  }
  return true;
}

// First looks up every pattern byte, which settles patterns with a byte that is missing or occurs
// once. Otherwise it looks for one offset at which each byte i has an occurrence at offset + i.
bool FasterQuestionQuery::Query(const std::string& pattern, bool* answer) {
  const int length = static_cast<int>(pattern.size());
  const int name_length = static_cast<int>(model_name_.size());
  candidates_.assign(length, -1);
  for (int i = 0; i < length; ++i) {
    const int first = first_position_[static_cast<unsigned char>(pattern[i])];
    if (first < 0) {
      *answer = false;
      return true;
    }
    if (next_position_[first] < 0) {
      // The byte occurs once: the pattern can only align there.
      const int start = first - i;
      *answer = start >= 0 && start + length <= name_length &&
                model_name_.compare(start, length, pattern) == 0;
      return true;
    }
    candidates_[i] = first;
  }
  int offset = 0;
  int i = 0;
  // Candidates and offset only move forward, so each chain is walked at most once. For "abd" in
  // "abcabdabd", 'a' and 'b' agree on offset 0, but the first 'd' is at 5 and raises it to 3; the
  // restart moves 'a' to 3 and 'b' to 4, and all three agree.
  while (i < length) {
    int& candidate = candidates_[i];
    while (candidate - i < offset) {
      candidate = next_position_[candidate];
      if (candidate < 0) {
        *answer = false;
        return true;
      }
    }
    if (candidate - i > offset) {
      offset = candidate - i;
      // The earlier bytes were aligned to the old offset and have to be checked again.
      i = 0;
    } else {
      ++i;
    }
  }
  *answer = true;
  return true;
}

bool FasterQuestionQuery::Query(int pattern_index, bool* answer) {
  if (pattern_index < 0 ||
      static_cast<size_t>(pattern_index) >= cache_.size()) {
    return false;
  }
  std::pair<bool, bool>& cached = cache_[pattern_index];
  if (cached.first) {
    *answer = cached.second;
    return true;
  }
  if (!Query(data_->patterns()[pattern_index], answer)) {
    return Fail("Query(data_->patterns()[pattern_index], answer)");
  }
  // Stored only after a successful search. Initialize does not clear these entries, which ties the
  // object to one name.
  cached = {true, *answer};
  return true;
}

// --- FastSpecQuery_by_Ubrin

FastSpecQuery_by_Ubrin::FastSpecQuery_by_Ubrin(const FastSpecQueryData* data)
    : FastSpecQueryBase(data),
      table_(256),
      cache_(data->patterns().size(), {false, false}) {}

bool FastSpecQuery_by_Ubrin::Initialize(const std::string& model_name) {
  // Positions are 16-bit: longer names keep their first 65535 bytes.
  const std::string name = model_name.substr(0, 0xFFFF);
  for (size_t p = 0; p < name.size(); ++p) {
    Positions& entry = table_[static_cast<unsigned char>(name[p])];
    // Only the first kRecorded places are kept, but the count goes on, so that Query can tell a
    // complete list from a cut one.
    if (entry.count < kRecorded) {
      entry.positions[entry.count] = static_cast<uint16>(p);
    }
    if (entry.count < 0xFFFF) ++entry.count;
  }
  model_name_ = name + std::string(data_->max_pattern_length(), '\0');
  return true;
}

bool FastSpecQuery_by_Ubrin::Query(const std::string& pattern, bool* answer) {
  const size_t length = pattern.size();
  // Takes off the padding that Initialize appended, so Initialize has to run first.
  const size_t name_length = model_name_.size() - data_->max_pattern_length();
  const std::string name = model_name_.substr(0, name_length);
  if (length == 0) {
    *answer = true;
    return true;
  }
  if (model_name_.size() >= 255) {
    *answer = name.find(pattern) != std::string::npos;
    return true;
  }
  // Picks the pattern byte with the fewest occurrences, as each one costs a comparison. For "nab"
  // in "banana" the counts are 2, 3 and 1, so 'b' is the anchor. A count of 1 or 0 cannot be
  // usefully beaten and ends the loop.
  size_t anchor = 0;
  int best = table_[static_cast<unsigned char>(pattern[0])].count;
  for (size_t j = 1; j < length && best > 1; ++j) {
    const int count = table_[static_cast<unsigned char>(pattern[j])].count;
    if (count < best) {
      best = count;
      anchor = j;
    }
  }
  const Positions& entry = table_[static_cast<unsigned char>(pattern[anchor])];
  const int recorded = std::min<int>(entry.count, kRecorded);
  for (int r = 0; r < recorded; ++r) {
    const size_t p = entry.positions[r];
    // The pattern would have to start before the name does.
    if (p < anchor) continue;
    const size_t start = p - anchor;
    // The padding keeps the comparison inside the stored name.
    if (start + length <= model_name_.size() &&
        model_name_.compare(start, length, pattern) == 0 &&
        start + length <= name_length) {
      *answer = true;
      return true;
    }
  }
  // Every occurrence of the anchor byte has been tried, or there was none.
  if (entry.count <= kRecorded) {
    *answer = false;
    return true;
  }
  // A remaining match has its anchor after the last recorded place, so it cannot start before this
  // point. With that place at 40 and a length of 6 the search resumes at 34, while the earliest
  // possible start is 36.
  const int from = std::max<int>(
      0, entry.positions[kRecorded - 1] - static_cast<int>(length));
  *answer = name.find(pattern, from) != std::string::npos;
  return true;
}

bool FastSpecQuery_by_Ubrin::Query(int pattern_index, bool* answer) {
  if (pattern_index < 0 ||
      static_cast<size_t>(pattern_index) >= cache_.size()) {
    return false;
  }
  std::pair<bool, bool>& cached = cache_[pattern_index];
  if (cached.first) {
    *answer = cached.second;
    return true;
  }
  if (!Query(data_->patterns()[pattern_index], answer)) {
    return Fail("Query(pattern, answer)");
  }
  cached = {true, *answer};
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
