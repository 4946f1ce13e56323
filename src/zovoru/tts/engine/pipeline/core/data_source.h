// Opening the data files of pipeline resources.
//
// A resource names each data file with a DataSourceParams path relative to
// the root the caller passes (the voice's data prefix). Files come from the
// host's in-memory file table; a file registered there under its bare name is
// found through any root.
//
//   std::unique_ptr<FileResource> file(OpenDataSource(prefix, params));
//   Res res = LoadProtoFromDataSource(prefix, params, &config);
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_DATA_SOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_DATA_SOURCE_H_

#include <google/protobuf/message.h>

#include <string>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The file at root joined with params.path(), open for reading at its start
// and owned by the caller; null after an ERROR record when the path is
// missing or empty or the file cannot be opened. params.type() is not
// consulted.
FileResource* OpenDataSource(const std::string& root,
                             const DataSourceParams& params);

// Opens the source as OpenDataSource does and parses the whole file into
// `message`, binary first, text second. TTS_INITIALIZATION_ERROR with
// "Failed to open proto data source" when it cannot be opened, and with
// "Failed to process \"<path>\"" (the path as the parameters give it) when
// it cannot be read or parsed; the message may then hold partial content.
// The file is closed before the call returns.
Res LoadProtoFromDataSource(const std::string& root,
                            const DataSourceParams& params,
                            google::protobuf::Message* message);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_DATA_SOURCE_H_
