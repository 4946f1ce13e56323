// The text form of one regular tree set: question lines
//   QS name { "pattern","pattern" }
// then one block per tree: a header such as {*}[2] or {*}[2].stream[1,2,3]
// and a body that is either a braced list of node lines, a single node line
// or a single leaf name. A node line is: node index (0 for the root, negative
// for other inner nodes), question name, no child, yes child; a child is an
// inner-node index or a leaf name whose PDF number follows its last '_'.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_IO_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_IO_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Size of the token buffer; tokens hold at most kTokenBufferSize - 1 bytes.
constexpr int kTokenBufferSize = 1024;

// Reads a set until `stop_token` (empty: to the end of input). Questions go
// to the set's question set, trees are appended in reading order. Every
// leaf must carry a PDF number of at least 1. False, with a message, on a
// broken tree or when no tree was read.
bool LoadRegularDecisionTreeSet(tts::FileResource* file,
                                const std::string& stop_token,
                                RegularDecisionTreeSet* set);
// Writes the set so that LoadRegularDecisionTreeSet reads it back equal.
bool SaveRegularDecisionTreeSet(tts::FileResource* file,
                                const RegularDecisionTreeSet& set);

// Reads one token into `buffer` (kTokenBufferSize bytes). False at the end
// of input, on a token that is too long, or on input ending inside quotes.
bool ReadPatternToken(tts::FileResource* file, char* buffer);
// Reads a question after its "QS"; the caller owns the result.
PattMatchQuestion* ReadQuestion(tts::FileResource* file);
// Reads the body of a tree whose header was read.
bool ReadTreeBody(tts::FileResource* file, const RegularDecisionTreeSet& set,
                  RegularDecisionTree* tree);
// Reads the rest of the node line that starts with `index_token`; `created`
// is the newest node of the list of created nodes (updated).
bool ReadTreeNodeLine(tts::FileResource* file, const std::string& index_token,
                      RegularTreeNode** created,
                      const RegularDecisionTreeSet& set,
                      RegularDecisionTree* tree);
// Writes "QS name { ... }" lines and a blank line; false without a file.
bool SaveQuestions(tts::FileResource* file, const QuestionSet& questions);

// "1,,2,3" gives {1, 2, 3}; false when there is no number.
bool ParseIntList(const std::string& text, std::vector<int32>* values);
// {1, 2, 3} gives "1,2,3".
std::string JoinIntList(const std::vector<int32>& values);

// A question with the name and patterns; owned by the caller.
PattMatchQuestion* MakePattMatchQuestion(
    const std::string& name, const std::vector<std::string>& patterns);
// Empties `values`, then appends first .. last.
void FillIntRange(std::vector<int32>* values, int32 first, int32 last);
bool ContainsInt(const std::vector<int32>& values, int32 value);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_IO_H_
