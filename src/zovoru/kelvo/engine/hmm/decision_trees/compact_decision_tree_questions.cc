/*
 * Gathers the questions of all registered tree sets into one table of strings and pattern lists,
 * which compact trees address by question id. CompileQuestions first has AssembleStrings give out
 * the ids, then CompileBufferStorage fill the buffer from the result. A compiled buffer owns its
 * strings but borrows the id lists of the assembly, which must therefore outlive it. Save writes
 * the table out, and LoadMemoryMapped points a buffer into such stored bytes, which must then stay
 * in place.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_questions.h"

#include <cstdlib>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

CompactQuestionBuffer::~CompactQuestionBuffer() { Release(); }

// Strings are freed with free because they come from malloc. The id lists are never deleted here:
// they belong to the assembly or to the mapped bytes.
void CompactQuestionBuffer::Release() {
  if (owns_data_) {
    delete[] pattern_counts_;
    delete[] sizes_;
    for (const char* string : buffers_) std::free(const_cast<char*>(string));
  }
  pattern_counts_ = nullptr;
  sizes_ = nullptr;
  buffers_.clear();
  pattern_ids_.clear();
  num_strings_ = 0;
  num_questions_ = 0;
}

// Makes room for n strings without copying any. Sizes start at 0 and pointers at null, so a
// compile that stops halfway can still be released.
void CompactQuestionBuffer::Allocate(uint16 n) {
  Release();
  owns_data_ = true;
  sizes_ = new uint8[n]();
  buffers_.assign(n, nullptr);
  num_strings_ = n;
}

// The 4 covers the two 2-byte counts. Strings of 3 and 5 bytes and one question using both take 4
// + 4 + 6 + 5 = 19 bytes. Must match what Save writes.
uint32 CompactQuestionBuffer::SerializedSize() const {
  uint32 size = 4;
  for (int i = 0; i < num_strings_; ++i) size += 1 + sizes_[i];
  for (int q = 0; q < num_questions_; ++q) size += 1 + 2 * pattern_counts_[q];
  return size;
}

// All sizes precede the strings and all counts precede the id lists, so that a loader can total
// them and check the space before it touches the data. No terminating zeros are written, so a
// loaded string ends only where its size says.
bool CompactQuestionBuffer::Save(tts::FileResource* file) const {
  using stored_form::WriteAll;
  if (!stored_form::WriteValue(file, num_strings_)) return false;
  for (int i = 0; i < num_strings_; ++i) {
    if (!WriteAll(file, &sizes_[i], 1, 1)) return false;
  }
  for (int i = 0; i < num_strings_; ++i) {
    if (!WriteAll(file, buffers_[i], 1, sizes_[i])) return false;
  }
  if (!stored_form::WriteValue(file, num_questions_)) return false;
  for (int q = 0; q < num_questions_; ++q) {
    if (!WriteAll(file, &pattern_counts_[q], 1, 1)) return false;
  }
  for (int q = 0; q < num_questions_; ++q) {
    if (!WriteAll(file, pattern_ids_[q], 2, pattern_counts_[q])) return false;
  }
  return true;
}

// Collects everything in local variables and sets the members at the end, so a failed load leaves
// the buffer empty.
bool CompactQuestionBuffer::LoadMemoryMapped(tts::FileResource* file) {
  Release();
  // Only after Release, which needs the old flag to know whether to free the old arrays.
  owns_data_ = false;
  uint16 num_strings = 0;
  if (!stored_form::ReadValue(file, &num_strings)) return false;
  if (!file->IsMemoryResource()) return false;
  if (!stored_form::HasBytes(file, num_strings, "question strings")) {
    return false;
  }
  const uint8* sizes = reinterpret_cast<const uint8*>(file->Data());
  file->Seek(1, num_strings);
  uint64 total = 0;
  for (int i = 0; i < num_strings; ++i) total += sizes[i];
  // One check of the sum covers every Seek in the loop below.
  if (!stored_form::HasBytes(file, total, "question strings")) return false;
  std::vector<const char*> buffers(num_strings);
  for (int i = 0; i < num_strings; ++i) {
    buffers[i] = file->Data();
    file->Seek(1, sizes[i]);
  }
  uint16 num_questions = 0;
  if (!stored_form::ReadValue(file, &num_questions) ||
      !stored_form::HasBytes(file, num_questions, "question patterns")) {
    return false;
  }
  const uint8* counts = reinterpret_cast<const uint8*>(file->Data());
  file->Seek(1, num_questions);
  total = 0;
  for (int q = 0; q < num_questions; ++q) total += counts[q];
  if (!stored_form::HasBytes(file, 2 * total, "question patterns")) {
    return false;
  }
  std::vector<const uint8*> ids(num_questions);
  for (int q = 0; q < num_questions; ++q) {
    ids[q] = reinterpret_cast<const uint8*>(file->Data());
    for (int i = 0; i < counts[q]; ++i) {
      uint16 id;
      // Copied bytewise because the strings before the lists can have odd lengths, so an id may
      // start at an odd address.
      std::memcpy(&id, ids[q] + 2 * i, 2);
      // Checked once here, so that later lookups can use the id as an index into the strings.
      if (id >= num_strings) {
        KELVO_LOG_ERROR("[hmm decision tree] Question %d names string %d of %d",
                        q, id, num_strings);
        return false;
      }
    }
    file->Seek(1, 2 * static_cast<int64>(counts[q]));
  }
  num_strings_ = num_strings;
  sizes_ = sizes;
  buffers_.swap(buffers);
  num_questions_ = num_questions;
  pattern_counts_ = counts;
  pattern_ids_.swap(ids);
  return true;
}

namespace {

// Calls `visit(stream, question)` for every question of every set in the order
// the ids are given in; stops at the first false.
template <typename Visit>
bool VisitQuestions(const RegularDecisionTreeRegistry& registry,
                    const Visit& visit) {
  for (const auto& entry : registry.sets()) {
    const QuestionSet& questions = entry.second->questions();
    const int count = static_cast<int>(questions.questions()->size());
    for (int i = 0; i < count; ++i) {
      // This order decides which id a new name gets and which definition of a repeated name counts
      // as the first.
      if (!visit(static_cast<int>(entry.first), questions.GetFromBack(i))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Works in two passes: the first gives each name an id, the second collects pattern lists under
// those ids. Strings and lists are cleared at the start but the ids are not: names already present
// keep theirs, and new ones count on from the current size.
bool AssembleStrings(CompactQuestionAssembly* assembly,
                     const RegularDecisionTreeRegistry& registry) {
  KELVO_LOG(LogInfo, "[hmm decision tree] Questions: Assembling strings ...");
  assembly->strings.Clear();
  assembly->question_patterns.clear();
  VisitQuestions(registry, [&](int, const QuestionBase* question) {
    const std::string name = question->Name();
    if (assembly->question_ids.count(name) == 0) {
      // Read before the insertion, which itself raises the size; the first name in an empty map
      // gets 0.
      const size_t id = assembly->question_ids.size();
      assembly->question_ids[name] = static_cast<uint16>(id);
    }
    return true;
  });
  if (assembly->question_ids.size() > kMaxCompactQuestions) {
    KELVO_LOG_ERROR("Too many strings: Make string ID type larger");
    return false;
  }
  const size_t num_ids = assembly->question_ids.size();
  // One empty list per id, so that the second pass can index by id in whatever order the names
  // come.
  assembly->question_patterns.assign(num_ids, {});
  // Names defined again with other patterns: one warning for them all.
  int64 redefined = 0;
  std::string first_redefined;
  int first_stream = 0;
  const bool ok =
      VisitQuestions(registry, [&](int stream, const QuestionBase* question) {
        const std::string name = question->Name();
        auto it = assembly->question_ids.find(name);
        if (it == assembly->question_ids.end()) {
          KELVO_LOG_ERROR("Failed to find ID of question \"%s\"", name.c_str());
          return false;
        }
        if (it->second >= num_ids) {
          KELVO_LOG_ERROR("Question ID \"%d\" must exist in the registry",
                          it->second);
          return false;
        }
        std::vector<uint16> ids;
        // A question of another kind gives null and adds no patterns. If no definition of the name
        // has any, its list stays empty and QuestionMatches answers no.
        const PattMatchQuestion* patterns =
            dynamic_cast<const PattMatchQuestion*>(question);
        if (patterns != nullptr) {
          for (const std::string& pattern : patterns->patterns()) {
            if (assembly->strings.Size() >= kMaxCompactStrings) {
              KELVO_LOG_ERROR("Too many pattern strings (> %d)",
                              kMaxCompactStrings);
              return false;
            }
            ids.push_back(assembly->strings.Add(pattern));
          }
        }
        // Shared by all definitions of the name. If one stream gives the ids 3, 4 and a later one
        // gives 5, the list stays 3, 4 and the later one counts as redefined; equal lists pass
        // silently.
        std::vector<uint16>& list = assembly->question_patterns[it->second];
        if (list.empty()) {
          list = ids;
        } else if (!ids.empty() && ids != list) {
          // The compact trees ask a name's first pattern list everywhere.
          if (redefined++ == 0) {
            first_redefined = name;
            first_stream = stream;
          }
        }
        return true;
      });
  // Reported before the result is tested, so redefinitions met ahead of a failure are logged too.
  if (redefined == 1) {
    KELVO_LOG(LogWarn,
              "[hmm decision tree] Question \"%.200s\" has other patterns in "
              "stream %d; its first definition is used",
              first_redefined.c_str(), first_stream);
  } else if (redefined > 1) {
    KELVO_LOG(LogWarn,
              "[hmm decision tree] %lld questions have other patterns in "
              "another stream (the first: \"%.200s\" in stream %d); their "
              "first definitions are used",
              static_cast<long long>(redefined), first_redefined.c_str(),
              first_stream);
  }
  if (!ok) return false;
  KELVO_LOG(LogInfo, "[hmm decision tree] Questions: Done.");
  return true;
}

// Copies the strings into the buffer but only points at the id lists, so the assembly must not be
// changed or destroyed while the buffer is in use.
bool CompileBufferStorage(CompactQuestionBuffer* buffer,
                          const CompactQuestionAssembly& assembly) {
  KELVO_LOG(LogInfo,
            "[hmm decision tree] Questions: Compiling buffer storage ...");
  buffer->owns_data_ = true;
  const int n = assembly.strings.Size();
  if (n > kMaxCompactStrings) {
    KELVO_LOG_ERROR("Too many pattern strings (> %d)", kMaxCompactStrings);
    return false;
  }
  buffer->Allocate(static_cast<uint16>(n));
  // The member is const because it may also point into mapped bytes; here it is the array Allocate
  // has just made, so writing is allowed.
  uint8* sizes = const_cast<uint8*>(buffer->sizes_);
  for (int i = 0; i < n; ++i) {
    const std::string& symbol =
        assembly.strings.GetSymbol(static_cast<uint16>(i));
    // Each size is stored in a single byte, so the length is checked before the cast below.
    if (symbol.size() > kMaxCompactStringLength) {
      KELVO_LOG_ERROR("String \"%s\" is too long (> %d bytes)", symbol.c_str(),
                      kMaxCompactStringLength);
      return false;
    }
    sizes[i] = static_cast<uint8>(symbol.size());
    // The extra byte holds the terminating zero, which the stored size leaves out.
    char* copy = static_cast<char*>(std::malloc(symbol.size() + 1));
    std::memcpy(copy, symbol.c_str(), symbol.size() + 1);
    buffer->buffers_[i] = copy;
  }
  const size_t num_questions = assembly.question_patterns.size();
  // Every list is measured before any count is written, because the counts are single bytes too.
  for (const auto& list : assembly.question_patterns) {
    if (list.size() > kMaxCompactPatterns) {
      KELVO_LOG_ERROR("A question has too many patterns (%d > %d)",
                      static_cast<int>(list.size()), kMaxCompactPatterns);
      return false;
    }
  }
  // The extra element keeps the array from being empty when there are no questions.
  uint8* counts = new uint8[num_questions + 1]();
  buffer->pattern_counts_ = counts;
  buffer->num_questions_ = static_cast<uint16>(num_questions);
  buffer->pattern_ids_.assign(num_questions, nullptr);
  for (size_t q = 0; q < num_questions; ++q) {
    counts[q] = static_cast<uint8>(assembly.question_patterns[q].size());
    buffer->pattern_ids_[q] =
        reinterpret_cast<const uint8*>(assembly.question_patterns[q].data());
  }
  KELVO_LOG(LogInfo, "[hmm decision tree] Questions: Buffer ready.");
  return true;
}

// The caller owns the returned assembly and must keep it as long as the buffer is used. On failure
// the result is null and the assembly is freed; the pointers into it are stored only after the
// last check, so none is left behind.
CompactQuestionAssembly* CompileQuestions(
    CompactQuestionBuffer* buffer,
    const RegularDecisionTreeRegistry& registry) {
  std::unique_ptr<CompactQuestionAssembly> assembly(
      new CompactQuestionAssembly);
  if (!AssembleStrings(assembly.get(), registry) ||
      !CompileBufferStorage(buffer, *assembly)) {
    return nullptr;
  }
  return assembly.release();
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
