// The Japanese morphological analyzer's tokenizer: a lattice of dictionary
// words, katakana runs, unknown characters and kanji-number chains over a
// text, searched for its cheapest segmentation.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_JAPANESE_TOKENIZER_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_JAPANESE_TOKENIZER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "strings/stringpiece.h"
#include "zarvelclient/ime/yarlo/dictionary/system/codec_interface.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"
#include "zarvelclient/ime/yarlo/tokenizer/segment_types.h"

namespace yarlo {
namespace tokenizer {

class NBestSearch;

class JapaneseTokenizer {
 public:
  class Impl;

  class NBestIterator {
   public:
    explicit NBestIterator(Impl* impl);
    ~NBestIterator();
    bool Done() const;
    void Next();
    void GetWords(std::vector<SegmentedWord>* words) const;
    int32_t cost() const;

   private:
    friend class JapaneseTokenizer;
    std::unique_ptr<NBestSearch> search_;
  };

  JapaneseTokenizer();
  // Checking constructors: broken data ends the process.
  JapaneseTokenizer(const DataSet& dataset,
                    dictionary::SystemDictionaryCodecInterface* codec);
  JapaneseTokenizer(const char* serialized_dataset_4byte_aligned, int32_t size,
                    dictionary::SystemDictionaryCodecInterface* codec);
  virtual ~JapaneseTokenizer();

  // Both take over `codec`. The image (and a data set's tables) must stay
  // unchanged and alive as long as the tokenizer.
  bool InitFromDataSet(const DataSet& dataset,
                       dictionary::SystemDictionaryCodecInterface* codec);
  bool InitFromImage(const char* image, int32_t size,
                     dictionary::SystemDictionaryCodecInterface* codec);

  // One-best segmentation. False, with `words` untouched, for an empty
  // text, a text over 65535 bytes, hints out of order or outside the text,
  // and a tokenizer that is not initialised. One search runs at a time.
  bool Tokenize(StringPiece text, const std::vector<SegmentHint>& hints,
                std::vector<SegmentedWord>* words) const;
  // The segmentations in increasing order of cost; null when the search
  // cannot start (the same cases as Tokenize).
  std::unique_ptr<NBestIterator> NBest(
      StringPiece text, const std::vector<SegmentHint>& hints) const;

 private:
  std::unique_ptr<Impl> impl_;
  bool initialized_ = false;
};

// Table lookups of the tokenizer over sorted tables (keys compared as
// unsigned bytes, a proper prefix first).
const StringIdEntry* FindPrefixEntry(const StringIdEntry* begin,
                                     const StringIdEntry* end,
                                     StringPiece query);
bool StartsWith(StringPiece text, StringPiece prefix);
const StringPair* FindExactPair(const StringPair* begin, const StringPair* end,
                                StringPiece query);
// The reading before its last "_" (the whole reading when it has none).
StringPiece StripReadingSuffix(StringPiece reading);

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_JAPANESE_TOKENIZER_H_
