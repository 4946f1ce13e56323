// The base of every HMM voice: the voice file's header and signal-processing
// settings, the stream list the voice type implies, the dynamic windows and
// global-variance models of the streams, the regression-class mapping and
// the vocoder's precomputed data. The storage kinds derive from it and hold
// the decision trees and PDF pools.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/core/regression_class_mapping.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Precomputed vocoder data of a voice kind; owned by the voice.
class VocoderPrerequisiteData {
 public:
  virtual ~VocoderPrerequisiteData() = default;
  // Prepares the data for a sample rate and the number of static spectral
  // coefficients per frame; false when the rate cannot be served.
  virtual bool Initialize(float sample_rate, int spectrum_size) = 0;
};

// The decision trees of a voice as the whole-file load and save see them:
// they read and write their own section for the given streams and leave the
// file right after it.
class TreeRegistryInterface {
 public:
  virtual ~TreeRegistryInterface() = default;
  virtual bool Load(tts::FileResource* file,
                    const std::vector<ModelType>& model_types) = 0;
  virtual bool Save(tts::FileResource* file,
                    const std::vector<ModelType>& model_types) const = 0;
  // The first leaf of the stream's trees whose PDF number is not one of
  // 1 .. num_pdfs[k] of the pool state that tree k serves, as "leaf
  // \"NAME\" of tree K names PDF N, and the pool's state holds M"; empty
  // when every leaf names a PDF of its pool.
  virtual std::string FirstLeafPastPool(
      ModelType type, const std::vector<int32>& num_pdfs) const {
    (void)type;
    (void)num_pdfs;
    return "";
  }
};

// The PDF pools of a voice, stored between the MODELS tags.
class PdfPoolsInterface {
 public:
  virtual ~PdfPoolsInterface() = default;
  virtual bool Load(tts::FileResource* file, bool has_mixed_excitation,
                    bool has_supra_segmental, bool f0_gtd) = 0;
  virtual bool Save(tts::FileResource* file) const = 0;
  // The first mean or variance of the loaded pools that no frame can be
  // generated from, named by stream, state and PDF with what is due ("mcp
  // PDF 3 of state 2 holds, at dimension 5, the mean nan and the variance
  // 1, and ..."); empty when there is none. A duration mean may be at most
  // `max_duration_frames`; the spectral means are exponents of the filter
  // (mel-cepstra, not a gain and line spectral pairs) when
  // `spectrum_in_exponents`.
  virtual std::string FirstUnusableValue(double max_duration_frames,
                                         bool spectrum_in_exponents) const {
    (void)max_duration_frames;
    (void)spectrum_in_exponents;
    return "";
  }
  // The first spectral PDF whose static means (its values over `windows`
  // windows) at dimensions 1 on are no line spectral pairs (frequencies
  // rising from above 0 to below pi), named by state and PDF with the
  // dimension that breaks the rise; empty when every PDF's are.
  // The count of PDFs of each state of the stream's pool; empty for a
  // stream without one.
  virtual std::vector<int32> PdfCounts(ModelType type) const {
    (void)type;
    return {};
  }
  virtual std::string FirstNonLineSpectralMeans(int32 windows) const {
    (void)windows;
    return "";
  }
};

// What a voice file may ask of every sample's filter: real voices use gamma
// stages 0 (mel-cepstra) to a few (mel-generalized cepstra, LSP), 25 to 60
// mel-cepstral coefficients a frame (orders 24 to 59; 35 in the shipped
// voice) and 5 to 25 aperiodicity bands; the static values of each stream
// are held to the bound of the mel-cepstra.
constexpr int32 kMaxGammaStage = 10;
constexpr int32 kMaxMelCepstralCoefficients = 64;

struct SynthesisControlParams;

class HmmVoice {
 public:
  HmmVoice() = default;
  virtual ~HmmVoice();
  HmmVoice(const HmmVoice&) = delete;
  HmmVoice& operator=(const HmmVoice&) = delete;

  // Reads the voice after its header line; `params` are the engine
  // parameters (may be null).
  virtual bool Load(tts::FileResource* file, const TreeMap* params) = 0;
  // Writes the whole voice file, header line included.
  virtual bool Save(tts::FileResource* file) = 0;
  // Fills this voice, of its own storage kind, from a loaded voice.
  virtual bool Compress(const HmmVoice& source) = 0;
  // Compares the shared settings, windows, GV models and mapping.
  virtual bool Equals(const HmmVoice& other, float tolerance) const;
  // Number of mel-cepstral coefficients minus one.
  virtual int GetCepstralOrder() const = 0;
  // True for a voice that generates its parameters frame by frame, a few
  // frames ahead (the embedded synthesizer's); false for one that generates
  // them for the whole utterance first.
  virtual bool frame_synchronous() const { return false; }

  // Opens `path`, reads its header line and loads the voice from it.
  bool Load(const std::string& path, const TreeMap* params);
  // Tells the load which file holds the setting at a dotted path of its
  // parameters ("" when none is known), so that the record of a setting
  // refused at load names that file; without it, the record names only the
  // voice file.
  void set_settings_source(
      std::function<std::string(const std::string& path)> source) {
    settings_source_ = std::move(source);
  }
  // The record of the last load refused for what the voice or its settings
  // ask synthesis to run ("" when none was): file paths, settings and
  // numbers only, so that it may be shown where the engine's own records
  // are not.
  const std::string& load_refusal() const { return load_refusal_; }
  // True when the file's header names an HMM or compressed HMM voice.
  static bool IsHmmVoiceFile(tts::FileResource* file);
  // Shares the source's windows and GV models (the source must outlive this
  // voice), copies its settings and its mapping.
  bool CopyRegressionClassMap(const HmmVoice& source);

  // Sections of the voice file.
  bool LoadHeader(tts::FileResource* file);
  bool LoadDsp(tts::FileResource* file);
  void BuildStreamList();
  bool SaveHeader(tts::FileResource* file) const;
  bool LoadWindows(tts::FileResource* file);
  bool SaveWindows(tts::FileResource* file) const;
  bool LoadGlobalVariance(tts::FileResource* file);
  bool SaveGlobalVariance(tts::FileResource* file) const;
  bool LoadRegressionClassMap(tts::FileResource* file, std::string* next);
  bool SaveRegressionClassMap(tts::FileResource* file) const;

  // The whole-file load and save in file order, for the storage kinds: the
  // load starts after the header line and ends with the checks of the
  // signal-processing settings and InitializePrerequisiteData; the save
  // writes the header line first.
  bool LoadVoice(tts::FileResource* file, TreeRegistryInterface* trees,
                 PdfPoolsInterface* pools);
  bool SaveVoice(tts::FileResource* file, const TreeRegistryInterface& trees,
                 const PdfPoolsInterface& pools) const;
  // What sizes a loop synthesis runs on every frame or sample, checked
  // against its bound when the voice loads: the static values of the
  // mel-cepstral and mixed-excitation streams, of `mel_cepstral_values` and
  // `mixed_excitation_values` a frame over their windows, and the settings
  // of this voice under `params` (may be null) for the loops its road runs;
  // also the range checks that every utterance makes, so that a voice none
  // of whose utterances could speak does not load. False, with one record
  // naming the file that holds the fault (the parameters file a settings source
  // names, else the voice file), for one outside them. Each stream's
  // values a frame (the log F0 stream's `lf0_values`; -1 when not known)
  // must also be what its road's generator takes over its windows.
  bool CheckSynthesisSettings(const tts::FileResource& file,
                              const TreeMap* params, int64 mel_cepstral_values,
                              int64 mixed_excitation_values,
                              int64 lf0_values = -1) const;

  int32 compression_type() const { return compression_type_; }
  VoiceType voice_type() const { return voice_type_; }
  int32 GetSampleRate() const { return sample_rate_; }
  int32 GetFramePeriod() const { return frame_period_; }
  float frequency_warping() const { return frequency_warping_; }
  int32 gamma_stage() const { return gamma_stage_; }
  int32 checksum() const { return checksum_; }
  bool has_mixed_excitation() const { return has_mixed_excitation_; }
  bool has_supra_segmental() const { return has_supra_segmental_; }
  bool f0_gtd() const { return f0_gtd_; }
  bool data_owner() const { return data_owner_; }
  const std::vector<ModelType>& model_types() const { return model_types_; }
  const std::map<ModelType, DynamicWindow*>& windows() const {
    return windows_;
  }
  const std::map<ModelType, GvModel*>& gv_models() const { return gv_models_; }
  // The window or GV model of a stream, null when there is none.
  const DynamicWindow* GetWindow(ModelType type) const;
  const GvModel* GetGvModel(ModelType type) const;
  const RegressionClassMapping& regression_class_mapping() const {
    return regression_class_mapping_;
  }
  // The tables of the vocoders that need them, made on the first call
  // (MakePrerequisiteData): a voice whose synthesizer never asks for them
  // holds none. Null when the voice has none. Safe to call from several
  // threads.
  const VocoderPrerequisiteData* vocoder_prerequisite() const;

  // Setters for the tools that build voices (and for tests).
  void set_compression_type(int32 type) { compression_type_ = type; }
  void set_voice_type(VoiceType type) { voice_type_ = type; }
  void set_sample_rate(int32 rate) { sample_rate_ = rate; }
  void set_frame_period(int32 period) { frame_period_ = period; }
  void set_frequency_warping(float alpha) { frequency_warping_ = alpha; }
  void set_gamma_stage(int32 stage) { gamma_stage_ = stage; }
  void set_checksum(int32 checksum) { checksum_ = checksum; }
  // Takes ownership; replaces what the stream had. Only for data owners.
  void SetWindow(ModelType type, DynamicWindow* window);
  void SetGvModel(ModelType type, GvModel* model);
  RegressionClassMapping* mutable_regression_class_mapping() {
    return &regression_class_mapping_;
  }

 protected:
  // Checks after a load that the vocoder's data can be made and forgets
  // data made before; the storage kinds override it.
  virtual bool InitializePrerequisiteData() { return true; }
  // Makes the vocoder's data (owned by the caller), or null when there is
  // none; called by vocoder_prerequisite() the first time.
  virtual VocoderPrerequisiteData* MakePrerequisiteData() const {
    return nullptr;
  }
  // Sets the data and takes ownership; null makes it again on the next
  // call of vocoder_prerequisite().
  void set_vocoder_prerequisite(VocoderPrerequisiteData* data);

  int32 compression_type_ = COMPRESSION_FLEXIBLE;
  VoiceType voice_type_ = 0;
  int32 sample_rate_ = 0;
  int32 frame_period_ = 0;
  float frequency_warping_ = 0.0f;
  int32 gamma_stage_ = 0;
  std::map<ModelType, DynamicWindow*> windows_;
  std::map<ModelType, GvModel*> gv_models_;
  RegressionClassMapping regression_class_mapping_;
  std::vector<ModelType> model_types_;
  int32 checksum_ = 0;
  bool has_mixed_excitation_ = false;
  bool has_supra_segmental_ = false;
  bool f0_gtd_ = false;
  bool data_owner_ = true;
  // Guarded by prerequisite_mu_.
  mutable std::unique_ptr<VocoderPrerequisiteData> vocoder_prerequisite_;
  mutable bool prerequisite_made_ = false;
  mutable std::mutex prerequisite_mu_;

 private:
  void ReleaseSharedData();
  // The record of the setting at `path` that refuses the voice file, its
  // `fault` said after the setting's name.
  void LogRefusedSetting(const tts::FileResource& file, const std::string& path,
                         const std::string& fault) const;
  // Whether the road of this voice (frame_synchronous or not) can set up
  // synthesis for every utterance with `settings`, read from `params`, and
  // what the voice holds (its type's streams, its gamma stage): false, with
  // the record of the first setting it cannot, when it cannot.
  bool RunsOnItsRoad(const tts::FileResource& file, const TreeMap* params,
                     const SynthesisControlParams& settings) const;
  // Whether each stream's values a frame, as CheckSynthesisSettings takes
  // them, are what the generator of the voice's road solves over the
  // stream's windows: false, with a record naming the stream, its window
  // count and its size, when one is not.
  bool StreamsFitTheirWindows(const tts::FileResource& file,
                              int64 mel_cepstral_values,
                              int64 mixed_excitation_values,
                              int64 lf0_values) const;

  // The streams of the voice's type whose trees the section at `trees_at`
  // of `file` (a text section of regular trees) does not hold, by name;
  // "" when it holds them all or is no such section. Leaves the file's
  // position anywhere.
  std::string StreamsWithoutTrees(tts::FileResource* file,
                                  int64 trees_at) const;
  // Logs the record of a refused load and keeps it as load_refusal().
  void Refuse(const std::string& record) const;
  // A path as records show it: its first 200 bytes.
  static std::string Clipped(const std::string& path);
  // The start of the record of a voice file refused for one of its fields:
  // "The HMM voice file "PATH" is refused: its ".
  static std::string RefusedFile(const std::string& path);

  std::function<std::string(const std::string& path)> settings_source_;
  mutable std::string load_refusal_;
  // Why the spectral stream holds no line spectral pairs, which a gamma
  // stage above 0 reads it as (empty when it does, or when the stage is 0).
  std::string non_line_spectral_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_H_
