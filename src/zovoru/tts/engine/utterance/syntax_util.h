// Helpers on the syntactic description of tokens and words: the text form of
// a morphological analysis, the category content-word test and the
// syntactic linkage at a word boundary.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_SYNTAX_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_SYNTAX_UTIL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "strings/stringpiece.h"
#include "zovoru/tts/engine/utterance/syntax.pb.h"
#include "zovoru/tts/engine/utterance/word.pb.h"

namespace zovoru {
namespace tts {

// The attribute of an analysis that holds the base form.
extern const char kBaseFormAttribute[];  // "BASE_FORM"

// The text form of one morphological analysis, as kept in
// `pendrell_analyzer_features` and `vokam_analyzer_features`: the base form
// and "~~" when "BASE_FORM" has a non-empty value, then every other
// attribute in ascending byte order of its name as "name=value", separated
// by "~~". An analysis with only a base form gives "base~~".
std::string FormatMorphologicalAnalysis(
    const std::map<std::string, std::string>& attributes);

// Splits an entry of the text form back into its base form and its
// attributes (in entry order): the entry is cut at "~~" and empty pieces are
// skipped; the first piece is the base form unless it has a '=' after at
// least one byte, every other piece is cut at its first '=' into name and
// value (a piece without '=' gives the name with an empty value). An entry
// without base form leaves *base_form empty.
void ParseMorphologicalAnalysis(
    StringPiece entry, std::string* base_form,
    std::vector<std::pair<std::string, std::string>>* attributes);

// The analysis that homograph resolution reads: the first entry of
// `pendrell_analyzer_features`, or of `vokam_analyzer_features` when the
// first list is empty; nullptr when both are empty.
const std::string* FirstMorphologicalAnalysis(const Syntax& syntax);

// True when the word has a syntax record whose `category` is set and is
// exactly one of "ADJ", "ADV", "NOUN", "VERB" or "X". A null word is no
// content word.
bool IsCategoryContentWord(const Word* word);

// The boundary strengths below which a linkage is "low" and "medium".
constexpr float kLowLinkageBelow = 0.6f;
constexpr float kMediumLinkageBelow = 1.1f;

// The syntactic linkage of the boundary after `word_before`, from its
// `boundary_strength_to_right`: "low" below 0.6, "medium" below 1.1, "high"
// otherwise, and "high" when the word (null allowed), its syntax record, its
// dependency data or the strength is missing.
const char* SyntacticLinkage(const Word* word_before);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_SYNTAX_UTIL_H_
