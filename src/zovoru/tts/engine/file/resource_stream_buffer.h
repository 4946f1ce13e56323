// A standard character stream buffer over a FileResource, so that code
// written against standard streams (OpenFst's readers among them) can read
// resources of any kind:
//
//   ResourceStreamBuffer buffer(resource);
//   std::istream in(&buffer);
//
// A read-mode resource that holds its bytes in memory (IsMemoryResource) is
// read in place: the get area is the rest of its bytes and the resource is
// moved to its end. Other resources are read in blocks of 512 bytes. Writes
// collect in a put area and reach the resource through its guarded Write in
// blocks of up to 512 bytes. The resource is not owned and must outlive the
// buffer.
#ifndef ZOVORU_TTS_ENGINE_FILE_RESOURCE_STREAM_BUFFER_H_
#define ZOVORU_TTS_ENGINE_FILE_RESOURCE_STREAM_BUFFER_H_

#include <ios>
#include <streambuf>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

class ResourceStreamBuffer : public std::streambuf {
 public:
  explicit ResourceStreamBuffer(FileResource* resource);
  ResourceStreamBuffer(const ResourceStreamBuffer&) = delete;
  ResourceStreamBuffer& operator=(const ResourceStreamBuffer&) = delete;
  // For a write-mode resource writes what is pending and flushes the
  // resource. The resource is neither closed nor deleted.
  ~ResourceStreamBuffer() override;

  // The logical position: the resource's position less the bytes not yet
  // taken from the get area. Nothing moves.
  int64 Position();

  // Writes the pending put bytes; true only when bytes were pending and all
  // of them were written (the put area is then empty).
  bool FlushPutArea();

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  int sync() override;
  // Every seek except a query of the current position refills the get area
  // from the new position. A seek the resource refuses fails (-1) and
  // changes nothing, so the logical position is kept.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode mode) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

 private:
  static constexpr int kBufferSize = 512;

  // Writes the pending put bytes; true when all were written. On success the
  // put area is empty again; otherwise the pending bytes stay.
  bool WritePending();
  // Refills the get area after a successful seek and returns the logical
  // position; -1 when the seek was refused.
  pos_type AfterSeek(bool moved);

  FileResource* resource_;
  char get_buffer_[kBufferSize];
  char put_buffer_[kBufferSize];
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_RESOURCE_STREAM_BUFFER_H_
