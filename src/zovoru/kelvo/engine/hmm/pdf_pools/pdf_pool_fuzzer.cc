// Feeds arbitrary bytes to the standard, binary and quantized PDF pool
// readers. The
// first byte picks the reader, the second the number of states.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/binary_pdf_pool.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/quantized_pdf_pool.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"

// Runs the chosen reader twice over the same bytes and, when a load succeeds, looks up one PDF.
// Results are ignored, as only a crash or a sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo::hmm;  // NOLINT
  zovoru::kelvo::fuzz::QuietLogger();
  // Both selector bytes must be present before they are read.
  if (size < 2) return 0;
  const int reader = data[0] % 10;
  const int states = data[1];
  const zovoru::kelvo::fuzz::Input input(data + 2, size - 2);
  // In-memory and stream input take different load paths, so each input goes through both.
  for (int kind = 0; kind < 2; ++kind) {
    // Declared before the pools, the file outlives any pool that reads its bytes in place.
    auto file = kind == 0 ? input.Memory() : input.Stream();
    Pdf pdf;
    bool voiced = false;
    switch (reader) {
      case 0:
      case 1: {
        StandardPdfPool pool;
        if (pool.Load(file.get(), states, reader == 1)) {
          // The last state is asked for; with 0 states this becomes state -1, which tries a lookup
          // outside the pool.
          pool.GetPdf(states - 1, 0, &pdf);
        }
        break;
      }
      case 2:
      case 3: {
        StandardF0PdfPool pool;
        if (pool.Load(file.get(), states, reader == 3)) {
          pool.GetPdf(states - 1, 0, &pdf, &voiced);
        }
        break;
      }
      case 4: {
        BinaryPdfPool pool;
        if (pool.Load(file.get(), states)) pool.GetPdf(states - 1, 0, &pdf);
        break;
      }
      case 6: {
        QuantizedPdfPool<uint16_t> pool;
        if (pool.Load(file.get(), states)) pool.GetPdf(states - 1, 0, &pdf);
        break;
      }
      case 7: {
        QuantizedPdfPool<uint8_t> pool;
        if (pool.Load(file.get(), states)) pool.GetPdf(states - 1, 0, &pdf);
        break;
      }
      case 8: {
        QuantizedF0PdfPool<uint16_t> pool;
        if (pool.Load(file.get(), states)) {
          pool.GetPdf(states - 1, 0, &pdf, &voiced);
        }
        break;
      }
      case 9: {
        QuantizedF0PdfPool<uint8_t> pool;
        if (pool.Load(file.get(), states)) {
          pool.GetPdf(states - 1, 0, &pdf, &voiced);
        }
        break;
      }
      // Only reader 5 gets here, since the remainder is 0 to 9 and the other nine values have
      // their own cases.
      default: {
        BinaryF0PdfPool pool;
        if (pool.Load(file.get(), states)) {
          pool.GetPdf(states - 1, 0, &pdf, &voiced);
        }
        break;
      }
    }
  }
  return 0;
}
