/*
 * Builds small FSTs in memory and turns them into the bytes that STTableStreamReader parses. Byte
 * strings become one-path transducers, which can be joined into a union; a serialized FST then
 * becomes an entry's payload in an archive, which can go to a temporary file. The functions share
 * no state.
 */
#include "zovoru/tts/engine/nlp/grm/grm_testutil.h"

#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace grm_testing {

fst::StdVectorFst Transducer(const std::string& input,
                             const std::string& output, float weight) {
  fst::StdVectorFst result;
  auto state = result.AddState();
  result.SetStart(state);
  const size_t length = std::max(input.size(), output.size());
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps bytes from 0x80 up positive: 0xC3 becomes label 195, not a negative one.
    // Label 0 is epsilon.
    const int ilabel =
        i < input.size() ? static_cast<unsigned char>(input[i]) : 0;
    const int olabel =
        i < output.size() ? static_cast<unsigned char>(output[i]) : 0;
    const auto next = result.AddState();
    // Only the first arc carries the weight, so the path total counts it once: "ab" to "x" with
    // weight 2 gives a:x/2, then b:epsilon/0.
    result.AddArc(state,
                  fst::StdArc(ilabel, olabel, i == 0 ? weight : 0, next));
    state = next;
  }
  // With both strings empty there is no arc, so the final weight carries it.
  result.SetFinal(state, length == 0 ? weight : 0);
  return result;
}

fst::StdVectorFst Rules(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  fst::StdVectorFst result;
  const auto start = result.AddState();
  result.SetStart(start);
  for (const auto& pair : pairs) {
    const fst::StdVectorFst path = Transducer(pair.first, pair.second);
    // Taken before the path's states are added, so its state s becomes offset + s.
    const auto offset = result.NumStates();
    for (int s = 0; s < path.NumStates(); ++s) result.AddState();
    for (int s = 0; s < path.NumStates(); ++s) {
      // Non-final states copy an infinite weight and so stay non-final.
      result.SetFinal(offset + s, path.Final(s));
      for (fst::ArcIterator<fst::StdVectorFst> it(path, s); !it.Done();
           it.Next()) {
        fst::StdArc arc = it.Value();
        arc.nextstate += offset;
        result.AddArc(offset + s, arc);
      }
    }
    result.AddArc(start, fst::StdArc(0, 0, 0, offset + path.Start()));
  }
  return result;
}

fst::StdVectorFst LabelPairs(const std::vector<std::pair<int, int>>& pairs) {
  fst::StdVectorFst result;
  result.SetStart(result.AddState());
  result.SetFinal(0, 0);
  for (const auto& pair : pairs) {
    result.AddArc(0, fst::StdArc(pair.first, pair.second, 0, 0));
  }
  return result;
}

std::string FstBytes(const fst::Fst<fst::StdArc>& fst) {
  std::ostringstream stream;
  fst.Write(stream, fst::FstWriteOptions("test"));
  return stream.str();
}

std::string ArchiveBytes(
    const std::vector<std::pair<std::string, std::string>>& entries,
    const std::vector<int>& table_order) {
  std::string bytes;
  // The argument's type sets the width written, hence the casts below.
  auto append = [&bytes](auto value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  append(int32{2125656924});
  append(int32{1});
  std::vector<int64> positions;
  for (const auto& entry : entries) {
    positions.push_back(bytes.size());
    append(static_cast<int32>(entry.first.size()));
    bytes += entry.first;
    bytes += entry.second;
  }
  if (table_order.empty()) {
    for (int64 position : positions) append(position);
  } else {
    for (int index : table_order) append(positions[index]);
  }
  // The count closes the archive because the reader seeks to its last eight bytes. It counts table
  // slots, not entries, so table_order may repeat or omit entries.
  append(static_cast<int64>(table_order.empty() ? positions.size()
                                                : table_order.size()));
  return bytes;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + "/" + name;
  // The temporary stream is closed when this statement ends, so the bytes are flushed before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace grm_testing
}  // namespace tts
}  // namespace zovoru
