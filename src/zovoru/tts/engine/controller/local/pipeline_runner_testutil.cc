/*
 * Drives the runner tests without a synthesizer: the say elements of a sentence become queued
 * utterances, failures or blocking reads, and the events and reads that result are recorded for
 * the tests to check. The script stage pulls from its source only when its queue is empty, so one
 * input can yield no output or several. Blocked reads are counted in one process-wide state, which
 * lets a test wait until a read blocks before it cancels it from another thread. Each collector
 * and reader guards its own state with its own mutex.
 */
#include "zovoru/tts/engine/controller/local/pipeline_runner_testutil.h"

#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <utility>

#include "base/logging.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/tts/engine/utterance/streaming_info.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace testing_util {
namespace {

class ScopedLock {
 public:
  explicit ScopedLock(Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~ScopedLock() { mutex_->Unlock(); }

 private:
  Mutex* const mutex_;
};

typedef vrella::MessageObject<Utterance> UtteranceObject;

// The blocked "BLOCK" reads of every script stage.
struct BlockState {
  // Guards the counters and the cancel flag of each script stage, so that one condition variable
  // serves them all.
  Mutex mutex;
  CondVar changed;
  int blocked = 0;
  // Only grows during the process, while `blocked` falls again when a read ends; a test has to
  // compare it with an earlier value.
  int ended_by_cancel = 0;
};

// Created on first use and never deleted, so a stage still running at exit finds it intact.
BlockState* Blocks() {
  static auto* state = new BlockState;
  return state;
}

// Marks the end of a read in the pending queue: the read blocks.
std::shared_ptr<const vrella::Object> BlockMark() {
  // Recognized by its address, not its content, since a scripted utterance may be just as empty. A
  // null entry in the queue is the other mark and stands for a failing read.
  static auto* mark = new std::shared_ptr<const vrella::Object>(
      std::make_shared<const UtteranceObject>(new Utterance));
  return *mark;
}

}  // namespace

// Runs the script of each utterance (see the header), handing out the
// utterances it makes one per Read.
class TestScriptStream : public SingleSourceInputStream {
 public:
  Res Read(std::shared_ptr<const vrella::Object>* out) override {
    // A loop, because a script of nothing but NONE queues nothing and the next utterance has to be
    // fetched. A source result other than success, the end of the stream included, is passed on as
    // it came.
    while (pending_.empty()) {
      std::shared_ptr<const vrella::Object> object;
      const Res res = ReadSource(&object);
      if (res.code() != 0) return res;
      const auto* typed = dynamic_cast<const UtteranceObject*>(object.get());
      if (typed == nullptr) return Res(vrella::UNEXPECTED_INPUT, "");
      Queue(typed->proto());
    }
    std::shared_ptr<const vrella::Object> next = std::move(pending_.front());
    pending_.pop_front();
    if (next == nullptr) return Res(TTS_RUNTIME_ERROR, "scripted failure");
    if (next == BlockMark()) return Block();
    *out = std::move(next);
    return Res();
  }

  // Any thread: wakes a blocked read.
  Res Cancel() override {
    BlockState* blocks = Blocks();
    // The flag changes under the mutex that Block waits with, so the signal cannot fall between
    // its test of the flag and its wait. All blocked stages wake, but those whose own flag is
    // unset wait again.
    ScopedLock lock(&blocks->mutex);
    canceled_ = true;
    blocks->changed.SignalAll();
    return SingleSourceInputStream::Cancel();
  }

 private:
  void Queue(const Utterance& utterance) {
    // Without instructions there is nothing to run, and the utterance passes on as a copy.
    if (utterance.sentence().say_size() == 0) {
      pending_.push_back(
          std::make_shared<const UtteranceObject>(new Utterance(utterance)));
    }
    for (const Say& say : utterance.sentence().say()) {
      std::istringstream in(say.text());
      std::string op;
      in >> op;
      if (op == "NONE") continue;
      if (op == "FAIL") {
        pending_.push_back(nullptr);
        continue;
      }
      if (op == "BLOCK") {
        pending_.push_back(BlockMark());
        continue;
      }
      auto* made = new Utterance(utterance);
      if (op == "NOID") {
        made->clear_id();
      } else if (op == "E") {
        int64 id = 0, size = 0;
        in >> id >> size;
        made->set_id(id);
        std::string bytes(size, '\0');
        // Two bytes make a sample: "E 3 4" writes 300 and 301. With an odd size the last byte
        // stays zero.
        for (int64 k = 0; k < size / 2; ++k) {
          const int16 sample = static_cast<int16>(id * 100 + k);
          std::memcpy(&bytes[2 * k], &sample, 2);
        }
        made->mutable_audio()->set_samples(bytes);
        made->mutable_audio()->set_sample_rate(8000);
        int state = 0;
        // The extraction fails when no third value follows; the copy then keeps the streaming info
        // it arrived with.
        if (in >> state) {
          made->mutable_streaming_info()->set_state(
              static_cast<StreamingInfo::StreamingState>(state));
        }
      }
      pending_.push_back(std::make_shared<const UtteranceObject>(made));
    }
  }

  // The cancel flag is not reset, so a later BLOCK in the same stage returns without waiting and
  // still counts as ended by a cancel.
  Res Block() {
    BlockState* blocks = Blocks();
    ScopedLock lock(&blocks->mutex);
    ++blocks->blocked;
    blocks->changed.SignalAll();
    while (!canceled_) blocks->changed.Wait(&blocks->mutex);
    --blocks->blocked;
    ++blocks->ended_by_cancel;
    return Res::Bare(vrella::STREAM_CANCELED);
  }

  std::deque<std::shared_ptr<const vrella::Object>> pending_;
  bool canceled_ = false;  // Guarded by Blocks()->mutex.
};
REGISTER_CLASS(TestScriptStream);

bool AwaitBlockedRead() {
  BlockState* blocks = Blocks();
  ScopedLock lock(&blocks->mutex);
  // A bound against a hang only; the tests never depend on it.
  for (int i = 0; i < 600 && blocks->blocked == 0; ++i) {
    // A signal ends a round early, so a round can be shorter than the timeout; the counter is
    // therefore tested again after the loop.
    blocks->changed.TimedWait(&blocks->mutex, 100);
  }
  return blocks->blocked > 0;
}

int ReadsEndedByCancel() {
  BlockState* blocks = Blocks();
  ScopedLock lock(&blocks->mutex);
  return blocks->ended_by_cancel;
}

vrella::PipelineDef TestDefinition(const DefinitionOptions& options) {
  vrella::PipelineDef def;
  if (options.voice_params) {
    vrella::ResourceDef* resource = def.add_resource();
    resource->set_name("voice_params");
    resource->set_classname("VoiceParams");
    VoiceParams* voice =
        resource->mutable_params()->MutableExtension(VoiceParams::id);
    voice->set_speaker("anna");
    voice->set_sample_rate(22050);
  }
  if (options.failing_resource) {  // no VoiceParams in its params
    vrella::ResourceDef* resource = def.add_resource();
    resource->set_name("broken");
    resource->set_classname("VoiceParams");
  }
  const char* names[] = {
      options.input ? "input" : "start", "script",
      options.controller_events ? "controller_events" : "events"};
  const char* classes[] = {
      "CopyStream", "TestScriptStream",
      options.events_are_utterances ? "CopyStream" : "UtteranceToEventStream"};
  for (int i = 0; i < 3; ++i) {
    vrella::StreamDef* stream = def.add_stream();
    stream->set_name(names[i]);
    stream->set_classname(classes[i]);
    // Each stream reads from the one before it. The first gets no connection here, which leaves it
    // open for the utterance that a runner feeds in.
    if (i > 0) {
      vrella::ConnectionDef* connect = def.add_connect();
      connect->set_from(names[i - 1]);
      connect->set_to(names[i]);
    }
  }
  return def;
}

Sentence Script(const std::vector<std::string>& says) {
  Sentence sentence;
  for (const std::string& text : says) sentence.add_say()->set_text(text);
  return sentence;
}

std::vector<int16> Samples(const TtsControllerEvent& event) {
  const std::string& bytes = event.audio().samples();
  // An odd trailing byte is dropped: 5 bytes give 2 samples.
  std::vector<int16> samples(bytes.size() / 2);
  // The data pointer of an empty vector may be null, which memcpy does not allow even for a size
  // of 0.
  if (!samples.empty()) {
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  }
  return samples;
}

namespace {

// The call order spans all collectors, so it needs a lock apart from the one in each collector.
Mutex* CallOrderMutex() {
  static Mutex* mutex = new Mutex;
  return mutex;
}

std::vector<std::string>* CallOrderList() {
  static auto* calls = new std::vector<std::string>;
  return calls;
}

}  // namespace

void EventCollector::OnEvent(const TtsControllerEvent& event) {
  {
    ScopedLock lock(&mutex_);
    events_.push_back(event);
  }
  // The collector's own lock is released by now, so the two are never held together. Tag "a" and
  // output id 3 add "a:3".
  ScopedLock lock(CallOrderMutex());
  CallOrderList()->push_back(tag_ + ":" + std::to_string(event.output().id()));
}

std::vector<TtsControllerEvent> EventCollector::events() const {
  ScopedLock lock(&mutex_);
  return events_;
}

std::vector<std::string> EventCollector::CallOrder() {
  ScopedLock lock(CallOrderMutex());
  return *CallOrderList();
}

void EventCollector::ClearCallOrder() {
  ScopedLock lock(CallOrderMutex());
  CallOrderList()->clear();
}

ScriptedReader::ScriptedReader(std::vector<Step> steps, bool hold)
    : steps_(steps.begin(), steps.end()), hold_(hold) {}

int ScriptedReader::Read(Sentence* sentence) {
  ScopedLock lock(&mutex_);
  // Counted before any waiting, so reads() includes a Read that is still held.
  ++reads_;
  if (hold_) {
    // Stays true once set: AwaitReader also succeeds when the held Read has since gone on.
    waiting_ = true;
    cond_.SignalAll();
    while (hold_ && !canceled_) cond_.Wait(&mutex_);
  }
  // A cancel wins over steps that are still queued; they are never handed out.
  if (canceled_ || steps_.empty()) return 0;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  // With a result of 0 or below the caller's sentence is left untouched.
  if (step.result > 0) *sentence = step.sentence;
  return step.result;
}

bool ScriptedReader::AwaitReader() {
  ScopedLock lock(&mutex_);
  // A bound against a hang only; the tests never depend on it.
  for (int i = 0; i < 600 && !waiting_; ++i) cond_.TimedWait(&mutex_, 100);
  return waiting_;
}

void ScriptedReader::Cancel() {
  ScopedLock lock(&mutex_);
  canceled_ = true;
  cond_.SignalAll();
}

void ScriptedReader::Release() {
  ScopedLock lock(&mutex_);
  hold_ = false;
  cond_.SignalAll();
}

int ScriptedReader::reads() const {
  ScopedLock lock(&mutex_);
  return reads_;
}

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru
