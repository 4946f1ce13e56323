// The base of the stages that take an utterance, change it and hand it on.
//
// A stage supplies how it finds its resources and how it changes one
// utterance:
//
//   class Normalize : public UtteranceUpdatingStream {
//    public:
//     using UtteranceUpdatingStream::Init;
//     Res Init(const ResourceReferenceParams& refs) override;  // resources
//     bool UpdateUtterance(Utterance* utterance) override;     // in place
//   };
//   REGISTER_CLASS(Normalize);
//
// The base checks that the stage's parameters carry resource references,
// keeps a copy of the session parameters in session_params_, and updates a
// copy of each upstream utterance, so that records already handed on never
// change. Utterances marked for playback (playback_data_util.h) pass
// unchanged, and so do utterances that carry a streaming state (chunks of a
// streaming stage, utterance_streaming_stream.h) unless the stage sets
// kProcessStreamedUtterances.
//
// List mode: a stage that sets kProcessAsList (one utterance per refill) or
// kProcessWholeStream (every utterance up to the upstream's end) in its
// constructor is given the gathered utterances through UpdateUtterances and
// the base hands the result out one per read. Utterances marked for
// playback keep their places in the list and are never given to the hook:
// it updates each run of the other utterances between them as one list.
//
// The typed read hands on, with each utterance it updates, what its input
// object carries beside the record (utterance_marks.h); list mode hands on
// the bare utterances. The update runs within the budget of work of the
// piece of text that the utterance belongs to (text_work_marks.h), opened
// from its marks, and the work spent goes on in the marks of the updated
// utterance. An update that fails once the piece has spent its budget (the
// operation that spent it wrote the piece's one record) hands the
// utterance on as it came: the stages behind leave out what is not ready
// for them, and the next piece has a budget of its own. An update that
// would pass the piece's memory bound (RunWithinPieceMemory) stops with the
// piece's one record, its budget spent, and the piece says nothing: it is
// not handed on (the read goes on with the next utterance), unless the
// stage gives it a form that says nothing (LeaveOutRefused), and so are the
// piece's later utterances.
//
// A stream is read by one thread at a time and takes no lock.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_UPDATING_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_UPDATING_STREAM_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

// True when the utterance carries a streaming state other than
// INVALID_STREAMING_STATE, i.e. it is a chunk of a streaming stage or was
// passed on by one.
bool HasStreamingState(const Utterance& utterance);

class UtteranceUpdatingStream : public ProtoInputStream<Utterance, Utterance> {
 public:
  // Bits of processing_flags_.
  // List mode; one refill gathers every utterance up to the upstream's end.
  static constexpr uint32 kProcessWholeStream = 1;
  // List mode; one refill gathers one utterance.
  static constexpr uint32 kProcessAsList = 2;
  // Also update utterances that carry a streaming state.
  static constexpr uint32 kProcessStreamedUtterances = 4;

  UtteranceUpdatingStream();
  ~UtteranceUpdatingStream() override;

  // Fails with TTS_INITIALIZATION_ERROR when the parameters carry no
  // ResourceReferenceParams (nothing changes then); otherwise copies their
  // SessionParams (defaults when absent) into session_params_ and returns
  // the status of the stage's Init with the references.
  Res Init(const vrella::Params& params) override;

  // Per-utterance mode: the typed read (one upstream utterance, updated by
  // UpdateProto). List mode: the next utterance of the output buffer,
  // refilled through the upstream and UpdateUtterances when empty.
  Res Read(std::shared_ptr<const vrella::Object>* object) override;

  // A copy of `in`, updated by UpdateUtterance unless the streaming rule
  // lets it pass; null when UpdateUtterance fails.
  std::unique_ptr<Utterance> UpdateProto(const Utterance& in) override;

  // The stage's set-up from its resource references: it looks up its
  // resources through resource_manager(). Its status is that of Init.
  virtual Res Init(const ResourceReferenceParams& refs) = 0;

  // Changes the utterance in place; false on failure (after the stage's own
  // ERROR record). The base ends the process: a per-utterance stage must
  // override it.
  virtual bool UpdateUtterance(Utterance* utterance);

  // Gives the utterance of a piece that the update refused (its memory
  // bound), as it came to the stage, a form that says nothing in the stages
  // behind; true when it did. False (the default): the utterance is left
  // out, not handed on.
  virtual bool LeaveOutRefused(Utterance* utterance);

  // List mode: may change the utterances, their number and their order,
  // leaving an utterance in every entry; the stream hands out what the
  // vector holds afterwards, in order. False on failure. Called with one run
  // of utterances not marked for playback at a time. The base ends the
  // process: a list-mode stage must override it.
  virtual bool UpdateUtterances(
      std::vector<std::unique_ptr<Utterance>>* utterances);

 protected:
  // True once, after UpdateProto left out the utterance it was given (the
  // record it returned is not to be handed on); a stage that publishes
  // utterances in its own Read asks after each.
  bool TakeLeftOut();

  uint32 processing_flags_ = 0;
  SessionParams session_params_;
  // The stage's part in the budgets of the pieces it updates.
  PieceTextWork text_work_;
  // List mode: updated utterances waiting to be handed out, and the position
  // of the next one. Entries before the head are already handed out.
  std::vector<std::unique_ptr<Utterance>> output_buffer_;
  size_t output_buffer_head_ = 0;

 private:
  // The marks of the utterance that UpdateProto just updated, with the
  // piece's budget as the update left it.
  std::shared_ptr<const google::protobuf::Message> BesideAfter(
      std::shared_ptr<const google::protobuf::Message> beside) override;

  // Fills the empty output buffer: reads one utterance (or, in whole-stream
  // mode, every utterance up to the end) and runs UpdateUtterances. On
  // failure the buffer is emptied again, so that utterances that were never
  // updated are not handed on afterwards.
  Res ProcessUtterances();
  void ClearOutputBuffer();

  // Set by UpdateProto when it worked within a piece's budget: the marks to
  // hand on.
  bool has_next_marks_ = false;
  UtteranceMarks next_marks_;
  // Set by UpdateProto when the utterance it was given is left out.
  bool left_out_ = false;
  // The number of the piece last refused by its memory bound here (0:
  // none), whose later utterances are left out as well.
  uint64_t refused_piece_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_UPDATING_STREAM_H_
