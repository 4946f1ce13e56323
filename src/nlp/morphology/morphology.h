// One morphological analysis in memory (AttributeMap), its single-token text
// form (the analysis string) and the reading of such strings.
//
// Analysis string: the base form, "~~", then the items key=value of every
// other attribute in key order, joined by "~~". A map without a base form
// writes only its items; an empty map writes the empty string. Analyses of a
// sentence are joined by single blanks.
#ifndef NLP_MORPHOLOGY_MORPHOLOGY_H_
#define NLP_MORPHOLOGY_MORPHOLOGY_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nlp {
namespace morphology {

// Attribute name -> value, in byte order of the names.
typedef std::map<std::string, std::string> AttributeMap;
// Alternative analyses of one word, in lexicographic order of their pairs.
typedef std::set<AttributeMap> AttributeSet;
// Attribute items key=value, in byte order.
typedef std::set<std::string> AttributeItemSet;
// Attribute name -> one value per analysis of a sequence.
typedef std::map<std::string, std::vector<std::string>> AttributeColumns;

extern const char kBaseFormKey[];         // "BASE_FORM"
extern const char kPosKey[];              // "POS"
extern const char kIsPrefixKey[];         // "IS_PREFIX"
extern const char kIsSuffixKey[];         // "IS_SUFFIX"
extern const char kAttributeSeparator[];  // "~~"

// The base form of an analysis string and the byte index where its items
// begin; *start is -1 for an empty token.
void ExtractBaseForm(const std::string& token, std::string* base_form,
                     int* start);

// Replaces *analysis by the analysis of a token. A token whose items are
// enabled (the rest holds "POS=", "IS_PREFIX=" or "IS_SUFFIX=") but hold an
// item without "=" (or no item at all) is malformed: ERROR record, the
// analysis is left empty and the result is false.
bool ParseAnalysis(const std::string& token, AttributeMap* analysis);
// One analysis per blank-separated token; false when any token is
// malformed (that token's analysis is then empty, the others are kept).
bool ParseAnalyses(const std::string& text, std::vector<AttributeMap>* out);

void AppendAnalysisString(const AttributeMap& analysis, std::string* text);
std::string AnalysisToString(const AttributeMap& analysis);
void AnalysesToString(const std::vector<AttributeMap>& analyses,
                      std::string* text);
std::string AnalysesToString(const std::vector<AttributeMap>& analyses);
// The base forms of the blank-separated analysis strings, joined by blanks.
std::string StripToBaseForms(const std::string& text);

std::string MakeAttributeItem(const std::string& key, const std::string& value);
void JoinAttributeItems(const AttributeItemSet& items, std::string* text);
std::string AttributeItemsToString(const AttributeItemSet& items);

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_MORPHOLOGY_H_
