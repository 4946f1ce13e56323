/*
 * Builds the American English phonology as a protobuf message and writes it to, or reads it from,
 * a binary file. Two constant tables of vowels and consonants drive it: the same rows supply the
 * phoneme records, the vowel lists of the stress levels and the IPA pairs, so a new row reaches
 * all three. The cluster and fallback lists are separate and refer to phones by name, so a renamed
 * phone has to be changed there too. The lexicon converter loads the stored message with
 * ReadPhonologyDefinitions and passes it to Phonology::Init before it builds any lexicon.
 */
#include "voicedata/phonology/en_us_phonology.h"

#include <fstream>
#include <sstream>

#include "base/program_files.h"

namespace voicedata {
namespace {

using zovoru::tts::PhonemeDefinition;
using zovoru::tts::PhonologyDefinitions;

// One row of kVowels. Rows are filled by position, and the two bools stand side by side, so
// swapping rounded and schwa still compiles but changes the phoneme.
struct VowelSpec {
  const char* name;
  PhonemeDefinition::Height height;
  PhonemeDefinition::Position position;
  PhonemeDefinition::Length length;
  bool rounded;
  // Besides being copied into the phoneme record, this flag keeps the vowel out of the primary and
  // secondary stress lists.
  bool schwa;
  const char* ipa;
};

// One row of kConsonants, also filled by position. Both places of articulation have the same type,
// so the compiler does not notice if they change places.
struct ConsonantSpec {
  const char* name;
  PhonemeDefinition::PlaceOfArticulation poa;
  PhonemeDefinition::Manner manner;
  bool voiced;
  // kNoPoa when the consonant has a single place. Any other value also makes the secondary manner
  // an approximant when the record is built.
  PhonemeDefinition::PlaceOfArticulation secondary_poa;
  bool rounded;
  const char* ipa;
};

// Sixteen vowels, with "ax" the only schwa. Row order becomes the order of the phoneme records, of
// the stress lists and of EnUsVowels(). Keep each name unique, since every row adds a record
// without looking for an earlier one. In the IPA strings a hex escape takes in every hex digit
// after it, so a plain letter from a to f directly behind one would need a separate literal.
const VowelSpec kVowels[] = {
    {"aa", PhonemeDefinition::OPEN, PhonemeDefinition::BACK,
     PhonemeDefinition::LONG, false, false, "\xc9\x91"},
    {"ae", PhonemeDefinition::NEAROPEN, PhonemeDefinition::FRONT,
     PhonemeDefinition::SHORT, false, false, "\xc3\xa6"},
    {"ah", PhonemeDefinition::OPENMID, PhonemeDefinition::BACK,
     PhonemeDefinition::SHORT, false, false, "\xca\x8c"},
    {"ao", PhonemeDefinition::OPENMID, PhonemeDefinition::BACK,
     PhonemeDefinition::LONG, true, false, "\xc9\x94"},
    {"aw", PhonemeDefinition::OPEN, PhonemeDefinition::CENTRAL,
     PhonemeDefinition::DIPHTHONG, false, false, "a\xca\x8a"},
    {"ax", PhonemeDefinition::MID, PhonemeDefinition::CENTRAL,
     PhonemeDefinition::SHORT, false, true, "\xc9\x99"},
    {"ay", PhonemeDefinition::OPEN, PhonemeDefinition::CENTRAL,
     PhonemeDefinition::DIPHTHONG, false, false, "a\xc9\xaa"},
    {"eh", PhonemeDefinition::OPENMID, PhonemeDefinition::FRONT,
     PhonemeDefinition::SHORT, false, false, "\xc9\x9b"},
    {"er", PhonemeDefinition::MID, PhonemeDefinition::CENTRAL,
     PhonemeDefinition::LONG, false, false, "\xc9\x9d"},
    {"ey", PhonemeDefinition::CLOSEMID, PhonemeDefinition::FRONT,
     PhonemeDefinition::DIPHTHONG, false, false, "e\xc9\xaa"},
    {"ih", PhonemeDefinition::NEARCLOSE, PhonemeDefinition::NEARFRONT,
     PhonemeDefinition::SHORT, false, false, "\xc9\xaa"},
    {"iy", PhonemeDefinition::CLOSE, PhonemeDefinition::FRONT,
     PhonemeDefinition::LONG, false, false, "i"},
    {"ow", PhonemeDefinition::CLOSEMID, PhonemeDefinition::BACK,
     PhonemeDefinition::DIPHTHONG, true, false, "o\xca\x8a"},
    {"oy", PhonemeDefinition::OPENMID, PhonemeDefinition::BACK,
     PhonemeDefinition::DIPHTHONG, true, false, "\xc9\x94\xc9\xaa"},
    {"uh", PhonemeDefinition::NEARCLOSE, PhonemeDefinition::NEARBACK,
     PhonemeDefinition::SHORT, true, false, "\xca\x8a"},
    {"uw", PhonemeDefinition::CLOSE, PhonemeDefinition::BACK,
     PhonemeDefinition::LONG, true, false, "u"},
};

// Short name for the tables below, and the value that the secondary manner is decided by.
const PhonemeDefinition::PlaceOfArticulation kNoPoa =
    PhonemeDefinition::UNDEFINED_POA;

// Twenty-four consonants. Only "w" fills the secondary place: it is velar with a labial second
// place, and it is also the only rounded one.
const ConsonantSpec kConsonants[] = {
    {"b", PhonemeDefinition::LABIAL, PhonemeDefinition::STOP, true, kNoPoa,
     false, "b"},
    {"ch", PhonemeDefinition::POSTALVEOLAR, PhonemeDefinition::AFFRICATE, false,
     kNoPoa, false, "t\xca\x83"},
    {"d", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::STOP, true, kNoPoa,
     false, "d"},
    {"dh", PhonemeDefinition::DENTAL, PhonemeDefinition::FRICATIVE, true,
     kNoPoa, false, "\xc3\xb0"},
    {"f", PhonemeDefinition::LABIODENTAL, PhonemeDefinition::FRICATIVE, false,
     kNoPoa, false, "f"},
    {"g", PhonemeDefinition::VELAR, PhonemeDefinition::STOP, true, kNoPoa,
     false, "\xc9\xa1"},
    {"hh", PhonemeDefinition::GLOTTAL, PhonemeDefinition::FRICATIVE, false,
     kNoPoa, false, "h"},
    {"jh", PhonemeDefinition::POSTALVEOLAR, PhonemeDefinition::AFFRICATE, true,
     kNoPoa, false, "d\xca\x92"},
    {"k", PhonemeDefinition::VELAR, PhonemeDefinition::STOP, false, kNoPoa,
     false, "k"},
    {"l", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::LATERAL, true, kNoPoa,
     false, "l"},
    {"m", PhonemeDefinition::LABIAL, PhonemeDefinition::NASAL, true, kNoPoa,
     false, "m"},
    {"n", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::NASAL, true, kNoPoa,
     false, "n"},
    {"ng", PhonemeDefinition::VELAR, PhonemeDefinition::NASAL, true, kNoPoa,
     false, "\xc5\x8b"},
    {"p", PhonemeDefinition::LABIAL, PhonemeDefinition::STOP, false, kNoPoa,
     false, "p"},
    {"r", PhonemeDefinition::POSTALVEOLAR, PhonemeDefinition::APPROXIMANT, true,
     kNoPoa, false, "\xc9\xb9"},
    {"s", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::FRICATIVE, false,
     kNoPoa, false, "s"},
    {"sh", PhonemeDefinition::POSTALVEOLAR, PhonemeDefinition::FRICATIVE, false,
     kNoPoa, false, "\xca\x83"},
    {"t", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::STOP, false, kNoPoa,
     false, "t"},
    {"th", PhonemeDefinition::DENTAL, PhonemeDefinition::FRICATIVE, false,
     kNoPoa, false, "\xce\xb8"},
    {"v", PhonemeDefinition::LABIODENTAL, PhonemeDefinition::FRICATIVE, true,
     kNoPoa, false, "v"},
    {"w", PhonemeDefinition::VELAR, PhonemeDefinition::APPROXIMANT, true,
     PhonemeDefinition::LABIAL, true, "w"},
    {"y", PhonemeDefinition::PALATAL, PhonemeDefinition::APPROXIMANT, true,
     kNoPoa, false, "j"},
    {"z", PhonemeDefinition::ALVEOLAR, PhonemeDefinition::FRICATIVE, true,
     kNoPoa, false, "z"},
    {"zh", PhonemeDefinition::POSTALVEOLAR, PhonemeDefinition::FRICATIVE, true,
     kNoPoa, false, "\xca\x92"},
};

// Syllable onsets and codas of English, as the syllables of the CMU
// dictionary use them (clusters met only in a handful of foreign names are
// left out).
const char* const kOnsets[] = {
    "b",   "b l",   "b r",   "b w",   "b y",   "ch",    "d",     "d r", "d w",
    "d y", "dh",    "f",     "f l",   "f r",   "f y",   "g",     "g l", "g r",
    "g w", "g y",   "hh",    "hh l",  "hh r",  "hh w",  "hh y",  "jh",  "k",
    "k l", "k r",   "k w",   "k y",   "l",     "l y",   "m",     "m r", "m y",
    "n",   "n y",   "p",     "p l",   "p r",   "p w",   "p y",   "r",   "s",
    "s f", "s k",   "s k l", "s k r", "s k w", "s k y", "s l",   "s m", "s n",
    "s p", "s p l", "s p r", "s p y", "s r",   "s t",   "s t r", "s v", "s w",
    "sh",  "sh l",  "sh m",  "sh n",  "sh r",  "sh w",  "t",     "t r", "t w",
    "t y", "th",    "th r",  "th w",  "v",     "v l",   "v r",   "v y", "w",
    "y",   "z",     "z l",   "z w",   "zh",
};

// Blank-separated phones, one cluster per string, at most four long, as in "k s t s". Each
// consonant of the table also stands here alone, "ng" included, which has no entry among the
// onsets. There is no entry for an empty coda.
const char* const kCodas[] = {
    "b",       "b d",       "b k",      "b s t", "b z",    "ch",     "ch t",
    "d",       "d n t",     "d t",      "d th",  "d z",    "dh",     "dh d",
    "dh z",    "f",         "f s",      "f t",   "f t s",  "g",      "g d",
    "g t",     "g z",       "hh",       "jh",    "jh d",   "k",      "k s",
    "k s t",   "k s t s",   "k t",      "k t s", "l",      "l b",    "l ch",
    "l ch t",  "l d",       "l d z",    "l f",   "l f s",  "l f t",  "l g",
    "l jh",    "l jh d",    "l k",      "l k s", "l k t",  "l m",    "l m z",
    "l n",     "l p",       "l p s",    "l p t", "l s",    "l s k",  "l s t",
    "l sh",    "l t",       "l t s",    "l th",  "l v",    "l v d",  "l v z",
    "l z",     "m",         "m d",      "m f",   "m k",    "m p",    "m p f",
    "m p s",   "m p t",     "m p t s",  "m s",   "m t",    "m z",    "n",
    "n ch",    "n ch t",    "n d",      "n d z", "n f",    "n f t",  "n jh",
    "n jh d",  "n s",       "n s k",    "n s t", "n sh",   "n t",    "n t s",
    "n t z",   "n th",      "n th s",   "n y",   "n z",    "n z d",  "ng",
    "ng d",    "ng g",      "ng g s t", "ng k",  "ng k s", "ng k t", "ng k t s",
    "ng k th", "ng k th s", "ng s t",   "ng z",  "p",      "p f",    "p k",
    "p s",     "p s t",     "p t",      "p t s", "r",      "r b",    "r b d",
    "r b z",   "r ch",      "r ch t",   "r d",   "r d z",  "r f",    "r f s",
    "r g",     "r jh",      "r jh d",   "r k",   "r k s",  "r k t",  "r l",
    "r l z",   "r m",       "r m d",    "r m z", "r n",    "r n d",  "r n t",
    "r n z",   "r ng",      "r p",      "r p s", "r s",    "r s k",  "r s t",
    "r sh",    "r t",       "r t s",    "r th",  "r th s", "r v",    "r v d",
    "r v z",   "r z",       "r zh",     "s",     "s k",    "s k s",  "s k t",
    "s p",     "s p s",     "s p t",    "s t",   "s t s",  "sh",     "sh k",
    "sh t",    "t",         "t ch",     "t jh",  "t s",    "t z",    "t z k",
    "th",      "th k",      "th s",     "th t",  "v",      "v d",    "v z",
    "w",       "y",         "z",        "z d",   "z m",    "zh",     "zh d",
};

// Phones a diphone may fall back to when a unit is missing.
const char* const kFallbacks[][2] = {
    {"ax", "ah ih"}, {"ah", "ax"},    {"ih", "ax iy"}, {"uh", "uw ax"},
    {"er", "ax r"},  {"aa", "ao ah"}, {"ao", "aa"},    {"zh", "sh"},
    {"dh", "th d"},  {"oy", "ao"},
};

// Appends one cluster for each string in the half-open range from begin to end, keeping the order
// and whatever out already holds. Phone names are copied as written, so they must match the names
// in the phoneme tables exactly.
void AddClusters(
    const char* const* begin, const char* const* end,
    google::protobuf::RepeatedPtrField<zovoru::tts::ConsonantCluster>* out) {
  for (const char* const* p = begin; p != end; ++p) {
    // The cluster is added before its string is split, so an empty string would leave a cluster
    // with no phones.
    zovoru::tts::ConsonantCluster* cluster = out->Add();
    // Reading with >> splits at blanks: "s k r" gives one cluster with the three groups "s", "k"
    // and "r".
    std::istringstream in(*p);
    std::string phone;
    while (in >> phone) cluster->add_group(phone);
  }
}

// Puts one blank between items and none at the ends, so {"aa", "ae"} gives "aa ae" and an empty
// list gives an empty string. The stress definitions take their vowels in this form.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

}  // namespace

// Names in table order, the schwa included. The unstressed list is made from this result, so that
// level admits all the vowels.
std::vector<std::string> EnUsVowels() {
  std::vector<std::string> out;
  for (const VowelSpec& v : kVowels) out.push_back(v.name);
  return out;
}

// Names in table order, which is also the order of the consonant records that follow the vowels in
// the definitions.
std::vector<std::string> EnUsConsonants() {
  std::vector<std::string> out;
  for (const ConsonantSpec& c : kConsonants) out.push_back(c.name);
  return out;
}

// Makes a fresh message on each call from the constant tables alone, so repeated calls give the
// same definitions. Validation is left to whoever loads the result into a Phonology.
PhonologyDefinitions MakeEnUsPhonologyDefinitions() {
  PhonologyDefinitions defs;
  defs.set_language("en");
  defs.set_region("US");
  for (const VowelSpec& v : kVowels) {
    // The new record belongs to defs; the pointer is only used to fill it in.
    PhonemeDefinition* p = defs.add_phoneme_def();
    p->set_name(v.name);
    p->set_height(v.height);
    p->set_position(v.position);
    p->set_length(v.length);
    // Vowels are described by height, position and length, so the consonant features are set to
    // their undefined values.
    p->set_poa(PhonemeDefinition::UNDEFINED_POA);
    p->set_manner(PhonemeDefinition::UNDEFINED_MANNER);
    p->set_rounded(v.rounded);
    // VowelSpec has no voicing column: every vowel is voiced.
    p->set_voiced(true);
    p->set_schwa(v.schwa);
    p->set_vowel(true);
    p->set_closed_syllable(false);
    p->set_archi(false);
    p->set_secondary_poa(PhonemeDefinition::UNDEFINED_POA);
    p->set_secondary_manner(PhonemeDefinition::UNDEFINED_MANNER);
    p->set_syllabic_consonant(false);
  }
  for (const ConsonantSpec& c : kConsonants) {
    PhonemeDefinition* p = defs.add_phoneme_def();
    p->set_name(c.name);
    // The mirror of the vowel case: height, position and length stay undefined, while place and
    // manner come from the row.
    p->set_height(PhonemeDefinition::UNDEFINED_HEIGHT);
    p->set_position(PhonemeDefinition::UNDEFINED_POSITION);
    p->set_length(PhonemeDefinition::UNDEFINED_LENGTH);
    p->set_poa(c.poa);
    p->set_manner(c.manner);
    p->set_rounded(c.rounded);
    p->set_voiced(c.voiced);
    p->set_schwa(false);
    p->set_vowel(false);
    p->set_closed_syllable(false);
    p->set_archi(false);
    p->set_secondary_poa(c.secondary_poa);
    // Follows from the second place: "w" has a labial one and gets APPROXIMANT, while "b" has
    // kNoPoa and gets the undefined manner.
    p->set_secondary_manner(c.secondary_poa == kNoPoa
                                ? PhonemeDefinition::UNDEFINED_MANNER
                                : PhonemeDefinition::APPROXIMANT);
    p->set_syllabic_consonant(false);
  }
  // Word ids are spellings, optionally with an "_" suffix for homographs.
  defs.set_wordid_definition("[A-Za-z0-9][A-Za-z0-9_'.-]*");
  // The word id pattern without the underscore: "read_verb" fits as an id but not as a spelling,
  // while "o'clock" fits both. The last hyphen in the brackets is a literal character, not a
  // range.
  defs.set_spelling_definition("[A-Za-z0-9][A-Za-z0-9'.-]*");
  // Must be a vowel of the table; this is the schwa, which only the unstressed level lists.
  defs.set_legalizing_vowel("ax");
  // Equals the longest entry of kOnsets, such as "s t r". A longer onset added there needs a
  // higher number here.
  defs.set_max_onset_order(3);
  AddClusters(std::begin(kOnsets), std::end(kOnsets), defs.mutable_onset());
  // Likewise the longest entry of kCodas, four phones as in "ng k th s".
  defs.set_max_coda_order(4);
  AddClusters(std::begin(kCodas), std::end(kCodas), defs.mutable_coda());

  // The vowels that may bear stress: fifteen of the sixteen, all but "ax". "er" is not marked as a
  // schwa, so it stays in.
  std::vector<std::string> full_vowels;
  for (const VowelSpec& v : kVowels) {
    if (!v.schwa) full_vowels.push_back(v.name);
  }
  zovoru::tts::StressDefinition* unstressed = defs.add_stress_def();
  unstressed->set_stress(zovoru::tts::UNSTRESSED);
  unstressed->set_vowels(Join(EnUsVowels()));
  zovoru::tts::StressDefinition* primary = defs.add_stress_def();
  primary->set_stress(zovoru::tts::PRIMARY);
  primary->set_vowels(Join(full_vowels));
  zovoru::tts::StressDefinition* secondary = defs.add_stress_def();
  secondary->set_stress(zovoru::tts::SECONDARY);
  secondary->set_vowels(Join(full_vowels));

  defs.set_orthographic_stress_letters("");
  defs.set_single_primary_stress_required(true);
  defs.set_allow_unstressed_letters(false);
  defs.add_primary_stress(zovoru::tts::PRIMARY);
  defs.add_secondary_stress(zovoru::tts::SECONDARY);
  for (const auto& fallback : kFallbacks) {
    PhonologyDefinitions::PhonemeFallbackMap* map =
        defs.add_phoneme_fallback_map();
    // Unlike a cluster, the group is stored as one blank-separated string: "ah" keeps "ax" and
    // "dh" keeps "th d".
    map->set_phoneme(fallback[0]);
    map->set_group(fallback[1]);
  }
  defs.set_compound_stress_position(PhonologyDefinitions::STRESS_FIRST_WORD);
  defs.set_compound_merge_same_consonants(false);
  defs.set_spelling_stress_mark("");
  defs.set_spelling_secondary_stress_mark("");
  // These are letters of the spelling, not phones, which is why "y" is here although the phone "y"
  // is a consonant.
  defs.set_vowel_letters("aeiouy");
  defs.set_universal_phoneset(false);
  // Each phone is paired with one IPA string, which can hold more than one symbol, as for the
  // diphthongs and affricates.
  zovoru::tts::TtsToIpaMapping* ipa = defs.mutable_tts_to_ipa();
  for (const VowelSpec& v : kVowels) {
    zovoru::tts::TtsToIpaMapping::PhonemePair* pair = ipa->add_phonemes();
    pair->set_tts_phoneme(v.name);
    pair->set_ipa_phoneme(v.ipa);
  }
  for (const ConsonantSpec& c : kConsonants) {
    zovoru::tts::TtsToIpaMapping::PhonemePair* pair = ipa->add_phonemes();
    pair->set_tts_phoneme(c.name);
    pair->set_ipa_phoneme(c.ipa);
  }
  return defs;
}

// Returns false with the reason in error, which must not be null.
bool WritePhonologyDefinitions(const PhonologyDefinitions& defs,
                               const std::string& path, std::string* error) {
  std::string bytes;
  // Serializing into memory comes first, so a failure here leaves any file already at path
  // untouched.
  if (!defs.SerializeToString(&bytes)) {
    *error = base::CannotWrite(path, "the definitions could not be made");
    return false;
  }
  // Written whole: a write that fails leaves no cut file.
  return base::WriteWholeFile(path, bytes, error);
}

// Returns false with a message in error if the file cannot be read or parsed. Success means only
// that the bytes parse as this message; the converter still runs Phonology::Init on the result.
bool ReadPhonologyDefinitions(const std::string& path,
                              PhonologyDefinitions* defs, std::string* error) {
  std::string bytes;
  if (!base::ReadWholeFile(path, &bytes, error)) return false;
  // Parsing clears defs first, so earlier contents are replaced and not merged. After a failure
  // defs should not be used.
  if (!defs->ParseFromString(bytes)) {
    *error = path + " is not a binary phonology definitions record";
    return false;
  }
  return true;
}

}  // namespace voicedata
