#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"

#include <string>
#include <utility>

#include "util/coding/kept_mapped_file.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/fst/fst_properties.h"
#include "zovoru/tts/engine/i18n/hangeul_graphemes.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru {
namespace tts {

namespace {

using fst::StdArc;
using Weight = StdArc::Weight;
using StateId = StdArc::StateId;

constexpr float kG2pDelta = 1.0f / 1024.0f;

// A queue discipline that hands every call on to another and charges the
// budget of work current on the thread with each state the search takes
// and the arcs it relaxes there: 1 + the state's arcs (expanding the
// delayed composition's state, which the search does next anyway). Once
// the budget is spent the queue is empty to the search, which ends.
class ChargingQueue : public fst::QueueBase<StateId> {
 public:
  ChargingQueue(fst::QueueBase<StateId>* queue, const fst::StdFst& fst,
                TextWorkScope* work)
      : fst::QueueBase<StateId>(queue->Type()),
        queue_(queue),
        fst_(fst),
        work_(work) {}

  StateId Head() const override { return queue_->Head(); }
  void Enqueue(StateId s) override { queue_->Enqueue(s); }
  void Dequeue() override {
    const StateId s = queue_->Head();
    queue_->Dequeue();
    if (!work_->Charge(1 + static_cast<int64_t>(fst_.NumArcs(s)))) {
      spent_ = true;
    }
  }
  void Update(StateId s) override { queue_->Update(s); }
  bool Empty() const override { return spent_ || queue_->Empty(); }
  void Clear() override { queue_->Clear(); }

 private:
  fst::QueueBase<StateId>* const queue_;
  const fst::StdFst& fst_;
  TextWorkScope* const work_;
  bool spent_ = false;
};

// `fst` as a const FST made from it sees it: its own states, arcs and
// symbols, with the properties that such a copy takes computed by
// nlp_fst::ComputeFstProperties, a search that frees all it took when an
// allocation is refused on the way (a load past its bound). Made from `fst`
// itself, the copy would compute those that `fst` does not know (a
// compact model's header may leave them unknown) with OpenFst's search,
// which loses its tables on such a refusal. Without a start state the
// search's properties stay unknown, and the copy computes them as before
// (there is nothing to search).
class PropertiesComputedFst : public fst::StdFst {
 public:
  explicit PropertiesComputedFst(const fst::StdFst& fst)
      : fst_(fst), properties_(fst.Properties(fst::kCopyProperties, false)) {
    // What the copy would compute: the properties it takes that `fst` does
    // not know (none when its header knows them all).
    if ((fst::internal::KnownProperties(properties_) & fst::kCopyProperties) ==
        fst::kCopyProperties) {
      return;
    }
    uint64 known = 0;
    const uint64 computed =
        nlp_fst::ComputeFstProperties(fst, fst::kCopyProperties, &known);
    properties_ = (computed & known) | (properties_ & ~known);
  }

  StateId Start() const override { return fst_.Start(); }
  Weight Final(StateId s) const override { return fst_.Final(s); }
  size_t NumArcs(StateId s) const override { return fst_.NumArcs(s); }
  size_t NumInputEpsilons(StateId s) const override {
    return fst_.NumInputEpsilons(s);
  }
  size_t NumOutputEpsilons(StateId s) const override {
    return fst_.NumOutputEpsilons(s);
  }
  uint64 Properties(uint64 mask, bool /*test*/) const override {
    return properties_ & mask;
  }
  const std::string& Type() const override { return fst_.Type(); }
  PropertiesComputedFst* Copy(bool /*safe*/) const override {
    return new PropertiesComputedFst(*this);
  }
  const fst::SymbolTable* InputSymbols() const override {
    return fst_.InputSymbols();
  }
  const fst::SymbolTable* OutputSymbols() const override {
    return fst_.OutputSymbols();
  }
  void InitStateIterator(fst::StateIteratorData<StdArc>* data) const override {
    fst_.InitStateIterator(data);
  }
  void InitArcIterator(StateId s,
                       fst::ArcIteratorData<StdArc>* data) const override {
    fst_.InitArcIterator(s, data);
  }

 private:
  PropertiesComputedFst(const PropertiesComputedFst& other) = default;

  const fst::StdFst& fst_;
  uint64 properties_ = 0;
};

}  // namespace

FstG2pDecoder::FstG2pDecoder(const std::string& locale)
    : korean_(locale == "ko-KR") {}

bool FstG2pDecoder::Load(FileResource* file) {
  // The host's in-memory file table keeps its bytes for the whole process,
  // so a model stored as a const FST (what the trainer writes) is used where
  // it lies there; from any other resource it is read into memory of its
  // own.
  const bool bytes_outlive_fst =
      dynamic_cast<VeskMemoryFileResource*>(file) != nullptr;
  // Arcs that read no grapheme are the only ones that can form cycles once
  // the spelling is composed in; such a cycle of negative total cost on a
  // successful path would give a decode no best path. A copy is checked
  // whole for one here; a model used in place is not walked (loading
  // touches only its header), and its decodes are bounded searches that
  // fail on such a cycle.
  const std::string path = file->path();
  path_ = path;
  std::unique_ptr<const fst::StdFst> read(
      ReadFstInPlace(file, bytes_outlive_fst));
  if (read == nullptr) {
    LOG(ERROR) << "FST not loaded from file! (G2P model \"" << path << "\")";
    return false;
  }
  const bool in_place = read->Type() == InPlaceConstFst::kType;
  // Any other kind (lazy compact types among them) is copied into a const
  // FST once, which concurrent decodes can share. The compact look-ahead
  // types hold the plain labels too (they renumber a side only for a
  // composition).
  if (in_place ||
      dynamic_cast<const fst::StdConstFst*>(read.get()) != nullptr) {
    transducer_ = std::move(read);
  } else {
    // OpenFst's copy allocates each of the const FST's two arrays before
    // the object that owns it, and would lose the array to a refusal in
    // between. So the copy is made with refusals suspended, the arrays'
    // bytes asked of the load's bound first; a copy that took the load past
    // its bound on the way (the source's cache of the states it expands
    // counts too) is freed, and the load refused, once it is made.
    const PropertiesComputedFst source(*read);
    int64_t states = 0;
    int64_t arcs = 0;
    for (fst::StateIterator<fst::StdFst> it(source); !it.Done(); it.Next()) {
      ++states;
      arcs += static_cast<int64_t>(source.NumArcs(it.Value()));
    }
    const int64_t room =
        states * kConstFstStateBytes + arcs * kConstFstArcBytes +
        2 * (static_cast<int64_t>(fst::MappedFile::kArchAlignment) +
             util_coding::kMappedFileObjectBytes);
    RunWithoutRefusals([&] { transducer_.reset(new fst::StdConstFst(source)); },
                       [&] { transducer_.reset(); }, room);
  }
  graphemes_ = transducer_->InputSymbols();
  phonemes_ = transducer_->OutputSymbols();
  if (graphemes_ == nullptr) {
    LOG(ERROR) << "FST does not contain grapheme symbols! (G2P model \"" << path
               << "\")";
    return false;
  }
  if (phonemes_ == nullptr) {
    LOG(ERROR) << "FST does not contain phoneme symbols! (G2P model \"" << path
               << "\")";
    return false;
  }
  if (in_place) return true;
  const nlp_fst::NegativeCostCheck check = nlp_fst::CheckNegativeCostCycles(
      *transducer_, nlp_fst::CycleArcs::kInputEpsilons,
      nlp_fst::CycleStates::kSuccessful);
  if (check.outcome != nlp_fst::NegativeCostCheck::kNone) {
    if (check.outcome == nlp_fst::NegativeCostCheck::kFound) {
      LOG(ERROR) << "G2P FST \"" << path
                 << "\" can give no best path: " << check.Message();
    } else {
      LOG(ERROR) << "G2P FST \"" << path
                 << "\" could not be checked: " << check.Message();
    }
    transducer_.reset();
    graphemes_ = nullptr;
    phonemes_ = nullptr;
    return false;
  }
  return true;
}

bool FstG2pDecoder::BuildInputAcceptor(const std::string& spelling,
                                       bool skip_unknown,
                                       fst::StdMutableFst* acceptor) const {
  if (graphemes_ == nullptr) {
    LOG(ERROR) << "No grapheme symbols: the G2P FST is not loaded";
    return false;
  }
  std::string text = spelling;
  if (korean_) {
    HangeulGraphemes graphemes(/*use_symbol_labels=*/false, nullptr, "");
    std::string jamo;
    if (!HangeulToLabels(graphemes, spelling, &jamo)) {
      LOG(ERROR) << "Failed to decompose Hangeul \"" << spelling
                 << "\" into Jamo!";
      return false;
    }
    text = jamo;
  }
  std::vector<int64> labels;
  for (const std::string& character : SplitUtf8Characters(text)) {
    const int64 label = graphemes_->Find(character);
    if (label < 0) {
      if (!skip_unknown) {
        LOG(ERROR) << "spelling \"" << text << "\": Symbol \"" << character
                   << "\" has negative ID (invalid) !";
        return false;
      }
      continue;
    }
    labels.push_back(label);
  }
  acceptor->DeleteStates();
  for (size_t i = 0; i <= labels.size(); ++i) acceptor->AddState();
  acceptor->SetStart(0);
  acceptor->SetFinal(static_cast<StateId>(labels.size()), Weight::One());
  for (size_t i = 0; i < labels.size(); ++i) {
    acceptor->AddArc(static_cast<StateId>(i),
                     StdArc(labels[i], labels[i], Weight::One(),
                            static_cast<StateId>(i + 1)));
  }
  return true;
}

std::string FstG2pDecoder::SpentWhat() const {
  return "Decoding with the G2P model \"" + path_ + "\"";
}

bool FstG2pDecoder::Decode(const std::string& spelling, bool skip_unknown,
                           const fst::StdFst* grammar,
                           std::vector<std::string>* phonemes) const {
  if (transducer_ == nullptr || phonemes_ == nullptr) {
    LOG(ERROR) << "Decoding with a G2P FST that is not loaded";
    return false;
  }
  fst::StdVectorFst acceptor;
  if (!BuildInputAcceptor(spelling, skip_unknown, &acceptor)) {
    LOG(ERROR) << "Failed to construct input acceptor for \"" << spelling
               << "\"";
    return false;
  }
  acceptor.SetInputSymbols(graphemes_);
  acceptor.SetOutputSymbols(graphemes_);

  // Delayed compositions: only what the search visits is expanded.
  std::unique_ptr<fst::StdFst> composed(
      new fst::StdComposeFst(acceptor, *transducer_));
  if (grammar != nullptr) {
    std::unique_ptr<fst::StdFst> restricted(
        new fst::StdComposeFst(*composed, *grammar));
    composed = std::move(restricted);
  }

  // The search charges the piece's budget (or, called on its own, a fresh
  // one) with the states it takes and the arcs it relaxes: a decode costs
  // what it visits, and every decode of a piece shares one budget.
  TextWorkScope work;
  // Every decode's work is charged under the model's name.
  TextWorkSpender spender(SpentWhat());
  if (work.Spent()) {
    // Spent by an earlier step of the piece, whose record is written.
    work.budget()->ReportSpent(SpentWhat(), spelling);
    return false;
  }
  fst::StdVectorFst path;
  std::vector<Weight> distance;
  using Queue = fst::NaturalShortestFirstQueue<StateId, Weight>;
  Queue shortest_first(distance);
  ChargingQueue queue(&shortest_first, *composed, &work);
  std::string error;
  const bool searched =
      nlp_fst::BestPathWithQueue(*composed, &queue, &distance,
                                 /*first_path=*/true, kG2pDelta, &path, &error);
  // A state of a model used in place that failed its checks (recorded when
  // the search reached it) had no arcs: the path is not the model's.
  if (transducer_->Properties(fst::kError, false)) {
    LOG(ERROR) << "The G2P FST is damaged; no phonemes for \"" << spelling
               << "\"";
    return false;
  }
  if (work.Spent()) {
    work.budget()->ReportSpent(SpentWhat(), spelling);
    return false;
  }
  if (!searched) {
    LOG(ERROR) << "No phonemes for \"" << spelling << "\": " << error;
    return false;
  }

  fst::Project(&path, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&path, /*connect=*/true, Weight::Zero(), fst::kNoStateId,
                 kG2pDelta);
  fst::TopSort(&path);

  for (fst::StateIterator<fst::StdVectorFst> states(path); !states.Done();
       states.Next()) {
    for (fst::ArcIterator<fst::StdVectorFst> arcs(path, states.Value());
         !arcs.Done(); arcs.Next()) {
      const int64 label = arcs.Value().olabel;
      const std::string symbol = phonemes_->Find(label);
      if (symbol.empty()) {
        LOG(ERROR) << "Arc \"" << label
                   << "\" has no corresponding output symbol";
        return false;
      }
      phonemes->push_back(symbol);
    }
  }
  return true;
}

bool FstG2p::Load(FileResource* file, const Phonology& phonology) {
  decoder_.reset(new FstG2pDecoder(phonology.locale()));
  if (!decoder_->Load(file)) return false;
  std::string error;
  if (!BuildPhonotacticGrammar(phonology, *decoder_->phoneme_symbols(),
                               &grammar_, &error)) {
    // The clusters are the phonology's: its file is named first.
    LOG(ERROR) << "Failed to compile phonotactic grammar! The phonology "
               << (phonology.source_path().empty()
                       ? phonology.locale()
                       : "\"" + phonology.source_path() + "\" (" +
                             phonology.locale() + ")")
               << " of the G2P model \"" << file->path()
               << "\" is refused: " << error;
    return false;
  }
  return true;
}

bool FstG2p::Generate(const std::string& spelling,
                      std::vector<std::string>* phonemes) const {
  phonemes->clear();
  if (decoder_ == nullptr) {
    LOG(ERROR) << "Tried to generate with a G2P model that was never loaded";
    return false;
  }
  return decoder_->Decode(spelling, /*skip_unknown=*/true, &grammar_, phonemes);
}

}  // namespace tts
}  // namespace zovoru
