// The code-built test HMM voice with a whole-utterance synthesis of its own:
// each target item becomes one model named after the item's "name"
// and its neighbours', whose durations, mel-cepstra and log F0 come from the
// voice's trees and pools; the parameters are generated, the F0 contour
// made, and the vocoder data renders frame by frame. Synthesis writes
// "start" and "end" (seconds) on every item, as the engine's voices do.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPEAKING_TEST_VOICE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPEAKING_TEST_VOICE_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"

namespace zovoru {
namespace kelvo {
namespace testutil {

// Adds one method to the test voice, which runs the stages in a fixed order: models and durations
// give the frame counts, the counts size the buffers, the buffers take the PDFs, and only then can
// trajectories, F0 and samples be made.
class SpeakingTestVoice : public hmm::testutil::TestVoice {
 public:
  // Renders the utterance's target items; false when it has none
  // that the voice can model.
  bool SynthesizeSamples(const TreeMap* params, LinguisticUtterance* utt,
                         std::vector<int16>* samples, int excitation = 2,
                         int* frames_out = nullptr) {
    // Used when the caller passes no parameters; declared before `state` so that it outlives it.
    TreeMap empty;
    HmmSynthesisState state(
        this, const_cast<TreeMap*>(params ? params : &empty), utt);
    // Set before Initialize, so that the state is set up with the chosen excitation.
    state.params()->excitation_type = excitation;
    if (!state.Initialize()) return false;
    hmm::UtteranceHmm* models = state.utterance_hmm();
    std::vector<LinguisticItem*> items;
    std::vector<std::string> phones;
    for (LinguisticItem* item = utt->Specification()->head(); item != nullptr;
         item = item->next()) {
      items.push_back(item);
      const Val* name = item->Contains("name") ? item->Get("name") : nullptr;
      phones.push_back(name != nullptr && name->type == Val::STRING
                           ? name->AsString()
                           : "x");
    }
    if (phones.empty()) return false;
    int frames = 0;
    for (size_t i = 0; i < phones.size(); ++i) {
      // The ends of the utterance count as "x": items "a" and "b" give "x-a+b" and "a-b+x".
      const std::string name = (i > 0 ? phones[i - 1] : "x") + "-" + phones[i] +
                               "+" +
                               (i + 1 < phones.size() ? phones[i + 1] : "x");
      hmm::Model* model =
          new hmm::Model(hmm::testutil::kNumStates, state.params(), nullptr);
      model->set_name(name);
      models->models.push_back(model);
      // One duration index, looked up for state 0, serves the whole model; the loop below uses it
      // with each state's own pool.
      const int dur = FindPdf(hmm::MODEL_TYPE_DUR, name, 0);
      const int start = frames;
      for (int s = 0; s < hmm::testutil::kNumStates; ++s) {
        hmm::Model::State& st = model->states()[s];
        st.mcp_pdf_index = FindPdf(hmm::MODEL_TYPE_MCP, name, s);
        st.lf0_pdf_index = FindPdf(hmm::MODEL_TYPE_LF0, name, s);
        // Tested before the pools are read, so a negative index never reaches them.
        if (dur < 0 || st.mcp_pdf_index < 0 || st.lf0_pdf_index < 0) {
          return false;
        }
        // The cast drops the fraction: a mean of 3.8 becomes 3 frames, and one below 1 gives the
        // state no frames.
        st.duration =
            static_cast<uint32>(pools_.duration_.pdf(s, dur)[0].first);
        st.mcp_pdf = pools_.mcp_.pdf(s, st.mcp_pdf_index);
        pools_.lf0_.GetPdf(s, st.lf0_pdf_index, &st.lf0_pdf, &st.voiced);
        frames += st.duration;
      }
      float carry = 0.0f;
      // models->num_frames still holds the total before this model, so the difference is this
      // model's own length: 14 - 10 = 4 frames. It must be updated only afterwards.
      model->SetTotalDuration(frames - models->num_frames, dur, nullptr,
                              &carry);
      model->set_morph_type(GetMorphType(*items[i]));
      models->num_states += hmm::testutil::kNumStates;
      models->num_frames = frames;
      const float period = static_cast<float>(GetFramePeriod()) /
                           static_cast<float>(GetSampleRate());
      // An item's end equals the next item's start. The times are written here, so they remain on
      // the items even when a later stage returns false.
      items[i]->Set("start", new Val(Val::MakeFloat(start * period)));
      items[i]->Set("end", new Val(Val::MakeFloat(frames * period)));
    }
    hmm::UtteranceParameters* up = state.generation();
    up->voiced.Resize(frames, false);
    // The first pass marks voiced frames and counts them, because the log F0 stream has rows for
    // voiced frames only and its size must be known before Allocate.
    int t = 0, voiced_frames = 0;
    for (const hmm::Model* model : models->models) {
      for (const auto& st : model->states()) {
        for (uint32 k = 0; k < st.duration; ++k, ++t) {
          if (st.voiced) {
            up->voiced.Set(t);
            ++voiced_frames;
          }
        }
      }
    }
    up->spectrum.windows = GetWindow(hmm::MODEL_TYPE_MCP);
    up->spectrum.num_frames = frames;
    // The full vector holds static, delta and delta-delta parts, so the static part is a third of
    // it.
    up->spectrum.vector_size = hmm::testutil::kMcpDimension;
    up->spectrum.static_dim = hmm::testutil::kMcpDimension / 3;
    up->lf0.windows = GetWindow(hmm::MODEL_TYPE_LF0);
    up->lf0.num_frames = voiced_frames;
    up->lf0.vector_size = 3;
    up->lf0.static_dim = 1;
    const bool with_me = excitation != 2;
    if (with_me) {
      up->me.num_frames = frames;
      up->me.vector_size = 5;
      up->me.static_dim = 5;
    }
    // Needs all the sizes set above, and must come before the means and variances are written into
    // the work buffers.
    up->Allocate(GetFramePeriod(), with_me, excitation, nullptr, nullptr,
                 nullptr, false);
    t = 0;
    // `t` counts all frames and `v` only voiced ones: for voiced, unvoiced, voiced, `t` runs 0, 1,
    // 2 while the log F0 rows filled are 0 and 1.
    int v = 0;
    for (const hmm::Model* model : models->models) {
      for (const auto& st : model->states()) {
        for (uint32 k = 0; k < st.duration; ++k, ++t) {
          for (int d = 0; d < up->spectrum.vector_size; ++d) {
            up->spectrum.work.means(t, d) = st.mcp_pdf[d].first;
            // The generator takes inverse variances: a pool variance of 4 is stored as 0.25, so
            // pool variances must not be zero.
            up->spectrum.work.inverse_variances(t, d) =
                1.0f / st.mcp_pdf[d].second;
          }
          if (st.voiced) {
            for (int d = 0; d < 3; ++d) {
              // Only the static mean comes from the pool. The delta means are 0, which pulls the
              // contour towards flat, as strongly as the pool's delta variances say.
              up->lf0.work.means(v, d) = d == 0 ? st.lf0_pdf[0].first : 0.0f;
              up->lf0.work.inverse_variances(v, d) =
                  1.0f / st.lf0_pdf[d].second;
            }
            ++v;
          }
        }
      }
    }
    hmm::MlParameterGenerator generator(state.params());
    if (!generator.Generate(&up->spectrum, false, false)) return false;
    // An utterance with no voiced frames has no log F0 rows, so the generator is skipped for it.
    if (voiced_frames > 0 && !generator.Generate(&up->lf0, false, false)) {
      return false;
    }
    Lf0Rows lf0{up->lf0.params.data, up->lf0.params.stride, up->lf0.num_frames};
    F0Generator::Generate(*state.params(), *utt, models->models, lf0,
                          up->voiced, frames, nullptr, false, &up->f0);
    VocoderData* vocoder = state.vocoder_data();
    // Reads the generated spectrum, so it has to follow the generator's run.
    if (!vocoder->SetFrameSpectrum(*state.params(), up)) return false;
    samples->assign(static_cast<size_t>(frames) * GetFramePeriod(), 0);
    int position = 0;
    float* excitation_buffer = vocoder->ExcitationBuffer(up);
    for (int f = 0; f < frames; ++f) {
      // Frame 0 starts the excitation and later frames continue it, so frames must be rendered in
      // order.
      const bool ok =
          f == 0 ? vocoder->GenerateFirstFrameExcitation(up, excitation_buffer)
                 : vocoder->GenerateNextFrameExcitation(up, excitation_buffer);
      if (!ok || !vocoder->SynthesizeFrame(*state.params(), up, f,
                                           samples->data(), &position)) {
        return false;
      }
    }
    if (frames_out != nullptr) *frames_out = frames;
    // Success also requires that the rendered frames filled the buffer exactly. `frames_out` is
    // already written when this last check fails.
    return position == frames * GetFramePeriod();
  }
};

}  // namespace testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPEAKING_TEST_VOICE_TESTUTIL_H_
