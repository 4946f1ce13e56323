/*
 * Keeps several flexible lexicons side by side and answers a lookup from those that serve a
 * locale. Load parses the text into a proto, InitFromProto turns its elements into lexicons, and
 * AddLexicon files each under a language, making sure that it has cross-lingual info, on which
 * later lookups by region rely. The locale overloads of GetWord and GetWordsFromSpelling pass a
 * small collector to CollectWords, which picks the members; the overrides of the same names call
 * them with an empty locale, while HasWord and HasSpelling go through the members directly.
 */
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"

#include <memory>

#include "base/logging.h"
#include "zovoru/tts/engine/base/text_message_parse.h"

namespace zovoru {
namespace tts {

// For de-DE.0 the pieces are de, DE and 0; the third is ignored.
std::pair<std::string, std::string> SplitLocale(const std::string& locale) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : locale) {
    if (c == '-' || c == '.') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  // Padded to two pieces so that both indexes below exist, even for an empty locale.
  pieces.resize(std::max<size_t>(pieces.size(), 2));
  return std::make_pair(pieces[0], pieces[1]);
}

MultiLexicon::MultiLexicon() { type_ = kMulti; }

MultiLexicon::~MultiLexicon() { Clear(); }

bool MultiLexicon::Load(FileResource* fr) {
  const int64 size = fr->Size();
  std::string text;
  if (size < 0 || fr->ReadToString(&text, size) < size) {
    LOG(ERROR) << "Failed to load file resource into buffer";
    return false;
  }
  MultiLexiconProto proto;
  std::string detail;
  if (!ParseTextMessage(text, &proto, &detail)) {
    LOG(ERROR) << "Error in reading lexicon " << ShortText(fr->path(), 200)
               << ": " << detail;
    return false;
  }
  // Swapping with an empty string frees the buffer, which clear() need not do, before the members
  // are built.
  std::string().swap(text);
  return InitFromProto(proto);
}

bool MultiLexicon::InitFromProto(const MultiLexiconProto& proto) {
  longest_spelling_ = 0;
  for (const LexiconProto& element : proto.lexicons()) {
    if (element.w_size() == 0) continue;
    std::unique_ptr<FlexibleLexicon> lexicon(new FlexibleLexicon);
    // A member that cannot be read whole is not kept half-filled.
    if (!lexicon->InitFromProto(element)) return false;
    // Taken before the move, which leaves the pointer null.
    longest_spelling_ =
        std::max(longest_spelling_, lexicon->LongestSpellingLength());
    AddLexicon(std::move(lexicon));
  }
  return true;
}

void MultiLexicon::AddLexicon(std::unique_ptr<FlexibleLexicon> lexicon) {
  if (lexicon->cross_lingual_info() == nullptr) {
    std::string source;
    const FlexibleLexicon::WordMap& words = lexicon->words();
    // Without a word or spelling to derive from, the language stays empty, and among locale
    // lookups the member then answers only the empty locale.
    if (!words.empty() && words.begin()->second->num_spellings() > 0) {
      source = words.begin()->second->spellings().begin()->first;
    }
    const std::pair<std::string, std::string> locale = SplitLocale(source);
    // Owned here until the lexicon takes it: an allocation may throw.
    auto info = std::make_unique<LexiconProto::CrossLingualInfo>();
    info->set_native_language(locale.first);
    info->set_native_region(locale.second);
    lexicon->set_cross_lingual_info(info.release());
  }
  const LexiconProto::CrossLingualInfo& info = *lexicon->cross_lingual_info();
  Member member;
  member.language = info.has_foreign_language() ? info.foreign_language()
                                                : info.native_language();
  member.lexicon = std::move(lexicon);
  members_.push_back(std::move(member));
}

void MultiLexicon::Clear() {
  for (Member& member : members_) member.lexicon->Clear();
  members_.clear();
}

std::unique_ptr<std::vector<LexicalWord>> MultiLexicon::CollectWords(
    const std::string& locale, const Collector& collect) const {
  std::unique_ptr<std::vector<LexicalWord>> result(
      new std::vector<LexicalWord>);
  const std::pair<std::string, std::string> split = SplitLocale(locale);
  const std::string& language = split.first;
  const std::string& region = split.second;
  for (const Member& member : members_) {
    if (!language.empty()) {
      if (member.language != language) continue;
      if (!region.empty()) {
        // Not null: AddLexicon fills it in for every member.
        const LexiconProto::CrossLingualInfo& info =
            *member.lexicon->cross_lingual_info();
        // A member with a foreign language is judged by its foreign region alone; if it has none,
        // no region matches and it is reached by language only.
        const bool serves =
            info.has_foreign_language()
                ? info.has_foreign_region() && info.foreign_region() == region
                : info.native_region() == region;
        if (!serves) continue;
      }
    }
    collect(*member.lexicon, result.get());
  }
  // A search for en-AU without a hit is asked again as en. That locale has no region, so the
  // recursion ends there.
  if (!region.empty() && result->empty())
    return CollectWords(language, collect);
  return result;
}

std::unique_ptr<std::vector<LexicalWord>> MultiLexicon::GetWord(
    const std::string& id, const std::string& locale) const {
  return CollectWords(
      locale, [&id](const Lexicon& lexicon, std::vector<LexicalWord>* out) {
        LexicalWord word;
        if (lexicon.GetWord(id, &word)) out->push_back(word);
      });
}

std::unique_ptr<std::vector<LexicalWord>> MultiLexicon::GetWordsFromSpelling(
    const std::string& spelling, const std::string& locale) const {
  return CollectWords(locale, [&spelling](const Lexicon& lexicon,
                                          std::vector<LexicalWord>* out) {
    std::vector<LexicalWord> words;
    if (lexicon.GetWordsFromSpelling(spelling, &words)) {
      out->insert(out->end(), words.begin(), words.end());
    }
  });
}

bool MultiLexicon::GetWord(const std::string& id, LexicalWord* word) const {
  // Every member is asked although only the first hit is kept; on a miss *word stays as it was.
  std::unique_ptr<std::vector<LexicalWord>> found = GetWord(id, "");
  if (found->empty()) return false;
  *word = found->front();
  return true;
}

bool MultiLexicon::GetWordsFromSpelling(const std::string& spelling,
                                        std::vector<LexicalWord>* words) const {
  std::unique_ptr<std::vector<LexicalWord>> found =
      GetWordsFromSpelling(spelling, "");
  // Unlike the single-word lookup, a miss replaces the output too, with an empty list.
  words->swap(*found);
  return !words->empty();
}

bool MultiLexicon::HasWord(const std::string& id) const {
  for (const Member& member : members_) {
    if (member.lexicon->HasWord(id)) return true;
  }
  return false;
}

bool MultiLexicon::HasSpelling(const std::string& spelling) const {
  for (const Member& member : members_) {
    if (member.lexicon->HasSpelling(spelling)) return true;
  }
  return false;
}

int32 MultiLexicon::NumWords() const {
  int32 total = 0;
  // An id held by several members counts once in each.
  for (const Member& member : members_) total += member.lexicon->NumWords();
  return total;
}

}  // namespace tts
}  // namespace zovoru
