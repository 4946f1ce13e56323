/*
 * Rewrites tones in three passes over the words. The first pass checks the child links and marks
 * in `usable` which words may be touched; the second and third change stress values in place,
 * inside words and then at word ends. Both read the tones as already changed, so the direction and
 * order of the passes decide the result.
 */
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_sandhi.h"

#include <vector>

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool ChineseSandhi::Apply(Utterance* utterance, bool diagnostics) const {
  GetTextnormDiagnostics(utterance, diagnostics);
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  const int num_syllables = linguistic->syllables_size();
  std::vector<bool> usable(linguistic->words_size(), true);
  bool unlinked = false;
  for (int w = 0; w < linguistic->words_size(); ++w) {
    const Word& word = linguistic->words(w);
    if (!word.has_links() || !word.links().has_first_child() ||
        !word.links().has_last_child()) {
      usable[w] = false;
      // Only noted here, so that the dump of the whole utterance is logged once after the loop and
      // not for every such word.
      unlinked = true;
      continue;
    }
    // The links come with the utterance: indexes outside the syllables
    // leave the word out instead of addressing missing syllables.
    const int first = word.links().first_child();
    const int last = word.links().last_child();
    if (first < 0 || first >= num_syllables || last < 0 ||
        last >= num_syllables) {
      LOG(ERROR) << "Word " << w << " links syllables " << first << " to "
                 << last << " of " << num_syllables << "; left out";
      usable[w] = false;
    }
  }
  if (unlinked) {
    LOG(ERROR) << "Words without proper links in Utterance: "
               << DebugString(*utterance);
  }
  // Needs a valid s, which the usable check ensures. The bounds test comes before the read of s +
  // 1, so the utterance's last syllable never forms a pair.
  auto third_pair = [&](int s) {
    return linguistic->syllables(s).stress() == CMN_LOW_DIPPING_TONE &&
           s + 1 < num_syllables &&
           linguistic->syllables(s + 1).stress() == CMN_LOW_DIPPING_TONE;
  };
  for (int w = 0; w < linguistic->words_size(); ++w) {
    if (!usable[w]) continue;
    const Word& word = linguistic->words(w);
    // Stops before the last child, which is left to the next pass. Going left to right, each
    // syllable sees its neighbour's tone before that one is changed, so 3 3 3 becomes 2 2 3.
    for (int s = word.links().first_child(); s < word.links().last_child();
         ++s) {
      if (third_pair(s)) {
        linguistic->mutable_syllables(s)->set_stress(CMN_MID_RISING_TONE);
      }
    }
  }
  // Runs only after every word's inside is done. For {3} {3, 3} the second word is already 2 3, so
  // the first stays 3; handling both steps word by word would give 2 2 3 instead. The neighbour is
  // simply the next syllable by index, whichever word it belongs to.
  for (int w = 0; w < linguistic->words_size(); ++w) {
    if (!usable[w]) continue;
    const int s = linguistic->words(w).links().last_child();
    if (third_pair(s)) {
      linguistic->mutable_syllables(s)->set_stress(CMN_MID_RISING_TONE);
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
