// A maker of file objects of one class for the Kelvo2 module chain and the
// Kelvo text normalizer, over the Kelvo engine's file-object factory: each
// call returns a new, unopened file object that the caller owns.
//
//   FileResourceFactoryOf<tts::VeskMemoryFileResource> factory;
//   std::unique_ptr<tts::FileResource> file(factory.NewFileResource());
#ifndef ZOVORU_KELVO2_CONTROLLER_FILE_RESOURCE_FACTORY_H_
#define ZOVORU_KELVO2_CONTROLLER_FILE_RESOURCE_FACTORY_H_

#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

template <typename T>
class FileResourceFactoryOf : public FileResourceFactory {
 public:
  tts::FileResource* NewFileResource() override { return new T; }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_CONTROLLER_FILE_RESOURCE_FACTORY_H_
