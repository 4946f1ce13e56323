// Resources read as one message from a data file.
//
// A message-file resource class derives from ProtoResource over its message
// type. LoadProto reads the message from the file that a DataSourceParams
// names (binary wire format first, text format second) and then runs the
// class's post-parse step Initialize. The class's static loader function,
// which its builder (resource_builder_base.h) holds, is usually one line:
//
//   class AcousticFrameConfigResource
//       : public ProtoResource<AcousticFrameConfig> {
//    public:
//     static Res LoadFromParams(const vrella::Params& params,
//                               const std::vector<std::string>& prefixes,
//                               AcousticFrameConfig** out) {
//       return LoadMessageFileResource<AcousticFrameConfigResource>(
//           params, prefixes, out);
//     }
//   };
//
// A resource object lives for one load only: what it hands back passes to
// the resource manager, and everything else it owns goes with it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PROTO_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PROTO_RESOURCE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

template <typename Proto>
class ProtoResource {
 public:
  ProtoResource() = default;
  ProtoResource(const ProtoResource&) = delete;
  ProtoResource& operator=(const ProtoResource&) = delete;
  virtual ~ProtoResource() = default;

  // Reads a new message from `source` under `prefix` (replacing any message
  // held before; the reader drops the fields its schema does not know: no
  // reader uses them, and they would stay on the heap as long as the voice,
  // a file of many empty records holding a string for each), then returns
  // the status of Initialize. A failure to open or parse the file is
  // TTS_INITIALIZATION_ERROR, and Initialize does not run.
  virtual Res LoadProto(const std::string& prefix,
                        const DataSourceParams& source) {
    message_.reset(new Proto());
    Res res = LoadProtoFromDataSource(prefix, source, message_.get());
    if (res.code() < 0) return res;
    return Initialize();
  }

  // The post-parse step; does nothing here.
  virtual Res Initialize() { return Res(); }

  // The message; null before a load.
  Proto* message() const { return message_.get(); }

  // What the loader hands back: the message. A class that builds another
  // object from the message declares its own Release returning that object.
  std::unique_ptr<Proto> Release() { return std::move(message_); }

 protected:
  std::unique_ptr<Proto> message_;
};

// The loader of the message-file resource class R (default-constructible,
// a ProtoResource): R loads the file that the params' DataSourceParams
// extension names, under the first prefix (none: the path as given), and on
// success *out receives what R::Release() yields. Failures leave *out alone:
// TTS_INITIALIZATION_ERROR "Invalid params: expected DataSourceParams" when
// the extension is absent, otherwise the status of R::LoadProto.
template <typename R, typename T>
Res LoadMessageFileResource(const vrella::Params& params,
                            const std::vector<std::string>& prefixes, T** out) {
  if (!params.HasExtension(DataSourceParams::id)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Invalid params: expected DataSourceParams");
  }
  const DataSourceParams& source = params.GetExtension(DataSourceParams::id);
  R resource;
  Res res = resource.LoadProto(prefixes.empty() ? std::string() : prefixes[0],
                               source);
  if (res.code() < 0) return res;
  *out = resource.Release().release();
  return Res();
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PROTO_RESOURCE_H_
