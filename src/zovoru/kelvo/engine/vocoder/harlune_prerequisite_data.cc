/*
 * Builds the mel warper for the sample rate it is given, ignores the spectrum size, and
 * instantiates the template for float.
 */
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

template <typename T>
bool HarlunePrerequisiteData<T>::Initialize(float sample_rate,
                                            int /*spectrum_size*/) {
  ENSURE(mel_warper_.Initialize(sample_rate));
  return true;
}

template class HarlunePrerequisiteData<float>;

}  // namespace kelvo
}  // namespace zovoru
