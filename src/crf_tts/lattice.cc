/*
 * Computes forward and backward scores in log space and turns them into expected feature counts.
 * Alphas must be filled from left to right and betas from right to left before any expectation is
 * added.
 */
#include "crf_tts/lattice.h"

namespace crf_tts {

void Node::computeAlpha() {
  double a = 0.0;
  for (size_t i = 0; i < left_paths.size(); ++i) {
    const Path* p = left_paths[i];
    a = logSumExp(a, p->cost + p->left_node->alpha, i == 0);
  }
  alpha = a + cost;
}

void Node::computeBeta() {
  double b = 0.0;
  for (size_t i = 0; i < right_paths.size(); ++i) {
    const Path* p = right_paths[i];
    b = logSumExp(b, p->cost + p->right_node->beta, i == 0);
  }
  beta = b + cost;
}

void Node::addExpectation(double* expected, double z, size_t tags) const {
  // Both alpha and beta include this node's cost, so one copy is taken out; subtracting z, the log
  // of the total, makes this a probability.
  const double c = std::exp(alpha + beta - cost - z);
  for (const int* f = features; *f != -1; ++f) expected[*f + tag] += c;
  for (const Path* p : left_paths) p->addExpectation(expected, z, tags);
}

void Path::addExpectation(double* expected, double z, size_t tags) const {
  const double c = std::exp(left_node->alpha + cost + right_node->beta - z);
  for (const int* f = features; *f != -1; ++f) {
    expected[*f + left_node->tag * tags + right_node->tag] += c;
  }
}

}  // namespace crf_tts
