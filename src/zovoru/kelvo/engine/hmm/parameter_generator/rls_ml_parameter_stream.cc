/*
 * Smooths per-frame means and precisions into a static trajectory while frames still arrive, at
 * the price of a fixed delay. PushPdf holds one frame; GenerateFrame then moves the shared counter
 * t on by one and works at three places of the ring: the held frame enters at t + right, the
 * dynamic windows are applied around t, and slot t - r is output. Each window corrects the
 * estimates and covariances that the next window starts from. GenerateTrack drives this loop for a
 * whole utterance.
 */
#include "zovoru/kelvo/engine/hmm/parameter_generator/rls_ml_parameter_stream.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr float kNoInformation = 1e37f;

// Turns a precision into a variance without overflow: 4 gives 0.25, 1e20 gives 0 and 0 gives
// kNoInformation. GenerateFrame recognises missing frames by comparing with exactly that constant.
float Inverse(float x) {
  if (x >= 1e19f || x <= -1e19f) return 0.0f;
  if (x >= 0.0f && x <= 1e-19f) return kNoInformation;
  if (x < 0.0f && x >= -1e-19f) return -kNoInformation;
  return 1.0f / x;
}

}  // namespace

// The checks at the top run before any member is assigned, so a refusal there leaves the former
// setup in place. They also bound the indices: with right <= r, two frames of one update are at
// most 2 r apart, which the 4 r + 1 matrices cover.
bool RlsMlParameterStream::Init(int v_size, int m_size, int r,
                                const GvModel* gv_model) {
  ENSURE_GT(r, 0);
  if (windows == nullptr || v_size < 0 || m_size < 0 ||
      v_size < windows->count * m_size) {
    KELVO_LOG_ERROR("Stream of %d values for %d windows of %d dimensions",
                    v_size, windows == nullptr ? 0 : windows->count, m_size);
    return false;
  }
  for (int k = 0; k < windows->count; ++k) {
    if (windows->right_width(k) > r ||
        windows->right_width(k) - windows->left_width(k) > 2 * r) {
      KELVO_LOG_ERROR("Frame range %d is too short for dynamic window %d", r,
                      k);
      return false;
    }
  }
  vector_size = v_size;
  static_dim = m_size;
  range = r;
  const int right = std::max(0, windows->largest_right_width);
  // The ring holds every frame in reach of an update without sharing a
  // slot.
  int size = 256;
  while (size <= 4 * r + 2 * right + 1) size *= 2;
  ring_size = size;
  ring_mask = size - 1;
  pdf_mean.assign(v_size, 0.0f);
  pdf_precision.assign(v_size, 0.0f);
  slot_means.assign(static_cast<size_t>(size) * v_size, 0.0f);
  slot_precisions.assign(static_cast<size_t>(size) * v_size, 0.0f);
  trajectory.assign(static_cast<size_t>(size) * m_size, 0.0f);
  covariances.assign(4 * r + 1,
                     std::vector<float>(static_cast<size_t>(size) * m_size));
  centre_index = 2 * r;
  // Slots that no frame has entered count as missing, so windows reaching before the first frame
  // are skipped.
  std::fill(covariances[centre_index].begin(), covariances[centre_index].end(),
            kNoInformation);
  cross.assign(static_cast<size_t>(r + right + 1) * m_size, 0.0f);
  gain.assign(static_cast<size_t>(r + right + 1) * m_size, 0.0f);
  // GenerateFrame increments first, so the first call has t = r and corrects nothing before slot
  // 0.
  counter = r - 1;
  output.assign(m_size, 0.0f);
  ReleaseGv();
  if (gv_model != nullptr) {
    if (gv_model->dimension() < m_size) {
      KELVO_LOG_ERROR("GV model of %d dimensions for a stream of %d",
                      gv_model->dimension(), m_size);
      return false;
    }
    gv_storage_.assign(size + 2 * static_cast<size_t>(m_size), 0.0f);
    gv.buffer = gv_storage_.data();
    gv.mean = gv.buffer + size;
    gv.variance = gv.mean + m_size;
    for (int d = 0; d < m_size; ++d) {
      gv.mean[d] = static_cast<float>(gv_model->mean()[d]);
      gv.variance[d] = static_cast<float>(gv_model->variance()[d]);
    }
    // Variance 0 leaves the output unadjusted; the caller's statistics have to be set after Init,
    // which clears them here.
    gv_stats.assign(m_size, {0.0f, 0.0f});
  }
  return true;
}

void RlsMlParameterStream::PushPdf(const RlsPdf& pdf) {
  if (static_cast<int>(pdf.size()) != vector_size) {
    KELVO_LOG_ERROR("Mismatching stream/PDF dimensions: %d != %d",
                    static_cast<int>(pdf.size()), vector_size);
    return;
  }
  for (int v = 0; v < vector_size; ++v) {
    pdf_mean[v] = pdf[v].first;
    pdf_precision[v] = pdf[v].second;
  }
}

void RlsMlParameterStream::ReleaseGv() {
  gv_storage_.clear();
  gv_storage_.shrink_to_fit();
  gv.buffer = nullptr;
  gv.mean = nullptr;
  gv.variance = nullptr;
}

void RlsMlParameterGenerator::GenerateFrame(RlsMlParameterStream* stream,
                                            bool use_gv, bool gv_on_first,
                                            const BitVector* mask) {
  RlsMlParameterStream& s = *stream;
  if (s.ring_size == 0 || s.windows == nullptr) return;
  const DynamicWindow& windows = *s.windows;
  const int m_dim = s.static_dim;
  const int r = s.range;
  const int right = std::max(0, windows.largest_right_width);
  const int t = ++s.counter;
  const int n = t + right;
  // Row n may still hold values of the frame that used this slot ring_size frames ago. The
  // mirrored entries in the rows of earlier frames are zero already: those rows were cleared on
  // entry, and no update reaches past t + right.
  for (auto& matrix : s.covariances) {
    std::fill_n(matrix.begin() + (n & s.ring_mask) * m_dim, m_dim, 0.0f);
  }
  for (int v = 0; v < s.vector_size; ++v) {
    s.slot_mean(n, v) = s.pdf_mean[v];
    s.slot_precision(n, v) = s.pdf_precision[v];
  }
  // The static pair enters as the prior, which is why the window loop below starts at 1. With
  // precision 0 the mean still becomes the estimate, but the frame counts as missing.
  for (int d = 0; d < m_dim; ++d) {
    s.estimate(n, d) = s.pdf_mean[d];
    s.covariance(0, n, d) = Inverse(s.pdf_precision[d]);
  }
  for (int k = 1; k < windows.count && m_dim > 0; ++k) {
    const int l = windows.left_width(k);
    const int u = windows.right_width(k);
    if (s.slot_precision(t, k * m_dim) == 0.0f) continue;
    bool missing = false;
    for (int j = l; j <= u && !missing; ++j) {
      // The exact comparison holds because a missing frame has zero covariance with its neighbours
      // and its windows are skipped, so no update alters the constant.
      missing = s.covariance(0, t + j, 0) == kNoInformation;
    }
    if (missing) continue;
    // The update reaches every frame of the state, t - r to t + right: a
    // window that ends before the state's last frame still moves that
    // frame's estimate and covariance through what an earlier window of a
    // wider reach tied to it. (Covariances of frames more than 2 r apart are
    // not kept: they count as 0.)
    std::fill_n(s.cross.begin(), (r + right + 1) * m_dim, 0.0f);
    // Collects in cross the covariance of each frame t + a with the window's output: the sum over
    // j of c_j times the covariance of t + j and t + a.
    for (int a = -r; a <= right; ++a) {
      for (int j = l; j <= u; ++j) {
        if (a - j > 2 * r || j - a > 2 * r) continue;
        const float c = windows.coefficient(k, j);
        for (int d = 0; d < m_dim; ++d) {
          s.cross[(a + r) * m_dim + d] += c * s.covariance(a - j, t + j, d);
        }
      }
    }
    // Weighting cross by the coefficients again gives the variance of the window's prediction. The
    // factor g equals 1 / (sum + 1 / precision) without dividing by the precision, so precision 0
    // gives gain 0; sum 0.5 and precision 2 give 2 / 2 = 1.
    for (int d = 0; d < m_dim; ++d) {
      float sum = 0.0f;
      // (Frames before the state, t - r on, are out and count as known.)
      for (int j = std::max(l, -r); j <= u; ++j) {
        sum += windows.coefficient(k, j) * s.cross[(r + j) * m_dim + d];
      }
      const float precision = s.slot_precision(t, k * m_dim + d);
      const float product = sum * precision;
      const float g =
          static_cast<float>(precision / (static_cast<double>(product) + 1.0));
      for (int i = 0; i <= r + right; ++i) {
        s.gain[i * m_dim + d] = s.cross[i * m_dim + d] * g;
      }
    }
    // Both mirrored entries of a pair get the same x, which keeps the covariance symmetric for the
    // lookups with negative offsets.
    for (int d = 0; d < m_dim; ++d) {
      for (int a = -r; a <= right; ++a) {
        const float cross_a = s.cross[(a + r) * m_dim + d];
        s.covariance(0, t + a, d) -= s.gain[(a + r) * m_dim + d] * cross_a;
        for (int b = a + 1; b <= right; ++b) {
          const float x = s.covariance(b - a, t + a, d) -
                          s.gain[(b + r) * m_dim + d] * cross_a;
          s.covariance(b - a, t + a, d) = x;
          s.covariance(a - b, t + b, d) = x;
        }
      }
    }
    // The prediction must be complete before the estimates it reads are shifted.
    for (int d = 0; d < m_dim; ++d) {
      float predicted = 0.0f;
      for (int j = l; j <= u; ++j) {
        predicted += windows.coefficient(k, j) * s.estimate(t + j, d);
      }
      const float e = s.slot_mean(t, k * m_dim + d) - predicted;
      for (int a = -r; a <= right; ++a) {
        s.estimate(t + a, d) += s.gain[(a + r) * m_dim + d] * e;
      }
    }
  }
  // Slot o is final, since the next call corrects from t + 1 - r on. With r = 12 and right = 1,
  // call 13 has t = 25, o = 13 and frame = 0, the first PDF pushed.
  const int o = t - r;
  const int frame = t - 2 * r - right;
  const bool masked = mask != nullptr && frame >= 0 &&
                      static_cast<uint32>(frame) < mask->size() &&
                      mask->Get(frame);
  for (int d = 0; d < m_dim; ++d) {
    const float v = s.estimate(o, d);
    s.output[d] = v;
    if (!use_gv || (d == 0 && !gv_on_first) || !masked ||
        s.gv.mean == nullptr || static_cast<size_t>(d) >= s.gv_stats.size()) {
      continue;
    }
    const float m = s.gv_stats[d].first;
    const float variance = s.gv_stats[d].second;
    // A target of 9 over a variance of 1 gives ratio 3, so v = 2 around m = 0 becomes 6 at weight
    // 1 and 4 at weight 0.5.
    const float ratio = std::sqrt(s.gv.mean[d] / variance);
    // Without utterance variance there is nothing to scale.
    if (!(variance > 0.0f) || !std::isfinite(ratio)) continue;
    s.output[d] = v + s.gv.weight * (((v - m) * ratio + m) - v);
  }
}

// Needs a stream fresh from Init: the mask position is derived from the stream's counter, which is
// not restarted here.
void RlsMlParameterGenerator::GenerateTrack(const std::vector<RlsPdf>& pdfs,
                                            const BitVector* mask,
                                            RlsMlParameterStream* stream,
                                            bool use_gv, bool gv_on_first,
                                            Track* track) {
  const int frames = static_cast<int>(pdfs.size());
  if (stream->windows == nullptr || stream->ring_size == 0 ||
      !track->Resize(frames, stream->static_dim)) {
    return;
  }
  const int delay =
      stream->range + std::max(0, stream->windows->largest_right_width);
  int next = 0;
  for (int i = 0; i < frames; ++i) {
    stream->PushPdf(pdfs[i]);
    GenerateFrame(stream, use_gv, gv_on_first, mask);
    if (i >= delay) {
      for (int d = 0; d < stream->static_dim; ++d) {
        track->set_value(next, d, stream->output[d]);
      }
      ++next;
    }
  }
  // The tail is flushed with PDFs of precision 0. They count as missing, so windows reaching past
  // the last frame are skipped and do not pull the ending toward 0.
  std::fill(stream->pdf_mean.begin(), stream->pdf_mean.end(), 0.0f);
  std::fill(stream->pdf_precision.begin(), stream->pdf_precision.end(), 0.0f);
  // Calls before the first frame produced nothing; keep going until every
  // frame is out.
  for (int call = frames; next < frames; ++call) {
    // With 3 PDFs and a delay of 13, calls 3 to 12 store nothing and calls 13 to 15 store frames 0
    // to 2.
    GenerateFrame(stream, use_gv, gv_on_first, mask);
    if (call >= delay) {
      for (int d = 0; d < stream->static_dim; ++d) {
        track->set_value(next, d, stream->output[d]);
      }
      ++next;
    }
  }
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
