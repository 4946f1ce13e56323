/*
 * Expands model states into one PDF row per frame, turns the rows into smooth trajectories and
 * vocodes them into samples. GenerateParameters first counts frames and voicing, since the stream
 * sizes depend on both, then fills the rows, and then generates log-F0, F0, spectrum and
 * excitation in turn, with an optional refinement and the postfilter factors last. Its results
 * stay in the UtteranceParameters of the synthesis state. ConvertToZovoru calls it first and then
 * reads those streams frame by frame, filling the tracks in the same loop that makes the audio.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/pdf2zovoru_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr int kBandAperiodicityVoiceType = 9;
constexpr int kPulseNoiseExcitation = 2;

// A missing option, null options and a value of another type all read as false, so an integer 1
// does not switch an option on.
bool OptionIsTrue(const TreeMap* options, const char* name) {
  if (options == nullptr || !options->Contains(name)) return false;
  const Val* value = options->Get(name);
  return value->type == Val::BOOL && value->AsBool();
}

// Integers are accepted too, so an option written as 1 works like 1.0; anything else gives 0.
float OptionFloat(const TreeMap* options, const char* name) {
  if (options == nullptr || !options->Contains(name)) return 0.0f;
  const Val* value = options->Get(name);
  if (value->type == Val::FLOAT) return value->AsFloat();
  if (value->type == Val::INT) return static_cast<float>(value->AsInt());
  return 0.0f;
}

// With a scale file among the options, reads it, writes the per-frame scale
// factors of the spectral stream and arms the postfilter; false (logged)
// when the file cannot be read.
bool ArmPoleScaling(const TreeMap* options, const std::vector<Model*>& models,
                    UtteranceParameters* up) {
  // The reset comes first so that every early return below, with or without an error, leaves the
  // postfilter off and no factors from before.
  up->pole_scaling = false;
  up->spectrum.side_tracks.clear();
  if (options == nullptr || !options->Contains("param_scale_factors_file")) {
    return true;
  }
  const Val* path = options->Get("param_scale_factors_file");
  if (path->type != Val::STRING) {
    KELVO_LOG_ERROR("param_scale_factors_file is not a path");
    return false;
  }
  PoleScaleTable table;
  if (!LoadScaleFile(&table, path->AsString())) return false;
  PoleScalingMcepPostfilter::Apply(table, models, &up->spectrum);
  up->pole_scaling = true;
  up->scale_do_deemphasis = OptionIsTrue(options, "mcep_do_deemphasis");
  up->scale_apply_hp_filter = OptionIsTrue(options, "apply_mcep_hp_filter");
  up->scale_over_emphasis = OptionFloat(options, "param_scale_over_emphasis");
  return true;
}

// Never returns less than 1, because the callers divide by it, and they do so before the windows
// are checked for null.
int NumWindows(const DynamicWindow* windows) {
  return windows == nullptr || windows->count < 1 ? 1 : windows->count;
}

// Copies row `frame` of a stream's trajectory into channels 0 .. M-1 of a
// track frame.
void CopyRow(const MlParameterStream& stream, int frame, Track* track) {
  for (int d = 0; d < stream.static_dim; ++d) {
    track->set_value(frame, d, stream.params(frame, d));
  }
}

// The PDF row of one state as a stream takes it, worked out once and
// copied into each of the state's frames: the means, and the precisions,
// where the dynamic dimensions get none at the utterance's two ends.
class StateRow {
 public:
  // `modification`, when given, scales the means and precisions of the
  // dynamic windows to the stretch of the speech.
  void Set(const Pdf& pdf, bool edge, const MlParameterStream& stream,
           const HmmVoiceModification* modification = nullptr) {
    // The row is cut to the shorter of the PDF and the stream, so Fill can copy dims_ values
    // without running past either.
    dims_ =
        std::max(std::min(static_cast<int>(pdf.size()), stream.vector_size), 0);
    means_.resize(dims_);
    precisions_.resize(dims_);
    for (int d = 0; d < dims_; ++d) {
      means_[d] = pdf[d].first;
      // A precision of 0 takes away the weight of a dynamic value. At the ends of the utterance
      // the dynamic windows would reach frames that do not exist.
      precisions_[d] =
          (edge && d >= stream.static_dim) ? 0.0f : SafeInverse(pdf[d].second);
    }
    // Also guards the loop below, which advances by static_dim and would not end with a step of 0.
    if (modification == nullptr || stream.static_dim <= 0) return;
    // Window by window: a scale of 1 (all of them at the voice's own pace)
    // leaves its dimensions as they are.
    for (int window = 1, begin = stream.static_dim; begin < dims_;
         ++window, begin += stream.static_dim) {
      const float mean_scale = modification->DynamicMeanScale(window);
      const float precision_scale = modification->DynamicPrecisionScale(window);
      if (mean_scale == 1.0f && precision_scale == 1.0f) continue;
      const int end = std::min(begin + stream.static_dim, dims_);
      for (int d = begin; d < end; ++d) {
        means_[d] *= mean_scale;
        precisions_[d] *= precision_scale;
      }
    }
  }
  // Fills row t of the stream's means and inverse variances.
  void Fill(int t, MlParameterStream* stream) const {
    // With no dimensions there is no element 0 whose address could be taken.
    if (dims_ == 0) return;
    std::memcpy(&stream->work.means(t, 0), means_.data(),
                dims_ * sizeof(float));
    std::memcpy(&stream->work.inverse_variances(t, 0), precisions_.data(),
                dims_ * sizeof(float));
  }

 private:
  int dims_ = 0;
  std::vector<float> means_;
  std::vector<float> precisions_;
};

// One frame's record of the refinement: the state's position in its
// model, its PDF index and its means.
void AddLmgeRecord(int position, int pdf_index, const Pdf& pdf,
                   std::vector<LmgeFrameRecord>* records) {
  LmgeFrameRecord record;
  record.state_position = position;
  record.pdf_index = pdf_index;
  record.means.reserve(pdf.size());
  // These are the means as the state's PDF holds them, without the scaling that StateRow::Set
  // applies for a voice modification.
  for (const auto& pair : pdf) record.means.push_back(pair.first);
  records->push_back(std::move(record));
}

}  // namespace

std::string CentrePhone(const std::string& label) {
  const size_t minus = label.find('-');
  const size_t plus = label.find('+');
  const size_t begin = minus == std::string::npos ? 0 : minus + 1;
  // A '+' before the '-' does not end the phone: "a+b-c" gives "c", while "a-b+c" gives "b".
  if (plus == std::string::npos || plus < begin) return label.substr(begin);
  return label.substr(begin, plus - begin);
}

int DspApFFTSize(int sample_rate) {
  switch (sample_rate) {
    case 16000:
      return 512;
    case 22050:
    case 44100:
      return 2048;
    default:
      KELVO_LOG_ERROR("No matching DspApFFTSize for stated sample_rate");
      return 0;
  }
}

bool Pdf2ZovoruConverter::GenerateParameters(
    HmmSynthesisState* state, const HmmVoice& voice,
    const Dimensions& dimensions, const TreeMap* options,
    HmmVoiceModification* voice_modification,
    LmgeDiagnosticsList* diagnostics) {
  UtteranceParameters* up = state->generation();
  if (up == nullptr) {
    KELVO_LOG_ERROR("The synthesis state has no parameter streams");
    return false;
  }
  // Existing streams are kept as they are; the options, dimensions and voice modification of this
  // call are then not looked at.
  if (up->allocated()) return true;
  const SynthesisControlParams& cfg = *state->params();
  UtteranceHmm* hmm = state->utterance_hmm();
  const bool no_gv = OptionIsTrue(options, "no_gv_for_excitation_and_f0");
  const bool has_me = state->has_mixed_excitation();
  const bool gtd = state->f0_gtd();
  // With pulse-noise excitation the mixed-excitation stream is still sized, but it gets no rows
  // and no trajectory.
  const bool with_me = has_me && cfg.excitation_type != kPulseNoiseExcitation;
  const bool band_ap = voice.voice_type() == kBandAperiodicityVoiceType;
  // The refinement towards the utterance's natural tracks.
  std::unique_ptr<Lmge> lmge;
  // Configured before any stream is sized, so a bad map fails early. lmge stays null without the
  // hybrid mode, and the later steps test for that.
  if (cfg.vinsak_hybrid) {
    const TreeMap* map = state->parameter_map();
    if (map == nullptr || !map->Contains("lmge")) {
      KELVO_LOG_ERROR("Feature 'lmge' not found");
      return false;
    }
    // Without "unit_type" the units are phones.
    bool diphone = false;
    if (map->Contains("unit_type")) {
      const Val* unit_type = map->Get("unit_type");
      diphone =
          unit_type->type == Val::STRING && unit_type->AsString() == "diphone";
    }
    lmge = std::make_unique<Lmge>(map, state->utterance(), diphone);
    if (!lmge->Configure()) {
      KELVO_LOG_ERROR("Failed to initialize LMGE");
      return false;
    }
  }

  up->spectrum.windows = voice.GetWindow(MODEL_TYPE_MCP);
  up->lf0.windows = voice.GetWindow(MODEL_TYPE_LF0);
  up->me.windows = voice.GetWindow(MODEL_TYPE_ME);
  // Only band-aperiodicity voices have an aperiodicity stream to size.
  const int ap_size = band_ap ? DspApFFTSize(voice.GetSampleRate()) : 0;
  // GTD pools always use three log-F0 values per frame, whatever the pool dimensions say.
  up->lf0.vector_size = gtd ? 3 : dimensions.lf0;
  up->lf0.static_dim = 1;
  up->spectrum.vector_size = dimensions.mcp;
  // The static part is the vector size split evenly over the windows, for example 120 values and 3
  // windows give 40.
  up->spectrum.static_dim = dimensions.mcp / NumWindows(up->spectrum.windows);
  if (has_me) {
    up->me.vector_size = dimensions.me;
    up->me.static_dim = dimensions.me / NumWindows(up->me.windows);
    if (band_ap) {
      up->ap.vector_size = ap_size;
      up->ap.static_dim = ap_size;
    }
  }
  // Needed before the rows are filled, because the voicing test there reads lf0_windows without
  // checking it.
  if (up->spectrum.windows == nullptr || up->lf0.windows == nullptr ||
      (with_me && up->me.windows == nullptr)) {
    KELVO_LOG_ERROR("The voice lacks the dynamic windows of a stream");
    return false;
  }

  // Frame inventory: voicing and silences of every frame.
  const int expected = std::max(hmm->num_frames, 0);
  up->voiced.Resize(0, false);
  up->voiced.Resize(expected, false);
  up->frame_flags.Resize(0, false);
  up->frame_flags.Resize(expected, false);
  auto state_voiced = [&](const Model::State& st) {
    // Standard pools decide by the voicing weight, except GTD pools, whose
    // loader keeps only the voiced flag.
    return dimensions.weight_voicing && !gtd
               ? st.voicing_weight > cfg.uv_threshold
               : st.voiced;
  };
  int t = 0;
  int voiced_frames = 0;
  // The first pass adds up the state durations. They may exceed the announced frame count, so bits
  // are set only below expected while t keeps counting.
  for (const Model* model : hmm->models) {
    if (model == nullptr) continue;
    const bool silence = CentrePhone(model->name()) == "sil";
    for (const Model::State& st : model->states()) {
      const bool voiced = state_voiced(st);
      for (uint32 k = 0; k < st.duration; ++k, ++t) {
        if (voiced) {
          ++voiced_frames;
          if (t < expected) up->voiced.Set(t);
        } else if (cfg.process_silences && silence && t < expected) {
          up->frame_flags.Set(t);
        }
      }
    }
  }
  // The durations win over the announced count: with 100 announced and 103 counted, both masks are
  // rebuilt with 103 bits. Without this the later loops, which run over the durations, would go
  // past the masks.
  if (t != expected) {
    KELVO_LOG(LogWarn, "Number of frames differ: %d, %d", expected, t);
    // Both masks cover the frames counted.
    BitVector voiced;
    voiced.Resize(t, false);
    BitVector flags;
    flags.Resize(t, false);
    int f = 0;
    // Restarted because the second pass counts the same voiced frames again.
    voiced_frames = 0;
    for (const Model* model : hmm->models) {
      if (model == nullptr) continue;
      const bool silence = CentrePhone(model->name()) == "sil";
      for (const Model::State& st : model->states()) {
        const bool is_voiced = state_voiced(st);
        for (uint32 k = 0; k < st.duration; ++k, ++f) {
          if (is_voiced) {
            voiced.Set(f);
            ++voiced_frames;
          } else if (cfg.process_silences && silence) {
            flags.Set(f);
          }
        }
      }
    }
    up->voiced = voiced;
    up->frame_flags = flags;
  }
  const int frames = t;
  up->spectrum.num_frames = frames;
  up->me.num_frames = frames;
  up->ap.num_frames = frames;
  // Outside GTD, log-F0 has rows for voiced frames alone: 200 frames with 120 voiced give 120 rows
  // here and 200 in the other streams.
  up->lf0.num_frames = gtd ? frames : voiced_frames;

  const GvModel* gv_mcp =
      cfg.use_gv ? voice.GetGvModel(MODEL_TYPE_MCP) : nullptr;
  const GvModel* gv_lf0 =
      cfg.use_gv ? voice.GetGvModel(MODEL_TYPE_LF0) : nullptr;
  const GvModel* gv_me = cfg.use_gv ? voice.GetGvModel(MODEL_TYPE_ME) : nullptr;
  // Sizes, windows and frame counts are set before this call, and the work matrices are written
  // only after it.
  up->Allocate(cfg.frame_period, has_me, cfg.excitation_type, gv_mcp, gv_lf0,
               gv_me, band_ap);
  up->spectrum.gv.weight = cfg.mcep_gvweight;
  up->lf0.gv.weight = cfg.lf0_gvweight;
  up->me.gv.weight = cfg.me_gvweight;
  up->spectrum.gv.max_steps = cfg.gv_max_steps;
  up->lf0.gv.max_steps = cfg.gv_max_steps;
  up->me.gv.max_steps = cfg.gv_max_steps;

  // Per-frame PDF sequences.
  const DynamicWindow* lf0_windows = up->lf0.windows;
  const int num_models = static_cast<int>(hmm->models.size());
  // Two counters run side by side: t is the frame in the whole utterance, u the row among the
  // voiced frames.
  t = 0;
  int u = 0;
  StateRow mcp_row;
  StateRow me_row;
  for (int m = 0; m < num_models; ++m) {
    const Model* model = hmm->models[m];
    if (model == nullptr) continue;
    const int num_states = static_cast<int>(model->states().size());
    for (int s = 0; s < num_states; ++s) {
      const Model::State& st = model->states()[s];
      // All frames of the very first and the very last state count as edge, not just the outermost
      // frame.
      const bool edge =
          (m == 0 && s == 0) || (m == num_models - 1 && s == num_states - 1);
      const bool voiced = state_voiced(st);
      // The row is the same for all frames of a state, so it is worked out once; a state of zero
      // duration needs none.
      if (st.duration > 0) {
        mcp_row.Set(st.mcp_pdf, edge, up->spectrum, voice_modification);
        if (with_me) me_row.Set(st.me_pdf, edge, up->me);
      }
      for (uint32 k = 0; k < st.duration; ++k, ++t) {
        mcp_row.Fill(t, &up->spectrum);
        if (with_me) me_row.Fill(t, &up->me);
        if (lmge != nullptr) {
          // One record is added for each frame, in the order of t, and for the excitation likewise
          // when that stream is generated.
          AddLmgeRecord(s, st.mcp_pdf_index, st.mcp_pdf,
                        &lmge->frame_records()["spectrum"]);
          if (with_me) {
            AddLmgeRecord(s, st.me_pdf_index, st.me_pdf,
                          &lmge->frame_records()["me"]);
          }
        }
        // GTD rows are indexed by t and written for unvoiced frames too, without the neighbour
        // test used below.
        if (gtd) {
          const int dims = std::min(static_cast<int>(st.lf0_pdf.size()),
                                    up->lf0.vector_size);
          for (int d = 0; d < dims; ++d) {
            up->lf0.work.means(t, d) = st.lf0_pdf[d].first;
            up->lf0.work.inverse_variances(t, d) =
                SafeInverse(st.lf0_pdf[d].second);
          }
        } else if (voiced) {
          const int dims = std::min(static_cast<int>(st.lf0_pdf.size()),
                                    up->lf0.vector_size);
          for (int d = 0; d < dims; ++d) {
            bool all_voiced = true;
            // static_dim is 1 here, so dimension d is also the number of its window.
            if (d < lf0_windows->count) {
              for (int j = lf0_windows->left_width(d);
                   j <= lf0_windows->right_width(d); ++j) {
                const int f = t + j;
                // A window that touches an unvoiced frame or leaves the utterance has no valid
                // slope. With a window from -1 to 1 and voiced frames 10 to 20, frames 10 and 20
                // lose this precision and 11 to 19 keep it.
                if (f < 0 || f >= frames || !up->voiced.Get(f)) {
                  all_voiced = false;
                  break;
                }
              }
            }
            float mean = st.lf0_pdf[d].first;
            // The static mean, d = 0, stays unscaled; the factor changes just the dynamics.
            if (d > 0) mean *= cfg.varscale_f0;
            up->lf0.work.means(u, d) = mean;
            // The static value keeps its precision in every voiced frame, so the row is still tied
            // to a pitch when its dynamic values drop out.
            up->lf0.work.inverse_variances(u, d) =
                (d == 0 || all_voiced) ? SafeInverse(st.lf0_pdf[d].second)
                                       : 0.0f;
          }
        }
        // In GTD mode u is not a row index, but it still tells the steps below whether anything is
        // voiced.
        if (voiced) ++u;
      }
    }
  }
  // Has to run before the log-F0 trajectory is generated, since it works on the stream that the
  // generator then solves. An utterance without voiced frames skips both.
  if (u > 0 && voice_modification != nullptr &&
      !voice_modification->ModifyF0(up->voiced, &up->lf0)) {
    KELVO_LOG_ERROR("Failed to perform F0 modification.");
    return false;
  }

  MlParameterGenerator generator(&cfg);
  if (u > 0 && up->lf0.num_frames > 0 &&
      !generator.Generate(&up->lf0, !no_gv, !no_gv)) {
    KELVO_LOG_ERROR("Parameter generation for lf0 failed");
    return false;
  }
  // Passes the generated rows by pointer and stride, so they must stay in place while F0 is
  // generated. The voicing mask goes along because, outside GTD, the rows skip unvoiced frames.
  const Lf0Rows lf0{up->lf0.params.data, up->lf0.params.stride,
                    up->lf0.num_frames};
  // Called even when nothing is voiced, so that F0 is produced for such an utterance as well.
  if (!F0Generator::Generate(cfg, *state->utterance(), hmm->models, lf0,
                             up->voiced, frames, options, gtd, &up->f0)) {
    KELVO_LOG_ERROR("F0 generation failed");
    return false;
  }
  if (frames > 0 &&
      !generator.GenerateForFrames(&up->spectrum, true, false, &up->voiced)) {
    KELVO_LOG_ERROR("Parameter generation for mcp failed");
    return false;
  }
  if (with_me && frames > 0 && !generator.Generate(&up->me, !no_gv, !no_gv)) {
    KELVO_LOG_ERROR("Parameter generation for me failed");
    return false;
  }
  // The refinement starts from finished trajectories and uses the frame records gathered above, so
  // it must follow both generation steps.
  if (lmge != nullptr) {
    if (!lmge->Initialize(&up->spectrum, with_me ? &up->me : nullptr)) {
      KELVO_LOG_ERROR("Failed to initialize LMGE");
      return false;
    }
    if (!lmge->Run(up->voiced, hmm->models, &generator, diagnostics)) {
      KELVO_LOG_ERROR("Failed to apply LMGE algorithm");
      return false;
    }
  }
  // An unreadable scale file fails the whole generation, although the trajectories are complete by
  // then.
  return ArmPoleScaling(options, hmm->models, up);
}

bool Pdf2ZovoruConverter::ConvertToZovoru(
    HmmSynthesisState* state, const HmmVoice& voice,
    const Dimensions& dimensions, const TreeMap* options,
    HmmVoiceModification* voice_modification, Waveform* waveform,
    Track* mcep_track, Track* me_track, Track* f0_track,
    LmgeDiagnosticsList* diagnostics) {
  if (!GenerateParameters(state, voice, dimensions, options, voice_modification,
                          diagnostics)) {
    return false;
  }
  const SynthesisControlParams& cfg = *state->params();
  UtteranceParameters* up = state->generation();
  const int n = up->spectrum.num_frames;
  const int period = cfg.frame_period;
  // The product is formed in 64 bits, so the range check below sees the true value. With 80
  // samples per frame the limit lies at 26,843,545 frames.
  const int64 total = static_cast<int64>(period) * n;
  if (total <= 0) {
    KELVO_LOG_ERROR("No frames found in spectral stream!");
    return false;
  }
  if (total > INT32_MAX) {
    KELVO_LOG_ERROR("Utterance too long: %d frames", n);
    return false;
  }
  const bool with_me = state->has_mixed_excitation() &&
                       cfg.excitation_type != kPulseNoiseExcitation;
  Wave wave;
  wave.set_sample_rate(cfg.sample_rate);
  // The full length is reserved as silence up front; the vocoder writes into it, and with
  // no_vocoder it stays silent.
  wave.mutable_samples()->assign(static_cast<size_t>(total), 0);
  if (f0_track != nullptr) {
    f0_track->Resize(n, 1);
    f0_track->set_voicing_enabled(true);
  }
  if (mcep_track != nullptr) {
    mcep_track->Resize(n, up->spectrum.static_dim);
    if (state->has_mixed_excitation() && me_track != nullptr) {
      me_track->Resize(n, up->me.static_dim);
    }
  }
  VocoderData* vocoder = state->vocoder_data();
  // Must come before the excitation buffer is fetched and before the first frame is synthesized.
  if (!vocoder->SetUpSpectrum(cfg, up)) {
    KELVO_LOG_ERROR("Failed to set up the synthesis filter");
    return false;
  }
  float* excitation = vocoder->ExcitationBuffer(up);
  // Carried from one SynthesizeFrame call to the next as the place in the samples, so it must not
  // be reset inside the loop.
  int position = 0;
  const bool f0_in_hertz = state->pitch_in_hertz();
  // Every frame is vocoded, the first with the excitation's start.
  for (int i = 0; i < n; ++i) {
    if (f0_track != nullptr) {
      float value = i < static_cast<int>(up->f0.size()) ? up->f0[i] : 0.0f;
      // When F0 is not in hertz it is a period in samples: at 16000 samples per second, 80 becomes
      // 200 Hz. Zero marks an unvoiced frame and is left alone, which also avoids a division by
      // zero.
      if (!f0_in_hertz && value != 0.0f) value = cfg.sample_rate / value;
      // Start of the frame in seconds: period 80 at 16000 gives 0.015 for frame 3. The cast keeps
      // the division from being done in integers.
      f0_track->SetTime(i, static_cast<float>(period) * i / cfg.sample_rate);
      f0_track->set_value(i, 0, value);
      f0_track->set_voiced(i, value != 0.0f);
    }
    if (mcep_track != nullptr) {
      CopyRow(up->spectrum, i, mcep_track);
      if (with_me && me_track != nullptr) CopyRow(up->me, i, me_track);
    }
    // Placed after the track code, so the tracks are filled even when no audio is wanted.
    if (cfg.no_vocoder) continue;
    const bool ok = i == 0
                        ? vocoder->GenerateFirstFrameExcitation(up, excitation)
                        : vocoder->GenerateNextFrameExcitation(up, excitation);
    if (!ok || !vocoder->SynthesizeFrame(
                   cfg, up, i, wave.mutable_samples()->data(), &position)) {
      KELVO_LOG_ERROR("Failed to synthesize frame %d", i);
      return false;
    }
  }
  // The samples move into the waveform: a sentence's audio is not held
  // twice.
  waveform->TakeFrom(std::move(wave));
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
