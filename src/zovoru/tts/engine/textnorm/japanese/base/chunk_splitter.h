// Cuts a kana text into chunks of a fixed set by longest match from left to
// right; where no chunk starts, one UTF-8 character (one byte where the
// bytes are not UTF-8) becomes a chunk of its own. The chunks joined give
// the text back.
//
//   ChunkSplitter splitter({"か", "かい", "かいしゃ"});
//   splitter.Split("かいしゃいん");  // かいしゃ, い, ん
//
// A splitter is immutable after construction and may be shared by threads.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_CHUNK_SPLITTER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_CHUNK_SPLITTER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "strings/stringpiece.h"
#include "zovoru/portable/marisa/marisa_trie.h"

namespace zovoru {
namespace tts {
namespace japanese {

class ChunkSplitter {
 public:
  // The empty string is left out of the chunk set (it could not advance).
  explicit ChunkSplitter(const std::set<std::string>& chunks);
  ChunkSplitter(const ChunkSplitter&) = delete;
  ChunkSplitter& operator=(const ChunkSplitter&) = delete;

  // The chunks of the text in order. An empty or null text: ERROR "Input
  // word is empty." and no chunks. Without a trie (its build failed) every
  // character is a chunk.
  std::vector<std::string> Split(StringPiece text) const;

 private:
  std::unique_ptr<MarisaTrie> trie_;
};

// Split by the process-wide splitter over the built-in table of 360
// hiragana units (single kana, kana with small kana, and those followed by
// ー), built on first use.
std::vector<std::string> SplitIntoKanaUnits(StringPiece text);

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_CHUNK_SPLITTER_H_
