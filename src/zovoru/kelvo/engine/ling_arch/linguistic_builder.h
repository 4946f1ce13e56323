// Fills a Kelvo linguistic utterance level by level: words from a WordID
// text, syllables and phonemes from the lexicons, and the target
// layer (one unit per diphone or phone) with its context features.
//
// The builder holds plain pointers it never frees; each may be null. It
// lives for one request on the thread that runs it.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_BUILDER_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_BUILDER_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"

namespace zovoru {
namespace kelvo {

class LinguisticBuilder {
 public:
  LinguisticBuilder() = default;
  LinguisticBuilder(const TreeMap* params,
                    const LinguisticAttributes* attributes)
      : params_(params), linguistic_attributes_(attributes) {}
  LinguisticBuilder(const TreeMap* params, const Lexicon* lexicon,
                    const LinguisticAttributes* attributes)
      : params_(params),
        lexicon_(lexicon),
        linguistic_attributes_(attributes) {}
  LinguisticBuilder(const TreeMap* params, const Lexicon* lexicon,
                    const Lexicon* utterance_lexicon,
                    const LinguisticAttributes* attributes)
      : params_(params),
        lexicon_(lexicon),
        utterance_lexicon_(utterance_lexicon),
        linguistic_attributes_(attributes) {}
  virtual ~LinguisticBuilder() = default;
  LinguisticBuilder(const LinguisticBuilder&) = delete;
  LinguisticBuilder& operator=(const LinguisticBuilder&) = delete;

  const TreeMap* params() const { return params_; }
  // Null when the builder has none (callers test it and fail).
  const LinguisticAttributes* linguistic_attributes() const {
    return linguistic_attributes_;
  }

  // Parses the section of `keyword` in `line` into the item's features.
  // Keywords and the "/ " section ends are only recognised outside quoted
  // values.
  static bool ParseStreamSection(const std::string& keyword,
                                 const std::string& line, LinguisticItem* item);
  // Whether `line` has a section of `keyword` (outside quoted values).
  static bool HasStreamSection(const std::string& keyword,
                               const std::string& line);

  // A new utterance (the caller owns it) of phrases, tokens and words, or
  // null after a logged error.
  LinguisticUtterance* ReadWordIdFile(const std::string& text,
                                      bool with_header) const;
  // The WordID text of the utterance's words; `kept_features` lists
  // "level:feature" pairs separated by commas. Empty on error.
  std::string WriteWordIdFile(const LinguisticUtterance& utterance,
                              const std::string& kept_features) const;

  // A new utterance (the caller owns it) from a stream text: a name line,
  // then one line per phoneme with the sections of the items that start
  // there. With `make_specification` the target layer is built too.
  // Null after a logged error.
  LinguisticUtterance* ReadStreamText(const std::string& text,
                                      bool make_specification,
                                      bool use_state_boundaries) const;

  // Gives the word its syllables and phonemes.
  virtual bool AddPronunciations(LinguisticUtterance* utterance,
                                 LinguisticItem* word) const;
  // The phone without its stress symbol; sets the syllable's "stress".
  std::string StripStress(const std::string& phone,
                          LinguisticItem* syllable) const;
  // Pronounces every word, makes the empty target items and fills
  // them.
  bool FetchPronunciations(LinguisticUtterance* utterance) const;

  bool MakeSpecification(LinguisticUtterance* utterance, bool with_timing,
                         bool use_state_boundaries) const;
  bool MakeDiphoneSpecification(LinguisticUtterance* utterance,
                                bool with_timing,
                                bool use_state_boundaries) const;
  bool MakePhoneSpecification(LinguisticUtterance* utterance,
                              bool with_timing) const;
  // The phoneme that stands for the context item at `relation` and
  // `position` of the segment; the segment itself when the way is cut;
  // null (logged) for an unknown relation or position.
  const LinguisticItem* FindContextSegment(const LinguisticItem* segment,
                                           const std::string& relation,
                                           const std::string& position) const;

 private:
  // The attributes, or null after the error "Linguistic attributes are
  // NULL".
  const LinguisticAttributes* Attributes() const;
  bool StressPass(LinguisticUtterance* utterance) const;
  // The checks and passes that open the diphone and phone target
  // builders. Returns the "specification" plan of the parameters with
  // *attributes set, or null after an ERROR record (`missing_plan` when the
  // parameters have no plan).
  const TreeMap* SpecificationPlan(
      LinguisticUtterance* utterance, bool diphone, const char* missing_plan,
      const LinguisticAttributes** attributes) const;

  const TreeMap* params_ = nullptr;
  const Lexicon* lexicon_ = nullptr;
  const Lexicon* utterance_lexicon_ = nullptr;
  const LinguisticAttributes* linguistic_attributes_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_BUILDER_H_
