#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

bool JoinAcrossCut(const Utterance& next, Utterance* utterance) {
  const LinguisticStructure& first = utterance->linguistic();
  const LinguisticStructure& second = next.linguistic();
  if (first.tokens_size() < 1 || second.tokens_size() < 1 ||
      first.syllables_size() > 0 || first.phonemes_size() > 0 ||
      second.syllables_size() > 0 || second.phonemes_size() > 0 ||
      utterance->sentence().say_size() != next.sentence().say_size()) {
    return false;
  }
  // The words of `next` that its opening frame holds come first; every
  // other word names one of its other tokens.
  int skipped = 0;
  while (skipped < second.words_size() &&
         second.words(skipped).links().has_parent() &&
         second.words(skipped).links().parent() == 0) {
    ++skipped;
  }
  for (int w = skipped; w < second.words_size(); ++w) {
    const Links& links = second.words(w).links();
    if (!links.has_parent() || links.parent() < 1 ||
        links.parent() >= second.tokens_size()) {
      return false;
    }
  }
  for (int t = 1; t < second.tokens_size(); ++t) {
    const Links& links = second.tokens(t).links();
    if (links.has_first_child() != links.has_last_child()) return false;
    if (links.has_first_child() &&
        (links.first_child() < skipped ||
         links.last_child() >= second.words_size() ||
         links.first_child() > links.last_child() + 1)) {
      return false;
    }
  }
  Utterance joined;
  CopyOwningEachPart(*utterance, &joined);
  LinguisticStructureHelper helper(&joined);
  if (!helper.RemoveToken(joined.linguistic().tokens_size() - 1)) return false;
  LinguisticStructure* structure = helper.mutable_structure();
  const int token_offset = structure->tokens_size() - 1;
  const int word_offset = structure->words_size() - skipped;
  for (int t = 1; t < second.tokens_size(); ++t) {
    Token* token = structure->add_tokens();
    CopyOwningEachPart(second.tokens(t), token);
    Links* links = token->mutable_links();
    links->set_own_index(t + token_offset);
    if (links->has_first_child()) {
      links->set_first_child(links->first_child() + word_offset);
      links->set_last_child(links->last_child() + word_offset);
    }
  }
  for (int w = skipped; w < second.words_size(); ++w) {
    Word* word = structure->add_words();
    CopyOwningEachPart(second.words(w), word);
    Links* links = word->mutable_links();
    links->set_own_index(w + word_offset);
    links->set_parent(links->parent() + token_offset);
  }
  if (next.has_diagnostics()) {
    MergeOwningEachPart(next.diagnostics(), joined.mutable_diagnostics());
  }
  *utterance = std::move(joined);
  return true;
}

namespace {

constexpr char kPause[] = "sil";

// The inclusive child range of `links`, when it has one that lies within
// [0, count).
bool ChildRange(const Links& links, int count, int* first, int* last) {
  if (!links.has_first_child() || !links.has_last_child()) return false;
  *first = links.first_child();
  *last = links.last_child();
  return *first >= 0 && *first <= *last && *last < count;
}

bool IsPause(const Word& word) { return word.id() == kPause; }

// The phonemes that the pause a word asks for counts as, beyond its own.
int64_t PausePhonemes(const Word& word) {
  if (!IsPause(word) || !(word.pause_length() > 0)) return 0;
  // Far past any pause a synthesizer makes; keeps the count a number.
  constexpr float kMostSeconds = 1e6f;
  return static_cast<int64_t>(
      std::ceil(std::min(word.pause_length(), kMostSeconds) / kPhonemeSeconds));
}

// Where the syllables and phonemes of each word of a structure begin (one
// entry past the last word: where they end), when every word names its
// token and the syllables and phonemes follow the words in order, each
// pointing back at its parent.
struct Layout {
  std::vector<int> first_syllable;
  std::vector<int> first_phoneme;
  // The phonemes of the words before each (SynthesisPhonemes).
  std::vector<int64_t> load;
};

bool ReadLayout(const LinguisticStructure& structure, Layout* layout) {
  const int tokens = structure.tokens_size();
  const int words = structure.words_size();
  const int syllables = structure.syllables_size();
  const int phonemes = structure.phonemes_size();
  layout->first_syllable.assign(words + 1, 0);
  layout->first_phoneme.assign(words + 1, 0);
  layout->load.assign(words + 1, 0);
  int next_syllable = 0;
  int next_phoneme = 0;
  int previous_parent = 0;
  for (int w = 0; w < words; ++w) {
    const Links& links = structure.words(w).links();
    if (!links.has_parent() || links.parent() < previous_parent ||
        links.parent() >= tokens) {
      return false;
    }
    previous_parent = links.parent();
    int first_word = 0;
    int last_word = 0;
    if (!ChildRange(structure.tokens(previous_parent).links(), words,
                    &first_word, &last_word) ||
        w < first_word || w > last_word) {
      return false;
    }
    layout->first_syllable[w] = next_syllable;
    layout->first_phoneme[w] = next_phoneme;
    layout->load[w + 1] = layout->load[w] + PausePhonemes(structure.words(w));
    int first = 0;
    int last = 0;
    if (!ChildRange(links, syllables, &first, &last)) {
      if (links.has_first_child() || links.has_last_child()) return false;
      continue;
    }
    if (first != next_syllable) return false;
    for (int y = first; y <= last; ++y) {
      const Links& syllable = structure.syllables(y).links();
      int first_phoneme = 0;
      int last_phoneme = 0;
      if (!syllable.has_parent() || syllable.parent() != w ||
          !ChildRange(syllable, phonemes, &first_phoneme, &last_phoneme) ||
          first_phoneme != next_phoneme) {
        return false;
      }
      for (int p = first_phoneme; p <= last_phoneme; ++p) {
        const Links& phoneme = structure.phonemes(p).links();
        if (!phoneme.has_parent() || phoneme.parent() != y) return false;
      }
      next_phoneme = last_phoneme + 1;
    }
    next_syllable = last + 1;
    layout->load[w + 1] += next_phoneme - layout->first_phoneme[w];
  }
  layout->first_syllable[words] = next_syllable;
  layout->first_phoneme[words] = next_phoneme;
  return next_syllable == syllables && next_phoneme == phonemes;
}

// The first word of the part after a cut at the weakest place of the words
// [first, last] (the last word passes the bound): after a pause, else
// between two tokens, else between two words of one token, never before a
// pause (after the cut's own pause it would be a second one), and the
// latest of equally weak places. The part before keeps at least half of
// the words.
int FindCut(const LinguisticStructure& structure, int first, int last) {
  const int least = first + std::max(1, (last - first + 1) / 2);
  int cut = last;
  int strength = -1;
  for (int c = last; c >= std::min(least, last); --c) {
    const Word& before = structure.words(c - 1);
    const Word& after = structure.words(c);
    int s = 1;
    if (IsPause(after)) {
      s = 0;
    } else if (IsPause(before)) {
      s = 3;
    } else if (before.links().parent() != after.links().parent()) {
      s = 2;
    }
    if (s > strength) {
      strength = s;
      cut = c;
    }
  }
  return cut;
}

// Builds the structure of one part of a cut utterance, in the order of its
// items.
class PartBuilder {
 public:
  PartBuilder(const LinguisticStructure& structure, const Layout& layout,
              LinguisticStructure* out)
      : structure_(structure), layout_(layout), out_(out) {}

  // A phrase break framing a cut, with a pause word pronounced as the
  // utterance's opening one is.
  void AddFrame() {
    const int index = out_->tokens_size();
    Token* token = out_->add_tokens();
    token->set_type(Token::PUNCT);
    token->set_name("");
    token->set_phrase_break(true);
    token->set_pause_duration(SentenceSplitStream::kJoinPauseSeconds);
    token->mutable_links()->set_own_index(index);
    const int word = AddWord(0, index);
    token->mutable_links()->set_first_child(word);
    token->mutable_links()->set_last_child(word);
    out_->mutable_words(word)->set_pause_length(
        SentenceSplitStream::kJoinPauseSeconds);
  }

  // The tokens [first, last] with those of their words that lie in
  // [first_word, end_word).
  void AddTokens(int first, int last, int first_word, int end_word) {
    for (int t = first; t <= last; ++t) {
      const int index = out_->tokens_size();
      Token* token = out_->add_tokens();
      CopyOwningEachPart(structure_.tokens(t), token);
      Links* links = token->mutable_links();
      links->set_own_index(index);
      int a = 0;
      int b = 0;
      const bool has_words =
          ChildRange(structure_.tokens(t).links(), structure_.words_size(), &a,
                     &b) &&
          std::max(a, first_word) <= std::min(b, end_word - 1);
      links->clear_first_child();
      links->clear_last_child();
      if (!has_words) continue;
      a = std::max(a, first_word);
      b = std::min(b, end_word - 1);
      const int first_new = out_->words_size();
      for (int w = a; w <= b; ++w) AddWord(w, index);
      links = out_->mutable_tokens(index)->mutable_links();
      links->set_first_child(first_new);
      links->set_last_child(out_->words_size() - 1);
    }
  }

 private:
  // A copy of word `w` under token `parent`, with its syllables and
  // phonemes; its index.
  int AddWord(int w, int parent) {
    const int index = out_->words_size();
    Word* word = out_->add_words();
    CopyOwningEachPart(structure_.words(w), word);
    Links* links = word->mutable_links();
    links->set_own_index(index);
    links->set_parent(parent);
    const int first = layout_.first_syllable[w];
    const int end = layout_.first_syllable[w + 1];
    if (first == end) return index;
    links->set_first_child(out_->syllables_size());
    links->set_last_child(out_->syllables_size() + end - first - 1);
    for (int y = first; y < end; ++y) {
      const int syllable_index = out_->syllables_size();
      Syllable* syllable = out_->add_syllables();
      CopyOwningEachPart(structure_.syllables(y), syllable);
      Links* syllable_links = syllable->mutable_links();
      const int p0 = syllable_links->first_child();
      const int p1 = syllable_links->last_child();
      syllable_links->set_own_index(syllable_index);
      syllable_links->set_parent(index);
      syllable_links->set_first_child(out_->phonemes_size());
      syllable_links->set_last_child(out_->phonemes_size() + p1 - p0);
      for (int p = p0; p <= p1; ++p) {
        Phoneme* phoneme = out_->add_phonemes();
        CopyOwningEachPart(structure_.phonemes(p), phoneme);
        phoneme->mutable_links()->set_own_index(out_->phonemes_size() - 1);
        phoneme->mutable_links()->set_parent(syllable_index);
      }
    }
    return index;
  }

  const LinguisticStructure& structure_;
  const Layout& layout_;
  LinguisticStructure* out_;
};

uint32 SpokenWordsOf(const LinguisticStructure& structure) {
  uint32 words = 0;
  for (const Word& word : structure.words()) {
    if (!IsPause(word)) ++words;
  }
  return words;
}

}  // namespace

int64_t SynthesisPhonemes(const Utterance& utterance) {
  int64_t phonemes = utterance.linguistic().phonemes_size();
  for (const Word& word : utterance.linguistic().words()) {
    phonemes += PausePhonemes(word);
  }
  return phonemes;
}

std::vector<SynthesisPart> CutForSynthesis(const Utterance& utterance,
                                           int max_phonemes) {
  std::vector<SynthesisPart> parts;
  const LinguisticStructure& structure = utterance.linguistic();
  const int words = structure.words_size();
  if (words < 4 || SynthesisPhonemes(utterance) <= max_phonemes) return parts;
  Layout layout;
  if (!ReadLayout(structure, &layout) || !IsPause(structure.words(0)) ||
      !IsPause(structure.words(words - 1)) ||
      structure.words(0).links().parent() != 0 ||
      layout.first_syllable[1] == 0) {
    return parts;
  }
  const std::vector<int64_t>& load = layout.load;
  // The phonemes of the frames that a part between two cuts takes.
  Word frame = structure.words(0);
  frame.set_pause_length(SentenceSplitStream::kJoinPauseSeconds);
  const int64_t frames =
      2 * (load[1] - load[0] - PausePhonemes(structure.words(0)) +
           PausePhonemes(frame));
  // The words between the two frames, cut into ranges [first, end).
  std::vector<std::pair<int, int>> ranges;
  const int inner_end = words - 1;
  int first = 1;
  for (int w = 1; w < inner_end;) {
    if (w > first && load[w + 1] - load[first] + frames > max_phonemes) {
      const int cut = FindCut(structure, first, w);
      ranges.emplace_back(first, cut);
      first = cut;
      continue;
    }
    ++w;
  }
  ranges.emplace_back(first, inner_end);
  if (ranges.size() < 2) return parts;

  Utterance shell;
  CopyOwningEachPart(utterance, &shell);
  std::unique_ptr<Diagnostics> diagnostics(
      shell.has_diagnostics() ? shell.release_diagnostics() : nullptr);
  LinguisticStructure* bare = shell.mutable_linguistic();
  bare->clear_tokens();
  bare->clear_words();
  bare->clear_syllables();
  bare->clear_phonemes();
  auto parent = [&](int w) { return structure.words(w).links().parent(); };
  const int n = static_cast<int>(ranges.size());
  for (int k = 0; k < n; ++k) {
    const bool opens = k == 0;
    const bool closes = k + 1 == n;
    const int first_word = opens ? 0 : ranges[k].first;
    const int end_word = closes ? words : ranges[k].second;
    const int first_token = opens ? 0 : parent(ranges[k].first);
    int last_token = structure.tokens_size() - 1;
    if (!closes) {
      const int next = ranges[k].second;
      last_token =
          parent(next) == parent(next - 1) ? parent(next) : parent(next) - 1;
    }
    SynthesisPart part;
    part.utterance = OwningCopy(shell);
    PartBuilder builder(structure, layout,
                        part.utterance->mutable_linguistic());
    if (!opens) builder.AddFrame();
    builder.AddTokens(first_token, last_token, first_word, end_word);
    if (!closes) builder.AddFrame();
    if (opens && diagnostics != nullptr) {
      part.utterance->set_allocated_diagnostics(diagnostics.release());
    }
    parts.push_back(std::move(part));
  }
  // The counts across the cuts: every word of the utterance on the other
  // side of the cut (at least one), not only the neighbouring part's.
  std::vector<uint32> spoken(n);
  for (int k = 0; k < n; ++k) {
    spoken[k] = SpokenWordsOf(parts[k].utterance->linguistic());
  }
  uint32 before = 0;
  for (int k = 0; k < n; ++k) {
    if (k > 0) parts[k].words_before_cut = std::max<uint32>(1, before);
    before += spoken[k];
  }
  uint32 after = 0;
  for (int k = n - 1; k >= 0; --k) {
    if (k + 1 < n) parts[k].words_after_cut = std::max<uint32>(1, after);
    after += spoken[k];
  }
  return parts;
}

REGISTER_CLASS(PronounceStream);

}  // namespace tts
}  // namespace zovoru
