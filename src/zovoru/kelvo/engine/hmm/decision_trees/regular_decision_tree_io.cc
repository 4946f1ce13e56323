#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "strings/numbers.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// White space (space, tab, newline, vertical tab, form feed, carriage
// return) by byte value, looked up once per byte.
struct SpaceTable {
  bool is_space[256] = {};
  constexpr SpaceTable() {
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
      is_space[static_cast<unsigned char>(c)] = true;
    }
  }
};
constexpr SpaceTable kSpaces;

// `c` is a byte (0 to 255) or -1.
bool IsSpace(int c) { return c >= 0 && kSpaces.is_space[c]; }

// A child token made only of '-' and digits (the empty token included)
// names an inner node.
bool IsIndexToken(const std::string& token) {
  for (char c : token) {
    if (c != '-' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// The number after the last '_', read like an integer literal.
int32 LeafPdfNumber(const std::string& name) {
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos) return 0;
  // The name holds no NUL (it is a token), so the rest of its bytes from
  // here are the text after the '_'.
  return CStringToInt(name.c_str() + underscore + 1);
}

std::unique_ptr<RegularTreeNode> MakeChild(const std::string& token) {
  // Owned here until its parent takes it: an allocation may throw.
  auto node = std::make_unique<RegularTreeNode>();
  if (IsIndexToken(token)) {
    node->index = StringToInt(token);
  } else {
    node->name = token;
    node->pdf_index = LeafPdfNumber(token);
  }
  return node;
}

// The first leaf without a usable PDF number (below 1), or null.
const RegularTreeNode* InvalidLeaf(const RegularDecisionTree& tree) {
  std::vector<const RegularTreeNode*> stack;
  if (tree.root_node() != nullptr) stack.push_back(tree.root_node());
  while (!stack.empty()) {
    const RegularTreeNode* node = stack.back();
    stack.pop_back();
    if (node->IsLeaf()) {
      if (node->pdf_index < 1) return node;
      continue;
    }
    if (node->yes() != nullptr) stack.push_back(node->yes());
    if (node->no() != nullptr) stack.push_back(node->no());
  }
  return nullptr;
}

}  // namespace

namespace {

// The newest created node of each index. The indexes of a tree's inner
// nodes are 0, -1, -2 ... down to about minus the number of its lines: an
// array by the negated index holds those within a few times the nodes set
// so far (so that its room stays in proportion to the tree), a hash table
// any other.
class NewestNodes {
 public:
  // The node of `index`, or null.
  RegularTreeNode* Find(int32 index) const {
    const int64 slot = -static_cast<int64>(index);
    if (slot >= 0 && slot < static_cast<int64>(by_slot_.size()) &&
        by_slot_[slot] != nullptr) {
      return by_slot_[slot];
    }
    // An index set before the array reached it.
    if (others_.empty()) return nullptr;
    const auto found = others_.find(index);
    return found == others_.end() ? nullptr : found->second;
  }
  void Set(int32 index, RegularTreeNode* node) {
    ++set_;
    const int64 slot = -static_cast<int64>(index);
    if (slot >= 0 && slot < 4 * set_ + 64) {
      if (slot >= static_cast<int64>(by_slot_.size())) {
        by_slot_.resize(slot + 1, nullptr);
      }
      by_slot_[slot] = node;
      return;
    }
    others_[index] = node;
  }
  void Clear() {
    by_slot_.clear();
    others_.clear();
    set_ = 0;
  }

 private:
  std::vector<RegularTreeNode*> by_slot_;
  std::unordered_map<int32, RegularTreeNode*> others_;
  int64 set_ = 0;
};

// The bytes of a file read one at a time through Getc, one pushed back with
// a relative Seek.
class FileBytes {
 public:
  explicit FileBytes(tts::FileResource* file) : file_(file) {}
  int Get() { return file_->Getc(); }
  void PushBack() { file_->Seek(1, -1); }

 private:
  tts::FileResource* const file_;
};

// The bytes of a file that holds them in memory, from a position on, read
// in place.
class MemoryBytes {
 public:
  MemoryBytes(const char* at, const char* end) : at_(at), end_(end) {}
  int Get() { return at_ < end_ ? static_cast<unsigned char>(*at_++) : -1; }
  void PushBack() { --at_; }
  const char* at() const { return at_; }
  const char* end() const { return end_; }
  void set_at(const char* at) { at_ = at; }
  bool AtEnd() const { return at_ >= end_; }

 private:
  const char* at_;
  const char* const end_;
};

template <typename Bytes>
bool ReadToken(Bytes* bytes, char* buffer) {
  int c = bytes->Get();
  while (c != -1 && IsSpace(c)) c = bytes->Get();
  if (c == -1) return false;
  int length = 0;
  if (c == '"' || c == '\'') {
    const int quote = c;
    while (true) {
      c = bytes->Get();
      if (c == -1) {
        KELVO_LOG_ERROR("File end within quoted string");
        return false;
      }
      if (c == quote || c == ',') break;
      if (length >= kTokenBufferSize - 1) {
        KELVO_LOG_ERROR("String too long");
        return false;
      }
      buffer[length++] = static_cast<char>(c);
    }
  } else if (c != ',') {
    while (true) {
      if (length >= kTokenBufferSize - 1) {
        KELVO_LOG_ERROR("String too long");
        return false;
      }
      buffer[length++] = static_cast<char>(c);
      c = bytes->Get();
      if (c == -1) break;
      if (IsSpace(c) || c == ',') {
        bytes->PushBack();
        break;
      }
    }
  }
  buffer[length] = '\0';
  return true;
}

// ReadToken over bytes in memory: the same tokens, messages and position,
// found with whole-run scans instead of a byte at a time.
bool ReadToken(MemoryBytes* bytes, char* buffer) {
  const char* p = bytes->at();
  const char* const end = bytes->end();
  while (p < end && IsSpace(static_cast<unsigned char>(*p))) ++p;
  if (p == end) {
    bytes->set_at(p);
    return false;
  }
  const char c = *p++;
  // At most this many bytes are stored; a byte more is too long.
  const ptrdiff_t most = kTokenBufferSize - 1;
  if (c == '"' || c == '\'') {
    // The bytes up to the closing quote or a comma; the byte after `most`
    // of them that closes nothing makes the token too long, and the end of
    // the input before a closing byte is the end within quotes.
    const char* const limit = end - p > most ? p + most + 1 : end;
    const char* q = p;
    while (q < limit && *q != c && *q != ',') ++q;
    if (q < limit) {
      std::memcpy(buffer, p, q - p);
      buffer[q - p] = '\0';
      bytes->set_at(q + 1);
      return true;
    }
    bytes->set_at(q);
    if (q - p > most) {
      KELVO_LOG_ERROR("String too long");
    } else {
      KELVO_LOG_ERROR("File end within quoted string");
    }
    return false;
  }
  if (c == ',') {
    buffer[0] = '\0';
    bytes->set_at(p);
    return true;
  }
  // A bare token: its first byte and the bytes up to white space, a comma
  // or the end of input, which stay for the next token.
  const char* const start = p - 1;
  const char* const limit = end - start > most ? start + most + 1 : end;
  const char* q = p;
  while (q < limit && *q != ',' && !IsSpace(static_cast<unsigned char>(*q))) {
    ++q;
  }
  if (q - start > most) {
    bytes->set_at(q);
    KELVO_LOG_ERROR("String too long");
    return false;
  }
  std::memcpy(buffer, start, q - start);
  buffer[q - start] = '\0';
  bytes->set_at(q);
  return true;
}

// The tokens of a file. A voice's trees are read from memory (the host's
// file table): there the bytes are read in place rather than through a
// virtual call each, and the file is moved to where the reading stopped
// when the tokens are destroyed; other files are read through Getc. Both
// give the same tokens, messages and final position.
class Tokens {
 public:
  explicit Tokens(tts::FileResource* file)
      : file_(file),
        data_(file->IsMemoryResource() ? file->Data() : nullptr),
        start_(data_ != nullptr ? file->Tell() : 0),
        size_(data_ != nullptr ? file->Size() : 0),
        in_memory_(data_ != nullptr && start_ >= 0 && start_ <= size_),
        memory_(data_, in_memory_ ? data_ + (size_ - start_) : data_),
        bytes_(file) {}
  ~Tokens() {
    if (in_memory_) file_->Seek(0, start_ + (memory_.at() - data_));
  }
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;

  tts::FileResource* file() const { return file_; }
  bool Read(char* buffer) {
    return in_memory_ ? ReadToken(&memory_, buffer)
                      : ReadToken(&bytes_, buffer);
  }
  // The next token; *ok false (and the token empty) when there is none.
  std::string Next(bool* ok) {
    *ok = Read(buffer_);
    return *ok ? std::string(buffer_) : std::string();
  }
  // The same into *token, whose room is used again: no string is made for
  // each token.
  bool NextInto(std::string* token) {
    if (!Read(buffer_)) {
      token->clear();
      return false;
    }
    token->assign(buffer_);
    return true;
  }
  // The next token in the reader's own buffer (up to its first NUL, as a
  // string made of it would hold); false when there is none.
  bool NextInBuffer(const char** token, size_t* length) {
    if (!Read(buffer_)) return false;
    *token = buffer_;
    *length = std::strlen(buffer_);
    return true;
  }
  bool Eof() { return in_memory_ ? memory_.AtEnd() : file_->Eof(); }
  // A text for the reader to gather tokens in, each followed by a NUL, kept
  // from one use to the next so that it grows once.
  std::string& gathered() { return gathered_; }
  // The newest created node of each index of the tree being read, kept
  // from one tree to the next so that its tables grow once.
  NewestNodes& newest() { return newest_; }
  // Strings for the tokens of a tree's line (0 to 2), kept from one line to
  // the next.
  std::string& line_token(int i) { return line_tokens_[i]; }

 private:
  tts::FileResource* const file_;
  const char* const data_;
  const int64 start_;
  const int64 size_;
  const bool in_memory_;
  MemoryBytes memory_;
  FileBytes bytes_;
  char buffer_[kTokenBufferSize];
  std::string gathered_;
  NewestNodes newest_;
  std::string line_tokens_[3];
};

// Reads a tree header that starts with `first`: rejoins a stream list split
// at its commas. False at the end of input.
bool ReadHeader(Tokens* tokens, const std::string& first, std::string* header) {
  *header = first;
  while (header->empty() || header->back() != ']') {
    bool ok = false;
    const std::string next = tokens->Next(&ok);
    if (!ok) return false;
    *header += "," + next;
  }
  return true;
}

PattMatchQuestion* ReadQuestionFrom(Tokens* tokens) {
  bool ok = false;
  const std::string name = tokens->Next(&ok);
  if (!ok) return nullptr;
  std::unique_ptr<PattMatchQuestion> question(new PattMatchQuestion);
  question->set_name(name);
  if (tokens->Next(&ok) != "{" || !ok) return question.release();
  // Gathered first, each followed by a NUL, so that the question takes
  // them in one copy at their size.
  std::string& patterns = tokens->gathered();
  patterns.clear();
  const char* token = nullptr;
  size_t length = 0;
  // The end of input inside the list ends it; the caller then misses its
  // closing tag.
  while (tokens->NextInBuffer(&token, &length) &&
         !(length == 1 && token[0] == '}')) {
    if (length > 0) patterns.append(token, length + 1);
  }
  question->set_packed_patterns(patterns);
  return question.release();
}

// ReadTreeNodeLine; with `newest` (which holds every created node's index)
// the node is found there rather than by a walk of the list.
bool ReadNodeLine(Tokens* tokens, const std::string& index_token,
                  RegularTreeNode** created, NewestNodes* newest,
                  const RegularDecisionTreeSet& set,
                  RegularDecisionTree* tree) {
  const int32 index = StringToInt(index_token);
  RegularTreeNode* node = nullptr;
  if (newest != nullptr) {
    node = newest->Find(index);
  } else {
    node = *created;
    while (node != nullptr && node->index != index) node = node->next_open;
  }
  if (node == nullptr) {
    std::ostringstream indexes;
    for (RegularTreeNode* n = *created; n != nullptr; n = n->next_open) {
      indexes << (n == *created ? "" : " ") << n->index;
    }
    LOG(ERROR) << "Couldn't find " << index << " in tree: " << indexes.str();
    KELVO_LOG_ERROR("Can't find node \"%s\" under leaf %s in tree %s in %s",
                    index_token.c_str(),
                    *created != nullptr ? (*created)->name.c_str() : "",
                    tree->name.c_str(), tokens->file()->path().c_str());
    return false;
  }
  if (!node->IsLeaf()) {
    // Giving a node a second pair of children would orphan the first.
    KELVO_LOG_ERROR("[hmm decision tree] Node %d described twice in tree %s",
                    index, tree->name.c_str());
    return false;
  }
  // The line's tokens, in strings whose room serves every line.
  std::string& question_name = tokens->line_token(0);
  if (!tokens->NextInto(&question_name)) return false;
  // Names are unique within a set, so the index finds the one question a
  // search from the newest would.
  QuestionBase* question = set.questions().Find(question_name);
  if (question == nullptr) {
    KELVO_LOG_ERROR("No question for \"%s\"", question_name.c_str());
    return false;
  }
  std::string& no_token = tokens->line_token(1);
  if (!tokens->NextInto(&no_token)) return false;
  std::string& yes_token = tokens->line_token(2);
  if (!tokens->NextInto(&yes_token)) return false;
  node->set_question(question);
  std::unique_ptr<RegularTreeNode> made_no = MakeChild(no_token);
  std::unique_ptr<RegularTreeNode> made_yes = MakeChild(yes_token);
  RegularTreeNode* no = made_no.get();
  RegularTreeNode* yes = made_yes.get();
  node->set_no_node(made_no.release());
  node->set_yes_node(made_yes.release());
  if (!no->name.empty() && tree->name.empty()) {
    tree->name = SubstringBefore(no->name, '_');
  }
  no->next_open = *created;
  yes->next_open = no;
  *created = yes;
  if (newest != nullptr) {
    newest->Set(no->index, no);
    newest->Set(yes->index, yes);
  }
  return true;
}

bool ReadTreeBodyFrom(Tokens* tokens, const RegularDecisionTreeSet& set,
                      RegularDecisionTree* tree) {
  bool ok = false;
  const std::string token = tokens->Next(&ok);
  if (!ok) return false;
  RegularTreeNode* root = new RegularTreeNode;
  tree->set_root(root);
  RegularTreeNode* created = root;
  if (token == "{") {
    // A body of many lines finds each line's node by its index.
    NewestNodes& newest = tokens->newest();
    newest.Clear();
    newest.Set(root->index, root);
    std::string line;
    while (true) {
      if (!tokens->NextInto(&line)) return false;
      if (line == "}") return true;
      if (!ReadNodeLine(tokens, line, &created, &newest, set, tree)) {
        return false;
      }
    }
  }
  int32 value = 0;
  if (safe_strto32_base(token, &value, 10)) {
    return ReadNodeLine(tokens, token, &created, nullptr, set, tree);
  }
  root->name = token;
  root->pdf_index = LeafPdfNumber(token);
  return true;
}

}  // namespace

bool ReadPatternToken(tts::FileResource* file, char* buffer) {
  Tokens tokens(file);
  return tokens.Read(buffer);
}

PattMatchQuestion* ReadQuestion(tts::FileResource* file) {
  Tokens tokens(file);
  return ReadQuestionFrom(&tokens);
}

bool ReadTreeNodeLine(tts::FileResource* file, const std::string& index_token,
                      RegularTreeNode** created,
                      const RegularDecisionTreeSet& set,
                      RegularDecisionTree* tree) {
  Tokens tokens(file);
  return ReadNodeLine(&tokens, index_token, created, nullptr, set, tree);
}

bool ReadTreeBody(tts::FileResource* file, const RegularDecisionTreeSet& set,
                  RegularDecisionTree* tree) {
  Tokens tokens(file);
  return ReadTreeBodyFrom(&tokens, set, tree);
}

bool LoadRegularDecisionTreeSet(tts::FileResource* file,
                                const std::string& stop_token,
                                RegularDecisionTreeSet* set) {
  // One reading of the file's tokens for the whole set.
  Tokens tokens(file);
  // Questions whose name an earlier one of the set has: left out, with one
  // warning for them all after the set.
  int64 repeated = 0;
  std::string first_repeated;
  while (!tokens.Eof()) {
    bool ok = false;
    const std::string token = tokens.Next(&ok);
    if (!ok) break;
    if (!stop_token.empty() && token == stop_token) break;
    if (token == "QS") {
      std::unique_ptr<PattMatchQuestion> question(ReadQuestionFrom(&tokens));
      if (question == nullptr) break;
      if (set->questions().Add(question.get())) {
        question.release();
      } else if (repeated++ == 0) {
        first_repeated = question->name();
      }
    } else if (Contains(token, '[') && Contains(token, ']')) {
      std::string header;
      if (!ReadHeader(&tokens, token, &header)) break;
      std::vector<int32> streams;
      if (Contains(header, '.')) {
        const std::string list = SubstringBefore(
            SubstringAfter(SubstringAfter(header, '.'), '['), ']');
        // A header whose stream list has no number makes no tree.
        if (!ParseIntList(list, &streams)) continue;
      }
      std::unique_ptr<RegularDecisionTree> tree(new RegularDecisionTree);
      tree->state = StringToInt(SubstringAfter(header, '['));
      tree->streams = streams;
      if (!ReadTreeBodyFrom(&tokens, *set, tree.get())) {
        KELVO_LOG_ERROR("Failed to load tree!");
        return false;
      }
      const RegularTreeNode* invalid = InvalidLeaf(*tree);
      if (invalid != nullptr) {
        KELVO_LOG_ERROR(
            "[hmm decision tree] Leaf \"%s\" of tree %d has no PDF number "
            "above 0",
            invalid->name.c_str(), tree->state);
        KELVO_LOG_ERROR("Failed to load tree!");
        return false;
      }
      // Handed over once the list has taken it: a growth of the list that
      // fails leaves the tree owned here, freed.
      set->mutable_trees()->push_back(tree.get());
      tree.release();
    }
  }
  if (repeated == 1) {
    KELVO_LOG(LogWarn, "Question already exists: '%.200s'",
              first_repeated.c_str());
  } else if (repeated > 1) {
    KELVO_LOG(LogWarn,
              "%lld questions already exist, left out (the first: '%.200s')",
              static_cast<long long>(repeated), first_repeated.c_str());
  }
  if (set->trees().empty()) {
    KELVO_LOG_ERROR("No trees loaded!");
    return false;
  }
  return true;
}

bool ParseIntList(const std::string& text, std::vector<int32>* values) {
  values->clear();
  for (const std::string& piece : Split(text, ',')) {
    if (!piece.empty()) values->push_back(StringToInt(piece));
  }
  return !values->empty();
}

std::string JoinIntList(const std::vector<int32>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(values[i]);
  }
  return text;
}

PattMatchQuestion* MakePattMatchQuestion(
    const std::string& name, const std::vector<std::string>& patterns) {
  // Owned here until it is handed out: an allocation may throw.
  auto question = std::make_unique<PattMatchQuestion>();
  question->set_name(name);
  question->set_patterns(patterns);
  return question.release();
}

void FillIntRange(std::vector<int32>* values, int32 first, int32 last) {
  values->clear();
  for (int64 v = first; v <= last; ++v)
    values->push_back(static_cast<int32>(v));
}

bool ContainsInt(const std::vector<int32>& values, int32 value) {
  for (int32 v : values) {
    if (v == value) return true;
  }
  return false;
}

namespace {

std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[256];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
  va_end(copy);
  std::string out;
  if (n < 0) {
    va_end(args);
    return out;
  }
  if (n < static_cast<int>(sizeof(buffer))) {
    out.assign(buffer, n);
  } else {
    out.resize(n + 1);
    std::vsnprintf(&out[0], n + 1, format, args);
    out.resize(n);
  }
  va_end(args);
  return out;
}

bool WriteText(tts::FileResource* file, const std::string& text) {
  if (text.empty()) return true;
  return file->Write(text.data(), 1, static_cast<int64>(text.size())) ==
         static_cast<int64>(text.size());
}

std::string QuestionsText(const QuestionSet& questions) {
  std::string text;
  for (const QuestionBase* base : *questions.questions()) {
    text += "QS " + base->Name() + " { ";
    const PattMatchQuestion* question =
        dynamic_cast<const PattMatchQuestion*>(base);
    if (question != nullptr) {
      const std::vector<std::string>& patterns = question->patterns();
      for (size_t i = 0; i < patterns.size(); ++i) {
        if (i > 0) text += ",";
        text += "\"" + patterns[i] + "\"";
      }
    }
    text += " }\n";
  }
  return text + "\n";
}

}  // namespace

bool SaveQuestions(tts::FileResource* file, const QuestionSet& questions) {
  if (file == nullptr) return false;
  return WriteText(file, QuestionsText(questions));
}

bool SaveRegularDecisionTreeSet(tts::FileResource* file,
                                const RegularDecisionTreeSet& set) {
  if (set.questions().size() > 0 && !SaveQuestions(file, set.questions())) {
    KELVO_LOG_ERROR("Failed to save questions");
    return false;
  }
  if (set.trees().empty()) {
    KELVO_LOG_ERROR("No trees found in the tree set");
    return false;
  }
  std::string text;
  for (const RegularDecisionTree* tree : set.trees()) {
    text += Format("{*}[%d]", tree->state);
    if (!tree->streams.empty()) {
      text += Format(".stream[%s]", JoinIntList(tree->streams).c_str());
    }
    std::map<int32, const RegularTreeNode*, std::greater<int32>> inner;
    CollectInnerNodes(tree->root_node(), &inner);
    const bool braced = inner.size() >= 2;
    text += braced ? "\n{\n" : "\n";
    for (const auto& entry : inner) {
      const RegularTreeNode* node = entry.second;
      if (node->yes() != nullptr && node->no() != nullptr) {
        text += Format("%3d %-45s ", node->index, node->QuestionName().c_str());
        const RegularTreeNode* no = node->no();
        text += no->IsLeaf() ? " \"" + no->name + "\" "
                             : Format("  %5d    ", no->index);
        const RegularTreeNode* yes = node->yes();
        text += yes->IsLeaf() ? " \"" + yes->name + "\""
                              : Format("  %5d", yes->index);
        text += "\n";
      } else {
        text += " \"" + node->name + "\"\n";
      }
    }
    text += braced ? "}\n\n" : "\n\n";
  }
  return WriteText(file, text);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
