// Streams and objects for tests of stages.
#ifndef ZOVORU_VRELLA3_PIPELINE_SCRIPTED_STREAM_TESTUTIL_H_
#define ZOVORU_VRELLA3_PIPELINE_SCRIPTED_STREAM_TESTUTIL_H_

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {
namespace testing {

// An object that is told apart by its text.
class Token : public Object {
 public:
  explicit Token(std::string text) : text(std::move(text)) {}
  const std::string text;
};

inline std::shared_ptr<const Object> MakeToken(const std::string& text) {
  return std::make_shared<const Token>(text);
}

// The text of a Token, "<null>" for no object, "<other>" for other objects.
inline std::string TextOf(const std::shared_ptr<const Object>& object) {
  if (object == nullptr) return "<null>";
  const Token* token = dynamic_cast<const Token*>(object.get());
  return token == nullptr ? "<other>" : token->text;
}

// Hands out a script of results, one per Read, then END_OF_STREAM for ever.
// Each step is an object handed out with success or a status handed out
// alone. Objects are moved out, so the stream keeps no reference to what it
// has handed out.
class ScriptedStream : public InputStream {
 public:
  ScriptedStream() = default;
  // Success with a Token of each text, in order.
  explicit ScriptedStream(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) AddObject(MakeToken(text));
  }

  void AddObject(std::shared_ptr<const Object> object) {
    steps_.push_back({Res(), std::move(object)});
  }
  void AddStatus(const Res& status) { steps_.push_back({status, nullptr}); }
  void set_close_status(const Res& status) { close_status_ = status; }

  Res Read(std::shared_ptr<const Object>* out) override {
    ++reads_;
    if (steps_.empty()) return Res::Bare(END_OF_STREAM);
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.status.code() == 0) *out = std::move(step.object);
    return step.status;
  }
  Res Close() override {
    ++closes_;
    return close_status_;
  }

  int reads() const { return reads_; }
  int closes() const { return closes_; }
  size_t pending() const { return steps_.size(); }

 private:
  struct Step {
    Res status;
    std::shared_ptr<const Object> object;
  };
  std::deque<Step> steps_;
  Res close_status_;
  int reads_ = 0;
  int closes_ = 0;
};

}  // namespace testing
}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_SCRIPTED_STREAM_TESTUTIL_H_
