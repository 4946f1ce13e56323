// The label-densifying compact FSTs on the plain store (the bit-packed ones
// are in grammar_compact_fst.cc, which also registers all ten).
#include "zovoru/portable/grm/grammar_compact_fst.h"

NLP_FST_LABEL_DENSIFYING_PLAIN_INSTANCES_();
