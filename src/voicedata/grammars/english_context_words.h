// Readings of US English words that depend on the words around them: the
// heteronyms (read, lead, record, wind, ...) as the homograph definitions
// that the engine's two homograph resolvers read, and the context words
// that make the Roman-numeral stage read a numeral as a number. Each
// heteronym reading names a word id of the voice's lexicon (the lexicon
// tool gives the second reading of a spelling the id spelling + "_" + part
// of speech, and adds the readings festlex-cmu lacks); exactly one reading
// of every spelling is the default. A noun/verb heteronym is read by the
// role its neighbours give it: a noun after a determiner or a preposition,
// a verb after "to", a modal, a subject pronoun or a relative pronoun (and
// before its object); "read" takes its tense from its clause (auxiliaries,
// past time words before or after it). The inflected forms that the lexicon
// holds with both readings are read by the same conditions: an -s form is a
// plural noun after a plural determiner, a number or a preposition, and a
// verb after a third-person subject (the lives of the saints, she lives in
// Paris). Every other word of the lexicon with readings of two roles, a
// noun, an adjective or a verb (protest, contest, rebel ... and their -s
// forms; perfect, deliberate, frequent; excess) is read by the role rules
// of the definitions, word classes and conditions written once for all of
// them (after a determiner, a possessive, a number or an adjective a noun,
// after a subject or before an object a verb, before a noun or after a
// linking verb an adjective ...), which the readings' roles ("noun",
// "verb", "noun_s", "verb_s", "adjective") name; the heteronyms above take
// them too where their own conditions decide nothing.
#ifndef VOICEDATA_GRAMMARS_ENGLISH_CONTEXT_WORDS_H_
#define VOICEDATA_GRAMMARS_ENGLISH_CONTEXT_WORDS_H_

#include <cstddef>
#include <functional>
#include <string>

#include "zovoru/tts/engine/textnorm/base/roman_numeral_context_words.pb.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"

namespace voicedata {
namespace grammars {

// The definitions, grouped by spelling.
zovoru::tts::HomographDefinitions EnglishHomographDefinitions();

// Adds the other spellings that the text lexicon (the "w {id: ... s {...
// v: SPELLING}}" lines the lexicon tool writes) holds under several word
// ids: one definition per id, in the file's order, the id that is the
// spelling itself (else the first) the default. The homograph resolvers
// then read such a word as the lexicon's first entry, as pronunciation
// would, instead of finding no definition for it. The readings of a
// spelling with entries of two roles (a noun, an adjective or a verb, in any
// pair; an -s form: with a verb entry and another) get the roles the role
// rules choose by, each from its part of speech. Spellings that already
// have definitions are left as they are.
void AddLexiconHomographs(const std::string& lexicon_text,
                          zovoru::tts::HomographDefinitions* definitions);

// The context words of Roman numerals: after a ruler's name a definite
// ordinal (Henry VIII: henry the eighth), after words such as chapter,
// part, volume or war a cardinal (World War II: world war two).
zovoru::tts::RomanNumeralContextWords EnglishRomanNumeralContextWords();

// Calls `visit` with each line of a text lexicon (without its newline).
void ForEachLexiconLine(const std::string& lexicon_text,
                        const std::function<void(const std::string&)>& visit);

// The value of the first spelling record (` s {id: "..." v: "SPELLING"`) of
// a text lexicon line at or after `from`, with the position of its closing
// quote in *end; false when there is none from there.
bool NextLexiconSpelling(const std::string& line, size_t from,
                         std::string* spelling, size_t* end);

}  // namespace grammars
}  // namespace voicedata

#endif  // VOICEDATA_GRAMMARS_ENGLISH_CONTEXT_WORDS_H_
