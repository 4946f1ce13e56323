// Operations on analyses: key-value lines, per-attribute columns, checks
// against the attribute configuration, affix tests, copies into the
// morphology records, and the n-best analyses of a confusion network.
#ifndef NLP_MORPHOLOGY_MORPHOLOGY_UTILITIES_H_
#define NLP_MORPHOLOGY_MORPHOLOGY_UTILITIES_H_

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nlp/morphology/config.h"
#include "nlp/morphology/morphology.h"
#include "nlp/morphology/morphology.pb.h"

namespace nlp {
namespace morphology {

// Tab-separated items, each split at its first "=". False at the first item
// without "=" (pairs before it are filled).
bool ParseKeyValueLine(const std::string& text,
                       std::vector<std::pair<std::string, std::string>>* pairs);

// Adds one column per attribute key (an empty value where an analysis lacks
// the key). False (ERROR record) for an empty key or an existing column too
// short for the analyses.
bool AnalysesToColumns(const std::vector<AttributeMap>& analyses,
                       AttributeColumns* columns);

// The attributes the configuration declares for the analysis's POS that the
// analysis lacks.
void GetMissingAttributes(const AttributeMap& analysis, const Config& config,
                          std::vector<std::string>* missing);
// True when the analysis carries every attribute of its POS; false for an
// analysis without "POS".
bool HasRequiredAttributes(const AttributeMap& analysis, const Config& config);

// Copies the attributes whose keys are not in `keys` into
// *remaining_attributes; true when every key of `keys` occurs.
bool SplitAttributes(const AttributeMap& analysis,
                     const std::set<std::string>& keys,
                     AttributeMap* remaining_attributes);

bool IsAffixAnalysis(const AttributeMap& analysis);
// Tests of one token; a token holding a blank is refused (ERROR, false).
bool ContainsAttributeSeparator(const std::string& token);
bool IsNonAffixToken(const std::string& token);

// False (ERROR record, output untouched) when the lengths differ.
bool ToAnalyzerOutput(const std::vector<std::string>& tokens,
                      const std::vector<AttributeMap>& analysis,
                      const std::vector<int>& optional_byte_offsets,
                      AnalyzerOutput* output);
bool ToGeneratorOutput(
    const std::vector<AttributeMap>& complete_tokens,
    const std::vector<std::vector<std::string>>& surface_strings,
    GeneratorOutput* output);

// Confusion networks: per token and attribute key, candidate values with
// probabilities.
typedef std::pair<std::string, double> Candidate;
typedef std::map<std::string, std::vector<Candidate>> ConfusionBin;
typedef std::vector<ConfusionBin> ConfusionNetwork;
// Analyses with the sum of -ln p over the chosen candidates.
typedef std::pair<std::vector<AttributeMap>, double> ScoredPath;

bool ByDescendingProbability(const Candidate& a, const Candidate& b);

// One bin per (token, key), an empty token bin becoming {"NA": [("NONE",
// 1)]}; token_end[t] counts the flat bins of tokens 0 to t.
void FlattenConfusionNetwork(const ConfusionNetwork& network,
                             std::vector<ConfusionBin>* flat_network,
                             std::vector<int>* token_end);
// Appends up to nbest_size paths of the flat network, lowest cost first.
// False (ERROR record, nothing appended) for a bin with an empty candidate
// list, a bin with more than one key, or nbest_size below 1.
bool SearchNBestFlatPaths(const std::vector<ConfusionBin>& flat_network,
                          int nbest_size, std::vector<ScoredPath>* paths);
// Regroups flat paths into one map per token ("NA" dropped). False (ERROR,
// nothing appended) when a path does not fit token_end or sent_length.
bool UnflattenPaths(const std::vector<ScoredPath>& flat_paths,
                    const std::vector<int>& token_end, int sent_length,
                    std::vector<ScoredPath>* paths);
// Appends the nbest_size best analyses of the sentence, best first.
bool GetNBestAnalyses(int nbest_size, const ConfusionNetwork& network,
                      std::vector<ScoredPath>* nbest_analyzed_tokens);

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_MORPHOLOGY_UTILITIES_H_
