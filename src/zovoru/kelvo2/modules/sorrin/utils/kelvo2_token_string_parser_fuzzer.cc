// Feeds arbitrary bytes to the Kelvo2 token-string parser: the bytes are the
// output labels of a linear path whose input labels are the same bytes
// shifted by one, so both the token syntax and the text spans are
// exercised.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/kelvo2/modules/sorrin/utils/protobuf_parser.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  if (size > 4096) return 0;
  fst::StdVectorFst path;
  int state = path.AddState();
  path.SetStart(state);
  for (size_t i = 0; i < size; ++i) {
    const int next = path.AddState();
    const int in = i + 1 < size ? data[i + 1] : 0;
    path.AddArc(state, fst::StdArc(in, data[i], 0, next));
    state = next;
  }
  path.SetFinal(state, 0);
  zovoru::kelvo::Utterance utterance;
  zovoru::kelvo::ProtobufParser parser(&path);
  parser.Parse(&utterance, true, true);
  zovoru::kelvo::Token token;
  zovoru::kelvo::ProtobufParser(&path).ParseMessage(&token);
  return 0;
}
