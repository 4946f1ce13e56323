#include "zovoru/portable/fst/int8_arc.h"

#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/compact-fst.h>
#include <fst/register.h>

template class fst::VectorFst<zovoru::Int8Arc>;
template class fst::ConstFst<zovoru::Int8Arc>;

namespace zovoru {
namespace {

// FST types over the byte-label arc that can be read from files.
fst::FstRegisterer<fst::VectorFst<Int8Arc>> vector_fst_int8_registerer;
fst::FstRegisterer<fst::ConstFst<Int8Arc>> const_fst_int8_registerer;
fst::FstRegisterer<fst::CompactStringFst<Int8Arc>>
    compact_string_fst_int8_registerer;

}  // namespace
}  // namespace zovoru
