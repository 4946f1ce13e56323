/*
 * Turns spellings into phonemes with a trained transducer and measures how far such output lies
 * from reference pronunciations. Decoding runs a spelling through composition, a shortest-path
 * search and a clean-up that leaves the phonemes in reading order. Scoring takes any generator
 * function, so it does not depend on the decoder, and charges each word against its closest
 * reference.
 */
#include "voicedata/g2p/g2p_evaluation.h"

#include <algorithm>

namespace voicedata {
namespace {

// The lead byte decides the length, and a stray continuation byte counts as one character. Letters
// keep their case here, so Decode looks them up exactly as written.
std::vector<std::string> Utf8Characters(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    // A sequence cut off at the end of the text is shortened to the bytes that remain.
    length = std::min(length, text.size() - i);
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

bool G2pModelDecoder::Load(const std::string& path, std::string* error) {
  std::unique_ptr<fst::StdFst> read(fst::StdFst::Read(path));
  if (read == nullptr) {
    *error = "cannot read the model " + path;
    return false;
  }
  return Set(*read, error);
}

bool G2pModelDecoder::Set(const fst::StdFst& model, std::string* error) {
  if (model.InputSymbols() == nullptr || model.OutputSymbols() == nullptr) {
    *error = "the model lacks its symbol tables";
    return false;
  }
  // Reached only once both tables are known to exist, so a refused model leaves the previous one
  // in place.
  model_.reset(new fst::StdConstFst(model));
  return true;
}

bool G2pModelDecoder::Decode(const std::string& spelling,
                             const fst::StdFst* grammar,
                             std::vector<std::string>* phonemes) const {
  phonemes->clear();
  if (model_ == nullptr) return false;
  const fst::SymbolTable* graphemes = model_->InputSymbols();
  fst::StdVectorFst input;
  int state = input.AddState();
  input.SetStart(state);
  for (const std::string& character : Utf8Characters(spelling)) {
    const int64_t label = graphemes->Find(character);
    // Find gives -1 for an unknown character, and 0 is epsilon, which must not stand for a letter.
    if (label <= 0) continue;
    const int next = input.AddState();
    input.AddArc(state, fst::StdArc(label, label, 0, next));
    state = next;
  }
  input.SetFinal(state, fst::TropicalWeight::One());
  fst::StdVectorFst best;
  if (grammar != nullptr) {
    fst::StdComposeFst first(input, *model_);
    // Composition is lazy: states are expanded as the shortest-path search asks for them, so the
    // full product is not built first.
    fst::StdComposeFst second(first, *grammar);
    fst::ShortestPath(second, &best);
  } else {
    fst::StdComposeFst first(input, *model_);
    fst::ShortestPath(first, &best);
  }
  // Having no path is not an error: the call succeeds with an empty list. False is kept for a
  // missing model or a label without a symbol.
  if (best.Start() == fst::kNoStateId) return true;
  // Projection copies output labels to the input side, so arcs that emit nothing become full
  // epsilons that RmEpsilon can drop. TopSort then numbers the states along the path, which lets
  // the loop below read phonemes in order by state number.
  fst::Project(&best, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&best);
  fst::TopSort(&best);
  const fst::SymbolTable* symbols = model_->OutputSymbols();
  for (int s = 0; s < best.NumStates(); ++s) {
    for (fst::ArcIterator<fst::StdVectorFst> aiter(best, s); !aiter.Done();
         aiter.Next()) {
      const std::string symbol = symbols->Find(aiter.Value().olabel);
      if (symbol.empty()) return false;
      phonemes->push_back(symbol);
    }
  }
  return true;
}

// Keeps one row of the usual table. Turning "k ae t" into "k aa" takes the row from 0 1 2 through
// 1 0 1 and 2 1 1 to 3 2 2, so the distance is 2: one substitution and one deletion.
int EditDistance(const std::vector<std::string>& a,
                 const std::vector<std::string>& b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before being overwritten, since it is the diagonal neighbour of the next column.
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

G2pErrorRates EvaluateG2p(
    const std::map<std::string, std::vector<std::vector<std::string>>>& test,
    const std::function<bool(const std::string&, std::vector<std::string>*)>&
        generate) {
  G2pErrorRates rates;
  for (const auto& item : test) {
    if (item.second.empty()) continue;
    std::vector<std::string> output;
    // A failed word is scored as empty output, so it costs as many phone errors as its shortest
    // reference has phonemes.
    if (!generate(item.first, &output)) output.clear();
    int best = -1;
    size_t best_length = 0;
    for (const std::vector<std::string>& reference : item.second) {
      const int distance = EditDistance(output, reference);
      // On a tie the first reference stays, which matters because its length goes into the
      // denominator of the phone error rate.
      if (best < 0 || distance < best) {
        best = distance;
        best_length = reference.size();
      }
    }
    ++rates.words;
    if (best != 0) ++rates.word_errors;
    rates.phones += static_cast<long>(best_length);
    rates.phone_errors += best;
  }
  return rates;
}

}  // namespace voicedata
