/*
 * Builds small RIFF images in strings and walks them through an in-memory resource. Walk condenses
 * a whole pass into one string, so each case compares the form type, the chunk ids and the way the
 * walk ended at once.
 */
#include "zovoru/tts/engine/file/riff_chunks.h"

#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

typedef MemoryFileResourceImpl<SimpleFileResource> MemoryFile;

// Copies the value in host byte order, which is the file's order on a little-endian machine.
std::string Le32(uint32 v) { return std::string(reinterpret_cast<char*>(&v), 4); }

// Adds no pad byte after an odd body; the tests append one where they want it.
std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(static_cast<uint32>(body.size())) + body;
}

// The ids the walker reports, "!" for a chunk that runs past the end.
std::string Walk(const std::string& bytes) {
  MemoryFile file(bytes.data(), static_cast<int64>(bytes.size()));
  std::string form;
  if (!ReadRiffHeader(&file, &form)) return "no header";
  RiffChunkWalker walker(&file);
  RiffChunk chunk;
  std::string ids = form + ":";
  for (;;) {
    const RiffChunkWalker::Status status = walker.Next(&chunk);
    if (status == RiffChunkWalker::kEnd) return ids;
    if (status == RiffChunkWalker::kTruncated) return ids + "!";
    ids += chunk.Id() + ",";
    // "?" marks a chunk whose body could not be passed.
    if (!walker.Skip(chunk)) return ids + "?";
  }
}

TEST(RiffChunksTest, Walks) {
  const std::string head = "RIFF" + Le32(0) + "WAVE";
  EXPECT_EQ(Walk(head + Chunk("fmt ", "0123") + Chunk("data", "ab")),
            "WAVE:fmt ,data,");
  // An odd body with and without its pad byte, and a trailing pad.
  EXPECT_EQ(Walk(head + Chunk("LIST", "abc") + std::string(1, '\0') +
                 Chunk("data", "x") + std::string(1, '\0')),
            "WAVE:LIST,data,");
  // After "abc" the walker reads the 'd' of "data", finds it nonzero and steps back.
  EXPECT_EQ(Walk(head + Chunk("LIST", "abc") + Chunk("data", "x")),
            "WAVE:LIST,data,");
  // Eleven bytes are left, so the body has room for 3, far below the claimed size.
  EXPECT_EQ(Walk(head + "data" + Le32(0xFFFFFFFFu) + "abc"), "WAVE:!");
  EXPECT_EQ(Walk(head + "dat"), "WAVE:");
  EXPECT_EQ(Walk("RIFX" + Le32(0) + "WAVE"), "no header");
  EXPECT_EQ(Walk("RIFF"), "no header");
}

TEST(RiffChunksTest, Format) {
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  const std::string body = std::string("\x07\x00\x01\x00", 4) + Le32(8000) +
                           Le32(8000) + std::string("\x01\x00\x08\x00", 4);
  // No RIFF header here: the walker starts directly on a chunk.
  const std::string bytes = Chunk("fmt ", body) + Chunk("data", "");
  MemoryFile file(bytes.data(), static_cast<int64>(bytes.size()));
  RiffChunkWalker walker(&file);
  RiffChunk chunk;
  ASSERT_EQ(walker.Next(&chunk), RiffChunkWalker::kChunk);
  WaveFormat format;
  ASSERT_TRUE(walker.ReadFormat(chunk, &format));
  EXPECT_EQ(format.format_tag, WaveFormat::kMuLaw);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.sample_rate, 8000u);
  EXPECT_EQ(format.bits_per_sample, 8);
  ASSERT_EQ(walker.Next(&chunk), RiffChunkWalker::kChunk);
  EXPECT_TRUE(chunk.Is("data"));
  // An empty body is below 16 bytes, so it is refused before anything is read.
  EXPECT_FALSE(walker.ReadFormat(chunk, &format));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
