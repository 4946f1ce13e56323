// The Kelvo engine's synthesizer for unit-selection voices, alone or together
// with an HMM voice: the HMM voice can give unit selection its prosody, unit
// selection can give HMM synthesis its prosody, and either one makes the
// waveform. The parameter tree's "synthesis_method" ("hmm",
// "unit_selection", "embedded_hmm" for the buffered operations, "vinsak")
// and "prosody_method" choose the road.
//
// Two ways in: the pipeline's hybrid synthesizer resource constructs one,
// sets the parameters, compiles the linguistic attributes and hands it the
// voices that other resources own (ownership flags cleared); or the
// synthesizer registry makes one under "unit_selection" and the project-file
// loading calls Load and LoadVoice.
//
// The unit-selection road works on binary (D or DI) voices: target costs,
// the search and the concatenative wave generator over the composite audio;
// a text voice is refused.
//
// Synthesis operations change only the request (and the buffered state)
// they are given, so one synthesizer serves several pipelines, one request
// at a time per caller.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_HYBRID_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_HYBRID_SYNTHESIZER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class HybridSynthesizer : public Synthesizer {
 public:
  // Buffered statuses that BufferedStatus reports, whatever the state's
  // kind.
  enum {
    kBufferedReady = 0,
    kBufferedRunning = 1,
    kBufferedFailed = 2,
    kBufferedFinished = 3
  };

  HybridSynthesizer() = default;
  // Destroys what it owns: the composite audio, the HMM voice, the
  // unit-selection voice (each only when its flag says so).
  ~HybridSynthesizer() override;

  // Base class's target-building step, then Synthesize with "n_best" (1 when
  // absent).
  bool PrepareSpecification(UtteranceData* request) override;
  // "hmm" and "vinsak": the HMM voice's whole-utterance synthesis; the
  // other methods: the concatenative wave generator over the selected units
  // (false when a unit cannot be read).
  bool SynthesizeWhole(UtteranceData* request) override;
  // "hmm" and "embedded_hmm": the HMM voice's buffered state; other
  // methods: an empty unit-selection state. Null on failure.
  BufferedSynthesisState* InitializeBuffered(UtteranceData* request) override;
  // The next chunk; 0 with the state marked failed on failure.
  int SynthesizeChunk(UtteranceData* request, int16_t* buffer, int capacity,
                      BufferedSynthesisState* state) override;
  // Moves prosody between the engines as "prosody_method" asks and runs the
  // unit-selection search; for "hmm" the HMM synthesis itself.
  bool Synthesize(UtteranceData* request, int n_best, const Track* copy_track,
                  const LinguisticUtterance* copy_utterance) override;
  int OutputSampleRate() const override;
  // Every voice of the run-voice file, each behind its header line; a
  // second voice of a kind already held is refused.
  bool LoadVoice(tts::FileResource* voice_file) override;
  // The composite audio ("CompositeAudioFile") and, when named, the
  // secondary HMM voice ("SecondaryVoiceFile") of a project.
  bool Load(const ProjectFile& project, FileResourceFactory* plain_factory,
            FileResourceFactory* mapped_factory, bool memory_mapped,
            ProjectResources* resources) override;
  // The base class's compilation of the linguistic attributes.
  virtual bool CompileLinguisticAttributes();

  // One HMM voice (types 2 and 3 only; with `check_header` the header line
  // is read first).
  bool LoadSecondaryVoice(tts::FileResource* file, bool check_header);
  // A composite audio file; false when it does not load.
  bool LoadCompositeAudio(tts::FileResource* file);

  // Writes the unit-selection voice (text or binary form), then the HMM
  // voice; false at the first that fails.
  bool Save(tts::FileResource* file);
  bool SaveMemoryMapped(tts::FileResource* file);

  // The base class's target building.
  bool AddSpecification(const LinguisticBuilder& builder,
                        UtteranceData* request) const {
    return Synthesizer::AddSpecification(builder, request);
  }
  // The unit-selection voice's target features; nothing without one.
  void AddFastModelFeatures(UtteranceData* request);
  LinguisticUtterance* AddFastModelFeatures(LinguisticUtterance* utterance);
  // Removes what unit selection left on the units; nothing without a
  // unit-selection voice.
  void ClearSearchFeatures(LinguisticUtterance* utterance);
  // ClearSearchFeatures on the request's utterance, then deletes it.
  void DeleteUtteranceData(UtteranceData* request);

  // Unit selection supplies the prosody of HMM synthesis, and the reverse.
  bool UnitSelectionProsodyForHmm(UtteranceData* request, int n_best,
                                  bool defer);
  bool HmmProsodyForUnitSelection(UtteranceData* request, int n_best,
                                  bool defer);
  // The HMM voice's whole-utterance synthesis of the request.
  bool RunHmmSynthesis(UtteranceData* request);
  // The two prosody transplants on their own, each on a fresh transplanter:
  // durations and F0 of a reference recording onto the units, and those of
  // the selected units onto the targets.
  static bool TransplantDiphoneProsody(
      LinguisticUtterance* utterance, const Track& copy_track,
      const LinguisticUtterance& copy_utterance, const std::string& unit_type);
  static bool TransplantPhoneProsody(LinguisticUtterance* utterance,
                                     bool phone_units,
                                     const std::string& copycat_type);
  // The Vinsak hybrid type; always refused.
  bool SynthesizeVinsak();
  // Prepares the units for the voice, computes target costs and searches;
  // words with an "alternative" get a second, n-best search with every
  // other unit fixed. False when a step fails or the search leaves a unit
  // without a selected path.
  bool SetupUnitSelection(UtteranceData* request, int n_best);

  // The search of the D (DI) cost-function set that `params` selects
  // (n-best, distinct n-best, multi-pass, dynamically weighted, pruned or
  // plain) on `utterance`, with a search object that lives for the call.
  // False when `voice` is not a voice of that set, the utterance has no
  // units, or a unit is left without "path_0".
  static bool RunUnitSelectionSearchD(const TreeMap& params,
                                      UnitSelectionVoice* voice, int n_best,
                                      LinguisticUtterance* utterance);
  static bool RunUnitSelectionSearchDI(const TreeMap& params,
                                       UnitSelectionVoice* voice, int n_best,
                                       LinguisticUtterance* utterance);
  // The Manhattan target costs of `cost_set` ("D" or "DI") on the units;
  // false (logged) for another set, a voice of another set, or a failed
  // computation.
  static bool ComputeManhattanTargetCosts(const TreeMap& params,
                                          const std::string& cost_set,
                                          UnitSelectionVoice* voice,
                                          LinguisticUtterance* utterance);

  // The status of a state made by InitializeBuffered (kBufferedFailed for
  // null or a state of another kind).
  static int BufferedStatus(const BufferedSynthesisState* state);

  // Stores the parameters (not owned).
  void set_params(const TreeMap* params) { params_ = params; }
  void set_lexicon(const Lexicon* lexicon) { lexicon_ = lexicon; }
  // Each voice and the composite audio are set once: a second one is
  // refused (false, logged) and left to its caller. The composite audio
  // gets an audio collection of the synthesizer's own over it.
  bool set_hmm_voice(hmm::HmmVoice* voice);
  bool set_unit_selection_voice(UnitSelectionVoice* voice);
  bool set_composite_audio(CompositeAudio* audio);
  hmm::HmmVoice* hmm_voice() const { return hmm_voice_; }
  UnitSelectionVoice* unit_selection_voice() const {
    return unit_selection_voice_;
  }
  CompositeAudio* composite_audio() const { return composite_audio_; }
  // The unit-audio reader over the composite audio; null without one.
  AudioCollection* audio_collection() const { return audio_collection_.get(); }
  void set_owns_hmm_voice(bool owns) { owns_hmm_voice_ = owns; }
  void set_owns_unit_selection_voice(bool owns) {
    owns_unit_selection_voice_ = owns;
  }
  void set_owns_composite_audio(bool owns) { owns_composite_audio_ = owns; }
  bool owns_hmm_voice() const { return owns_hmm_voice_; }
  bool owns_unit_selection_voice() const { return owns_unit_selection_voice_; }
  bool owns_composite_audio() const { return owns_composite_audio_; }
  void set_name(const std::string& name) { name_ = name; }

 private:
  // The string value of a parameter: *value := the default when absent;
  // false (logged) when present with another type, or absent without a
  // default.
  bool StringParam(const char* key, const char* fallback,
                   std::string* value) const;
  // The synthesis method; false (logged) when missing.
  bool SynthesisMethod(std::string* method) const;
  // The parameters of one request: the synthesizer's own, or, when the
  // utterance asks for diagnostics (feature "diag"), a copy with "diag"
  // true held in *own. The shared parameters are never changed.
  const TreeMap* RequestParams(const LinguisticUtterance& utterance,
                               std::unique_ptr<TreeMap>* own) const;
  // RunUnitSelectionSearchD or ...DI by `cost_set`; an unknown set fails.
  bool RunSearchOfSet(const TreeMap& params, const std::string& cost_set,
                      int n_best, LinguisticUtterance* utterance);
  // A wave generator over the audio collection for one call (with its voice
  // modification); a chunk's -1 is a failure.
  bool GenerateUnitWaveWhole(UtteranceData* request);
  int GenerateUnitWaveChunk(UtteranceData* request, int16_t* buffer,
                            int capacity, BufferedSynthesisState* state);

  hmm::HmmVoice* hmm_voice_ = nullptr;
  UnitSelectionVoice* unit_selection_voice_ = nullptr;
  CompositeAudio* composite_audio_ = nullptr;
  // Always owned; built over the current composite audio.
  std::unique_ptr<AudioCollection> audio_collection_;
  bool owns_hmm_voice_ = true;
  bool owns_unit_selection_voice_ = true;
  bool owns_composite_audio_ = true;
  std::string name_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_HYBRID_SYNTHESIZER_H_
