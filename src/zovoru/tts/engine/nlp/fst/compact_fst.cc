#include "zovoru/tts/engine/nlp/fst/compact_fst.h"

#include <fst/register.h>

#include <istream>
#include <limits>
#include <memory>
#include <string>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/fst_stream_check.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/resource_stream_buffer.h"

NLP_FST_COMPACT_FST_INSTANCE(, ::nlp_fst::LowOrder1124Compactor,
                             DefaultCompactStore);
NLP_FST_COMPACT_FST_INSTANCE(, ::nlp_fst::LowOrder1124Compactor,
                             ShrunkArrayFstData);

namespace nlp_fst {
namespace {

fst::FstRegisterer<CompactLowOrder1124Fst> compact_low_order_1124_registerer;
fst::FstRegisterer<CompactLowOrder1124ShrunkArrayFst>
    compact_low_order_1124_shrunk_array_registerer;

}  // namespace
}  // namespace nlp_fst

namespace zovoru {
namespace tts {

fst::Fst<fst::StdArc>* ReadFstOfAnyType(std::istream* strm, int64 end,
                                        const std::string& source) {
  const std::istream::pos_type start = strm->tellg();
  fst::FstHeader header;
  const bool vector =
      header.Read(*strm, source) && header.FstType() == "vector";
  strm->clear();
  strm->seekg(start);
  if (!vector) {
    return fst::Fst<fst::StdArc>::Read(*strm, fst::FstReadOptions(source));
  }
  const int64 left = end - static_cast<int64>(start);
  zovoru::ReserveLoadBytes((left > 0 ? left : 0) * kVectorFstReadBytesPerByte +
                           kVectorFstReadAllowance);
  zovoru::LoadRefusalsSuspended suspended;
  return fst::Fst<fst::StdArc>::Read(*strm, fst::FstReadOptions(source));
}

fst::Fst<fst::StdArc>* ReadFstFromFileResource(FileResource* resource) {
  const std::string path = resource->path();
  std::unique_ptr<fst::Fst<fst::StdArc>> result;
  {
    ResourceStreamBuffer buffer(resource);
    std::istream strm(&buffer);
    const std::string problem =
        nlp_fst::CheckFstStream(&strm, std::numeric_limits<int64>::max());
    if (!problem.empty()) {
      LOG(ERROR) << "Bad FST: " << problem << ": " << path;
    } else {
      result.reset(ReadFstOfAnyType(&strm, resource->Size(), path));
    }
    if (result != nullptr) {
      const std::string properties = nlp_fst::CheckStoredProperties(*result);
      if (!properties.empty()) {
        LOG(ERROR) << "Bad FST: " << properties << ": " << path;
        result.reset();
      }
    }
  }
  if (result == nullptr) {
    LOG(ERROR) << "Failed to load FST from \"" << path << "\"";
    return nullptr;
  }
  return result.release();
}

}  // namespace tts
}  // namespace zovoru
