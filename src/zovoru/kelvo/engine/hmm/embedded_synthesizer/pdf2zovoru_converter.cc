/*
 * Expands an utterance's state sequence into frame-level data. Initialize walks the states twice:
 * the first pass settles the voicing of all frames, because the second looks ahead as well as back
 * to see whether a log-F0 window stays inside voiced speech. The second pass builds the frame PDFs
 * and gathers static means, which SetStatistics condenses for the global variance. The F0
 * modification comes last, so the log-F0 statistics describe unshifted means.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/pdf2zovoru_converter.h"

#include <algorithm>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pdf2zovoru_converter.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

// With this excitation type the ME stream is neither initialised nor filled, even when the state
// has mixed excitation.
constexpr int kPulseNoiseExcitation = 2;

// The result serves as a divisor, so missing or empty windows count as one.
int NumWindows(const DynamicWindow* windows) {
  return windows == nullptr || windows->count < 1 ? 1 : windows->count;
}

// Column means and variances (divided by the row count) of `rows`.
void SetStatistics(const std::vector<std::vector<float>>& rows,
                   RlsMlParameterStream* stream) {
  // Each row must hold at least static_dim values, since the loops index it unchecked.
  const int dims = stream->static_dim;
  stream->gv_stats.assign(dims, {0.0f, 0.0f});
  // Without rows, as for log-F0 in a wholly unvoiced utterance, the zeros stay and a division by
  // zero is avoided.
  if (rows.empty()) return;
  const float count = static_cast<float>(rows.size());
  for (int d = 0; d < dims; ++d) {
    float sum = 0.0f;
    for (const auto& row : rows) sum += row[d];
    const float mean = sum / count;
    float squares = 0.0f;
    for (const auto& row : rows) squares += (row[d] - mean) * (row[d] - mean);
    stream->gv_stats[d] = {mean, squares / count};
  }
}

// The frame PDF of a spectral-type stream: the dynamic dimensions carry no
// precision at the utterance's two ends; `modification`, when given, scales
// their means and precisions to the stretch of the speech.
Pdf FramePdf(const Pdf& source, int dims, int static_dim, bool boundary,
             const HmmVoiceModification* modification = nullptr) {
  // Dimensions the source lacks keep zero mean and zero precision.
  Pdf pdf(dims, {0.0f, 0.0f});
  const int filled =
      std::max(std::min(dims, static_cast<int>(source.size())), 0);
  for (int d = 0; d < filled; ++d) {
    pdf[d].first = source[d].first;
    // With 9 dimensions, 3 of them static, a boundary frame keeps precisions 0 to 2 and gets zero
    // for 3 to 8.
    pdf[d].second =
        boundary && d >= static_dim ? 0.0f : SafeInverse(source[d].second);
  }
  // A static size of zero would keep the loop below from advancing.
  if (modification == nullptr || static_dim <= 0) return pdf;
  // Window by window: a scale of 1 (all of them at the voice's own pace)
  // leaves its dimensions as they are.
  for (int window = 1, begin = static_dim; begin < filled;
       ++window, begin += static_dim) {
    const float mean_scale = modification->DynamicMeanScale(window);
    const float precision_scale = modification->DynamicPrecisionScale(window);
    if (mean_scale == 1.0f && precision_scale == 1.0f) continue;
    const int end = std::min(begin + static_dim, filled);
    for (int d = begin; d < end; ++d) {
      pdf[d].first *= mean_scale;
      pdf[d].second *= precision_scale;
    }
  }
  return pdf;
}

}  // namespace

bool Pdf2ZovoruConverter::Initialize(const CommonHmmSynthesisState& state,
                                     const HmmVoice& voice,
                                     const Dimensions& dimensions,
                                     HmmVoiceModification* voice_modification,
                                     FrameSynthesisData* data) {
  // An empty frame buffer is the sign that preparation is still due, so data for another utterance
  // must arrive with it empty.
  if (!data->frame_buffer.empty()) return true;
  const SynthesisControlParams& cfg = state.params();
  const UtteranceHmm* hmm = state.utterance_hmm();
  if (hmm == nullptr) {
    KELVO_LOG_ERROR("The synthesis state has no utterance models");
    return false;
  }
  const bool with_me = state.has_mixed_excitation() &&
                       cfg.excitation_type != kPulseNoiseExcitation;
  data->mcp_stream.windows = voice.GetWindow(MODEL_TYPE_MCP);
  data->me_stream.windows = voice.GetWindow(MODEL_TYPE_ME);
  data->lf0_stream.windows = voice.GetWindow(MODEL_TYPE_LF0);
  // The log-F0 windows are dereferenced below, so null must stop here; ME windows may be missing
  // while that stream is off.
  if (data->mcp_stream.windows == nullptr ||
      data->lf0_stream.windows == nullptr ||
      (with_me && data->me_stream.windows == nullptr)) {
    KELVO_LOG_ERROR("The voice lacks the dynamic windows of a stream");
    return false;
  }
  const int mcp_total = dimensions.mcp;
  const int mcp_static = mcp_total / NumWindows(data->mcp_stream.windows);
  const int lf0_total = dimensions.lf0;
  const int me_total = with_me ? dimensions.me : 0;
  const int me_static =
      with_me ? me_total / NumWindows(data->me_stream.windows) : 0;

  // Voicing of every frame.
  const bool weight_voicing = dimensions.weight_voicing && !state.f0_gtd();
  int num_frames = 0;
  for (const Model* model : hmm->models) {
    for (const Model::State& st : model->states()) num_frames += st.duration;
  }
  // The pass below sets only voiced frames; the unvoiced ones rely on the false given here.
  data->voicing.Resize(0, false);
  data->voicing.Resize(num_frames, false);
  int f = 0;
  int num_voiced = 0;
  for (const Model* model : hmm->models) {
    for (const Model::State& st : model->states()) {
      const bool voiced =
          weight_voicing ? st.voicing_weight > cfg.uv_threshold : st.voiced;
      for (uint32 k = 0; k < st.duration; ++k, ++f) {
        if (voiced) {
          data->voicing.Set(f);
          ++num_voiced;
        }
      }
    }
  }

  // These stay null unless use_gv is on, and a null model later skips its stream's statistics.
  const GvModel* mcp_gv = nullptr;
  const GvModel* lf0_gv = nullptr;
  const GvModel* me_gv = nullptr;
  if (cfg.use_gv) {
    mcp_gv = voice.GetGvModel(MODEL_TYPE_MCP);
    lf0_gv = voice.GetGvModel(MODEL_TYPE_LF0);
    if (with_me) me_gv = voice.GetGvModel(MODEL_TYPE_ME);
  }
  if (!data->AllocateFrameBuffers(cfg.frame_period)) {
    KELVO_LOG_ERROR("Invalid frame period %d", cfg.frame_period);
    return false;
  }
  const int delay = cfg.num_rls_delay_frame;
  // Log-F0 has one static dimension, so its PDFs hold one entry per window. The chain stops at the
  // first stream that refuses.
  if (!data->mcp_stream.Init(mcp_total, mcp_static, delay, mcp_gv) ||
      !data->lf0_stream.Init(lf0_total, 1, delay, lf0_gv) ||
      (with_me && !data->me_stream.Init(me_total, me_static, delay, me_gv))) {
    return false;
  }
  data->mcp_stream.gv.weight = cfg.mcep_gvweight;
  data->lf0_stream.gv.weight = cfg.lf0_gvweight;
  data->mcp_stream.gv.max_steps = cfg.gv_max_steps;
  data->lf0_stream.gv.max_steps = cfg.gv_max_steps;
  if (with_me) {
    data->me_stream.gv.weight = cfg.me_gvweight;
    data->me_stream.gv.max_steps = cfg.gv_max_steps;
  }

  data->mcp_pdfs.clear();
  data->lf0_pdfs.clear();
  data->me_pdfs.clear();
  data->mcp_pdfs.reserve(num_frames);
  data->lf0_pdfs.reserve(num_voiced);
  if (with_me) data->me_pdfs.reserve(num_frames);
  std::vector<std::vector<float>> mcp_rows;
  std::vector<std::vector<float>> me_rows;
  std::vector<std::vector<float>> lf0_rows;
  const DynamicWindow& lf0_windows = *data->lf0_stream.windows;
  const int num_models = static_cast<int>(hmm->models.size());
  f = 0;
  for (int m = 0; m < num_models; ++m) {
    const std::vector<Model::State>& states = hmm->models[m]->states();
    const int num_states = static_cast<int>(states.size());
    for (int s = 0; s < num_states; ++s) {
      const Model::State& st = states[s];
      // Whole states count as boundary, not just the outermost frame: a first state of 4 frames
      // loses the dynamic precisions in all 4.
      const bool boundary =
          (m == 0 && s == 0) || (m == num_models - 1 && s == num_states - 1);
      for (uint32 k = 0; k < st.duration; ++k, ++f) {
        data->mcp_pdfs.push_back(FramePdf(st.mcp_pdf, mcp_total, mcp_static,
                                          boundary, voice_modification));
        // The rows copy static means, which FramePdf leaves unscaled, so the statistics do not
        // depend on the modification.
        if (cfg.use_gv && mcp_gv != nullptr) {
          std::vector<float> row(mcp_static);
          for (int d = 0; d < mcp_static; ++d) {
            row[d] = data->mcp_pdfs.back()[d].first;
          }
          mcp_rows.push_back(std::move(row));
        }
        if (with_me) {
          data->me_pdfs.push_back(
              FramePdf(st.me_pdf, me_total, me_static, boundary));
          if (cfg.use_gv && me_gv != nullptr) {
            std::vector<float> row(me_static);
            for (int d = 0; d < me_static; ++d) {
              row[d] = data->me_pdfs.back()[d].first;
            }
            me_rows.push_back(std::move(row));
          }
        }
        // Skipping here makes the index into lf0_pdfs a count of voiced frames, not the frame
        // number f.
        if (!data->voicing.Get(f)) continue;
        Pdf pdf(lf0_total, {0.0f, 0.0f});
        for (int w = 0; w < lf0_total && w < lf0_windows.count &&
                        w < static_cast<int>(st.lf0_pdf.size());
             ++w) {
          const int left = lf0_windows.left_width(w);
          const int right = lf0_windows.right_width(w);
          bool span_voiced = true;
          // Offsets are relative to f: with left -1 and right 1, frame 0 looks at frame -1 and
          // fails. The range test comes before Get, so no index outside the utterance is read. A
          // window with left above right covers no frame and counts as voiced.
          if (left <= right) {
            for (int j = left; j <= right && span_voiced; ++j) {
              const int g = f + j;
              span_voiced = g >= 0 && g < num_frames && data->voicing.Get(g);
            }
          }
          // The mean is scaled even where the precision becomes zero; window 0 keeps its mean and
          // precision whatever its neighbours are.
          pdf[w].first = st.lf0_pdf[w].first * (w > 0 ? cfg.varscale_f0 : 1.0f);
          pdf[w].second =
              w == 0 || span_voiced ? SafeInverse(st.lf0_pdf[w].second) : 0.0f;
        }
        if (cfg.use_gv && lf0_gv != nullptr && !st.lf0_pdf.empty()) {
          lf0_rows.push_back({st.lf0_pdf[0].first});
        }
        data->lf0_pdfs.push_back(std::move(pdf));
      }
    }
  }
  if (mcp_gv != nullptr) SetStatistics(mcp_rows, &data->mcp_stream);
  if (lf0_gv != nullptr) SetStatistics(lf0_rows, &data->lf0_stream);
  if (me_gv != nullptr) SetStatistics(me_rows, &data->me_stream);

  if (num_voiced > 0 && voice_modification != nullptr) {
    // The modification shifts the static log-F0 mean of each voiced frame.
    std::vector<std::vector<float>> means(data->lf0_pdfs.size());
    // One single-value row per voiced frame, in the order of lf0_pdfs, so that row i can be
    // written back to PDF i.
    for (size_t i = 0; i < means.size(); ++i) {
      means[i].push_back(
          data->lf0_pdfs[i].empty() ? 0.0f : data->lf0_pdfs[i][0].first);
    }
    if (!voice_modification->ModifyF0Pdfs(data->voicing, &means)) {
      KELVO_LOG_ERROR("Failed to perform F0 modification.");
      return false;
    }
    for (size_t i = 0; i < means.size(); ++i) {
      // Dynamic means and all precisions stay as built.
      if (!data->lf0_pdfs[i].empty()) data->lf0_pdfs[i][0].first = means[i][0];
    }
  }
  return true;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
