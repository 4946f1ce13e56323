// Test data of the Japanese front end: the analyzer's small data set with a
// counter part of speech for 本, and a grammar archive whose TOKENIZE rule
// reads a few numbers.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_TESTUTIL_H_

#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"

namespace zovoru {
namespace tts {
namespace japanese_testing {

inline std::vector<char> SmallDataSet() {
  yarlo::testing::DataSetSpec spec = yarlo::testing::SmallDataSetSpec();
  spec.pos_strings[yarlo::testing::kCounterSuffixId] =
      "名詞,接尾,助数詞,*,*,*,*,*";
  const std::string bytes = yarlo::testing::BuildDataSet(spec);
  return std::vector<char>(bytes.begin(), bytes.end());
}

// TOKENIZE: "3" alone or with the counter context word, and "３" with it,
// become cardinal tokens, "%" a token named "%" with a measure, "ab" a
// plain token; anything else is rejected.
inline void AddTokenizeRule(grm_archive_testing::GrammarArchive* archive) {
  using grm_archive_testing::Cross;
  using grm_archive_testing::Union;
  archive->Add(
      "TOKENIZE",
      Union(
          {Cross("3", "tokens { cardinal { integer: \"3\" } }"),
           Cross("3 COUNTER_SUFFIX_CONTEXT",
                 "tokens { cardinal { integer: \"3\" } }"),
           Cross("３ COUNTER_SUFFIX_CONTEXT",
                 "tokens { name: \"３ COUNTER_SUFFIX_CONTEXT\" "
                 "cardinal { integer: \"3\" } }"),
           Cross("%", "tokens { name: \"%\" measure { units: \"percent\" } }"),
           Cross("ab", "tokens { name: \"ab\" }")}));
}

}  // namespace japanese_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_JAPANESE_TOKENIZER_TESTUTIL_H_
