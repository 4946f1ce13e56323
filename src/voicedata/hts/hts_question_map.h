// Rewrites the questions of an HTS English voice (full-context labels in the
// HTS_TTS_ENG format that festival writes) into patterns over this engine's
// quinphone labels, and writes the voice's tree-map parameter file, whose
// "specification" and "hts_features" make the engine write exactly the label
// fields the rewritten patterns ask about.
//
// The HTS label of a phone is
//
//   p1^p2-p3+p4=p5@p6_p7/A:a1_a2_a3/B:b1-b2-b3@b4-b5&b6-b7#b8-b9$b10-b11!
//   b12-b13;b14-b15|b16/C:c1+c2+c3/D:d1_d2/E:e1+e2@e3+e4&e5+e6#e7+e8/F:f1_f2
//   /G:g1_g2/H:h1=h2@h3=h4|h5/I:i1=i2/J:j1+j2-j3
//
// and a question pattern names one field by the delimiters around a value,
// as in *-aa+* (the current phone is aa) or */B:1-* (the current syllable is
// stressed). The engine's label of the same phone is
//
//   <p1^p2-p3+p4=p5>/tag:value:/tag:value:...
//
// with one field per feature of the parameter file's "specification".
// Fields the engine computes no feature for are mapped to the closest one it
// has; every such case is recorded with the question that needs it.
#ifndef VOICEDATA_HTS_HTS_QUESTION_MAP_H_
#define VOICEDATA_HTS_HTS_QUESTION_MAP_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "voicedata/hts/hts_voice_file.h"
#include "voicedata/hts/hts_word_classes.h"

namespace voicedata {
namespace hts {

struct RewrittenQuestion {
  std::string name;
  std::vector<std::string> patterns;  // over the engine's labels
  // The approximations the rewriting used (keys of ApproximationNotes()).
  std::set<std::string> approximations;
};

// Rewrites one question; a word-class question becomes the words that
// `word_classes` puts in the class. False with an error naming the question
// and the pattern when a pattern names no field of the HTS label or a value
// the mapping cannot express.
bool RewriteQuestion(const HtsQuestion& question,
                     const WordClasses& word_classes, RewrittenQuestion* result,
                     std::string* error);

// Every approximation the rewriting can use, by key, with its text: what
// the HTS label holds and what the engine's label gives instead. The field
// table of the rewriting names its approximations from this same table.
const std::map<std::string, std::string>& ApproximationNotes();

// The engine's phone for a festival phone: the pauses "pau", "h#", "brth"
// and the missing-phone mark "x" become "sil", everything else stays.
std::string EnginePhone(const std::string& festival_phone);

// The engine's phones (festival's US English phones and "sil").
const std::vector<std::string>& EnginePhones();

// The tree-map parameter file of the converted voice: phone definitions,
// features, word types, "hts_features", "specification", "unit_type"
// "phone", "synthesis_method" "hmm", the quinphone flag and the HMM
// settings under "hmms". `use_gv` enables global-variance generation. The
// word types are the function words of `word_classes`, listed per class.
std::string ParameterFileText(const std::string& voice_file_name, bool use_gv,
                              const WordClasses& word_classes);

}  // namespace hts
}  // namespace voicedata

#endif  // VOICEDATA_HTS_HTS_QUESTION_MAP_H_
