/*
 * Implements the voice template over its two owned parts, a decision tree registry and a set of
 * PDF pools. Load or Compress fills both; a lookup then walks a tree to a leaf and uses the leaf's
 * number to pick a PDF from the pools. Synthesis is handed to an HmmSynthesizerImp made for the
 * call, so what must last between buffered calls lives in the returned state. The creators of two
 * storage kinds are registered during static initialization, and the template is instantiated at
 * the end for four kinds.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Gives each storage kind a plain function whose address can be registered as its creator.
template <typename Traits>
HmmVoice* NewSpecializedVoice() {
  return new SpecializedHmmVoice<Traits>();
}

// The storage kinds this library serves; the quantized kinds register their
// own voices.
const bool kRegistered = [] {
  // Runs as the initializer of a namespace-scope constant, so no one calls it explicitly; it takes
  // effect only in programs that link this object file in.
  AbstractVoiceFactory::RegisterVoiceCreator(
      StandardHmmVoiceTraits::kCompressionType,
      &NewSpecializedVoice<StandardHmmVoiceTraits>);
  AbstractVoiceFactory::RegisterVoiceCreator(
      BinaryHmmVoiceTraits::kCompressionType,
      &NewSpecializedVoice<BinaryHmmVoiceTraits>);
  return true;
}();

// Lets the compiler deduce the tree set type from the registry's base class, so GetPdf need not
// name it for each storage kind. The result may be null.
template <typename Set>
const Set* TreeSetOf(const DecisionTreeRegistry<Set>& registry,
                     ModelType type) {
  return registry.GetTreeSet(type);
}

}  // namespace

template <typename Traits>
SpecializedHmmVoice<Traits>::SpecializedHmmVoice()
    : decision_trees_(new TreeRegistry), pdf_pools_(new PdfPools<Traits>) {
  // Assigned in the body because the member belongs to the base class. The registry and pools are
  // empty here but never null, so the accessors can dereference them.
  compression_type_ = Traits::kCompressionType;
}

template <typename Traits>
SpecializedHmmVoice<Traits>::~SpecializedHmmVoice() {
  pdf_pools_.reset();
  decision_trees_.reset();
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::Load(tts::FileResource* file,
                                       const TreeMap* params) {
  // The order matters: the dimensions handed to the settings check are read from the pools, which
  // LoadVoice has to fill first. If loading fails, the check is not run.
  return LoadVoice(file, decision_trees_.get(), pdf_pools_.get()) &&
         CheckSynthesisSettings(*file, params, pdf_pools_->mcp_dimension,
                                pdf_pools_->me_dimension,
                                pdf_pools_->lf0_pool.dimension());
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::Save(tts::FileResource* file) {
  // The voice's own flags are copied into the pools before writing, so the saved pools agree with
  // the voice's current settings.
  pdf_pools_->set_flags(has_mixed_excitation_, has_supra_segmental_, f0_gtd_);
  return SaveVoice(file, *decision_trees_, *pdf_pools_);
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::Equals(const HmmVoice& other,
                                         float tolerance) const {
  if (!HmmVoice::Equals(other, tolerance)) {
    LogInfo("Configurations are not equivalent");
    return false;
  }
  // Logged on every comparison that gets this far: a true result says nothing about the trees.
  LogWarn("Trees are not being evaluated");
  const SpecializedHmmVoice* same =
      dynamic_cast<const SpecializedHmmVoice*>(&other);
  // The cast is to this very instantiation, so a voice of another storage kind gives null and
  // counts as different, even if its values are close.
  if (same == nullptr || !pdf_pools_->Equals(*same->pdf_pools_, tolerance)) {
    LogInfo("Pdfs are not equivalent");
    return false;
  }
  return true;
}

template <typename Traits>
int SpecializedHmmVoice<Traits>::GetCepstralOrder() const {
  return pdf_pools_->mcp_dimension - 1;
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::InitializePrerequisiteData() {
  // The harmonic vocoder's tables are made when a synthesizer first asks
  // for them; only their size is checked here.
  set_vocoder_prerequisite(nullptr);
  // The division must leave no remainder: a dimension of 75 gives 25 for each part and passes,
  // while 76 also gives 25, but 25 * 3 is 75 and the check fails.
  const int spectrum_size = (GetCepstralOrder() + 1) / kNumberSubStreams;
  ENSURE(spectrum_size * kNumberSubStreams == GetCepstralOrder() + 1);
  return true;
}

// The tables are returned and not stored, and release() hands them over to the caller. If
// Initialize fails, the unique_ptr frees them and the caller gets null.
template <typename Traits>
VocoderPrerequisiteData* SpecializedHmmVoice<Traits>::MakePrerequisiteData()
    const {
  const int spectrum_size = (GetCepstralOrder() + 1) / kNumberSubStreams;
  std::unique_ptr<HarlunePrerequisiteData<float>> data(
      new HarlunePrerequisiteData<float>);
  if (!data->Initialize(static_cast<float>(sample_rate_), spectrum_size)) {
    KELVO_LOG_ERROR("The harmonic vocoder's tables could not be made");
    return nullptr;
  }
  return data.release();
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::Compress(const HmmVoice& source) {
  // Only a standard voice can be compressed; its pools and trees are read as
  // standard ones.
  const StandardHmmVoice* standard =
      dynamic_cast<const StandardHmmVoice*>(&source);
  // Both the class and the recorded storage kind must be standard. A refusal here leaves this
  // voice unchanged, whereas a failure further down leaves it emptied or partly filled.
  if (standard == nullptr || standard->compression_type() !=
                                 StandardHmmVoiceTraits::kCompressionType) {
    KELVO_LOG_ERROR("Only a standard voice can be compressed");
    return false;
  }
  // A voice that held data before starts empty.
  decision_trees_.reset(new TreeRegistry);
  pdf_pools_.reset(new PdfPools<Traits>);
  if (!CopyRegressionClassMap(source)) return false;
  compression_type_ = Traits::kCompressionType;
  LogInfo("Compression format: %s", Traits::kName);
  if (!pdf_pools_->Compress(standard->pdf_pools(), has_mixed_excitation_,
                            has_supra_segmental_, f0_gtd_)) {
    return false;
  }
  // The trees come from the same source as the pools, since GetPdf uses their leaf numbers as
  // positions in the pools.
  if (!decision_trees_->Compile(standard->decision_trees())) return false;
  return InitializePrerequisiteData();
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::GetPdf(const std::string& model_name,
                                         ModelType model_type, int state,
                                         int* pdf_index, Pdf* pdf) const {
  *pdf_index = -1;
  const auto* set = TreeSetOf(*decision_trees_, model_type);
  // The state is checked for every stream, including those whose single tree ignores it.
  if (set == nullptr || state < 0 || state >= pdf_pools_->num_states) {
    return false;
  }
  // These streams have one tree for all states, so it is looked up as state 0.
  const bool single_tree =
      model_type == MODEL_TYPE_DUR || model_type == MODEL_TYPE_SUPRA_SEGMENTAL;
  // Stays null for kinds that do not use the query engine. Otherwise it is built for each call
  // over the registry's query data, and must be initialized with the model name before the search.
  std::unique_ptr<TrieSpecQuery> query;
  if (Traits::kUsesQueryEngine) {
    query = std::make_unique<TrieSpecQuery>(&decision_trees_->query_data());
    if (!query->Initialize(model_name)) return false;
  }
  int32 leaf = 0;
  if (!set->FindPdfIndex(decision_trees_.get(), model_name,
                         static_cast<uint16>(single_tree ? 0 : state), &leaf,
                         query.get())) {
    return false;
  }
  // The pool's state can differ from the tree's. For state 2, duration uses tree 0 but pool state
  // 2, the supra-segmental stream uses 0 for both, and other streams use 2 for both.
  const int32 pool_state = model_type == MODEL_TYPE_SUPRA_SEGMENTAL ? 0 : state;
  Pdf found;
  // Leaves are numbered from 1 and pool entries from 0, so leaf 1 reads entry 0. The result goes
  // to a local first, so a failed read leaves the caller's PDF alone.
  if (!pdf_pools_->GetPdf(model_type, pool_state, leaf - 1, &found)) {
    return false;
  }
  *pdf = std::move(found);
  *pdf_index = leaf - 1;
  return true;
}

template <typename Traits>
bool SpecializedHmmVoice<Traits>::Synthesize(
    const TreeMap* params, const ZovoruMorphingTransform* transform,
    UtteranceData* request) {
  HmmSynthesizerImp<Traits> imp(this);
  return imp.Synthesize(params, transform, request);
}

template <typename Traits>
CommonHmmSynthesisState* SpecializedHmmVoice<Traits>::InitBuffered(
    const TreeMap* params, const ZovoruMorphingTransform* transform,
    LinguisticUtterance* utterance) {
  HmmSynthesizerImp<Traits> imp(this);
  HmmSynthesisState* state = imp.InitBuffered(params, transform, utterance);
  // `imp` ends with this call, while the state goes on to the BufferedFrame calls. Only a state
  // that was really made is marked ready; null is passed on as the failure.
  if (state != nullptr) state->set_status(kBufferedReady);
  return state;
}

template <typename Traits>
int SpecializedHmmVoice<Traits>::BufferedFrame(UtteranceData* /*request*/,
                                               int16_t* buffer, int capacity,
                                               CommonHmmSynthesisState* state) {
  // Turns the common state into this voice's type; when it yields null, 0 is returned and the
  // buffer is not touched here.
  HmmSynthesisState* hmm_state = BufferedStateToDeliver<HmmSynthesisState>(
      state, "Not a state of an HMM voice");
  if (hmm_state == nullptr) return 0;
  return HmmSynthesizerImp<Traits>::BufferedFrame(hmm_state, buffer, capacity);
}

// The member definitions are in this source file and the header declares these instantiations
// extern, so a further storage kind needs its own line here or its users will not link.
template class SpecializedHmmVoice<StandardHmmVoiceTraits>;
template class SpecializedHmmVoice<BinaryHmmVoiceTraits>;
// Instantiated for code that builds these kinds directly, as they are not registered above.
template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
