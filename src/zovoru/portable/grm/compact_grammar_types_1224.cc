// The compact grammar types of width code 1224.
#include "zovoru/portable/grm/compact_grammar_types-inl.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {

template WidthCodeTypes GetWidthCodeTypes<uint8, uint16>();

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst
