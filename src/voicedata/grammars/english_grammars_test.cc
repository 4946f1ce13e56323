/*
 * Checks the English text-normalization data by use: a fixture builds the voice data once, loads
 * it into a small engine pipeline and compares the words that come out with the reading expected
 * for each written text. Written text passes through rewriting, tokenizing, Roman numerals,
 * verbalizing and transliteration, and a test picks the stage whose result it looks at. The
 * fixture's tests share the built bytes, but each one gets its own pipeline, so no state passes
 * from test to test. The tests after them need no pipeline: they call the archive writer, the
 * compaction, the engine configuration, the homograph definitions, the lexicon readers and single
 * rewrite rules directly.
 */
#include "voicedata/grammars/english_grammars.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "voicedata/grammars/english_context_words.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/homograph_role_rules.h"

// OpenFst after the engine's logging.
#include <fst/extensions/far/far.h>

namespace voicedata {
namespace grammars {
namespace {

using zovoru::tts::Sentence;
using zovoru::tts::Token;
using zovoru::tts::Utterance;
using zovoru::tts::Word;
using zovoru::tts::stage_testing::StagePipeline;
using zovoru::tts::testing_util::TestFiles;

// Reads in binary mode, so the bytes of the archive and the serialized configuration arrive
// unchanged. A file that cannot be opened gives an empty string, not an error, so callers have to
// know beforehand that it was written.
std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// A few lexicon words: lexicon spellings decide whether capitals are read
// as a word.
const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0 e1 e0"
w { id: "nasa" c: "" p { id: "en-US.0" v: "n a1 . s a0" } s { id: "en.0" v: "nasa" } }
w { id: "the" c: "" p { id: "en-US.0" v: "t a0" } s { id: "en.0" v: "the" } }
w { id: "a" c: "" p { id: "en-US.0" v: "a0" } s { id: "en.0" v: "a" } }
w { id: "a_n" c: "" p { id: "en-US.0" v: "e1" } s { id: "en.0" v: "a" } }
)";

// The stages form one chain, input, rewrite, tokenize, roman_numerals, verbalize, translit,
// although the connect lines stand apart. Tests hand one of these stream names to the pipeline, so
// renaming a stream here means changing the tests too. The paths are those SetUp adds, without
// their "voice/" folder. The Roman-numeral stage sits between tokenize and verbalize because it
// changes how a token is classified, which must be settled before words are made of it.
const char kDefinition[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "textnorm.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "engine_config.pb" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "EnglishTokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  resource { name: "roman_words" classname: "RomanNumeralContextWords"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "roman_numerals.pb" } } }
  resource { name: "roman_algo" classname: "ClassifyRomanNumerals"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        roman_numeral_context_words_ref: "roman_words"
                        grm_far_ref: "grm" } } }
  stream { name: "roman_numerals" classname: "ClassifyRomanNumeralsGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      classify_roman_numerals_grm_algo_ref: "roman_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  resource { name: "translit_algo" classname: "TransliterateGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  stream { name: "translit" classname: "TransliterateGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      transliterate_grm_algo_ref: "translit_algo" } } }
  connect { from: "tokenize" to: "roman_numerals" }
  connect { from: "roman_numerals" to: "verbalize" }
  connect { from: "verbalize" to: "translit" }
)";

// The voice data, built once by the program's own writer.
class EnglishGrammarsTest : public ::testing::Test {
 protected:
  // Runs once for the suite, since building the grammars is slow. It keeps the written files as
  // strings in memory and removes them from disk, so the tests depend on no folder. A failed
  // ASSERT returns early and leaves the three pointers null, which SetUp checks for.
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::string directory =
        ::testing::TempDir() + "/english_grammars_" + std::to_string(getpid());
    // mkdir also fails when the folder exists already, so the files read below can only come from
    // this build.
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(WriteEnglishTextnormData(directory, &error)) << error;
    // The pointers are set only after the last ASSERT, so once archive_ is not null the other two
    // have been set as well.
    archive_ = new std::string(ReadFile(directory + "/" + kGrammarArchiveName));
    config_ = new std::string(ReadFile(directory + "/" + kEngineConfigName));
    roman_numerals_ =
        new std::string(ReadFile(directory + "/" + kRomanNumeralsName));
    // The homographs file is removed too, though it was not read: the build writes four files, and
    // rmdir removes only an empty folder. A further output of the writer would have to be added to
    // this list.
    for (const char* name : {kGrammarArchiveName, kEngineConfigName,
                             kHomographsName, kRomanNumeralsName}) {
      unlink((directory + "/" + name).c_str());
    }
    rmdir(directory.c_str());
  }
  // Frees what SetUpTestSuite allocated. After a build that stopped early the pointers are still
  // null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete archive_;
    delete config_;
    delete roman_numerals_;
    archive_ = config_ = roman_numerals_ = nullptr;
  }

  // Gives every test fresh files and a fresh pipeline made from the shared bytes. The null check
  // comes first because the lines after it dereference the pointers.
  void SetUp() override {
    ASSERT_NE(archive_, nullptr);
    files_.Add("voice/textnorm.far", *archive_);
    files_.Add("voice/engine_config.pb", *config_);
    files_.Add("voice/roman_numerals.pb", *roman_numerals_);
    // The test phonology and the few words of kLexicon stand beside the real grammars, so a result
    // that depends on the lexicon depends on those four entries and not on a voice's full lexicon.
    files_.Add("voice/phonology.txt",
               zovoru::tts::testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
    // The files must be added before the build, which looks them up by the paths in kDefinition.
    // On failure the pipeline's log is printed, which says more than the status alone.
    ASSERT_TRUE(pipeline_.Build(kDefinition).ok()) << pipeline_.log();
  }

  // Runs every text as the single say element of a sentence through the
  // stages; each result is the words' spellings, pauses as "|".
  std::vector<std::string> Normalize(const std::vector<std::string>& texts) {
    // One status for each text, where 0 means that the text went through all stages. They are
    // compared as a whole vector, so a missing status is a failure just like a bad one.
    std::vector<int> statuses;
    const std::vector<Utterance> results =
        pipeline_.RunTexts(texts, "translit", &statuses);
    // EXPECT, not ASSERT: the function returns a value, and ASSERT works only in functions that
    // return void. The readings of the other texts are still collected after a failure.
    EXPECT_EQ(statuses, std::vector<int>(texts.size(), 0));
    std::vector<std::string> spoken;
    for (const Utterance& result : results) {
      // Every class the classifier writes is one the verbalizer reads.
      for (const Token& token : result.linguistic().tokens()) {
        // A semiotic token, such as a date or an amount of money, has its words linked as
        // children. Without a first child it would drop out of the speech silently, with the
        // status still 0, so it is checked here for each text any test normalizes.
        if (token.type() == Token::SEMIOTIC_CLASS) {
          EXPECT_TRUE(token.links().has_first_child())
              << "not verbalized: " << token.ShortDebugString() << " in "
              << result.sentence().ShortDebugString();
        }
      }
      std::string words;
      const int count = result.linguistic().words_size();
      for (int i = 0; i < count; ++i) {
        const Word& word = result.linguistic().words(i);
        // The pauses at the two ends of every sentence are left out.
        if (word.id() == "sil" && (i == 0 || i == count - 1)) continue;
        // Builds the line compared in the tests. The words sil, hello, sil, world, sil become
        // "hello | world": the first and last are skipped and the middle one turns into the bar.
        if (!words.empty()) words += " ";
        words += word.id() == "sil" ? "|" : word.spelling();
      }
      // A text without words still adds an empty string, so that result i belongs to text i.
      spoken.push_back(words);
    }
    return spoken;
  }

  // Each case is the written text and its expected reading. All the texts go through the pipeline
  // in one call, and a mismatch names the written text and does not stop the comparison of the
  // rest.
  void ExpectReadings(
      const std::vector<std::pair<std::string, std::string>>& cases) {
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(c.first);
    const std::vector<std::string> spoken = Normalize(texts);
    // Fatal, because the loop indexes spoken by the positions of cases and would otherwise read
    // past its end.
    ASSERT_EQ(spoken.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(spoken[i], cases[i].second) << "written: " << cases[i].first;
    }
  }

  // The bytes of the built files, owned by the suite: SetUpTestSuite allocates them,
  // TearDownTestSuite frees them, and the tests only read them.
  static std::string* archive_;
  static std::string* config_;
  static std::string* roman_numerals_;
  // Made anew for each test, as the test framework constructs a new fixture object every time.
  // Members are destroyed in reverse order, so the pipeline goes before the files it was built
  // from.
  TestFiles files_;
  StagePipeline pipeline_;
};

// Static members need a definition outside the class. The null value is what SetUp takes as the
// sign that the shared build did not finish.
std::string* EnglishGrammarsTest::archive_ = nullptr;
std::string* EnglishGrammarsTest::config_ = nullptr;
std::string* EnglishGrammarsTest::roman_numerals_ = nullptr;

// Hundreds are read the American way, without "and" ("101" is "one hundred one"), while a whole
// number and its fraction are joined by it. Leading zeros turn a number into single digits, as in
// "007". Bare four-digit numbers are missing here because many of them are years: "1984" and its
// like are in the next test.
TEST_F(EnglishGrammarsTest, Numbers) {
  ExpectReadings({
      {"0", "zero"},
      {"7", "seven"},
      {"13", "thirteen"},
      {"40", "forty"},
      {"99", "ninety nine"},
      {"100", "one hundred"},
      {"101", "one hundred one"},
      {"999", "nine hundred ninety nine"},
      {"12345", "twelve thousand three hundred forty five"},
      {"1,000,000", "one million"},
      {"3,000,205", "three million two hundred five"},
      {"1000001", "one million one"},
      {"007", "zero zero seven"},
      {"1st", "first"},
      {"2nd", "second"},
      {"3rd", "third"},
      {"12th", "twelfth"},
      {"21st", "twenty first"},
      {"100th", "one hundredth"},
      {"3.14", "three point one four"},
      {"0.5", "zero point five"},
      {".25", "point two five"},
      {"-5", "minus five"},
      {"-2.5", "minus two point five"},
      {"1.5 million", "one point five million"},
      {"3/4", "three quarters"},
      {"1/2", "one half"},
      {"2/3", "two thirds"},
      {"5/8", "five eighths"},
      {"1 1/2", "one and one half"},
      {"\xC2\xBD", "one half"},
  });
}

// An amount leaves out the part that is zero: "$2.00" has no cents and "$0.99" no dollars, and a
// single unit is singular, as in "$1.01". Years split into pairs, but 2005 is "two thousand five"
// and 2021 "twenty twenty one". Some literals are cut in two because a hex escape takes in every
// hex digit after it: "\xAC" written together with "20" would be read as one escape, too large for
// a char.
TEST_F(EnglishGrammarsTest, MoneyTimesAndDates) {
  ExpectReadings({
      {"$5", "five dollars"},
      {"$1", "one dollar"},
      {"$5.50", "five dollars and fifty cents"},
      {"$1.01", "one dollar and one cent"},
      {"$0.99", "ninety nine cents"},
      {"$2.00", "two dollars"},
      {"$3.5 million", "three point five million dollars"},
      {"$1,250", "one thousand two hundred fifty dollars"},
      {"-$5", "minus five dollars"},
      {"\xE2\x82\xAC"
       "20",
       "twenty euros"},
      {"\xC2\xA3"
       "3.20",
       "three pounds and twenty pence"},
      {"\xC2\xA5"
       "500",
       "five hundred yen"},
      {"100 USD", "one hundred dollars"},
      {"EUR 1", "one euro"},
      {"50\xC2\xA2", "fifty cents"},
      {"600\xC2\xA5", "six hundred yen"},
      {"$2.5bn", "two point five billion dollars"},
      {"$5k", "five thousand dollars"},
      {"9am-5pm", "nine a m to five p m"},
      {"3:30", "three thirty"},
      {"3:05 pm", "three oh five p m"},
      {"10:00", "ten oclock"},
      {"10:00 AM", "ten a m"},
      {"11am", "eleven a m"},
      {"7 p.m.", "seven p m"},
      {"15:45", "fifteen forty five"},
      {"18:00", "eighteen hundred"},
      {"9:15 EST", "nine fifteen e s t"},
      {"July 4, 1776", "july fourth seventeen seventy six"},
      {"Jan. 1st", "january first"},
      {"4 March 2021", "march fourth twenty twenty one"},
      {"December 2005", "december two thousand five"},
      {"12/25/2020", "december twenty fifth twenty twenty"},
      {"2021-07-04", "july fourth twenty twenty one"},
      {"1984", "nineteen eighty four"},
      {"1905", "nineteen oh five"},
      {"1900", "nineteen hundred"},
      {"2000", "two thousand"},
      {"the 1990s", "the nineteen nineties"},
      {"the 1960's", "the nineteen sixties"},
      {"the 80s", "the eighties"},
      {"in the '70s", "in the seventies"},
      {"2023/24", "twenty twenty three to twenty four"},
      {"the 2009/10 season", "the two thousand nine to ten season"},
      {"10:45 am", "ten forty five a m"},
      {"500 BC", "five hundred b c"},
  });
}

// Times with minutes or seconds of "00", dates that begin with the year,
// ratings where a rating stands, versions and dates with two-digit years,
// with their neighbours.
TEST_F(EnglishGrammarsTest, ZeroTimesYearFirstDatesAndRatings) {
  // Most cases come in near pairs that must part ways. "3/5" is a fraction, but "Rated 4/5 stars"
  // is a rating. "8.5/10" is a rating by itself, while "8.75/10" is one only after a word such as
  // "scored" and is otherwise read with "slash". "2026/12/18" is a date, while "2023/24" is a span
  // of years. "10:00:15" keeps its "oclock", and "10:00:30 pm" loses it to the "p m" at the end.
  ExpectReadings({
      {"1:00:00", "one oclock"},
      {"10:00:15", "ten oclock and fifteen seconds"},
      {"10:00:01", "ten oclock and one second"},
      {"12:00:00 AM", "twelve a m"},
      {"10:00:30 pm", "ten and thirty seconds p m"},
      {"00:00:00", "zero hundred"},
      {"00:00", "zero hundred"},
      {"15:00:00", "fifteen hundred"},
      {"3:05:00", "three oh five"},
      {"3:05:10", "three oh five and ten seconds"},
      {"3:05:10 pm", "three oh five and ten seconds p m"},
      {"2026/12/18", "december eighteenth twenty twenty six"},
      {"2026/1/5", "january fifth twenty twenty six"},
      {"2026.01.05", "january fifth twenty twenty six"},
      {"2026-12-18", "december eighteenth twenty twenty six"},
      {"12/18/2026", "december eighteenth twenty twenty six"},
      {"2023/24", "twenty twenty three to twenty four"},
      {"4.5/5", "four point five out of five"},
      {"8.5/10", "eight point five out of ten"},
      {"scored 8.75/10", "scored eight point seven five out of ten"},
      {"Rated 4/5 stars", "rated four out of five stars"},
      {"8.75/10", "eight point seven five slash ten"},
      {"0.5/1", "zero point five slash one"},
      {"4.2/5.0", "four point two slash five point zero"},
      {"2.4.21", "two point four point twenty one"},
      {"12/31/03", "december thirty first oh three"},
      {"3/5", "three fifths"},
      {"4.5", "four point five"},
  });
}

// One sign has several readings here, chosen by what stands around it. A hyphen is "to" between
// numbers, a pause between the groups of a telephone number, and unread in "COVID-19". "St." is
// "saint" before a name and "street" after one. A zero is "oh" in telephone numbers. "NASA" is a
// word because kLexicon holds "nasa"; "FBI" is not there and is spelled out.
TEST_F(EnglishGrammarsTest, MeasuresAddressesAndLetters) {
  ExpectReadings({
      {"5 kg", "five kilograms"},
      {"1 kg", "one kilogram"},
      {"2.5km", "two point five kilometers"},
      {"50%", "fifty percent"},
      {"6 ft", "six feet"},
      {"60 mph", "sixty miles per hour"},
      {"72\xC2\xB0"
       "F",
       "seventy two degrees fahrenheit"},
      {"-5\xC2\xB0"
       "C",
       "minus five degrees celsius"},
      {"16 GB", "sixteen gigabytes"},
      {"6'2\"", "six feet two inches"},
      {"5'1\"", "five feet one inch"},
      {"24/7", "twenty four seven"},
      {"555-123-4567", "five five five | one two three | four five six seven"},
      {"(800) 555-0199", "eight oh oh | five five five | oh one nine nine"},
      {"1-800-555-1234",
       "one | eight oh oh | five five five | one two three four"},
      {"+44 20 7946 0958",
       "four four | two oh | seven nine four six | oh nine "
       "five eight"},
      {"john.doe@example.com", "john dot doe at example dot com"},
      {"https://www.example.org/a-b",
       "h t t p s colon slash slash w w w dot example dot org slash a dash "
       "b"},
      {"example.com", "example dot com"},
      {"FBI", "f b i"},
      {"FAQ", "f a q"},
      {"PhD", "p h d"},
      {"Email me", "e mail me"},
      {"the US", "the u s"},
      {"pages 10\xE2\x80\x93"
       "15",
       "pages ten to fifteen"},
      {"yes\xE2\x80\x93no", "yes | no"},
      {"yes - no", "yes | no"},
      {"2500 or 2,500",
       "two thousand five hundred or two thousand five "
       "hundred"},
      {"ranked #1 among 2,500",
       "ranked number one among two thousand five "
       "hundred"},
      {"555-123-4567 x89",
       "five five five | one two three | four five six seven | extension "
       "eight nine"},
      {"NASA", "nasa"},
      {"U.S.A.", "u s a"},
      {"Dr. Smith", "doctor smith"},
      {"Mrs. Jones", "missus jones"},
      {"St. Louis", "saint louis"},
      {"Main St.", "main street"},
      {"e.g.", "for example"},
      {"No. 5", "number five"},
      {"R&D", "r and d"},
      {"10-20", "ten to twenty"},
      {"1990-1995", "nineteen ninety to nineteen ninety five"},
      {"$5-$10", "five dollars to ten dollars"},
      {"10-20%", "ten to twenty percent"},
      {"COVID-19", "c o v i d nineteen"},
      {"pp. 20-25", "pages twenty to twenty five"},
      {"in 3h.", "in three hours"},
      {"a 50-year-old", "a fifty year old"},
  });
}

// Capital Roman numerals are numbers only after a context word: a ruler's
// name makes a definite ordinal, a word such as chapter or war a cardinal;
// elsewhere they stay letters, and the lone "I" is the pronoun.
TEST_F(EnglishGrammarsTest, RomanNumeralsByTheirContextWords) {
  ExpectReadings({
      {"Henry VIII", "henry the eighth"},
      {"Elizabeth II died.", "elizabeth the second died"},
      {"Louis XIV was king", "louis the fourteenth was king"},
      {"Henry V", "henry the fifth"},
      {"Pope John XXIII", "pope john the twenty third"},
      {"Chapter IV", "chapter four"},
      {"see chapter XII", "see chapter twelve"},
      {"Part II", "part two"},
      {"Vol. III", "volume three"},
      {"World War II", "world war two"},
      {"Super Bowl XLIX", "super bowl forty nine"},
      {"Type II diabetes", "type two diabetes"},
      {"an IV drip", "an i v drip"},
      {"IV", "i v"},
      {"VIII Henry", "v i i i henry"},
      {"I think so", "i think so"},
      {"Henry I", "henry i"},
      {"Part L", "part l"},
      {"Henry viii", "henry viii"},
  });
}

// Three full stops and the single ellipsis character give the same pause. The quotation marks add
// none, whereas brackets add one on each side. British spellings come out American, which is the
// work of the last stage, transliteration. "^^" has no reading and leaves no words, yet it must
// still succeed.
TEST_F(EnglishGrammarsTest, WordsPunctuationAndPauses) {
  ExpectReadings({
      {"Hello, world!", "hello | world"},
      {"\xE2\x80\x9CQuoted\xE2\x80\x9D text", "quoted text"},
      {"I have 3 cats; you have 2.", "i have three cats | you have two"},
      {"Wait... what?", "wait | what"},
      {"Wait\xE2\x80\xA6 what?", "wait | what"},
      {"a\xE2\x80\xA6"
       "b c",
       "a | b c"},
      {"  spaced   out  ", "spaced out"},
      {"don\xE2\x80\x99t", "don't"},
      {"the colour of fibres", "the color of fibers"},
      {"realised", "realized"},
      {"a (see below) b", "a | see below | b"},
      {"^^", ""},
  });
}

// The parts of a hyphenated word are words of their own, but for the
// prefix "re-"; two hyphens or more are a dash, a phrase break.
TEST_F(EnglishGrammarsTest, HyphensJoinPartsAndRunsOfThemAreDashes) {
  // A hyphen joins and a run of hyphens divides, whatever the length of the run and with or
  // without spaces around it. "well--known-ish" holds both, and only the double one gives a bar.
  // In "--a-- b --" the runs at the two ends show no bar, because Normalize leaves out the pauses
  // at the ends of a sentence.
  ExpectReadings({
      {"It's a well-known fact.", "it's a well known fact"},
      {"general-purpose", "general purpose"},
      {"state-of-the-art", "state of the art"},
      {"X-ray T-shirt", "x ray t shirt"},
      {"re-enter Re-elect", "re-enter re-elect"},
      {"the program--to make sure", "the program | to make sure"},
      {"the program -- to make sure", "the program | to make sure"},
      {"the program--- to", "the program | to"},
      {"a---b", "a | b"},
      {"a----------b", "a | b"},
      {"well--known-ish", "well | known ish"},
      {"--a-- b --", "a | b"},
  });
}

// Letters are read without their accents, composed or decomposed, in
// either case; letters of other scripts stay as they are.
TEST_F(EnglishGrammarsTest, AccentedLettersAreReadWithoutAccents) {
  // "cafe\xCC\x81" is a plain "e" followed by a combining accent, and it must come out like the
  // single accented letter; a letter may even carry two such marks. Letters such as "\xC3\x9F" and
  // "\xC3\x86" become two plain letters. The Cyrillic word is put into lower case but not into
  // Latin letters. The last case shows that hyphens and dashes still divide words next to accented
  // letters.
  ExpectReadings({
      {"caf\xC3\xA9 ol\xC3\xA9", "cafe ole"},
      {"Jos\xC3\xA9 in Montr\xC3\xA9"
       "al",
       "jose in montreal"},
      {"na\xC3\xAFve fa\xC3\xA7"
       "ade",
       "naive facade"},
      {"CAF\xC3\x89", "cafe"},
      {"cafe\xCC\x81 e\xCC\x81\xCC\x80t\xC3\xA9", "cafe ete"},
      {"Stra\xC3\x9F"
       "e \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "strasse aero lodz"},
      {"Vi\xE1\xBB\x87t Nguy\xE1\xBB\x85n", "viet nguyen"},
      {"\xC3\x89mile Zola", "emile zola"},
      {"\xD0\x9B\xD0\xB5\xD0\xB2", "\xD0\xBB\xD0\xB5\xD0\xB2"},
      {"\xC3\xA9-mail caf\xC3\xA9--bar", "e mail cafe | bar"},
  });
}

// Commas, semicolons, colons and dashes between words are phrase breaks
// with the pause table's phrase pause; other punctuation keeps its own
// pause length, and a hyphen inside a word is no break at all.
TEST_F(EnglishGrammarsTest, PhraseBreaksAtCommasColonsAndDashes) {
  // The expected pauses are looked up by name in the configuration, so the durations can be
  // changed without touching this test. Only the choice of name for each mark, "medium" or
  // "short", is fixed here.
  const zovoru::tts::EngineConfig config = EnglishEngineConfig();
  std::map<std::string, float> table;
  for (const auto& pause : config.textnorm().pause()) {
    // A name that is not in the table would read as 0 below, which in the cases means no pause.
    // PauseTableNamesThePausesOfTheGrammar checks that "short" and "medium" are above 0.
    table[pause.name()] = pause.duration();
  }
  const struct {
    const char* text;
    bool phrase_break;
    float pause;  // of the pause word after "a"; 0: none
  } cases[] = {
      {"a, b", true, table["medium"]},
      {"a; b", true, table["medium"]},
      {"a: b", true, table["medium"]},
      {"a \xE2\x80\x94 b", true, table["medium"]},
      {"a\xE2\x80\x93"
       "b",
       true, table["medium"]},
      {"a - b", true, table["medium"]},
      {"a--b", true, table["medium"]},
      {"a -- b", true, table["medium"]},
      {"a---b", true, table["medium"]},
      {"a (b)", false, table["short"]},
      {"a-b", false, 0},
      {"a b", false, 0},
  };
  // The utterances are built by hand, not through Normalize, because the test needs the tokens and
  // the pause lengths, which the joined string no longer shows.
  std::vector<Utterance> utterances;
  for (const auto& c : cases) {
    Utterance utterance;
    utterance.mutable_sentence()->add_say()->set_text(c.text);
    utterances.push_back(utterance);
  }
  const std::vector<Utterance> results = pipeline_.Run(utterances, "verbalize");
  ASSERT_EQ(results.size(), std::size(cases));
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    const auto& linguistic = results[i].linguistic();
    // The unnamed tokens at the two ends of the sentence are breaks too.
    bool phrase_break = false;
    // One named token with a break is enough. "a (b)" has a pause but no break, so the two
    // properties have to be checked separately.
    for (const Token& token : linguistic.tokens()) {
      phrase_break =
          phrase_break || (!token.name().empty() && token.phrase_break());
    }
    EXPECT_EQ(phrase_break, cases[i].phrase_break);
    float pause = 0;
    // Starts at the second word and stops before the last, which leaves out the pauses at the two
    // ends; a result of two words or fewer runs no step. Should there be several inner pauses, the
    // last one counts.
    for (int w = 1; w + 1 < linguistic.words_size(); ++w) {
      if (linguistic.words(w).id() == "sil") {
        pause = linguistic.words(w).pause_length();
      }
    }
    EXPECT_FLOAT_EQ(pause, cases[i].pause);
  }
}

// Whatever the text, tokenization succeeds: odd bytes become tokens that
// are skipped, never a failed utterance.
TEST_F(EnglishGrammarsTest, AnyTextIsTokenized) {
  const std::vector<std::string> texts = {
      "\x01\x02 \x7F",
      "\xFF\xFE broken \xC3 utf8 \x80",
      "quote\" and back\\slash \"\\\"",
      "<pre></pre> <pre>",
      "((()))[]{}",
      "$ - ... -- ---",
      "99999999999999999999 0000",
      "12:99 1/0 3.",
      "http:// a@b @@ ++",
      "\xF0\x9F\x98\x80 emoji",
  };
  const std::vector<std::string> spoken = Normalize(texts);
  EXPECT_EQ(spoken.size(), texts.size());
  EXPECT_EQ(spoken[0], "");
  // A number of twenty digits is too long to be read as a cardinal here, so its digits are read
  // singly: twenty times "nine". "0000" gives four zeros.
  EXPECT_EQ(spoken[6],
            "nine nine nine nine nine nine nine nine nine nine nine nine nine "
            "nine nine nine nine nine nine nine zero zero zero zero");
}

// Random mixtures of the characters the classes are made of: every one is
// tokenized and verbalized without a failed utterance.
TEST_F(EnglishGrammarsTest, RandomTextIsTokenized) {
  // Besides single characters the list holds abbreviations and units that take part in classes
  // ("pm", "St", "Dr"), whole multi-byte characters, and the bytes "\xFF" and "\x80", which are
  // not valid UTF-8 by themselves.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "7",
                                           "0",
                                           " ",
                                           ".",
                                           ",",
                                           "-",
                                           "/",
                                           ":",
                                           "$",
                                           "%",
                                           "@",
                                           "'",
                                           "\"",
                                           "\\",
                                           "(",
                                           "#",
                                           "x",
                                           "pm",
                                           "St",
                                           "Dr",
                                           "\xE2\x80\x93",
                                           "\xC2\xB0",
                                           "\xE2\x82\xAC",
                                           "\xC3\xA9",
                                           "\xFF",
                                           "\x80",
                                           "\x01",
                                           "\t"};
  // A fixed seed makes each run use the same 300 texts, so a failure can be repeated. The C++
  // standard fixes the sequence of mt19937, and taking remainders keeps the texts the same across
  // standard libraries, which a library distribution would not promise. Adding, removing or moving
  // a piece changes the texts.
  std::mt19937 random(26);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // Between 1 and 24 pieces, so no text is empty.
    const int length = 1 + static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  // The size is the smaller part of the check. The failures this test looks for are reported
  // inside Normalize, as a status other than 0 or as a semiotic token without words.
  EXPECT_EQ(Normalize(texts).size(), texts.size());
}

// Say elements next to each other: each is tokenized with the context
// marker on its inner sides.
TEST_F(EnglishGrammarsTest, SeveralSayElements) {
  // Three say elements in one sentence. The amount stands alone in its element and the fraction is
  // followed by a full stop, and both must still be recognized, with the words in the order of the
  // elements.
  Utterance utterance;
  Sentence* sentence = utterance.mutable_sentence();
  sentence->add_say()->set_text("I paid");
  sentence->add_say()->set_text("$5.50");
  sentence->add_say()->set_text("on 3/4.");
  const std::vector<Utterance> results =
      pipeline_.Run({utterance}, "verbalize");
  ASSERT_EQ(results.size(), 1u);
  std::vector<std::string> words;
  for (const Word& word : results[0].linguistic().words()) {
    // The pauses are dropped everywhere, not only at the ends, as this test is about the words
    // alone.
    if (word.id() != "sil") words.push_back(word.spelling());
  }
  EXPECT_EQ(words, (std::vector<std::string>{"i", "paid", "five", "dollars",
                                             "and", "fifty", "cents", "on",
                                             "three", "quarters"}));
}

// Semiotic classes given by markup reach the verbalizer in forms the
// classifier does not write.
TEST_F(EnglishGrammarsTest, MarkupClasses) {
  // The left side is a sentence in protocol buffer text format, parsed below. Fields may be
  // missing that written text would supply: a time with hours alone gives "three oclock", and a
  // date without a year stops after the day. The verbatim text is read sign by sign, with its
  // hyphen spoken as "dash".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(say { verbatim: "a1-B" })", "a one dash b"},
      {R"(say { time { hours: 3 } })", "three oclock"},
      {R"(say { money { amount { integer_part: "5" } currency: "USD" } })",
       "five dollars"},
      {R"(say { date { month: "7" day: "4" } })", "july fourth"},
      {R"(say { cardinal { integer: "42" } })", "forty two"},
      {R"(say { telephone { number_part: "911" } })", "nine one one"},
  };
  std::vector<Utterance> utterances;
  for (const auto& c : cases) {
    Utterance utterance;
    *utterance.mutable_sentence() =
        zovoru::tts::testing_util::ParseText<Sentence>(c.first);
    utterances.push_back(utterance);
  }
  const std::vector<Utterance> results = pipeline_.Run(utterances, "verbalize");
  // Fatal, since the loop below indexes results by the positions of cases.
  ASSERT_EQ(results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string words;
    for (const Word& word : results[i].linguistic().words()) {
      if (word.id() == "sil") continue;
      words += (words.empty() ? "" : " ") + word.spelling();
    }
    EXPECT_EQ(words, cases[i].second) << cases[i].first;
  }
}

// Token positions point into the say text.
TEST_F(EnglishGrammarsTest, TokensCoverTheirText) {
  // Stops at the tokenize stage, where the positions can be compared directly with the say text.
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("Pay $5.50 on 3/4, ok?");
  const std::vector<Utterance> results = pipeline_.Run({utterance}, "tokenize");
  ASSERT_EQ(results.size(), 1u);
  std::vector<std::string> spans;
  // Must be the same string as the say text above, because the positions are cut out of this copy.
  const std::string text = "Pay $5.50 on 3/4, ok?";
  for (const Token& token : results[0].linguistic().tokens()) {
    // Tokens without a position stand for nothing in the text, so there is no span to compare.
    if (!token.has_start_index()) continue;
    // The end index is that of the last character, not one past it, hence the added 1: "$5.50"
    // starts at 4 and ends at 8, which gives a length of 5. The text is ASCII, so bytes and
    // characters count the same.
    spans.push_back(text.substr(token.start_index(),
                                token.end_index() - token.start_index() + 1));
  }
  EXPECT_EQ(spans, (std::vector<std::string>{"Pay", "$5.50", "on", "3/4", ",",
                                             "ok", "?"}));
}

// A place where the archive cannot be made, and one that takes no byte (a
// link to the full device, as a full disk would), are errors that name it.
TEST(WriteGrammarArchiveTest, UnwritablePlaceIsAnError) {
  // The link has an ordinary path in the test folder, and the error must name that path, not the
  // device behind it.
  const std::string full = ::testing::TempDir() + "/full.far";
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  // Two failures at different moments: the first path cannot even be created, while the second can
  // be opened and fails only when bytes are written out. Catching the second requires the writer
  // to check its stream after writing.
  for (const std::string& path :
       {std::string("/nonexistent_dir/rules.far"), full}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(WriteGrammarArchive({{"ALL", Accep("a")}}, path, &error));
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
  }
  // The full message is compared only where /dev/full is really a character device, as on Linux.
  // Elsewhere the looser check in the loop above is all that applies.
  struct stat status;
  if (stat("/dev/full", &status) == 0 && S_ISCHR(status.st_mode)) {
    std::string error;
    EXPECT_FALSE(WriteGrammarArchive({{"ALL", Accep("a")}}, full, &error));
    EXPECT_EQ(error, "cannot write " + full + ": No space left on device");
  }
}

// A rule whose compact form saves a tenth of its bytes is stored compact,
// with every rewrite it made; one that compacts less is stored as built.
// The archive's writer stores every rule as it is given.
TEST(CompactRulesTest, RulesAreStoredCompactWhereThatSavesBytes) {
  // Ten words of one ending, each written once: their parts share states
  // only once the rule is compact.
  std::vector<Fst> words;
  // Each of the ten letters starts one word, so the inputs are "aing" to "jing" and the outputs
  // "a!" to "j!". Before compaction each word has its own path, with its own copy of the states
  // for "ing".
  const std::string firsts = "abcdefghij";
  for (const char c : firsts) {
    words.push_back(Cross(std::string(1, c) + "ing", std::string(1, c) + "!"));
  }
  const Fst spread = Union(words);
  // A single chain with nothing to share. Compaction gains nothing on it, so it stands for the
  // rules that are kept as built.
  const Fst plain = Accep("word");
  const std::string path = ::testing::TempDir() + "/compact_rules.far";
  std::string error;
  ASSERT_TRUE(WriteGrammarArchive(
      CompactRules({{"SPREAD", spread}, {"PLAIN", plain}}), path, &error))
      << error;
  std::unique_ptr<fst::FarReader<Arc>> reader(fst::FarReader<Arc>::Open(path));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->Find("SPREAD"));
  // Copied at once, because the reader owns the transducer it returns and moves on with the next
  // Find.
  const Fst stored_spread(*reader->GetFst());
  ASSERT_TRUE(reader->Find("PLAIN"));
  const Fst stored_plain(*reader->GetFst());
  // States are counted here in place of bytes. The products keep the comparison in whole numbers:
  // the stored rule must have fewer than nine tenths of the states, so with 40 states built, 35
  // would pass (350 < 360) and 36 would not.
  EXPECT_LT(stored_spread.NumStates() * 10, spread.NumStates() * 9);
  EXPECT_EQ(stored_plain.NumStates(), plain.NumStates());
  // The added "k" makes an input that is not in the rule. Both forms must then refuse it, which
  // shows that compaction has not widened what the rule accepts.
  for (const char c : firsts + "k") {
    const std::string input = std::string(1, c) + "ing";
    std::string built, stored;
    SCOPED_TRACE(input);
    // The return values are compared with each other, not with true, so this line covers both the
    // accepted and the refused inputs. The outputs are compared after it.
    EXPECT_EQ(Rewrite(stored_spread, input, &stored),
              Rewrite(spread, input, &built));
    EXPECT_EQ(stored, built);
  }
  std::string output;
  EXPECT_TRUE(Rewrite(stored_plain, "word", &output));
  EXPECT_EQ(output, "word");
  // Written without CompactRules, the rule is stored as built.
  const std::string as_given = ::testing::TempDir() + "/as_given.far";
  ASSERT_TRUE(WriteGrammarArchive({{"SPREAD", spread}}, as_given, &error))
      << error;
  // Opens the second archive and drops the first reader. The two stored rules are copies and do
  // not depend on it.
  reader.reset(fst::FarReader<Arc>::Open(as_given));
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->Find("SPREAD"));
  // The same number of states as built shows that compaction is the work of CompactRules alone and
  // not a side effect of writing.
  EXPECT_EQ(Fst(*reader->GetFst()).NumStates(), spread.NumStates());
}

// The names are the link between the grammar and the configuration, and
// PhraseBreaksAtCommasColonsAndDashes looks its expected pauses up by them. The durations may
// change as long as "short" is above zero and "short", "medium" and "long" rise in that order.
TEST(EnglishEngineConfigTest, PauseTableNamesThePausesOfTheGrammar) {
  const zovoru::tts::EngineConfig config = EnglishEngineConfig();
  std::map<std::string, float> pauses;
  for (const auto& pause : config.textnorm().pause()) {
    pauses[pause.name()] = pause.duration();
  }
  // Checked before the lookups below, since operator[] would add a missing name and change the
  // size. A further pause in the table means raising this number.
  EXPECT_EQ(pauses.size(), 4u);
  EXPECT_GT(pauses["short"], 0);
  EXPECT_GT(pauses["medium"], pauses["short"]);
  EXPECT_GT(pauses["long"], pauses["medium"]);
  EXPECT_EQ(pauses["none"], 0);
}

// Every heteronym has two readings or more, with distinct word ids, and
// exactly one of them is the default, so that whichever default the
// resolvers take when nothing else decides, it is the same one.
TEST(EnglishHomographDefinitionsTest, OneDefaultReadingPerSpelling) {
  const zovoru::tts::HomographDefinitions definitions =
      EnglishHomographDefinitions();
  // True only when each required field is set in the message and in the messages within it.
  ASSERT_TRUE(definitions.IsInitialized());
  std::map<std::string, std::set<std::string>> ids;
  std::map<std::string, int> defaults;
  for (const auto& definition : definitions.definition()) {
    // A set, so a word id given twice for one spelling counts once; the check for two readings
    // below therefore asks for two different ids.
    ids[definition.spelling()].insert(definition.wordid());
    if (definition.is_default()) ++defaults[definition.spelling()];
  }
  // A lower bound, so heteronyms can be added without changing the test, while losing some of them
  // is noticed.
  EXPECT_GE(ids.size(), 29u);
  for (const auto& entry : ids) {
    EXPECT_GE(entry.second.size(), 2u) << entry.first;
    // A spelling without a default was never counted, so it reads as 0 and fails here, just as two
    // defaults would.
    EXPECT_EQ(defaults[entry.first], 1) << entry.first;
  }
}

// The lexicon's other spellings of several ids get one definition per id,
// the spelling's own id the default; the heteronyms keep theirs.
TEST(EnglishHomographDefinitionsTest, LexiconSpellingsOfSeveralIds) {
  // Hides the file's other kLexicon inside this test. "a" has two ids, one of them its own
  // spelling; "b" has only one; "lead" is a heteronym with definitions of its own; neither id of
  // "sil" equals the spelling; and the last line is cut short.
  const char kLexicon[] =
      "header: \"CombinedLexicon\"\n"
      "legal_vowels: \"ax0 ey1\"\n"
      "w {id: \"a\" p {id: \"en-US.0\" v: \"ax0\"} s {id: \"en.0\" v: "
      "\"a\"} c: \"pos dt\"}\n"
      "w {id: \"a_n\" p {id: \"en-US.0\" v: \"ey1\"} s {id: \"en.0\" v: "
      "\"a\"} c: \"pos n\"}\n"
      "w {id: \"b\" p {id: \"en-US.0\" v: \"b iy1\"} s {id: \"en.0\" v: "
      "\"b\"} c: \"\"}\n"
      "w {id: \"lead\" p {id: \"en-US.0\" v: \"l eh1 d\"} s {id: \"en.0\" "
      "v: \"lead\"} c: \"pos n\"}\n"
      "w {id: \"lead_v\" p {id: \"en-US.0\" v: \"l iy1 d\"} s {id: \"en.0\" "
      "v: \"lead\"} c: \"pos v\"}\n"
      "w {id: \"sil_2\" p {id: \"en-US.0\" v: \"s ih1 l\"} s {id: \"en.0\" "
      "v: \"sil\"} c: \"\"}\n"
      "w {id: \"sil_x\" p {id: \"en-US.0\" v: \"s ay1 l\"} s {id: \"en.0\" "
      "v: \"sil\"} c: \"\"}\n"
      "w {id: \"broken\"\n";
  zovoru::tts::HomographDefinitions definitions = EnglishHomographDefinitions();
  // The lexicon's definitions are appended after the heteronyms, so those from this index on are
  // the new ones.
  const int heteronyms = definitions.definition_size();
  AddLexiconHomographs(kLexicon, &definitions);
  std::vector<std::string> added;
  for (int i = heteronyms; i < definitions.definition_size(); ++i) {
    const auto& definition = definitions.definition(i);
    added.push_back(definition.spelling() + " " + definition.wordid() +
                    (definition.is_default() ? " default" : ""));
  }
  // "b" adds nothing because one id leaves no choice, "lead" because it is defined already, and
  // the cut line because it is no whole record. "sil" has no id equal to its spelling, so the
  // first of its two, "sil_2", becomes the default.
  EXPECT_EQ(added,
            (std::vector<std::string>{"a a default", "a a_n",
                                      "sil sil_2 default", "sil sil_x"}));
}

// The readings of the lexicon's words with readings of two roles get the
// roles the role rules choose by: "noun" and "verb" for a base form,
// "noun_s" and "verb_s" for an -s form, "adjective" for an adjective; words
// whose noun is another word's, and words with one role's readings, get
// none. The rules compile in the engine.
TEST(EnglishHomographDefinitionsTest, WordsOfTwoRolesGetRoles) {
  // Makes one lexicon record. An empty pos gives an empty c field, a record without a part of
  // speech. The pronunciation is the same throughout, so only ids, spellings and parts of speech
  // can make a difference in this test.
  const auto line = [](const std::string& id, const std::string& spelling,
                       const std::string& pos) {
    return "w {id: \"" + id +
           "\" p {id: \"en-US.0\" v: \"ax0\"} s {id: " + "\"en.0\" v: \"" +
           spelling + "\"} c: \"" + (pos.empty() ? "" : "pos " + pos) + "\"}\n";
  };
  // Each spelling comes with two ids whose parts of speech decide the roles. The pairs test the
  // borders: "winds" has no part of speech and still becomes the noun beside its verb, while
  // "putting", in the same position, gets no role. "moderates_y" counts as a verb although it is
  // tagged "y". "waterproof" has an adjective and an untagged reading, which is not enough for a
  // role.
  const std::string lexicon =
      "header: \"CombinedLexicon\"\n" + line("protest", "protest", "n") +
      line("protest_v", "protest", "v") + line("protests", "protests", "n") +
      line("protests_v", "protests", "v") + line("wind", "wind", "n") +
      line("wind_v", "wind", "v") + line("winds", "winds", "") +
      line("winds_v", "winds", "v") + line("moderates", "moderates", "n") +
      line("moderates_y", "moderates", "y") + line("abject", "abject", "n") +
      line("abject_v", "abject", "v") + line("does", "does", "n") +
      line("does_v", "does", "v") + line("reading", "reading", "n") +
      line("reading_v", "reading", "v") + line("putting", "putting", "") +
      line("putting_v", "putting", "v") + line("a", "a", "dt") +
      line("a_n", "a", "n") + line("perfect", "perfect", "j") +
      line("perfect_v", "perfect", "v") + line("excess", "excess", "j") +
      line("excess_n", "excess", "n") + line("waterproof", "waterproof", "j") +
      line("waterproof_x", "waterproof", "");
  zovoru::tts::HomographDefinitions definitions = EnglishHomographDefinitions();
  const int heteronyms = definitions.definition_size();
  AddLexiconHomographs(lexicon, &definitions);
  std::vector<std::string> added;
  for (int i = heteronyms; i < definitions.definition_size(); ++i) {
    const auto& definition = definitions.definition(i);
    // An empty role leaves a space at the end, which is why some of the expected strings below end
    // in one.
    added.push_back(definition.wordid() + " " + definition.role());
  }
  // The entries stand in the order of the lexicon's lines. Words without roles are still defined,
  // since the choice between their ids exists all the same. "wind", "does" and "reading" are in
  // the lexicon but add no definitions.
  EXPECT_EQ(added, (std::vector<std::string>{"protest noun",
                                             "protest_v verb",
                                             "protests noun_s",
                                             "protests_v verb_s",
                                             "winds noun_s",
                                             "winds_v verb_s",
                                             "moderates noun_s",
                                             "moderates_y verb_s",
                                             "abject noun",
                                             "abject_v verb",
                                             "putting ",
                                             "putting_v ",
                                             "a ",
                                             "a_n ",
                                             "perfect adjective",
                                             "perfect_v verb",
                                             "excess adjective",
                                             "excess_n noun",
                                             "waterproof ",
                                             "waterproof_x "}));
  // The heteronyms with conditions of their own (wind among them) have
  // roles too, the adjective of "live" among them, but not those whose
  // readings are of one role (the tenses of "read").
  std::map<std::string, std::string> roles;
  // Stops at the old count, so the roles read here come from the heteronyms' own definitions and
  // not from those the lexicon added.
  for (int i = 0; i < heteronyms; ++i) {
    const auto& definition = definitions.definition(i);
    roles[definition.wordid()] = definition.role();
  }
  EXPECT_EQ(roles["wind_v"], "verb");
  EXPECT_EQ(roles["record"], "noun");
  EXPECT_EQ(roles["record_v"], "verb");
  EXPECT_EQ(roles["objects"], "noun_s");
  EXPECT_EQ(roles["objects_v"], "verb_s");
  EXPECT_EQ(roles["live"], "adjective");
  EXPECT_EQ(roles["live_v"], "verb");
  EXPECT_EQ(roles["read_v"], "");
  EXPECT_EQ(roles["does_v"], "");
  EXPECT_GT(definitions.role_rule_size(), 0);
  zovoru::tts::HomographRoleRules rules;
  std::string error;
  // Init gets the complete definitions, heteronyms and lexicon words together, and its error text
  // is printed if a rule is refused.
  EXPECT_TRUE(rules.Init(definitions, &error)) << error;
}

// This form of the writer takes the path of the lexicon and reads the file itself, unlike
// WriteEnglishTextnormDataWithLexicon, which is given the text. The error must name the file that
// could not be read.
TEST(EnglishHomographDefinitionsTest, UnreadableLexiconIsAnError) {
  std::string error;
  EXPECT_FALSE(WriteEnglishTextnormData(
      ::testing::TempDir(), "/nonexistent_dir/lexicon.txt", &error));
  EXPECT_NE(error.find("/nonexistent_dir/lexicon.txt"), std::string::npos);
}

// The spellings of a text lexicon that hold accented letters; lines that
// are cut short or hold no spelling are passed over.
TEST(LexiconAccentedSpellingsTest, FindsTheSpellingsWithAccents) {
  // "cafe" is whole but has no accent. The next record has two spellings, and both must be found.
  // The record of "y" lacks its closing quote, "z" has no spelling, and the last line ends inside
  // its spelling without a line break, so a reader that looked for a closing quote without a limit
  // would run past the end.
  const std::string text =
      "header: \"CombinedLexicon\"\n"
      "w {id: \"cafe\" p {id: \"en-US.0\" v: \"k a1\"} s {id: \"en.0\" v: "
      "\"cafe\"} c: \"\"}\n"
      "w {id: \"r\xC3\xA9sum\xC3\xA9\" p {id: \"en-US.0\" v: \"r e1\"} s {id: "
      "\"en.0\" v: \"r\xC3\xA9sum\xC3\xA9\"} s {id: \"en.1\" v: "
      "\"na\xC3\xAFve\"} c: \"\"}\n"
      // Letters of another script are no accented letters.
      "w {id: \"x\" s {id: \"en.0\" v: \"\xD0\xBB\xD0\xB5\xD0\xB2\"}}\n"
      "w {id: \"y\" s {id: \"en.0\" v: \"\xC3\xA9t\xC3\xA9\n"
      "w {id: \"z\" s {id: \"en.0\"}}\n"
      "w {id: \"\xC3\xA0\" s {id: \"en.0\" v: \"\xC3\xA0";
  // Hands the same text to the fuzzer of the lexicon reader as a starting input, as it holds both
  // whole and damaged records.
  fuzz_testing::WriteFuzzSeed(
      "voicedata/grammars", "english_lexicon_text_fuzzer", "lexicon.txt", text);
  // "na\xC3\xAFve" comes first although it stands second in its record: the result does not follow
  // the order of the lexicon.
  EXPECT_EQ(LexiconAccentedSpellings(text),
            (std::vector<std::string>{"na\xC3\xAFve", "r\xC3\xA9sum\xC3\xA9"}));
  // An empty text gives an empty list, not an error.
  EXPECT_TRUE(LexiconAccentedSpellings("").empty());
}

// The plain spellings whose every reading (over all their records) sounds
// a final "é" ("ey" at the end, then "s" or "z" for "-es" and "-e's"),
// an "ñ" ("n y"), a "ç" or an "è" and "ê" (by the vowel of their "e");
// spellings of several word ids, and lines without readings, are left
// out.
TEST(ReadLexiconSpellingsTest, FindsTheSpellingsThatSoundAccents) {
  // Nearly every record that should be found has a neighbour that should not. "ole" fails because
  // one of its two readings lacks the final vowel, and "passe" because its two ids make the
  // spelling ambiguous, though both end in "ey". "nee" has no reading at all, and the last record
  // breaks off inside its reading.
  const std::string text =
      "header: \"CombinedLexicon\"\n"
      "w {id: \"cafe\" p {id: \"en-US.0\" v: \"k ax0 . f ey1\"} s {id: "
      "\"en.0\" v: \"cafe\"} c: \"\"}\n"
      "w {id: \"cafes\" p {id: \"en-US.0\" v: \"k ax0 . f ey1 z\"} s {id: "
      "\"en.0\" v: \"cafes\"} c: \"\"}\n"
      "w {id: \"resume\" p {id: \"en-US.0\" v: \"r ih0 . z uw1 m\"} s {id: "
      "\"en.0\" v: \"resume\"} c: \"\"}\n"
      // Another vowel at the end.
      "w {id: \"recipe\" p {id: \"en-US.0\" v: \"r eh1 . s ax0 . p iy0\"} "
      "s {id: \"en.0\" v: \"recipe\"} c: \"\"}\n"
      // One reading of two drops the vowel.
      "w {id: \"ole\" p {id: \"en-US.0\" v: \"ow1 . l ey1\"} p {id: "
      "\"en-US.1\" v: \"ow1 l\"} s {id: \"en.0\" v: \"ole\"} c: \"\"}\n"
      // Two word ids.
      "w {id: \"passe\" p {id: \"en-US.0\" v: \"p ae0 . s ey1\"} s {id: "
      "\"en.0\" v: \"passe\"} c: \"\"}\n"
      "w {id: \"passe_n\" p {id: \"en-US.0\" v: \"p ae1 . s ey0\"} s {id: "
      "\"en.0\" v: \"passe\"} c: \"\"}\n"
      "w {id: \"canyon\" p {id: \"en-US.0\" v: \"k ae1 n . y ax0 n\"} s {id: "
      "\"en.0\" v: \"canyon\"} c: \"\"}\n"
      "w {id: \"canon\" p {id: \"en-US.0\" v: \"k ae1 . n ax0 n\"} s {id: "
      "\"en.0\" v: \"canon\"} c: \"\"}\n"
      "w {id: \"facade\" p {id: \"en-US.0\" v: \"f ax0 . s aa1 d\"} s {id: "
      "\"en.0\" v: \"facade\"} c: \"\"}\n"
      "w {id: \"cascade\" p {id: \"en-US.0\" v: \"k ae0 . s k ey1 d\"} s "
      "{id: \"en.0\" v: \"cascade\"} c: \"\"}\n"
      // An "e" before the consonants of a final silent "e" read "eh" or
      // "ey", alone or in "ie" (not as "iy"); others are none.
      "w {id: \"crepe\" p {id: \"en-US.0\" v: \"k r ey1 p\"} s {id: "
      "\"en.0\" v: \"crepe\"} c: \"\"}\n"
      "w {id: \"premieres\" p {id: \"en-US.0\" v: \"p r eh0 . m ih1 r z\"} "
      "s {id: \"en.0\" v: \"premieres\"} c: \"\"}\n"
      "w {id: \"creme\" p {id: \"en-US.0\" v: \"k r iy1 m\"} s {id: "
      "\"en.0\" v: \"creme\"} c: \"\"}\n"
      "w {id: \"mere\" p {id: \"en-US.0\" v: \"m ih1 r\"} s {id: "
      "\"en.0\" v: \"mere\"} c: \"\"}\n"
      "w {id: \"piece\" p {id: \"en-US.0\" v: \"p iy1 s\"} s {id: "
      "\"en.0\" v: \"piece\"} c: \"\"}\n"
      "w {id: \"therese\" p {id: \"en-US.0\" v: \"th eh1 . r iy0 s\"} s "
      "{id: \"en.0\" v: \"therese\"} c: \"\"}\n"
      // A voiced final "e": none; "qu" is no vowel.
      "w {id: \"boheme\" p {id: \"en-US.0\" v: \"b ow0 . hh ey1 . m ey0\"} "
      "s {id: \"en.0\" v: \"boheme\"} c: \"\"}\n"
      "w {id: \"discotheque\" p {id: \"en-US.0\" v: "
      "\"d ih1 . s k ow0 . t eh1 k\"} s {id: \"en.0\" v: \"discotheque\"} "
      "c: \"\"}\n"
      // Runs of vowel letters and vowels that do not meet.
      "w {id: \"foret\" p {id: \"en-US.0\" v: \"f ao1 r t\"} s {id: "
      "\"en.0\" v: \"foret\"} c: \"\"}\n"
      // One reading of two sounds it otherwise.
      "w {id: \"tete\" p {id: \"en-US.0\" v: \"t eh1 t\"} p {id: "
      "\"en-US.1\" v: \"t iy1 t\"} s {id: \"en.0\" v: \"tete\"} c: "
      "\"\"}\n"
      "w {id: \"nee\" s {id: \"en.0\" v: \"nee\"} c: \"\"}\n"
      "w {id: \"cut\" p {id: \"en-US.0\" v: \"k ah1";
  const LexiconSpellings spellings = ReadLexiconSpellings(text);
  // All the spellings above are plain ASCII, so the list of accented ones, gathered in the same
  // pass, stays empty.
  EXPECT_TRUE(spellings.accented.empty());
  // "cafes" belongs here through its "ey1 z". "boheme" does too, because its last "e" is sounded
  // "ey0", and for the same reason it is absent from open_e, which needs a silent final "e". The
  // stress digit makes no difference.
  EXPECT_EQ(spellings.vowel_final,
            (std::vector<std::string>{"boheme", "cafe", "cafes"}));
  // The "n" and the "y" of "canyon" lie on two sides of a syllable mark and still count as
  // neighbours. "canon" has no "y" after its "n".
  EXPECT_EQ(spellings.with_n_y, (std::vector<std::string>{"canyon"}));
  // In "facade" a "c" before "a" sounds as "s", which plain spelling would not suggest. "piece"
  // and "recipe" sound their "c" as "s" too, but before "e" and "i", and are not listed. The "s"
  // sound in "cascade" belongs to its letter "s".
  EXPECT_EQ(spellings.with_s, (std::vector<std::string>{"facade"}));
  // The numbers are the positions, counted from 0, of the "e" that sounds open: c, r, e puts it at
  // 2 in "crepe"; in "premieres" it is the "e" of "ie", at 5; in "discotheque" it is the one after
  // "th", at 7.
  EXPECT_EQ(spellings.open_e,
            (std::map<std::string, std::vector<size_t>>{
                {"crepe", {2}}, {"discotheque", {7}}, {"premieres", {5}}}));
  const LexiconSpellings none = ReadLexiconSpellings("");
  EXPECT_TRUE(none.vowel_final.empty() && none.with_n_y.empty() &&
              none.with_s.empty() && none.open_e.empty());
}

// The transliteration reads the classifier's codes of the sounded letters
// as those letters (a final "e" after a consonant silent), or, where the
// lexicon's bare spelling sounds them, as that spelling; other spellings
// as before.
TEST(EnglishTransliterationTest, ReadsTheCodesOfSoundedLetters) {
  // Filled in by hand, so the rule is tested apart from the lexicon reader. The positions in
  // open_e count as they do there: the first "e" of "melee" is at 1.
  LexiconSpellings lexicon;
  lexicon.vowel_final = {"cafe",    "cafes",  "fiance",
                         "fiancee", "entree", "melee"};
  lexicon.with_n_y = {"canyon"};
  lexicon.with_s = {"facade"};
  lexicon.open_e = {{"crepe", {2}}, {"premiere", {5}}, {"melee", {1}}};
  const Fst rule = BuildEnglishTransliteration(lexicon);
  // A code follows the letter it marks: "eqxa" is "\xC3\xA9", "eqxg" is "\xC3\xA8", "eqxh" is
  // "\xC3\xAA", "nqxn" is "\xC3\xB1" and "cqxc" is "\xC3\xA7". "creqxgpe" has its code on the "e"
  // at position 2, which open_e lists for "crepe", so the bare spelling is written. "creqxhpes" is
  // not in the lexicon and keeps its accent, less the silent "e". A code with no letter before it,
  // as in the last case, is left as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"cafeqxa", "cafe"},
      {"cafeqxas", "cafes"},
      {"fianceqxa", "fiance"},
      {"entreqxa", "entree"},
      {"canqxnon", "canyon"},
      {"facqxcade", "facade"},
      {"exposeqxa", "expos\xC3\xA9"},
      // The lexicon's open "e", as "è" or "ê", with other codes too.
      {"creqxhpe", "crepe"},
      {"creqxgpe", "crepe"},
      {"premieqxgre", "premiere"},
      {"meqxhleqxa", "melee"},
      // An "e" the lexicon does not sound so; a final "e" after a
      // consonant left out, and that of "es" but after "s", "x" or "z";
      // "ce" as "s", "che" as "sh"; "ge" as it is.
      {"lumieqxgre", "lumi\xC3\xA8r"},
      {"creqxgme", "cr\xC3\xA8m"},
      {"feqxhte", "f\xC3\xAAt"},
      {"feqxhtes", "f\xC3\xAAts"},
      {"creqxhpes", "cr\xC3\xAAps"},
      {"pieqxgce", "pi\xC3\xA8s"},
      {"pieqxgces",
       "pi\xC3\xA8"
       "ces"},
      {"theqxgreses", "th\xC3\xA8reses"},
      {"lieqxgge", "li\xC3\xA8ge"},
      {"creqxgche", "cr\xC3\xA8sh"},
      {"creqxgches", "cr\xC3\xA8shes"},
      {"agneqxgs", "agn\xC3\xA8s"},
      {"aneqxhue", "an\xC3\xAAue"},
      {"garcqxcon", "gar\xC3\xA7on"},
      {"senqxnor", "se\xC3\xB1or"},
      {"beyoncqxceqxa", "beyon\xC3\xA7\xC3\xA9"},
      {"colour", "color"},
      {"cafe", "cafe"},
      {"qxa", "qxa"},
  };
  for (const auto& c : cases) {
    std::string output;
    // Rewrite must succeed for ordinary words too, since the last stage of the pipeline sees all
    // of them: the rule has to pass on unchanged whatever it does not rewrite.
    EXPECT_TRUE(Rewrite(rule, c.first, &output)) << c.first;
    EXPECT_EQ(output, c.second) << c.first;
  }
}

TEST(EnglishRomanNumeralsTest, RuleReadsCapitalNumeralsButTheLoneIAndL) {
  const Fst rule = BuildEnglishRomanNumeral();
  const struct {
    const char* numeral;
    const char* value;  // empty: not a numeral
  } cases[] = {
      {"II", "2"},    {"IV", "4"},    {"VIII", "8"}, {"XIV", "14"},
      {"XLIX", "49"}, {"XCIX", "99"}, {"V", "5"},    {"X", "10"},
      {"I", ""},      {"L", ""},      {"IIII", ""},  {"viii", ""},
      {"C", ""},      {"MCMXC", ""},
  };
  for (const auto& c : cases) {
    std::string value;
    const bool numeral = Rewrite(rule, c.numeral, &value);
    // An empty expected value means that the rule must refuse the input, so the result is compared
    // with whether a value was given.
    EXPECT_EQ(numeral, c.value[0] != '\0') << c.numeral;
    // The value is looked at only after a successful rewrite, because a refused input has no value
    // to compare.
    if (numeral) {
      EXPECT_EQ(value, c.value) << c.numeral;
    }
  }
}

}  // namespace
}  // namespace grammars
}  // namespace voicedata
