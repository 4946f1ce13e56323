#include "voicedata/grammars/english_context_words.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "strings/stringpiece.h"
#include "voicedata/lexicon/lexicon_builder.h"

namespace voicedata {
namespace grammars {
namespace {

using Words = std::vector<std::string>;

// Words before a verb: to, modals, negated auxiliaries and the subject
// pronouns whose verb takes no -s (I read, they object).
const Words& VerbCues() {
  static const Words* words = new Words{
      "to",      "will",     "would",    "can",       "could",  "should",
      "shall",   "must",     "may",      "might",     "cannot", "can't",
      "won't",   "wouldn't", "couldn't", "shouldn't", "don't",  "didn't",
      "doesn't", "do",       "did",      "please",    "let's",  "i",
      "we",      "you",      "they"};
  return *words;
}

// Words before a noun: articles, demonstratives, possessives and a few
// common adjectives.
const Words& NounCues() {
  static const Words* words = new Words{
      "a",    "an",    "the", "this",  "that", "these", "those", "his",  "her",
      "its",  "their", "our", "my",    "your", "no",    "every", "each", "any",
      "some", "new",   "old", "first", "last", "good",  "great", "own"};
  return *words;
}

// Adverbs passed over when looking for the neighbouring word (I will never
// read, they have already read).
const Words& StopWords() {
  static const Words* words =
      new Words{"also",  "never", "always", "just", "often", "then",    "not",
                "still", "soon",  "only",   "even", "ever",  "already", "now"};
  return *words;
}

// Prepositions: a word after one is a noun (made of lead, in use, under
// contract). "to" is not among them: before a heteronym it marks the verb.
const Words& Prepositions() {
  static const Words* words =
      new Words{"of",      "in",     "for",     "with",    "without", "from",
                "by",      "about",  "on",      "into",    "under",   "after",
                "against", "during", "through", "between", "among",   "across",
                "over",    "like",   "beyond",  "within",  "upon",    "toward"};
  return *words;
}

// Words before the -s form of a verb: the third-person subjects (she
// lives, it presents, nobody objects). "this" is among them, since it
// never stands before a plural noun.
const Words& ThirdPersonCues() {
  static const Words* words = new Words{
      "he",        "she",        "it",        "this",    "who",    "one",
      "someone",   "somebody",   "anyone",    "anybody", "nobody", "everyone",
      "everybody", "everything", "something", "nothing"};
  return *words;
}

// Words before a plural noun: the determiners of NounCues that take a
// plural (not a, this, that, each, every), quantifiers and numbers.
const Words& PluralNounCues() {
  static const Words* words = [] {
    auto* cues = new Words;
    for (const std::string& word : NounCues()) {
      if (word != "a" && word != "an" && word != "this" && word != "that" &&
          word != "each" && word != "every") {
        cues->push_back(word);
      }
    }
    for (const char* word :
         {"many",     "several", "few",      "both",    "all",      "other",
          "various",  "such",    "more",     "most",    "two",      "three",
          "four",     "five",    "six",      "seven",   "eight",    "nine",
          "ten",      "hundred", "thousand", "million", "millions", "thousands",
          "hundreds", "whose"}) {
      cues->push_back(word);
    }
    return cues;
  }();
  return *words;
}

// Words after a plural noun that a third-person verb never has right
// after it: the plural forms of "be" and "have", modals (the records were
// lost, permits are required, uses include ...).
const Words& PluralNounFollowers() {
  static const Words* words =
      new Words{"are",    "were",   "have",    "include", "included", "remain",
                "do",     "don't",  "can",     "could",   "will",     "would",
                "should", "must",   "may",     "might",   "cannot",   "can't",
                "won't",  "aren't", "weren't", "haven't"};
  return *words;
}

Words Plus(const Words& a, const Words& b) {
  Words out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// One reading of a heteronym and the conditions that choose it.
struct Reading {
  std::string wordid;
  bool is_default = false;
  Words follow_word;      // the word before the heteronym
  Words before_word;      // the word after it
  Words follow_semclass;  // the semiotic class of the unit before it
  Words contexts;         // word sequences that contain it
  bool sentence_initial = false;
  std::string text;  // the written form, with its capitals
  // The reading's role, by which the role rules choose it ("noun", "verb",
  // "noun_s", "verb_s"); none for readings they leave alone.
  std::string role;
  // Words passed over when looking for the word before or after; when
  // empty, StopWords().
  Words stop_words;
};

struct Heteronym {
  std::string spelling;
  std::vector<Reading> readings;
};

// The roles of the readings of the words with readings of two roles: the
// noun's and the verb's of the base form and of the -s form, and the
// adjective's.
const char kNoun[] = "noun";
const char kVerb[] = "verb";
const char kNounS[] = "noun_s";
const char kVerbS[] = "verb_s";
const char kAdjective[] = "adjective";

Reading WithRole(Reading reading, const std::string& role) {
  reading.role = role;
  return reading;
}

Reading Default(Reading reading) {
  reading.is_default = true;
  return reading;
}

Reading Id(const std::string& wordid) {
  Reading reading;
  reading.wordid = wordid;
  return reading;
}

Reading After(const std::string& wordid, const Words& follow,
              const Words& before = {}) {
  Reading reading = Id(wordid);
  reading.follow_word = follow;
  reading.before_word = before;
  return reading;
}

// The noun reading of a noun/verb heteronym: after a determiner or a
// preposition, and after the words of `extra`.
Reading Noun(const std::string& wordid, const Words& extra = {},
             const Words& before = {}) {
  Reading reading = WithRole(
      After(wordid, Plus(Plus(NounCues(), Prepositions()), extra), before),
      kNoun);
  // After "that" the role rules decide: the determiner before a noun, the
  // relative pronoun before a verb's object or after a plural noun.
  reading.follow_word.erase(std::remove(reading.follow_word.begin(),
                                        reading.follow_word.end(), "that"),
                            reading.follow_word.end());
  return reading;
}

// The noun reading of a heteronym whose verb is the default: as Noun, but
// "that" before it marks the noun only when a verb or "of" follows (that
// use is rare, that use of colour), since after a relative "that" the verb
// is as likely (workers that produce goods).
Reading NounOfVerb(const std::string& wordid, const Words& extra = {},
                   const Words& before = {}) {
  Reading reading = Noun(wordid, extra, before);
  for (const char* word :
       {"is", "was", "has", "had", "will", "would", "can", "could", "should",
        "must", "may", "might", "seems", "seemed", "of"}) {
    reading.contexts.push_back("that " + wordid + " " + word);
  }
  return reading;
}

// The verb reading of a noun/verb heteronym: after "to", a modal, a subject
// pronoun or "who" (and the words of `extra`), before the words of
// `before`; after "that" or "which" the role rules decide (developers that
// use the tools).
Reading Verb(const std::string& wordid, const Words& extra = {},
             const Words& before = {}) {
  return WithRole(After(wordid, Plus(Plus(VerbCues(), {"who"}), extra), before),
                  kVerb);
}

Reading WithContexts(Reading reading, const Words& contexts) {
  reading.contexts.insert(reading.contexts.end(), contexts.begin(),
                          contexts.end());
  return reading;
}

// The plural noun reading of a noun/verb heteronym's -s form: after a
// plural determiner, a quantifier, a number or a preposition (and the
// words of `extra`), before the words of `before` or a plural verb.
Reading PluralNoun(const std::string& wordid, const Words& extra = {},
                   const Words& before = {}) {
  return WithRole(
      After(wordid, Plus(Plus(PluralNounCues(), Prepositions()), extra),
            Plus(PluralNounFollowers(), before)),
      kNounS);
}

// The verb reading of a heteronym's -s form, as Verb reads the base form:
// after a third-person subject or "who" (and the words of `extra`), before
// the words of `before`; after "that" or "which" the role rules decide
// (the wall that separates the gardens).
Reading ThirdPersonVerb(const std::string& wordid, const Words& extra = {},
                        const Words& before = {}) {
  return WithRole(After(wordid, Plus(ThirdPersonCues(), extra), before),
                  kVerbS);
}

// The readings of "read": the past (/r eh d/) and the present (/r iy d/),
// by the cues of its clause. In order: the past after an auxiliary or a
// third-person subject (has read, he read) or in a question of the perfect
// (have you read), or after a past time word and its subject (yesterday I
// read); the present after "to" or a modal, or in a question or negation
// with "do" or a modal (did you read); the past before a past time
// word, passing over the object (read the report yesterday, read it an
// hour ago); the present after the other subjects, and by default.
std::vector<Reading> ReadReadings() {
  Reading perfect = After(
      "read", {"have",   "has",   "had",     "having", "haven't", "hasn't",
               "hadn't", "was",   "were",    "been",   "is",      "are",
               "be",     "being", "he",      "she",    "it",      "i've",
               "you've", "we've", "they've", "he's",   "she's",   "i'd",
               "you'd",  "we'd",  "they'd",  "he'd",   "she'd"});
  const Words subjects = {"i", "you", "we", "they", "he", "she", "it"};
  for (const char* auxiliary :
       {"have", "has", "had", "haven't", "hasn't", "hadn't"}) {
    for (const std::string& subject : subjects) {
      for (const char* adverb :
           {"", "ever ", "never ", "already ", "not ", "just ", "really "}) {
        perfect.contexts.push_back(std::string(auxiliary) + " " + subject +
                                   " " + adverb + "read");
      }
    }
  }
  for (const char* time : {"yesterday", "ago", "recently", "earlier",
                           "last night", "last week", "last year", "last month",
                           "last summer", "last weekend", "last time"}) {
    for (const std::string& subject : subjects) {
      for (const char* comma : {"", " ,"}) {
        perfect.contexts.push_back(std::string(time) + comma + " " + subject +
                                   " read");
      }
    }
  }
  Reading modal =
      After("read_v",
            {"to",      "will",     "would",    "can",       "could",  "should",
             "shall",   "must",     "may",      "might",     "cannot", "can't",
             "won't",   "wouldn't", "couldn't", "shouldn't", "don't",  "didn't",
             "doesn't", "do",       "did",      "does",      "please", "let's",
             "i'll",    "you'll",   "we'll",    "they'll"});
  // Questions and negations of the present and of the future: did you
  // read, will they ever read (the subject between the two).
  for (const char* auxiliary :
       {"do",    "does",  "did",      "don't",  "doesn't",  "didn't",   "will",
        "would", "can",   "could",    "should", "shall",    "must",     "may",
        "might", "won't", "wouldn't", "can't",  "couldn't", "shouldn't"}) {
    for (const std::string& subject : subjects) {
      for (const char* adverb :
           {"", "ever ", "never ", "not ", "really ", "just ", "also ",
            "usually ", "still ", "actually "}) {
        modal.contexts.push_back(std::string(auxiliary) + " " + subject + " " +
                                 adverb + "read");
      }
    }
  }
  Reading past_time = After("read", {},
                            {"yesterday", "ago", "earlier", "recently", "night",
                             "week", "weekend", "month", "year", "summer"});
  past_time.stop_words =
      Plus(StopWords(),
           {"the",     "a",        "an",      "that",    "this",     "these",
            "those",   "my",       "your",    "his",     "her",      "its",
            "our",     "their",    "it",      "them",    "him",      "us",
            "me",      "one",      "whole",   "entire",  "last",     "first",
            "new",     "book",     "books",   "letter",  "letters",  "paper",
            "papers",  "report",   "reports", "article", "articles", "story",
            "stories", "news",     "novel",   "novels",  "chapter",  "chapters",
            "page",    "pages",    "poem",    "poems",   "email",    "emails",
            "message", "messages", "note",    "notes",   "review",   "essay",
            "post",    "two",      "three",   "four",    "five",     "few",
            "several", "many",     "some",    "long",    "hour",     "hours",
            "day",     "days",     "minutes", "weeks",   "months",   "years",
            "time",    "while"});
  Reading subject = Default(After("read_v", {"i", "we", "you", "they"}));
  return {perfect, modal, past_time, subject};
}

// The words that begin the object of a verb reading that its object also
// shows (present the results, close the door).
const Words& VerbObjects() {
  static const Words* words = new Words{
      "the", "a",    "an",   "your", "my",   "his", "her", "their", "our",
      "its", "this", "that", "it",   "them", "him", "us",  "me"};
  return *words;
}

// The heteronyms. Within a spelling the readings are tried in this order,
// kind of condition by kind of condition (whole word sequences first, then
// the word before and the word after), so where two readings could both
// hold the first one listed wins.
std::vector<Heteronym> Heteronyms() {
  const Words& verb = VerbCues();
  const Words& noun = NounCues();
  const Words& objects = VerbObjects();
  return {
      {"read", ReadReadings()},
      // The metal where the words around show it (made of lead, lead
      // pipes, zinc and lead); else /l iy d/, the verb's and the noun's of
      // the other sense, which everyday text meets more often (took the
      // lead, the lead singer, follow my lead): that noun has no entry of
      // its own, and the metal no role, so the role rules leave a noun to
      // the default.
      {"lead",
       {WithContexts(
            After("lead",
                  {"of", "from", "with", "without", "containing", "molten",
                   "toxic", "poisonous"},
                  {"pipe",     "pipes",   "paint",         "poisoning",
                   "pencil",   "pencils", "weight",        "weights",
                   "shot",     "crystal", "acid",          "mine",
                   "mines",    "levels",  "exposure",      "based",
                   "free",     "oxide",   "solder",        "sheet",
                   "sheets",   "roof",    "contamination", "dust",
                   "ore",      "bullet",  "bullets",       "balloon",
                   "glass",    "pellets", "shielding",     "apron",
                   "toxicity", "content", "poisoned",      "lined"}),
            {"zinc and lead", "copper and lead", "tin and lead",
             "iron and lead", "mercury and lead", "arsenic and lead",
             "lead and zinc", "lead and copper", "lead and tin",
             "lead and cadmium", "lead and mercury", "lead and arsenic"}),
        Default(Verb("lead_v"))}},
      // The adjective, also as the adverb after a verb of showing (broadcast
      // live, goes out live).
      {"live",
       {WithRole(
            After("live",
                  {"go",        "goes",       "went",      "going",     "gone",
                   "broadcast", "broadcasts", "aired",     "airs",      "air",
                   "streamed",  "streams",    "televised", "performed", "play",
                   "perform",   "performs",   "played",    "plays",     "sang",
                   "sings",     "appeared",   "appears",   "out",       "shown",
                   "screened",  "reported",   "sung"},
                  {"music",        "show",       "shows",     "broadcast",
                   "broadcasts",   "audience",   "audiences", "performance",
                   "performances", "concert",    "concerts",  "album",
                   "coverage",     "event",      "events",    "stream",
                   "streams",      "wire",       "wires",     "bait",
                   "animals",      "ammunition", "recording", "recordings",
                   "television",   "tv",         "radio",     "band",
                   "footage",      "feed",       "version",   "action"}),
            kAdjective),
        Default(Verb("live_v", {"people"}))}},
      {"record",
       {Default(Noun("record", {"world", "criminal", "track", "off", "public",
                                "medical"})),
        Verb("record_v", {}, objects)}},
      // The adjective (/p r eh z ax n t/, as the noun) after a form of "be"
      // and after a conjunction that leaves out its clause's subject and
      // verb (the field is present, if present, when not present).
      {"present",
       {After("present",
              {"is",    "are",      "was",      "were",   "be",     "been",
               "being", "am",       "isn't",    "aren't", "wasn't", "weren't",
               "it's",  "that's",   "there's",  "what's", "if",     "when",
               "where", "whenever", "wherever", "unless", "while",  "whether"}),
        Default(Noun("present", {"at", "birthday", "christmas", "wedding"})),
        Verb("present_v", {},
             Plus(objects, {"evidence", "results", "awards"}))}},
      {"object", {Default(Noun("object")), Verb("object_v", {}, {"to"})}},
      {"content",
       {Default(
            Noun("content", {"web", "online", "digital", "video", "original"})),
        WithRole(
            After("content_v",
                  {"am",        "is",     "are",    "was",      "were", "be",
                   "been",      "being",  "feel",   "feels",    "felt", "seem",
                   "seems",     "seemed", "remain", "remained", "very", "quite",
                   "perfectly", "fairly", "more",   "less",     "so"},
                  {"with"}),
            kVerb)}},
      {"wind",
       {Default(Noun("wind", {"strong", "cold", "north", "south", "east",
                              "west", "solar"})),
        Verb("wind_v", {}, Plus(objects, {"up", "down", "around", "round"}))}},
      {"tear",
       {WithContexts(Verb("tear_v", {},
                          {"up", "down", "apart", "off", "open", "into",
                           "through", "out"}),
                     {"wear and tear"}),
        Default(
            WithRole(After("tear", Plus(noun, {"single"}),
                           {"drop", "drops", "gas", "duct", "ducts", "rolled",
                            "ran", "fell", "streaked", "stained"}),
                     kNoun))}},
      {"close",
       {Default(WithRole(
            After("close",
                  {"very",   "so",     "too",  "as",     "a",    "quite",
                   "fairly", "really", "stay", "stayed", "come", "comes",
                   "came",   "get",    "gets", "got",    "is",   "are",
                   "was",    "were",   "be",   "been",   "up",   "at"},
                  {"to", "by", "friend", "friends", "call", "relative",
                   "relatives", "enough", "together", "attention", "behind",
                   "contact"}),
            kNoun)),
        Verb("close_v", {}, Plus(objects, {"down", "all", "every"}))}},
      {"use",
       {NounOfVerb(
            "use",
            {"much", "drug", "land", "water", "fair", "personal", "commercial"},
            {"of"}),
        Default(Verb("use_v"))}},
      {"wound",
       {Default(After(
            "wound_n",
            Plus(noun, {"stab", "gunshot", "bullet", "head", "open", "deep",
                        "fatal", "mortal", "knife", "exit", "entry"}))),
        WithContexts(
            After("wound",
                  {"i", "he", "she", "we", "they", "it", "who", "road", "path",
                   "river", "trail", "clock"},
                  {"up", "down", "around", "round", "through", "along", "the",
                   "his", "her", "its", "their", "my", "your"}),
            {"that wound up", "that wound the", "which wound through"})}},
      // The adjective after a linking verb too (the difference is minute),
      // and by its role before a noun (a minute insect); the noun of time
      // before the words that follow it where the rule of adjectives before
      // nouns would take them for its noun (a minute later, the minute
      // hand), and after a number or a word of place in time (a five minute
      // walk, at the last minute, this very minute).
      {"minute",
       {WithRole(WithContexts(After("minute_j", {"in"},
                                    {"detail", "details", "amount", "amounts",
                                     "quantity", "quantities", "trace",
                                     "traces", "particle", "particles",
                                     "change", "changes", "difference",
                                     "differences", "fraction", "portion"}),
                              {"is minute", "are minute", "was minute",
                               "were minute", "seem minute", "seems minute",
                               "so minute", "too minute", "quite minute"}),
                 kAdjective),
        [] {
          Reading reading = Default(WithRole(
              After("minute_n",
                    {"one",    "two",    "three",   "four",   "five",
                     "six",    "seven",  "eight",   "nine",   "ten",
                     "eleven", "twelve", "fifteen", "twenty", "thirty",
                     "forty",  "fifty",  "sixty",   "ninety", "hundred",
                     "few",    "last",   "next",    "first",  "final",
                     "extra",  "spare",  "single",  "whole",  "very",
                     "same",   "each",   "per",     "half",   "quarter",
                     "more",   "good",   "full",    "long",   "entire"},
                    {"later",  "earlier", "longer",   "ago",       "late",
                     "away",   "left",    "long",     "hand",      "hands",
                     "mark",   "marks",   "steak",    "rice",      "book",
                     "books",  "taker",   "takers",   "man",       "men",
                     "counts", "passed",  "passes",   "went",      "goes",
                     "walk",   "drive",   "ride",     "run",       "break",
                     "breaks", "silence", "interval", "intervals", "delay",
                     "delays", "wait",    "warning",  "video",     "videos",
                     "clip",   "film",    "segment",  "session",   "sessions",
                     "call",   "calls",   "meeting",  "mile",      "miles",
                     "max",    "maximum", "minimum",  "average",   "flight",
                     "trip",   "journey", "detour",   "lesson",    "lessons",
                     "speech", "talk",    "workout",  "timer"}),
              kNoun));
          // A number written in figures (a 5 minute walk).
          reading.follow_semclass = {"cardinal"};
          return reading;
        }()}},
      {"bass",
       {After("bass",
              {"caught", "catch", "catching", "largemouth", "smallmouth",
               "striped", "sea"},
              {"fishing", "boat", "boats", "fish", "lake", "fisherman",
               "fishermen", "lure", "lures"}),
        Default(
            After("bass_n",
                  {"double", "electric", "plays", "play", "played", "playing"},
                  {"guitar", "guitars", "player", "players", "line", "clef",
                   "drum", "drums", "note", "notes", "voice", "singer"}))}},
      {"bow",
       {After("bow_n",
              {"tied", "tie", "ties", "ribbon", "pink", "red", "blue", "white",
               "violin", "cello", "cross", "long", "hair", "velvet", "silk",
               "big"},
              {"and", "tie", "ties", "string", "strings", "hunting"}),
        Default(After("bow", Plus(verb, {"take", "took", "deep", "low"})))}},
      {"row",
       {After("row_n",
              {"heated", "blazing", "furious", "bitter", "diplomatic",
               "political", "public", "huge", "big", "major", "fierce",
               "violent"},
              {"erupted", "broke", "between"}),
        Default(After(
            "row", Plus(noun, {"front", "back", "second", "third", "in"})))}},
      {"desert",
       {Default(Noun("desert", {"sahara", "gobi", "arid", "hot", "vast"})),
        Verb("desert_v", {}, objects)}},
      {"produce",
       {NounOfVerb(
            "produce",
            {"fresh", "organic", "local", "farm", "agricultural", "seasonal"},
            {"section", "aisle", "aisles", "stand", "stands", "market",
             "markets", "department"}),
        Default(Verb("produce_v"))}},
      {"permit",
       {NounOfVerb("permit",
                   {"parking", "work", "building", "residence", "fishing",
                    "hunting", "travel", "special", "entry", "exit"}),
        Default(Verb("permit_v"))}},
      {"refuse",
       {NounOfVerb("refuse", {"household", "garden", "kitchen", "industrial"},
                   {"collection", "collector", "collectors", "bin", "bins",
                    "disposal", "dump", "truck", "trucks", "sack", "sacks"}),
        Default(Verb("refuse_v"))}},
      {"project",
       {Default(Noun("project", {"research", "pilot", "construction", "class",
                                 "school", "group", "joint"})),
        Verb("project_v", {}, {"onto", "into"})}},
      {"conduct",
       {Default(Noun("conduct", {"bad", "professional", "sexual"})),
        Verb("conduct_v", {}, objects)}},
      {"contract",
       {Default(Noun("contract")),
        Verb("contract_v", {"muscles", "metals", "pupils"})}},
      {"invalid",
       {Default(Id("invalid")),
        [] {
          Reading reading = Id("invalid_n");
          reading.contexts = {"as an invalid", "became an invalid",
                              "become an invalid", "an invalid for",
                              "bedridden invalid"};
          return reading;
        }()}},
      {"separate",
       {Default(WithRole(
            After("separate", Plus(noun, {"two", "three", "several", "many",
                                          "into", "in", "on"})),
            kNoun)),
        Verb("separate_v", {}, Plus(objects, {"out"}))}},
      {"estimate",
       {Default(WithRole(
            After("estimate", Plus(noun, {"rough", "conservative", "initial",
                                          "official", "best"})),
            kNoun)),
        Verb("estimate_v",
             {"experts", "analysts", "scientists", "researchers", "officials"},
             {"that", "the", "how", "it", "its", "their", "about"})}},
      {"polish",
       {[] {
          Reading reading = After(
              "polish_j", {"speak", "speaks", "spoke", "speaking"},
              {"government",  "people",  "language", "border",  "army",
               "president",   "city",    "cities",   "capital", "citizen",
               "citizens",    "history", "culture",  "food",    "cuisine",
               "word",        "words",   "name",     "names",   "parliament",
               "authorities", "prime",   "national", "team",    "forces"});
          reading.text = "Polish";
          return reading;
        }(),
        [&verb] {
          Reading reading = Default(After(
              "polish", Plus(verb, {"nail", "shoe", "furniture", "silver"})));
          // A sentence that begins with the word is an order (Polish the
          // silver), whatever its capital says.
          reading.sentence_initial = true;
          return reading;
        }()}},
      {"does",
       {After("does", {"the", "two", "three", "several", "many", "few"},
              {"and", "graze", "grazed", "grazing"}),
        Default(Id("does_v"))}},
      {"house", {Default(Noun("house")), Verb("house_v", {}, {"a", "an"})}},
  };
}

// The inflected forms of the heteronyms that the lexicon holds with both
// readings, read by the conditions of their base forms: the -s form of a
// noun/verb heteronym is a plural noun or a third-person verb (the lives of
// the saints, she lives in Paris), with the cue words of its base turned to
// the plural and the third person; the default is the base form's (the
// verb for use, permit and produce), except where the base's other reading
// is an adjective without an -s form (live, separate). "reading", the -ing
// form of "read", has no tense: it is the present's reading, as the base's
// default is.
std::vector<Heteronym> InflectedHeteronyms() {
  const Words& objects = VerbObjects();
  return {
      // The noun, the default as the lexicon's first entry: also after the
      // verbs that take lives as their object and the adjectives before it
      // (saved lives, put lives in danger, private lives); the verb also
      // before the words that place its subject (my sister lives in Ohio).
      {"lives",
       {Default(PluralNoun(
            "lives", {"save",        "saves",       "saved",       "saving",
                      "lose",        "lost",        "losing",      "cost",
                      "costs",       "claimed",     "claim",       "claims",
                      "change",      "changed",     "changing",    "changes",
                      "touch",       "touched",     "improve",     "improved",
                      "improving",   "ruin",        "ruined",      "risk",
                      "risked",      "risking",     "affect",      "affected",
                      "affecting",   "transform",   "transformed", "shape",
                      "shaped",      "took",        "take",        "taken",
                      "put",         "puts",        "putting",     "endanger",
                      "endangered",  "endangering", "threaten",    "threatened",
                      "threatening", "human",       "innocent",    "young",
                      "civilian",    "normal",      "private",     "personal",
                      "daily",       "everyday",    "busy",        "past",
                      "future",      "whole",       "entire",      "separate",
                      "double",      "real"})),
        ThirdPersonVerb(
            "lives_v", {},
            {"in", "at", "near", "with", "here", "there", "alone", "together",
             "abroad", "nearby", "next", "upstairs", "downstairs", "close"})}},
      {"records",
       {Default(PluralNoun("records", {"world", "criminal", "track", "off",
                                       "public", "medical"})),
        ThirdPersonVerb("records_v", {}, objects)}},
      {"presents",
       {Default(PluralNoun("presents", {"birthday", "christmas", "wedding"})),
        ThirdPersonVerb("presents_v", {},
                        Plus(objects, {"evidence", "results", "awards"}))}},
      {"objects",
       {Default(PluralNoun("objects")),
        // Not before "to" as the base form's verb is: the plural noun
        // stands there as often (allows certain objects to be missing).
        ThirdPersonVerb("objects_v")}},
      {"contents",
       {Default(PluralNoun("contents",
                           {"web", "online", "digital", "video", "original"})),
        ThirdPersonVerb("contents_v", {},
                        {"himself", "herself", "itself", "oneself"})}},
      {"tears",
       {ThirdPersonVerb("tears_v", {},
                        {"up", "apart", "off", "open", "into", "through"}),
        Default(PluralNoun("tears", {},
                           {"ran", "rolled", "fell", "streamed", "streaming",
                            "welled", "flowed", "of", "in"}))}},
      {"uses",
       {PluralNoun(
            "uses",
            {"much", "drug", "land", "water", "fair", "personal", "commercial"},
            {"of", "for"}),
        Default(ThirdPersonVerb("uses_v"))}},
      {"permits",
       {PluralNoun("permits",
                   {"parking", "work", "building", "residence", "fishing",
                    "hunting", "travel", "special", "entry", "exit"}),
        Default(ThirdPersonVerb("permits_v"))}},
      {"projects",
       {Default(PluralNoun("projects", {"research", "pilot", "construction",
                                        "class", "school", "group", "joint"})),
        ThirdPersonVerb("projects_v", {}, {"onto", "into"})}},
      {"contracts",
       {Default(PluralNoun("contracts")),
        ThirdPersonVerb("contracts_v", {"muscle", "metal", "pupil"})}},
      {"separates",
       {PluralNoun("separates"),
        Default(ThirdPersonVerb("separates_v", {}, Plus(objects, {"out"})))}},
      {"estimates",
       {Default(PluralNoun("estimates", {"rough", "conservative", "initial",
                                         "official", "best"})),
        ThirdPersonVerb(
            "estimates_v", {"expert", "analyst", "scientist", "researcher"},
            {"that", "the", "how", "it", "its", "their", "about"})}},
      {"houses",
       {Default(PluralNoun("houses")),
        ThirdPersonVerb("houses_v", {}, {"a", "an"})}},
      {"produces",
       {PluralNoun("produces", {"fresh", "organic", "local", "farm",
                                "agricultural", "seasonal"}),
        Default(ThirdPersonVerb("produces_v"))}},
      {"deserts",
       {Default(
            PluralNoun("deserts", {"sahara", "gobi", "arid", "hot", "vast"})),
        WithContexts(ThirdPersonVerb("deserts_v", {}, objects),
                     {"just deserts"})}},
      {"reading", {Id("reading"), Default(Id("reading_v"))}},
  };
}

// The word classes of the role rules (AddRoleRules). An entry that begins
// with "-" is a spelling ending.
const std::vector<std::pair<const char*, Words>>& RoleWordClasses() {
  static const auto* classes = new std::vector<std::pair<const char*, Words>>{
      // Adverbs passed over between a subject and its verb (she never
      // objects, I strongly object).
      {"adverb",
       {"also",        "never",     "always",    "just",       "often",
        "then",        "not",       "still",     "soon",       "only",
        "even",        "ever",      "already",   "now",        "really",
        "usually",     "sometimes", "rarely",    "seldom",     "generally",
        "actually",    "certainly", "probably",  "strongly",   "firmly",
        "simply",      "finally",   "regularly", "frequently", "constantly",
        "openly",      "publicly",  "quietly",   "suddenly",   "repeatedly",
        "immediately", "clearly",   "surely"}},
      // Subjects of an -s verb.
      {"subject_s",
       {"he", "she", "it", "who", "someone", "somebody", "anyone", "anybody",
        "nobody", "everyone", "everybody", "everything", "something",
        "nothing"}},
      // Words before a base-form verb: subject pronouns, "to", modals and
      // auxiliaries, "who".
      {"before_verb",
       {"i",        "we",        "you",     "they",   "to",      "will",
        "would",    "can",       "could",   "should", "shall",   "must",
        "may",      "might",     "cannot",  "can't",  "won't",   "wouldn't",
        "couldn't", "shouldn't", "don't",   "didn't", "doesn't", "do",
        "did",      "does",      "please",  "let's",  "who",     "i'll",
        "we'll",    "you'll",    "they'll", "he'll",  "she'll",  "i'd",
        "we'd",     "you'd",     "they'd"}},
      {"relative", {"that", "which"}},
      // The -s verbs that a bare infinitive follows at once (this filter
      // helps separate oil): after them a word of two readings is the
      // verb. (Make, let, see, hear, watch and bid take an object before
      // theirs: she makes separate piles.)
      {"before_bare_verb", {"helps"}},
      // The auxiliaries of the perfect: a past participle comes next (the
      // wine had aged well, God has blessed them).
      {"perfect",
       {"have", "has", "had", "having", "haven't", "hasn't", "hadn't", "i've",
        "you've", "we've", "they've", "i'd", "you'd", "we'd", "they'd", "he'd",
        "she'd"}},
      // The -ed forms, of the homographs whose verb reading is a past
      // participle.
      {"ed_form", {"-ed"}},
      // The words that begin a verb's object.
      {"object",
       {"the",        "a",         "an",       "his",     "her",
        "my",         "your",      "our",      "their",   "its",
        "this",       "these",     "those",    "it",      "them",
        "him",        "us",        "me",       "every",   "each",
        "another",    "himself",   "herself",  "itself",  "themselves",
        "myself",     "ourselves", "yourself", "someone", "something",
        "everything", "everyone",  "anything"}},
      // Determiners, possessives, numbers, adjectives, prepositions and the
      // verbs and participles whose object or head noun comes next.
      {"determiner",
       {"the", "a", "an", "this", "that", "these", "those", "every", "each",
        "no", "any", "some", "another", "either", "neither", "such", "what",
        "which", "whose"}},
      {"possessive",
       {"my", "your", "his", "her", "its", "our", "their", "-'s"}},
      {"number",
       {"one",       "two",     "three",   "four",  "five",   "six",
        "seven",     "eight",   "nine",    "ten",   "eleven", "twelve",
        "fifteen",   "twenty",  "thirty",  "forty", "fifty",  "hundred",
        "thousand",  "million", "billion", "dozen", "dozens", "hundreds",
        "thousands", "millions"}},
      {"adjective",
       {"new",          "old",           "good",          "great",
        "big",          "small",         "large",         "little",
        "long",         "short",         "high",          "low",
        "young",        "first",         "second",        "third",
        "last",         "next",          "own",           "same",
        "different",    "important",     "public",        "political",
        "social",       "national",      "local",         "major",
        "minor",        "international", "strong",        "weak",
        "cold",         "hot",           "warm",          "cool",
        "fresh",        "formal",        "official",      "final",
        "general",      "special",       "personal",      "private",
        "recent",       "serious",       "heavy",         "light",
        "free",         "full",          "whole",         "huge",
        "vast",         "angry",         "peaceful",      "violent",
        "massive",      "direct",        "foreign",       "legal",
        "annual",       "popular",       "modern",        "simple",
        "common",       "main",          "similar",       "real",
        "total",        "global",        "human",         "early",
        "late",         "poor",          "rich",          "bad",
        "best",         "worst",         "better",        "worse",
        "hard",         "easy",          "wide",          "deep",
        "clear",        "open",          "close",         "fair",
        "false",        "true",          "key",           "top",
        "military",     "economic",      "environmental", "federal",
        "criminal",     "royal",         "fierce",        "bitter",
        "loud",         "quiet",         "sharp",         "brief",
        "rare",         "frequent",      "constant",      "recent",
        "further",      "former",        "future",        "past",
        "present",      "red",           "blue",          "green",
        "black",        "white",         "brown",         "gray",
        "grey",         "yellow",        "golden",        "north",
        "south",        "east",          "west",          "northern",
        "southern",     "eastern",       "western",       "wild",
        "dry",          "wet",           "rough",         "smooth",
        "gentle",       "steady",        "sudden",        "rapid",
        "slow",         "fast",          "quick",         "daily",
        "weekly",       "monthly",       "yearly",        "written",
        "spoken",       "broken",        "chosen",        "given",
        "hidden",       "stolen",        "frozen",        "several",
        "other",        "various",       "numerous",      "certain",
        "entire",       "single",        "double",        "exact",
        "rough",        "strict",        "effective",     "massive",
        "aggressive",   "extensive",     "positive",      "negative",
        "active",       "creative",      "expensive",     "cheap",
        "unusual",      "usual",         "sole",          "chief",
        "prime",        "normal",        "professional",  "commercial",
        "industrial",   "actual",        "individual",    "educational",
        "additional",   "internal",      "external",      "optional",
        "proper",       "improper",      "exclusive",     "regular",
        "safe",         "correct",       "incorrect",     "excessive",
        "widespread",   "everyday",      "domestic",      "residential",
        "recreational", "academic",      "scientific",    "illegal",
        "legitimate",   "lawful",        "intensive",     "productive",
        "efficient",    "appropriate",   "reasonable",    "responsible",
        "continuous",   "-ous",          "-ful",          "-less",
        "-ical",        "-ed",           "-ing"}},
      // Nouns by their ending, as the first of two nouns that "and" or
      // "or" join (redistribution and use).
      {"nominal", {"-tion", "-sion", "-ity", "-ness"}},
      {"preposition",
       {"of",      "in",     "for",     "with",    "without", "from",
        "by",      "about",  "on",      "into",    "under",   "after",
        "against", "during", "through", "between", "among",   "across",
        "over",    "like",   "beyond",  "within",  "upon",    "toward",
        "towards", "at",     "near",    "despite", "before",  "behind",
        "around",  "per",    "via",     "amid",    "unlike"}},
      {"takes_object",
       {"have",  "has",   "had",    "having", "get",   "gets",   "got",
        "make",  "makes", "made",   "take",   "takes", "took",   "give",
        "gives", "gave",  "need",   "needs",  "want",  "wants",  "see",
        "sees",  "saw",   "find",   "finds",  "found", "keep",   "keeps",
        "kept",  "hold",  "holds",  "held",   "bring", "brings", "brought",
        "win",   "wins",  "won",    "lose",   "loses", "lost",   "sign",
        "signs", "break", "breaks", "set",    "sets",  "like",   "likes",
        "love",  "loves", "hate",   "hates",  "buy",   "buys",   "bought",
        "sell",  "sells", "sold",   "read",   "reads", "write",  "writes",
        "wrote"}},
      // Plural determiners and quantifiers: a plural noun comes next (many
      // protests), while after them a base form may be a verb (they all
      // object).
      {"plural_determiner",
       {"many", "several", "few", "both", "all", "various", "numerous", "most",
        "more", "fewer", "other", "these", "those"}},
      // Singular determiners: with a noun they make a singular subject,
      // and an -s form after it is its verb (a student objects).
      {"singular_determiner",
       {"a", "an", "each", "every", "this", "that", "another"}},
      // Words after a noun that a verb never has right after it: finite
      // verbs and auxiliaries.
      {"finite",
       {"is",      "was",      "are",      "were",   "has",       "have",
        "had",     "will",     "would",    "can",    "could",     "should",
        "must",    "may",      "might",    "did",    "does",      "do",
        "seems",   "seemed",   "became",   "remain", "remains",   "remained",
        "include", "includes", "included", "began",  "continued", "isn't",
        "wasn't",  "aren't",   "weren't",  "hasn't", "haven't",   "hadn't",
        "don't",   "doesn't",  "didn't",   "won't",  "can't",     "cannot"}},
      // Adverbs of manner after a verb (she protests loudly).
      {"manner", {"loudly",       "strongly",    "bitterly",      "vigorously",
                  "angrily",      "openly",      "publicly",      "regularly",
                  "constantly",   "frequently",  "repeatedly",    "quickly",
                  "slowly",       "gently",      "steadily",      "sharply",
                  "rapidly",      "easily",      "automatically", "carefully",
                  "successfully", "immediately", "directly",      "again",
                  "well",         "badly",       "twice",         "firmly",
                  "fiercely",     "quietly",     "silently",      "lazily",
                  "tightly"}},
      // Words that end the clause of a relative pronoun's verb without an
      // object (plans that lead nowhere).
      {"clause_end",
       {"here", "there", "nowhere", "everywhere", "well", "together", "alone",
        "badly", "daily", "abroad", "today", "now"}},
      // Conjunctions that begin a clause after a verb (he objects whenever
      // we leave).
      {"clause",
       {"whenever", "when", "because", "if", "unless", "although", "though",
        "whereas", "while"}},
      // Prepositions and particles after a verb without an object (she
      // rebels against the rule, the river winds through the valley).
      {"particle",
       {"to",   "against", "through", "along",   "around", "across", "into",
        "onto", "over",    "about",   "down",    "up",     "away",   "back",
        "out",  "off",     "toward",  "towards", "past",   "with"}},
      // Plural nouns: the subjects of a base-form verb, never of an -s
      // form. Not the singular nouns and the other words that end in "s"
      // (boss, bus, crisis, physics, this, was, the company's).
      {"plural",
       {"-s",       "people",      "men",      "women",      "children",
        "police",   "cattle",      "!-ss",     "!-us",       "!-is",
        "!-ics",    "!-'s",        "!this",    "!his",       "!its",
        "!was",     "!has",        "!does",    "!as",        "!yes",
        "!always",  "!perhaps",    "!news",    "!gas",       "!lens",
        "!bias",    "!chaos",      "!whereas", "!sometimes", "!besides",
        "!towards", "!afterwards", "!ours",    "!yours",     "!hers",
        "!thus",    "!plus",       "!series",  "!species"}},
      // Linking verbs and degree words: an adjective comes next (she is
      // absent, it seems appropriate, very deliberate).
      {"linking",
       {"is",       "was",         "are",        "were",      "be",
        "been",     "being",       "am",         "isn't",     "wasn't",
        "aren't",   "weren't",     "seem",       "seems",     "seemed",
        "become",   "becomes",     "became",     "remain",    "remains",
        "remained", "look",        "looks",      "looked",    "feel",
        "feels",    "felt",        "sound",      "sounds",    "sounded",
        "appear",   "appears",     "appeared",   "very",      "so",
        "too",      "quite",       "more",       "most",      "less",
        "least",    "fairly",      "rather",     "extremely", "highly",
        "entirely", "totally",     "completely", "almost",    "nearly",
        "equally",  "increasingly"}},
      // The past forms and the base forms of the verbs that follow a
      // compound subject (the car exports rose, the student protests
      // spread), and the -ed forms.
      {"subject_verb",
       {"rose",    "fell",    "grew",     "rise",     "fall",     "grow",
        "hit",     "went",    "go",       "came",     "come",     "stood",
        "stand",   "made",    "make",     "took",     "take",     "reach",
        "top",     "soar",    "drop",     "slump",    "spread",   "began",
        "begin",   "ran",     "run",      "led",      "lead",     "saw",
        "see",     "got",     "get",      "gave",     "give",     "kept",
        "keep",    "left",    "leave",    "met",      "meet",     "put",
        "set",     "won",     "lost",     "cost",     "paid",     "sold",
        "brought", "held",    "increase", "decrease", "continue", "account",
        "total",   "show",    "say",      "suggest",  "indicate", "reveal",
        "confirm", "contain", "need",     "help",     "mean",     "tend",
        "vary",    "differ",  "exceed",   "cover",    "involve",  "require",
        "allow",   "provide", "-ed"}},
      // Conjunctions and the other words that never begin a noun phrase's
      // head (and, or, than ...), and the adverbs by their ending.
      {"function",
       {"and",      "or",        "but",    "nor",    "yet",    "than",
        "as",       "if",        "not",    "here",   "there",  "-ly",
        "!family",  "!supply",   "!reply", "!ally",  "!rally", "!assembly",
        "!anomaly", "!italy",    "!july",  "!fly",   "!belly", "!jelly",
        "!bully",   "!monopoly", "!folly", "!tally", "!lily"}},
  };
  return *classes;
}

// One slot of a role rule.
struct RoleSlot {
  int offset;
  Words classes;
  Words not_classes = {};
  bool absent = false;
  Words words = {};
  Words semclasses = {};
};

struct RoleRule {
  Words roles;
  std::vector<RoleSlot> slots;
  const char* skip = nullptr;
  // The class of the homograph's own spelling, when the rule is for some.
  const char* homograph = nullptr;
};

// The role rules, in the order they are tried: the first that holds and
// names a role of the word's readings chooses. A noun before "of", as the
// second of two nouns that "and" or "or" join after a noun ending in
// "-tion", "-sion", "-ity" or "-ness" (redistribution and use) and before
// "or other" (the sale, use or other dealings); an adjective after a
// linking verb or a degree word (it is perfect), and after a linking verb
// the noun of a word without an adjective reading, whose stress the
// adjective has (it is subject to change); a verb
// after its subject (a subject pronoun, "who", "to" or a modal, a relative
// pronoun before the verb's object or after a plural noun); an -ed form
// the verb after an auxiliary of the perfect (the wine had aged well); the
// adjective before a noun right after an -s verb (she paints abstract
// shapes); a base form a verb after a plural noun (sailors frequent bars);
// an adjective before its noun (a deliberate act); a noun after a determiner, a
// possessive, a number, an adjective, a preposition or a verb that takes it as
// its object; the -s form a verb after a singular subject (a student objects,
// the factory exports cars); a noun before a finite verb (the protests were
// peaceful); a verb before its object, an adverb, a clause or a particle
// (the river winds through the valley, students protest against it); an
// adjective that ends its phrase after a word that is no subject (broadcast
// live).
std::vector<RoleRule> RoleRules() {
  const Words any_noun = {kNoun, kNounS};
  const Words any_verb = {kVerb, kVerbS};
  const Words noun_cues = {"determiner",       "possessive",  "number",
                           "adjective",        "preposition", "takes_object",
                           "plural_determiner"};
  // The words that are no noun: after an adjective reading, a noun is
  // what comes next where none of these does.
  const Words no_noun = {"object",  "determiner",  "preposition", "particle",
                         "manner",  "clause",      "clause_end",  "finite",
                         "adverb",  "before_verb", "subject_s",   "relative",
                         "linking", "function"};
  // The words that are no singular noun, before an -s form: after a
  // determiner and a word of none of these, the -s form is a verb.
  const Words s_form_subject_not =
      Plus(noun_cues, {"plural", "finite", "function"});
  // The words before a verb as its subject, or its object's pronoun (let
  // them live): after none of them a word that ends its phrase is an
  // adjective or an adverb (broadcast live).
  const Words subjects = {"before_verb", "subject_s", "relative",
                          "plural",      "object",    "determiner",
                          "possessive",  "number",    "preposition"};
  return {
      {any_noun, {{1, {}, {}, false, {"of"}}}},
      // The second of two nouns that "and" or "or" join (redistribution and
      // use), and a noun before "or other" (the sale, use or other
      // dealings).
      {any_noun, {{-1, {}, {}, false, {"and", "or"}}, {-2, {"nominal"}}}},
      {any_noun,
       {{1, {}, {}, false, {"or", "and"}}, {2, {}, {}, false, {"other"}}}},
      {{kAdjective}, {{-1, {"linking"}}}, "adverb"},
      // After a linking verb (not a degree word: completely refuse) the noun
      // of a word without an adjective reading, which the adjective is said
      // as (it is subject to change).
      {{kNoun},
       {{-1, {}, {}, false, {"is",      "was",    "are",    "were",
                             "be",      "been",   "being",  "am",
                             "isn't",   "wasn't", "aren't", "weren't",
                             "seem",    "seems",  "seemed", "become",
                             "becomes", "became", "remain", "remains",
                             "remained"}}},
       "adverb"},
      {{kVerbS}, {{-1, {"subject_s"}}}, "adverb"},
      {{kVerb}, {{-1, {"before_verb"}}}, "adverb"},
      // A verb whose past is its base (he upset them, she aged quickly).
      {{kVerb}, {{-1, {}, {}, false, {"he", "she"}}}, "adverb"},
      // The past participle of an -ed form after an auxiliary of the
      // perfect (the wine had aged well, she has aged ten years); before a
      // noun it is the adjective (they have aged parents).
      {{kVerb}, {{-1, {"perfect"}}, {1, {}, {}, true}}, "adverb", "ed_form"},
      {{kVerb},
       {{-1, {"perfect"}}, {1, Plus(no_noun, {"number"})}},
       "adverb",
       "ed_form"},
      {{kNounS}, {{-1, {}, {}, false, {"to"}}}},
      {any_verb, {{-1, {"relative"}}, {1, {"object", "manner", "clause_end"}}}},
      // A base form after a relative pronoun after a plural noun (workers
      // that produce goods), as "that" before a noun is a determiner.
      {{kVerb}, {{-1, {"relative"}}, {-2, {"plural"}}}},
      {{kVerbS}, {{-1, {"relative"}}, {1, {}, {"finite"}}}},
      {{kNounS}, {{-1, {"plural_determiner"}}}},
      // Before a noun, right after an -s form that its subject shows to be
      // a verb (she paints abstract shapes, a student makes frequent trips,
      // the artist paints abstract shapes), the adjective, or the noun that
      // reads as one; the subject as the rules of the -s forms find it.
      {{kAdjective, kNoun},
       {{-1, {"plural"}, {"before_bare_verb"}},
        {-2, {"subject_s", "relative"}},
        {1, {}, no_noun}},
       "adverb"},
      {{kAdjective, kNoun},
       {{-1, {"plural"}, {"before_bare_verb"}},
        {-2, {}, s_form_subject_not},
        {-3, {"singular_determiner", "possessive"}, {}, false, {"the"}},
        {1, {}, no_noun}},
       "adverb"},
      // A base form after a plural subject, before anything but a finite
      // verb (sailors frequent bars, the lights alternate between red and
      // green).
      {{kVerb}, {{-1, {"plural"}}, {1, {}, {"finite"}}}},
      // An adjective before its noun (a deliberate act, perfect weather).
      {{kAdjective}, {{1, {}, no_noun}}},
      {any_noun,
       {{-1,
         {"determiner", "possessive", "number", "adjective", "preposition",
          "takes_object"},
         {},
         false,
         {},
         {"cardinal"}}}},
      {{kVerbS},
       {{-2, {"singular_determiner"}}, {-1, {}, Plus(noun_cues, {"plural"})}}},
      // After "the" or a possessive and a singular noun, before a noun or a
      // number, the -s form is the verb (the factory exports cars); before
      // a verb, the noun of a compound subject (the car exports rose).
      {{kVerbS},
       {{-2, {"possessive"}, {}, false, {"the"}},
        {-1, {}, Plus(noun_cues, {"plural", "finite", "function"})},
        {1, {}, Plus(no_noun, {"subject_verb"})}}},
      {any_noun, {{1, {"finite"}}}},
      {any_verb, {{1, {"object"}}}},
      {{kVerb}, {{-1, {"plural"}}, {1, {"manner", "clause", "particle"}}}},
      {{kVerbS},
       {{-1, {}, Plus(noun_cues, {"plural"})},
        {1, {"manner", "clause", "particle"}}}},
      // An adjective that ends its phrase after a word that is no subject
      // (broadcast live).
      {{kAdjective}, {{1, {}, {}, true}, {-1, {}, subjects}}, "adverb"},
  };
}

// Writes the word classes and the role rules into the definitions.
void AddRoleRules(zovoru::tts::HomographDefinitions* definitions) {
  for (const auto& word_class : RoleWordClasses()) {
    zovoru::tts::HomographWordClass* out = definitions->add_word_class();
    out->set_name(word_class.first);
    for (const std::string& word : word_class.second) out->add_word(word);
  }
  for (const RoleRule& rule : RoleRules()) {
    zovoru::tts::HomographRoleRule* out = definitions->add_role_rule();
    for (const std::string& role : rule.roles) out->add_role(role);
    if (rule.skip != nullptr) out->set_skip_class(rule.skip);
    if (rule.homograph != nullptr) out->set_homograph_class(rule.homograph);
    for (const RoleSlot& slot : rule.slots) {
      zovoru::tts::HomographRoleSlot* to = out->add_slot();
      to->set_offset(slot.offset);
      if (slot.absent) to->set_absent(true);
      for (const std::string& name : slot.classes) to->add_word_class(name);
      for (const std::string& name : slot.not_classes) {
        to->add_not_word_class(name);
      }
      for (const std::string& word : slot.words) to->add_word(word);
      for (const std::string& name : slot.semclasses) to->add_semclass(name);
    }
  }
}

}  // namespace

zovoru::tts::HomographDefinitions EnglishHomographDefinitions() {
  zovoru::tts::HomographDefinitions definitions;
  std::vector<Heteronym> heteronyms = Heteronyms();
  for (Heteronym& heteronym : InflectedHeteronyms()) {
    heteronyms.push_back(std::move(heteronym));
  }
  for (const Heteronym& heteronym : heteronyms) {
    for (const Reading& reading : heteronym.readings) {
      zovoru::tts::HomographDefinition* definition =
          definitions.add_definition();
      definition->set_spelling(heteronym.spelling);
      definition->set_wordid(reading.wordid);
      definition->set_sentence_initial(reading.sentence_initial);
      for (const std::string& word : reading.follow_word) {
        definition->add_follow_word(word);
      }
      for (const std::string& word : reading.before_word) {
        definition->add_before_word(word);
      }
      for (const std::string& semclass : reading.follow_semclass) {
        definition->add_follow_semclass(semclass);
      }
      if (!reading.follow_word.empty() || !reading.before_word.empty()) {
        for (const std::string& word :
             reading.stop_words.empty() ? StopWords() : reading.stop_words) {
          definition->add_stop_word(word);
        }
      }
      for (const std::string& pattern : reading.contexts) {
        definition->add_context()->set_pattern(pattern);
      }
      if (!reading.text.empty()) definition->set_text(reading.text);
      if (reading.is_default) definition->set_is_default(true);
      if (!reading.role.empty()) definition->set_role(reading.role);
    }
  }
  AddRoleRules(&definitions);
  return definitions;
}

namespace {

// Whether a lexicon part of speech is a verb's: the dictionary tags its
// verbs "v" ("v_p" a past tense), and two of them by a slip "vl" and "y"
// (affixes, moderates).
bool IsVerbPos(const std::string& pos) {
  return (!pos.empty() && pos[0] == 'v') || pos == "y";
}

// The spellings whose lexicon noun is another word than the verb's noun
// (the deer "does", the town "Reading"): the role rules leave them alone.
bool IsOtherWordsNoun(const std::string& spelling) {
  return spelling == "does" || spelling == "reading";
}

}  // namespace

void AddLexiconHomographs(const std::string& lexicon_text,
                          zovoru::tts::HomographDefinitions* definitions) {
  std::set<std::string> defined;
  for (const auto& definition : definitions->definition()) {
    defined.insert(definition.spelling());
  }
  // Spelling to its word ids and their parts of speech, in the file's
  // order.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> ids;
  std::vector<std::string> order;
  const std::string id_key = "w {id: \"";
  const std::string pos_key = "c: \"pos ";
  ForEachLexiconLine(lexicon_text, [&](const std::string& line) {
    if (line.compare(0, id_key.size(), id_key) != 0) return;
    const size_t id_end = line.find('"', id_key.size());
    std::string spelling;
    size_t end;
    if (id_end == std::string::npos ||
        !NextLexiconSpelling(line, 0, &spelling, &end)) {
      return;
    }
    std::string pos;
    const size_t at = line.find(pos_key, end);
    if (at != std::string::npos) {
      const size_t pos_end = line.find('"', at + pos_key.size());
      if (pos_end != std::string::npos) {
        pos = line.substr(at + pos_key.size(), pos_end - at - pos_key.size());
      }
    }
    auto& list = ids[spelling];
    if (list.empty()) order.push_back(spelling);
    list.emplace_back(line.substr(id_key.size(), id_end - id_key.size()), pos);
  });
  const auto has_pos = [&ids](const std::string& spelling,
                              const std::string& pos) {
    auto found = ids.find(spelling);
    if (found == ids.end()) return false;
    for (const auto& id : found->second) {
      if (pos == "v" ? IsVerbPos(id.second) : id.second == pos) return true;
    }
    return false;
  };
  // A base form with a noun and a verb reading, and the -s forms with a
  // verb reading and another: their readings get roles.
  const auto noun_and_verb = [&](const std::string& spelling) {
    return has_pos(spelling, "n") && has_pos(spelling, "v");
  };
  for (const std::string& spelling : order) {
    const auto& list = ids[spelling];
    if (list.size() < 2 || defined.count(spelling) > 0) continue;
    std::string default_id = list[0].first;
    for (const auto& id : list) {
      if (id.first == spelling) default_id = id.first;
    }
    bool s_form = false, roles = false;
    if (IsOtherWordsNoun(spelling)) {
      // No roles.
    } else if (!has_pos(spelling, "v")) {
      // A noun and an adjective (the excess baggage, in excess).
      roles = has_pos(spelling, "n") && has_pos(spelling, "j");
    } else {
      const std::vector<std::string> bases = SFormBases(spelling);
      s_form = std::any_of(bases.begin(), bases.end(), noun_and_verb) ||
               (StringPiece(spelling).ends_with("s") &&
                !StringPiece(spelling).ends_with("ss"));
      roles = s_form || has_pos(spelling, "n") || has_pos(spelling, "j");
    }
    for (const auto& id : list) {
      zovoru::tts::HomographDefinition* definition =
          definitions->add_definition();
      definition->set_spelling(spelling);
      definition->set_wordid(id.first);
      if (id.first == default_id) definition->set_is_default(true);
      if (roles) {
        const bool verb = IsVerbPos(id.second);
        if (id.second == "j" && !s_form) {
          definition->set_role(kAdjective);
        } else {
          definition->set_role(s_form ? (verb ? kVerbS : kNounS)
                                      : (verb ? kVerb : kNoun));
        }
      }
    }
  }
}

void ForEachLexiconLine(const std::string& lexicon_text,
                        const std::function<void(const std::string&)>& visit) {
  size_t line_start = 0;
  while (line_start < lexicon_text.size()) {
    size_t line_end = lexicon_text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = lexicon_text.size();
    visit(lexicon_text.substr(line_start, line_end - line_start));
    line_start = line_end + 1;
  }
}

bool NextLexiconSpelling(const std::string& line, size_t from,
                         std::string* spelling, size_t* end) {
  static const std::string kSpellingKey = " s {id: \"";
  static const std::string kValueKey = "v: \"";
  const size_t at = line.find(kSpellingKey, from);
  if (at == std::string::npos) return false;
  const size_t v = line.find(kValueKey, at + kSpellingKey.size());
  if (v == std::string::npos) return false;
  const size_t start = v + kValueKey.size();
  *end = line.find('"', start);
  if (*end == std::string::npos) return false;
  *spelling = line.substr(start, *end - start);
  return true;
}

zovoru::tts::RomanNumeralContextWords EnglishRomanNumeralContextWords() {
  zovoru::tts::RomanNumeralContextWords words;
  // Rulers and popes, written with their capital, right before the
  // numeral.
  zovoru::tts::RomanNumeralContextWord* names = words.add_context();
  for (const char* name :
       {"Henry",       "Edward",     "George",     "William",    "Richard",
        "Charles",     "James",      "John",       "Elizabeth",  "Mary",
        "Anne",        "Louis",      "Philip",     "Frederick",  "Peter",
        "Catherine",   "Nicholas",   "Alexander",  "Ivan",       "Paul",
        "Pius",        "Leo",        "Gregory",    "Benedict",   "Innocent",
        "Clement",     "Boniface",   "Urban",      "Sixtus",     "Francis",
        "Napoleon",    "Ramesses",   "Ramses",     "Alfonso",    "Ferdinand",
        "Carlos",      "Juan",       "Felipe",     "Gustav",     "Harald",
        "Olaf",        "Christian",  "Haakon",     "Rudolf",     "Otto",
        "Wilhelm",     "Ludwig",     "Victor",     "Emmanuel",   "Umberto",
        "Constantine", "Justinian",  "Amenhotep",  "Thutmose",   "Darius",
        "Xerxes",      "Cyrus",      "Ptolemy",    "David",      "Robert",
        "Duncan",      "Stephen",    "Harold",     "Matilda",    "Edmund",
        "Casimir",     "Sigismund",  "Wladyslaw",  "Stanislaus", "Vasily",
        "Leopold",     "Maximilian", "Rupert",     "Manuel",     "Pedro",
        "Sancho",      "Jaime",      "Joseph",     "Michael",    "Andrew",
        "Ladislaus",   "Bela",       "Charlemagne"}) {
    names->add_text(name);
  }
  names->set_semclass(zovoru::tts::RomanNumeralContextWord::DEFINITE_ORDINAL);
  names->set_min_distance_before(1);
  names->set_max_distance_before(1);
  // Parts of works and series, and the world wars, right before the
  // numeral: chapter four, world war two.
  zovoru::tts::RomanNumeralContextWord* parts = words.add_context();
  for (const char* spelling :
       {"chapter",  "chapters", "part",     "parts",   "volume",    "volumes",
        "book",     "act",      "scene",    "section", "article",   "appendix",
        "phase",    "stage",    "title",    "level",   "class",     "type",
        "grade",    "division", "round",    "episode", "war",       "bowl",
        "psalm",    "canto",    "figure",   "table",   "plate",     "unit",
        "lesson",   "step",     "schedule", "annex",   "amendment", "vatican",
        "olympiad", "symphony", "movement", "tier",    "category"}) {
    parts->add_spelling(spelling);
  }
  for (const char* text :
       {"Vol.", "vol.", "Ch.", "ch.", "Fig.", "fig.", "Pt.", "pt."}) {
    parts->add_text(text);
  }
  parts->set_semclass(zovoru::tts::RomanNumeralContextWord::CARDINAL);
  parts->set_min_distance_before(1);
  parts->set_max_distance_before(1);
  return words;
}

}  // namespace grammars
}  // namespace voicedata
