// The English voice data, as the tools write it, read through the engine's
// own resource readers and run through a pipeline of the text stages:
// rewrite, tokenize-and-classify, Roman numerals, token homographs,
// verbalize, word homographs, transliterate and pronounce.
// Small versions of the data are built here (a lexicon of the words the
// sentences need and a few hundred made-up regular words, a small
// grapheme-to-phoneme model); the data that tools/build_voice_data.sh
// writes into the build directory is run too when it is there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "unicode/uchar.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/grammars/english_grammars.h"
#include "voicedata/lexicon/festlex_reader.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/lexicon/synthetic_lexicon_testutil.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "voicedata/phonology/pronunciation_text.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

namespace voicedata {
namespace {

using zovoru::tts::LinguisticStructure;
using zovoru::tts::Utterance;
using zovoru::tts::Word;
using zovoru::tts::stage_testing::StagePipeline;
using zovoru::tts::testing_util::TestFiles;

using voice_testing::ReadFile;

// The entries of festlex-cmu for the words the sentences below are read
// as (with the dictionary's own syllables and stress).
const char kEnglishWords[] = R"(MNCL
("on" nil (((aa n) 1)))
("july" nil (((jh uw) 1) ((l ay) 1)))
("fourth" nil (((f ao r th) 1)))
("twenty" nil (((t w eh n) 1) ((t iy) 0)))
("one" nil (((w ah n) 1)))
("two" nil (((t uw) 1)))
("i" nil (((ay) 1)))
("paid" nil (((p ey d) 1)))
("five" nil (((f ay v) 1)))
("dollars" nil (((d aa) 1) ((l er z) 0)))
("and" nil (((ae n d) 1)))
("fifty" nil (((f ih f) 1) ((t iy) 0)))
("cents" nil (((s eh n t s) 1)))
("for" nil (((f ao r) 1)))
("three" nil (((th r iy) 1)))
("books" nil (((b uh k s) 1)))
("doctor" nil (((d aa k) 1) ((t er) 0)))
("smith" nil (((s m ih th) 1)))
("arrived" nil (((er) 0) ((ay v d) 1)))
("at" nil (((ae t) 1)))
("thirty" nil (((th er) 1) ((d iy) 0)))
("p" nil (((p iy) 1)))
("m" nil (((eh m) 1)))
("december" nil (((d ih) 0) ((s eh m) 1) ((b er) 0)))
("fifth" nil (((f ih f th) 1)))
("the" nil (((dh ax) 0)))
("cost" nil (((k aa s t) 1)))
("she" nil (((sh iy) 1)))
("ran" nil (((r ae n) 1)))
("ten" nil (((t eh n) 1)))
("kilometers" nil (((k ax) 0) ((l aa) 1) ((m ax) 0) ((t er z) 0)))
("in" nil (((ih n) 0)))
("forty" nil (((f ao r) 1) ((t iy) 0)))
("minutes" nil (((m ih) 1) ((n ax t s) 0)))
("thousand" nil (((th aw) 1) ((z ax n d) 0)))
("hundred" nil (((hh ah n) 1) ((d r ax d) 0)))
("eighth" nil (((ey t th) 1)))
("v" nil (((v iy) 1)))
("cafe" nil (((k ax) 0) ((f ey) 1)))
("resume" nil (((r ih) 0) ((z uw m) 1)))
)";

// A word that a lexicon holds with its accents (the festlex-cmu tool keeps
// to ASCII spellings, so it is added to the lexicon message directly).
const char kAccentedEntry[] =
    "id: \"r\xC3\xA9sum\xC3\xA9\" "
    "p { id: \"en-US.0\" v: \"r eh1 . z ax0 . m ey1\" } "
    "s { id: \"en.0\" v: \"r\xC3\xA9sum\xC3\xA9\" } c: \"\"";

// The festlex-cmu entries of the heteronyms (the tools add the readings
// the dictionary lacks, EnglishHeteronymEntries).
const char kHeteronymWords[] = R"(MNCL
("read" nil (((r eh d) 1)))
("lead" n (((l eh d) 1)))
("lead" v (((l iy d) 1)))
("live" j (((l ay v) 1)))
("live" v (((l ih v) 1)))
("record" n (((r eh) 1) ((k er d) 0)))
("record" v (((r ax) 0) ((k ao r d) 1)))
("present" n (((p r eh) 1) ((z ax n t) 0)))
("present" v (((p r iy) 0) ((z eh n t) 1)))
("subject" n (((s ah b) 1) ((jh ih k t) 0)))
("subject" v (((s ax b) 0) ((jh eh k t) 1)))
("object" n (((aa b) 1) ((jh eh k t) 0)))
("object" v (((ax b) 0) ((jh eh k t) 1)))
("content" n (((k aa n) 1) ((t eh n t) 0)))
("content" v (((k ax n) 0) ((t eh n t) 1)))
("wind" n (((w ih n d) 1)))
("wind" v (((w ay n d) 1)))
("tear" n (((t iy r) 1)))
("tear" v (((t eh r) 1)))
("close" n (((k l ow s) 1)))
("close" v (((k l ow z) 1)))
("use" n (((y uw s) 0)))
("use" v (((y uw z) 1)))
("wound" nil (((w aw n d) 1)))
("minute" j (((m ih) 1) ((n uw t) 0)))
("minute" n (((m ih) 1) ((n ax t) 0)))
("bass" nil (((b ae s) 1)))
("bow" nil (((b aw) 1)))
("row" nil (((r ow) 1)))
("desert" n (((d eh) 1) ((z er t) 0)))
("desert" v (((d ih) 0) ((z er t) 1)))
("produce" n (((p r ow) 1) ((d uw s) 0)))
("produce" v (((p r ax) 0) ((d uw s) 1)))
("permit" n (((p er) 1) ((m ih t) 0)))
("permit" v (((p er) 0) ((m ih t) 1)))
("refuse" n (((r eh) 1) ((f y uw s) 1)))
("refuse" v (((r ax) 0) ((f y uw z) 1)))
("project" n (((p r aa) 1) ((jh eh k t) 0)))
("project" v (((p r ax) 0) ((jh eh k t) 1)))
("conduct" n (((k ah n) 1) ((d ax k t) 0)))
("conduct" v (((k ax n) 0) ((d ah k t) 1)))
("contract" j (((k aa n) 1) ((t r ae k t) 0)))
("contract" n (((k aa n) 1) ((t r ae k t) 1)))
("contract" v (((k ax n) 0) ((t r ae k t) 1)))
("invalid" j (((ih n) 1) ((v ah) 1) ((l ax d) 0)))
("invalid" n (((ih n) 1) ((v ax) 0) ((l ax d) 0)))
("separate" n (((s eh) 1) ((p r ax t) 0)))
("separate" v (((s eh) 1) ((p er) 0) ((ey t) 1)))
("estimate" n (((eh) 1) ((s t ax) 0) ((m ax t) 0)))
("estimate" v (((eh) 1) ((s t ax) 0) ((m ey t) 1)))
("polish" nil (((p aa) 1) ((l ih sh) 0)))
("does" n (((d ow z) 1)))
("does" v (((d ah z) 1)))
("house" n (((hh aw s) 1)))
("house" v (((hh aw z) 1)))
)";

// Resource file names as the tools write them.
const char kPhonologyFile[] = "en_us_phonology.pb";
const char kTextLexiconFile[] = "en_us_lexicon.txt";
const char kBinaryLexiconFile[] = "en_us_lexicon.bin";
const char kG2pFile[] = "en_us_g2p.fst";

// The text stages of the English voice; `lexicon` is the lexicon file.
std::string Definition(const std::string& lexicon) {
  return R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "en_us_textnorm.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_engine_config.pb" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_phonology.pb" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: ")" +
         lexicon + R"(" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "g2p" classname: "PronunciationGenerator"
             params { [zovoru.tts.PronunciationGeneratorResourceParams.id] {
                        fst_g2p_data_source { path: "en_us_g2p.fst" }
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "EnglishTokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "roman_words" classname: "RomanNumeralContextWords"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_roman_numerals.pb" } } }
  resource { name: "roman_algo" classname: "ClassifyRomanNumerals"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        roman_numeral_context_words_ref: "roman_words"
                        grm_far_ref: "grm" } } }
  resource { name: "homographs" classname: "HomographDefinitionsResource"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_homographs.pb" } } }
  resource { name: "token_homographs_algo" classname: "ResolveTokenHomographs"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" basic_homographs_ref: "homographs"
                      } } }
  resource { name: "word_homographs_algo" classname: "ResolveHomographsSimple"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        basic_homographs_ref: "homographs"
                        utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  resource { name: "translit_algo" classname: "TransliterateGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  stream { name: "roman_numerals" classname: "ClassifyRomanNumeralsGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      classify_roman_numerals_grm_algo_ref: "roman_algo" } } }
  stream { name: "token_homographs" classname: "ResolveTokenHomographsStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      resolve_token_homographs_algo_ref:
                          "token_homographs_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  stream { name: "word_homographs" classname: "ResolveHomographsSimpleStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      resolve_homographs_simple_algo_ref:
                          "word_homographs_algo" } } }
  stream { name: "translit" classname: "TransliterateGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      transliterate_grm_algo_ref: "translit_algo" } } }
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "phonology"
                      lexicon_ref: "combined_lexicon"
                      pronunciation_generator_ref: "g2p" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  connect { from: "tokenize" to: "roman_numerals" }
  connect { from: "roman_numerals" to: "token_homographs" }
  connect { from: "token_homographs" to: "verbalize" }
  connect { from: "verbalize" to: "word_homographs" }
  connect { from: "word_homographs" to: "translit" }
  connect { from: "translit" to: "pronounce" }
)";
}

// One word's pronunciation: syllables joined by " . ", vowels with their
// stress digit.
std::string Pronunciation(const LinguisticStructure& linguistic,
                          const Word& word) {
  std::string text;
  if (!word.links().has_first_child()) return text;
  for (int s = word.links().first_child(); s <= word.links().last_child();
       ++s) {
    const auto& syllable = linguistic.syllables(s);
    if (!text.empty()) text += " . ";
    for (int p = syllable.links().first_child();
         p <= syllable.links().last_child(); ++p) {
      if (p != syllable.links().first_child()) text += " ";
      const auto& phoneme = linguistic.phonemes(p);
      text += phoneme.name();
      if (phoneme.vowel()) text += std::to_string(syllable.stress());
    }
  }
  return text;
}

struct Sentence {
  const char* text;
  const char* words;  // spellings, pauses inside the sentence as "|"
};

const Sentence kSentences[] = {
    {"On July 4, 2021 I paid $5.50 for 3 books.",
     "on july fourth twenty twenty one i paid five dollars and fifty "
     "cents for three books"},
    {"Dr. Smith arrived at 3:30 pm on 12/25/2020.",
     "doctor smith arrived at three thirty p m on december twenty fifth "
     "twenty twenty"},
    {"She ran 10 km in 45 minutes.",
     "she ran ten kilometers in forty five minutes"},
    {"The zorblax cost $1,250.",
     "the zorblax cost one thousand two hundred fifty dollars"},
};

// Heteronyms in context, both readings of each: the word id the sentence
// reads the spelling as, and that reading's pronunciation.
struct HeteronymCase {
  const char* text;
  const char* spelling;
  const char* wordid;
  const char* pronunciation;
};

const HeteronymCase kHeteronyms[] = {
    {"She will read the book.", "read", "read_v", "r iy1 d"},
    {"He has read the book.", "read", "read", "r eh1 d"},
    {"She will lead the team.", "lead", "lead_v", "l iy1 d"},
    {"Lead paint is toxic.", "lead", "lead", "l eh1 d"},
    {"Where do you live?", "live", "live_v", "l ih1 v"},
    {"We watched a live concert.", "live", "live", "l ay1 v"},
    {"She set a new record.", "record", "record", "r eh1 . k er0 d"},
    {"We will record the song.", "record", "record_v", "r ax0 . k ao1 r d"},
    {"She bought a present.", "present", "present", "p r eh1 . z ax0 n t"},
    {"I will present the results.", "present", "present_v",
     "p r iy0 . z eh1 n t"},
    {"The object fell.", "object", "object", "aa1 b . jh eh0 k t"},
    {"I object to that.", "object", "object_v", "ax0 b . jh eh1 k t"},
    {"The content is free.", "content", "content", "k aa1 n . t eh0 n t"},
    {"She was content with it.", "content", "content_v", "k ax0 n . t eh1 n t"},
    {"The wind was cold.", "wind", "wind", "w ih1 n d"},
    {"Please wind the clock.", "wind", "wind_v", "w ay1 n d"},
    {"A tear rolled down her cheek.", "tear", "tear", "t iy1 r"},
    {"Don't tear the paper.", "tear", "tear_v", "t eh1 r"},
    {"It shows wear and tear.", "tear", "tear_v", "t eh1 r"},
    {"We are very close.", "close", "close", "k l ow1 s"},
    {"Please close the door.", "close", "close_v", "k l ow1 z"},
    {"What is the use of it?", "use", "use", "y uw0 s"},
    {"You can use my pen.", "use", "use_v", "y uw1 z"},
    {"The wound healed slowly.", "wound", "wound_n", "w uw1 n d"},
    {"He wound the clock.", "wound", "wound", "w aw1 n d"},
    {"Wait a minute.", "minute", "minute_n", "m ih1 . n ax0 t"},
    {"There were minute traces of gold.", "minute", "minute_j",
     "m ay0 . n uw1 t"},
    {"He plays bass guitar.", "bass", "bass_n", "b ey1 s"},
    {"We caught a largemouth bass.", "bass", "bass", "b ae1 s"},
    {"She wore a red bow.", "bow", "bow_n", "b ow1"},
    {"The actors bow to the audience.", "bow", "bow", "b aw1"},
    {"They sat in the front row.", "row", "row", "r ow1"},
    {"There was a heated row between them.", "row", "row_n", "r aw1"},
    {"The desert is hot.", "desert", "desert", "d eh1 . z er0 t"},
    {"Soldiers would desert the army.", "desert", "desert_v",
     "d ih0 . z er1 t"},
    {"We buy fresh produce.", "produce", "produce", "p r ow1 . d uw0 s"},
    {"They produce cars.", "produce", "produce_v", "p r ax0 . d uw1 s"},
    {"You need a permit.", "permit", "permit", "p er1 . m ih0 t"},
    {"They will not permit it.", "permit", "permit_v", "p er0 . m ih1 t"},
    {"The refuse collection is late.", "refuse", "refuse", "r eh1 . f y uw1 s"},
    {"I refuse to go.", "refuse", "refuse_v", "r ax0 . f y uw1 z"},
    {"The project was late.", "project", "project", "p r aa1 . jh eh0 k t"},
    {"We project growth.", "project", "project_v", "p r ax0 . jh eh1 k t"},
    {"His conduct was poor.", "conduct", "conduct", "k ah1 n . d ax0 k t"},
    {"They will conduct a survey.", "conduct", "conduct_v",
     "k ax0 n . d ah1 k t"},
    {"She signed the contract.", "contract", "contract",
     "k aa1 n . t r ae0 k t"},
    {"You could contract the virus.", "contract", "contract_v",
     "k ax0 n . t r ae1 k t"},
    {"The password is invalid.", "invalid", "invalid",
     "ih1 n . v ah1 . l ax0 d"},
    {"She lived as an invalid for years.", "invalid", "invalid_n",
     "ih1 n . v ax0 . l ax0 d"},
    {"They sleep in separate rooms.", "separate", "separate",
     "s eh1 . p r ax0 t"},
    {"Please separate the eggs.", "separate", "separate_v",
     "s eh1 . p er0 . ey1 t"},
    {"The estimate was too high.", "estimate", "estimate",
     "eh1 . s t ax0 . m ax0 t"},
    {"We estimate that costs will rise.", "estimate", "estimate_v",
     "eh1 . s t ax0 . m ey1 t"},
    {"I need to polish my shoes.", "polish", "polish", "p aa1 . l ih0 sh"},
    {"Polish the silver.", "polish", "polish", "p aa1 . l ih0 sh"},
    {"She speaks Polish.", "polish", "polish_j", "p ow1 . l ih0 sh"},
    {"Does she know?", "does", "does_v", "d ah1 z"},
    {"The does and fawns grazed.", "does", "does", "d ow1 z"},
    {"The house is big.", "house", "house", "hh aw1 s"},
    {"The building will house refugees.", "house", "house_v", "hh aw1 z"},
    // By the role the words around give: a relative pronoun before a verb,
    // a preposition or determiner before a noun, an order's verb first.
    {"Developers that use the tools are happy.", "use", "use_v", "y uw1 z"},
    {"People who record music need space.", "record", "record_v",
     "r ax0 . k ao1 r d"},
    {"Workers who refuse overtime are fired.", "refuse", "refuse_v",
     "r ax0 . f y uw1 z"},
    {"Plans that lead nowhere fail.", "lead", "lead_v", "l iy1 d"},
    {"Workers that produce goods earn wages.", "produce", "produce_v",
     "p r ax0 . d uw1 s"},
    {"They say that use is fair.", "use", "use", "y uw0 s"},
    {"Those who live here know.", "live", "live_v", "l ih1 v"},
    {"The keel was made of lead.", "lead", "lead", "l eh1 d"},
    {"Nothing here is of use.", "use", "use", "y uw0 s"},
    // The noun after an adjective, as the second of two nouns that "and"
    // joins, before "or other"; the verb in a list of verbs.
    {"It is for professional use.", "use", "use", "y uw0 s"},
    {"In the normal use situation it works.", "use", "use", "y uw0 s"},
    {"Redistribution and use in source and binary forms are permitted.", "use",
     "use", "y uw0 s"},
    {"It concerns the sale, use or other dealings in it.", "use", "use",
     "y uw0 s"},
    {"You may copy, use and modify it.", "use", "use_v", "y uw1 z"},
    {"They read and use the files.", "use", "use_v", "y uw1 z"},
    // After a linking verb, the noun's stress (it is subject to change);
    // the verb before its object and after "to".
    {"It is subject to change.", "subject", "subject", "s ah1 b . jh ih0 k t"},
    {"They subject the samples to heat.", "subject", "subject_v",
     "s ax0 b . jh eh1 k t"},
    {"We object to it.", "object", "object_v", "ax0 b . jh eh1 k t"},
    {"They will completely refuse to go.", "refuse", "refuse_v",
     "r ax0 . f y uw1 z"},
    {"It was a matter of conduct.", "conduct", "conduct",
     "k ah1 n . d ax0 k t"},
    {"Bring a permit to the office.", "permit", "permit", "p er1 . m ih0 t"},
    {"Wind the clock.", "wind", "wind_v", "w ay1 n d"},
    // The tense of "read" from its clause: auxiliaries and time adverbs
    // before or after it.
    {"I read it yesterday.", "read", "read", "r eh1 d"},
    {"I read that book last year.", "read", "read", "r eh1 d"},
    {"We read them last week.", "read", "read", "r eh1 d"},
    {"Yesterday we read the letter.", "read", "read", "r eh1 d"},
    {"Last year we read every book.", "read", "read", "r eh1 d"},
    {"Have they read the report?", "read", "read", "r eh1 d"},
    {"You should have read it.", "read", "read", "r eh1 d"},
    {"I read a chapter every night.", "read", "read_v", "r iy1 d"},
    {"Shall we read it now?", "read", "read_v", "r iy1 d"},
    {"What did you read last night?", "read", "read_v", "r iy1 d"},
    {"Will they read it tomorrow?", "read", "read_v", "r iy1 d"},
};

// Heteronyms in sentences written apart from the conditions of the
// definitions and never used to choose them: a measure of how well the
// definitions read a heteronym by its role in sentences they were not
// made for. Each names the word id the sentence asks for; its
// pronunciation is the one kHeteronyms gives that id.
// The held-out cases the definitions read right (a floor against
// regressions, not a target to tune for).
constexpr int kHeldOutFloor = 56;

struct HeldOutCase {
  const char* text;
  const char* spelling;
  const char* wordid;
};

const HeldOutCase kHeldOutHeteronyms[] = {
    // A verb after a relative pronoun.
    {"Farmers who produce milk earn little.", "produce", "produce_v"},
    {"Students who object to the rule should write.", "object", "object_v"},
    {"Companies that record calls must say so.", "record", "record_v"},
    {"The man who wound the clock left.", "wound", "wound"},
    {"Those who desert their posts will be punished.", "desert", "desert_v"},
    {"These are tools that we use daily.", "use", "use_v"},
    {"Leaders who conduct fair trials are rare.", "conduct", "conduct_v"},
    // A noun after a preposition or a determiner.
    {"Pipes made from lead are unsafe.", "lead", "lead"},
    {"The box was lined with lead.", "lead", "lead"},
    {"Nobody knew about the project until May.", "project", "project"},
    {"They spoke about content and design.", "content", "content"},
    {"A permit for fishing costs ten dollars.", "permit", "permit"},
    {"We had no permit.", "permit", "permit"},
    {"At present we have no plans.", "present", "present"},
    {"Piles of refuse lined the street.", "refuse", "refuse"},
    {"The terms of the contract were clear.", "contract", "contract"},
    {"Trees bend in the wind.", "wind", "wind"},
    {"The use of force was wrong.", "use", "use"},
    {"There is no use in waiting.", "use", "use"},
    {"They crossed the desert on camels.", "desert", "desert"},
    {"A row of houses faced the river.", "row", "row"},
    {"Bandages cover the wound.", "wound", "wound_n"},
    {"The object of the game is simple.", "object", "object"},
    {"This is a record of the meeting.", "record", "record"},
    {"She wiped a tear from her eye.", "tear", "tear"},
    {"He was praised for conduct under fire.", "conduct", "conduct"},
    {"She tied a bow in her hair.", "bow", "bow_n"},
    // A verb after "to", a modal, "please" or a subject.
    {"He tried to conduct the orchestra.", "conduct", "conduct_v"},
    {"Metal will contract in the cold.", "contract", "contract_v"},
    {"You have to wind the rope around the post.", "wind", "wind_v"},
    {"Wind the cable tightly.", "wind", "wind_v"},
    {"Please present your ticket.", "present", "present_v"},
    {"They refuse to pay.", "refuse", "refuse_v"},
    {"She will live in Paris.", "live", "live_v"},
    {"I use a laptop for work.", "use", "use_v"},
    {"Who will lead the group?", "lead", "lead_v"},
    {"Good managers lead by example.", "lead", "lead_v"},
    {"The new building will house a museum.", "house", "house_v"},
    {"We object strongly to this plan.", "object", "object_v"},
    {"Nobody will object.", "object", "object_v"},
    {"They will tear down the old bridge.", "tear", "tear_v"},
    {"The shop will close at noon.", "close", "close_v"},
    {"Engineers estimate the cost at two million.", "estimate", "estimate_v"},
    {"Scientists record the data carefully.", "record", "record_v"},
    {"The rules permit smoking outside.", "permit", "permit_v"},
    // Nouns and adjectives where no cue is near.
    {"Wind speeds reached fifty miles per hour.", "wind", "wind"},
    {"The house is close to the station.", "close", "close"},
    {"The Polish army advanced.", "polish", "polish_j"},
    // The tense of "read" from the cues of its clause.
    {"Yesterday I read the whole report.", "read", "read"},
    {"I read the news every morning.", "read", "read_v"},
    {"Last week they read three chapters.", "read", "read"},
    {"I read your letter last night.", "read", "read"},
    {"Have you read the new book?", "read", "read"},
    {"She has never read it.", "read", "read"},
    {"We will read it tomorrow.", "read", "read_v"},
    {"They read it to us an hour ago.", "read", "read"},
    {"Did you read the paper today?", "read", "read_v"},
    {"I had read the letter twice before she came.", "read", "read"},
    {"I usually read before bed.", "read", "read_v"},
    {"When I was young I read every night.", "read", "read"},
};

// The inflected forms of the heteronyms, by the role the words around
// them give, as the base forms are read: an -s form is a verb after a
// third-person subject (she lives, it presents) and a plural noun after a
// determiner, a preposition or a number (the lives, two records); the -ed
// and -ing forms that the lexicon holds once keep that reading.
const HeteronymCase kInflectedHeteronyms[] = {
    // lives
    {"She lives in Paris.", "lives", "lives_v", "l ih1 v z"},
    {"He lives alone.", "lives", "lives_v", "l ih1 v z"},
    {"Everyone who lives here knows it.", "lives", "lives_v", "l ih1 v z"},
    {"My sister lives in Ohio.", "lives", "lives_v", "l ih1 v z"},
    {"The lives of the saints were written down.", "lives", "lives",
     "l ay1 v z"},
    {"They saved many lives.", "lives", "lives", "l ay1 v z"},
    {"Cats have nine lives.", "lives", "lives", "l ay1 v z"},
    {"Their lives changed forever.", "lives", "lives", "l ay1 v z"},
    {"Lives were lost in the storm.", "lives", "lives", "l ay1 v z"},
    {"Doctors work to save lives.", "lives", "lives", "l ay1 v z"},
    // records
    {"He records music at home.", "records", "records_v",
     "r ax0 . k ao1 r d z"},
    {"She records every call.", "records", "records_v", "r ax0 . k ao1 r d z"},
    {"The camera records the scene.", "records", "records_v",
     "r ax0 . k ao1 r d z"},
    {"It records everything.", "records", "records_v", "r ax0 . k ao1 r d z"},
    {"The records were lost.", "records", "records", "r eh1 . k er0 d z"},
    {"She broke two world records.", "records", "records", "r eh1 . k er0 d z"},
    {"He kept records of the meeting.", "records", "records",
     "r eh1 . k er0 d z"},
    {"Police records show the truth.", "records", "records",
     "r eh1 . k er0 d z"},
    {"She collects old records.", "records", "records", "r eh1 . k er0 d z"},
    // presents
    {"It presents a problem.", "presents", "presents_v",
     "p r iy0 . z eh1 n t s"},
    {"She presents the evening news.", "presents", "presents_v",
     "p r iy0 . z eh1 n t s"},
    {"This presents a challenge.", "presents", "presents_v",
     "p r iy0 . z eh1 n t s"},
    {"The children opened their presents.", "presents", "presents",
     "p r eh1 . z ax0 n t s"},
    {"She wrapped the presents.", "presents", "presents",
     "p r eh1 . z ax0 n t s"},
    {"Christmas presents are expensive.", "presents", "presents",
     "p r eh1 . z ax0 n t s"},
    {"He bought presents for everyone.", "presents", "presents",
     "p r eh1 . z ax0 n t s"},
    // uses
    {"She uses a pen.", "uses", "uses_v", "y uw1 . z ih0 z"},
    {"The program uses less memory.", "uses", "uses_v", "y uw1 . z ih0 z"},
    {"He uses it every day.", "uses", "uses_v", "y uw1 . z ih0 z"},
    {"The uses of this tool are many.", "uses", "uses", "y uw1 . s ax0 z"},
    {"There are many uses for salt.", "uses", "uses", "y uw1 . s ax0 z"},
    {"It has several uses.", "uses", "uses", "y uw1 . s ax0 z"},
    {"Other uses include cooking.", "uses", "uses", "y uw1 . s ax0 z"},
    // objects
    {"He objects to the plan.", "objects", "objects_v", "ax0 b . jh eh1 k t s"},
    {"Nobody objects to that.", "objects", "objects_v", "ax0 b . jh eh1 k t s"},
    {"The objects on the table were old.", "objects", "objects",
     "aa1 b . jh eh0 k t s"},
    {"She collects small objects.", "objects", "objects",
     "aa1 b . jh eh0 k t s"},
    {"Objects fall at the same rate.", "objects", "objects",
     "aa1 b . jh eh0 k t s"},
    // contents
    {"The contents of the box spilled.", "contents", "contents",
     "k aa1 n . t eh0 n t s"},
    {"He contents himself with a little bread.", "contents", "contents_v",
     "k ax0 n . t eh1 n t s"},
    // tears
    {"He tears up the letter.", "tears", "tears_v", "t eh1 r z"},
    {"She tears the paper in half.", "tears", "tears_v", "t eh1 r z"},
    {"Tears ran down her face.", "tears", "tears", "t ih1 r z"},
    {"She wiped away her tears.", "tears", "tears", "t ih1 r z"},
    {"He was in tears.", "tears", "tears", "t ih1 r z"},
    // permits
    {"The law permits it.", "permits", "permits_v", "p er0 . m ih1 t s"},
    {"It permits smoking.", "permits", "permits_v", "p er0 . m ih1 t s"},
    {"Parking permits cost money.", "permits", "permits", "p er1 . m ih0 t s"},
    {"The permits were issued.", "permits", "permits", "p er1 . m ih0 t s"},
    {"She applied for two permits.", "permits", "permits", "p er1 . m ih0 t s"},
    // projects
    {"He projects confidence.", "projects", "projects_v",
     "p r ax0 . jh eh1 k t s"},
    {"The projects were finished on time.", "projects", "projects",
     "p r aa1 . jh eh0 k t s"},
    {"She manages several projects.", "projects", "projects",
     "p r aa1 . jh eh0 k t s"},
    // contracts
    {"The muscle contracts.", "contracts", "contracts_v",
     "k ax0 n . t r ae1 k t s"},
    {"He contracts a fever.", "contracts", "contracts_v",
     "k ax0 n . t r ae1 k t s"},
    {"The company signed new contracts.", "contracts", "contracts",
     "k aa1 n . t r ae1 k t s"},
    // separates
    {"A wall separates the two gardens.", "separates", "separates_v",
     "s eh1 . p er0 . ey1 t s"},
    {"It separates easily.", "separates", "separates_v",
     "s eh1 . p er0 . ey1 t s"},
    // estimates
    {"She estimates that costs will rise.", "estimates", "estimates_v",
     "eh1 . s t ax0 . m ey0 t s"},
    {"He estimates the cost at two million.", "estimates", "estimates_v",
     "eh1 . s t ax0 . m ey0 t s"},
    {"The estimates were too high.", "estimates", "estimates",
     "eh1 . s t ax0 . m ax0 t s"},
    {"Early estimates put the cost at ten million.", "estimates", "estimates",
     "eh1 . s t ax0 . m ax0 t s"},
    // houses
    {"The building houses a museum.", "houses", "houses_v", "hh aw1 . z ih0 z"},
    {"It houses the archive.", "houses", "houses_v", "hh aw1 . z ih0 z"},
    {"The houses on the street are old.", "houses", "houses",
     "hh aw1 . s ax0 z"},
    {"They built three houses.", "houses", "houses", "hh aw1 . s ax0 z"},
    // produces
    {"The factory produces cars.", "produces", "produces_v",
     "p r ax0 . d uw1 . s ax0 z"},
    {"She produces films.", "produces", "produces_v",
     "p r ax0 . d uw1 . s ax0 z"},
    // deserts
    {"He deserts his post.", "deserts", "deserts_v", "d ih0 . z er1 t s"},
    {"They got their just deserts.", "deserts", "deserts_v",
     "d ih0 . z er1 t s"},
    {"Deserts cover a fifth of the land.", "deserts", "deserts",
     "d eh1 . z er0 t s"},
    {"They crossed two deserts.", "deserts", "deserts", "d eh1 . z er0 t s"},
    // reading, the -ing form of "read"
    {"I am reading a book.", "reading", "reading_v", "r iy1 . d ih0 ng"},
    {"Reading is fun.", "reading", "reading_v", "r iy1 . d ih0 ng"},
    {"She likes reading.", "reading", "reading_v", "r iy1 . d ih0 ng"},
    // -ed and -ing forms with one reading
    {"He recorded it.", "recorded", "recorded", "r ax0 . k ao1 r . d ax0 d"},
    {"They are recording an album.", "recording", "recording",
     "r ax0 . k ao1 r . d ih0 ng"},
    {"She refused to go.", "refused", "refused", "r ax0 . f y uw1 z d"},
    {"He refuses to go.", "refuses", "refuses", "r ax0 . f y uw1 . z ax0 z"},
    {"She lived in Paris.", "lived", "lived", "l ih1 v d"},
    {"They are living in Rome.", "living", "living", "l ih1 . v ih0 ng"},
    {"He presented the results.", "presented", "presented",
     "p r iy0 . z eh1 n . t ax0 d"},
    {"Nobody objected.", "objected", "objected", "ax0 b . jh eh1 k . t ax0 d"},
    {"It was permitted.", "permitted", "permitted", "p er0 . m ih1 . t ax0 d"},
    {"The road was winding.", "winding", "winding", "w ay1 n . d ih0 ng"},
    {"He is leading the team.", "leading", "leading", "l iy1 . d ih0 ng"},
    {"She closed the door.", "closed", "closed", "k l ow1 z d"},
    {"She used a pen.", "used", "used", "y uw1 z d"},
    {"They separated the eggs.", "separated", "separated",
     "s eh1 . p er0 . ey1 . t ax0 d"},
    {"The building housed a school.", "housed", "housed", "hh aw1 z d"},
};

// The words whose lexicon entries give a noun and a verb reading, read by
// their role as the words around them give it (the role rules of the
// homograph definitions, which hold for all such words at once), in
// sentences of many words and every kind of context: a verb after a
// subject pronoun, a name or a noun phrase, or before an object, an
// adverb, a clause or a particle; a noun after a determiner, a possessive,
// a number, an adjective, a preposition or a verb that takes it as its
// object, or before "of". Each case gives the pronunciation the sentence
// asks for.
struct RoleCase {
  const char* text;
  const char* spelling;
  const char* pronunciation;
};

const RoleCase kRoleCases[] = {
    // Verbs: after a subject pronoun.
    {"She contests the result.", "contests", "k ax0 n . t eh1 s t s"},
    {"He rebels against every rule.", "rebels", "r ax0 . b eh1 l z"},
    {"They protest outside the embassy every week.", "protest",
     "p r ow0 . t eh1 s t"},
    {"It combines speed with comfort.", "combines", "k ax0 m . b ay1 n z"},
    {"We import the parts from Japan.", "import", "ih0 m . p ao1 r t"},
    {"He winds the clock every night.", "winds", "w ay1 n d z"},
    {"She never rejects anyone.", "rejects", "r ih0 . jh eh1 k t s"},
    // After a name.
    {"Maria transfers the money every month.", "transfers",
     "t r ae0 n . s f er1 z"},
    {"Every day Tom escorts the guests to their seats.", "escorts",
     "eh0 . s k ao1 r t s"},
    {"Ask why Peter rejects the offer.", "rejects", "r ih0 . jh eh1 k t s"},
    // After a noun-phrase subject.
    {"My brother objects whenever we leave.", "objects",
     "ax0 b . jh eh1 k t s"},
    {"The river winds through the valley.", "winds", "w ay1 n d z"},
    {"The company exports its cars to Asia.", "exports",
     "ih0 k . s p ao1 r t s"},
    {"The committee rejects the proposal.", "rejects", "r ih0 . jh eh1 k t s"},
    {"This machine extracts the juice.", "extracts", "ih0 k . s t r ae1 k t s"},
    {"A good coach never torments the players.", "torments",
     "t ao0 r . m eh1 n t s"},
    {"Farmers export the grain by ship.", "export", "ih0 k . s p ao1 r t"},
    {"Doctors suspect a virus.", "suspect", "s ax0 . s p eh1 k t"},
    {"Many people rebel against authority.", "rebel", "r ax0 . b eh1 l"},
    {"Workers protest against the cuts.", "protest", "p r ow0 . t eh1 s t"},
    // Before an adverb.
    {"The price increases quickly in winter.", "increases",
     "ih0 n . k r iy1 . s ax0 z"},
    {"Prices increase rapidly before the holidays.", "increase",
     "ih0 n . k r iy1 s"},
    {"The noise decreases slowly at night.", "decreases",
     "d ih0 . k r iy1 . s ax0 z"},
    {"She protests loudly.", "protests", "p r ow0 . t eh1 s t s"},
    // After "to", a modal or a relative pronoun, and other subjects.
    {"They want to survey the land.", "survey", "s er0 . v ey1"},
    {"He tried to convert the file.", "convert", "k ax0 n . v er1 t"},
    {"You should never insult a guest.", "insult", "ih0 n . s ah1 l t"},
    {"We will transfer the funds tomorrow.", "transfer", "t r ae0 n . s f er1"},
    {"The guards will escort the prisoner.", "escort", "eh0 . s k ao1 r t"},
    {"People who protest are often arrested.", "protest",
     "p r ow0 . t eh1 s t"},
    {"The device that converts the signal is broken.", "converts",
     "k ax0 n . v er1 t s"},
    {"Please extract the files.", "extract", "ih0 k . s t r ae1 k t"},
    {"I suspect the butler.", "suspect", "s ax0 . s p eh1 k t"},
    {"They torment the poor cat.", "torment", "t ao0 r . m eh1 n t"},
    {"The storm upsets the boats.", "upsets", "ax0 p . s eh1 t s"},
    {"The new rule conflicts with the old one.", "conflicts",
     "k ax0 n . f l ih1 k t s"},
    // Nouns: after a determiner.
    {"The contest was held in May.", "contest", "k aa1 n . t eh0 s t"},
    {"The protest was peaceful.", "protest", "p r ow1 . t eh0 s t"},
    {"A conflict broke out at the border.", "conflict",
     "k aa1 n . f l ih0 k t"},
    {"This survey took an hour.", "survey", "s er1 . v ey1"},
    {"The rebels took the city.", "rebels", "r eh1 . b ax0 l z"},
    {"The winds were strong all night.", "winds", "w ih1 n d z"},
    // After a possessive.
    {"His insult hurt her deeply.", "insult", "ih1 n . s ax0 l t"},
    {"Their exports grew last year.", "exports", "eh1 k . s p ao0 r t s"},
    {"Her escort arrived late.", "escort", "eh1 . s k ao0 r t"},
    {"The company's imports doubled.", "imports", "ih1 m . p ao0 r t s"},
    // After a number.
    {"Two suspects were arrested.", "suspects", "s ah1 . s p eh1 k t s"},
    {"Three conflicts ended that year.", "conflicts",
     "k aa1 n . f l ih0 k t s"},
    {"There were 20 protests in the capital.", "protests",
     "p r ow1 . t eh0 s t s"},
    {"We held five contests.", "contests", "k aa1 n . t eh0 s t s"},
    // After an adjective or a participle.
    {"She filed a formal protest.", "protest", "p r ow1 . t eh0 s t"},
    {"Strong winds blew from the sea.", "winds", "w ih1 n d z"},
    {"Cheap imports hurt local farms.", "imports", "ih1 m . p ao0 r t s"},
    {"An angry rebel shouted at them.", "rebel", "r eh1 . b ax0 l"},
    {"The huge increase surprised us.", "increase", "ih1 n . k r iy1 s"},
    {"There was a sharp decrease in sales.", "decrease", "d iy1 . k r iy0 s"},
    {"Rising imports worried the farmers.", "imports", "ih1 m . p ao0 r t s"},
    {"Armed rebels attacked the town.", "rebels", "r eh1 . b ax0 l z"},
    // Before "of".
    {"Imports of steel rose.", "imports", "ih1 m . p ao0 r t s"},
    {"The transfer of power was smooth.", "transfer", "t r ae1 n . s f er0"},
    {"A survey of voters was published.", "survey", "s er1 . v ey1"},
    {"Exports of coffee fell.", "exports", "eh1 k . s p ao0 r t s"},
    // After a preposition or a verb that takes an object.
    {"They marched in protest.", "protest", "p r ow1 . t eh0 s t"},
    {"She spoke about the conflict.", "conflict", "k aa1 n . f l ih0 k t"},
    {"After the insult he left.", "insult", "ih1 n . s ax0 l t"},
    {"We need progress.", "progress", "p r aa1 . g r eh1 s"},
    {"They signed contracts with the city.", "contracts",
     "k aa1 n . t r ae1 k t s"},
    {"He won several contests.", "contests", "k aa1 n . t eh0 s t s"},
    // Other contexts.
    {"Protests continued for weeks.", "protests", "p r ow1 . t eh0 s t s"},
    {"The suspect has fled.", "suspect", "s ah1 . s p eh1 k t"},
    {"The extract tastes of vanilla.", "extract", "eh1 k . s t r ae1 k t"},
    {"Nobody expected the upset.", "upset", "ah1 p . s eh1 t"},
};

// The words whose lexicon entries give an adjective and a verb reading
// (and those with an adjective and a noun), each read once by each role: the
// adjective before its noun, after a linking verb or a degree word, and at
// the end of its phrase after a word that is no subject; the verb where the
// rules of the noun/verb words find one (after "to", a modal, a subject, a
// plural noun, before an object).
const RoleCase kAdjectiveVerbCases[] = {
    {"He was absent from school.", "absent", "ae1 b . s ax0 n t"},
    {"An absent friend called.", "absent", "ae1 b . s ax0 n t"},
    {"He will absent himself from the meeting.", "absent", "ax0 b . s eh1 n t"},
    {"She cared for her aged mother.", "aged", "ey1 . jh ih0 d"},
    {"He aged quickly after the war.", "aged", "ey1 jh d"},
    {"Take the alternate route.", "alternate", "ao1 l . t er0 . n ax0 t"},
    {"The lights alternate between red and green.", "alternate",
     "ao1 l . t er0 . n ey1 t"},
    {"Animate objects move.", "animate", "ae1 . n ax0 . m ax0 t"},
    {"They animate the characters by hand.", "animate",
     "ae1 . n ax0 . m ey1 t"},
    {"It is appropriate for children.", "appropriate",
     "ax0 . p r ow1 . p r iy0 . ax0 t"},
    {"Congress will appropriate funds for the project.", "appropriate",
     "ax0 . p r ow1 . p r iy0 . ey0 t"},
    {"The approximate cost is high.", "approximate",
     "ax0 . p r aa1 k . s ax0 . m ax0 t"},
    {"We can approximate the area.", "approximate",
     "ax0 . p r aa1 k . s ax0 . m ey0 t"},
    {"She is an articulate speaker.", "articulate",
     "aa0 r . t ih1 . k y ax0 . l ax0 t"},
    {"He could not articulate his ideas.", "articulate",
     "aa0 r . t ih1 . k y ax0 . l ey1 t"},
    {"It was a blessed relief.", "blessed", "b l eh1 . s ih0 d"},
    {"The priest blessed the crowd.", "blessed", "b l eh1 s t"},
    {"It was a deliberate act.", "deliberate", "d ih0 . l ih1 . b er0 . ih0 t"},
    {"The jury will deliberate until noon.", "deliberate",
     "d ih0 . l ih1 . b er0 . ey1 t"},
    {"The lamp gave a soft diffuse light.", "diffuse", "d ih0 . f y uw1 s"},
    {"The gas will diffuse through the room.", "diffuse", "d ih0 . f y uw1 z"},
    {"She is a frequent visitor.", "frequent", "f r iy1 . k w ax0 n t"},
    {"Sailors frequent this bar.", "frequent", "f r ih0 . k w eh1 n t"},
    {"The weather was perfect.", "perfect", "p er1 . f ax0 k t"},
    {"It was a perfect day.", "perfect", "p er1 . f ax0 k t"},
    {"We want to perfect the recipe.", "perfect", "p er0 . f eh1 k t"},
    {"They hold contrary views.", "contrary", "k aa1 n . t r eh1 . r iy0"},
    {"On the contrary, it works.", "contrary", "k aa1 n . t r eh0 . r iy0"},
    {"The excesses of the regime shocked us.", "excesses",
     "eh1 k . s eh1 . s ih0 z"},
};

// Before a noun, the adjective (or the noun that reads as one), whatever
// stands before it: right after an -s form that its subject makes a verb,
// after a determiner ("minute", whose noun of time keeps the words that
// follow it and the numbers before it); the verb stays where the words
// before it make it one.
const RoleCase kBeforeNounCases[] = {
    {"She paints abstract shapes.", "abstract", "ae1 b . s t r ae0 k t"},
    {"The artist paints abstract shapes.", "abstract", "ae1 b . s t r ae0 k t"},
    {"Who paints abstract shapes?", "abstract", "ae1 b . s t r ae0 k t"},
    {"She often paints abstract shapes.", "abstract", "ae1 b . s t r ae0 k t"},
    {"They love abstract art.", "abstract", "ae1 b . s t r ae0 k t"},
    {"We abstract the main ideas.", "abstract", "ae0 b . s t r ae1 k t"},
    {"She makes frequent trips abroad.", "frequent", "f r iy1 . k w ax0 n t"},
    {"A student makes frequent visits.", "frequent", "f r iy1 . k w ax0 n t"},
    {"My sister takes frequent breaks.", "frequent", "f r iy1 . k w ax0 n t"},
    {"Sailors frequent the harbour bars.", "frequent", "f r ih0 . k w eh1 n t"},
    {"She studied a minute insect.", "minute", "m ay0 . n uw1 t"},
    {"They found minute cracks in the wall.", "minute", "m ay0 . n uw1 t"},
    {"He paints minute details.", "minute", "m ay0 . n uw1 t"},
    {"Wait a minute.", "minute", "m ih1 . n ax0 t"},
    {"A minute later he left.", "minute", "m ih1 . n ax0 t"},
    {"Watch the minute hand.", "minute", "m ih1 . n ax0 t"},
    {"It is a five minute walk.", "minute", "m ih1 . n ax0 t"},
    {"It is a 5 minute walk.", "minute", "m ih1 . n ax0 t"},
    {"Every minute counts.", "minute", "m ih1 . n ax0 t"},
    {"It changed at the last minute.", "minute", "m ih1 . n ax0 t"},
    {"Call me the minute you arrive.", "minute", "m ih1 . n ax0 t"},
    {"Give me one more minute.", "minute", "m ih1 . n ax0 t"},
};

// After "has", "had" or "have", the -ed form of two entries is the past
// participle, the verb; before a noun it is the adjective.
const RoleCase kPerfectCases[] = {
    {"The wine had aged well.", "aged", "ey1 jh d"},
    {"The cheese has aged for a year.", "aged", "ey1 jh d"},
    {"She has aged ten years.", "aged", "ey1 jh d"},
    {"They have never aged.", "aged", "ey1 jh d"},
    {"He had aged quickly.", "aged", "ey1 jh d"},
    {"Fortune has blessed the town.", "blessed", "b l eh1 s t"},
    {"They have aged parents.", "aged", "ey1 . jh ih0 d"},
    {"She cared for her aged mother.", "aged", "ey1 . jh ih0 d"},
    {"It was a blessed relief.", "blessed", "b l eh1 . s ih0 d"},
};

// "lead" and "live" by their sense: the noun "lead" is the metal where the
// words around show it, else the other sense (/l iy d/); "live" as an
// adverb after a verb is /l ay v/, the verb after its subject /l ih v/.
const RoleCase kSenseCases[] = {
    {"She took the lead in the race.", "lead", "l iy1 d"},
    {"He is the lead singer.", "lead", "l iy1 d"},
    {"Follow my lead.", "lead", "l iy1 d"},
    {"The police have a new lead in the case.", "lead", "l iy1 d"},
    {"Our team has a big lead.", "lead", "l iy1 d"},
    {"The pipes were made of lead.", "lead", "l eh1 d"},
    {"Old houses have lead pipes.", "lead", "l eh1 d"},
    {"Lead paint is dangerous.", "lead", "l eh1 d"},
    {"Lead and zinc were mined here.", "lead", "l eh1 d"},
    {"She will lead the team.", "lead", "l iy1 d"},
    {"The concert was broadcast live.", "live", "l ay1 v"},
    {"The show goes out live every night.", "live", "l ay1 v"},
    {"The match will be shown live on television.", "live", "l ay1 v"},
    {"We are live from the stadium.", "live", "l ay1 v"},
    {"They live here.", "live", "l ih1 v"},
    {"Let them live in peace.", "live", "l ih1 v"},
};

// The -s form after a subject that looks plural: a singular noun ending in
// "-ss" (boss, glass) makes it the verb, as any singular noun does; after
// "the" and a noun, it is the verb before a noun or a number, the noun of
// a compound subject before a verb.
const RoleCase kSubjectCases[] = {
    {"My boss objects to the plan.", "objects", "ax0 b . jh eh1 k t s"},
    {"The glass contrasts with the wood.", "contrasts",
     "k ax0 n . t r ae1 s t s"},
    {"My friend objects to the plan.", "objects", "ax0 b . jh eh1 k t s"},
    {"The witness objects to the question.", "objects", "ax0 b . jh eh1 k t s"},
    {"The class protests against the rule.", "protests",
     "p r ow0 . t eh1 s t s"},
    {"The factory exports cars.", "exports", "ih0 k . s p ao1 r t s"},
    {"The museum discounts tickets.", "discounts", "d ih0 . s k aw1 n t s"},
    {"The company imports 500 cars a year.", "imports", "ih0 m . p ao1 r t s"},
    {"The farm exports grain to Asia.", "exports", "ih0 k . s p ao1 r t s"},
    {"The car exports rose sharply.", "exports", "eh1 k . s p ao0 r t s"},
    {"The student protests continued for weeks.", "protests",
     "p r ow1 . t eh0 s t s"},
};

// Roman numerals by their context words, and the pronoun "I".
const Sentence kRomanNumerals[] = {
    {"Henry VIII had six wives.", "henry the eighth had six wives"},
    {"Elizabeth II was queen.", "elizabeth the second was queen"},
    {"Read chapter IV first.", "read chapter four first"},
    {"World War II ended.", "world war two ended"},
    {"It was Part III of the book.", "it was part three of the book"},
    {"The IV drip ran out.", "the i v drip ran out"},
    {"I know it.", "i know it"},
};

// The utterances of the texts through the stages up to `stage`.
std::vector<Utterance> RunTexts(StagePipeline* pipeline,
                                const std::vector<std::string>& texts,
                                const std::string& stage) {
  std::vector<int> statuses;
  const std::vector<Utterance> results =
      pipeline->RunTexts(texts, stage, &statuses);
  EXPECT_EQ(statuses, std::vector<int>(texts.size(), 0));
  return results;
}

// The words of a result (pauses inside as "|").
std::string SpokenWords(const LinguisticStructure& linguistic) {
  std::string text;
  for (int i = 0; i < linguistic.words_size(); ++i) {
    const Word& word = linguistic.words(i);
    const bool pause = word.id() == "sil";
    if (pause && (i == 0 || i + 1 == linguistic.words_size())) continue;
    text += (text.empty() ? "" : " ") + (pause ? "|" : word.spelling());
  }
  return text;
}

// Readings a new user hears: the words of each text, and the
// pronunciation of one of its words (by spelling, the first one so spelled;
// none when `spelling` is empty).
struct ReadingCase {
  const char* text;
  const char* words;
  const char* spelling;
  const char* pronunciation;
};

const ReadingCase kReadings[] = {
    {"We met at 10:45 am.", "we met at ten forty five a m", "a", "ey1"},
    {"Music of the 80s.", "music of the eighties", "", ""},
    {"Music of the 1990s.", "music of the nineteen nineties", "", ""},
    {"The 2023/24 season.", "the twenty twenty three to twenty four season", "",
     ""},
    {"She has a PhD.", "she has a p h d", "d", "d iy1"},
    {"Read the FAQ.", "read the f a q", "a", "ey1"},
    {"Email me.", "e mail me", "e", "iy1"},
    {"Send an email.", "send an e mail", "e", "iy1"},
    // Accented letters as the letters without accents, as the lexicon has
    // the words (composed or decomposed).
    {"The caf\xC3\xA9 in Montr\xC3\xA9"
     "al.",
     "the cafe in montreal", "cafe", "k ax0 . f ey1"},
    {"Montr\xC3\xA9"
     "al is cold.",
     "montreal is cold", "montreal", "m ah1 n . t r iy0 . ao1 l"},
    {"Jos\xC3\xA9 called.", "jose called", "jose", "hh ow1 . z ey1"},
    {"A na\xC3\xAFve plan.", "a naive plan", "naive", "n ay1 . iy1 v"},
    {"The fa\xC3\xA7"
     "ade fell.",
     "the facade fell", "facade", "f ax0 . s aa1 d"},
    {"The cafe\xCC\x81 closed.", "the cafe closed", "cafe", "k ax0 . f ey1"},
    // Two hyphens or more are a dash, a phrase break.
    {"The program--to make sure.", "the program | to make sure", "program",
     "p r ow1 . g r ae1 m"},
    {"It was good---very good.", "it was good | very good", "", ""},
    {"Yes--no.", "yes | no", "", ""},
    // Each part of a hyphenated word as the lexicon has it.
    {"A general-purpose tool.", "a general purpose tool", "general",
     "jh eh1 . n er0 . ax0 l"},
    {"Medical-grade steel.", "medical grade steel", "medical",
     "m eh1 . d ax0 . k ax0 l"},
    {"A well-known man.", "a well known man", "known", "n ow1 n"},
    {"The state-of-the-art lab.", "the state of the art lab", "state",
     "s t ey1 t"},
};

// Words that no lexicon holds, with accented letters, and the same words
// without the accents: each pair is pronounced alike.
const std::pair<const char*, const char*> kAccentedUnknownWords[] = {
    {"K\xC3\xA9rblax", "Kerblax"},
    {"Z\xC3\xB8rbling", "Zorbling"},
    {"Dr\xC3\xBCmmelfj\xC3\xB6rd", "Drummelfjord"},
    {"Pr\xC3\xA9"
     "e\xCC\x81vost",
     "Preevost"},
};

// The words of each pair of kAccentedUnknownWords have the same
// pronunciation, which is not empty.
void ExpectAccentsReadAsTheLettersWithout(StagePipeline* pipeline) {
  std::vector<std::string> texts;
  for (const auto& pair : kAccentedUnknownWords) {
    texts.push_back(pair.first);
    texts.push_back(pair.second);
  }
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  const auto pronunciation = [](const Utterance& utterance) {
    std::string text;
    for (const Word& word : utterance.linguistic().words()) {
      if (word.id() == "sil") continue;
      text += Pronunciation(utterance.linguistic(), word) + " / ";
    }
    return text;
  };
  for (size_t i = 0; i + 1 < results.size(); i += 2) {
    SCOPED_TRACE(texts[i]);
    const std::string accented = pronunciation(results[i]);
    EXPECT_NE(accented, "");
    EXPECT_EQ(accented, pronunciation(results[i + 1]));
  }
}

// Each text of the cases is read as its case says.
void ExpectReadings(StagePipeline* pipeline,
                    const std::vector<ReadingCase>& cases) {
  std::vector<std::string> texts;
  for (const ReadingCase& c : cases) texts.push_back(c.text);
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const ReadingCase& c = cases[i];
    SCOPED_TRACE(c.text);
    const LinguisticStructure& linguistic = results[i].linguistic();
    EXPECT_EQ(SpokenWords(linguistic), c.words);
    if (c.spelling[0] == '\0') continue;
    std::string pronunciation = "(no word " + std::string(c.spelling) + ")";
    for (const Word& word : linguistic.words()) {
      if (word.spelling() != c.spelling) continue;
      pronunciation = Pronunciation(linguistic, word);
      break;
    }
    EXPECT_EQ(pronunciation, c.pronunciation);
  }
}

// Each heteronym is read as its sentence asks, and each Roman numeral as
// its context word asks (one run: a pipeline's input closes after it).
void ExpectReadingsByContext(StagePipeline* pipeline) {
  std::vector<std::string> texts;
  for (const HeteronymCase& c : kHeteronyms) texts.push_back(c.text);
  for (const Sentence& sentence : kRomanNumerals) {
    texts.push_back(sentence.text);
  }
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  for (size_t i = 0; i < std::size(kHeteronyms); ++i) {
    const HeteronymCase& c = kHeteronyms[i];
    SCOPED_TRACE(c.text);
    const LinguisticStructure& linguistic = results[i].linguistic();
    int found = 0;
    for (const Word& word : linguistic.words()) {
      if (word.spelling() != c.spelling) continue;
      ++found;
      EXPECT_EQ(word.id(), c.wordid);
      EXPECT_EQ(Pronunciation(linguistic, word), c.pronunciation);
    }
    EXPECT_EQ(found, 1);
  }
  for (size_t i = 0; i < std::size(kRomanNumerals); ++i) {
    EXPECT_EQ(SpokenWords(results[std::size(kHeteronyms) + i].linguistic()),
              kRomanNumerals[i].words)
        << kRomanNumerals[i].text;
  }
}

// The held-out heteronyms through the stages: the sentences whose
// heteronym is read as the case asks (its word id and kHeteronyms'
// pronunciation of that id); the others go to *misread.
int ReadHeldOutHeteronyms(StagePipeline* pipeline,
                          std::vector<std::string>* misread) {
  std::map<std::string, std::string> pronunciations;
  for (const HeteronymCase& c : kHeteronyms) {
    pronunciations[c.wordid] = c.pronunciation;
  }
  std::vector<std::string> texts;
  for (const HeldOutCase& c : kHeldOutHeteronyms) texts.push_back(c.text);
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  EXPECT_EQ(results.size(), texts.size());
  int right = 0;
  for (size_t i = 0; i < results.size() && i < texts.size(); ++i) {
    const HeldOutCase& c = kHeldOutHeteronyms[i];
    EXPECT_EQ(pronunciations.count(c.wordid), 1u) << c.wordid;
    const LinguisticStructure& linguistic = results[i].linguistic();
    std::string read_as;
    for (const Word& word : linguistic.words()) {
      if (word.spelling() != c.spelling) continue;
      read_as = word.id() + " /" + Pronunciation(linguistic, word) + "/";
    }
    if (read_as ==
        std::string(c.wordid) + " /" + pronunciations[c.wordid] + "/") {
      ++right;
    } else {
      misread->push_back(std::string(c.text) + " (" + c.spelling + " read as " +
                         read_as + ", wanted " + c.wordid + ")");
    }
  }
  return right;
}

// The cases of kInflectedHeteronyms through the stages: each inflected
// heteronym is read as its sentence asks (word id and pronunciation); the
// count read right is returned and the others go to *misread.
int ReadInflectedHeteronyms(StagePipeline* pipeline,
                            std::vector<std::string>* misread) {
  std::vector<std::string> texts;
  for (const HeteronymCase& c : kInflectedHeteronyms) texts.push_back(c.text);
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  EXPECT_EQ(results.size(), texts.size());
  int right = 0;
  for (size_t i = 0; i < results.size() && i < texts.size(); ++i) {
    const HeteronymCase& c = kInflectedHeteronyms[i];
    const LinguisticStructure& linguistic = results[i].linguistic();
    std::vector<std::string> read_as;
    for (const Word& word : linguistic.words()) {
      if (word.spelling() != c.spelling) continue;
      read_as.push_back(word.id() + " /" + Pronunciation(linguistic, word) +
                        "/");
    }
    const std::string wanted =
        std::string(c.wordid) + " /" + c.pronunciation + "/";
    if (read_as.size() == 1 && read_as[0] == wanted) {
      ++right;
    } else {
      std::string got;
      for (const std::string& r : read_as) got += (got.empty() ? "" : ", ") + r;
      misread->push_back(std::string(c.text) + " (" + c.spelling + " read as " +
                         got + ", wanted " + wanted + ")");
    }
  }
  return right;
}

// The cases through the stages: the count whose word is pronounced as the
// case asks; the others go to *misread.
int ReadRoleCases(StagePipeline* pipeline, const std::vector<RoleCase>& cases,
                  std::vector<std::string>* misread) {
  std::vector<std::string> texts;
  for (const RoleCase& c : cases) texts.push_back(c.text);
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  EXPECT_EQ(results.size(), texts.size());
  int right = 0;
  for (size_t i = 0; i < results.size() && i < texts.size(); ++i) {
    const RoleCase& c = cases[i];
    const LinguisticStructure& linguistic = results[i].linguistic();
    std::string got;
    for (const Word& word : linguistic.words()) {
      if (word.spelling() != c.spelling) continue;
      got += (got.empty() ? "" : ", ") + word.id() + " /" +
             Pronunciation(linguistic, word) + "/";
    }
    if (got.find('/') != std::string::npos &&
        got.substr(got.find('/')) == "/" + std::string(c.pronunciation) + "/") {
      ++right;
    } else {
      misread->push_back(std::string(c.text) + " (" + c.spelling + " read as " +
                         got + ", wanted /" + c.pronunciation + "/)");
    }
  }
  return right;
}

// Files of the voice, by name, as the tools write them.
using VoiceFiles = std::map<std::string, std::string>;

class EnglishPipelineTest : public ::testing::Test {
 protected:
  // Builds the small voice data once, with the tools' own writers.
  static void SetUpTestSuite() {
    const std::string dir =
        ::testing::TempDir() + "/english_pipeline_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string error;
    const zovoru::tts::PhonologyDefinitions defs =
        MakeEnUsPhonologyDefinitions();
    ASSERT_TRUE(
        WritePhonologyDefinitions(defs, dir + "/" + kPhonologyFile, &error))
        << error;
    zovoru::tts::Phonology phonology;
    ASSERT_TRUE(phonology.Init(defs));

    std::vector<FestlexEntry> entries;
    std::vector<std::string> problems;
    ParseFestlexText(kEnglishWords, &entries, &problems);
    ParseFestlexText(kHeteronymWords, &entries, &problems);
    ParseFestlexText(
        testutil::SyntheticFestlexText(testutil::SyntheticWords(400)), &entries,
        &problems);
    ASSERT_TRUE(problems.empty()) << problems[0];
    LexiconBuilder builder(&phonology);
    builder.AddEntries(entries);
    builder.AddEntries(EnglishHeteronymEntries());
    ASSERT_TRUE(builder.problems().empty()) << builder.problems()[0];
    zovoru::tts::LexiconProto proto = builder.MakeProto();
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kAccentedEntry,
                                                              proto.add_w()));
    zovoru::tts::FlexibleLexicon lexicon;
    ASSERT_TRUE(lexicon.InitFromProto(proto));
    ASSERT_TRUE(WriteTextLexicon(lexicon, dir + "/" + kTextLexiconFile, &error))
        << error;
    ASSERT_TRUE(WriteBinaryLexicon(phonology, lexicon,
                                   dir + "/" + kBinaryLexiconFile, &error))
        << error;

    const G2pData data = CollectG2pData(lexicon, 0);
    G2pTrainerOptions options;
    options.order = 4;
    fst::StdVectorFst model;
    ASSERT_TRUE(TrainG2pModel(data.train, options, &model, &error,
                              [](const std::string&) {}))
        << error;
    ASSERT_TRUE(WriteG2pModel(model, dir + "/" + kG2pFile, &error)) << error;

    ASSERT_TRUE(grammars::WriteEnglishTextnormData(
        dir, dir + "/" + kTextLexiconFile, &error))
        << error;

    small_ = new VoiceFiles;
    for (const char* name :
         {kPhonologyFile, kTextLexiconFile, kBinaryLexiconFile, kG2pFile,
          grammars::kGrammarArchiveName, grammars::kEngineConfigName,
          grammars::kHomographsName, grammars::kRomanNumeralsName}) {
      (*small_)[name] = ReadFile(dir + "/" + name);
      unlink((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
  }
  static void TearDownTestSuite() {
    delete small_;
    small_ = nullptr;
  }

  // Puts the files into the host's file table under "voice" and builds the
  // pipeline with the lexicon file named.
  static void Build(const VoiceFiles& files, const std::string& lexicon,
                    TestFiles* table, StagePipeline* pipeline) {
    for (const auto& file : files)
      table->Add("voice/" + file.first, file.second);
    const auto res = pipeline->Build(Definition(lexicon));
    ASSERT_TRUE(res.ok()) << res.message() << pipeline->log();
  }

  // Every sentence through the stages: each result's words (the pauses at
  // the two ends left out) are the sentence's words; each word's
  // pronunciation by spelling goes to *pronunciations.
  static void ExpectSentences(
      StagePipeline* pipeline,
      std::map<std::string, std::string>* pronunciations) {
    std::vector<std::string> texts;
    for (const Sentence& sentence : kSentences) texts.push_back(sentence.text);
    const std::vector<Utterance> results =
        RunTexts(pipeline, texts, "pronounce");
    ASSERT_EQ(results.size(), std::size(kSentences));
    for (size_t i = 0; i < results.size(); ++i) {
      const LinguisticStructure& linguistic = results[i].linguistic();
      EXPECT_EQ(SpokenWords(linguistic), kSentences[i].words)
          << kSentences[i].text;
      for (const Word& word : linguistic.words()) {
        if (word.id() == "sil") continue;
        (*pronunciations)[word.spelling()] = Pronunciation(linguistic, word);
      }
    }
  }

  // Each pronunciation is made of the inventory's phones, with one vowel
  // in every syllable.
  static void ExpectLegal(const std::string& spelling,
                          const std::string& pronunciation) {
    std::set<std::string> vowels, consonants;
    for (const std::string& v : EnUsVowels()) vowels.insert(v);
    for (const std::string& c : EnUsConsonants()) consonants.insert(c);
    ASSERT_FALSE(pronunciation.empty()) << spelling;
    int vowels_in_syllable = 0;
    size_t start = 0;
    while (start <= pronunciation.size()) {
      size_t end = pronunciation.find(' ', start);
      if (end == std::string::npos) end = pronunciation.size();
      const std::string phone = pronunciation.substr(start, end - start);
      if (phone == ".") {
        EXPECT_EQ(vowels_in_syllable, 1) << spelling << ": " << pronunciation;
        vowels_in_syllable = 0;
      } else if (!phone.empty() && isdigit(phone.back()) &&
                 vowels.count(phone.substr(0, phone.size() - 1))) {
        ++vowels_in_syllable;
      } else {
        EXPECT_TRUE(consonants.count(phone))
            << spelling << ": " << pronunciation;
      }
      start = end + 1;
    }
    EXPECT_EQ(vowels_in_syllable, 1) << spelling << ": " << pronunciation;
  }

  static VoiceFiles* small_;
};

VoiceFiles* EnglishPipelineTest::small_ = nullptr;

// Numbers, dates, money, times and an unknown word, with both lexicon
// forms the tools write.
TEST_F(EnglishPipelineTest, SmallDataNormalizesAndPronounces) {
  ASSERT_NE(small_, nullptr);
  for (const char* lexicon : {kTextLexiconFile, kBinaryLexiconFile}) {
    SCOPED_TRACE(lexicon);
    TestFiles table;
    StagePipeline pipeline;
    Build(*small_, lexicon, &table, &pipeline);
    if (HasFatalFailure()) return;
    std::map<std::string, std::string> pronunciations;
    ExpectSentences(&pipeline, &pronunciations);
    if (HasFatalFailure()) return;
    // Lexicon words keep the dictionary's syllables and stress.
    EXPECT_EQ(pronunciations["july"], "jh uw1 . l ay1");
    EXPECT_EQ(pronunciations["twenty"], "t w eh1 n . t iy0");
    EXPECT_EQ(pronunciations["kilometers"], "k ax0 . l aa1 . m ax0 . t er0 z");
    EXPECT_EQ(pronunciations["p"], "p iy1");
    // The word outside the lexicon is pronounced by the model.
    ExpectLegal("zorblax", pronunciations["zorblax"]);
    for (const auto& p : pronunciations) ExpectLegal(p.first, p.second);
  }
}

// The real voice data, when tools/build_voice_data.sh has built it into
// this build directory.
TEST_F(EnglishPipelineTest, RealDataWhenBuilt) {
  const std::string dir = TTS_VOICEDATA_DIR;
  VoiceFiles files;
  for (const char* name :
       {kPhonologyFile, kBinaryLexiconFile, kG2pFile,
        grammars::kGrammarArchiveName, grammars::kEngineConfigName,
        grammars::kHomographsName, grammars::kRomanNumeralsName}) {
    if (!std::ifstream(dir + "/" + name)) {
      TTS_MISSING_DATA() << dir << "/" << name
                         << " is missing; run tools/build_voice_data.sh";
    }
    files[name] = ReadFile(dir + "/" + name);
  }
  TestFiles table;
  StagePipeline pipeline;
  Build(files, kBinaryLexiconFile, &table, &pipeline);
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> pronunciations;
  ExpectSentences(&pipeline, &pronunciations);
  if (HasFatalFailure()) return;
  EXPECT_EQ(pronunciations["july"], "jh uw1 . l ay1");
  EXPECT_EQ(pronunciations["smith"], "s m ih1 th");
  for (const auto& p : pronunciations) ExpectLegal(p.first, p.second);
}

// Every spelling of the real lexicon that stands for several word ids has
// homograph definitions with one default among them, and every definition
// names a word of the lexicon with its spelling.
TEST_F(EnglishPipelineTest, RealHomographDefinitionsCoverTheLexicon) {
  const std::string dir = TTS_VOICEDATA_DIR;
  for (const char* name : {kTextLexiconFile, grammars::kHomographsName}) {
    if (!std::ifstream(dir + "/" + name)) {
      TTS_MISSING_DATA() << dir << "/" << name
                         << " is missing; run tools/build_voice_data.sh";
    }
  }
  zovoru::tts::HomographDefinitions definitions;
  ASSERT_TRUE(definitions.ParseFromString(
      ReadFile(dir + "/" + grammars::kHomographsName)));
  zovoru::tts::Phonology phonology;
  ASSERT_TRUE(phonology.Init(MakeEnUsPhonologyDefinitions()));
  std::unique_ptr<zovoru::tts::Lexicon> loaded(
      zovoru::tts::Lexicon::LoadFromFile(&phonology,
                                         dir + "/" + kTextLexiconFile));
  const auto* lexicon =
      dynamic_cast<const zovoru::tts::FlexibleLexicon*>(loaded.get());
  ASSERT_NE(lexicon, nullptr);
  std::map<std::string, int> defaults;
  for (const auto& definition : definitions.definition()) {
    if (definition.is_default()) ++defaults[definition.spelling()];
    zovoru::tts::LexicalWord word;
    EXPECT_TRUE(lexicon->GetWord(definition.wordid(), &word) &&
                word.GetFirstSpelling() == definition.spelling())
        << definition.spelling() << " " << definition.wordid();
  }
  int spellings = 0;
  for (const auto& entry : lexicon->spelling_index()) {
    if (entry.second.size() < 2) continue;
    ++spellings;
    EXPECT_EQ(defaults[entry.first], 1) << entry.first;
  }
  EXPECT_GT(spellings, 200);
}

// Every inflected form (-s, -es, -ed, -ing) that the real lexicon holds
// under several word ids, of a heteronym whose base form has conditions,
// has definitions of its own (conditions, roles that the role rules choose
// by, or a default other than the lexicon's first reading): it is not left
// to the lexicon's first reading.
TEST_F(EnglishPipelineTest, RealInflectedHeteronymsHaveConditions) {
  const std::string dir = TTS_VOICEDATA_DIR;
  for (const char* name : {kTextLexiconFile, grammars::kHomographsName}) {
    if (!std::ifstream(dir + "/" + name)) {
      TTS_MISSING_DATA() << dir << "/" << name
                         << " is missing; run tools/build_voice_data.sh";
    }
  }
  zovoru::tts::HomographDefinitions definitions;
  ASSERT_TRUE(definitions.ParseFromString(
      ReadFile(dir + "/" + grammars::kHomographsName)));
  std::set<std::string> conditioned, own;
  for (const auto& definition : definitions.definition()) {
    if (definition.follow_word_size() > 0 ||
        definition.before_word_size() > 0 || definition.context_size() > 0 ||
        definition.has_text() || definition.sentence_initial() ||
        definition.has_role()) {
      conditioned.insert(definition.spelling());
      own.insert(definition.spelling());
    }
    if (definition.is_default() &&
        definition.wordid() != definition.spelling()) {
      own.insert(definition.spelling());
    }
  }
  zovoru::tts::Phonology phonology;
  ASSERT_TRUE(phonology.Init(MakeEnUsPhonologyDefinitions()));
  std::unique_ptr<zovoru::tts::Lexicon> loaded(
      zovoru::tts::Lexicon::LoadFromFile(&phonology,
                                         dir + "/" + kTextLexiconFile));
  const auto* lexicon =
      dynamic_cast<const zovoru::tts::FlexibleLexicon*>(loaded.get());
  ASSERT_NE(lexicon, nullptr);
  // The base forms an inflected spelling may come from.
  const auto bases = [](const std::string& spelling) {
    std::vector<std::string> out;
    const auto ends = [&spelling](const std::string& suffix) {
      return spelling.size() > suffix.size() + 1 &&
             spelling.compare(spelling.size() - suffix.size(), suffix.size(),
                              suffix) == 0;
    };
    for (const char* suffix : {"s", "es", "d", "ed", "ing"}) {
      if (!ends(suffix)) continue;
      const std::string stem =
          spelling.substr(0, spelling.size() - std::string(suffix).size());
      out.push_back(stem);
      out.push_back(stem + "e");
    }
    return out;
  };
  int inflected = 0;
  for (const auto& entry : lexicon->spelling_index()) {
    if (entry.second.size() < 2) continue;
    for (const std::string& base : bases(entry.first)) {
      if (conditioned.count(base) == 0) continue;
      ++inflected;
      EXPECT_EQ(own.count(entry.first), 1u)
          << entry.first << " (of " << base << ") has no definitions of its "
          << "own";
      break;
    }
  }
  EXPECT_GT(inflected, 0);
}

// A spelling that the lexicon holds with its accents is read as the lexicon
// has it, in any letter case; other accented spellings as the letters
// without the accents.
TEST_F(EnglishPipelineTest, SmallDataReadsAccentedLexiconSpellings) {
  ASSERT_NE(small_, nullptr);
  TestFiles table;
  StagePipeline pipeline;
  Build(*small_, kBinaryLexiconFile, &table, &pipeline);
  if (HasFatalFailure()) return;
  ExpectReadings(
      &pipeline,
      {
          {"the r\xC3\xA9sum\xC3\xA9", "the r\xC3\xA9sum\xC3\xA9",
           "r\xC3\xA9sum\xC3\xA9", "r eh1 . z ax0 . m ey1"},
          {"the R\xC3\x89SUM\xC3\x89", "the r\xC3\xA9sum\xC3\xA9",
           "r\xC3\xA9sum\xC3\xA9", "r eh1 . z ax0 . m ey1"},
          {"the resume", "the resume", "resume", "r ih0 . z uw1 m"},
          {"the r\xC3\xA9sume", "the resume", "resume", "r ih0 . z uw1 m"},
          {"the caf\xC3\xA9", "the cafe", "cafe", "k ax0 . f ey1"},
      });
}

// Heteronyms and Roman numerals through the small data's stages.
TEST_F(EnglishPipelineTest, SmallDataReadsWordsByTheirContext) {
  ASSERT_NE(small_, nullptr);
  TestFiles table;
  StagePipeline pipeline;
  Build(*small_, kBinaryLexiconFile, &table, &pipeline);
  if (HasFatalFailure()) return;
  ExpectReadingsByContext(&pipeline);
}

// The voice's own pipeline definition (data/en_us_voice/en_us.pipeline) over
// the real voice data, when tools/build_voice_data.sh has built it, up to
// its pronunciation stage.
// The voice's own pipeline definition with its input made a queue
// (utterances are queued into the first stage here); every file it names
// is put into *table from the voice data that tools/build_voice_data.sh
// has built, or the test is skipped (failed when the data is required).
void LoadVoicePipeline(TestFiles* table, std::string* definition) {
  const std::string dir = TTS_VOICEDATA_DIR;
  std::string missing;
  if (!voice_testing::LoadQueuedVoicePipeline(dir, table, definition,
                                              &missing)) {
    ASSERT_FALSE(missing.empty());
    TTS_MISSING_DATA() << dir << "/" << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
}

// The voice's pipeline (LoadVoicePipeline) built into *pipeline.
void BuildVoicePipeline(TestFiles* table, StagePipeline* pipeline) {
  std::string definition;
  LoadVoicePipeline(table, &definition);
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  const auto res = pipeline->Build(definition);
  ASSERT_TRUE(res.ok()) << res.message() << pipeline->log();
}

// Prints how many of the total cases were read right, and fails with the
// misread ones.
void ExpectEveryCaseRead(const char* what, int right, size_t total,
                         const std::vector<std::string>& misread) {
  std::string report;
  for (const std::string& line : misread) report += "\n  " + line;
  std::cout << what << ": " << right << " of " << total << report << std::endl;
  EXPECT_TRUE(misread.empty()) << report;
}

TEST(EnglishVoicePipelineTest, ReadsWordsByTheirContext) {
  TestFiles table;
  std::string definition;
  LoadVoicePipeline(&table, &definition);
  if (HasFatalFailure() || IsSkipped()) return;
  StagePipeline pipeline;
  const auto res = pipeline.Build(definition);
  ASSERT_TRUE(res.ok()) << res.message() << pipeline.log();
  ExpectReadingsByContext(&pipeline);

  // The held-out heteronyms through a second pipeline (a pipeline's input
  // closes after one run): their score is reported, and may not fall below
  // the share these definitions reached.
  StagePipeline held_out;
  const auto built = held_out.Build(definition);
  ASSERT_TRUE(built.ok()) << built.message() << held_out.log();
  std::vector<std::string> misread;
  const int right = ReadHeldOutHeteronyms(&held_out, &misread);
  std::string report;
  for (const std::string& line : misread) report += "\n  " + line;
  std::cout << "held-out heteronyms read right: " << right << " of "
            << std::size(kHeldOutHeteronyms) << report << std::endl;
  EXPECT_GE(right, kHeldOutFloor) << report;

  // The readings of kReadings, through a third pipeline.
  StagePipeline readings;
  const auto readings_built = readings.Build(definition);
  ASSERT_TRUE(readings_built.ok())
      << readings_built.message() << readings.log();
  ExpectReadings(&readings, std::vector<ReadingCase>(std::begin(kReadings),
                                                     std::end(kReadings)));

  // Unknown words with accents, through a fourth.
  StagePipeline accented;
  const auto accented_built = accented.Build(definition);
  ASSERT_TRUE(accented_built.ok())
      << accented_built.message() << accented.log();
  ExpectAccentsReadAsTheLettersWithout(&accented);
}

// What an accented letter sounds like in a case of kAccentSounds.
enum class AccentSound {
  kFinalEy,  // the word's last vowel (then "s" or "z") is "ey"
  kEh,       // an "eh" or "ey" for each "è" or "ê"
  kS,        // an "s" for each "ç", and a "k" only for a c, k, q or x
  kNY,       // an "n y" for each "ñ"
  kAsBare,   // the word is read as its bare spelling is
};

struct AccentSoundCase {
  const char* text;
  int word;  // which word of the text (pauses left out), from 0
  AccentSound sound;
  // For kAsBare, the text with the letters written without accents.
  const char* bare;
};

// Words with a sounded accented letter, in the lexicon's bare spellings and
// common loanwords and names: each is read with the letter's sound (in any
// letter case, plural, possessive, inside a sentence, composed or
// decomposed, and where the bare spelling is no lexicon word); where the
// lexicon's entry of the bare spelling sounds them, and for the other
// accented letters, as the bare spelling.
const AccentSoundCase kAccentSounds[] = {
    {"r\xC3\xA9sum\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"R\xC3\xA9sum\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"R\xC3\x89SUM\xC3\x89", 0, AccentSound::kFinalEy, ""},
    {"r\xC3\xA9sum\xC3\xA9s", 0, AccentSound::kFinalEy, ""},
    {"re\xCC\x81sume\xCC\x81", 0, AccentSound::kFinalEy, ""},
    {"My r\xC3\xA9sum\xC3\xA9 is ready.", 1, AccentSound::kFinalEy, ""},
    {"an expos\xC3\xA9", 1, AccentSound::kFinalEy, ""},
    {"a frapp\xC3\xA9", 1, AccentSound::kFinalEy, ""},
    {"Touch\xC3\xA9!", 0, AccentSound::kFinalEy, ""},
    {"Beyonc\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Beyonc\xC3\xA9's song", 0, AccentSound::kFinalEy, ""},
    {"p\xC3\xA2t\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"a glass of ros\xC3\xA9", 3, AccentSound::kFinalEy, ""},
    {"coup\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"lam\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"mat\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"piqu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Ol\xC3\xA9!", 0, AccentSound::kFinalEy, ""},
    {"blas\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"sak\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
     "e",
     1, AccentSound::kFinalEy, ""},
    {"fianc\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"pass\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"prot\xC3\xA9g\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"prot\xC3\xA9g\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"neglig\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"pur\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"divorc\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"d\xC3\xA9"
     "collet\xC3\xA9",
     0, AccentSound::kFinalEy, ""},
    {"consomm\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"canap\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"macram\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"habitu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"risqu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"na\xC3\xAFvet\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Ren\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"Andr\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"outr\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"soir\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"fricass\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"flamb\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"glac\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"lyc\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"moir\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"ombr\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"appliqu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"cloisonn\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"d\xC3\xA9mod\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"manqu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"m\xC3\xAAl\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"papier m\xC3\xA2"
     "ch\xC3\xA9",
     1, AccentSound::kFinalEy, ""},
    {"Nescaf\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Herv\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Ren\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Dupr\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"n\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"entr\xC3\xA9"
     "e",
     0, AccentSound::kFinalEy, ""},
    {"\xC3\xA9migr\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"attach\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"clich\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"communiqu\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"Chlo\xC3\xA9", 0, AccentSound::kFinalEy, ""},
    {"saut\xC3\xA9"
     "ed",
     0, AccentSound::kAsBare, "sauteed"},
    {"cr\xC3\xA8me", 0, AccentSound::kEh, ""},
    {"Cr\xC3\xA8me", 0, AccentSound::kEh, ""},
    {"CR\xC3\x88ME", 0, AccentSound::kEh, ""},
    {"the cr\xC3\xA8me's color", 1, AccentSound::kEh, ""},
    {"cre\xCC\x80me", 0, AccentSound::kEh, ""},
    {"cr\xC3\xAApe", 0, AccentSound::kEh, ""},
    {"cr\xC3\xAApes", 0, AccentSound::kEh, ""},
    {"f\xC3\xAAte", 0, AccentSound::kEh, ""},
    {"t\xC3\xAAte", 0, AccentSound::kEh, ""},
    {"b\xC3\xAAte noire", 0, AccentSound::kEh, ""},
    {"premi\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"Moli\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"H\xC3\xA9l\xC3\xA8ne", 0, AccentSound::kEh, ""},
    {"Gen\xC3\xA8ve", 0, AccentSound::kEh, ""},
    {"Th\xC3\xA9r\xC3\xA8se", 0, AccentSound::kEh, ""},
    {"fr\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"p\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"m\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"ch\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"pi\xC3\xA8"
     "ce",
     0, AccentSound::kEh, ""},
    {"Lumi\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"for\xC3\xAAt", 0, AccentSound::kEh, ""},
    {"fen\xC3\xAAtre", 0, AccentSound::kEh, ""},
    {"r\xC3\xAAve", 0, AccentSound::kEh, ""},
    {"extr\xC3\xAAme", 0, AccentSound::kEh, ""},
    {"Li\xC3\xA8ge", 0, AccentSound::kEh, ""},
    {"\xC3\x88ve", 0, AccentSound::kEh, ""},
    {"arri\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"Is\xC3\xA8re", 0, AccentSound::kEh, ""},
    {"gar\xC3\xA7on", 0, AccentSound::kS, ""},
    {"the gar\xC3\xA7on's tray", 1, AccentSound::kS, ""},
    {"Gar\xC3\xA7on!", 0, AccentSound::kS, ""},
    {"GAR\xC3\x87ON", 0, AccentSound::kS, ""},
    {"garc\xCC\xA7on", 0, AccentSound::kS, ""},
    {"fa\xC3\xA7"
     "ade",
     0, AccentSound::kS, ""},
    {"Fran\xC3\xA7ois", 0, AccentSound::kS, ""},
    {"Fran\xC3\xA7oise", 0, AccentSound::kS, ""},
    {"Fran\xC3\xA7oise", 0, AccentSound::kAsBare, "Francoise"},
    {"Fran\xC3\xA7"
     "aise",
     0, AccentSound::kAsBare, "Francaise"},
    {"the fran\xC3\xA7"
     "aise team",
     1, AccentSound::kAsBare, "the francaise team"},
    {"FRAN\xC3\x87"
     "AISE",
     0, AccentSound::kAsBare, "FRANCAISE"},
    {"Proven\xC3\xA7"
     "ale",
     0, AccentSound::kS, ""},
    {"Plan\xC3\xA7"
     "aise",
     0, AccentSound::kS, ""},
    {"Cura\xC3\xA7"
     "ao",
     0, AccentSound::kS, ""},
    {"soup\xC3\xA7on", 0, AccentSound::kS, ""},
    {"aper\xC3\xA7u", 0, AccentSound::kS, ""},
    {"Proven\xC3\xA7"
     "al",
     0, AccentSound::kS, ""},
    {"le\xC3\xA7on", 0, AccentSound::kS, ""},
    {"re\xC3\xA7u", 0, AccentSound::kS, ""},
    {"Alen\xC3\xA7on", 0, AccentSound::kS, ""},
    {"Besan\xC3\xA7on", 0, AccentSound::kS, ""},
    {"lima\xC3\xA7on", 0, AccentSound::kS, ""},
    {"Gon\xC3\xA7"
     "alves",
     0, AccentSound::kS, ""},
    {"Mendon\xC3\xA7"
     "a",
     0, AccentSound::kS, ""},
    {"fa\xC3\xA7"
     "ades",
     0, AccentSound::kS, ""},
    {"pi\xC3\xB1"
     "ata",
     0, AccentSound::kNY, ""},
    {"the Se\xC3\xB1or's hat", 1, AccentSound::kNY, ""},
    // A letter of another script keeps the word from the sound spelling.
    {"se\xC3\xB1or\xD0\xB6", 0, AccentSound::kAsBare, "senor\xD0\xB6"},
    {"Pi\xC3\xB1"
     "ata",
     0, AccentSound::kNY, ""},
    {"PI\xC3\x91"
     "ATA",
     0, AccentSound::kNY, ""},
    {"pi\xC3\xB1"
     "atas",
     0, AccentSound::kNY, ""},
    {"pin\xCC\x83"
     "ata",
     0, AccentSound::kNY, ""},
    {"a jalape\xC3\xB1o pepper", 1, AccentSound::kNY, ""},
    {"Se\xC3\xB1or", 0, AccentSound::kNY, ""},
    {"se\xC3\xB1or", 0, AccentSound::kNY, ""},
    {"se\xC3\xB1ora", 0, AccentSound::kNY, ""},
    {"se\xC3\xB1orita", 0, AccentSound::kNY, ""},
    {"ma\xC3\xB1"
     "ana",
     0, AccentSound::kNY, ""},
    {"El Ni\xC3\xB1o", 1, AccentSound::kNY, ""},
    {"La Ni\xC3\xB1"
     "a",
     1, AccentSound::kNY, ""},
    {"Pe\xC3\xB1"
     "a",
     0, AccentSound::kNY, ""},
    {"ca\xC3\xB1on", 0, AccentSound::kNY, ""},
    {"pi\xC3\xB1on", 0, AccentSound::kNY, ""},
    {"Mu\xC3\xB1oz", 0, AccentSound::kNY, ""},
    {"Ib\xC3\xA1\xC3\xB1"
     "ez",
     0, AccentSound::kNY, ""},
    {"Espa\xC3\xB1"
     "a",
     0, AccentSound::kNY, ""},
    {"a\xC3\xB1o", 0, AccentSound::kNY, ""},
    {"do\xC3\xB1"
     "a",
     0, AccentSound::kNY, ""},
    {"ni\xC3\xB1o", 0, AccentSound::kNY, ""},
    {"ca\xC3\xB1"
     "ada",
     0, AccentSound::kNY, ""},
    {"Bego\xC3\xB1"
     "a",
     0, AccentSound::kNY, ""},
    {"a\xC3\xB1"
     "ejo",
     0, AccentSound::kNY, ""},
    {"Pati\xC3\xB1o", 0, AccentSound::kNY, ""},
    {"Trevi\xC3\xB1o", 0, AccentSound::kNY, ""},
    {"Nu\xC3\xB1"
     "ez",
     0, AccentSound::kNY, ""},
    {"Logro\xC3\xB1o", 0, AccentSound::kNY, ""},
    {"caf\xC3\xA9", 0, AccentSound::kAsBare, "cafe"},
    {"CAF\xC3\x89S", 0, AccentSound::kAsBare, "cafes"},
    {"cafe\xCC\x81", 0, AccentSound::kAsBare, "cafe"},
    {"the caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9", 1, AccentSound::kAsBare,
     "the cafe"},
    {"na\xC3\xAFve", 0, AccentSound::kAsBare, "naive"},
    {"Zo\xC3\xAB", 0, AccentSound::kAsBare, "Zoe"},
    {"Bj\xC3\xB6rk", 0, AccentSound::kAsBare, "Bjork"},
    {"S\xC3\xA3o Paulo", 0, AccentSound::kAsBare, "Sao Paulo"},
    {"Jos\xC3\xA9", 0, AccentSound::kAsBare, "Jose"},
    {"fianc\xC3\xA9", 0, AccentSound::kAsBare, "fiance"},
    {"souffl\xC3\xA9", 0, AccentSound::kAsBare, "souffle"},
    {"saut\xC3\xA9", 0, AccentSound::kAsBare, "saute"},
    {"Montr\xC3\xA9"
     "al",
     0, AccentSound::kAsBare, "Montreal"},
    {"r\xC3\xA9sume", 0, AccentSound::kAsBare, "resume"},
    {"Z\xC3\xBCrich", 0, AccentSound::kAsBare, "Zurich"},
    {"\xC3\xBC"
     "ber",
     0, AccentSound::kAsBare, "uber"},
    {"No\xC3\xABl", 0, AccentSound::kAsBare, "Noel"},
    {"Bront\xC3\xAB", 0, AccentSound::kAsBare, "Bronte"},
    {"co\xC3\xB6perate", 0, AccentSound::kAsBare, "cooperate"},
    {"\xC3\x85ngstr\xC3\xB6m", 0, AccentSound::kAsBare, "Angstrom"},
    {"Dvo\xC5\x99\xC3\xA1k", 0, AccentSound::kAsBare, "Dvorak"},
    {"Krak\xC3\xB3w", 0, AccentSound::kAsBare, "Krakow"},
    {"Citro\xC3\xABn", 0, AccentSound::kAsBare, "Citroen"},
    {"ch\xC3\xA2teau", 0, AccentSound::kAsBare, "chateau"},
    {"r\xC3\xB4le", 0, AccentSound::kAsBare, "role"},
    {"h\xC3\xB4tel", 0, AccentSound::kAsBare, "hotel"},
    {"d\xC3\xA9j\xC3\xA0 vu", 0, AccentSound::kAsBare, "deja vu"},
    {"\xC3\xA0 la carte", 0, AccentSound::kAsBare, "a la carte"},
    {"Qu\xC3\xA9"
     "bec",
     0, AccentSound::kAsBare, "Quebec"},
    {"\xC3\xA9lite", 0, AccentSound::kAsBare, "elite"},
    {"d\xC3\xA9"
     "cor",
     0, AccentSound::kAsBare, "decor"},
};

// How many times `text` holds any of `pieces`.
int CountOf(const std::string& text, const std::vector<std::string>& pieces) {
  int count = 0;
  for (const std::string& piece : pieces) {
    for (size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
      ++count;
    }
  }
  return count;
}

// Whether the reading `read` of the case's word (with `bare` the reading of
// its bare text) has the sound its case asks for.
bool HasAccentSound(const AccentSoundCase& c, const std::string& read,
                    const std::string& bare) {
  const std::vector<std::string> phones = PhonesOfPronunciation(read);
  if (phones.empty()) return false;
  std::vector<std::string> bases;
  for (const std::string& phone : phones) bases.push_back(BarePhone(phone));
  const auto count = [&bases](const std::string& a, const std::string& b) {
    int n = 0;
    for (size_t p = 0; p < bases.size(); ++p) {
      n += bases[p] == a &&
           (b.empty() || (p + 1 < bases.size() && bases[p + 1] == b));
    }
    return n;
  };
  const std::string text = c.text;
  switch (c.sound) {
    case AccentSound::kFinalEy: {
      size_t last = phones.size() - 1;
      if (last > 0 && (phones[last] == "s" || phones[last] == "z")) --last;
      return bases[last] == "ey";
    }
    case AccentSound::kEh:
      return count("eh", "") + count("ey", "") >=
             CountOf(text, {"\xC3\xA8", "\xC3\xAA", "\xC3\x88", "\xC3\x8A",
                            "\xCC\x80", "\xCC\x82"});
    case AccentSound::kS: {
      int hard = 0;
      for (char letter : text) hard += strchr("cCkKqQxX", letter) != nullptr;
      return count("s", "") >=
                 CountOf(text, {"\xC3\xA7", "\xC3\x87", "\xCC\xA7"}) &&
             count("k", "") <= hard - CountOf(text, {"c\xCC\xA7"});
    }
    case AccentSound::kNY:
      return count("n", "y") >=
             CountOf(text, {"\xC3\xB1", "\xC3\x91", "\xCC\x83"});
    case AccentSound::kAsBare:
      return read == bare;
  }
  return false;
}

// Every case of kAccentSounds through the pipeline (and its bare text): the
// number read with their sound, and a line for each misread one.
int ReadAccentSounds(StagePipeline* pipeline,
                     std::vector<std::string>* misread) {
  std::vector<std::string> texts;
  for (const AccentSoundCase& c : kAccentSounds) {
    texts.push_back(c.text);
    texts.push_back(c.bare[0] != '\0' ? c.bare : c.text);
  }
  const std::vector<Utterance> results = RunTexts(pipeline, texts, "pronounce");
  if (results.size() != texts.size()) {
    misread->push_back("the pipeline gave " + std::to_string(results.size()) +
                       " results for " + std::to_string(texts.size()) +
                       " texts");
    return 0;
  }
  // The pronunciation of the case's word in a result.
  const auto word_of = [](const Utterance& utterance, int which) {
    const LinguisticStructure& linguistic = utterance.linguistic();
    int index = 0;
    for (const Word& word : linguistic.words()) {
      if (word.id() == "sil") continue;
      if (index++ == which) return Pronunciation(linguistic, word);
    }
    return std::string("(no word)");
  };
  int right = 0;
  for (size_t i = 0; i < std::size(kAccentSounds); ++i) {
    const AccentSoundCase& c = kAccentSounds[i];
    const std::string read = word_of(results[2 * i], c.word);
    const std::string bare = word_of(results[2 * i + 1], c.word);
    if (HasAccentSound(c, read, bare)) {
      ++right;
    } else {
      misread->push_back(std::string(c.text) + " read /" + read + "/, bare /" +
                         bare + "/");
    }
  }
  return right;
}

// Words with accented letters through the voice's own pipeline: each keeps
// the sound its letters mark (kAccentSounds).
TEST(EnglishVoicePipelineTest, AccentedLettersKeepTheirSounds) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> misread;
  const int right = ReadAccentSounds(&pipeline, &misread);
  ExpectEveryCaseRead("accented letters read with their sounds", right,
                      std::size(kAccentSounds), misread);
}

// A word with an "è" or "ê" whose bare spelling the lexicon holds, or none.
struct BareEntryCase {
  const char* text;
  int word;          // which word of the text (pauses left out), from 0
  const char* bare;  // the text without the accents, where the lexicon
                     // holds the word's bare spelling; else ""
  // Whether the word reads as the bare spelling's entry does; if not (the
  // entry sounds an "è" or "ê" as English never does, as "iy" or as the
  // "ih" and "er" of "mere" and "pere", or it sounds a final "e" after a
  // consonant, or the lexicon has no entry), the
  // grapheme-to-phoneme model reads it, with this many vowels ("ière" one
  // syllable) and a consonant last (a final "e" after a consonant silent,
  // before a plural "s" too).
  bool as_bare;
  int vowels;
};

// Words with "è" or "ê": as the lexicon's entry of their bare spelling
// where that sounds the letters "eh" or "ey" (in "ière" anything but
// "iy"), in any letter case, composed or decomposed, inside a sentence;
// otherwise as the model reads them, with their "eh", a silent final "e"
// and "ière" as one syllable.
const BareEntryCase kBareEntryCases[] = {
    {"cr\xC3\xAApe", 0, "crepe", true, 0},
    {"cr\xC3\xA8pe", 0, "crepe", true, 0},
    {"Cr\xC3\xAApes", 0, "Crepes", true, 0},
    {"cre\xCC\x82pe", 0, "crepe", true, 0},
    {"premi\xC3\xA8re", 0, "premiere", true, 0},
    {"PREMI\xC3\x88RE", 0, "PREMIERE", true, 0},
    {"the premi\xC3\xA8res of both films", 1, "the premieres of both films",
     true, 0},
    {"f\xC3\xAAte", 0, "fete", true, 0},
    {"t\xC3\xAAte", 0, "tete", true, 0},
    {"Moli\xC3\xA8re", 0, "Moliere", true, 0},
    {"m\xC3\xAAl\xC3\xA9"
     "e",
     0, "melee", true, 0},
    {"Mich\xC3\xA8le", 0, "Michele", true, 0},
    {"discoth\xC3\xA8que", 0, "discotheque", true, 0},
    {"cr\xC3\xA8me", 0, "creme", false, 1},
    // Entries that sound the final "e".
    {"Boh\xC3\xA8me", 0, "Boheme", false, 2},
    {"carri\xC3\xA8re", 0, "carriere", false, 2},
    {"Th\xC3\xA9r\xC3\xA8se", 0, "Therese", false, 2},
    {"m\xC3\xA8re", 0, "mere", false, 1},
    {"p\xC3\xA8re", 0, "pere", false, 1},
    {"fr\xC3\xA8re", 0, "frere", false, 1},
    {"H\xC3\xA9l\xC3\xA8ne", 0, "Helene", false, 2},
    {"Gen\xC3\xA8ve", 0, "Geneve", false, 2},
    {"extr\xC3\xAAme", 0, "extreme", false, 2},
    {"\xC3\x88ve", 0, "Eve", false, 1},
    {"pi\xC3\xA8"
     "ce",
     0, "piece", false, 1},
    {"Li\xC3\xA8ge", 0, "Liege", false, 1},
    {"Genevi\xC3\xA8ve", 0, "Genevieve", false, 3},
    {"Ir\xC3\xA8ne", 0, "Irene", false, 2},
    {"cr\xC3\xA8"
     "che",
     0, "", false, 1},
    {"b\xC3\xAAte", 0, "", false, 1},
    {"r\xC3\xAAve", 0, "", false, 1},
    {"Gis\xC3\xA8le", 0, "", false, 2},
    {"Is\xC3\xA8re", 0, "", false, 2},
    {"Lumi\xC3\xA8re", 0, "", false, 2},
    {"the Lumi\xC3\xA8res' films", 1, "", false, 2},
    {"porti\xC3\xA8re", 0, "", false, 2},
    {"cafeti\xC3\xA8re", 0, "", false, 3},
    {"brassi\xC3\xA8re", 0, "", false, 2},
    {"derri\xC3\xA8re", 0, "", false, 2},
    {"arri\xC3\xA8re", 0, "", false, 2},
    {"bi\xC3\xA8re", 0, "", false, 1},
    {"ni\xC3\xA8"
     "ce",
     0, "", false, 1},
    {"rivi\xC3\xA8re", 0, "", false, 2},
    {"derni\xC3\xA8re", 0, "", false, 2},
};

// Every case of kBareEntryCases through the voice's own pipeline (and its
// bare text).
TEST(EnglishVoicePipelineTest, AccentedWordsReadAsTheirBareEntries) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> texts;
  for (const BareEntryCase& c : kBareEntryCases) {
    texts.push_back(c.text);
    texts.push_back(c.bare[0] != '\0' ? c.bare : c.text);
  }
  const std::vector<Utterance> results =
      RunTexts(&pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  const auto word_of = [](const Utterance& utterance, int which) {
    int index = 0;
    for (const Word& word : utterance.linguistic().words()) {
      if (word.id() == "sil") continue;
      if (index++ == which) return Pronunciation(utterance.linguistic(), word);
    }
    return std::string("(no word)");
  };
  std::vector<std::string> misread;
  int right = 0;
  for (size_t i = 0; i < std::size(kBareEntryCases); ++i) {
    const BareEntryCase& c = kBareEntryCases[i];
    const std::string read = word_of(results[2 * i], c.word);
    const std::string bare = word_of(results[2 * i + 1], c.word);
    const std::vector<std::string> phones = PhonesOfPronunciation(read);
    bool good = !phones.empty();
    if (c.as_bare) {
      good = good && read == bare;
    } else if (good) {
      int vowels = 0, open = 0;
      for (const std::string& phone : phones) {
        vowels += IsVowelPhone(phone);
        open += BarePhone(phone) == "eh" || BarePhone(phone) == "ey";
      }
      good = vowels == c.vowels && !IsVowelPhone(phones.back()) &&
             open >= CountOf(c.text, {"\xC3\xA8", "\xC3\xAA", "\xC3\x88",
                                      "\xC3\x8A", "\xCC\x80", "\xCC\x82"}) &&
             (c.bare[0] == '\0' || read != bare);
    }
    if (good) {
      ++right;
    } else {
      misread.push_back(std::string(c.text) + " read /" + read + "/, bare /" +
                        bare + "/");
    }
  }
  ExpectEveryCaseRead(
      "accented words read as their bare entries or with "
      "their sounds",
      right, std::size(kBareEntryCases), misread);
}

// The inflected heteronyms (kInflectedHeteronyms) through the voice's own
// pipeline: every case is read as its sentence asks.
TEST(EnglishVoicePipelineTest, ReadsInflectedHeteronymsByTheirRole) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> misread;
  const int right = ReadInflectedHeteronyms(&pipeline, &misread);
  ExpectEveryCaseRead("inflected heteronyms read right", right,
                      std::size(kInflectedHeteronyms), misread);
}

// The noun/verb words of kRoleCases through the voice's own pipeline:
// every case is read as its sentence asks.
TEST(EnglishVoicePipelineTest, ReadsNounVerbWordsByTheirRole) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> misread;
  const int right = ReadRoleCases(
      &pipeline,
      std::vector<RoleCase>(std::begin(kRoleCases), std::end(kRoleCases)),
      &misread);
  ExpectEveryCaseRead("noun/verb words read by their role", right,
                      std::size(kRoleCases), misread);
}

// Each table of cases through the voice's own pipeline (a pipeline's input
// closes after one run, so one pipeline a table): every case is read as its
// sentence asks.
void ExpectRoleTable(const char* what, const std::vector<RoleCase>& cases) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  std::vector<std::string> misread;
  const int right = ReadRoleCases(&pipeline, cases, &misread);
  ExpectEveryCaseRead(what, right, cases.size(), misread);
}

// The words with an adjective and a verb reading (kAdjectiveVerbCases).
TEST(EnglishVoicePipelineTest, ReadsAdjectiveVerbWordsByTheirRole) {
  ExpectRoleTable("adjective/verb words read by their role",
                  std::vector<RoleCase>(std::begin(kAdjectiveVerbCases),
                                        std::end(kAdjectiveVerbCases)));
}

// "present" after a form of "be" and after a conjunction without its
// clause's subject (if present, when not present) is the adjective, read
// as the noun is; after "to", a subject or before its object, the verb.
TEST(EnglishVoicePipelineTest, ReadsPresentAsTheAdjectiveAfterBeAndIf) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const char adjective[] = "p r eh1 . z ax0 n t";
  const char verb[] = "p r iy0 . z eh1 n t";
  ExpectReadings(
      &pipeline,
      {
          {"The field is present if the flag is set.",
           "the field is present if the flag is set", "present", adjective},
          {"Use the value if present.", "use the value if present", "present",
           adjective},
          {"If present, it is used.", "if present | it is used", "present",
           adjective},
          {"Where present, the flag is read.",
           "where present | the flag is read", "present", adjective},
          {"Unless present, none is.", "unless present | none is", "present",
           adjective},
          {"The key is not present.", "the key is not present", "present",
           adjective},
          {"They were always present.", "they were always present", "present",
           adjective},
          {"It's present in every build.", "it's present in every build",
           "present", adjective},
          {"Present the results.", "present the results", "present", verb},
          {"We present a new method.", "we present a new method", "present",
           verb},
          {"It is to present the data.", "it is to present the data", "present",
           verb},
          {"If we present it.", "if we present it", "present", verb},
          {"A birthday present.", "a birthday present", "present", adjective},
      });
}

// Words of two entries before a noun (kBeforeNounCases).
TEST(EnglishVoicePipelineTest, ReadsTheAdjectiveBeforeANoun) {
  ExpectRoleTable("words of two entries before a noun",
                  std::vector<RoleCase>(std::begin(kBeforeNounCases),
                                        std::end(kBeforeNounCases)));
}

// The -ed forms after an auxiliary of the perfect (kPerfectCases).
TEST(EnglishVoicePipelineTest, ReadsThePastParticipleAfterHave) {
  ExpectRoleTable("-ed forms after have",
                  std::vector<RoleCase>(std::begin(kPerfectCases),
                                        std::end(kPerfectCases)));
}

// "lead" and "live" by their sense (kSenseCases).
TEST(EnglishVoicePipelineTest, ReadsLeadAndLiveByTheirSense) {
  ExpectRoleTable(
      "lead and live read by their sense",
      std::vector<RoleCase>(std::begin(kSenseCases), std::end(kSenseCases)));
}

// -s forms after subjects that look plural (kSubjectCases).
TEST(EnglishVoicePipelineTest, ReadsSFormsAfterTheirSubjects) {
  ExpectRoleTable("-s forms after their subjects",
                  std::vector<RoleCase>(std::begin(kSubjectCases),
                                        std::end(kSubjectCases)));
}

// Words whose readings the source dictionary has wrong, as the lexicon
// conversion mends them, through the voice's own pipeline: the -s forms
// with their ending, the noun and the verb stressed where each is, the
// verbs with one primary stress.
const RoleCase kMendedSlips[] = {
    {"They will address the crowd.", "address", "ax0 . d r eh1 s"},
    {"Write your address here.", "address", "ae1 . d r eh1 s"},
    {"She addresses the crowd every week.", "addresses",
     "ax0 . d r eh1 . s ih0 z"},
    {"Their addresses are listed.", "addresses", "ae1 . d r eh1 . s ih0 z"},
    {"His insults hurt her.", "insults", "ih1 n . s ax0 l t s"},
    {"She insults everyone.", "insults", "ih0 n . s ah1 l t s"},
    {"The car has many defects.", "defects", "d iy1 . f eh0 k t s"},
    {"He never defects to the enemy.", "defects", "d ih0 . f eh1 k t s"},
    {"Soldiers may defect to the other side.", "defect", "d ih0 . f eh1 k t"},
    {"The defect was small.", "defect", "d iy1 . f eh0 k t"},
    {"We attribute the error to chance.", "attribute",
     "ax0 . t r ih1 . b y uw0 t"},
    {"They will protest the decision.", "protest", "p r ow0 . t eh1 s t"},
    {"We drove to Palos Verdes.", "verdes", "v er1 . d iy0 z"},
    {"The tool will aggregate the data.", "aggregate",
     "ae1 . g r ax0 . g ey1 t"},
    {"It aggregates the results.", "aggregates", "ae1 . g r ax0 . g ey1 t s"},
    {"The aggregate score was high.", "aggregate", "ae1 . g r ax0 . g ih0 t"},
};

TEST(EnglishVoicePipelineTest, ReadsTheMendedSlipsOfTheSourceDictionary) {
  ExpectRoleTable(
      "mended slips read right",
      std::vector<RoleCase>(std::begin(kMendedSlips), std::end(kMendedSlips)));
}

// Characters beyond U+FFFF (an emoji, a musical symbol) and U+FFFD say
// nothing, but the letters around them are read: each text reads as the
// text written with a blank in place of a run of them (none beside a
// blank), and none of its words is lost. Inside a word they part it
// ("app😀le" is "app le"), as the joiners and the soft hyphen do not.
TEST(EnglishVoicePipelineTest, SymbolsBeyondTheBmpKeepTheWordsAroundThem) {
  TestFiles table;
  std::string definition;
  LoadVoicePipeline(&table, &definition);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string e = "\xF0\x9F\x98\x80";  // U+1F600, an emoji
  const std::string m = "\xF0\x9D\x84\x9E";  // U+1D11E, the G clef
  const std::string f = "\xEF\xBF\xBD";      // U+FFFD
  const std::string zwj = "\xE2\x80\x8D";    // U+200D, a joiner
  const std::pair<std::string, std::string> kCases[] = {
      {"pizza" + e + " is good.", "pizza is good."},
      {"app" + e + "le pie.", "app le pie."},
      {e + "pizza is good.", "pizza is good."},
      {e + e + e + " pizza is good.", "pizza is good."},
      {"I like pizza" + e + e + e + ".", "I like pizza ."},
      {"I like pizza " + e + ".", "I like pizza."},
      {"I like " + e + " pizza.", "I like pizza."},
      {"I " + e + e + "like" + e + e + " pizza.", "I like pizza."},
      {"pizza" + e + e + ", and snow", "pizza , and snow"},
      {"Yes," + e + " pizza.", "Yes, pizza."},
      {"Yes;" + e + "pizza", "Yes; pizza"},
      {"(pizza" + e + ") and snow", "(pizza ) and snow"},
      {"5" + e + " apples.", "5 apples."},
      {"5" + e + "6 apples.", "5 6 apples."},
      {"At 3pm" + e + " we ate.", "At 3pm we ate."},
      {"He said \"pizza" + e + "\" twice.", "He said \"pizza \" twice."},
      {"don't" + e + " go", "don't go"},
      {"pi" + e + "zza" + e + "pie", "pi zza pie"},
      {"a " + m + " pizza", "a pizza"},
      {"pi" + m + "zza is good", "pi zza is good"},
      {"pizza" + m + " is good", "pizza is good"},
      {"pizza" + f + " is good.", "pizza is good."},
      {"app" + f + "le pie.", "app le pie."},
      {f + "pizza is good.", "pizza is good."},
      {"I like " + f + f + " pizza" + f + ".", "I like pizza ."},
      {"5" + f + " apples.", "5 apples."},
      {"Yes," + f + " pizza.", "Yes, pizza."},
      {"app" + f + e + "le pie.", "app le pie."},
      {"app" + zwj + "le pie.", "apple pie."},
      {"app" + zwj + e + zwj + "le pie.", "app le pie."},
      {"app\xC2\xAD"
       "le pie.",
       "apple pie."},
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) {
    texts.push_back(c.first);
    texts.push_back(c.second);
  }
  StagePipeline pipeline;
  const auto res = pipeline.Build(definition);
  ASSERT_TRUE(res.ok()) << res.message() << pipeline.log();
  const std::vector<Utterance> results =
      RunTexts(&pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  const auto phones = [](const Utterance& utterance) {
    std::string text;
    for (const Word& word : utterance.linguistic().words()) {
      text += Pronunciation(utterance.linguistic(), word) + " / ";
    }
    return text;
  };
  for (size_t i = 0; i + 1 < results.size(); i += 2) {
    SCOPED_TRACE(texts[i]);
    const std::string plain = phones(results[i + 1]);
    EXPECT_NE(SpokenWords(results[i + 1].linguistic()), "");
    EXPECT_EQ(phones(results[i]), plain);
    EXPECT_EQ(SpokenWords(results[i].linguistic()),
              SpokenWords(results[i + 1].linguistic()));
  }
}

// The phones of every word of a result, pauses among them.
std::string PhonesOf(const Utterance& utterance) {
  std::string text;
  for (const Word& word : utterance.linguistic().words()) {
    text += Pronunciation(utterance.linguistic(), word) + " / ";
  }
  return text;
}

// The minus sign written as a dash before a word, at the start of the text
// (a list's dash) or after a word or a mark of punctuation, is read as a
// dash: silent, or a pause between words. Before or after a number, after a
// single letter or a bracket, and named (before "or", "key", "sign"), it is
// "minus". The other dashes in the list's place are silent as well.
TEST(EnglishVoicePipelineTest, ReadsTheMinusSignBeforeAWordAsADash) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  // A sentence longer than a piece of the rewrite and tokenize stages, its
  // minus signs in the first piece and in the last, each read by its
  // neighbours.
  std::string text = "Cats \xE2\x88\x92 dogs,", words = "cats | dogs |";
  for (int i = 0; i < 100; ++i) {
    text += " cats";
    words += " cats";
  }
  text += " \xE2\x88\x92 absolute, 3 \xE2\x88\x92 2.";
  words += " | absolute | three minus two";
  ASSERT_GT(text.size(),
            zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes);
  ExpectReadings(
      &pipeline,
      {
          {"\xE2\x88\x92 relative to the style sheet",
           "relative to the style sheet", "", ""},
          {"  \xE2\x88\x92 absolute values", "absolute values", "", ""},
          {"Units: \xE2\x88\x92 relative \xE2\x88\x92 absolute.",
           "units | relative | absolute", "", ""},
          {"The sheet \xE2\x88\x92 absolute.", "the sheet | absolute", "", ""},
          {"Red, \xE2\x88\x92 green.", "red | green", "", ""},
          {"3 \xE2\x88\x92 2 = 1", "three minus two equals one", "", ""},
          {"x \xE2\x88\x92 y", "x minus y", "", ""},
          {"n \xE2\x88\x92 1 bytes", "n minus one bytes", "", ""},
          {"\xE2\x88\x92"
           "5 degrees",
           "minus five degrees", "", ""},
          {"The value \xE2\x88\x92 5.", "the value minus five", "", ""},
          {"The sheet \xE2\x88\x92 x.", "the sheet minus x", "", ""},
          {"Set it to \xE2\x88\x92 or +.", "set it to minus or plus", "", ""},
          {"Press the \xE2\x88\x92 key.", "press the minus key", "", ""},
          {"\xE2\x88\x92 signals", "signals", "", ""},
          {"\xE2\x88\x92 one per line", "one per line", "", ""},
          {"Ten \xE2\x88\x92 two.", "ten minus two", "", ""},
          {"Press \xE2\x88\x92.", "press minus", "", ""},
          {"\xE2\x80\x93 relative", "relative", "", ""},
          {"\xE2\x80\x94 relative", "relative", "", ""},
          {"\xE2\x80\x90 relative", "relative", "", ""},
          {"\xE2\x80\x95 relative", "relative", "", ""},
          {"\xE2\x81\x83 relative", "relative", "", ""},
          {"\xEF\xB9\xA3 relative", "relative", "", ""},
          {"\xE2\xB8\xBA relative", "relative", "", ""},
          {"- relative", "relative", "", ""},
          {"The sheet \xE2\x80\x95 absolute.", "the sheet | absolute", "", ""},
          {"The sheet \xEF\xB9\xA3 absolute.", "the sheet | absolute", "", ""},
          // Two minus signs or more before a word are an option's hyphens,
          // read as the hyphens are.
          {"Use \xE2\x88\x92\xE2\x88\x92verbose or --verbose.",
           "use | verbose or | verbose", "", ""},
          {"\xE2\x88\x92\xE2\x88\x92\xE2\x88\x92"
           "all",
           "all", "", ""},
          {"x = \xE2\x88\x92y", "x equals minus y", "", ""},
          {text.c_str(), words.c_str(), "", ""},
          // Between words after a verb that begins a formula it is "minus";
          // between words elsewhere a dash.
          {"Profit is revenue \xE2\x88\x92 cost.",
           "profit is revenue minus cost", "", ""},
          {"Net equals gross \xE2\x88\x92 tax.", "net equals gross minus tax",
           "", ""},
          {"Profit = revenue \xE2\x88\x92 cost.",
           "profit equals revenue minus cost", "", ""},
          {"This is the sheet \xE2\x88\x92 absolute.",
           "this is the sheet | absolute", "", ""},
          {"Revenue \xE2\x88\x92 cost.", "revenue | cost", "", ""},
      });
}

// A sign that the voice does not read parts the numbers and words on its
// two sides as a blank does, and one it reads is read: "5±2" is never
// fifty-two, "1⁄2" is one half as "1/2" is.
TEST(EnglishVoicePipelineTest, SignsBetweenNumbersAndWordsPartThem) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<ReadingCase> kCases = {
      {"The range is 5\xC2\xB1"
       "2 volts.",
       "the range is five plus or minus two volts", "", ""},
      {"Divide 3\xC3\xB7"
       "4 now.",
       "divide three divided by four now", "", ""},
      {"Step 1\xE2\x86\x92"
       "2 is done.",
       "step one to two is done", "", ""},
      {"Add 1\xE2\x81\x84"
       "2 cup.",
       "add one half cup", "", ""},
      {"Add 3\xE2\x88\x95"
       "4 cup.",
       "add three quarters cup", "", ""},
      {"Call 555\xE2\x84\xA2"
       "1234 now.",
       "call five hundred fifty five twelve thirty four now", "", ""},
      {"Call 555 1234 now.",
       "call five hundred fifty five twelve thirty four now", "", ""},
      // An emoji, a star, a heart, private use, an unassigned code point,
      // U+FFFD, a malformed byte, a keycap, the G clef.
      {"Room 4\xF0\x9F\x98\x80"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xE2\x98\x85"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xE2\x99\xA5"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xEE\x80\x80"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xCD\xB8"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xEF\xBF\xBD"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xFF"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xE2\x83\xA3"
       "5 is free.",
       "room four five is free", "", ""},
      {"Room 4\xF0\x9D\x84\x9E"
       "5 is free.",
       "room four five is free", "", ""},
      {"I like pizza\xE2\x98\x83snow.", "i like pizza snow", "", ""},
      {"3 \xE2\x89\xA4 4 and 5 \xE2\x89\xA0 6.",
       "three less than or equal to four and five not equal to six", "", ""},
      {"It is 5\xE2\x89\x88"
       "6.",
       "it is five approximately six", "", ""},
      {"E=mc\xC2\xB2", "e equals m c squared", "", ""},
      {"The area is 5 m\xC2\xB2.", "the area is five square meters", "", ""},
      {"It is 100\xE2\x84\x83 or 212 \xE2\x84\x89.",
       "it is one hundred degrees celsius or two hundred twelve degrees "
       "fahrenheit",
       "", ""},
      // Joiners and the soft hyphen keep a word whole.
      {"A zero\xE2\x80\x8Dwidth hy\xC2\xADphen.", "a zerowidth hyphen", "", ""},
  };
  ExpectReadings(&pipeline, kCases);
}

// A configuration made before the voice listed the symbols it reads (the
// record of its first 25 fields) reads as the voice with the list does:
// no symbol is dropped for being unlisted.
TEST(EnglishVoicePipelineTest, ConfigWithoutSpokenSymbolsReadsAsBefore) {
  const std::string dir = TTS_VOICEDATA_DIR;
  const std::string bytes = ReadFile(dir + "/" + grammars::kEngineConfigName);
  if (bytes.empty()) {
    TTS_MISSING_DATA() << dir << "/" << grammars::kEngineConfigName
                       << " is missing; run tools/build_voice_data.sh";
    return;
  }
  zovoru::tts::EngineConfig config;
  ASSERT_TRUE(config.ParseFromString(bytes));
  ASSERT_TRUE(config.textnorm().has_spoken_symbols());
  config.mutable_textnorm()->clear_spoken_symbols();
  std::string without;
  ASSERT_TRUE(config.SerializeToString(&without));
  const std::vector<std::string> kTexts = {
      "It is 100 \xC2\xB0"
      "C today.",
      "\xE2\x82\xAC"
      "5 and \xC2\xA3"
      "3",
      "3 \xC3\x97 4",
      "It is \xE2\x88\x92"
      "5 degrees.",
      "Rule \xC2\xA7 5 costs 9\xC2\xA2 or \xC2\xA5"
      "100.",
      "It was 75\xC2\xB0"
      "F and 5 m\xC2\xB2.",
      "The range is 5\xC2\xB1"
      "2 volts.",
      "I \xE2\x9D\xA4\xEF\xB8\x8F pizza\xF0\x9F\x98\x80 and snow.",
      "The quick brown fox jumps over the lazy dog.",
  };
  std::vector<std::vector<Utterance>> results;
  for (const bool listed : {true, false}) {
    TestFiles table;
    std::string definition, missing;
    std::map<std::string, std::string> replaced;
    if (!listed) replaced[grammars::kEngineConfigName] = without;
    ASSERT_TRUE(voice_testing::LoadQueuedVoicePipeline(dir, &table, &definition,
                                                       &missing, replaced))
        << missing;
    StagePipeline pipeline;
    const auto res = pipeline.Build(definition);
    ASSERT_TRUE(res.ok()) << res.message() << pipeline.log();
    results.push_back(RunTexts(&pipeline, kTexts, "pronounce"));
    ASSERT_EQ(results.back().size(), kTexts.size());
  }
  const char* const kWords[] = {
      "it is one hundred degrees celsius today",
      "five euros and three pounds",
      "three times four",
      "it is minus five degrees",
      "rule section five costs nine cents or one hundred yen",
      "it was seventy five degrees fahrenheit and five square meters",
      "the range is five plus or minus two volts",
      "i pizza and snow",
      "the quick brown fox jumps over the lazy dog",
  };
  for (size_t i = 0; i < kTexts.size(); ++i) {
    SCOPED_TRACE(kTexts[i]);
    EXPECT_EQ(SpokenWords(results[0][i].linguistic()), kWords[i]);
    EXPECT_EQ(SpokenWords(results[1][i].linguistic()),
              SpokenWords(results[0][i].linguistic()));
    EXPECT_EQ(PhonesOf(results[1][i]), PhonesOf(results[0][i]));
  }
}

// A character whose compatibility form is letters or digits reads as that
// form, a typographic sign as the ASCII one it stands for: each text
// sounds as the plain one.
TEST(EnglishVoicePipelineTest, CompatibilityCharactersReadAsTheirForms) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::pair<std::string, std::string> kCases[] = {
      {"The \xEF\xAC\x81le is \xEF\xAC\x81ne.", "The file is fine."},
      {"A \xEF\xAC\x82y and an o\xEF\xAC\x80"
       "er.",
       "A fly and an offer."},
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3 and \xEF\xBC\x91\xEF\xBC\x92"
       "\xEF\xBC\x93.",
       "ABC and 123."},
      {"Call \xEF\xBC\xA9\xEF\xBC\xA2\xEF\xBC\xAD\xEF\xBC\x81", "Call IBM!"},
      {"H\xE2\x82\x82O and CO\xE2\x82\x82.", "H2O and CO2."},
      {"It is 1\xC2\xA0"
       "000 meters.",
       "It is 1 000 meters."},
      {"Hello \xF0\x9D\x90\x80\xF0\x9D\x90\x81\xF0\x9D\x90\x82 world.",
       "Hello ABC world."},
      {"Take \xF0\x9D\x9F\x8F\xF0\x9D\x9F\x90 apples.", "Take 12 apples."},
      {"\xE2\x91\xA0 first, \xE2\x91\xA1 second.", "1 first, 2 second."},
      {"He is 6\xE2\x80\xB2"
       "2\xE2\x80\xB3 tall.",
       "He is 6'2\" tall."},
      {"A well\xE2\x80\x90known and a well\xE2\x80\x91"
       "known man.",
       "A well-known and a well-known man."},
      {"Add 1\xE2\x81\x84"
       "2 cup or 3\xE2\x88\x95"
       "4 cup.",
       "Add 1/2 cup or 3/4 cup."},
      {"The 2023\xE2\x81\x84"
       "24 season.",
       "The 2023/24 season."},
      {"Call 555\xE2\x80\x92"
       "1234.",
       "Call 555-1234."},
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) {
    texts.push_back(c.first);
    texts.push_back(c.second);
  }
  const std::vector<Utterance> results =
      RunTexts(&pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  for (size_t i = 0; i + 1 < results.size(); i += 2) {
    SCOPED_TRACE(texts[i]);
    EXPECT_NE(SpokenWords(results[i + 1].linguistic()), "");
    EXPECT_EQ(SpokenWords(results[i].linguistic()),
              SpokenWords(results[i + 1].linguistic()));
    EXPECT_EQ(PhonesOf(results[i]), PhonesOf(results[i + 1]));
  }
}

// White space before a text (blanks, tabs, line breaks, no-break spaces,
// and characters beyond U+FFFF among them) moves the ends of the text's
// tokens, which word events report, by its length in UTF-16 code units and
// changes nothing else: they count in the text as given. A long text goes
// on in pieces, each moved alike.
TEST(EnglishVoicePipelineTest, LeadingWhiteSpaceKeepsTheTokensPositions) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += "Wait. What is this? ";
  long_text.pop_back();
  const std::string nbsp = "\xC2\xA0";
  const std::string e = "\xF0\x9F\x98\x80";  // U+1F600, two code units
  const struct {
    std::string prefix;
    uint32 shift;
  } kPrefixes[] = {
      {"", 0},
      {"   ", 3},
      {"\t\t", 2},
      {"\n", 1},
      {" \r\n\t ", 5},
      {nbsp, 1},
      {nbsp + " " + nbsp, 3},
      {"  " + e + " ", 5},
      {e + e + "  ", 6},
      {" " + nbsp + e + "\n", 5},
  };
  const std::string kTexts[] = {"Wait. What?", "I like pizza.", long_text};
  std::vector<StagePipeline::Marked> input;
  for (const std::string& text : kTexts) {
    for (const auto& prefix : kPrefixes) {
      StagePipeline::Marked marked;
      marked.utterance.mutable_sentence()->add_say()->set_text(prefix.prefix +
                                                               text);
      input.push_back(marked);
    }
  }
  // The end positions of the tokens of each text, gathered over the pieces
  // that it goes on in.
  std::vector<std::vector<uint32>> positions(1);
  std::vector<int> pieces(1);
  for (const auto& result :
       pipeline.RunMarked(input, "tokenize", nullptr, /*to_end=*/true)) {
    for (const auto& token : result.utterance.linguistic().tokens()) {
      if (token.has_start_index()) {
        positions.back().push_back(token.end_index());
      }
    }
    ++pieces.back();
    if (!result.marks.text_goes_on()) {
      positions.emplace_back();
      pieces.push_back(0);
    }
  }
  ASSERT_EQ(positions.size(), input.size() + 1);
  for (size_t t = 0; t < std::size(kTexts); ++t) {
    const size_t plain = t * std::size(kPrefixes);
    ASSERT_FALSE(positions[plain].empty());
    if (t + 1 == std::size(kTexts)) {
      EXPECT_GT(pieces[plain], 1);
    }
    for (size_t p = 1; p < std::size(kPrefixes); ++p) {
      SCOPED_TRACE(input[plain + p].utterance.sentence().say(0).text());
      std::vector<uint32> expected = positions[plain];
      for (uint32& position : expected) position += kPrefixes[p].shift;
      EXPECT_EQ(positions[plain + p], expected);
      EXPECT_EQ(pieces[plain + p], pieces[plain]);
    }
  }
}

// What `reading` gives of each sentence of each text through the voice's
// own pipeline up to the pronunciation, a sentence end between them as
// "||", the texts read one after another in one run.
std::vector<std::string> ReadingOfEachText(
    const std::vector<std::string>& texts,
    const std::function<std::string(const Utterance&)>& reading) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) {
    return {};
  }
  // A word of its own after each text parts their sentences.
  const std::string kSentinel = "Sentinel.";
  std::vector<std::string> input;
  for (const std::string& text : texts) {
    input.push_back(text);
    input.push_back(kSentinel);
  }
  std::vector<int> statuses;
  const std::vector<Utterance> results =
      pipeline.RunTexts(input, "pronounce", &statuses, /*to_end=*/true);
  std::vector<std::string> readings(1);
  for (const Utterance& result : results) {
    const std::string spoken = SpokenWords(result.linguistic());
    if (spoken == "sentinel") {
      readings.emplace_back();
      continue;
    }
    if (spoken.empty()) continue;
    std::string& text = readings.back();
    text += (text.empty() ? "" : " || ") + reading(result);
  }
  readings.pop_back();
  EXPECT_EQ(readings.size(), texts.size())
      << "statuses: " << ::testing::PrintToString(statuses);
  readings.resize(texts.size());
  return readings;
}

// The words of each text (SpokenWords of each of its sentences).
std::vector<std::string> WordsOfEachText(
    const std::vector<std::string>& texts) {
  return ReadingOfEachText(texts, [](const Utterance& result) {
    return SpokenWords(result.linguistic());
  });
}

// The words without the pauses and sentence ends between them.
std::string WordsWithoutPauses(const std::string& words) {
  std::string plain;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    if (!word.empty() && word != "|" && word != "||") {
      plain += (plain.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  return plain;
}

// A run of blanks reads as one blank, however long it is and whatever its
// blanks (spaces, tabs, line ends, no-break and other Unicode spaces, and
// blanks between characters that say nothing): the words around it are
// all spoken, with no pause between them that one blank would not make.
TEST(EnglishVoicePipelineTest, RunsOfBlanksReadAsOneBlank) {
  const std::string e = "\xF0\x9F\x98\x80";  // U+1F600, which says nothing
  const std::string nbsp = "\xC2\xA0";
  const std::string em_space = "\xE2\x80\x83";
  const std::string kRuns[] = {" ",
                               "\t",
                               "\n",
                               "\r\n",
                               nbsp,
                               em_space,
                               " " + e,
                               e + "\t",
                               " \t" + nbsp,
                               "\v",
                               "\f",
                               "\x1C",
                               "\x1D",
                               "\x1E",
                               "\x1F",
                               "\xE2\x80\xA8",  // line separator
                               "\xE3\x80\x80",  // ideographic space
                               "\v\f\x1C \n"};
  const struct {
    std::string before, after, words;
  } kFrames[] = {
      {"Hello", "world.", "hello world"},
      {"I paid $5", "for 3 books.", "i paid five dollars for three books"},
      {"Hello there.", "See you.", "hello there || see you"},
  };
  std::vector<std::string> texts, expected;
  for (const auto& frame : kFrames) {
    texts.push_back(frame.before + " " + frame.after);
    expected.push_back(frame.words);
  }
  for (const size_t length : {10, 100, 600, 3000, 10000, 60000}) {
    for (size_t kind = 0; kind < std::size(kRuns); ++kind) {
      // The longest runs of a few kinds only.
      if (length > 3000 && kind % 3 != 0) continue;
      const std::string& unit = kRuns[kind];
      const auto& frame = kFrames[texts.size() % std::size(kFrames)];
      std::string run;
      for (size_t bytes = 0; bytes < length; bytes += unit.size()) run += unit;
      texts.push_back(frame.before + run + frame.after);
      expected.push_back(frame.words);
    }
  }
  // A run of hyphens, with blanks around it or none, is one dash, as two
  // hyphens are: one pause.
  for (const size_t length : {3, 64, 100, 1000}) {
    const std::string run(length, '-');
    texts.push_back("Hello " + run + " world.");
    expected.push_back("hello | world");
    texts.push_back("Hello" + run + "world.");
    expected.push_back("hello | world");
  }
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  for (size_t t = 0; t < texts.size(); ++t) {
    SCOPED_TRACE(testing::Message()
                 << "text " << t << ", " << texts[t].size() << " bytes");
    EXPECT_EQ(words[t], expected[t]);
  }
}

// No folded character changes a number: a superscript after a number is a
// power only after one of one to three digits (never a lone "¹"), and after
// a longer number, an amount, a word or a mark it is a footnote mark that
// says nothing; "²" and "³" after a unit or a letter read as its square
// and cube. The other characters read as what they are written for: the
// acute accent between letters as an apostrophe, the ordinal indicators,
// the vulgar fractions, CJK punctuation, and the signs of units.
TEST(EnglishVoicePipelineTest, FoldedCharactersKeepNumbersAndTheirReadings) {
  const struct {
    const char* text;
    const char* words;
  } kCases[] = {
      // Footnote marks after numbers, as real texts write them.
      {
          "See bug #5371\xC2\xB9 for more.",
          "see bug number five thousand three hundred seventy one for more",
      },
      {"See bug 7417\xC2\xB9 for more.",
       "see bug seven thousand four hundred seventeen for more"},
      {"In 1999\xC2\xB9 the law passed.",
       "in nineteen ninety nine the law passed"},
      {"It costs $5\xC2\xB9 now.", "it costs five dollars now"},
      {"It is 7\xC2\xB9 and 1999\xC2\xB2\xC2\xB3 here.",
       "it is seven and nineteen ninety nine here"},
      {"It costs $5\xC2\xB2 now.", "it costs five dollars now"},
      // Powers.
      {"It is 2\xE2\x81\xB8 bytes.", "it is two to the eighth bytes"},
      {"It is 10\xE2\x81\xB6 cells.", "it is ten to the sixth cells"},
      {
          "It is 2\xC2\xB9\xE2\x81\xB0 bytes.",
          "it is two to the tenth bytes",
      },
      {"It is 10\xE2\x81\xBB\xC2\xB3 meters.",
       "it is ten to the minus three meters"},
      {
          "It is 10\xE2\x81\xBA\xE2\x81\xB6 now.",
          "it is ten to the sixth now",
      },
      {
          "It is 3\xC2\xB2 and 2\xC2\xB3.",
          "it is three squared and two cubed",
      },
      {"It is x\xE2\x81\xB4.", "it is x to the fourth"},
      {"It is x\xC2\xB2.", "it is x squared"},
      {"E = mc\xC2\xB2", "e equals m c squared"},
      // Footnote marks after words and marks.
      {"The method\xC2\xB9 works.", "the method works"},
      {"Ask Smith\xC2\xB2 today.", "ask smith today"},
      {"Read the post\xC2\xB3 now.", "read the post now"},
      {"It works.\xC2\xB9 Next one.", "it works || next one"},
      {"It is good,\xE2\x81\xB4 I think.", "it is good | i think"},
      // Squares and cubes of units.
      {"The area is 5 m\xC2\xB2.", "the area is five square meters"},
      {
          "The area is 5 cm\xC2\xB2.",
          "the area is five square centimeters",
      },
      {"A volume of 3 ft\xC2\xB3.", "a volume of three cubic feet"},
      {"It is 5 \xE3\x8E\xA1 wide.", "it is five square meters wide"},
      // Subscripts.
      {"H\xE2\x82\x82O and CO\xE2\x82\x82.", "h two o and co two"},
      {"Take 5\xE2\x82\x82 now.", "take five two now"},
      // The acute accent and the left quote as apostrophes.
      {"I don\xC2\xB4t know.", "i don't know"},
      {"It\xC2\xB4s here.", "it's here"},
      {"I can\xC2\xB4t go.", "i can't go"},
      {"I\xC2\xB4m here.", "i'm here"},
      {"I don\xE2\x80\x98t know.", "i don't know"},
      {"The \xC2\xB4 sign.", "the sign"},
      // The ordinal indicators and the numero sign.
      {"It is 25\xC2\xBA today.", "it is twenty five degrees today"},
      {"N\xC2\xBA 5 is here.", "number five is here"},
      {"N\xC2\xBA"
       "5 is here.",
       "number five is here"},
      {"N\xC2\xB0 5 is here.", "number five is here"},
      {"\xE2\x84\x96 5 is here.", "number five is here"},
      {"The 1\xC2\xAA place.", "the first place"},
      // Vulgar fractions.
      {"Add \xE2\x85\x9C cup.", "add three eighths cup"},
      {"\xE2\x85\x95 of them.", "one fifth of them"},
      {"Add 1\xE2\x85\x9C cups.", "add one and three eighths cups"},
      {
          "\xE2\x85\x9D \xE2\x85\x9E \xE2\x85\x99 \xE2\x85\x90 "
          "\xE2\x85\x92 \xC2\xBD.",
          "five eighths seven eighths one sixth one seventh one tenth one half",
      },
      // CJK punctuation.
      {"Done\xE3\x80\x82Next one.", "done || next one"},
      {"Hello\xE3\x80\x8Cworld\xE3\x80\x8Dnow.", "hello world now"},
      {"Yes\xE3\x80\x81no.", "yes | no"},
      {"Hello\xE3\x80\x90world\xE3\x80\x91now.", "hello world now"},
      // Units and signs.
      {"It is 10 \xC2\xB5m long.", "it is ten micrometers long"},
      {"It is 10 \xCE\xBCm long.", "it is ten micrometers long"},
      {"It is 5 \xE3\x8E\x9E away.", "it is five kilometers away"},
      {"It is 3 \xE3\x8E\x8F heavy.", "it is three kilograms heavy"},
      {"Send it \xE2\x84\x85 Bob.", "send it care of bob"},
      {"It is 10 \xE2\x84\xA6 now.", "it is ten ohms now"},
      {"It is 10 \xCE\xA9 now.", "it is ten ohms now"},
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) texts.push_back(c.text);
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(words[i], kCases[i].words) << texts[i];
  }
}

// A long text is read in pieces. Where the pieces are cut next to an
// abbreviation that the grammar knows (each of them, with a capitalized
// word after it and, for the months and "No.", a number), it is read as
// in the sentence alone: the cut never falls after its full stop, and a
// date is not cut in two.
TEST(EnglishVoicePipelineTest, AbbreviationsReadAlikeWhereALongTextIsCut) {
  using zovoru::tts::TokenizeAndClassifyGrm;
  const size_t kPieceBytes = TokenizeAndClassifyGrm::kDefaultMaxPieceBytes;
  const char* const kFiller[] = {"the",   "people", "walked", "along",
                                 "the",   "quiet",  "road",   "with",
                                 "their", "dogs",   "and"};
  std::vector<std::string> endings;  // the abbreviation and its context
  for (const std::string& abbreviation :
       grammars::EnglishAbbreviationsWithFullStop()) {
    endings.push_back(abbreviation + " Clair went home.");
    static const std::set<std::string> kBeforeNumbers = {
        "Jan.", "Feb.",  "Mar.", "Apr.", "Jun.", "Jul.", "Aug.",
        "Sep.", "Sept.", "Oct.", "Nov.", "Dec.", "No.",  "no."};
    if (kBeforeNumbers.count(abbreviation) > 0) {
      endings.push_back(abbreviation + " 12, 1993 was the day.");
    }
  }
  // Each ending closes a sentence of filler words placed so that the
  // piece it falls in reaches its limit a few bytes before or after the
  // abbreviation's full stop.
  std::string text = "We begin here. ";
  std::vector<size_t> stops;         // where the abbreviations' full stops are
  std::vector<std::string> fillers;  // the filler words of each sentence
  for (size_t u = 0; u < endings.size(); ++u) {
    const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, kPieceBytes);
    const size_t stop = pieces.back().first + kPieceBytes - 20 + u % 28;
    const std::string& ending = endings[u];
    const size_t stop_in_ending = ending.find('.');
    std::string sentence = "So";
    for (size_t w = 0;
         text.size() + sentence.size() + 1 + stop_in_ending < stop; ++w) {
      sentence += std::string(" ") + kFiller[w % std::size(kFiller)];
    }
    stops.push_back(text.size() + sentence.size() + 1 + stop_in_ending);
    fillers.push_back("s" + sentence.substr(1));
    text += sentence + " " + ending + " ";
  }
  // Every abbreviation has a cut near it.
  const auto pieces = TokenizeAndClassifyGrm::TextPieces(text, kPieceBytes);
  for (const size_t stop : stops) {
    size_t nearest = text.size();
    for (const auto& piece : pieces) {
      nearest = std::min(nearest, piece.first > stop ? piece.first - stop
                                                     : stop - piece.first);
    }
    EXPECT_LE(nearest, 40u) << text.substr(stop - 10, 40);
  }
  // The endings alone, then the whole text: the whole reads as its filler
  // words and the endings as they read alone.
  std::vector<std::string> texts = endings;
  texts.push_back(text);
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  std::string expected = "we begin here";
  for (size_t u = 0; u < endings.size(); ++u) {
    const std::string alone = WordsWithoutPauses(words[u]);
    EXPECT_FALSE(alone.empty()) << endings[u];
    expected += " " + fillers[u] + " " + alone;
  }
  const std::string whole = WordsWithoutPauses(words.back());
  size_t differ = 0;
  while (differ < whole.size() && differ < expected.size() &&
         whole[differ] == expected[differ]) {
    ++differ;
  }
  const size_t from = differ > 80 ? differ - 80 : 0;
  EXPECT_EQ(whole, expected)
      << "first difference after \"" << expected.substr(from, differ - from)
      << "\": read \"" << whole.substr(differ, 80) << "\", alone \""
      << expected.substr(differ, 80) << "\"";
}

// Clock times with minutes or seconds of "00", dates that begin with the
// year and ratings, in sentences, with their neighbours.
TEST(EnglishVoicePipelineTest, ReadsZeroTimesYearFirstDatesAndRatings) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadings(
      &pipeline,
      {
          {"The race took 1:00:00 exactly.", "the race took one oclock exactly",
           "", ""},
          {"It began at 10:00:15.",
           "it began at ten oclock and fifteen seconds", "", ""},
          {"It ends at 12:00:00 AM.", "it ends at twelve a m", "", ""},
          {"The clock read 00:00:00.", "the clock read zero hundred", "", ""},
          {"It began at 3:05:10.", "it began at three oh five and ten seconds",
           "", ""},
          {"We met at 10:00.", "we met at ten oclock", "", ""},
          {"It is due 2026/12/18.",
           "it is due december eighteenth twenty twenty six", "", ""},
          {"It was 2026/1/5 then.",
           "it was january fifth twenty twenty six then", "", ""},
          {"It is due 2026-12-18.",
           "it is due december eighteenth twenty twenty six", "", ""},
          {"It rated 4.5/5 stars.",
           "it rated four point five out of five stars", "", ""},
          {"A score of 8.5/10 here.",
           "a score of eight point five out of ten here", "", ""},
          {"Add 3/5 of it.", "add three fifths of it", "", ""},
      });
}

// The phones of each text (PhonesOf each of its sentences).
std::vector<std::string> PhonesOfEachText(
    const std::vector<std::string>& texts) {
  return ReadingOfEachText(
      texts, [](const Utterance& result) { return PhonesOf(result); });
}

// The words that each text says with their phones ("word{phones}"), the
// pauses and sentence ends left out: a form and its words written out
// read alike when these are equal.
std::vector<std::string> SpokenPhonesOfEachText(
    const std::vector<std::string>& texts) {
  const std::vector<std::string> readings =
      ReadingOfEachText(texts, [](const Utterance& result) {
        std::string text;
        const LinguisticStructure& linguistic = result.linguistic();
        for (const Word& word : linguistic.words()) {
          if (word.id() == "sil") continue;
          text += (text.empty() ? "" : " ") + word.spelling() + "{" +
                  Pronunciation(linguistic, word) + "}";
        }
        return text;
      });
  std::vector<std::string> plain;
  for (const std::string& reading : readings) {
    plain.push_back(WordsWithoutPauses(reading));
  }
  return plain;
}

// Where `whole` first differs from `expected`, for a failure message.
std::string FirstDifference(const std::string& whole,
                            const std::string& expected) {
  size_t differ = 0;
  while (differ < whole.size() && differ < expected.size() &&
         whole[differ] == expected[differ]) {
    ++differ;
  }
  const size_t from = differ > 80 ? differ - 80 : 0;
  return "after \"" + expected.substr(from, differ - from) + "\": read \"" +
         whole.substr(differ, 80) + "\", alone \"" +
         expected.substr(differ, 80) + "\"";
}

// The micro sign (and the Greek mu) before every unit that takes it, the
// signs of temperature units with no number before them, the short forms
// read by the number after them and the ordinals and number sign of
// Spanish and Portuguese read as the same text written out, phone for
// phone; where no number follows, the short forms keep their own reading.
TEST(EnglishVoicePipelineTest, ReadsMicroUnitsTemperatureSignsAndShortForms) {
  const std::string mu = "\xC2\xB5";     // the micro sign
  const std::string greek = "\xCE\xBC";  // the Greek small mu
  const std::pair<std::string, std::string> kCases[] = {
      {"It is 10 " + mu + "F here.", "It is ten microfarads here."},
      {"It is 10 " + greek + "F here.", "It is ten microfarads here."},
      {"It is 1 " + mu + "F here.", "It is one microfarad here."},
      {"It is 10" + mu + "F here.", "It is ten microfarads here."},
      {"It draws 10 " + mu + "A now.", "It draws ten microamps now."},
      {"It draws 10 " + greek + "A now.", "It draws ten microamps now."},
      {"A signal of 5 " + mu + "V here.", "A signal of five microvolts here."},
      {"It uses 3 " + mu + "W now.", "It uses three microwatts now."},
      {"A coil of 47 " + mu + "H here.",
       "A coil of forty seven microhenries here."},
      {"Add 5 " + mu + "mol of it.", "Add five micromoles of it."},
      {"It is 10 " + mu + "m long.", "It is ten micrometers long."},
      {"It took 20 " + mu + "s then.", "It took twenty microseconds then."},
      {"\xE2\x84\x83 is the unit.", "Degrees celsius is the unit."},
      {"The unit \xC2\xB0"
       "F is odd.",
       "The unit degrees fahrenheit is odd."},
      {"Then \xE2\x84\x89 here.", "Then degrees fahrenheit here."},
      {"The \xC2\xB0"
       "C scale.",
       "The degrees celsius scale."},
      {"It is 37 \xE2\x84\x83.", "It is thirty seven degrees celsius."},
      {"It is 98.6 \xC2\xB0"
       "F now.",
       "It is ninety eight point six degrees fahrenheit now."},
      {"About ca. 28 people.", "About circa twenty eight people."},
      {"It was ca. 1900.", "It was circa nineteen hundred."},
      {"See Sec. 22 now.", "See section twenty two now."},
      {"See sec. 5 and Sect. 3.", "See section five and section three."},
      {"By Eq. 47 it holds.", "By equation forty seven it holds."},
      {"Call ext. 68 now.", "Call extension sixty eight now."},
      {"It is n.\xC2\xBA 5 here.", "It is number five here."},
      {"It is N.\xC2\xBA 7 here.", "It is number seven here."},
      {"The 1.\xC2\xBA place.", "The first place."},
      {"The 2.\xC2\xAA place.", "The second place."},
      {"The 1\xC2\xAA place.", "The first place."},
      {"No. 5 is here.", "Number five is here."},
      {"Wait a sec. Then go.", "Wait a sec. Then go."},
      {"Results ======== follow.", "Results -- follow."},
      {"A line ~~~~~~~~ here.", "A line -- here."},
      {"######## here.", "-- here."},
      {"Is a === b?", "Is a equals equals equals b?"},
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) {
    texts.push_back(c.first);
    texts.push_back(c.second);
  }
  const std::vector<std::string> phones = PhonesOfEachText(texts);
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    SCOPED_TRACE(texts[i]);
    EXPECT_NE(phones[i + 1], "");
    EXPECT_EQ(words[i], words[i + 1]);
    EXPECT_EQ(phones[i], phones[i + 1]);
  }
}

// Each text of `cases` read as the text beside it (its words written out),
// phone for phone and with the same pauses; the table is read 20 times over
// in one run (`rounds` times: a large table fewer), each time alike.
void ExpectReadAsWrittenOut(
    const std::vector<std::pair<std::string, std::string>>& cases,
    size_t rounds = 20) {
  std::vector<std::string> texts;
  for (const auto& c : cases) texts.push_back(c.second);
  for (size_t round = 0; round < rounds; ++round) {
    for (const auto& c : cases) texts.push_back(c.first);
  }
  const std::vector<std::string> phones = PhonesOfEachText(texts);
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
  const size_t count = cases.size();
  for (size_t i = count; i < texts.size(); ++i) {
    SCOPED_TRACE(testing::Message()
                 << texts[i] << " (round " << i / count << ")");
    ASSERT_NE(phones[i % count], "") << texts[i % count];
    EXPECT_EQ(words[i], words[i % count]);
    EXPECT_EQ(phones[i], phones[i % count]);
  }
}

// A superscript mark after a year is a footnote's, which says nothing, as
// "¹" is; the year reads as a year. After a round hundred or a power of two
// it is a power but after a word of time, and after any other longer
// number it is one.
TEST(EnglishVoicePipelineTest, ReadsAMarkAfterAYearAsAFootnote) {
  ExpectReadAsWrittenOut({
      {"By 2019\xC2\xB2 most had left.", "By 2019 most had left."},
      {"In 2005\xC2\xB2 the law changed.", "In 2005 the law changed."},
      {"In 1999\xC2\xB9 the law changed.", "In 1999 the law changed."},
      {"In 2005\xC2\xB3 the law changed.", "In 2005 the law changed."},
      {"Since 1998\xC2\xB2, it grew.", "Since 1998, it grew."},
      {"It was 1999\xC2\xB2 then.", "It was 1999 then."},
      {"The 1850\xC2\xB2 census.", "The 1850 census."},
      {"In 2000\xC2\xB2 the law changed.", "In 2000 the law changed."},
      {"It is 2000\xC2\xB2 here.", "It is two thousand squared here."},
      {"It is 1024\xC2\xB2 bytes.",
       "It is one thousand twenty four squared bytes."},
      {"In 1024\xC2\xB2 bytes.", "In one thousand twenty four squared bytes."},
      {"It is 2048\xC2\xB3 here.",
       "It is two thousand forty eight cubed here."},
      {"It is 2100\xC2\xB2 here.",
       "It is two thousand one hundred squared here."},
      {"It is 10000\xC2\xB2 here.", "It is ten thousand squared here."},
      {"It is 12\xC2\xB2 here.", "It is twelve squared here."},
  });
}

// After a number a short unit is the unit, its full stop read as one
// ("Rest 30 sec. 2 sets" is thirty seconds); before a number with none
// before it a short form is its word ("Sec. 22" section twenty-two).
TEST(EnglishVoicePipelineTest, ReadsShortUnitsAfterANumberAndFormsBeforeOne) {
  ExpectReadAsWrittenOut({
      {"Rest 30 sec. 2 sets of 10.", "Rest 30 seconds. 2 sets of 10."},
      {"Rest 30 sec. Then go.", "Rest 30 seconds. Then go."},
      {"Wait 5 min. 2 sets.", "Wait 5 minutes. 2 sets."},
      {"It takes 5 min to go.", "It takes 5 minutes to go."},
      {"It takes 1 sec.", "It takes 1 second."},
      {"Wait 30 sec. then go.", "Wait 30 seconds then go."},
      {"Walk 2 hrs. 3 times.", "Walk 2 hours. 3 times."},
      {"Add 2 tbsp. of salt.", "Add 2 tablespoons of salt."},
      {"Add 1 tbsp of oil.", "Add 1 tablespoon of oil."},
      {"Add 3 tsp. of salt.", "Add 3 teaspoons of salt."},
      {"Add 2 Tbsp. of oil and 1 tsp. of salt.",
       "Add 2 tablespoons of oil and 1 teaspoon of salt."},
      {"See Sec. 22 now.", "See section 22 now."},
      {"It was ca.1900 then.", "It was circa 1900 then."},
      {"It was c. 1900 then.", "It was circa 1900 then."},
      {"About ca.28 people.", "About circa 28 people."},
      {"See dept. 4 now.", "See department 4 now."},
      {"Read ch. 4 and ch. 12.", "Read chapter 4 and chapter 12."},
      {"See para. 3 now.", "See paragraph 3 now."},
      {"Use min. 5 and max. 200.", "Use minimum 5 and maximum 200."},
      {"Max. 200 people.", "Maximum 200 people."},
      {"See p. 7 now.", "See page 7 now."},
      {"See p.7 now.", "See page 7 now."},
      {"See nos. 4 and 5.", "See numbers 4 and 5."},
      // One minute is the noun of time, however the unit is written.
      {"It takes 1 min. to boil.", "It takes 1 minute to boil."},
      {"It takes 1min to boil.", "It takes 1 minute to boil."},
      {"It takes 1 min to boil.", "It takes one minute to boil."},
      {"It takes 1 mins to boil.", "It takes 1 minute to boil."},
      {"It takes 1 km/min here.", "It takes 1 kilometer per minute here."},
      // Hertz in small letters, with a blank or none.
      {"Set it to 5 hz now.", "Set it to 5 hertz now."},
      {"Set it to 5hz now.", "Set it to 5 hertz now."},
      {"It hums at 44 khz here.", "It hums at 44 kilohertz here."},
      {"Tune to 101.5 mhz now.", "Tune to 101.5 megahertz now."},
      {"It runs at 2.4ghz here.", "It runs at 2.4 gigahertz here."},
      // Weeks, years and areas with the full stop of "sq.".
      {"It took 6 wks. then.", "It took 6 weeks then."},
      {"It took 1 wk. then.", "It took 1 week then."},
      {"It took 3 yrs and 1 yr.", "It took 3 years and 1 year."},
      {"It has 500 sq. ft. inside.", "It has 500 square feet inside."},
      {"It has 500 sq. ft.", "It has 500 square feet."},
      {"It has 1 sq. ft. left.", "It has 1 square foot left."},
      {"It is 2 sq. mi. and 3 sq. m. here.",
       "It is 2 square miles and 3 square meters here."},
      // A range of short units, before a full stop too.
      {"25-30 min", "25 to 30 minutes"},
      {"Wait 25-30 min. Then go.", "Wait 25 to 30 minutes. Then go."},
      {"Wait 25-30 min. then go.", "Wait 25 to 30 minutes then go."},
      {"It takes 1.5-2 hrs here.", "It takes 1.5 to 2 hours here."},
      {"Add 1-2 tbsp. of oil.", "Add 1 to 2 tablespoons of oil."},
  });
}

// A rating with one decimal over 5 or 10, not above it, reads "out of",
// and so does a whole one after "rating"; above its scale, or with a point
// on both sides of the slash, the pair reads as written.
TEST(EnglishVoicePipelineTest, ReadsRatingsWithOneDecimalOutOfTheirScale) {
  ExpectReadAsWrittenOut({
      {"Rating: 4.3/5.", "Rating: 4.3 out of 5."},
      {"IMDb gives it 7.8/10.", "IMDb gives it 7.8 out of 10."},
      {"It got 9.9/10 today.", "It got 9.9 out of 10 today."},
      {"It got 0.7/5 today.", "It got 0.7 out of 5 today."},
      {"It got 10.0/10 today.", "It got 10.0 out of 10 today."},
      {"Rating: 4/5.", "Rating: 4 out of 5."},
      {"It is 5.5/5 here.", "It is 5.5 slash 5 here."},
      {"It is 10.1/10 here.", "It is 10.1 slash 10 here."},
      {"It is 3.7/4 here.", "It is 3.7 slash 4 here."},
      {"Matlab 4.2/5.0 runs.", "Matlab 4.2 slash 5.0 runs."},
      {"About 4/5 of them.", "About four fifths of them."},
  });
}

// A date whose first number is over 12 has the day first and reads so:
// 31/12/03 is the thirty-first of December, oh three. Where the first
// number can be a month, it is one.
TEST(EnglishVoicePipelineTest, ReadsDayFirstDatesWhereTheDayIsOverTwelve) {
  ExpectReadAsWrittenOut({
      {"It was 31/12/03 then.",
       "It was the thirty first of December oh three then."},
      {"31/12/2003", "The thirty first of December two thousand three"},
      {"It was 13/01/2020 then.",
       "It was the thirteenth of January twenty twenty then."},
      {"It was 25.12.2003 then.",
       "It was the twenty fifth of December two thousand three then."},
      {"It was 25-12-03 then.",
       "It was the twenty fifth of December oh three then."},
      {"It was 12/31/03 then.", "It was December thirty first oh three then."},
      {"It was 12/12/12 then.", "It was December twelfth twelve then."},
  });
}

// The packaging revision after a version reads "dash" and its number, never
// a negative number: "1.0.11-5" one point zero point eleven dash five.
TEST(EnglishVoicePipelineTest, ReadsRevisionsAfterTheirVersions) {
  ExpectReadAsWrittenOut({
      {"Version 1.0.11-5 is out.",
       "Version one point zero point eleven dash five is out."},
      {"Get 2.74.6-2+deb12u1 now.",
       "Get two point seventy four point six dash two+deb12u1 now."},
      {"It needs >= 3.11.2-3 here.",
       "It needs >= three point eleven point two dash three here."},
      {"Version 1.2.3-4.1 here.",
       "Version one point two point three dash four point one here."},
      {"Use 2.4.21 now.", "Use two point four point twenty one now."},
      {"It is -5 here.", "It is minus five here."},
      {"It is 10-20 here.", "It is ten to twenty here."},
  });
}

// The micro sign (or the Greek mu) goes before every unit that takes it,
// in the singular after one, with a blank before it or none, and inside a
// unit with a slash.
TEST(EnglishVoicePipelineTest, ReadsTheMicroPrefixOfEveryUnit) {
  const std::string mu = "\xC2\xB5";
  const std::string greek = "\xCE\xBC";
  ExpectReadAsWrittenOut({
      {"A force of 5 " + mu + "N here.", "A force of five micro newtons here."},
      {"A force of 1 " + mu + "N here.", "A force of one micro newton here."},
      {"It reads 3 " + mu + "S now.", "It reads three micro siemens now."},
      {"A dose of 10 " + mu + "Gy here.", "A dose of ten micrograys here."},
      {"A dose of 1 " + greek + "Gy here.", "A dose of one microgray here."},
      {"A dose of 4 " + mu + "Sv here.", "A dose of four micro sieverts here."},
      {"Add 2 " + mu + "M of it.", "Add two micromolar of it."},
      {"Add 2" + mu + "M of it.", "Add two micromolar of it."},
      {"It took 5 " + mu + "sec then.", "It took five microseconds then."},
      {"It took 5 " + greek + "sec then.", "It took five microseconds then."},
      {"A change of 7 " + mu + "Pa here.",
       "A change of seven micropascals here."},
      {"A change of 9 " + mu + "K here.",
       "A change of nine microkelvins here."},
      {"A flux of 3 " + mu + "Wb here.", "A flux of three microwebers here."},
      {"It holds 2 " + mu + "Ci now.", "It holds two microcuries now."},
      {"It is 10 " + mu + "F here.", "It is ten microfarads here."},
      {"It took 20 " + mu + "s then.", "It took twenty microseconds then."},
      {"It is 5 " + mu + "mol/L now.", "It is five micromoles per liter now."},
      {"It is 40 " + mu + "g/dL now.",
       "It is forty micrograms per deciliter now."},
      {"It pulls 2 " + mu + "N/m here.",
       "It pulls two micro newtons per meter here."},
  });
}

// Units with a power, whatever may stand for a word without it ("in"), and
// the units of lab values, alone and with a slash; "in" without a power
// after a number stays a word.
TEST(EnglishVoicePipelineTest, ReadsUnitsWithPowersAndLabUnits) {
  ExpectReadAsWrittenOut({
      {"A plate of 5 in\xC2\xB2 here.", "A plate of five square inches here."},
      {"A plate of 1 in\xC2\xB2 here.", "A plate of one square inch here."},
      {"A plate of 5in\xC2\xB2 here.", "A plate of five square inches here."},
      {"A box of 2 in\xC2\xB3 here.", "A box of two cubic inches here."},
      {"A room of 5 ft\xC2\xB2 here.", "A room of five square feet here."},
      {"A room of 5 yd\xC2\xB2 here.", "A room of five square yards here."},
      {"A flow of 3 in\xC2\xB3/s here.",
       "A flow of three cubic inches per second here."},
      {"I put 5 in the box.", "I put five in the box."},
      {"It is 12 mmol/L now.", "It is twelve millimoles per liter now."},
      {"It is 12 mg/dL now.", "It is twelve milligrams per deciliter now."},
      {"It is 1 mg/dL now.", "It is one milligram per deciliter now."},
      {"It is 90 g/dL now.", "It is ninety grams per deciliter now."},
      {"It is 5 mEq/L now.", "It is five milliequivalents per liter now."},
      {"It is 4 ng/mL now.", "It is four nanograms per milliliter now."},
      {"It is 8 nmol/L now.", "It is eight nanomoles per liter now."},
      {"Add 3 mmol of it.", "Add three millimoles of it."},
      {"Add 2 dL of it.", "Add two deciliters of it."},
      {"Add 20 nM of it.", "Add twenty nanomolar of it."},
      {"Add 5 mM of it.", "Add five millimolar of it."},
      {"It is 120 mmHg now.",
       "It is one hundred twenty millimeters of mercury now."},
  });
}

// Every symbol that the voice reads as a word, alone between words in a
// sentence that uses it, read as the sentence is said; the minus sign
// between numbers with blanks or none, and a currency sign or the degree
// sign before "sign" or "symbol" in the singular. Every symbol beyond ASCII
// that the voice lists is among them, but the superscript signs (read in
// powers).
TEST(EnglishVoicePipelineTest, ReadsEverySymbolItLists) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"Salt & pepper.", "Salt and pepper."},
      {"Bread + butter.", "Bread plus butter."},
      {"Speed = distance over time.", "Speed equals distance over time."},
      {"Meet me @ the station.", "Meet me at the station."},
      {"What % of them came?", "What percent of them came?"},
      {"Call the # on the card.", "Call the number on the card."},
      {"It takes ~ an hour.", "It takes about an hour."},
      {"Prices in $ only.", "Prices in dollars only."},
      {"Prices in \xE2\x82\xAC only.", "Prices in euros only."},
      {"Prices in \xC2\xA3 only.", "Prices in pounds only."},
      {"Prices in \xC2\xA5 only.", "Prices in yen only."},
      {"Prices in \xE2\x82\xB9 only.", "Prices in rupees only."},
      {"Prices in \xC2\xA2 only.", "Prices in cents only."},
      {"The angle in \xC2\xB0 here.", "The angle in degrees here."},
      {"Highs in \xE2\x84\x83 today.", "Highs in degrees celsius today."},
      {"Highs in \xE2\x84\x89 today.", "Highs in degrees fahrenheit today."},
      {"Two \xC3\x97 three.", "Two times three."},
      {"Ten \xE2\x88\x92 two.", "Ten minus two."},
      {"If a < b then stop.", "If a less than b then stop."},
      {"If a > b then stop.", "If a greater than b then stop."},
      {"See \xC2\xA7 three.", "See section three."},
      {"Ten \xC2\xB1 two.", "Ten plus or minus two."},
      {"Ten \xE2\x88\x93 two.", "Ten minus or plus two."},
      {"Ten \xC3\xB7 two.", "Ten divided by two."},
      {"Go from Paris \xE2\x86\x92 Rome.", "Go from Paris to Rome."},
      {"Pi \xE2\x89\x88 three.", "Pi approximately three."},
      {"This \xE2\x89\xA0 that.", "This not equal to that."},
      {"If a \xE2\x89\xA4 b then stop.",
       "If a less than or equal to b then stop."},
      {"If a \xE2\x89\xA5 b then stop.",
       "If a greater than or equal to b then stop."},
      {"Count to \xE2\x88\x9E and beyond.", "Count to infinity and beyond."},
      {"Room \xE2\x84\x96 five.", "Room number five."},
      {"Send it \xE2\x84\x85 the school.", "Send it care of the school."},
  };
  const std::vector<std::pair<std::string, std::string>> kMore = {
      {"It is 5 \xE2\x88\x92 3.", "It is five minus three."},
      {"It is 5\xE2\x88\x92"
       "3.",
       "It is five minus three."},
      {"It is 12 \xE2\x88\x92 4 \xE2\x88\x92 1.",
       "It is twelve minus four minus one."},
      {"It is x \xE2\x88\x92 y.", "It is x minus y."},
      {"It is \xE2\x88\x92"
       "5 degrees.",
       "It is minus five degrees."},
      {"It is \xE2\x88\x92"
       "2.5 now.",
       "It is minus two point five now."},
      {"It is 5 - 3.", "It is five -- three."},
      {"The \xE2\x82\xB9 sign.", "The rupee sign."},
      {"The \xC2\xA5 sign.", "The yen sign."},
      {"The $ sign.", "The dollar sign."},
      {"The \xE2\x82\xAC symbol.", "The euro symbol."},
      {"The \xC2\xA3 sign is here.", "The pound sign is here."},
      {"The \xC2\xA2 sign.", "The cent sign."},
      {"The \xC2\xB0 sign.", "The degree sign."},
      {"Two $ signs.", "Two dollar signs."},
      {"The % sign.", "The percent sign."},
      {"It cost \xC2\xA5"
       "500.",
       "It cost five hundred yen."},
      {"It cost \xE2\x82\xB9"
       "20.",
       "It cost twenty rupees."},
      {"It cost 9\xC2\xA2.", "It cost nine cents."},
      {"Prices in \xE2\x82\xB9 here.", "Prices in rupees here."},
  };
  cases.insert(cases.end(), kMore.begin(), kMore.end());
  std::string written;
  for (const auto& c : cases) written += c.first;
  const zovoru::tts::SpokenSymbols tried =
      zovoru::tts::SpokenSymbolsOf(written);
  for (const int rune : zovoru::tts::SpokenSymbolsOf(
           grammars::EnglishEngineConfig().textnorm().spoken_symbols())) {
    const int8_t type = u_charType(rune);
    const int form = u_getIntPropertyValue(rune, UCHAR_DECOMPOSITION_TYPE);
    if ((type != U_MATH_SYMBOL && type != U_CURRENCY_SYMBOL &&
         type != U_MODIFIER_SYMBOL && type != U_OTHER_SYMBOL) ||
        form == U_DT_SUPER || form == U_DT_SUB) {
      continue;
    }
    EXPECT_TRUE(std::binary_search(tried.begin(), tried.end(), rune))
        << "U+" << std::hex << rune << " is listed and not read here";
  }
  ExpectReadAsWrittenOut(cases, 1);
}

// A run of four or more of one symbol that is read as a word, or of a
// pair of signs repeated (a rule line:
// "\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0",
// "\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92", "-=-=-="), is one pause,
// as a dash is, at 4, 40 and 200 characters, between words, at the start of a
// sentence and alone; a shorter one reads each sign.
TEST(EnglishVoicePipelineTest, RunsOfOneSymbolOrOnePairAreOnePause) {
  const char* const kSymbols[] = {
      "&",
      "+",
      "=",
      "@",
      "%",
      "#",
      "~",
      "$",
      "\xE2\x82\xAC",
      "\xC2\xA3",
      "\xC2\xA5",
      "\xE2\x82\xB9",
      "\xC2\xA2",
      "\xC2\xB0",
      "\xE2\x84\x83",
      "\xE2\x84\x89",
      "\xC3\x97",
      "\xE2\x88\x92",
      "<",
      ">",
      "\xC2\xA7",
      "\xC2\xB1",
      "\xE2\x88\x93",
      "\xC3\xB7",
      "\xE2\x86\x92",
      "\xE2\x89\x88",
      "\xE2\x89\xA0",
      "\xE2\x89\xA4",
      "\xE2\x89\xA5",
      "\xE2\x88\x9E",
      "\xE2\x84\x96",
      "\xE2\x84\x85",
  };
  const std::pair<const char*, const char*> kPairs[] = {
      {"-", "="}, {"=", "-"},           {"*", "="}, {"~", "-"},
      {"+", "-"}, {"<", ">"},           {"=", "+"}, {"\xC2\xB0", "-"},
      {"#", "_"}, {"\xE2\x86\x92", "-"}};
  auto repeated = [](const std::string& unit, size_t characters,
                     size_t unit_characters) {
    std::string run;
    for (size_t i = 0; i < characters / unit_characters; ++i) run += unit;
    return run;
  };
  std::vector<std::pair<std::string, std::string>> cases;
  for (const size_t length : {4, 40, 200}) {
    for (const char* symbol : kSymbols) {
      const std::string run = repeated(symbol, length, 1);
      cases.push_back({"Results " + run + " follow.", "Results -- follow."});
    }
    for (const auto& pair : kPairs) {
      const std::string run =
          repeated(std::string(pair.first) + pair.second, length, 2);
      cases.push_back({"Results " + run + " follow.", "Results -- follow."});
      cases.push_back(
          {"Results " + run + pair.first + " follow.", "Results -- follow."});
    }
    cases.push_back(
        {repeated("\xC2\xB0", length, 1) + " Then go.", "-- Then go."});
    cases.push_back({"Then go. " + repeated("-=", length, 2), "Then go. --"});
  }
  const std::vector<std::pair<std::string, std::string>> kShort = {
      {"Is a === b?", "Is a equals equals equals b?"},
      {"Go \xE2\x86\x92\xE2\x86\x92 here.", "Go to to here."},
      {"It is 5\xC2\xB0\xC2\xB0.", "It is five degrees degrees."},
      {"Go \xE2\x86\x92 \xE2\x86\x92 \xE2\x86\x92 \xE2\x86\x92 here.",
       "Go to to to to here."},
  };
  cases.insert(cases.end(), kShort.begin(), kShort.end());
  ExpectReadAsWrittenOut(cases, 1);
}

// A long text is read in pieces, and no cut changes a reading: dense texts
// of dates, units, money, telephone numbers, times and ratings, over many
// pieces, read as their sentences do alone (phone for phone, the pauses
// among them), and a long list parted by commas reads as its items do
// alone, word for word.
TEST(EnglishVoicePipelineTest, LongTextsReadAsTheirSentencesAlone) {
  // Most of them begin with a bracket, a digit or "$", and have few words
  // but numbers.
  const std::vector<std::string> kSentences = {
      "The test ran in about 67 to 99 ms, then it stopped.",
      "(542) 555-0199 rang at 10:45 am on May 4, 1941.",
      "$5.50 bought 3 kg of rice on Jan. 12, 1993.",
      "12 ft of rope cost $3 million in 2019.",
      "10:00:15 was the start, 1:00:00 the end.",
      "4.5/5 stars went to (712) 555-0100.",
      "2026/12/18 is 99 ms after 12:00:00 AM.",
      "67 to 99 ms passed, then 5 square meters.",
      "#5 won at 3:30 pm on Dec. 3, 2001.",
      "\"$1,200 in 2019,\" he said on June 5, 1942.",
      "(12 ft of rope) went for 2 lb of it.",
      "She was born on May 4, 1941, in Ohio.",
      "555-0123 is 5 km from 12/18/2026.",
      "See pp. 12 and ca. 1900 for 2 lb of it.",
      "3:30 pm, 00:00:00 and 12 kg.",
      "It weighs 5 kg and costs $3.",
  };

  // The sentences in turn, each text starting at another one, so that the
  // cuts fall in other places; in half of the texts only those that begin
  // with no capital.
  std::vector<std::string> texts = kSentences;
  std::vector<std::vector<size_t>> orders;
  for (size_t start = 0; start < kSentences.size(); start += 3) {
    const bool no_capitals = start % 2 == 1;
    const size_t step = 1 + 2 * (start / 3);  // odd: each sentence in turn
    std::vector<size_t> order;
    std::string text;
    for (size_t n = 0; n < 3 * kSentences.size(); ++n) {
      const size_t s = (start + n * step) % kSentences.size();
      if (no_capitals && std::isupper(kSentences[s][0])) continue;
      order.push_back(s);
      text += (text.empty() ? "" : " ") + kSentences[s];
    }
    orders.push_back(order);
    texts.push_back(text);
  }
  // The sentences that begin with no capital after a first sentence of a
  // word of 6 to 45 letters (no abbreviation), so that the cuts fall at
  // every place in them.
  std::string body;
  std::vector<size_t> body_order;
  for (size_t n = 0; body.size() < 700; ++n) {
    const size_t s = (n * 7) % kSentences.size();
    if (std::isupper(kSentences[s][0])) continue;
    body += " " + kSentences[s];
    body_order.push_back(s);
  }
  const size_t shifted_from = texts.size();
  for (size_t letters = 6; letters <= 45; letters += 3) {
    texts.push_back("X" + std::string(letters - 1, 'a') + ".");
  }
  const size_t shifted = texts.size() - shifted_from;
  for (size_t t = 0; t < shifted; ++t) {
    texts.push_back(texts[shifted_from + t] + body);
  }
  // Lists of one kind, parted by commas or joined by "or" and "and", each
  // a sentence of its own.
  const struct {
    std::vector<std::string> items;
    std::string between;
  } kLists[] = {
      {{"in about 67 to 99 ms", "12 to 15 kg", "3 ft", "5 square meters"},
       ", "},
      {{"May 4, 1941", "June 5, 1942", "Jan. 12, 1993", "2026/1/5"}, ", "},
      {{"(542) 555-0199", "(712) 555-0100", "555-0123"}, ", "},
      {{"(542) 555-0199", "(712) 555-0100", "(761) 555-0123"}, " or "},
      {{"(542) 555-0199", "(712) 555-0100", "555-0123", "(761) 555-0142"},
       " and "},
      {{"$5", "$6.50", "$1,200", "$3 million"}, ", "},
      {{"10:45 am", "1:00:00", "12:00:00 AM", "3:30 pm", "00:00:00"}, ", "},
      {{"37 \xE2\x84\x83", "98 \xE2\x84\x89",
        "5 \xC2\xB0"
        "C",
        "10 \xC2\xB5"
        "F",
        "47 \xCE\xBC"
        "H",
        "3 \xC2\xB5mol"},
       ", "},
      {{"ca. 28", "Sec. 22", "Eq. 47", "ext. 68", "n.\xC2\xBA 5", "2.\xC2\xAA"},
       " and "},
  };
  std::vector<std::string> items;
  std::vector<std::vector<size_t>> list_items;
  const size_t lists_from = texts.size();
  for (const auto& entry : kLists) {
    const std::vector<std::string>& list = entry.items;
    std::string text = "We heard";
    std::vector<size_t> order;
    for (size_t n = 0; text.size() < 1800; ++n) {
      text += (n == 0 ? " " : entry.between) + list[n % list.size()];
      order.push_back(items.size() + n % list.size());
    }
    texts.push_back(text + ".");
    list_items.push_back(order);
    for (const std::string& item : list) items.push_back(item);
  }
  const size_t items_from = texts.size();
  for (const std::string& item : items) texts.push_back(item);
  const std::vector<std::string> phones = PhonesOfEachText(texts);
  const std::vector<std::string> words = WordsOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  for (size_t o = 0; o < orders.size(); ++o) {
    const std::string& text = texts[kSentences.size() + o];
    SCOPED_TRACE(text.substr(0, 60));
    ASSERT_GT(
        zovoru::tts::TokenizeAndClassifyGrm::TextPieces(
            text, zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)
            .size(),
        3u);
    std::string expected;
    for (const size_t s : orders[o]) {
      EXPECT_FALSE(phones[s].empty()) << kSentences[s];
      expected += (expected.empty() ? "" : " || ") + phones[s];
    }
    const std::string& whole = phones[kSentences.size() + o];
    EXPECT_EQ(whole, expected) << FirstDifference(whole, expected);
  }
  for (size_t t = 0; t < shifted; ++t) {
    const std::string& text = texts[shifted_from + shifted + t];
    SCOPED_TRACE(text.substr(0, 60));
    std::string expected = phones[shifted_from + t];
    for (const size_t s : body_order) expected += " || " + phones[s];
    const std::string& whole = phones[shifted_from + shifted + t];
    EXPECT_EQ(whole, expected) << FirstDifference(whole, expected);
  }
  for (size_t l = 0; l < std::size(kLists); ++l) {
    const std::string& text = texts[lists_from + l];
    SCOPED_TRACE(text.substr(0, 60));
    std::string expected = "we heard";
    // The word that joins the items ("or", "and"; none for a comma).
    std::string between;
    for (const char c : kLists[l].between) {
      if (std::isalpha(static_cast<unsigned char>(c))) between += c;
    }
    for (size_t n = 0; n < list_items[l].size(); ++n) {
      const size_t item = list_items[l][n];
      const std::string alone = WordsWithoutPauses(words[items_from + item]);
      EXPECT_FALSE(alone.empty()) << items[item];
      if (n > 0 && !between.empty()) expected += " " + between;
      expected += " " + alone;
    }
    const std::string whole = WordsWithoutPauses(words[lists_from + l]);
    EXPECT_EQ(whole, expected) << FirstDifference(whole, expected);
  }
}

// Punctuation and symbols that say nothing, stuck to a word of two
// readings (after it, before it, or on both sides), leave its reading as
// it is without them. A sign that the voice reads as a word of its own
// (the section and degree signs) is a word beside it:
// on one side it leaves the reading as it is; on both, the words it makes
// are the heteronym's context, as they are when written apart.
TEST(EnglishVoicePipelineTest, MarksBesideAHeteronymKeepItsReading) {
  const struct {
    const char* text;
    const char* word;
  } kSentences[] = {
      {"The object fell.", "object"},
      {"I object to that.", "object"},
      {"They record the show.", "record"},
      {"The record was old.", "record"},
      {"She will present the prize.", "present"},
      {"He bought a present today.", "present"},
      {"Please separate the eggs.", "separate"},
      {"We live here.", "live"},
  };
  const char* const kReadMarks[] = {
      "\xC2\xA7",  // section sign
      "\xC2\xB0",  // degree sign
  };
  const char* const kMarks[] = {
      "\xE2\x80\xA0",  // dagger
      "\xC2\xB6",      // pilcrow
      "*",
      "\"",
      "'",
      "_",
      "\xE2\x80\x9C",  // quotation marks
      "\xE2\x80\x9D",
      "\xE2\x80\x99",
      "\xC2\xAB",
      "\xC2\xBB",
      "\xC2\xBF",      // inverted question mark
      "\xE2\x80\xA2",  // bullet
      "\xE2\x80\xB2",  // prime
      "\xC2\xA9",      // copyright sign
      "\xC2\xB9",      // superscript one, a footnote mark
  };
  std::vector<std::string> texts;
  // The sentence of each text; the first text of a sentence is its own.
  std::vector<size_t> sentence_of;
  for (size_t i = 0; i < std::size(kSentences); ++i) {
    const std::string text = kSentences[i].text;
    const size_t at = text.find(kSentences[i].word);
    const size_t end = at + std::strlen(kSentences[i].word);
    const auto add = [&](const std::string& marked) {
      texts.push_back(marked);
      sentence_of.push_back(i);
    };
    add(text);
    for (const char* mark : kMarks) {
      add(text.substr(0, end) + mark + text.substr(end));
      add(text.substr(0, at) + mark + text.substr(at));
      add(text.substr(0, at) + mark + text.substr(at, end - at) + mark +
          text.substr(end));
    }
    for (const char* mark : kReadMarks) {
      add(text.substr(0, end) + mark + text.substr(end));
      add(text.substr(0, at) + mark + text.substr(at));
    }
  }
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<Utterance> results =
      RunTexts(&pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  std::vector<std::string> misread;
  std::string plain;
  for (size_t t = 0; t < texts.size(); ++t) {
    const char* word = kSentences[sentence_of[t]].word;
    std::string read = "(no word " + std::string(word) + ")";
    const LinguisticStructure& linguistic = results[t].linguistic();
    for (const Word& w : linguistic.words()) {
      if (w.spelling() == word) {
        read = Pronunciation(linguistic, w);
        break;
      }
    }
    if (t == 0 || sentence_of[t] != sentence_of[t - 1]) {
      plain = read;
    } else if (read != plain) {
      misread.push_back(texts[t] + " read /" + read + "/, without the mark /" +
                        plain + "/");
    }
  }
  ExpectEveryCaseRead(
      "heteronyms read alike with marks beside them",
      static_cast<int>(texts.size() - std::size(kSentences) - misread.size()),
      texts.size() - std::size(kSentences), misread);
}

// Words with French accented letters that the grapheme-to-phoneme model
// reads (no lexicon entry sounds them): the phones of the word (stress
// left out) begin and end as each case says. A "ch" that begins a word
// before an "é", "è" or "ê" is "sh", but the "k" before a consonant; a
// final "re" after a consonant that "r" follows keeps its "r" and its
// schwa; a final "se" after a vowel sounds "z" (but "oise", read as
// before); a final "che" is "sh".
TEST(EnglishVoicePipelineTest, FrenchSpellingsReadAsFrenchSaysThem) {
  const struct {
    const char* text;
    int word;  // which word of the text (pauses left out), from 0
    const char* begins;
    const char* ends;
  } kCases[] = {
      {"ch\xC3\xA8vre", 0, "sh eh", "v r ax"},
      {"Ch\xC3\xA8vre", 0, "sh eh", "v r ax"},
      {"A ch\xC3\xA8vre salad.", 1, "sh eh", "v r ax"},
      {"ch\xC3\xA8vres", 0, "sh eh", "v r ax z"},
      // The "ch" before any "é" (composed or not, in capitals too), and
      // before an "è" or "ê" of a word whose bare spelling the lexicon
      // reads with another "ch".
      {"ch\xC3\xA9ri", 0, "sh", ""},
      {"ch\xC3\xA9rie", 0, "sh", ""},
      {"Ch\xC3\xA9nier", 0, "sh", ""},
      {"CH\xC3\x89RI", 0, "sh", ""},
      {"che\xCC\x81ri", 0, "sh", ""},
      {"ch\xC3\xA9", 0, "sh", "ey"},
      {"ch\xC3\xA8que", 0, "sh eh", "k"},
      {"ch\xC3\xAAne", 0, "sh eh", "n"},
      {"z\xC3\xA8"
       "bre",
       0, "z eh", "b r ax"},
      {"m\xC3\xA8tre", 0, "m eh", "t r ax"},
      {"l\xC3\xA8vre", 0, "l eh", "v r ax"},
      {"c\xC3\xA9l\xC3\xA8"
       "bre",
       0, "s", "eh b r ax"},
      {"S\xC3\xA8vres", 0, "s eh", "v r ax z"},
      {"ch\xC3\xA8re", 0, "sh eh", ""},
      {"Th\xC3\xA9r\xC3\xA8se", 0, "", "eh z"},
      {"Plan\xC3\xA7"
       "aise",
       0, "", "z"},
      {"soup\xC3\xA7onnaise", 0, "", "z"},
      // Read as they were.
      {"Chlo\xC3\xA9", 0, "k l", "ey"},
      {"cheese", 0, "ch", "z"},
      {"cheque", 0, "ch", "k"},
      {"chef", 0, "sh", "f"},
      {"ni\xC3\xA7oise", 0, "", "s w aa"},
      {"cr\xC3\xA8"
       "che",
       0, "k r eh", "sh"},
      {"Besan\xC3\xA7on", 0, "b", "s ih n"},
      {"Gen\xC3\xA8ve", 0, "", "eh v"},
      {"si\xC3\xA8"
       "cle",
       0, "", "k ax l"},
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) texts.push_back(c.text);
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<Utterance> results =
      RunTexts(&pipeline, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  std::vector<std::string> misread;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    const LinguisticStructure& linguistic = results[i].linguistic();
    std::string read = "(no word)", phones;
    int index = 0;
    for (const Word& word : linguistic.words()) {
      if (word.id() == "sil") continue;
      if (index++ != c.word) continue;
      read = Pronunciation(linguistic, word);
      for (const std::string& phone : PhonesOfPronunciation(read)) {
        phones += (phones.empty() ? "" : " ") + BarePhone(phone);
      }
      break;
    }
    const std::string begins = c.begins, ends = c.ends;
    const bool good =
        !phones.empty() && phones.compare(0, begins.size(), begins) == 0 &&
        phones.size() >= ends.size() &&
        phones.compare(phones.size() - ends.size(), ends.size(), ends) == 0;
    if (!good) {
      misread.push_back(std::string(c.text) + " read /" + read + "/, wanted /" +
                        begins + " ... " + ends + "/");
    }
  }
  ExpectEveryCaseRead("French spellings read as French says them",
                      static_cast<int>(std::size(kCases) - misread.size()),
                      std::size(kCases), misread);
}

// After "helps", which a bare verb follows, a word of two readings is the
// verb; after the other -s verbs, before a noun, it is still the
// adjective (or the noun read as one).
const RoleCase kBareVerbCases[] = {
    {"This filter helps separate oil from water.", "separate",
     "s eh1 . p er0 . ey1 t"},
    {"She helps estimate costs for the firm.", "estimate",
     "eh1 . s t ax0 . m ey1 t"},
    {"This app helps record meetings.", "record", "r ax0 . k ao1 r d"},
    {"It helps moderate prices.", "moderate", "m aa1 . d er0 . ey0 t"},
    {"The coach helps alternate players.", "alternate",
     "ao1 l . t er0 . n ey1 t"},
    {"The tool helps present the data clearly.", "present",
     "p r iy0 . z eh1 n t"},
    {"Practice helps perfect the skill.", "perfect", "p er0 . f eh1 k t"},
    {"She makes separate piles.", "separate", "s eh1 . p r ax0 t"},
    {"He keeps separate accounts.", "separate", "s eh1 . p r ax0 t"},
    {"She wants separate rooms.", "separate", "s eh1 . p r ax0 t"},
    {"He hears separate voices.", "separate", "s eh1 . p r ax0 t"},
    {"She watches separate games.", "separate", "s eh1 . p r ax0 t"},
    {"The school needs separate classes.", "separate", "s eh1 . p r ax0 t"},
    {"The firm offers moderate prices.", "moderate", "m aa1 . d er0 . ax0 t"},
    {"The bank charges moderate fees.", "moderate", "m aa1 . d er0 . ax0 t"},
    {"He gives perfect answers.", "perfect", "p er1 . f ax0 k t"},
    {"She sees frequent changes.", "frequent", "f r iy1 . k w ax0 n t"},
    {"The museum shows abstract paintings.", "abstract",
     "ae1 b . s t r ae0 k t"},
    {"The report contains approximate figures.", "approximate",
     "ax0 . p r aa1 k . s ax0 . m ax0 t"},
    {"The author writes deliberate errors.", "deliberate",
     "d ih0 . l ih1 . b er0 . ih0 t"},
};

// Contractions are read as speakers say them (the extra words of the
// lexicon's package), in any letter case, with either apostrophe, before a
// comma and at a sentence's end, and possessives end in the sound that
// follows the word's last (abbreviations' too, after their last letter); a
// word in capitals that the lexicon lacks is said as a word unless it is an
// abbreviation. The table reads the same when it is read again and again in
// one run.
TEST(EnglishVoicePipelineTest, ReadsContractionsAndCapitalsAsSpokenWords) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<ReadingCase> cases = {
      {"I don't know.", "i don't know", "don't", "d ow1 n t"},
      {"That's what they're doing, isn't it?",
       "that's what they're doing | isn't it", "that's", "dh ae1 t s"},
      {"That's what they're doing, isn't it?",
       "that's what they're doing | isn't it", "they're", "dh er1"},
      {"That's what they're doing, isn't it?",
       "that's what they're doing | isn't it", "isn't", "ih1 z n t"},
      {"I won't go.", "i won't go", "won't", "w ow1 n t"},
      {"I'll see.", "i'll see", "i'll", "ay1 l"},
      {"I'm here.", "i'm here", "i'm", "ay1 m"},
      {"I'd say.", "i'd say", "i'd", "ay1 d"},
      {"There's one.", "there's one", "there's", "dh er1 z"},
      {"He's late.", "he's late", "he's", "hh iy1 z"},
      {"We'd go.", "we'd go", "we'd", "w iy1 d"},
      {"It wasn't.", "it wasn't", "wasn't", "w aa1 z n t"},
      {"DON'T PANIC.", "don't panic", "don't", "d ow1 n t"},
      {"They've gone and we've not.", "they've gone and we've not", "we've",
       "w iy1 v"},
      {"You'd think it'd work.", "you'd think it'd work", "it'd",
       "ih1 t . ah0 d"},
      {"It couldn't've been.", "it couldn't've been", "", ""},
      {"The dog's bone.", "the dog's bone", "dog's", "d ao1 g z"},
      {"The cat's tail.", "the cat's tail", "cat's", "k ae1 t s"},
      {"The horse's mane.", "the horse's mane", "horse's",
       "hh ao1 r . s ih0 z"},
      {"The church's bell.", "the church's bell", "church's",
       "ch er1 . ch ih0 z"},
      {"Jones's car.", "jones's car", "jones's", "jh ow1 n . z ih0 z"},
      {"The boss's desk.", "the boss's desk", "boss's", "b aa1 . s ih0 z"},
      {"Bach's music.", "bach's music", "bach's", "b aa1 k s"},
      {"The cliff's edge.", "the cliff's edge", "cliff's", "k l ih1 f s"},
      {"Beth's book.", "beth's book", "beth's", "b eh1 th s"},
      {"Sue's dog.", "sue's dog", "sue's", "s uw1 z"},
      {"I should've gone.", "i should've gone", "should've",
       "sh uh1 . d ax0 v"},
      {"Bob'll come.", "bob'll come", "bob'll", "b aa1 . b ax0 l"},
      {"Lee'll come.", "lee'll come", "lee'll", "l iy1 l"},
      {"Mary'd know.", "mary'd know", "mary'd", "m eh1 . r iy0 d"},
      {"Pat'd say.", "pat'd say", "pat'd", "p ae1 . t ih0 d"},
      {"Mom're here.", "mom're here", "mom're", "m aa1 . m er0"},
      {"It oughtn't matter.", "it oughtn't matter", "oughtn't", "ao1 t n t"},
      {"At two o'clock.", "at two o'clock", "o'clock", "ax0 . k l aa1 k"},
      {"AT TWO O'CLOCK.", "at two o'clock", "o'clock", "ax0 . k l aa1 k"},
      {"WITHOUT WARRANTY OF MERCHANTABILITY OR NONINFRINGEMENT.",
       "without warranty of merchantability or noninfringement", "", ""},
      {"Read the README first.", "read the readme first", "", ""},
      {"The MOZILLA code and the POSIX rules.",
       "the mozilla code and the posix rules", "", ""},
      {"The USA and GNU and NASA.", "the usa and gnu and nasa", "", ""},
      // US in capitals: the pronoun after a verb or a preposition that it
      // follows, the country's letters elsewhere.
      {"LET US GO NOW.", "let us go now", "us", "ah1 s"},
      {"CONTACT US OR JOIN US.", "contact us or join us", "us", "ah1 s"},
      {"THE US ECONOMY.", "the u s economy", "s", "eh1 s"},
      {"IN THE US, US-BASED.", "in the u s | u s based", "s", "eh1 s"},
      {"FLIGHTS TO US CITIES.", "flights to u s cities", "s", "eh1 s"},
      {"The US economy.", "the u s economy", "s", "eh1 s"},
      {"BSD MIT FSF HTML GPL.", "b s d m i t f s f h t m l g p l", "", ""},
      {"JPEG and IEEE and LDAP.", "j peg and i e e e and l d a p", "", ""},
      // Either apostrophe, capitals, a comma or the sentence's end after.
      {"I\xE2\x80\x99m fine.", "i'm fine", "i'm", "ay1 m"},
      {"Don\xE2\x80\x99t go.", "don't go", "don't", "d ow1 n t"},
      {"WE\xE2\x80\x99RE HERE, AREN\xE2\x80\x99T WE?", "we're here | aren't we",
       "aren't", "ae1 r n t"},
      {"ISN'T IT?", "isn't it", "isn't", "ih1 z n t"},
      {"YOU'RE RIGHT.", "you're right", "you're", "y uw1 r"},
      {"No, it isn't, I'm sure.", "no | it isn't | i'm sure", "isn't",
       "ih1 z n t"},
      {"Well, I don't.", "well | i don't", "don't", "d ow1 n t"},
      {"He said he wouldn't.", "he said he wouldn't", "wouldn't",
       "w uh1 d n t"},
      // After pronouns and after names.
      {"We'll go.", "we'll go", "we'll", "w iy1 l"},
      {"She'd know.", "she'd know", "she'd", "sh iy1 d"},
      {"We're late.", "we're late", "we're", "w iy1 r"},
      {"You've won.", "you've won", "you've", "y uw1 v"},
      {"John'll help.", "john'll help", "john'll", "jh aa1 . n ax0 l"},
      {"John's here.", "john's here", "john's", "jh aa1 n z"},
      {"Sarah'd go.", "sarah'd go", "sarah'd", "s eh1 . r ax0 d"},
      // Possessives of words ending in each kind of sound.
      {"The bush's leaves.", "the bush's leaves", "bush's", "b uh1 . sh ih0 z"},
      {"The quiz's end.", "the quiz's end", "quiz's", "k w ih1 . z ih0 z"},
      {"The judge's ruling.", "the judge's ruling", "judge's",
       "jh ah1 . jh ih0 z"},
      {"Mark's pen.", "mark's pen", "mark's", "m aa1 r k s"},
      // Abbreviations' possessives: the letters, then the ending; a
      // word of the lexicon in capitals stays a word.
      {"The FBI's agents.", "the f b i's agents", "i's", "ay1 z"},
      {"MIT's lab.", "m i t's lab", "t's", "t iy1 z"},
      {"The NHS's staff.", "the n h s's staff", "s's", "eh1 . s ih0 z"},
      {"The NBA's games.", "the n b a's games", "a's", "ey1 z"},
      {"He got straight A's.", "he got straight a's", "a's", "ey1 z"},
      {"Mind your P's and Q's.", "mind your p's and q's", "q's", "k y uw1 z"},
      {"The FBI\xE2\x80\x99s agents.", "the f b i's agents", "i's", "ay1 z"},
      {"SHE'S HERE, WHO'S THAT?", "she's here | who's that", "she's",
       "sh iy1 z"},
      {"The USA's flag.", "the usa's flag", "usa's", "y uw1 . eh1 . s ey1 z"},
  };
  // The table, then the table read again 19 times in the same run.
  std::vector<ReadingCase> rounds;
  for (int round = 0; round < 20; ++round) {
    rounds.insert(rounds.end(), cases.begin(), cases.end());
  }
  ExpectReadings(&pipeline, rounds);

  // A host that no lexicon knows is read as alone, the ending after it.
  const struct {
    const char* with_ending;
    const char* alone;
    const char* ending;
    bool own_syllable;  // the ending is a syllable of its own
  } kUnknownHosts[] = {
      {"Zorblat's idea.", "Zorblat idea.", " s", false},
      {"Grimwald's idea.", "Grimwald idea.", " z", false},
      {"Vornish's idea.", "Vornish idea.", " ih0 z", true},
      {"Zorblat'll go.", "Zorblat go.", " ax0 l", true},
      {"Libc's bsearch went.", "Libc bsearch went.", " s", false},
  };
  std::vector<std::string> texts;
  for (const auto& c : kUnknownHosts) {
    texts.push_back(c.with_ending);
    texts.push_back(c.alone);
  }
  StagePipeline hosts;
  BuildVoicePipeline(&table, &hosts);
  const std::vector<Utterance> results = RunTexts(&hosts, texts, "pronounce");
  ASSERT_EQ(results.size(), texts.size());
  for (size_t i = 0; i < std::size(kUnknownHosts); ++i) {
    SCOPED_TRACE(kUnknownHosts[i].with_ending);
    const LinguisticStructure& with = results[2 * i].linguistic();
    const LinguisticStructure& alone = results[2 * i + 1].linguistic();
    ASSERT_GE(with.words_size(), 2);
    ASSERT_GE(alone.words_size(), 2);
    // The first word after the opening pause.
    std::string host = Pronunciation(alone, alone.words(1));
    if (kUnknownHosts[i].own_syllable) {
      // The host's last consonant opens the ending's syllable.
      host.insert(host.rfind(' '), " .");
    }
    EXPECT_EQ(Pronunciation(with, with.words(1)),
              host + kUnknownHosts[i].ending);
  }
}

// The table read twenty times over in one run: each reading the same each
// time. Its texts, a line each, are seeds of the English tokenizer's fuzz
// target (named after the test), in pieces of at most the 2 KB that the
// target reads of an input.
void ExpectReadingsTwentyTimes(StagePipeline* pipeline,
                               const std::vector<ReadingCase>& cases) {
  constexpr size_t kFuzzInputBytes = 2048;
  std::vector<std::string> seed;
  for (const ReadingCase& c : cases) seed.emplace_back(c.text);
  fuzz_testing::WriteFuzzSeedLines(
      "zovoru/tts/engine/pipeline/textnorm/english",
      "english_tokenize_and_classify_grm_fuzzer",
      ::testing::UnitTest::GetInstance()->current_test_info()->name(), seed,
      kFuzzInputBytes);
  std::vector<ReadingCase> rounds;
  for (int round = 0; round < 20; ++round) {
    rounds.insert(rounds.end(), cases.begin(), cases.end());
  }
  ExpectReadings(pipeline, rounds);
}

// Words in capitals that the lexicon lacks: spelled, every letter said,
// unless their first and last letters stand as English words begin and end
// (GNOME, POSIX, FIFA, README with its silent E); initialisms that look
// pronounceable (UCLA, USDA, ACLU, CHMOD, TSAN, XARGS, ENOENT, IDNA) are
// spelled, with their possessives and plurals by their letters too, and a
// name with "v" and its version by its letters, v and the number. The
// sentences of real manual pages and changelogs among them; each table is
// read twenty times over.
TEST(EnglishVoicePipelineTest, ReadsCapitalsByTheirLettersUnlessSaidAsWords) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"The UCLA report.", "the u c l a report", "u", "y uw1"},
          {"the USDA", "the u s d a", "", ""},
          {"the ACLU", "the a c l u", "", ""},
          {"CHMOD(1)", "c h m o d | one", "d", "d iy1"},
          {"The TSAN report.", "the t san report", "san", "s ae1 n"},
          {"Use XARGS", "use x a r g s", "x", "eh1 k s"},
          {"ENOENT", "e n o e n t", "", ""},
          {"IDNA2008", "i d n a two thousand eight", "", ""},
          {"The UBSAN report.", "the u b san report", "", ""},
          {"Do not install TODO.", "do not install to do", "", ""},
          {"Set the ENOENT flag, see CHMOD(1) and XARGS(1).",
           "set the e n o e n t flag | see c h m o d | one | and x a r g s | "
           "one",
           "", ""},
          // Said as words: the lexicon's words and those whose letters
          // begin and end so.
          {"The GNOME and POSIX rules.", "the gnome and posix rules", "gnome",
           "n ow1 m"},
          {"FIFA and NASA.", "fifa and nasa", "", ""},
          {"The ANSI standard.", "the ansi standard", "", ""},
          {"ANSI C and NATO.", "ansi c and nato", "", ""},
          {"The ECMA tables and the YOLO crowd.",
           "the ecma tables and the yolo crowd", "yolo", "y ow1 . l ow0"},
          {"NASA, NATO and UNIX.", "nasa | nato and unix", "", ""},
          // A vowel letter and a word the lexicon has: the letter, then the
          // word ("oh-led", not "ow-ld").
          {"The OLED screen.", "the o led screen", "led", "l eh1 d"},
          {"Use IMAP.", "use i map", "map", "m ae1 p"},
          {"ERANGE and EAGAIN.", "e range and e again", "", ""},
          {"CIRCLEQ_INIT", "circle q init", "", ""},
          {"The DIAG flag.", "the diag flag", "", ""},
          // Code names joined from words, the last a short word that few
          // longer spellings end with.
          {"Set the SOCKOPT.", "set the sockopt", "sockopt",
           "s aa1 . k aa0 p t"},
          {"INET_DIAG_SOCKOPT and GETOPT.", "inet diag sockopt and getopt", "",
           ""},
          {"Read the README file.", "read the readme file", "", ""},
          {"PROVIDED WITHOUT WARRANTY OF MERCHANTABILITY.",
           "provided without warranty of merchantability", "", ""},
          // Plurals and possessives of initialisms.
          {"the URLs", "the u r l's", "l's", "eh1 l z"},
          {"two CPUs", "two c p u's", "u's", "y uw1 z"},
          {"three NGOs", "three n g o's", "n", "eh1 n"},
          {"The IDs and FAQs and PRs.", "the i d's and f a q's and p r's",
           "r's", "aa1 r z"},
          {"The URL's host.", "the u r l's host", "l's", "eh1 l z"},
          {"GNOMEs", "gnomes", "", ""},
          // Names with "v" and a version.
          {"GPLv3", "g p l v three", "v", "v iy1"},
          {"GPLv2 or later.", "g p l v two or later", "", ""},
          {"IPv6 and IPv4 addresses.", "i p v six and i p v four addresses", "",
           ""},
          {"Use GPLv3.0 now.", "use g p l v three point zero now", "", ""},
          // A name of three letters or more that the lexicon knows is a word
          // before its v; one it lacks is spelled.
          {"PowerPC64 ELFv2 and S/390.",
           "powerpc sixty four elf v two and s "
           "three hundred ninety",
           "elf", "eh1 l f"},
          {"ARMv7 and TCPv4.", "arm v seven and t c p v four", "", ""},
      });
}

// The name GNU in capitals is "g-noo" (/g n uw/), also before a slash or a
// hyphen and with its possessive, and so is "Gnu" before capitals that join it
// (GnuPG); the animal "gnu" is the lexicon's /n uw/.
TEST(EnglishVoicePipelineTest, ReadsTheNameGnuWithItsG) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"The GNU project.", "the gnu project", "gnu", "g n uw1"},
          {"the GNU C Library", "the gnu c library", "gnu", "g n uw1"},
          {"Use GNU/Linux.", "use gnu linux", "gnu", "g n uw1"},
          {"A GNU-style option.", "a gnu style option", "gnu", "g n uw1"},
          // The possessive: the name's word and the ending, read by parts.
          {"GNU's manual.", "gnu_n's manual", "gnu_n's", "g n uw1 z"},
          {"GNU\xE2\x80\x99s manual.", "gnu_n's manual", "gnu_n's",
           "g n uw1 z"},
          {"Use GnuPG now.", "use gnu p g now", "gnu", "g n uw1"},
          {"GnuTLS 3", "gnu t l s three", "gnu", "g n uw1"},
          {"A gnu grazed.", "a gnu grazed", "gnu", "n uw1"},
          {"The Gnu grazed.", "the gnu grazed", "gnu", "n uw1"},
      });
}

// Code names in capitals that the lexicon lacks: a letter and words are
// read as those parts, as the words read alone ("KMAC" K and "mac", "PKEYs"
// P and "keys"); names whose letters make English syllables are said as
// words (what the letter-to-sound rules make of them), however their first
// or last letters run; initialisms stay spelled.
TEST(EnglishVoicePipelineTest, ReadsCodeNamesInCapitalsByTheirParts) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          // A letter, then words; words alone; words, then a letter.
          {"The KMAC and the KMACs.", "the k mac and the k macs", "mac",
           "m ae1 k"},
          {"CMAC is a message authentication code.",
           "c mac is a message authentication code", "c", "s iy1"},
          {"HMAC and GMAC.", "h mac and g mac", "", ""},
          {"EVP_PKEYs", "e v p p keys", "keys", "k iy1 z"},
          {"Set EFAULT or EACCESS.", "set e fault or e access", "fault",
           "f ao1 l t"},
          {"_XOPEN_SOURCE", "x open source", "open", "ow1 . p ax0 n"},
          {"progressive JPEGs", "progressive j pegs", "", ""},
          {"Read GCLOUD and CFLAGS.", "read g cloud and c flags", "", ""},
          {"_ATFILE_SOURCE", "atfile source", "", ""},
          {"A WORKFLOW of ENDPOINTS.", "a workflow of end points", "", ""},
          {"Use LDFLAGS with SQLITE.", "use l d flags with s q lite", "", ""},
          {"The IORING file.", "the i o ring file", "", ""},
          {"EXT2_IOC_SETFLAGS", "e x t two i o c setflags", "", ""},
          {"SIMPLEQ, CIRCLEQ and STAILQ.", "simple q | circle q and s tail q",
           "q", "k y uw1"},
          {"The SYSTEMD unit.", "the system d unit", "", ""},
          // Letters spelled last after a word, or first before one.
          {"OPENSSL and FREEBSD.", "open s s l and free b s d", "l", "eh1 l"},
          {"Set CPPFLAGS.", "set c p p flags", "flags", "f l ae1 g z"},
          {"The IDREF of MSDOS and EINVAL.",
           "the i d ref of m s dos and e i n v a l", "ref", "r eh1 f"},
          {"An SGROUP of HOWTOs.", "an s group of howtos", "group",
           "g r uw1 p"},
          // Said as words.
          {"--root CHROOT_DIR", "root chroot d i r", "chroot", "k r uw1 t"},
          {"POSIXLY_CORRECT", "posixly correct", "", ""},
          {"OSSL_FUNC_DIGEST", "o s s l func digest", "func", "f ah1 ng k"},
          {"using WADL files", "using wadl files", "", ""},
          {"SIOCATMARK", "siocatmark", "", ""},
          {"the AriC and Caramba projects, INRIA",
           "the aric and caramba projects | inria", "", ""},
          {"GLYPHSETs", "glyphsets", "", ""},
          {"HEBREW LETTER SAMEKH", "hebrew letter samekh", "", ""},
          {"the Strong Distribution HOWTO", "the strong distribution howto", "",
           ""},
          // Spelled: initialisms whose letters make no English word.
          {"The USDA and IDNA.", "the u s d a and i d n a", "", ""},
          // A doubled capital is spelled, not a letter and a word that
          // begins with it.
          {"The CCID card.", "the c c i d card", "", ""},
          // The standard streams, in capitals and in small letters.
          {"STDERR, STDOUT and STDIN.", "stderr | stdout and stdin", "stderr",
           "s t ae2 n . d er0 d . eh1 . r er0"},
          {"Read stdin, write stdout.", "read stdin | write stdout", "stdout",
           "s t ae2 n . d er0 d . aw1 t"},
          {"ENOENT and XARGS.", "e n o e n t and x a r g s", "", ""},
      });
}

// A word in mixed case that is made of parts is read by them, each as it
// reads alone, no letter lost: words, capitals spelled (or said where the
// lexicon knows them, but for two, which are spelled), small letters
// without a vowel by their letters; a word the lexicon has whole
// ("YouTube", "iPhone", "NeXT", "tHE") is that word. A
// name's prefix before a word ("McDonald", "LeBlanc"), plurals and
// versions after capitals ("URLs", "IPv6"), a lone capital ("LaTeX",
// "PhD") and the unit short forms ("kHz") are read as before. Each table is
// read twenty times over.
TEST(EnglishVoicePipelineTest, ReadsMixedCaseWordsByTheirParts) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Install OpenSSH", "install open s s h", "h", "ey1 ch"},
          {"Fork it on GitHub", "fork it on github", "github",
           "g ih1 t . hh ah2 b"},
          // The code hosts in small letters, alone and in an address.
          {"Visit github.com or gitlab.com.",
           "visit github dot com or gitlab dot com", "github",
           "g ih1 t . hh ah2 b"},
          {"Push it to gitlab and bitbucket.",
           "push it to gitlab and bitbucket", "gitlab", "g ih1 t . l ae2 b"},
          {"OpenSSH's config", "open s s h's config", "h's", "ey1 . ch ih0 z"},
          {"Use PowerShell and PostgreSQL with MySQL.",
           "use power shell and postgre s q l with my s q l", "my", "m ay1"},
          {"An IOError in XMLHttpRequest.",
           "an i o error in x m l h t t p request", "error", "eh1 . r er0"},
          // Two capitals are spelled, not read as the lexicon's short form
          // ("se" is "southeast"); a part without a vowel is spelled.
          {"SELinux is on.", "s e linux is on", "e", "iy1"},
          {"QqCLOS and OpenGL", "q q clos and open g l", "", ""},
          {"JavaScript on YouTube with jQuery",
           "java script on youtube with j query", "youtube", "y uw1 . t uw1 b"},
          {"NetworkManager and FreeBSD and tvOS",
           "network manager and free b s d and t v o s", "", ""},
          {"an iPhone from eBay", "an iphone from e bay", "iphone",
           "ay1 . f ow0 n"},
          // A small "i" or "e" before capitals that are a word of their own
          // is a name's prefix, the capitals spelled, though the lexicon
          // has the whole ("ios").
          {"The app is for iOS and Android.",
           "the app is for i o s and android", "i", "ay1"},
          {"iPadOS, watchOS, macOS and tvOS.",
           "i pad o s | watch o s | mac o s and t v o s", "", ""},
          {"Get an eSIM for the iMac.", "get an e sim for the i mac", "", ""},
          // An X before small letters is the letter; GNU the name; a part
          // ending as no word ends is spelled.
          {"Link -lXext and call XCreateWindow.",
           "link l x ext and call x create window", "ext", "eh1 k s t"},
          {"The letters rwxXst select", "the letters r w x x s t select", "",
           ""},
          {"XftVersion in the GNUmakefile", "x f t version in the gnu makefile",
           "gnu", "g n uw1"},
          {"The AtkWrapper class", "the a t k wrapper class", "", ""},
          // Read whole, as before.
          {"McDonald and LeBlanc and DeVito", "mcdonald and leblanc and devito",
           "", ""},
          {"MacArthur and MacKenzie", "macarthur and mackenzie", "", ""},
          {"URLs, IDs and PKEYs, IPv6",
           "u r l's | i d's and p keys | i p v six", "", ""},
          {"Read LaTeX and the PhD.", "read latex and the p h d", "", ""},
          {"The kHz and mAh range.", "the khz and mah range", "", ""},
          {"Xavier runs XenServer, eXtended.",
           "xavier runs xenserver | extended", "", ""},
          {"GnuPG and GnuTLS", "gnu p g and gnu t l s", "gnu", "g n uw1"},
          {"GNUTLS and GNUPG", "gnu t l s and gnu p g", "gnu", "g n uw1"},
          {"the git tree", "the git tree", "git", "g ih1 t"},
          // A word the lexicon has is that word however it is written:
          // with the caps lock on, a name, capitals for emphasis.
          {"Type tHE and hELLO wHEN yOU can.",
           "type the and hello when you can", "hello", "hh ax0 . l ow1"},
          {"Go iNTO the eND.", "go into the end", "", ""},
          // A small "i" or "e" before capitals is a name's prefix only where
          // the voice lists the name (iOS, eID, iLO); else the caps lock.
          {"We eAT at noon, the eAR is sore, an iRON bar.",
           "we eat at noon | the ear is sore | an iron bar", "iron",
           "ay1 . er0 n"},
          {"An iDEA: iTS eCHO from the eAST hit my eYE.",
           "an idea | its echo from the east hit my eye", "", ""},
          {"My eID card and the iLO port.", "my e i d card and the i l o port",
           "", ""},
          {"The NeXT box.", "the next box", "next", "n eh1 k s t"},
          {"CONGRAM (CONtractor GRAMmar)", "congram | contractor grammar",
           "contractor", "k aa1 n . t r ae1 k . t er0"},
      });
}

// No letter of a code word is lost: small letters without a vowel are read
// by their letters wherever they stand (before "->", before and between
// digits, between underscores), but for the sounds written so ("hmm",
// "nth") and the lexicon's words ("cd"). Each table is read twenty times
// over.
TEST(EnglishVoicePipelineTest, ReadsSmallLettersWithoutAVowelByTheirLetters) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"ptr->next", "p t r greater than next", "p", "p iy1"},
          {"Run md5sum and sha1sum.", "run m d five sum and sha one sum", "d",
           "d iy1"},
          {"Run the cmd in src with the pkg tool.",
           "run the c m d in s r c with the p k g tool", "", ""},
          {"Save the xml in tmp and dst.", "save the x m l in t m p and d s t",
           "", ""},
          {"Play the mp3 files.", "play the m p three files", "", ""},
          {"my_ptr = strlen(buf);", "my p t r equals strlen | buf", "", ""},
          {"Hmm, the nth time, cd there.", "hmm | the nth time | cd there",
           "nth", "eh1 n th"},
          // Capitals and small letters without a vowel too, but for the
          // sounds and the lexicon's words ("Mr").
          {"She is Rh negative.", "she is r h negative", "h", "ey1 ch"},
          {"Pb, Hg, Mg and Mn.", "p b | h g | m g and m n", "g", "jh iy1"},
          {"Gh, Qq and rH.", "g h | q q and r h", "q", "k y uw1"},
          {"Hmm, Shh, Mr Brown.", "hmm | shh | mister brown", "", ""},
          // Words that begin or end in "qq": the q's spelled, the rest a
          // word, or all spelled.
          {"qqano, limqq and aqq.", "q q ano | lim q q and a q q", "ano",
           "aa1 . n ow0"},
      });
}

// Small letters before a number that end as no English word ends are read
// by their letters ("utf" would lose its "t"); the others as words.
TEST(EnglishVoicePipelineTest, ReadsLettersBeforeANumberWithNoLetterLost) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Use utf8 on amd64.", "use u t f eight on a m d sixty four", "", ""},
          {"The ipv4 and usb3 ports.", "the i p v four and u s b three ports",
           "", ""},
          {"An ext4 disk, win32, var1 and base64.",
           "an ext four disk | win thirty two | var one and base sixty four",
           "", ""},
      });
}

// The short forms of longer words that the lexicon's package lists (sep,
// apr, jul, dr, hz, khz, mhz) are those words only where they stand as
// short forms: before a name, in a date, after a number; elsewhere a word
// or letters as any other.
TEST(EnglishVoicePipelineTest, ReadsShortFormsOnlyWhereTheyStandAsOnes) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"print(args, sep=x)", "print | args | sep equals x", "sep",
           "s eh1 p"},
          {"Optional argument sep specifies the separator.",
           "optional argument sep specifies the separator", "sep", "s eh1 p"},
          {"The APR is five percent.", "the a p r is five percent", "", ""},
          {"TL;DR", "t l | d r", "", ""},
          {"DR-DOS", "d r dos", "", ""},
          {"net/mlx5: DR, Enable it", "net m l x five | d r | enable it", "",
           ""},
          {"The dr field.", "the d r field", "", ""},
          {"Dr Smith came.", "doctor smith came", "", ""},
          {"Dr. Jones came.", "doctor jones came", "", ""},
          {"It was Sep 5.", "it was september fifth", "", ""},
          {"It was Apr 5 and Jul 4.", "it was april fifth and july fourth", "",
           ""},
          {"It is 5 MHz.", "it is five megahertz", "", ""},
          {"It is 2 kHz and 5 Hz.", "it is two kilohertz and five hertz", "",
           ""},
      });
}

// The weekdays' short forms: those that are no words wherever they stand,
// and "Wed", "Sat", "Sun" before a date (with the comma's pause) and in a
// range of days; elsewhere those three are the words.
TEST(EnglishVoicePipelineTest, ReadsWeekdayShortFormsWhereTheyAreWeekdays) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Tue, Jan 5", "tuesday | january fifth", "", ""},
          {"Mon, 12 Jan 2026", "monday | january twelfth twenty twenty six", "",
           ""},
          {"Thu", "thursday", "", ""},
          {"Fri, 9 Jan 2026 10:00:00 GMT",
           "friday | january ninth twenty twenty six ten oclock g m t", "", ""},
          {"Mon-Fri", "monday to friday", "", ""},
          {"Open Mon-Fri, 9-5.", "open monday to friday | nine to five", "",
           ""},
          {"Sat-Sun and Monday-Friday, Mon\xE2\x80\x93Wed.",
           "saturday to sunday and monday to friday | monday to wednesday", "",
           ""},
          {"Wed, Jan 7 and Sat, 3 Jan 2026.",
           "wednesday | january seventh and saturday | january third twenty "
           "twenty six",
           "", ""},
          {"Sun Jan 4 10:00:00 UTC 2026",
           "sunday january fourth ten oclock u t c twenty twenty six", "", ""},
          {"Tues, Thur and Thurs.", "tuesday | thursday and thursday", "", ""},
          {"Mon 9:00 to Sat 17:00.",
           "monday nine oclock to saturday seventeen hundred", "", ""},
          {"We wed in the sun on a Sat night.",
           "we wed in the sun on a sat night", "", ""},
          {"Sun, sand and sea.", "sun | sand and sea", "", ""},
          {"Wed them, Sat 5 days.", "wed them | sat five days", "", ""},
          // A short form that is no word before a name, as in other
          // languages' phrases, is the word; before a month or a number it
          // is the weekday.
          {"Mon Dieu, what a day.", "mon dieu | what a day", "", ""},
          {"Sat Nam and Sun Microsystems.", "sat nam and sun microsystems", "",
           ""},
          {"Mon 3 May and Mon, Jan 5 and Mon Jan 5.",
           "monday may third and monday | january fifth and monday january "
           "fifth",
           "", ""},
          {"Thu Nguyen and Fri Yay.", "thu nguyen and fri yay", "", ""},
          {"Wed in Paris, Wed Jan 7.",
           "wed in paris | wednesday january seventh", "", ""},
          {"Mon Ch\xC3\xA9ri, Mon Cher ami, Thu Lam and Tue Nguyen.",
           "mon sh\xC3\xA9ri | mon cher ami | thu lam and tue nguyen", "", ""},
          // In a list of weekdays, before a time of day and in a notice in
          // title case the short forms are the weekdays, and so are "Wed",
          // "Sat" and "Sun" beside one.
          {"The timetable says Mon Wed Fri.",
           "the timetable says monday wednesday friday", "", ""},
          {"Sun Mon Tue Wed Thu Fri Sat",
           "sunday monday tuesday wednesday thursday friday saturday", "", ""},
          {"Fri Sat Sun, Sat Sun Mon and Tue Thu.",
           "friday saturday sunday | saturday sunday monday and tuesday "
           "thursday",
           "", ""},
          {"Pickup Mon, Wed, Fri.", "pickup monday | wednesday | friday", "",
           ""},
          {"Office hours: Mon Wed 2-4 pm, Thu 10 am.",
           "office hours | monday wednesday two to four p m | thursday ten a m",
           "", ""},
          {"Closed Mon For Repairs.", "closed monday for repairs", "", ""},
          {"Fri Night fish fry, Thu Morning yoga.",
           "friday night fish fry | thursday morning yoga", "", ""},
          {"Tue Special and Thurs Night Mass.",
           "tuesday special and thursday night mass", "", ""},
          // Short forms joined by a comma, "and", "&", "/", "-", "to" or
          // ", and", and before a time of day, are the weekdays ("Sat and
          // Sun", "Wed 2 pm"); a full stop after one in a list is the short
          // form's.
          {"Open Mon/Wed/Fri and Sat & Sun.",
           "open monday wednesday friday and saturday and sunday", "", ""},
          {"Open Sat and Sun, Wed-Fri and Sat to Mon.",
           "open saturday and sunday | wednesday to friday and saturday to "
           "monday",
           "", ""},
          {"Sat - Sun, Tue, Thu, and Sat, Mon-Fri, Sat 9-1.",
           "saturday | sunday | tuesday | thursday | and saturday | monday to "
           "friday | saturday nine to one",
           "", ""},
          {"Wed 2 pm: staff meeting, Sun 9:30 service.",
           "wednesday two p m | staff meeting | sunday nine thirty service", "",
           ""},
          {"Mon-Fri 8:30-18:00, Sat 9:00-13:00, Sun closed.",
           "monday to friday eight thirty to eighteen hundred | saturday nine "
           "oclock to thirteen hundred | sunday closed",
           "", ""},
          {"Closed Sat. and Sun., open Wed. 2 pm.",
           "closed saturday and sunday | open wednesday two p m", "", ""},
          // Beside a weekday's full name, with a comma or none, they are the
          // words and names they are, and so is "Sun." after a determiner
          // or a name at the end of a sentence; after other words it is the
          // weekday.
          {"On Tuesday, Sun said the deal was off.",
           "on tuesday | sun said the deal was off", "", ""},
          {"The Baltimore Sun Tuesday reported the fire.",
           "the baltimore sun tuesday reported the fire", "", ""},
          {"On Tuesday at 2 pm, Sun said no.",
           "on tuesday at two p m | sun said no", "", ""},
          {"On Wednesday, Sun Yang won the race.",
           "on wednesday | sun yang won the race", "", ""},
          {"Local Couple Wed Sunday At The Chapel",
           "local couple wed sunday at the chapel", "", ""},
          {"Students Sat Monday for the exam, Saturday, Sun and Monday.",
           "students sat monday for the exam | saturday | sunday and monday",
           "", ""},
          {"We sat in the Sun.", "we sat in the sun", "", ""},
          {"He read \"The Baltimore Sun.\"", "he read the baltimore sun", "",
           ""},
          {"Local Couple To Wed.", "local couple to wed", "", ""},
          {"Closed Sun.", "closed sunday", "", ""},
          // Written with a full stop at a sentence's end they are the
          // weekdays after a determiner, a name or another short form;
          // "Sun." after "the" and the words of a name is the word.
          {"The sale ends this Sun.", "the sale ends this sunday", "", ""},
          {"Party at Mike's Sat.", "party at mike's saturday", "", ""},
          {"Office Closed Wed.", "office closed wednesday", "", ""},
          {"It ran in the New York Sun.", "it ran in the new york sun", "", ""},
          {"The Sun, the Sat and the Wed.", "the sun | the sat and the wed", "",
           ""},
          // A time of day ends a list on its side: past it only a comma or
          // a joiner goes on; a capitalised word right after it is what it
          // is.
          {"Mon 9:00 Sun Life call, Thu 6 pm Sun Yat-sen lecture.",
           "monday nine oclock sun life call | thursday six p m sun yat sen "
           "lecture",
           "", ""},
          {"Wed 2 pm Sat Nav demo, Tue and Sat 10:00.",
           "wednesday two p m sat nav demo | tuesday and saturday ten oclock",
           "", ""},
          {"Hours: Mon-Fri 9-5, Sat 10-2, Sun closed.",
           "hours | monday to friday nine to five | saturday ten to two | "
           "sunday closed",
           "", ""},
          {"Hours: Sat, 10 am, Sun closed.",
           "hours | saturday | ten a m | sunday closed", "", ""},
          // In a line of opening hours, after a time of day or a range of
          // hours (past a comma, a bar or a semicolon), they are the
          // weekdays before a time, a range, a word of hours ("closed",
          // "off", "by appointment") or the end; so with a colon or a dash
          // before a time or a word of hours. A number of hours has two
          // digits at most.
          {"Sat 10am-2pm Sun closed, Thu 9:00-17:00 Sat Closed.",
           "saturday ten a m to two p m sunday closed | thursday nine oclock "
           "to seventeen hundred saturday closed",
           "", ""},
          {"Wed 2 pm Sat off Sun closed, Mon-Sat 9-6 Sun CLOSED.",
           "wednesday two p m saturday off sunday closed | monday to saturday "
           "nine to six sunday closed",
           "", ""},
          {"Open Sat 10am-4pm Closed Sun",
           "open saturday ten a m to four p m closed sunday", "", ""},
          {"Mon - Fri: 9:00 - 17:00 Sat: 10:00 - 14:00 Sun: Closed",
           "monday | friday | nine oclock | seventeen hundred saturday | ten "
           "oclock | fourteen hundred sunday | closed",
           "", ""},
          {"Sat 10 - 2 | Sun BY APPOINTMENT; Sat noon to 4 Sun, 12-4; Wed "
           "6-9pm Sat",
           "saturday ten | two sunday by appointment | saturday noon to four "
           "sunday | twelve to four | wednesday six to nine p m saturday",
           "", ""},
          {"At 10 am Sun closed the deal.", "at ten a m sun closed the deal",
           "", ""},
          // A line that opens with the short form before a word of hours, or
          // a word and a time, is the day's line ("Sun Closed", "Sat by
          // appointment only", "Sun till 4pm"), each line of a text and
          // after a colon too; in running prose, a small word after "closed"
          // or "open", or past the line's start, it is what it was.
          {"Sun Closed", "sunday closed", "", ""},
          {"Sat by appointment only", "saturday by appointment only", "", ""},
          {"Sun till 4pm", "sunday till four p m", "", ""},
          {"Sat until noon", "saturday until noon", "", ""},
          {"Gallery hours\nSat by appointment only\nSun till 4pm\nMon 9-5\nSun "
           "Closed\nWed open 9-5\nSun hours 12-4, Sat hours 10-6",
           "gallery hours saturday by appointment only sunday till four p m "
           "monday nine to five sunday closed wednesday open nine to five "
           "sunday hours twelve to four | saturday hours ten to six",
           "", ""},
          {"We sat in the\r\nSun till noon.", "we sat in the sun till noon", "",
           ""},
          {"Hours: Sun Closed", "hours | sunday closed", "", ""},
          {"Sun closed higher on Tuesday; Sun opened a plant.",
           "sun closed higher on tuesday | sun opened a plant", "", ""},
          {"We sat in the Sun till noon, Sun to the rescue.",
           "we sat in the sun till noon | sun to the rescue", "", ""},
          // "Noon" and "midnight" are times after a word that a time follows
          // or a short form, and in a range; alone, in a name, they are no
          // hours before the short form. A range before "hours" or "hrs"
          // counts hours; before "h", as opening hours are written, it is
          // the day's hours.
          {"Norway is the land of the Midnight Sun, the Noon Sun.",
           "norway is the land of the midnight sun | the noon sun", "", ""},
          {"Sat noon to 4, Sun noon to 6 pm, Wed, noon.",
           "saturday noon to four | sunday noon to six p m | wednesday | noon",
           "", ""},
          {"At noon Sun Yang swam.", "at noon sun yang swam", "", ""},
          {"Full Sun: 6-8 hours of light; Part Sun - 4-6 h.",
           "full sun | six to eight hours of light | part sunday | four to six "
           "h",
           "", ""},
          {"Sun 6-8 hours, Sat 10-14 h.",
           "sun six to eight hours | saturday ten to fourteen h", "", ""},
          {"Sat: 10-14 h", "saturday | ten to fourteen h", "", ""},
          {"Mon-Fri: 9-18 h, Sat: 10-14 h; Wed - 9-17 h.",
           "monday to friday | nine to eighteen h | saturday | ten to fourteen "
           "h | wednesday | nine to seventeen h",
           "", ""},
          {"Part Sun - 4-6 hrs, Sun: 6-8 hour.",
           "part sun | four to six hours | sun | six to eight hour", "", ""},
          {"Open Sat 99999999999-5 daily.",
           "open sat ninety nine billion nine hundred ninety nine million nine "
           "hundred ninety nine thousand nine hundred ninety nine to five "
           "daily",
           "", ""},
          // After a person's title they are names, with a full stop or
          // none; "Sun." after "a" is the word.
          {"Ask Mr. Sun.", "ask mister sun", "", ""},
          {"We thank Professor Sun, Dr Sat and Ms. Wed 3 pm.",
           "we thank professor sun | doctor sat and miz wed three p m", "", ""},
          {"For example: xterm on a Sun.", "for example | xterm on a sun", "",
           ""},
          // "Ms" without its full stop is a title as "Ms." is.
          {"Thanks to Ms Sun and Ms Sat.", "thanks to ms sun and ms sat", "",
           ""},
          // A title used as a noun (after a determiner, a title written out
          // in full as a surname in a line of hours, the "Dr." of a street
          // after its house number) before the short form and hours leaves
          // it the weekday; before a name or no hours, a name. A short title
          // after a time, and "Dr." after any other word, is a title.
          {"Open forum with the President Wed 3 pm; meet the Judge Sun 2pm.",
           "open forum with the president wednesday three p m | meet the judge "
           "sunday two p m",
           "", ""},
          {"Office hours: Smith Mon 2-4, Dean Wed 9-11.",
           "office hours | smith monday two to four | dean wednesday nine to "
           "eleven",
           "", ""},
          {"Open House: 12 Maple Dr. Sat 10am-2pm",
           "open house | twelve maple doctor saturday ten a m to two p m", "",
           ""},
          {"Yard sale, 12 Birch Dr. Sat 8 am to noon.",
           "yard sale | twelve birch doctor saturday eight a m to noon", "",
           ""},
          {"Estate sale at 45 Oak Ridge Dr Sun 9-3.",
           "estate sale at forty five oak ridge doctor sunday nine to three",
           "", ""},
          {"Dear Dr. Sun, 9 am works for me.",
           "dear doctor sun | nine a m works for me", "", ""},
          {"Call Dr. Sun 9-5 weekdays.",
           "call doctor sun nine to five weekdays", "", ""},
          {"Keynote Dr. Sun 10 am, Hall B.",
           "keynote doctor sun ten a m | hall b", "", ""},
          {"Appointments today: Mrs. Diaz 9:15, Mr. Sun 9:45, Ms. Roy 10:30.",
           "appointments today | missus diaz nine fifteen | mister sun nine "
           "forty five | miz roy ten thirty",
           "", ""},
          {"Interviews: Ms. Park 10-11, Ms Sun 11-12, Prof Wed 1-2, Dr Sat "
           "2-3.",
           "interviews | miz park ten to eleven | ms sun eleven to twelve | "
           "prof wed one to two | doctor sat two to three",
           "", ""},
          {"Our thanks go to Dr. Sun; the President Sun Yat-sen spoke; the "
           "Dean "
           "Sun said.",
           "our thanks go to doctor sun | the president sun yat sen spoke | "
           "the "
           "dean sun said",
           "", ""},
          {"Rain, Sun and wind.", "rain | sun and wind", "", ""},
          // After a full name and a comma they are the weekdays before a
          // time, a joiner or the sentence's end, the words before a name
          // or another word.
          {"Open Saturday, Sun and holidays, Monday, Wed 9-5.",
           "open saturday | sunday and holidays | monday | wednesday nine to "
           "five",
           "", ""},
          {"Classes Monday, Wed and Friday, Tuesday, Sat.",
           "classes monday | wednesday and friday | tuesday | saturday", "",
           ""},
          {"On Tuesday, Sun and Moon were seen.",
           "on tuesday | sun and moon were seen", "", ""},
          {"By Thursday, Sun Life had paid, Monday, Wed them.",
           "by thursday | sun life had paid | monday | wed them", "", ""},
          // Two of Wed, Sat and Sun are a list joined, or side by side in
          // the week's order; never the same word twice.
          {"Where the Sun Sat Low", "where the sun sat low", "", ""},
          {"The Sun & Sun on Sunday.", "the sun and sun on sunday", "", ""},
          {"Sat Sun, Wed, Sat, Sun Wed Pat.",
           "saturday sunday | wednesday | saturday | sunday wed pat", "", ""},
          // A range written with full names is no short form: beside it they
          // are what a full name leaves them.
          {"Monday-Friday, Sun Life's office opens.",
           "monday to friday | sun life's office opens", "", ""},
          {"Monday - Friday, Sun Yang trains; Mon-Fri, Sun closed.",
           "monday | friday | sun yang trains | monday to friday | sunday "
           "closed",
           "", ""},
          {"Monday-Friday, Sat and Sun; Tuesday-Thursday, Sun.",
           "monday to friday | saturday and sunday | tuesday to thursday | "
           "sunday",
           "", ""},
      });
  // A short form with a full stop that ends its sentence, the word or the
  // weekday, ends it: the next word begins the next one (a run of its
  // own, to its end: a pipeline's input closes after one).
  StagePipeline sentences_pipeline;
  BuildVoicePipeline(&table, &sentences_pipeline);
  if (HasFatalFailure()) return;
  const std::vector<std::string> texts = {
      "Closed Mon. Open Sat. Office Closed Wed. Sorry.",
      "Bills at Jets Sun. Kickoff 1 pm.", "Party at Mike's Sat. BYOB.",
      "We sat in the Sun. Then we left.",
      "We meet the Wed. after Easter. Ask Prof. Sun. Then go."};
  const std::vector<std::string> sentences = {
      "closed monday",
      "open saturday",
      "office closed wednesday",
      "sorry",
      "bills at jets sunday",
      "kickoff one p m",
      "party at mike's saturday",
      "b y o b",
      "we sat in the sun",
      "then we left",
      "we meet the wednesday after easter",
      "ask professor sun",
      "then go"};
  const std::vector<Utterance> results =
      sentences_pipeline.RunTexts(texts, "pronounce", nullptr, true);
  std::vector<std::string> read;
  for (const Utterance& result : results) {
    read.push_back(SpokenWords(result.linguistic()));
  }
  EXPECT_EQ(read, sentences);
}

// A month, a day, a hyphen or an en dash and a later day are a range of
// days, not a minus: "Dec 20-27" December twentieth to twenty-seventh.
TEST(EnglishVoicePipelineTest, ReadsARangeOfDaysInsideADate) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Dec 20-27", "december twentieth to twenty seventh", "", ""},
          {"From Dec 20-27, 2025.",
           "from december twentieth to twenty seventh | twenty twenty five", "",
           ""},
          {"On Jan 3\xE2\x80\x93"
           "5 and March 1-2.",
           "on january third to fifth and march first to second", "", ""},
          {"It was Dec 20.", "it was december twentieth", "", ""},
          {"Pages 20-27 of it.", "pages twenty to twenty seven of it", "", ""},
      });
}

// A standard's name and a number with a part after a hyphen, as a speaker
// says them: four digits in pairs, three or five by their digits, then the
// part; no range and no minus.
TEST(EnglishVoicePipelineTest, ReadsAStandardsNumberAndItsPart) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"ISO-8859-1", "i s o eighty eight fifty nine one", "", ""},
          {"ISO 8859-1", "i s o eighty eight fifty nine one", "", ""},
          {"Use ISO 8859-15.", "use i s o eighty eight fifty nine fifteen", "",
           ""},
          {"IEC 60958-3 and ISO 639-1.",
           "i e c six zero nine five eight three and i s o six three nine one",
           "", ""},
          {"ISO/IEC 8859-1 text.",
           "i s o i e c eighty eight fifty nine one text", "", ""},
          {"It is ISO 9001.", "it is i s o nine thousand one", "", ""},
          {"Pages 8859-1 go.",
           "pages eight thousand eight hundred fifty nine to one go", "", ""},
      });
}

// A date with the day first after a determiner keeps one article: the
// determiner stands where the date's "the" would, the month first ("the
// 15-apr-2023 release" the April fifteenth ... release), and "a" before a
// month that begins with a vowel is "an".
TEST(EnglishVoicePipelineTest, ReadsADateAfterADeterminerWithOneArticle) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"The 15-apr-2023 release is out.",
           "the april fifteenth twenty twenty three release is out", "", ""},
          {"Since the 1-jan-2020 deadline",
           "since the january first twenty twenty deadline", "", ""},
          {"A 15-apr-2023 build.",
           "an april fifteenth twenty twenty three build", "", ""},
          {"My 3-Jun-1999 ticket.", "my june third nineteen ninety nine ticket",
           "", ""},
          {"An 3-jun-1999 build, their 20-Jul one.",
           "a june third nineteen ninety nine build | their july twentieth one",
           "", ""},
          {"The 31/12/2003 release.",
           "the december thirty first two thousand three release", "", ""},
          {"It was 15-apr-2023 then.",
           "it was the fifteenth of april twenty twenty three then", "", ""},
          {"The 2020-01-05 one and the Jan 5 one.",
           "the january fifth twenty twenty one and the january fifth one", "",
           ""},
      });
}

// A measure after "a" or "an" describes the noun that follows: its unit is
// in the singular ("a 5 kg bag" a five kilogram bag), written short or
// long, with "per" or "of" in it; elsewhere it is in the plural.
TEST(EnglishVoicePipelineTest, ReadsAMeasureAfterAnArticleInTheSingular) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"A 5 kg bag is heavy.", "a five kilogram bag is heavy", "", ""},
          {"An 8 V cell and a 30 min walk.",
           "an eight volt cell and a thirty minute walk", "", ""},
          {"A 10 km run, a 2.5 kg bag.",
           "a ten kilometer run | a two point five kilogram bag", "", ""},
          {"a 60 mph zone and a 5 kWh cell",
           "a sixty mile per hour zone and a five kilowatt hour cell", "", ""},
          {"A 6 ft wall and a 2 sq. ft. hole.",
           "a six foot wall and a two square foot hole", "", ""},
          {"A 20 \xC2\xB0"
           "C day and a 12 in ruler.",
           "a twenty degree celsius day and a twelve in ruler", "", ""},
          {"It weighs 5 kg and a few.", "it weighs five kilograms and a few",
           "", ""},
          {"A 1 kg bag.", "a one kilogram bag", "", ""},
      });
}

// A month's name or short form between the numbers of a date, with
// hyphens, slashes or full stops or run together, in small letters, with a
// capital or in capitals, is the month ("20-jul-2020", "24sep72" as
// coreutils' date writes them), the day first read as written; beside a
// number and a year a blank may part it too ("JUL 4, 1776"). Elsewhere the
// short form reads as any word.
TEST(EnglishVoicePipelineTest, ReadsMonthShortFormsInsideDatesInAnyCase) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Jul 20, 2020 20-jul-2020 20jul2020",
           "july twentieth twenty twenty the twentieth of july twenty twenty "
           "the twentieth of july twenty twenty",
           "", ""},
          {"24-sep-72 24sep72",
           "the twenty fourth of september seventy two the twenty fourth of "
           "september seventy two",
           "", ""},
          {"Due 15-apr-2023.", "due the fifteenth of april twenty twenty three",
           "april", "ey1 . p r ax0 l"},
          {"14-jun-2019", "the fourteenth of june twenty nineteen", "", ""},
          {"01-JAN-1970", "the first of january nineteen seventy", "", ""},
          {"It was 28feb99.",
           "it was the twenty eighth of february ninety nine", "", ""},
          {"10MAR2020", "the tenth of march twenty twenty", "", ""},
          {"5-may-21", "the fifth of may twenty one", "", ""},
          {"3-Aug-2001", "the third of august two thousand one", "", ""},
          {"30-OCT-08", "the thirtieth of october oh eight", "", ""},
          {"11nov1918", "the eleventh of november nineteen eighteen", "", ""},
          {"25.Dec.2000", "the twenty fifth of december two thousand", "", ""},
          {"3-SEPT-2021 and 9-Sept-21",
           "the third of september twenty twenty one and the ninth of "
           "september twenty one",
           "", ""},
          {"20/Jul/2020", "the twentieth of july twenty twenty", "", ""},
          {"2020-JUL-20 and 1999-feb-03",
           "july twentieth twenty twenty and february third nineteen ninety "
           "nine",
           "", ""},
          {"Jul-20-2020", "july twentieth twenty twenty", "", ""},
          {"jun-2019 and AUG-2020",
           "june twenty nineteen and august twenty twenty", "", ""},
          {"JUL 4, 1776 and 4 JUL 1776",
           "july fourth seventeen seventy six and july fourth seventeen "
           "seventy six",
           "", ""},
          {"jul 20, 2020 and NOV 2019",
           "july twentieth twenty twenty and november twenty nineteen", "", ""},
          {"It was Feb 29 and Oct 31.",
           "it was february twenty ninth and october thirty first", "", ""},
          {"It was Sept 3.", "it was september third", "", ""},
          {"Due 20-Jul or 1-JAN.",
           "due the twentieth of july or the first of january", "", ""},
          // No date: the short forms as they read alone.
          {"The jun and sep fields.", "the jun and sep fields", "sep",
           "s eh1 p"},
          {"The APR is high.", "the a p r is high", "", ""},
          {"You may 5 times.", "you may five times", "", ""},
          // A digit after the year: no date (a commit's hash).
          {"See 6dec554 now.", "see six dec five hundred fifty four now", "",
           ""},
      });
}

// Every short form of a unit that the rules or the lexicon's package know
// is the unit after a number, with a blank or none, in the singular after
// 1 ("30 psi" thirty pounds per square inch, "12 V" twelve volts); alone
// it reads as any word.
TEST(EnglishVoicePipelineTest, ReadsEveryShortUnitAfterANumber) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"Set 30 psi, 1 psi or 2.5psi.",
           "set thirty pounds per square inch | one pound per square inch or "
           "two point five pounds per square inch",
           "", ""},
          {"It used 5 kwh and 1kwh.",
           "it used five kilowatt hours and one kilowatt hour", "", ""},
          {"Add 2 mol and 1mol.", "add two moles and one mole", "", ""},
          {"It gives 5 kJ at 3kPa.",
           "it gives five kilojoules at three kilopascals", "", ""},
          {"At 1013 hPa and 200 MPa.",
           "at one thousand thirteen hectopascals and two hundred megapascals",
           "", ""},
          {"It is 12 V and 60 W, or 1 V and 1 W.",
           "it is twelve volts and sixty watts | or one volt and one watt", "",
           ""},
          {"A 5 Kg bag and a 10 KM run.",
           "a five kilogram bag and a ten kilometer run", "", ""},
          {"Save 8gb and 500 mb.",
           "save eight gigabytes and five hundred megabytes", "", ""},
          // The binary units after a number and alone, as MB is read.
          {"Use 512 MiB, 4 KiB, 1 GiB or 2 TiB.",
           "use five hundred twelve mebibytes | four kibibytes | one gibibyte "
           "or two tebibytes",
           "mebibytes", "m eh1 . b iy0 . b ay0 t s"},
          {"It has 2 GiB.", "it has two gibibytes", "gibibytes",
           "g ih1 . b iy0 . b ay0 t s"},
          {"Sizes in MiB and KiB, not MB.",
           "sizes in m i b and k i b | not m b", "", ""},
          {"A 100 Mbps link.", "a one hundred megabit per second link", "", ""},
          {"It is 3 dB and 20 mA at 5 kV.",
           "it is three decibels and twenty milli amps at five kilovolts", "",
           ""},
          {"It is 5 eV and 2 MeV.",
           "it is five electron volts and two mega electron volts", "", ""},
          {"Buy 50 ha, 250 cc and 8 fl oz.",
           "buy fifty hectares | two hundred fifty cubic centimeters and eight "
           "fluid ounces",
           "", ""},
          {"Take 50 mcg and 2 qt.", "take fifty micrograms and two quarts", "",
           ""},
          {"It holds 3000 mAh, 5 Wh or 5 KWh.",
           "it holds three thousand milli amp hours | five watt hours or five "
           "kilowatt hours",
           "", ""},
          {"It is 10 nm at 60 fps.",
           "it is ten nanometers at sixty frames per second", "", ""},
          // With a power.
          {"It is 5 V\xC2\xB2 and 1 kg\xC2\xB2 and 5 nm\xC2\xB2.",
           "it is five volts squared and one kilogram squared and five square "
           "nanometers",
           "", ""},
          // No number before: the words or letters as they read alone.
          {"The psi function.", "the psi function", "psi", "s ay1"},
          {"See page W and V for Vendetta.", "see page w and v for vendetta",
           "", ""},
          // Letters after the unit: no unit, in a range too.
          {"Section 3.1-3.5 have.",
           "section three point one to three point five have", "", ""},
          {"ISO 8859-1 West.", "i s o eighty eight fifty nine one west", "",
           ""},
          {"It is 10-20 km and 5-10 W.",
           "it is ten to twenty kilometers and five to ten watts", "", ""},
      });
}

// Contractions and names with an apostrophe that the lexicon's package
// reads wrongly or the lexicon lacks: "how'd" is "how" and /d/; "O'" before
// a name is /ow/ and the name as it reads alone (the lexicon's spellings
// without the apostrophe read the O as in "omelet"), "O'Brien" and
// "o'clock" as the lexicon has them; an abbreviation's possessive is its
// letters, then the ending.
TEST(EnglishVoicePipelineTest, ReadsContractionsAndOApostropheNamesByParts) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"How'd you do that?", "how'd you do that", "how'd", "hh aw1 d"},
          {"Who'd know?", "who'd know", "who'd", "hh uw1 d"},
          {"Mr. O'Malley came.", "mister o'malley came", "o'malley",
           "ow0 . m ae1 . l iy0"},
          {"O'Sullivan came.", "o'sullivan came", "o'sullivan",
           "ow0 . s ah1 . l ax0 . v ax0 n"},
          {"O'Keefe came.", "o'keefe came", "o'keefe", "ow0 . k iy1 f"},
          {"O'Callaghan came.", "o'callaghan came", "o'callaghan",
           "ow0 . k ae1 . l ax0 . hh ae0 n"},
          {"O'Malley's car.", "o'malley's car", "o'malley's",
           "ow0 . m ae1 . l iy0 z"},
          {"O'Brien came.", "o'brien came", "o'brien", "ow0 . b r ay1 . ax0 n"},
          {"At two o'clock.", "at two o'clock", "o'clock", "ax0 . k l aa1 k"},
          {"The PhD's thesis.", "the p h d's thesis", "d's", "d iy1 z"},
          {"Two PhDs.", "two p h d's", "d's", "d iy1 z"},
          // A host that the lexicon lacks is not read by parts before
          // n't: "shan't" is generated whole, not "sha" and /n t/.
          {"You shan't pass.", "you shan't pass", "shan't", "sh ae1 n t"},
      });
}

// Every "O'" name is /ow/ and the name as it reads alone, also where the
// lexicon holds the spelling without the apostrophe with a reduced vowel
// first ("ogrady", "oloughlin"), in capitals too; the "o'" that stands for
// "of" is the reduced vowel ("o'clock", "o'lantern").
TEST(EnglishVoicePipelineTest, ReadsEveryOApostropheNameWithOh) {
  TestFiles table;
  StagePipeline pipeline;
  BuildVoicePipeline(&table, &pipeline);
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectReadingsTwentyTimes(
      &pipeline,
      {
          {"O'Grady came.", "o'grady came", "o'grady", "ow0 . g r ey1 . d iy0"},
          {"O'GRADY CAME.", "o'grady came", "o'grady", "ow0 . g r ey1 . d iy0"},
          {"O'Loughlin's car.", "o'loughlin's car", "o'loughlin's",
           "ow0 . l ao1 . f l ih0 n z"},
          {"O'Reilly came.", "o'reilly came", "o'reilly",
           "ow0 . r ay1 . l iy0"},
          {"O'Neill came.", "o'neill came", "o'neill", "ow0 . n iy1 l"},
          {"O'Connor came.", "o'connor came", "o'connor",
           "ow0 . k aa1 . n er0"},
          {"At two o'clock.", "at two o'clock", "o'clock", "ax0 . k l aa1 k"},
          {"AT TWO O'CLOCK.", "at two o'clock", "o'clock", "ax0 . k l aa1 k"},
          {"A jack o'lantern.", "a jack o'lantern", "o'lantern",
           "ax0 . l ae1 n . t er0 n"},
      });
}

TEST(EnglishVoicePipelineTest, ReadsTheVerbAfterHelps) {
  ExpectRoleTable("words of two readings after helps and other -s verbs",
                  std::vector<RoleCase>(std::begin(kBareVerbCases),
                                        std::end(kBareVerbCases)));
}

// Numbers written with slashes, dots and superscripts, each read as the
// same text written out in words: dates with two-digit years, versions and
// networks, ratings, fractions with superscript parts, powers and units
// with a slash, a product or a negative power; the same each time the
// table is read again in one run.
TEST(EnglishVoicePipelineTest, ReadsNumberFormsAsTheirWordsWrittenOut) {
  const struct {
    const char* text;
    const char* written_out;
  } kCases[] = {
      // Dates with two-digit years, as four-digit ones read.
      {"It was 12/31/03 then.", "It was December thirty first oh three then."},
      {"It was 1/5/07 then.", "It was January fifth oh seven then."},
      {"It was 12-31-03 then.", "It was December thirty first oh three then."},
      {"It was 12/31/00 then.", "It was December thirty first oh oh then."},
      {"It was 02/29/08 then.", "It was February twenty ninth oh eight then."},
      {"It was 12/31/99 then.",
       "It was December thirty first ninety nine then."},
      {"It was 12/31/2003 then.",
       "It was December thirty first two thousand three then."},
      {"It was 2026.1.5 then.", "It was January fifth twenty twenty six then."},
      // Versions and networks, as written.
      {"Use kernel 2.4.21 now.",
       "Use kernel two point four point twenty one now."},
      {"Use version 3.10.2 now.", "Use version three point ten point two now."},
      {"Matlab 4.2/5.0 runs.",
       "Matlab four point two slash five point zero runs."},
      {"MacOSX 10.6/10.7 runs.",
       "MacOSX ten point six slash ten point seven runs."},
      {"Use kernel 2.6/2.6.8.1 now.",
       "Use kernel two point six slash two point six point eight point one "
       "now."},
      {"Under LGPL-2.1/3 terms.",
       "Under LGPL two point one slash three terms."},
      {"Version 2.0.0/2.0.1 here.",
       "Version two point zero point zero slash two point zero point one "
       "here."},
      {"It is 1.5/2 here.", "It is one point five slash two here."},
      {"See section 3.2.1 here.",
       "See section three point two point one here."},
      {"Route 8.8.0.0/16 here.",
       "Route eight point eight point zero point zero slash sixteen here."},
      // Ratings, where a rating stands; fractions elsewhere.
      {"It rated 4.5/5 stars.", "It rated four point five out of five stars."},
      {"Rated 4/5 stars.", "Rated four out of five stars."},
      {"It got 5/5 stars.", "It got five out of five stars."},
      {"It got 3.7/5 stars.", "It got three point seven out of five stars."},
      {"It scored 8/10 today.", "It scored eight out of ten today."},
      {"A score of 8.5/10 here.",
       "A score of eight point five out of ten here."},
      {"It won 7/10 points.", "It won seven out of ten points."},
      {"It rated 10/10.", "It rated ten out of ten."},
      {"A 3.5/4 average.", "A three point five out of four average."},
      {"It got 4.0/5 today.", "It got four point zero out of five today."},
      {"It is 5.5/5 here.", "It is five point five slash five here."},
      {"A 2/3 majority.", "A two thirds majority."},
      {"Add 3/5 of it.", "Add three fifths of it."},
      {"About 4/5 of them.", "About four fifths of them."},
      // Fractions with superscript numerators and subscript denominators.
      {"It is a factor of \xC2\xB9/n here.",
       "It is a factor of one over n here."},
      {"Add \xC2\xB9/\xE2\x82\x82 cup.", "Add one half cup."},
      {"Add \xC2\xB9\xE2\x81\x84\xE2\x82\x82 cup.", "Add one half cup."},
      {"Use \xC2\xB3/\xE2\x82\x84 of the dough.",
       "Use three quarters of the dough."},
      {"Add \xE2\x81\xB5/\xE2\x82\x88 cup.", "Add five eighths cup."},
      {"Add 1\xC2\xB9/\xE2\x82\x82 cups.", "Add one and one half cups."},
      {"Add \xC2\xBD cup.", "Add one half cup."},
      // Powers after any number, a closing bracket, a letter or a product.
      {"It is 1024\xC2\xB2 bytes.",
       "It is one thousand twenty four squared bytes."},
      {"It is 1000\xC2\xB2 now.", "It is one thousand squared now."},
      {"It is 1024, 1024\xC2\xB2, 1024\xC2\xB3 bytes.",
       "It is ten twenty four, one thousand twenty four squared, one thousand "
       "twenty four cubed bytes."},
      {"Take (a+b)\xC2\xB2 now.", "Take (a+b) squared now."},
      {"Take f(x)\xC2\xB2 now.", "Take f(x) squared now."},
      {"So A = \xCF\x80r\xC2\xB2 here.", "So A = pi r squared here."},
      {"So E = \xC2\xBDmv\xC2\xB2 here.", "So E = one half m v squared here."},
      {"Use signature_days\xC2\xB2 here.", "Use signature_days squared here."},
      {"It is 2\xE2\x81\xB8 bytes.", "It is two to the eighth bytes."},
      {"It is 10\xE2\x81\xBB\xC2\xB3 now.",
       "It is ten to the minus three now."},
      {"E=mc\xC2\xB2", "E = m c squared"},
      // Units: a slash, a product and a negative power read "per".
      {"It falls 9.8 m/s\xC2\xB2 here.",
       "It falls nine point eight meters per second squared here."},
      {"It is 9.8 m\xC2\xB7s\xE2\x81\xBB\xC2\xB2 here.",
       "It is nine point eight meters per second squared here."},
      {"Take 100 mg/L now.", "Take one hundred milligrams per liter now."},
      {"It is 3 W/m\xC2\xB2 here.", "It is three watts per square meter here."},
      {"It is 2.7 g/cm\xC2\xB3 here.",
       "It is two point seven grams per cubic centimeter here."},
      {"It is 1 m/s here.", "It is one meter per second here."},
      {"It is 3 kg\xC2\xB7m\xC2\xB2 here.",
       "It is three kilogram square meters here."},
      {"A band at 2350 cm\xE2\x81\xBB\xC2\xB9 here.",
       "A band at two thousand three hundred fifty per centimeter here."},
      {"It is 8.3 "
       "J\xC2\xB7mol\xE2\x81\xBB\xC2\xB9\xC2\xB7K\xE2\x81\xBB\xC2\xB9 "
       "here.",
       "It is eight point three joules per mole per kelvin here."},
      {"It is 60 km/h here.", "It is sixty kilometers per hour here."},
      {"Take 0.5 mg/kg now.",
       "Take zero point five milligrams per kilogram now."},
      {"Take 2 mg/kg/day now.",
       "Take two milligrams per kilogram per day now."},
      {"Use 3 in/s here.", "Use three inches per second here."},
      {"It is 3 N\xC2\xB7m here.", "It is three newton meters here."},
      {"It costs $5\xC2\xB2 now.", "It costs five dollars now."},
      // Footnote marks stay silent.
      {"See bug #5371\xC2\xB9 for more.", "See bug #5371 for more."},
      {"In 1999\xC2\xB9 the law passed.", "In 1999 the law passed."},
      {"The method\xC2\xB9 works.", "The method works."},
  };
  // The written-out texts, then the table 20 times over in the same run.
  constexpr size_t kRounds = 20;
  const size_t count = std::size(kCases);
  std::vector<std::string> texts;
  for (const auto& c : kCases) texts.push_back(c.written_out);
  for (size_t round = 0; round < kRounds; ++round) {
    for (const auto& c : kCases) texts.push_back(c.text);
  }
  const std::vector<std::string> spoken = SpokenPhonesOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;
  for (size_t i = count; i < spoken.size(); ++i) {
    ASSERT_NE(spoken[i % count], "") << texts[i % count];
    EXPECT_EQ(spoken[i], spoken[i % count])
        << texts[i] << " (round " << i / count << ")";
  }
}

// The same forms beside what stands around them in use, each read as its
// words written out, phone for phone: at a sentence's start and end, with
// a number or a unit after it, after a number and a comma, before a comma.
// Then in dense text over many pieces, the sentences one after another
// behind a first word of every length, so that the cuts fall at every
// place in and around each form; and in lists of one form, parted by
// commas or by blanks alone, and of telephone numbers joined by "or" and
// "and": each read as its sentences and items alone.
TEST(EnglishVoicePipelineTest, NumberFormsReadAlikeBesideOthersAndAtCuts) {
  const struct {
    const char* form;
    const char* written_out;
  } kForms[] = {
      {"12/31/03", "December thirty first oh three"},
      {"1/5/07", "January fifth oh seven"},
      {"12-31-03", "December thirty first oh three"},
      {"2.4.21", "two point four point twenty one"},
      {"3.10.2", "three point ten point two"},
      {"\xC2\xB9/n", "one over n"},
      {"\xC2\xB9/\xE2\x82\x82", "one half"},
      {"\xC2\xB9\xE2\x81\x84\xE2\x82\x82", "one half"},
      {"\xC2\xB3/\xE2\x82\x84", "three quarters"},
      {"1024\xC2\xB2", "one thousand twenty four squared"},
      {"1000\xC2\xB2", "one thousand squared"},
      {"(a+b)\xC2\xB2", "(a+b) squared"},
      {"\xCF\x80r\xC2\xB2", "pi r squared"},
      {"\xC2\xBDmv\xC2\xB2", "one half m v squared"},
      {"f(x)\xC2\xB2", "f(x) squared"},
      {"3 kg\xC2\xB7m\xC2\xB2", "three kilogram square meters"},
      {"9.8 m\xC2\xB7s\xE2\x81\xBB\xC2\xB2",
       "nine point eight meters per second squared"},
      {"2350 cm\xE2\x81\xBB\xC2\xB9",
       "two thousand three hundred fifty per centimeter"},
      {"8.3 J\xC2\xB7mol\xE2\x81\xBB\xC2\xB9\xC2\xB7K\xE2\x81\xBB\xC2\xB9",
       "eight point three joules per mole per kelvin"},
      {"signature_days\xC2\xB2", "signature days squared"},
      {"4.2/5.0", "four point two slash five point zero"},
      {"10.6/10.7", "ten point six slash ten point seven"},
      {"2.6/2.6.8.1",
       "two point six slash two point six point eight point one"},
      {"LGPL-2.1/3", "LGPL two point one slash three"},
      {"8.8.0.0/16", "eight point eight point zero point zero slash sixteen"},
      {"4.5/5 stars", "four point five out of five stars"},
      {"4/5 stars", "four out of five stars"},
      {"8/10 points", "eight out of ten points"},
      {"10 \xC2\xB5"
       "F",
       "ten microfarads"},
      {"10 \xC2\xB5"
       "A",
       "ten microamps"},
      {"5 \xC2\xB5V", "five microvolts"},
      {"3 \xC2\xB5W", "three microwatts"},
      {"47 \xC2\xB5H", "forty seven microhenries"},
      {"5 \xC2\xB5mol", "five micromoles"},
      {"9.8 m/s\xC2\xB2", "nine point eight meters per second squared"},
      {"100 mg/L", "one hundred milligrams per liter"},
      {"3 W/m\xC2\xB2", "three watts per square meter"},
      {"2.7 g/cm\xC2\xB3", "two point seven grams per cubic centimeter"},
      {"\xE2\x84\x83", "degrees Celsius"},
      {"\xE2\x84\x89", "degrees Fahrenheit"},
      {"\xC2\xB0"
       "F",
       "degrees Fahrenheit"},
      {"37 \xE2\x84\x83", "thirty seven degrees Celsius"},
      {"ca. 28", "circa twenty eight"},
      {"Sec. 22", "section twenty two"},
      {"Eq. 47", "equation forty seven"},
      {"ext. 68", "extension sixty eight"},
      {"n.\xC2\xBA 5", "number five"},
      {"1.\xC2\xBA", "first"},
      {"2.\xC2\xAA", "second"},
      {"========", "--"},
      {"~~~~~~~~", "--"},
      {"########", "--"},
  };
  const struct {
    const char* form;
    const char* written_out;
  } kFrames[] = {
      {"It was % then.", "It was % then."},
      {"So %.", "So %."},
      {"% 7 ft away.", "% seven feet away."},
      {"Take 6, % 7.", "Take six, % seven."},
      {"It was %, 9 kg.", "It was %, nine kilograms."},
  };
  const auto framed = [](const char* frame, const std::string& form) {
    std::string text = frame;
    return text.replace(text.find('%'), 1, form);
  };
  std::vector<std::string> texts, written;
  for (const auto& form : kForms) {
    for (const auto& frame : kFrames) {
      texts.push_back(framed(frame.form, form.form));
      written.push_back(framed(frame.written_out, form.written_out));
    }
  }
  const size_t framed_count = texts.size();
  texts.insert(texts.end(), written.begin(), written.end());
  // The first frame of every form in dense text, behind a first sentence
  // of one word of 6 to 45 letters.
  std::string body;
  for (const auto& form : kForms)
    body += " " + framed(kFrames[0].form, form.form);
  const size_t dense_from = texts.size();
  for (size_t letters = 6; letters <= 45; letters += 3) {
    texts.push_back("X" + std::string(letters - 1, 'a') + "." + body);
    texts.push_back("X" + std::string(letters - 1, 'a') + ".");
  }
  const size_t dense_end = texts.size();
  // A list of each form, and of telephone numbers, over several pieces.
  const std::vector<std::string> kPhones = {"(542) 555-0199", "(712) 555-0100",
                                            "555-0123", "(761) 555-0142"};
  struct List {
    std::vector<std::string> items;
    std::string between;
  };
  std::vector<List> lists;
  for (const auto& form : kForms) {
    // (A rule line alone says nothing.)
    if (std::string(form.written_out) != "--") {
      lists.push_back({{form.form}, ", "});
    }
  }
  // Numbers and their units or the words that make them ratings, with
  // nothing but blanks between them, where only a cut between two words is
  // left.
  for (const char* unit :
       {"5 kg", "3 mg", "7 lb", "100 mg/L",
        "10 \xC2\xB5"
        "F",
        "5 \xC2\xB5mol", "9.8 m/s\xC2\xB2", "3 kg\xC2\xB7m\xC2\xB2",
        "2350 cm\xE2\x81\xBB\xC2\xB9", "37 \xE2\x84\x83", "10:45 am",
        "4/5 stars", "8/10 points", "5 people", "May 4 1941", "JUL 4 1776",
        "5 Mbps", "2 Tbsp"}) {
    lists.push_back({{unit}, " "});
  }
  for (const char* between : {" or ", " and "}) {
    for (size_t start = 0; start < kPhones.size(); ++start) {
      std::vector<std::string> items(kPhones.begin() + start, kPhones.end());
      items.insert(items.end(), kPhones.begin(), kPhones.begin() + start);
      lists.push_back({items, between});
    }
  }
  const size_t lists_from = texts.size();
  std::vector<std::vector<size_t>> list_items;  // each item's text
  for (const List& list : lists) {
    std::string text = "We heard";
    list_items.emplace_back();
    for (size_t n = 0; text.size() < 1300; ++n) {
      text += (n == 0 ? " " : list.between) + list.items[n % list.items.size()];
      list_items.back().push_back(n % list.items.size());
    }
    texts.push_back(text + ".");
  }
  const size_t items_from = texts.size();
  for (const List& list : lists) {
    texts.insert(texts.end(), list.items.begin(), list.items.end());
  }
  texts.push_back("We heard 5 or 6 and 7.");
  const std::vector<std::string> spoken = SpokenPhonesOfEachText(texts);
  if (HasFatalFailure() || IsSkipped()) return;

  for (size_t i = 0; i < framed_count; ++i) {
    ASSERT_NE(spoken[framed_count + i], "") << written[i];
    EXPECT_EQ(spoken[i], spoken[framed_count + i]) << texts[i];
  }
  std::string alone;
  for (size_t f = 0; f < std::size(kForms); ++f) {
    alone += " " + spoken[f * std::size(kFrames)];
  }
  for (size_t t = dense_from; t < dense_end; t += 2) {
    SCOPED_TRACE(texts[t + 1]);
    ASSERT_GT(zovoru::tts::TokenizeAndClassifyGrm::TextPieces(
                  texts[t],
                  zovoru::tts::TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)
                  .size(),
              3u);
    const std::string expected = spoken[t + 1] + alone;
    EXPECT_TRUE(spoken[t] == expected) << FirstDifference(spoken[t], expected);
  }
  // The readings of the words that join the items.
  std::map<std::string, std::string> joiners;
  const std::string& short_list = spoken.back();
  for (size_t at = 0, end; at < short_list.size(); at = end + 2) {
    end = std::min(short_list.find('}', at), short_list.size());
    const std::string word = short_list.substr(at, end + 1 - at);
    const std::string spelling = word.substr(0, word.find('{'));
    if (spelling == "or" || spelling == "and") joiners[spelling] = word;
  }
  ASSERT_EQ(joiners.size(), 2u) << spoken.back();
  const std::string heard =
      short_list.substr(0, short_list.find('}', short_list.find("heard{")) + 1);
  size_t item_text = items_from;
  for (size_t l = 0; l < lists.size(); ++l) {
    const size_t list_text = lists_from + l;
    SCOPED_TRACE(texts[list_text].substr(0, 60));
    std::string between;
    for (const char c : lists[l].between) {
      if (std::isalpha(static_cast<unsigned char>(c))) between += c;
    }
    std::string expected = heard;
    for (size_t n = 0; n < list_items[l].size(); ++n) {
      const std::string& item = spoken[item_text + list_items[l][n]];
      ASSERT_NE(item, "") << lists[l].items[list_items[l][n]];
      if (n > 0 && !between.empty()) expected += " " + joiners[between];
      expected += " " + item;
    }
    item_text += lists[l].items.size();
    EXPECT_TRUE(spoken[list_text] == expected)
        << FirstDifference(spoken[list_text], expected);
  }
}

}  // namespace
}  // namespace voicedata
