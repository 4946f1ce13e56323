// Fixtures of the grammar tests: FSTs over the standard arc, their stream
// bytes and hand-assembled STTable archives.
#ifndef ZOVORU_TTS_ENGINE_NLP_GRM_GRM_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_NLP_GRM_GRM_TESTUTIL_H_

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace grm_testing {

// A one-path transducer from the bytes of `input` to the bytes of `output`
// (the shorter side padded with epsilons), with the given path weight.
fst::StdVectorFst Transducer(const std::string& input,
                             const std::string& output, float weight = 0);

// The union of one-path transducers, one per (input, output) pair.
fst::StdVectorFst Rules(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// One arc per (ilabel, olabel) pair, all on a single final state.
fst::StdVectorFst LabelPairs(const std::vector<std::pair<int, int>>& pairs);

// The FST in OpenFst's stream format.
std::string FstBytes(const fst::Fst<fst::StdArc>& fst);

// An STTable archive of (key, FST bytes) entries stored in the given order;
// the position table lists entry table_order[0] first and so on (all in
// stored order when table_order is empty).
std::string ArchiveBytes(
    const std::vector<std::pair<std::string, std::string>>& entries,
    const std::vector<int>& table_order = {});

// Writes bytes to a new file under the test's temporary directory and
// returns its path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// Overwrites sizeof(T) bytes at offset with value.
template <typename T>
void Patch(std::string* bytes, size_t offset, T value) {
  bytes->replace(offset, sizeof(T), reinterpret_cast<const char*>(&value),
                 sizeof(T));
}

}  // namespace grm_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_GRM_GRM_TESTUTIL_H_
