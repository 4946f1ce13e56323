/*
 * Checks, converts and ranks analyses. One part parses key=value lines, turns analyses into
 * columns, tests them against a Config and fills output messages. The other is the n-best search:
 * GetNBestAnalyses flattens the network into bins of one key each, SearchNBestFlatPaths finds the
 * cheapest paths through them, and UnflattenPaths uses the token ends recorded while flattening to
 * merge the maps back into one per token.
 */
#include "nlp/morphology/morphology_utilities.h"

#include <cmath>

#include "base/logging.h"

namespace nlp {
namespace morphology {

bool ParseKeyValueLine(
    const std::string& text,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  std::vector<std::string> pieces;
  size_t i = 0;
  // The bound includes text.size() so that the text after the last tab is read too; i then becomes
  // text.size() + 1 and the loop ends. Empty pieces are skipped, so two tabs in a row act as one.
  while (i <= text.size()) {
    size_t j = text.find('\t', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) pieces.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  pairs->resize(pieces.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    const size_t eq = pieces[k].find('=');
    // By now pairs has been resized and the pieces before this one are stored, so its content is
    // meaningful only after a true result.
    if (eq == std::string::npos) return false;
    (*pairs)[k] = {pieces[k].substr(0, eq), pieces[k].substr(eq + 1)};
  }
  return true;
}

bool AnalysesToColumns(const std::vector<AttributeMap>& analyses,
                       AttributeColumns* columns) {
  for (size_t i = 0; i < analyses.size(); ++i) {
    for (const auto& entry : analyses[i]) {
      if (entry.first.empty()) {
        LOG(ERROR) << "Empty attribute key in analysis " << i;
        return false;
      }
      auto it = columns->find(entry.first);
      if (it == columns->end()) {
        // A new column starts with an empty string for each analysis, so absent attributes need no
        // further step: {POS=noun, case=nom} followed by {POS=verb} gives case the values "nom"
        // and "".
        it = columns
                 ->emplace(entry.first,
                           std::vector<std::string>(analyses.size()))
                 .first;
      }
      // Columns passed in by the caller are not resized. One that is too short is refused here,
      // and values written earlier stay in place.
      if (it->second.size() <= i) {
        LOG(ERROR) << "Column " << entry.first << " has " << it->second.size()
                   << " entries, analysis " << i;
        return false;
      }
      it->second[i] = entry.second;
    }
  }
  return true;
}

void GetMissingAttributes(const AttributeMap& analysis, const Config& config,
                          std::vector<std::string>* missing) {
  missing->clear();
  const auto pos = analysis.find(kPosKey);
  if (pos == analysis.end()) return;
  if (!config.HasPOSAttributes(pos->second)) return;
  for (const auto& attribute : config.GetPOSAttributes(pos->second)) {
    if (analysis.count(attribute.first) == 0) {
      missing->push_back(attribute.first);
    }
  }
}

bool HasRequiredAttributes(const AttributeMap& analysis, const Config& config) {
  const auto pos = analysis.find(kPosKey);
  if (pos == analysis.end()) return false;
  std::vector<std::string> missing;
  // A map that holds only POS yields the attributes its tag declares, which are then looked up in
  // the full analysis. If N declares case and number, an analysis with just POS and case fails at
  // number.
  GetMissingAttributes({{kPosKey, pos->second}}, config, &missing);
  for (const std::string& key : missing) {
    if (analysis.count(key) == 0) return false;
  }
  return true;
}

bool SplitAttributes(const AttributeMap& analysis,
                     const std::set<std::string>& keys,
                     AttributeMap* remaining_attributes) {
  CHECK(remaining_attributes);
  // Map keys are unique, so each wanted key lowers count at most once and it cannot pass below
  // zero; 0 means that all were found.
  size_t count = keys.size();
  for (const auto& entry : analysis) {
    if (keys.count(entry.first) != 0) {
      --count;
    } else {
      (*remaining_attributes)[entry.first] = entry.second;
    }
  }
  return count == 0;
}

bool IsAffixAnalysis(const AttributeMap& analysis) {
  return analysis.count(kIsSuffixKey) != 0 || analysis.count(kIsPrefixKey) != 0;
}

namespace {

// Tests for a blank only; a tab passes. Both callers return false for a refused token, so false
// from IsNonAffixToken does not by itself mean an affix.
bool IsSingleToken(const std::string& token) {
  if (token.find(' ') == std::string::npos) return true;
  LOG(ERROR) << "Expected a single token: " << token;
  return false;
}

}  // namespace

bool ContainsAttributeSeparator(const std::string& token) {
  return IsSingleToken(token) &&
         token.find(kAttributeSeparator) != std::string::npos;
}

bool IsNonAffixToken(const std::string& token) {
  return IsSingleToken(token) &&
         token.find(kIsPrefixKey) == std::string::npos &&
         token.find(kIsSuffixKey) == std::string::npos;
}

bool ToAnalyzerOutput(const std::vector<std::string>& tokens,
                      const std::vector<AttributeMap>& analysis,
                      const std::vector<int>& optional_byte_offsets,
                      AnalyzerOutput* output) {
  // Sizes are compared before Clear, so a refused call leaves the output as it was.
  if (tokens.size() != analysis.size() ||
      (!optional_byte_offsets.empty() &&
       optional_byte_offsets.size() != tokens.size())) {
    LOG(ERROR) << "Tokens, analyses and offsets differ in number";
    return false;
  }
  output->Clear();
  for (size_t i = 0; i < tokens.size(); ++i) {
    AnalyzedToken* token = output->add_analyzed_tokens();
    token->set_token(tokens[i]);
    if (!optional_byte_offsets.empty()) {
      token->set_byte_offset(optional_byte_offsets[i]);
    }
    for (const auto& entry : analysis[i]) {
      Attribute* attribute = token->add_attributes();
      attribute->set_key(entry.first);
      attribute->set_value(entry.second);
    }
  }
  return true;
}

bool ToGeneratorOutput(
    const std::vector<AttributeMap>& complete_tokens,
    const std::vector<std::vector<std::string>>& surface_strings,
    GeneratorOutput* output) {
  if (complete_tokens.size() != surface_strings.size()) {
    LOG(ERROR) << "Tokens and surface strings differ in number";
    return false;
  }
  output->Clear();
  for (size_t i = 0; i < complete_tokens.size(); ++i) {
    GeneratedToken* token = output->add_generated_tokens();
    for (const auto& entry : complete_tokens[i]) {
      Attribute* attribute = token->add_input_attributes();
      attribute->set_key(entry.first);
      attribute->set_value(entry.second);
    }
    for (const std::string& s : surface_strings[i]) {
      token->add_surface_strings(s);
    }
  }
  return true;
}

bool ByDescendingProbability(const Candidate& a, const Candidate& b) {
  return a.second > b.second;
}

// Records in token_end the running total of flat bins: a bin with case and gender followed by an
// empty bin gives three flat bins and the ends 2 and 3. The totals count from 0 while flat_network
// is appended to, so it must come in empty for them to serve as indexes.
void FlattenConfusionNetwork(const ConfusionNetwork& network,
                             std::vector<ConfusionBin>* flat_network,
                             std::vector<int>* token_end) {
  token_end->clear();
  for (const ConfusionBin& bin : network) {
    int count = token_end->empty() ? 0 : token_end->back();
    if (bin.empty()) {
      // The placeholder has probability 1 and so cost 0. An empty bin in its place would leave the
      // search without any path. UnflattenPaths drops the key NA again, which reserves that name.
      flat_network->push_back({{"NA", {{"NONE", 1.0}}}});
      ++count;
    } else {
      for (const auto& entry : bin) {
        flat_network->push_back({{entry.first, entry.second}});
        ++count;
      }
    }
    token_end->push_back(count);
  }
}

namespace {

// A partial path that ends at one flat bin. The field back is the index of its predecessor among
// the entries kept for the bin before, or -1 in the first bin; cost is the sum of negative log
// probabilities so far; attributes holds the item chosen in this bin.
struct SearchEntry {
  int back;
  double cost;
  AttributeMap attributes;
};

// A binary heap with the lowest cost on top. Entries move up past parents
// of equal cost and stop moving down at children of equal cost; these rules
// alone order entries of equal cost.
class CostHeap {
 public:
  bool empty() const { return entries_.empty(); }
  const SearchEntry& top() const { return entries_.front(); }

  void Push(SearchEntry entry) {
    entries_.push_back(std::move(entry));
    size_t i = entries_.size() - 1;
    while (i > 0) {
      const size_t parent = (i - 1) / 2;
      if (entries_[parent].cost < entries_[i].cost) break;
      std::swap(entries_[parent], entries_[i]);
      i = parent;
    }
  }

  // Needs a non-empty heap. The last entry takes the top place and sinks below cheaper children;
  // of two children with equal cost the right one moves up.
  void Pop() {
    entries_.front() = std::move(entries_.back());
    entries_.pop_back();
    size_t i = 0;
    while (true) {
      const size_t left = 2 * i + 1;
      const size_t right = left + 1;
      if (left >= entries_.size()) break;
      size_t child = left;
      if (right < entries_.size() &&
          entries_[right].cost <= entries_[left].cost) {
        child = right;
      }
      if (entries_[child].cost >= entries_[i].cost) break;
      std::swap(entries_[child], entries_[i]);
      i = child;
    }
  }

 private:
  std::vector<SearchEntry> entries_;
};

}  // namespace

// Works bin by bin and keeps at most nbest_size entries for each. That is enough because costs add
// up: a partial path beaten by nbest_size others stays beaten when all are extended alike. Paths
// are appended, cheapest first.
bool SearchNBestFlatPaths(const std::vector<ConfusionBin>& flat_network,
                          int nbest_size, std::vector<ScoredPath>* paths) {
  if (nbest_size < 1) {
    LOG(ERROR) << "The n-best size must be at least 1: " << nbest_size;
    return false;
  }
  for (const ConfusionBin& bin : flat_network) {
    if (bin.size() > 1) {
      LOG(ERROR) << "The confusion network is not flat!";
      return false;
    }
    if (!bin.empty() && bin.begin()->second.empty()) {
      LOG(ERROR) << "Empty candidate list for " << bin.begin()->first;
      return false;
    }
  }
  const size_t n = flat_network.size();
  std::vector<std::vector<SearchEntry>> stacks;
  for (size_t i = 0; i < n; ++i) {
    CostHeap heap;
    const ConfusionBin& bin = flat_network[i];
    if (!bin.empty()) {
      const std::string& key = bin.begin()->first;
      const std::vector<Candidate>& candidates = bin.begin()->second;
      // Adding negative logs multiplies probabilities: 0.6 and 0.9 cost about 0.51 and 0.11,
      // together 0.62, which stands for 0.54. A probability of 0 costs infinity and sorts last.
      std::vector<double> costs;
      for (const Candidate& c : candidates)
        costs.push_back(-std::log(c.second));
      if (i == 0) {
        for (size_t j = 0; j < candidates.size(); ++j) {
          heap.Push({-1, costs[j], {{key, candidates[j].first}}});
        }
      } else {
        const std::vector<SearchEntry>& previous = stacks[i - 1];
        // The push order matters for ties, because CostHeap lets later entries pass earlier ones
        // of equal cost.
        for (size_t s = 0; s < previous.size(); ++s) {
          for (size_t j = 0; j < candidates.size(); ++j) {
            heap.Push({static_cast<int>(s),
                       previous[s].cost + costs[j],
                       {{key, candidates[j].first}}});
          }
        }
      }
    }
    std::vector<SearchEntry> kept;
    int count = 0;
    while (!heap.empty()) {
      const SearchEntry& top = heap.top();
      if (i + 1 < n) {
        kept.push_back(top);
      } else {
        std::vector<AttributeMap> reverse_path = {top.attributes};
        int back = top.back;
        // The last bin has no stack; stacks[step - 1] holds the kept entries of bin step - 1,
        // which back points into. The walk ends at bin 0, so its back of -1 is not used as an
        // index.
        for (size_t step = n - 1; step > 0; --step) {
          const SearchEntry& entry = stacks[step - 1][back];
          reverse_path.push_back(entry.attributes);
          back = entry.back;
        }
        paths->emplace_back(std::vector<AttributeMap>(reverse_path.rbegin(),
                                                      reverse_path.rend()),
                            top.cost);
      }
      if (++count == nbest_size) break;
      heap.Pop();
    }
    if (i + 1 < n) stacks.push_back(std::move(kept));
  }
  return true;
}

bool UnflattenPaths(const std::vector<ScoredPath>& flat_paths,
                    const std::vector<int>& token_end, int sent_length,
                    std::vector<ScoredPath>* paths) {
  const int flat_length = token_end.empty() ? 0 : token_end.back();
  if (static_cast<int>(token_end.size()) != sent_length) {
    LOG(ERROR) << "Token ends for " << token_end.size()
               << " tokens, sentence of " << sent_length;
    return false;
  }
  // All paths are checked before the first is appended, so a refusal leaves the output unchanged.
  for (const ScoredPath& flat : flat_paths) {
    if (static_cast<int>(flat.first.size()) != flat_length) {
      LOG(ERROR) << "Flat path of " << flat.first.size() << " maps, expected "
                 << flat_length;
      return false;
    }
    for (const AttributeMap& map : flat.first) {
      if (map.size() > 1) {
        LOG(ERROR) << "The path is not flat!";
        return false;
      }
    }
  }
  for (const ScoredPath& flat : flat_paths) {
    std::vector<AttributeMap> one_path;
    int begin = 0;
    // Maps begin to end - 1 belong to one token. With ends 2 and 3, maps 0 and 1 merge, while map
    // 2, if it is the placeholder, gives an empty map so that the token keeps its place.
    for (int end : token_end) {
      AttributeMap merged;
      for (int k = begin; k < end && k < flat_length; ++k) {
        for (const auto& entry : flat.first[k]) {
          if (entry.first != "NA") merged.insert(entry);
        }
      }
      one_path.push_back(std::move(merged));
      begin = end;
    }
    paths->emplace_back(std::move(one_path), flat.second);
  }
  return true;
}

bool GetNBestAnalyses(int nbest_size, const ConfusionNetwork& network,
                      std::vector<ScoredPath>* nbest_analyzed_tokens) {
  CHECK(nbest_analyzed_tokens != nullptr) << "nbest_analyzed_tokens is NULL!";
  std::vector<ConfusionBin> flat_network;
  std::vector<int> token_end;
  FlattenConfusionNetwork(network, &flat_network, &token_end);
  // Results go to a local list first; the caller's vector is written only by UnflattenPaths, after
  // its checks. An empty network succeeds without paths if nbest_size is at least 1.
  std::vector<ScoredPath> flat_paths;
  if (!SearchNBestFlatPaths(flat_network, nbest_size, &flat_paths)) {
    return false;
  }
  return UnflattenPaths(flat_paths, token_end, static_cast<int>(network.size()),
                        nbest_analyzed_tokens);
}

}  // namespace morphology
}  // namespace nlp
