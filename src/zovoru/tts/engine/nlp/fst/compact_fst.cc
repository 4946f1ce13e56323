/*
 * Makes the two compact FST types available to OpenFst and loads standard-arc FSTs from streams
 * and file resources. ReadFstFromFileResource checks the stream, lets ReadFstOfAnyType build the
 * FST, then compares the stored properties with the result. ReadFstOfAnyType looks at the header
 * first to decide how much memory to reserve, and leaves the reading itself to OpenFst.
 */
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"

#include <fst/register.h>

#include <algorithm>
#include <istream>
#include <limits>
#include <memory>
#include <string>

#include "util/coding/kept_mapped_file.h"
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

// Nothing refers to these objects by name: their constructors add the types to OpenFst's registry,
// and without them a generic Read would not know the type names.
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
  const bool read = header.Read(*strm, source);
  const bool vector = read && header.FstType() == "vector";
  // Reading the header may leave the stream in a failed state, in which seekg does nothing. The
  // flags are cleared first, then the position goes back so that the real read sees the header
  // again.
  strm->clear();
  strm->seekg(start);
  const int64 left = std::max<int64>(end - static_cast<int64>(start), 0);
  int64 reserved = 0;
  if (vector) {
    // With 1000 bytes left this asks for 8000 + 65536 = 73536 bytes.
    reserved = left * kVectorFstReadBytesPerByte + kVectorFstReadAllowance;
  } else if (read && header.FstType() == "const" && header.NumStates() >= 0 &&
             header.NumArcs() >= 0 && header.NumStates() <= left &&
             header.NumArcs() <= left) {
    // The two arrays as they are stored, each in a block of its own with
    // the object that owns it; the header and the symbol tables as in a
    // vector FST's read.
    const int64 arrays = header.NumStates() * kConstFstStateBytes +
                         header.NumArcs() * kConstFstArcBytes;
    // The counts were held to the bytes left before being multiplied. 10 states and 20 arcs need
    // 200 + 320 = 520 bytes; if fewer are left, nothing is reserved.
    int64 header_bytes = 0;
    if (arrays > left ||
        !nlp_fst::CheckFstStreamHeader(strm, end, &header_bytes).empty()) {
      // Not what the stream holds: OpenFst's read fails.
      return fst::Fst<fst::StdArc>::Read(*strm, fst::FstReadOptions(source));
    }
    reserved = header_bytes * kVectorFstReadBytesPerByte +
               kVectorFstReadAllowance + arrays +
               2 * (static_cast<int64>(fst::MappedFile::kArchAlignment) +
                    util_coding::kMappedFileObjectBytes);
  } else {
    return fst::Fst<fst::StdArc>::Read(*strm, fst::FstReadOptions(source));
  }
  // The order matters: the bound can refuse only here, before OpenFst has allocated anything that
  // a throw would lose.
  zovoru::ReserveLoadBytes(reserved);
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
      // These can be compared only once the FST is built; on a mismatch it is freed and the
      // general failure record below follows too.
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
