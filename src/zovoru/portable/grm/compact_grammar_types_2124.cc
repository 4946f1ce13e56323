// The compact grammar types of width code 2124.
#include "zovoru/portable/grm/compact_grammar_types-inl.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {

template WidthCodeTypes GetWidthCodeTypes<uint16, uint8>();

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst
