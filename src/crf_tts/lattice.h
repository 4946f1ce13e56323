// The records a CRF tagger decodes over: one node per row and tag, one path
// per pair of tags at neighbouring rows. Scores ("costs") are natural-log
// potentials: higher is better, and a tag sequence scores the sum of its
// nodes' and paths' costs.
#ifndef CRF_TTS_LATTICE_H_
#define CRF_TTS_LATTICE_H_

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/integral_types.h"

namespace crf_tts {

struct Path;

// log(exp(x) + exp(y)); `first` yields y alone (the start of a sum). Terms
// more than 50 apart drop the smaller one.
inline double logSumExp(double x, double y, bool first) {
  if (first) return y;
  const double lo = x < y ? x : y;
  const double hi = x < y ? y : x;
  if (hi > lo + 50.0) return hi;
  return hi + std::log(std::exp(lo - hi) + 1.0);
}

struct Node {
  uint32 position = 0;
  uint16 tag = 0;
  double alpha = 0.0;      // forward log score, own cost included
  double beta = 0.0;       // backward log score, own cost included
  double cost = 0.0;       // weights of the row's features for the tag
  double best_cost = 0.0;  // best prefix score ending here
  Node* best_prev = nullptr;
  const int* features = nullptr;   // the row's unigram ids, ended by -1
  std::vector<Path*> left_paths;   // by left tag
  std::vector<Path*> right_paths;  // by right tag

  // Zeroes every field but best_cost and empties the path lists (their
  // storage is kept for reuse).
  void clear() {
    position = 0;
    tag = 0;
    alpha = beta = cost = 0.0;
    best_prev = nullptr;
    features = nullptr;
    left_paths.clear();
    right_paths.clear();
  }

  void computeAlpha();
  void computeBeta();
  // Adds this node's marginal (and its left paths') to the expected counts
  // at its weight indices.
  void addExpectation(double* expected, double z, size_t tags) const;
};

struct Path {
  Node* right_node = nullptr;
  Node* left_node = nullptr;
  const int* features = nullptr;  // the right row's bigram ids, ended by -1
  double cost = 0.0;

  void clear() {
    right_node = left_node = nullptr;
    features = nullptr;
    cost = 0.0;
  }

  // Links the path from `left` to `right`, appending it to their lists.
  void connect(Node* left, Node* right) {
    left_node = left;
    right_node = right;
    left->right_paths.push_back(this);
    right->left_paths.push_back(this);
  }

  void addExpectation(double* expected, double z, size_t tags) const;
};

}  // namespace crf_tts

#endif  // CRF_TTS_LATTICE_H_
