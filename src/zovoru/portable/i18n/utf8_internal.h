// Rewriting UTF-8 text through byte-level transducers over the engine's
// byte-label arc, and the one such mapping the engine ships: lowercasing of
// text whose characters all lie in a small Latin-1 alphabet.
//
//   std::string text = "\xC3\x80 LA";
//   if (Latin1ToLowerUtf8(&text)) ...  // text is now "\xC3\xA0 la"
//
// A byte of text is the label with the same 8 bits. Label 0 is epsilon, so a
// NUL byte has no label: no mapping accepts it. FSTs over the byte-label arc
// hold few states (see int8_arc.h), so ApplyMappingFst maps at most
// kMaxMappedBytes bytes at once; Latin1ToLowerUtf8 maps longer text piece by
// piece, cut between characters (where its transducer is at its start).
#ifndef ZOVORU_PORTABLE_I18N_UTF8_INTERNAL_H_
#define ZOVORU_PORTABLE_I18N_UTF8_INTERNAL_H_

#include <string>

#include "base/logging.h"
#include "zovoru/portable/fst/int8_arc.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/fst.h>

// The longest text ApplyMappingFst takes: its acceptor, and the lazy
// composition, have one state more than the text has bytes, and OpenFst's
// cache of a lazy FST over the byte-label arc holds at most 126 states.
constexpr int kMaxMappedBytes = 125;

// The lowercasing transducer: 3 states, start state 0 (also the only final
// state, weight One), 197 arcs of weight One. It maps A..Z to a..z and
// U+00C0..U+00DE to U+00E0..U+00FE except U+00D7; every other character of
// its alphabet (tab, line feed, form feed, carriage return, U+0020..U+007E,
// U+00A0..U+00FF) maps to itself. Its properties are all computed. Owned by
// the caller.
fst::ConstFst<zovoru::Int8Arc>* BuildLatin1LowercaseFst();

// Lowercases *str in place with the transducer above (built once, on first
// use, and kept). *str must be structurally valid UTF-8 (fatal check). False
// when a character lies outside the alphabet; *str then holds the output of
// the bytes before the first byte that the transducer cannot take, which may
// end inside a character.
bool Latin1ToLowerUtf8(std::string* str);

// Rewrites *str through the mapping transducer: composes the byte acceptor
// of *str with it and reads the output labels of the single path back into
// *str. Both pointers must be non-null (fatal checks). An input-deterministic
// mapping is composed lazily and walked from the start, so on failure *str
// holds the output of the bytes taken before the first byte without a
// matching arc; any other mapping is composed whole, and on failure *str is
// empty. False, *str unchanged, for text that the acceptor cannot hold: a
// NUL byte, more than kMaxMappedBytes bytes, or (eager composition) more
// states than a byte-label FST can count.
bool ApplyMappingFst(std::string* str,
                     const fst::Fst<zovoru::Int8Arc>* mapping_fst);

// True when fst is a single path from its start state to a final state
// without arcs; *out then holds its non-zero output labels, one byte each.
// On false *out holds the output collected before the walk stopped.
bool FstToOutputString(const fst::Fst<zovoru::Int8Arc>& fst, std::string* out);

#endif  // ZOVORU_PORTABLE_I18N_UTF8_INTERNAL_H_
