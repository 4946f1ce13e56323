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
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/api/resource_builder.h"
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
typedef vrella::MessageObject<TtsControllerEvent> EventObject;

}  // namespace

// The scripted last stage (see the header). Each utterance's instructions
// are queued when it arrives and handed out one per Read.
class TestScriptedEventStream : public SingleSourceInputStream {
 public:
  Res Read(std::shared_ptr<const vrella::Object>* out) override {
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
    *out = std::move(next);
    return Res();
  }

 private:
  void Queue(const Utterance& utterance) {
    int64 number = 0;
    const auto add_event = [&](TtsControllerEvent* event) {
      event->set_timestamp(++number);
      pending_.push_back(std::make_shared<const EventObject>(event));
    };
    if (utterance.sentence().say_size() == 0) {
      auto* event = new TtsControllerEvent;
      event->set_event_type(TTS_EVENT_AUDIO_BUFFER_READY);
      event->mutable_output()->CopyFrom(utterance);
      add_event(event);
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
      if (op == "OBJ") {
        pending_.push_back(
            std::make_shared<const UtteranceObject>(new Utterance(utterance)));
        continue;
      }
      auto* event = new TtsControllerEvent;
      event->set_event_type(TTS_EVENT_AUDIO_BUFFER_READY);
      event->mutable_output()->CopyFrom(utterance);
      if (op == "NOID") {
        event->mutable_output()->clear_id();
      } else if (op == "E" || op == "K") {
        int64 id = 0, value = 0;
        in >> id >> value;
        event->mutable_output()->set_id(id);
        if (op == "K") {
          event->mutable_utterance()->set_id(value);
        } else {
          std::string bytes(value, '\0');
          for (int64 k = 0; k < value / 2; ++k) {
            const int16 sample = static_cast<int16>(id * 100 + k);
            std::memcpy(&bytes[2 * k], &sample, 2);
          }
          event->mutable_audio()->set_samples(bytes);
          event->mutable_audio()->set_sample_rate(8000);
        }
      }
      add_event(event);
    }
  }

  std::deque<std::shared_ptr<const vrella::Object>> pending_;
};
REGISTER_CLASS(TestScriptedEventStream);

// Builds the voice description of "TestVoiceParams" resources from their
// parameters; parameters without it fail.
class TestVoiceParamsResourceBuilder : public vrella::ResourceBuilder {
 public:
  Res Build(const std::string& name, const vrella::Params& params,
            const std::vector<std::string>& /*prefixes*/,
            vrella::ResourceManager* mgr) override {
    if (!params.HasExtension(VoiceParams::id)) {
      return Res(TTS_INITIALIZATION_ERROR, "Expected VoiceParams proto!");
    }
    return mgr->AddResource(
        name, new VoiceParams(params.GetExtension(VoiceParams::id)));
  }
};
REGISTER_CLASS(TestVoiceParamsResourceBuilder);

vrella::PipelineDef TestDefinition(const DefinitionOptions& options) {
  vrella::PipelineDef def;
  if (options.voice_params) {
    vrella::ResourceDef* resource = def.add_resource();
    resource->set_name("voice_params");
    resource->set_classname("TestVoiceParams");
    VoiceParams* voice =
        resource->mutable_params()->MutableExtension(VoiceParams::id);
    voice->set_speaker("anna");
    voice->set_sample_rate(22050);
  }
  if (options.failing_resource) {
    vrella::ResourceDef* resource = def.add_resource();
    resource->set_name("broken");
    resource->set_classname("TestVoiceParams");
  }
  const char* input = options.input ? "input" : "start";
  const char* events =
      options.controller_events ? "controller_events" : "events";
  vrella::StreamDef* stream = def.add_stream();
  stream->set_name(input);
  stream->set_classname("CopyStream");
  stream = def.add_stream();
  stream->set_name(events);
  stream->set_classname("TestScriptedEventStream");
  vrella::ConnectionDef* connect = def.add_connect();
  connect->set_from(input);
  connect->set_to(events);
  return def;
}

Sentence Script(const std::vector<std::string>& says) {
  Sentence sentence;
  for (const std::string& text : says) sentence.add_say()->set_text(text);
  return sentence;
}

std::vector<int16> Samples(const TtsControllerEvent& event) {
  const std::string& bytes = event.audio().samples();
  std::vector<int16> samples(bytes.size() / 2);
  if (!samples.empty()) {
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  }
  return samples;
}

namespace {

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
  ++reads_;
  if (hold_) {
    waiting_ = true;
    cond_.SignalAll();
    while (hold_) cond_.Wait(&mutex_);
  }
  if (steps_.empty()) return 0;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  if (step.result > 0) *sentence = step.sentence;
  return step.result;
}

bool ScriptedReader::AwaitReader() {
  ScopedLock lock(&mutex_);
  // A bound against a hang only; the tests never depend on it.
  for (int i = 0; i < 600 && !waiting_; ++i) cond_.TimedWait(&mutex_, 100);
  return waiting_;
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
