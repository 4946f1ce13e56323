// Reads arbitrary grammar output with the token text parser: the bytes are
// (input label, output label) pairs of one path.
#include <cstddef>
#include <cstdint>

#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fst::StdVectorFst path;
  int state = path.AddState();
  path.SetStart(state);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int next = path.AddState();
    path.AddArc(state, fst::StdArc(data[i], data[i + 1], 0, next));
    state = next;
  }
  // An odd last byte closes the path back to its start (a cycle).
  if (size % 2 == 1) path.AddArc(state, fst::StdArc(0, data[size - 1], 0, 0));
  path.SetFinal(state, 0);

  zovoru::tts::Utterance utterance;
  zovoru::tts::ProtobufParser(&path).Parse(&utterance, true, size % 3 == 0);
  zovoru::tts::Token token;
  zovoru::tts::ProtobufParser(&path).ParseMessage(&token);
  return 0;
}
