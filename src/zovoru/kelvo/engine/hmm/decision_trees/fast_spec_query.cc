#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Highest number of patterns a table holds: index 0xFFFF is reserved.
constexpr size_t kMaxPatterns = 0xFFFF;

PatternTrieNode* Insert(PatternTrieNode* root, const std::string& pattern) {
  PatternTrieNode* node = root;
  for (unsigned char c : pattern) {
    std::unique_ptr<PatternTrieNode>& child = node->children[c];
    if (child == nullptr) child.reset(new PatternTrieNode);
    node = child.get();
  }
  return node;
}

std::string WithoutStars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '*') out.push_back(c);
  }
  return out;
}

bool Fail(const char* condition) {
  LOG(ERROR) << "Error: !(" << condition << ")";
  ::base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

void PatternTrie::Build(const std::vector<std::string>& patterns) {
  for (size_t i = 0; i < patterns.size(); ++i) {
    Insert(&root, patterns[i])->pattern_index = static_cast<uint16>(i);
  }
  num_patterns = static_cast<uint16>(patterns.size());
}

void PatternTrie::Build(
    const std::vector<std::pair<std::string, uint16>>& patterns) {
  int highest = -1;
  for (const auto& entry : patterns) {
    Insert(&root, entry.first)->pattern_index = entry.second;
    highest = std::max<int>(highest, entry.second);
  }
  num_patterns = static_cast<uint16>(highest + 1);
}

bool FastSpecQueryData::Initialize(const char* const* buffers,
                                   const uint8* sizes, uint16 num_strings) {
  patterns_.assign(num_strings, std::string());
  for (int i = 0; i < num_strings; ++i) {
    std::string pattern(buffers[i], sizes[i]);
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

bool FastSpecQueryData::Finish() {
  trie_.reset();
  max_pattern_length_ = 0;
  if (patterns_.size() > kMaxPatterns) {
    KELVO_LOG_ERROR("Too many patterns for the query table: %zu",
                    patterns_.size());
    patterns_.clear();
    return false;
  }
  for (const std::string& pattern : patterns_) {
    max_pattern_length_ =
        std::max(max_pattern_length_, static_cast<int32>(pattern.size()));
  }
  trie_.reset(new PatternTrie);
  trie_->Build(patterns_);
  return true;
}

// --- TrieSpecQuery

TrieSpecQuery::TrieSpecQuery(const FastSpecQueryData* data)
    : FastSpecQueryBase(data) {
  start_.node = data->trie() != nullptr ? &data->trie()->root : nullptr;
  start_.pattern_index = kNoPattern;
  slots_.assign(10, start_);
  for (int i = 9; i >= 0; --i) free_.push_back(i);
}

bool TrieSpecQuery::Initialize(const std::string& model_name) {
  for (int slot : active_) free_.push_back(slot);
  active_.clear();
  const PatternTrie* trie = data_->trie();
  const uint32 count = trie != nullptr ? trie->num_patterns : 0;
  answers_.Clear();
  answers_.Resize(count, false);
  if (trie == nullptr) return true;
  start_.node = &trie->root;
  std::vector<int> still_active;
  for (unsigned char c : model_name) {
    if (free_.empty()) {
      const int old_size = static_cast<int>(slots_.size());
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
      const PatternTrieNode* child = slots_[s].node->Child(c);
      if (child == nullptr) {
        free_.push_back(s);
        continue;
      }
      slots_[s].node = child;
      slots_[s].pattern_index = child->pattern_index;
      if (child->pattern_index != kNoPattern &&
          child->pattern_index < answers_.size()) {
        answers_.Set(child->pattern_index);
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
  if (entry.count <= kRecorded) {
    *answer = false;
    return true;
  }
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
