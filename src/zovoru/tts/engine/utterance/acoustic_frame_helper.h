// A view of the acoustic frames of one parametric-synthesis output of an
// utterance (`parametric_synthesis_data.output(output_index).frame`).
//
//   AcousticFrameHelper frames(&utterance, 0);   // writable
//   frames.AddFrame(spec_index)->mutable_vocoder_param()->set_log_f0(4.5f);
//   AcousticFrameHelper reader(utterance, 0);    // read-only
//
// The view owns nothing: the utterance must outlive it and its output list
// must not change while it is in use. The output must exist before the view
// is built (the view never creates one); an output index outside the list,
// negative ones included, a null utterance and a frame index outside the
// frame list end the process.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_ACOUSTIC_FRAME_HELPER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_ACOUSTIC_FRAME_HELPER_H_

#include "base/integral_types.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class AcousticFrameHelper {
 public:
  typedef ParametricSynthesisOutput::AcousticFrame Frame;
  typedef ParametricSynthesisOutput::AcousticFrame::VocoderParam VocoderParam;
  typedef google::protobuf::RepeatedPtrField<Frame> Frames;

  AcousticFrameHelper(const Utterance& utterance, int32 output_index);
  AcousticFrameHelper(Utterance* utterance, int32 output_index);

  int32 output_index() const { return output_index_; }
  const Frames& frames() const { return *frames_; }
  Frames* mutable_frames() const;
  const Frame& frame(int i) const { return frames_->Get(i); }
  Frame* mutable_frame(int i) const;
  const VocoderParam& vocoder_param(int i) const {
    return frame(i).vocoder_param();
  }
  VocoderParam* mutable_vocoder_param(int i) const;
  int num_frames() const { return frames_->size(); }
  bool Empty() const { return frames_->empty(); }

  // Reserves room for `count` frames in total.
  void Reserve(int count);
  // Appends a frame whose `own_index` is its position; the second form also
  // sets its `parent` (the unit the frame belongs to).
  Frame* AddFrame();
  Frame* AddFrame(int32 parent);
  // Appends `count` frames (none for count <= 0).
  void AddFrames(int count);

 private:
  int32 output_index_;
  ParametricSynthesisOutput* mutable_output_ = nullptr;
  const ParametricSynthesisOutput* output_ = nullptr;
  Frames* mutable_frames_ = nullptr;
  const Frames* frames_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_ACOUSTIC_FRAME_HELPER_H_
