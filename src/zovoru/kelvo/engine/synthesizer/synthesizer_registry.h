// The process-wide map from a synthesizer's name to its factory, filled at
// program start by one static registration object per synthesizer class
// and only read afterwards (no lock).
#ifndef ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_REGISTRY_H_
#define ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_REGISTRY_H_

#include <string>

namespace zovoru {
namespace kelvo {

class Synthesizer;

// Returns a new, default-constructed synthesizer; the caller owns it.
typedef Synthesizer* (*SynthesizerFactory)();

// Enters (name, factory), creating the registry when absent; a name that
// is already registered keeps its first factory.
void RegisterSynthesizer(const std::string& name, SynthesizerFactory factory);
// The factory registered under `name`, or null (creates the registry when
// absent).
SynthesizerFactory FindSynthesizerFactory(const std::string& name);

// Base of the registration objects; its destructor destroys the whole
// registry (the first one to run at exit does; the others find it gone).
class SynthesizerRegistererBase {
 public:
  SynthesizerRegistererBase() = default;
  ~SynthesizerRegistererBase();
  SynthesizerRegistererBase(const SynthesizerRegistererBase&) = delete;
  SynthesizerRegistererBase& operator=(const SynthesizerRegistererBase&) =
      delete;
};

// One static instance per synthesizer class T:
//   static SynthesizerRegisterer<HmmSynthesizer> registerer("hmm");
template <typename T>
class SynthesizerRegisterer : public SynthesizerRegistererBase {
 public:
  explicit SynthesizerRegisterer(const std::string& name) {
    RegisterSynthesizer(name, &Create);
  }

 private:
  static Synthesizer* Create() { return new T(); }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_REGISTRY_H_
