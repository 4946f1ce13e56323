/*
 * A ring of interleaved 16-bit samples with callbacks that become due once the audio buffered at
 * their attachment has been read. Writes and reads move the indices under mutex_; reads also count
 * the callbacks down and collect the due ones, then run them after releasing mutex_.
 * delivery_mutex_ stays held while they run, which keeps deliveries whole and in order, and where
 * both locks are needed it is taken first. A read_index_ of -1 means an empty ring, so equal
 * indices can mean a full one.
 */
#include "zovoru/client/synthesis_service/audio_ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/logging.h"

namespace zovoru_client_synthesis_service {

AudioRingBuffer::AudioRingBuffer(Mutex* mutex, int32 frame_capacity,
                                 int32 channels)
    : mutex_(CHECK_NOTNULL(mutex)),
      buffer_(nullptr),
      callbacks_(nullptr),
      capacity_(
          static_cast<int32>(static_cast<int64>(frame_capacity) * channels)),
      channels_(channels),
      read_index_(-1),
      write_index_(0),
      end_of_data_(false) {
  // capacity_ counts samples, so the product has to fit an int32; it is formed in 64 bits to be
  // testable. 2^30 frames of 2 channels, for example, exceed the limit by one.
  CHECK(frame_capacity >= 1 && channels >= 1 &&
        static_cast<int64>(frame_capacity) * channels <=
            std::numeric_limits<int32>::max())
      << "ring of " << frame_capacity << " frames of " << channels
      << " channels";
  try {
    buffer_ = new int16[capacity_];
  } catch (...) {
    // The ring owns the mutex from here on, even when it is never made.
    delete mutex_;
    throw;
  }
  Clear();
}

AudioRingBuffer::~AudioRingBuffer() {
  while (callbacks_ != nullptr) {
    RingCallback* record = callbacks_;
    callbacks_ = record->next;
    // Callbacks still attached are deleted without being run. A runnable deletes itself only in
    // Run, so the ring has to do it here.
    delete record->runnable;
    delete record;
  }
  delete[] buffer_;
  delete mutex_;
}

int64 AudioRingBuffer::BufferedSamplesLocked() const {
  if (read_index_ == -1) return 0;
  int64 n = static_cast<int64>(write_index_) - read_index_;
  // Equal indices in a ring that is not empty mean full, hence <= here. With a capacity of 8,
  // reading at 6 and writing at 2, -4 + 8 = 4 samples are buffered.
  if (n <= 0) n += capacity_;
  return n;
}

int64 AudioRingBuffer::FreeSamplesLocked() const {
  if (read_index_ == -1) return capacity_;
  int64 n = static_cast<int64>(read_index_) - write_index_;
  // A difference of 0 means full here, so nothing is added and no sample is free.
  if (n < 0) n += capacity_;
  return n;
}

void AudioRingBuffer::Clear() {
  MutexLock lock(mutex_);
  // The dropped audio will never be read: count it as played, so that the
  // callbacks waiting behind it are not left to wait for later utterances.
  const int64 dropped_frames = BufferedSamplesLocked() / channels_;
  for (RingCallback* record = callbacks_; record != nullptr;
       record = record->next) {
    // No countdown exceeds the frames buffered now, so all of them drop to zero or below, and the
    // callbacks run at the next successful read rather than here.
    record->countdown -= dropped_frames;
  }
  read_index_ = -1;
  write_index_ = 0;
  end_of_data_ = false;
}

bool AudioRingBuffer::Write(const int16* samples, int32 frames) {
  if (frames < 0) return false;
  const int64 n = static_cast<int64>(frames) * channels_;
  MutexLock lock(mutex_);
  // A write is taken whole or not at all.
  if (n > FreeSamplesLocked()) return false;
  // Even a write of no frames withdraws an earlier end mark.
  end_of_data_ = false;
  // Going on with no samples would set read_index_ to write_index_ in an empty ring and make it
  // look full.
  if (n == 0) return true;
  if (read_index_ == -1) read_index_ = write_index_;
  // The copy may wrap: with a capacity of 8, writing 4 samples at 6 puts two at 6 and 7, two at 0
  // and 1, and leaves the index at 2.
  const int64 first = std::min<int64>(n, capacity_ - write_index_);
  memcpy(buffer_ + write_index_, samples, first * sizeof(int16));
  memcpy(buffer_, samples + first, (n - first) * sizeof(int16));
  write_index_ = static_cast<int32>((write_index_ + n) % capacity_);
  return true;
}

// The caller holds mutex_ and has made sure that n samples are buffered. With n at 0 the countdown
// still runs, which collects callbacks that are already due.
void AudioRingBuffer::TakeLocked(int16* destination, int64 n,
                                 RingCallback** due) {
  if (n > 0) {
    const int64 first = std::min<int64>(n, capacity_ - read_index_);
    memcpy(destination, buffer_ + read_index_, first * sizeof(int16));
    memcpy(destination + first, buffer_, (n - first) * sizeof(int16));
    read_index_ = static_cast<int32>((read_index_ + n) % capacity_);
    // Indices that meet after a read mean an empty ring; after a write they mean a full one.
    if (read_index_ == write_index_) read_index_ = -1;
  }
  CountDownLocked(n / channels_, due);
}

void AudioRingBuffer::CountDownLocked(int64 frames, RingCallback** due) {
  // link points at the pointer that leads to the current record, so the head of the list is
  // unlinked like any other record. The due list keeps the order of callbacks_, newest first.
  RingCallback** link = &callbacks_;
  RingCallback** due_tail = due;
  while (*link != nullptr) {
    RingCallback* record = *link;
    record->countdown -= frames;
    if (record->countdown <= 0) {
      *link = record->next;
      record->next = nullptr;
      *due_tail = record;
      due_tail = &record->next;
    } else {
      link = &record->next;
    }
  }
}

// Called with delivery_mutex_ held and mutex_ free. A callback may therefore write to the ring or
// attach another callback, but must not call Read, ReadOutput, TakeCallbacks or PendingCallbacks,
// which would wait for the lock its own thread holds.
void AudioRingBuffer::RunCallbacks(RingCallback* due) {
  // The list holds the most recently attached first; utterances complete in
  // the order they were attached, so run it backwards.
  RingCallback* oldest_first = nullptr;
  while (due != nullptr) {
    RingCallback* record = due;
    due = record->next;
    record->next = oldest_first;
    oldest_first = record;
  }
  due = oldest_first;
  while (due != nullptr) {
    RingCallback* record = due;
    due = record->next;
    // The runnable deletes itself at the end of Run.
    record->runnable->Run();
    delete record;
  }
}

bool AudioRingBuffer::Read(int16* destination, int32 frames) {
  if (frames < 0) return false;
  const int64 n = static_cast<int64>(frames) * channels_;
  RingCallback* due = nullptr;
  std::lock_guard<std::mutex> delivery(delivery_mutex_);
  {
    MutexLock lock(mutex_);
    // A read that asks for too much changes neither the destination nor the countdowns.
    if (n > BufferedSamplesLocked()) return false;
    TakeLocked(destination, n, &due);
  }
  RunCallbacks(due);
  return true;
}

int32 AudioRingBuffer::ReadOutput(int16* destination, int32 frames) {
  if (frames < 0) frames = 0;
  const int64 wanted = static_cast<int64>(frames) * channels_;
  int64 n = 0;
  RingCallback* due = nullptr;
  std::lock_guard<std::mutex> delivery(delivery_mutex_);
  {
    MutexLock lock(mutex_);
    const int64 buffered = BufferedSamplesLocked();
    // Suppose 100 frames are wanted and 60 are buffered. After the end mark the 60 are delivered
    // with 40 of silence; without it n stays 0, the output is all silence, and the 60 wait for
    // more audio.
    if (buffered >= wanted) {
      n = wanted;
    } else if (end_of_data_) {
      n = buffered;
    }
    TakeLocked(destination, n, &due);
  }
  memset(destination + n, 0, (wanted - n) * sizeof(int16));
  RunCallbacks(due);
  return static_cast<int32>(n / channels_);
}

void AudioRingBuffer::AddCallback(Runnable* runnable) {
  if (runnable == nullptr) return;
  AddCallback(runnable, std::unique_ptr<CallbackPlace>(new CallbackPlace));
}

void AudioRingBuffer::AddCallback(
    Runnable* runnable, std::unique_ptr<CallbackPlace> place) noexcept {
  if (runnable == nullptr) return;
  // The record was allocated by the caller, so nothing here needs memory and the function can be
  // noexcept.
  RingCallback* record = place.release();
  record->runnable = runnable;
  MutexLock lock(mutex_);
  // Counted in frames, as reads count it down.
  record->countdown = BufferedSamplesLocked() / channels_;
  record->next = callbacks_;
  callbacks_ = record;
}

void AudioRingBuffer::TakeCallbacks(std::vector<Runnable*>* out) {
  RingCallback* records;
  // Waits for a delivery in progress, so on return no callback of this ring is still running from
  // an earlier read.
  std::lock_guard<std::mutex> delivery(delivery_mutex_);
  {
    MutexLock lock(mutex_);
    records = callbacks_;
    callbacks_ = nullptr;
  }
  // Most recently attached first: reversed into the order of attachment.
  const size_t first = out->size();
  while (records != nullptr) {
    RingCallback* record = records;
    records = record->next;
    // Ownership of the runnable passes to the caller; only the record is deleted.
    out->push_back(record->runnable);
    delete record;
  }
  // Entries that were in the vector before the call keep their places.
  std::reverse(out->begin() + first, out->end());
}

void AudioRingBuffer::MarkEndOfData() {
  MutexLock lock(mutex_);
  // The mark holds until the next accepted Write or Clear; it lets ReadOutput hand out a last,
  // incomplete buffer.
  end_of_data_ = true;
}

bool AudioRingBuffer::end_of_data() {
  MutexLock lock(mutex_);
  return end_of_data_;
}

int32 AudioRingBuffer::BufferedFrames() {
  MutexLock lock(mutex_);
  return static_cast<int32>(BufferedSamplesLocked() / channels_);
}

int32 AudioRingBuffer::FreeFrames() {
  MutexLock lock(mutex_);
  return static_cast<int32>(FreeSamplesLocked() / channels_);
}

int32 AudioRingBuffer::PendingCallbacks() {
  // Due callbacks leave the list before they run, so without this lock the count could miss ones
  // that are still running.
  std::lock_guard<std::mutex> delivery(delivery_mutex_);
  MutexLock lock(mutex_);
  int32 count = 0;
  for (RingCallback* record = callbacks_; record != nullptr;
       record = record->next) {
    ++count;
  }
  return count;
}

}  // namespace zovoru_client_synthesis_service
