// The frames that a synthesizer may make for one utterance, asked for
// before they are made: once the durations of an utterance's states are
// known, and before any track, parameter or sample of its frames is
// allocated, the synthesizer asks AdmitFrames whether that many frames may
// be made. The stage that synthesizes a piece of text puts an allowance of
// its own in place for the utterances of the piece (FrameAllowanceScope);
// outside every scope an utterance may last kMaxUtteranceSeconds.
//
//   class PieceFrames : public FrameAllowance { ... };
//   PieceFrames piece(...);
//   FrameAllowanceScope scope(&piece);
//   synthesizer->Synthesize(...);  // asks piece.Admit(frames, shift, 1)
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_FRAME_ALLOWANCE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_FRAME_ALLOWANCE_H_

#include <cstdint>

namespace zovoru {
namespace kelvo {

// The longest that one utterance may last outside every scope. The longest
// utterance that the text stages hand on (3,000 phonemes) lasts under 400
// seconds; one second of HMM synthesis holds about 0.7 MB.
constexpr double kMaxUtteranceSeconds = 600.0;

class FrameAllowance {
 public:
  virtual ~FrameAllowance() = default;
  // Whether `frames` frames of `frame_seconds` each may be made for the
  // utterance being synthesized; false refuses them (the allowance writes
  // the record). `voice_stretch`: how many times as long as at the means
  // of its duration distributions the voice's own speaking-rate factor
  // makes the utterance (1 when it makes it no longer).
  virtual bool Admit(int64_t frames, double frame_seconds,
                     double voice_stretch) = 0;
};

// Makes `allowance` (not null; it outlives the scope) the one asked on this
// thread while the scope lives.
class FrameAllowanceScope {
 public:
  explicit FrameAllowanceScope(FrameAllowance* allowance);
  ~FrameAllowanceScope();
  FrameAllowanceScope(const FrameAllowanceScope&) = delete;
  FrameAllowanceScope& operator=(const FrameAllowanceScope&) = delete;

 private:
  FrameAllowance* previous_;
};

// Asks the allowance current on this thread, or, outside every scope,
// whether the frames last at most kMaxUtteranceSeconds (an ERROR record
// when they do not). `what` names the synthesizer for that record;
// `voice_stretch` is as for FrameAllowance::Admit.
bool AdmitFrames(int64_t frames, double frame_seconds, const char* what,
                 double voice_stretch = 1.0);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_FRAME_ALLOWANCE_H_
