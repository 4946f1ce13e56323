// The hand-off of interleaved 16-bit audio between the synthesis service's
// worker thread (the only writer) and the platform's audio thread (the only
// reader), together with the utterances' completion callbacks.
//
// A completion callback is attached with the number of frames then buffered
// and runs on the audio thread once reads have taken that many frames: that
// is when the end of its utterance's audio has been handed to the output.
// Callbacks that fall due in the same read run in the order they were
// attached, so utterances complete in the order they were spoken.
//
// The output takes whole buffers from the ring. When the writer has nothing
// more to say for now it marks the end of its data (MarkEndOfData); from then
// on ReadOutput also takes a last part-buffer (padding the rest of the output
// with silence), so the tail of an utterance and its completion never wait
// for the next utterance. The next Write lifts the mark.
//
// Delivery: the callbacks that a read makes due run on the reading thread
// after the ring's lock has been released, but under the ring's delivery
// lock, which TakeCallbacks and PendingCallbacks take too. So a callback that
// a read has taken out of the ring has run to its end before TakeCallbacks
// hands the later ones to another thread (utterances end in the order they
// were spoken, whichever thread ends them), and PendingCallbacks still counts
// it while it runs.
//
// Lock order: whoever holds the service's mutex may take the delivery lock
// and the ring's lock (Clear and TakeCallbacks run so), the delivery lock
// before the ring's; the ring never takes another lock while holding its
// own. Completion callbacks run without the ring's lock, so they may call
// Write, AddCallback, MarkEndOfData and the level queries, but not the
// operations that take the delivery lock (Read, ReadOutput, TakeCallbacks,
// PendingCallbacks).
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_RING_BUFFER_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_RING_BUFFER_H_

#include <memory>
#include <mutex>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/threading.h"

namespace zovoru_client_synthesis_service {

class AudioRingBuffer {
 public:
  // Takes ownership of `mutex`. Holds `frame_capacity` frames of `channels`
  // samples each (both at least 1). Starts empty, with no callbacks.
  AudioRingBuffer(Mutex* mutex, int32 frame_capacity, int32 channels);
  AudioRingBuffer(const AudioRingBuffer&) = delete;
  AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;
  // Releases callbacks still pending without running them.
  ~AudioRingBuffer();

  // Drops the buffered audio and lifts the end-of-data mark. The callbacks
  // stay attached, but the dropped audio counts as played: every pending
  // callback runs at the next Read or ReadOutput.
  void Clear();

  // Appends `frames` frames (frames × channels samples). False, with nothing
  // written, when they do not fit. A write of 0 frames changes nothing.
  // Lifts the end-of-data mark.
  bool Write(const int16* samples, int32 frames);

  // Takes exactly `frames` frames into `destination`; false, with nothing
  // taken and no callback counted down, when fewer are buffered. Runs the
  // callbacks that the read makes due (a read of 0 frames only runs those
  // already due).
  bool Read(int16* destination, int32 frames);

  // Fills one output buffer of `frames` frames: a whole buffer when that many
  // frames are buffered, else every buffered frame when the end of data is
  // marked, else nothing. The rest of `destination` is set to silence.
  // Returns the number of frames taken from the ring. Runs the callbacks that
  // are due, as Read does.
  int32 ReadOutput(int16* destination, int32 frames);

  // Detaches every pending callback without running it and appends it to
  // *out, oldest first: the caller runs (or deletes) them. For utterances
  // whose audio was dropped, whose end need not wait for the output. Waits
  // for the callbacks that a read is running.
  void TakeCallbacks(std::vector<Runnable*>* out);

  // The place of one attached callback in the ring. A writer that must be
  // able to attach a callback when no memory is left makes its place ahead
  // of time, where a want of memory can still be answered.
  struct CallbackPlace {
    Runnable* runnable = nullptr;
    int64 countdown = 0;  // Frames still to be read before it runs.
    CallbackPlace* next = nullptr;
  };

  // Attaches `runnable` (null attaches nothing) to run once every frame
  // buffered now has been read. The ring owns it until it runs; the runnable
  // is expected to delete itself at the end of Run. Throws std::bad_alloc,
  // the runnable still the caller's, when no memory is to be had for its
  // place in the ring.
  void AddCallback(Runnable* runnable);
  // The same in a place made before (not null), which the ring takes: takes
  // no memory and throws nothing. A null `runnable` attaches nothing and
  // frees the place.
  void AddCallback(Runnable* runnable,
                   std::unique_ptr<CallbackPlace> place) noexcept;

  // Marks that no further samples follow for now, so that the output takes
  // the last part-buffer. The next Write or Clear lifts the mark.
  void MarkEndOfData();
  bool end_of_data();

  int32 BufferedFrames();
  int32 FreeFrames();
  int32 channels() const { return channels_; }
  // Callbacks attached and not yet run to their end (waits for those that a
  // read is running).
  int32 PendingCallbacks();

 private:
  using RingCallback = CallbackPlace;

  // Under mutex_.
  int64 BufferedSamplesLocked() const;
  int64 FreeSamplesLocked() const;
  // Copies `n` samples out, advances the read index, and counts their frames
  // down on every callback; the due callbacks move to `*due` (most recently
  // attached first).
  void TakeLocked(int16* destination, int64 n, RingCallback** due);
  void CountDownLocked(int64 frames, RingCallback** due);
  // Runs the callbacks of a list taken out of the ring, oldest first, and
  // frees the records.
  static void RunCallbacks(RingCallback* due);

  Mutex* const mutex_;
  // Held while due callbacks are taken out of the ring and run, and by
  // whoever takes or counts the pending ones. Taken before mutex_.
  std::mutex delivery_mutex_;
  int16* buffer_;
  RingCallback* callbacks_;  // Most recently attached first.
  const int32 capacity_;     // Samples.
  const int32 channels_;
  int32 read_index_;  // -1 when empty.
  int32 write_index_;
  bool end_of_data_;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_RING_BUFFER_H_
