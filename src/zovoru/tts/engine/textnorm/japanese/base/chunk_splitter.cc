/*
 * Cuts UTF-8 text greedily into the longest pieces found in a trie and falls back to a single
 * character where none matches. The constructor builds the trie from a set of strings, and Split
 * walks the text by byte offset, copying each piece out. SplitIntoKanaUnits cuts the
 * blank-separated table above it into units and hands them to one splitter that the whole process
 * shares.
 */
#include "zovoru/tts/engine/textnorm/japanese/base/chunk_splitter.h"

#include <cstring>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

// The hiragana units, separated by single blanks.
const char kKanaUnits[] =
    "あ い う え お か き く け こ さ し す せ そ "
    "た ち つ て と な に ぬ ね の は ひ ふ へ ほ "
    "ま み む め も や ゆ よ ら り る れ ろ わ ゐ "
    "ゑ を ん っ ゔ が ぎ ぐ げ ご ざ じ ず ぜ ぞ "
    "だ ぢ づ で ど ば び ぶ べ ぼ ぱ ぴ ぷ ぺ ぽ "
    "いぇ うぁ うぃ うぅ うぇ うぉ きゃ きぃ "
    "きゅ きゅぅ きぇ きょ くぁ くぃ くぅ くぇ "
    "くぉ くゎ しゃ しゅ しぇ しょ すぃ ちゃ "
    "ちゅ ちぇ ちょ つぁ つぃ つぇ つぉ てぃ "
    "てゅ とぅ にゃ にゅ にぇ にょ はぁ ひゃ "
    "ひゅ ひぇ ひょ ふぁ ふぃ ふぇ ふぉ ふゃ "
    "ふゅ ふょ みぃ みゃ みゅ みぇ みょ むぅ "
    "りゃ りゅ りぇ りぉ りょ るぇ ゔぁ ゔぃ "
    "ゔぇ ゔぉ ゔゃ ゔゅ ゔょ ぎゃ ぎゅ ぎぇ "
    "ぎょ ぐぁ ぐぃ ぐぅ ぐぇ ぐぉ じゃ じゅ "
    "じぇ じょ ずぃ ぢゃ ぢゅ ぢぇ ぢょ づぁ "
    "づぃ づぇ づぉ でぃ でゅ どぅ ばぁ びぃ "
    "びゃ びゅ びぇ ぶぁ ぶぃ ぶぇ ぶぉ ぶゃ "
    "ぶゅ ぶょ ぼぅ ぼぉ ぴゃ ぴゅ ぴぇ ぴょ "
    "わぁ あー いー うー えー おー かー きー "
    "くー けー こー さー しー すー せー そー "
    "たー ちー つー てー とー なー にー ぬー "
    "ねー のー はー ひー ふー へー ほー まー "
    "みー むー めー もー やー ゆー よー らー "
    "りー るー れー ろー わー をー んー っー "
    "ゔー がー ぎー ぐー げー ごー ざー じー "
    "ずー ぜー ぞー だー ぢー づー でー どー "
    "ばー びー ぶー べー ぼー ぱー ぴー ぷー "
    "ぺー ぽー いぇー うぁー うぃー うぇー "
    "うぉー きゃー きゅー きぇー きょー くぁー "
    "くぃー くぅー くぇー くぉー くゎー しゃー "
    "しゅー しぇー しょー すぃー ちゃー ちゅー "
    "ちぇー ちょー つぁー つぃー つぇー つぉー "
    "てぃー てゅー とぅー にゃー にゅー にぇー "
    "にょー ひゃー ひゅー ひぇー ひょー ふぁー "
    "ふぃー ふぇー ふぉー ふゃー ふゅー ふょー "
    "みゃー みゅー みぇー みょー りゃー りゅー "
    "りぇー りょー ゔぁー ゔぃー ゔぇー ゔぉー "
    "ぎゃー ぎゅー ぎぇー ぎょー ぐぁー ぐぃー "
    "ぐぅー ぐぇー ぐぉー じゃー じゅー じぇー "
    "じょー ぢゃー ぢゅー ぢぇー ぢょー ずぃー "
    "づぁー づぃー づぇー づぉー でぃー でゅー "
    "どぅー ぶぁー ぶぃー ぶぇー ぶぉー びゃー "
    "びゅー びぇー びょー ぴゃー ぴゅー ぴぇー "
    "ぴょー わぁー ゔゃー ゔゅー ゔょー";

// Byte length of the UTF-8 character at p (1 for a byte that starts none).
int CharacterLength(const char* p, const char* end) {
  // A length of 0 becomes 1 because Split adds the result to its offset and would otherwise loop
  // forever on the same byte.
  size_t length = 0;
  yarlo::tts::Utf8ToCodePoint(p, end, &length);
  return length == 0 ? 1 : static_cast<int>(length);
}

}  // namespace

ChunkSplitter::ChunkSplitter(const std::set<std::string>& chunks) {
  std::vector<std::string> keys;
  for (const std::string& chunk : chunks) {
    if (!chunk.empty()) keys.push_back(chunk);
  }
  trie_.reset(MarisaTrie::Build(keys));
}

std::vector<std::string> ChunkSplitter::Split(StringPiece text) const {
  std::vector<std::string> result;
  const std::string input = text.data() == nullptr
                                ? std::string()
                                : std::string(text.data(), text.size());
  if (input.empty()) {
    LOG(ERROR) << "Input word is empty.";
    return result;
  }
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  size_t p = 0;
  while (p < input.size()) {
    int length = 0;
    std::string chunk;
    // The longest entry wins: with the built-in table きゃー is one chunk of 9 bytes, although き and
    // きゃ are units too. The check for an empty chunk keeps the offset moving.
    if (trie_ != nullptr && trie_->FindLongestPrefix(input.substr(p), &chunk) &&
        !chunk.empty()) {
      length = static_cast<int>(chunk.size());
    } else {
      length = CharacterLength(begin + p, end);
    }
    result.push_back(input.substr(p, length));
    p += length;
  }
  return result;
}

std::vector<std::string> SplitIntoKanaUnits(StringPiece text) {
  // C++ initializes a local static once, even when several threads arrive together. The splitter
  // is never deleted, so it stays usable during static destruction at exit.
  static const ChunkSplitter* const splitter = [] {
    std::set<std::string> units;
    const char* p = kKanaUnits;
    while (*p != '\0') {
      const char* blank = std::strchr(p, ' ');
      // The last unit has no blank after it and ends at the terminator; p then stops there and
      // ends the loop.
      if (blank == nullptr) blank = p + std::strlen(p);
      if (blank > p) units.insert(std::string(p, blank - p));
      p = *blank == '\0' ? blank : blank + 1;
    }
    return new ChunkSplitter(units);
  }();
  return splitter->Split(text);
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
