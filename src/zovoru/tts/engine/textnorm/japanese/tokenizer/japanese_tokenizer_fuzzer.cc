// The Japanese tokenizer over arbitrary bytes: the first byte picks the
// part. Even: the rest is input text for the segmenter input, constraints,
// readings and grammar-run decisions (two records, the second with a
// reading). Odd: the rest is the analyzer's data set, and when the
// tokenizer accepts it, a few sentences are tokenized.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.h"

using zovoru::tts::JapaneseTokenizerYarlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::vector<zovoru::tts::japanese::InputText> inputs(2);
    inputs[0].set_text(rest);
    inputs[1].set_text(rest.substr(0, rest.size() / 2));
    inputs[1].set_pronunciation(rest.substr(rest.size() / 2));
    std::vector<JapaneseTokenizerYarlo::SegmenterInput> pieces;
    JapaneseTokenizerYarlo::BuildSegmenterInput(inputs, &pieces);
    std::vector<yarlo::SegmentHint> hints;
    JapaneseTokenizerYarlo::GetCharacterConstraints(rest, &hints);
    yarlo::SegmentedWord word;
    word.surface = rest;
    word.reading = rest;
    word.left_pos = rest;
    std::vector<yarlo::SegmentedWord> words = {word, word, word};
    words[1].surface = "行";
    JapaneseTokenizerYarlo::FixYukiReading(&words);
    std::string reading;
    int accent = 0;
    JapaneseTokenizerYarlo::GetReading(word, &reading, &accent);
    JapaneseTokenizerYarlo::NeedsGrammar(word);
    return 0;
  }
  // No grammar: Init fails after the segmenter is built, which is enough
  // to read the data set; the words are looked up through the segmenter.
  JapaneseTokenizerYarlo tokenizer;
  tokenizer.Init(nullptr, std::vector<char>(rest.begin(), rest.end()));
  std::string pos;
  for (const char* text : {"東京に行く", "3本", "ab12cd", "\xFF\xE3\x81"}) {
    tokenizer.LookupPartOfZovoru(text, &pos);
  }
  return 0;
}
