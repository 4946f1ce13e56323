/*
 * Edits an utterance in place and renders parts of it as text. The levels are separate linked
 * streams joined by parent and daughter links, so the code moves down or up through those links
 * and then along next() within a level. Inserting a pause builds a silent item for the levels
 * above it, links them from the bottom up, splits the surrounding phrase where needed and then
 * removes one of two neighbouring silent phrases. New items are handed to the streams, and removal
 * detaches a whole subtree before freeing it.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"

#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"

namespace zovoru {
namespace kelvo {
namespace {

// Accepts a null item, which lets callers pass next() of the last phrase directly. The type is
// tested before the string is read, so a feature of another type counts as no match.
bool HasStringFeature(const LinguisticItem* item, const std::string& name,
                      const std::string& value) {
  if (item == nullptr || !item->Contains(name)) return false;
  const Val* feature = item->Get(name);
  return feature->type == Val::STRING && feature->AsString() == value;
}

// The four steps lead from phoneme to syllable, word, token and phrase. A missing link on the way
// gives null.
LinguisticItem* PhraseOf(LinguisticItem* phoneme) {
  LinguisticItem* item = phoneme;
  for (int level = 0; level < 4 && item != nullptr; ++level) {
    item = item->parent();
  }
  return item;
}

void SetString(LinguisticItem* item, const std::string& name,
               const std::string& value) {
  item->Set(name, new Val(Val::MakeString(value)));
}

// Collects `item` and everything below it, parents before daughters.
void CollectSubtree(LinguisticItem* item, std::vector<LinguisticItem*>* out) {
  out->push_back(item);
  LinguisticItem* last = item->last_daughter();
  for (LinguisticItem* d = item->first_daughter(); d != nullptr;
       d = d->next()) {
    CollectSubtree(d, out);
    // next() runs on into the daughters of the following parent, so the walk has to stop at the
    // last daughter.
    if (d == last) break;
  }
}

}  // namespace

void SetFeatureCopy(TreeMap* features, const std::string& name,
                    const Val& value) {
  // Makes a fresh copy for each call, so items given the same feature do not share one Val.
  features->Set(name, new Val(value));
}

bool PropagateWordFeaturesToSpecifications(const std::string& names,
                                           LinguisticUtterance* utterance) {
  const std::vector<std::string> list = Split(names, ',');
  LinguisticItem* first = utterance->Word()->head();
  if (first == nullptr) return true;
  // Starts at the second word: features of the first word are not copied, and an utterance of one
  // word is left unchanged.
  for (LinguisticItem* word = first->next(); word != nullptr;
       word = word->next()) {
    for (const std::string& name : list) {
      if (name.empty() || !word->Contains(name)) continue;
      // word -> syllable -> phoneme -> "specification", on both ends.
      LinguisticItem* begin = word->first_daughter();
      LinguisticItem* end = word->last_daughter();
      for (int level = 0; level < 2 && begin != nullptr; ++level) {
        begin = begin->first_daughter();
      }
      for (int level = 0; level < 2 && end != nullptr; ++level) {
        end = end->last_daughter();
      }
      // A word whose chain of first or last daughters breaks off before the targets is skipped
      // without a message.
      if (begin == nullptr || end == nullptr) continue;
      const Val* value = word->Get(name);
      // Walking the stream instead of the tree crosses syllable and phoneme borders, so targets
      // between the two ends are reached as well, with the end included.
      for (LinguisticItem* spec = begin; spec != nullptr; spec = spec->next()) {
        SetFeatureCopy(spec, name, *value);
        if (spec == end) break;
      }
    }
  }
  return true;
}

// Appends the new targets in phoneme order, one for each phoneme visited. With skip_first, three
// phonemes give two targets, and a single phoneme gives none but still counts as success.
bool AddSpecificationPerPhoneme(LinguisticUtterance* utterance,
                                bool skip_first) {
  LinguisticItem* phoneme = utterance->Phoneme()->head();
  if (phoneme == nullptr) {
    KELVO_LOG(LogError, "There are no phonemes in the utterance");
    return false;
  }
  if (skip_first) phoneme = phoneme->next();
  for (; phoneme != nullptr; phoneme = phoneme->next()) {
    LinguisticItem* spec = utterance->Specification()->AppendItem();
    // Replace the links without re-parenting the old daughters' run.
    phoneme->ClearDaughters();
    phoneme->first_daughter(spec);
    phoneme->last_daughter(spec);
  }
  return true;
}

void DeleteItemChain(LinguisticItem* item) {
  if (item == nullptr) return;
  // Everything below the item leaves its stream with it, so all of it is
  // deleted (a single chain in the usual case of a pause phrase).
  std::vector<LinguisticItem*> items;
  // Collected before Detach() and before any delete, because the walk depends on daughter and
  // next() links that must still be intact.
  CollectSubtree(item, &items);
  item->Detach();
  for (LinguisticItem* doomed : items) delete doomed;
}

// Places `pause` after `phoneme` under a silent phrase of its own. Only a phrase is ever split:
// the new syllable, word and token go after the whole syllable, word and token that hold the
// phoneme. On success either argument may have been deleted by the merge at the end, so callers
// must not rely on them afterwards.
bool InsertSilenceAfter(LinguisticUtterance* utterance, LinguisticItem* phoneme,
                        LinguisticItem* pause) {
  LinguisticItem* p = phoneme == nullptr ? nullptr : PhraseOf(phoneme);
  // Q is the phrase of the next phoneme. It stays null after the last phoneme, and since P is not
  // null from the check below on, the two are then never equal and nothing is split.
  LinguisticItem* q = (phoneme == nullptr || phoneme->next() == nullptr)
                          ? nullptr
                          : PhraseOf(phoneme->next());
  if (phoneme == nullptr || pause == nullptr || p == nullptr) {
    KELVO_LOG(LogError, "No elements");
    return false;
  }
  const bool p_is_pause = HasStringFeature(p, "name", "sil");
  // Looked up before the insertion, since afterwards p->next() is the new phrase. When P equals Q
  // the rest of P will stand between the new pause and the following phrase, so they are not
  // neighbours.
  const bool pause_follows = p->next() != nullptr &&
                             HasStringFeature(p->next(), "name", "sil") &&
                             p != q;
  LinguisticItem* s = phoneme->parent();
  LinguisticItem* w = s == nullptr ? nullptr : s->parent();
  if (s == nullptr || w == nullptr) {
    KELVO_LOG(LogError, "Failed to get syllable or word elements");
    return false;
  }
  const bool has_tokens = utterance->Token()->head() != nullptr;
  LinguisticItem* t = nullptr;
  if (has_tokens) {
    t = w->parent();
    if (t == nullptr) {
      KELVO_LOG(LogError, "Failed to get token");
      return false;
    }
  }

  // The checks that can fail all lie above this line, so a false return leaves the utterance as it
  // was and `pause` outside the stream.
  utterance->Phoneme()->InsertAfter(phoneme, pause);
  auto* syllable = new LinguisticItem();
  SetString(syllable, "stress", "0");
  utterance->Syllable()->InsertAfter(s, syllable);
  auto* word = new LinguisticItem();
  SetString(word, "name", "sil");
  SetString(word, "variant", "1");
  utterance->Word()->InsertAfter(w, word);
  LinguisticItem* token = nullptr;
  if (has_tokens) {
    token = new LinguisticItem();
    token->Set("phrase_break", new Val(Val::MakeBool(true)));
    utterance->Token()->InsertAfter(t, token);
  }
  auto* phrase = new LinguisticItem();
  SetString(phrase, "name", "sil");
  utterance->Phrase()->InsertAfter(p, phrase);

  syllable->first_daughter(pause);
  syllable->last_daughter(pause);
  word->first_daughter(syllable);
  word->last_daughter(syllable);
  LinguisticItem* top = word;
  if (token != nullptr) {
    token->first_daughter(word);
    token->last_daughter(word);
    top = token;
  }
  phrase->first_daughter(top);
  phrase->last_daughter(top);
  phrase->set_parent(nullptr);

  if (p == q) {
    // The pause falls inside P: P ends before it and a new phrase takes the
    // rest of P's items.
    LinguisticItem* before = has_tokens ? t : w;
    // With tokens A, B and C in P and the pause after A, P keeps A, the silent phrase holds the
    // new token, and the new last phrase takes B to C.
    LinguisticItem* rest = top->next();
    p->last_daughter(before);
    auto* split = new LinguisticItem();
    SetString(split, "name", "phrase");
    utterance->Phrase()->InsertAfter(phrase, split);
    split->set_parent(nullptr);
    if (rest != nullptr) {
      // The items up to the first daughter of the following phrase, or to
      // the end of the stream when no phrase follows.
      LinguisticItem* last = rest;
      LinguisticItem* stop =
          split->next() == nullptr ? nullptr : split->next()->first_daughter();
      while (last->next() != nullptr && last->next() != stop) {
        last = last->next();
      }
      split->first_daughter(rest);
      split->last_daughter(last);
    }
  }

  if (p_is_pause || pause_follows) {
    for (LinguisticItem* e = utterance->Phrase()->head(); e != nullptr;
         e = e->next()) {
      LinguisticItem* l = e->next();
      // For the last phrase `l` is null, which fails the name test and ends the search.
      if (!HasStringFeature(e, "name", "sil") ||
          !HasStringFeature(l, "name", "sil")) {
        continue;
      }
      if (e->Contains("end") && l->Contains("end")) {
        const Val* end = e->Get("end");
        if (end->type == Val::FLOAT) {
          l->Set("end", new Val(Val::MakeFloat(end->AsFloat())));
        } else if (end->type == Val::INT) {
          l->Set("end",
                 new Val(Val::MakeFloat(static_cast<float>(end->AsInt()))));
        }
      }
      // The earlier phrase of the pair goes, with everything below it. If P was the pause, that
      // takes `phoneme` along; if a pause followed, the earlier one is the phrase just built, and
      // `pause` goes with it.
      DeleteItemChain(e);
      // The loop must end here, because its step would read next() from the deleted phrase. One
      // call thus removes at most one phrase.
      break;
    }
  }
  return true;
}

// An empty type gives the full stream text. An unknown type gives an empty string and a warning,
// whereas an utterance without matching items still yields the closing dot.
std::string UtteranceInformation(const LinguisticUtterance& utterance,
                                 const std::string& type) {
  if (type.empty()) return utterance.ToStreamText();
  std::string text;
  if (type == "specifications") {
    for (const LinguisticItem* item = utterance.Specification()->head();
         item != nullptr; item = item->next()) {
      text += " / SPECIFICATION " + item->ToString() + " ;\n";
    }
    return text + ".";
  }
  if (type == "text") {
    for (const LinguisticItem* item = utterance.Token()->head();
         item != nullptr; item = item->next()) {
      if (!item->Contains("name") || item->Get("name")->type != Val::STRING) {
        KELVO_LOG(LogError, "Token without a name");
        // One nameless token discards the text gathered so far.
        return "";
      }
      // The space follows each name, so tokens "a" and "b" give "a b ." and a line break.
      text += item->Get("name")->AsString() + " ";
    }
    return text + ".\n";
  }
  KELVO_LOG(LogWarn, "unrecognized information type `%s`", type.c_str());
  return "";
}

}  // namespace kelvo
}  // namespace zovoru
