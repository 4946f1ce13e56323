#include "voicedata/g2p/joint_ngram.h"

#include <cmath>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace voicedata {
namespace {

std::vector<std::vector<int>> RandomSentences(int count, int units) {
  std::mt19937 random(7);
  std::vector<std::vector<int>> sentences;
  for (int i = 0; i < count; ++i) {
    std::vector<int> sentence;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < length; ++k) {
      // Skewed, so that counts of one, two and more all occur.
      const int a = static_cast<int>(random() % units);
      const int b = static_cast<int>(random() % units);
      sentence.push_back(std::min(a, b));
    }
    sentences.push_back(sentence);
  }
  return sentences;
}

// Kneser-Ney in backoff form is a proper distribution after every history,
// seen or not.
TEST(JointNgramModelTest, ProbabilitiesSumToOne) {
  const int units = 6;
  // Also after the count cut-off, which renormalizes the backoff weights
  // (where it can without a weight above one).
  for (const auto& setting : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 1}, {3, 1}, {4, 1}, {3, 2}, {4, 2}, {4, 3}}) {
    const int order = setting.first;
    JointNgramModel model(order);
    model.Train(RandomSentences(300, units), units);
    const size_t trained = model.num_ngrams();
    model.Prune(setting.second, 2);
    if (setting.second > 1) {
      EXPECT_LT(model.num_ngrams(), trained);
    }
    const std::vector<std::vector<int>> histories = {
        {model.begin_symbol()}, {0}, {1, 2}, {5, 5, 5}, {3, 0, 1}, {}};
    for (const std::vector<int>& history : histories) {
      double sum = 0;
      for (int unit = 0; unit < units; ++unit) {
        sum += model.Probability(history, unit);
      }
      sum += model.Probability(history, model.end_symbol());
      if (setting.second == 1) {
        EXPECT_NEAR(sum, 1.0, 1e-6) << "order " << order;
      } else {
        EXPECT_LE(sum, 1.0 + 1e-6)
            << "order " << order << ", cut-off " << setting.second;
        EXPECT_GT(sum, 0.9)
            << "order " << order << ", cut-off " << setting.second;
      }
    }
  }
}

// The automaton gives a sentence the same cost as the model.
TEST(JointNgramModelTest, AutomatonScoresSentencesLikeTheModel) {
  const int units = 5;
  JointNgramModel model(3);
  model.Train(RandomSentences(200, units), units);
  model.Prune(3, 2);
  fst::StdVectorFst acceptor;
  model.BuildAcceptor(&acceptor);
  ASSERT_NE(acceptor.Start(), fst::kNoStateId);
  for (const std::vector<int>& sentence :
       std::vector<std::vector<int>>{{0, 1}, {4, 4, 4, 4}, {2}}) {
    double expected = 0;
    std::vector<int> history = {model.begin_symbol()};
    for (int unit : sentence) {
      expected -= std::log(model.Probability(history, unit));
      history.push_back(unit);
    }
    expected -= std::log(model.Probability(history, model.end_symbol()));
    // Walk the automaton reading backoff arcs as failure transitions:
    // the exact model cost.
    double cost = 0;
    int state = acceptor.Start();
    auto step = [&](int label, bool final) {
      while (true) {
        if (final && acceptor.Final(state) != fst::TropicalWeight::Zero()) {
          cost += acceptor.Final(state).Value();
          return true;
        }
        int backoff = -1;
        float backoff_weight = 0;
        for (fst::ArcIterator<fst::StdVectorFst> aiter(acceptor, state);
             !aiter.Done(); aiter.Next()) {
          const fst::StdArc& arc = aiter.Value();
          if (!final && arc.ilabel == label) {
            cost += arc.weight.Value();
            state = arc.nextstate;
            return true;
          }
          if (arc.ilabel == 0) {
            backoff = arc.nextstate;
            backoff_weight = arc.weight.Value();
          }
        }
        if (backoff < 0) return false;
        cost += backoff_weight;
        state = backoff;
      }
    };
    for (int unit : sentence) ASSERT_TRUE(step(unit + 1, false));
    ASSERT_TRUE(step(0, true));
    EXPECT_NEAR(cost, expected, 1e-3);
  }
}

TEST(BuildG2pTransducerTest, SpellsOutUnitsAndReadsCapitals) {
  // Units: "p|h}f", "o}ow", "n}n", "e}_", "x}k|s".
  std::vector<JointUnit> names;
  for (const char* name : {"p|h}f", "o}ow", "n}n", "e}_", "x}k|s"}) {
    names.emplace_back();
    ASSERT_TRUE(ParseJointUnitName(name, &names.back()));
  }
  JointNgramModel model(2);
  model.Train({{0, 1, 2, 3}, {4, 1, 2}, {0, 1, 4}}, 5);
  fst::StdVectorFst transducer;
  std::string error;
  ASSERT_TRUE(BuildG2pTransducer(model, names, &transducer, &error)) << error;
  ASSERT_NE(transducer.InputSymbols(), nullptr);
  ASSERT_NE(transducer.OutputSymbols(), nullptr);
  EXPECT_GE(transducer.InputSymbols()->Find("P"), 0);
  EXPECT_GE(transducer.OutputSymbols()->Find("ow"), 0);
  EXPECT_EQ(transducer.OutputSymbols()->Find("e"), -1);

  std::vector<JointUnit> bad = names;
  bad[2].graphemes.clear();
  EXPECT_FALSE(BuildG2pTransducer(model, bad, &transducer, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("cannot be spelt out"));
  JointNgramModel empty(2);
  EXPECT_FALSE(BuildG2pTransducer(empty, {}, &transducer, &error));
}

// The phonemes of the best path of `transducer` for `graphemes`, or
// "(none)".
std::string BestPhonemes(const fst::StdVectorFst& transducer,
                         const std::vector<std::string>& graphemes) {
  fst::StdVectorFst input;
  input.AddState();
  input.SetStart(0);
  for (size_t i = 0; i < graphemes.size(); ++i) {
    const int64_t label = transducer.InputSymbols()->Find(graphemes[i]);
    if (label < 0) return "(no " + graphemes[i] + ")";
    input.AddState();
    input.AddArc(i, fst::StdArc(label, label, fst::TropicalWeight::One(),
                                static_cast<int>(i + 1)));
  }
  input.SetFinal(graphemes.size(), fst::TropicalWeight::One());
  fst::StdVectorFst composed, best;
  fst::Compose(input, transducer, &composed);
  fst::ShortestPath(composed, &best);
  fst::Project(&best, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&best);
  fst::TopSort(&best);
  if (best.Start() == fst::kNoStateId) return "(none)";
  std::string phonemes;
  for (int s = 0; s < best.NumStates(); ++s) {
    for (fst::ArcIterator<fst::StdVectorFst> arcs(best, s); !arcs.Done();
         arcs.Next()) {
      if (!phonemes.empty()) phonemes += " ";
      phonemes += transducer.OutputSymbols()->Find(arcs.Value().olabel);
    }
  }
  return phonemes;
}

// The accented letters an English reader sounds are read as the units of
// their bare letters that give those sounds, whatever the model would make
// of the bare letter there (after a long history too, backing off); the
// other letters keep their readings, and a letter whose sound the model
// has no unit for stays unknown.
TEST(BuildG2pTransducerTest, ReadsAccentedLettersWithTheirSounds) {
  std::vector<JointUnit> names;
  for (const char* name : {"k}k", "a}ae", "f}f", "e}_", "e}ey", "c}k", "c}s",
                           "n}n", "y}y", "o}ow"}) {
    names.emplace_back();
    ASSERT_TRUE(ParseJointUnitName(name, &names.back()));
  }
  // "cafe" as k ae f, "coca" with hard c's; "e" read "ey" and "c" read "s"
  // are rare.
  std::vector<std::vector<int>> sentences;
  for (int i = 0; i < 20; ++i) {
    sentences.push_back({0, 1, 2, 3});
    sentences.push_back({5, 9, 5, 1});
    sentences.push_back({7, 9, 7, 1});
  }
  sentences.push_back({4});
  sentences.push_back({6});
  sentences.push_back({8});
  JointNgramModel model(3);
  model.Train(sentences, static_cast<int>(names.size()));
  fst::StdVectorFst transducer;
  std::string error;
  ASSERT_TRUE(BuildG2pTransducer(model, names, &transducer, &error)) << error;
  EXPECT_TRUE(transducer.Properties(fst::kILabelSorted, true));
  EXPECT_EQ(BestPhonemes(transducer, {"c", "a", "f", "e"}), "k ae f");
  EXPECT_EQ(BestPhonemes(transducer, {"c", "a", "f", "\xc3\xa9"}), "k ae f ey");
  // Capitals of accented letters do not reach the model.
  EXPECT_EQ(transducer.InputSymbols()->Find("\xc3\x89"), -1);
  EXPECT_EQ(BestPhonemes(transducer, {"\xc3\xa7", "o", "c", "a"}), "s ow k ae");
  EXPECT_EQ(BestPhonemes(transducer, {"n", "o", "\xc3\xb1", "a"}),
            "n ow n y ae");
  // No unit reads "e" as "eh".
  EXPECT_EQ(transducer.InputSymbols()->Find("\xc3\xa8"), -1);
}

// An "i" before an "è" or "ê" is the "y" their sound begins with, where
// the model reads an "i" before an "e" as a vowel of its own: "ière" is
// one syllable. Without such a letter the "i" keeps its reading.
TEST(BuildG2pTransducerTest, ReadsAnIBeforeAGraveOrCircumflexEAsY) {
  std::vector<JointUnit> names;
  for (const char* name : {"p}p", "i}iy", "e}eh", "r}r", "y}y", "e}_"}) {
    names.emplace_back();
    ASSERT_TRUE(ParseJointUnitName(name, &names.back()));
  }
  // "pir" as p iy r and "per" as p eh r; a "y" read "y" once, nowhere
  // before an "e".
  std::vector<std::vector<int>> sentences;
  for (int i = 0; i < 10; ++i) {
    sentences.push_back({0, 1, 3});
    sentences.push_back({0, 2, 3});
  }
  sentences.push_back({4, 3});
  sentences.push_back({0, 5});
  JointNgramModel model(3);
  model.Train(sentences, static_cast<int>(names.size()));
  fst::StdVectorFst transducer;
  std::string error;
  ASSERT_TRUE(BuildG2pTransducer(model, names, &transducer, &error)) << error;
  EXPECT_TRUE(transducer.Properties(fst::kILabelSorted, true));
  EXPECT_EQ(BestPhonemes(transducer, {"p", "i", "e", "r"}), "p iy eh r");
  EXPECT_EQ(BestPhonemes(transducer, {"p", "i", "\xc3\xa8", "r"}), "p y eh r");
  EXPECT_EQ(BestPhonemes(transducer, {"p", "i", "\xc3\xaa", "r"}), "p y eh r");
  EXPECT_EQ(BestPhonemes(transducer, {"p", "\xc3\xa8", "r"}), "p eh r");
  EXPECT_EQ(BestPhonemes(transducer, {"p", "i", "r"}), "p iy r");
}

}  // namespace
}  // namespace voicedata
