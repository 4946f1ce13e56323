#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"

#include <string>

#include "base/logging.h"
#include "zovoru/vrella3/core/proto_utils.h"

namespace zovoru {
namespace tts {

bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message) {
  std::string contents;
  if (file->ReadToString(&contents, -1) < 0) {
    LOG(ERROR) << "Failed to read contents of file!";
    return false;
  }
  if (message->ParseFromString(contents)) return true;
  std::string errors;
  if (vrella::ParseTextProto(contents, message, &errors)) return true;
  LOG(ERROR) << "Not in the text format either: " << errors;
  LOG(ERROR) << "Failed parsing proto - not binary or text!";
  return false;
}

}  // namespace tts
}  // namespace zovoru
