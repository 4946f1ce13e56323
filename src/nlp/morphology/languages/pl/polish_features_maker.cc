/*
 * Builds conjunctions by pairing each current-word feature with each neighbour feature, so 2 and 3
 * of them give 6 pairs.
 */
#include "nlp/morphology/languages/pl/polish_features_maker.h"

#include <vector>

namespace nlp {
namespace morphology {

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void AddConjunctionFeatures(FeatureSet* features) {
  // Inputs are collected first so that the set does not change while it is walked; results end in
  // ":X" and never match as inputs.
  std::vector<std::string> current, neighbours;
  for (const std::string& f : *features) {
    if (EndsWith(f, ":0")) {
      current.push_back(f);
    } else if (EndsWith(f, ":1") || EndsWith(f, ":-1")) {
      neighbours.push_back(f);
    }
  }
  for (const std::string& z : current) {
    for (const std::string& m : neighbours) {
      features->insert("X:" + z + "_X_" + m + ":X");
    }
  }
}

}  // namespace morphology
}  // namespace nlp
