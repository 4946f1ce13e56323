/*
 * Opens one existing synthesis output of an utterance and reads or appends its frames through
 * stored pointers. Both constructors check the index before they take a pointer, and the writable
 * one also sets the mutable pointers. Writes go through mutable_frames(), which ends the process
 * for a view built from a const utterance.
 */
#include "zovoru/tts/engine/utterance/acoustic_frame_helper.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

// Ends the process unless 0 <= index < the number of outputs.
void CheckOutputIndex(int32 index, int num_outputs) {
  if (index < 0 || index >= num_outputs) {
    LOG(FATAL) << "output_index " << index << " out of range.";
  }
}

}  // namespace

AcousticFrameHelper::AcousticFrameHelper(const Utterance& utterance,
                                         int32 output_index)
    : output_index_(output_index) {
  const ParametricSynthesisData& data = utterance.parametric_synthesis_data();
  CheckOutputIndex(output_index, data.output_size());
  output_ = &data.output(output_index);
  frames_ = &output_->frame();
}

AcousticFrameHelper::AcousticFrameHelper(Utterance* utterance,
                                         int32 output_index)
    : output_index_(output_index) {
  if (utterance == nullptr) LOG(FATAL) << "utterance is NULL.";
  // The size is read through the const accessor, so the check itself does not create a missing
  // parametric_synthesis_data.
  CheckOutputIndex(output_index,
                   utterance->parametric_synthesis_data().output_size());
  mutable_output_ =
      utterance->mutable_parametric_synthesis_data()->mutable_output(
          output_index);
  // The read pointers name the same objects as the writable ones, so reads through this view see
  // its own writes.
  output_ = mutable_output_;
  mutable_frames_ = mutable_output_->mutable_frame();
  frames_ = mutable_frames_;
}

AcousticFrameHelper::Frames* AcousticFrameHelper::mutable_frames() const {
  CHECK(mutable_frames_ != nullptr) << "read-only acoustic frame view";
  return mutable_frames_;
}

AcousticFrameHelper::Frame* AcousticFrameHelper::mutable_frame(int i) const {
  return mutable_frames()->Mutable(i);
}

AcousticFrameHelper::VocoderParam* AcousticFrameHelper::mutable_vocoder_param(
    int i) const {
  return mutable_frame(i)->mutable_vocoder_param();
}

void AcousticFrameHelper::Reserve(int count) {
  mutable_frames()->Reserve(count);
}

AcousticFrameHelper::Frame* AcousticFrameHelper::AddFrame() {
  Frame* frame = mutable_frames()->Add();
  // The frame is already in the list, so its position is the size less one: the fourth frame gets
  // 3.
  frame->mutable_links()->set_own_index(mutable_frames_->size() - 1);
  return frame;
}

AcousticFrameHelper::Frame* AcousticFrameHelper::AddFrame(int32 parent) {
  Frame* frame = AddFrame();
  frame->mutable_links()->set_parent(parent);
  return frame;
}

void AcousticFrameHelper::AddFrames(int count) {
  // Reserve takes a total, so the current frames are added in, and a negative count adds nothing.
  // Because Reserve needs write access, a read-only view fails here even for a count of 0.
  Reserve(num_frames() + (count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) AddFrame();
}

}  // namespace tts
}  // namespace zovoru
