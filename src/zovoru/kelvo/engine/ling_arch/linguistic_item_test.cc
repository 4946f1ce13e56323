/*
 * Checks how items and streams keep their links through inserting, setting daughters, detaching,
 * removing and reading text. Names walks a stream along next and verifies the prev links and the
 * tail on the way, so comparing its result also checks the stream's structure. Append creates an
 * item inside a stream, while Named makes a loose one that belongs to the test until a stream
 * holds it.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::LogCapture;

// Names of a stream's items from head to tail, checking the back links.
std::vector<std::string> Names(const LinguisticStream& s) {
  std::vector<std::string> names;
  // Trails one item behind the walk; after the loop it is the last item, or null for an empty
  // stream, and must equal the tail.
  const LinguisticItem* prev = nullptr;
  for (const LinguisticItem* i = s.head(); i != nullptr; i = i->next()) {
    EXPECT_EQ(i->prev(), prev);
    names.push_back(i->Contains("name") ? i->Get("name")->AsString() : "?");
    prev = i;
  }
  EXPECT_EQ(s.tail(), prev);
  return names;
}

LinguisticItem* Named(const std::string& name) {
  LinguisticItem* item = new LinguisticItem;
  item->Set("name", new Val(Val::MakeString(name)));
  return item;
}

LinguisticItem* Append(LinguisticStream* s, const std::string& name) {
  LinguisticItem* item = s->AppendItem();
  item->Set("name", new Val(Val::MakeString(name)));
  return item;
}

TEST(LinguisticStreamTest, PositionsAndSize) {
  LinguisticStream s;
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.GetItem(0), nullptr);
  LinguisticItem* a = Append(&s, "a");
  Append(&s, "b");
  LinguisticItem* c = Append(&s, "c");
  EXPECT_EQ(s.size(), 3);
  // A negative index is refused at once, while 3 walks off the end of the three items.
  EXPECT_EQ(s.GetItem(-1), nullptr);
  EXPECT_EQ(s.GetItem(3), nullptr);
  EXPECT_EQ(s.GetItem(2), c);
  EXPECT_EQ(LinguisticItem::Index(a), 0);
  EXPECT_EQ(LinguisticItem::Index(c), 2);
  EXPECT_EQ(LinguisticItem::Index(nullptr), -1);
  EXPECT_EQ(a->stream(), &s);
  EXPECT_THAT(Names(s), ElementsAre("a", "b", "c"));
}

TEST(LinguisticStreamTest, Inserts) {
  LinguisticStream s;
  s.InsertAfter(nullptr, Named("only"));
  EXPECT_EQ(s.head(), s.tail());
  s.InsertAfter(s.tail(), Named("last"));
  s.InsertBefore(nullptr, Named("first"));
  s.InsertBefore(s.tail(), Named("mid"));
  EXPECT_THAT(Names(s), ElementsAre("first", "only", "mid", "last"));

  // Past the end appends; 0 or less goes in front.
  s.InsertAt(4, Named("after-tail"));
  // Five items exist by now, so the walk for index 9 runs off the end and the item goes after the
  // tail.
  s.InsertAt(9, Named("far"));
  s.InsertAt(0, Named("zero"));
  // One step from "zero" reaches "first"; the new item goes behind it and gets index 2.
  s.InsertAt(2, Named("two"));
  EXPECT_THAT(Names(s), ElementsAre("zero", "first", "two", "only", "mid",
                                    "last", "after-tail", "far"));

  LinguisticStream empty;
  empty.InsertBefore(nullptr, Named("alone"));
  EXPECT_THAT(Names(empty), ElementsAre("alone"));
}

TEST(LinguisticItemTest, SelfLinksAreRefused) {
  LogCapture log;
  LinguisticStream s;
  LinguisticItem* a = Append(&s, "a");
  LinguisticItem* b = Append(&s, "b");
  EXPECT_EQ(a->next(), b);
  // This also makes b unreachable from the head, though b's prev still names a.
  a->next(a);
  EXPECT_EQ(a->next(), nullptr);
  b->prev(b);
  EXPECT_EQ(b->prev(), nullptr);
  a->next(b);  // Relinked so that the stream deletes both.
  EXPECT_FALSE(a->first_daughter(a));
  EXPECT_FALSE(a->last_daughter(a));
  EXPECT_FALSE(a->AppendSibling(a));
  EXPECT_THAT(log.Texts(), ElementsAre("An item's next cannot be itself",
                                       "An item's prev cannot be itself",
                                       "Cannot be your own daughter",
                                       "Cannot be your own daughter",
                                       "Cannot be your own sibling"));
}

TEST(LinguisticItemTest, DaughterSetters) {
  LinguisticStream upper, lower;
  LinguisticItem* p = Append(&upper, "p");
  LinguisticItem* d0 = Append(&lower, "d0");
  LinguisticItem* d1 = Append(&lower, "d1");
  LinguisticItem* d2 = Append(&lower, "d2");
  // With no last daughter yet, d1 becomes both ends of the run.
  ASSERT_TRUE(p->first_daughter(d1));
  EXPECT_EQ(p->last_daughter(), d1);
  EXPECT_EQ(d1->parent(), p);
  ASSERT_TRUE(p->first_daughter(d0));
  EXPECT_EQ(p->last_daughter(), d1);
  // Walks on from d0 and so gives both d1 and d2 the parent p.
  ASSERT_TRUE(p->last_daughter(d2));
  EXPECT_EQ(d2->parent(), p);

  // The last daughter must follow the first.
  LinguisticItem* q = Append(&upper, "q");
  ASSERT_TRUE(q->first_daughter(d2));
  LogCapture log;
  // Following next from d2 never meets d0, so the call is refused and d0 keeps its parent.
  EXPECT_FALSE(q->last_daughter(d0));
  EXPECT_EQ(q->last_daughter(), d2);
  EXPECT_EQ(d0->parent(), p);
}

TEST(LinguisticItemTest, DetachRemovesDescendants) {
  LinguisticStream tokens, words, syllables, phonemes;
  // Owns the items that the Detach calls below take out of their streams. It is declared after the
  // streams and so destroyed before them; by then no stream may still hold these items, or they
  // would be deleted twice.
  std::vector<std::unique_ptr<LinguisticItem>> detached;
  LinguisticItem* t = Append(&tokens, "t");
  LinguisticItem* w0 = Append(&words, "w0");
  LinguisticItem* w1 = Append(&words, "w1");
  t->first_daughter(w0);
  t->last_daughter(w1);
  for (int k = 0; k < 3; ++k) {
    LinguisticItem* syl = Append(&syllables, "s" + std::to_string(k));
    detached.emplace_back(syl);
    // For k = 0 there is no first daughter yet, so this call sets both ends; each later round
    // extends the run by one syllable.
    w0->last_daughter(syl);
    if (k == 0) w0->first_daughter(syl);
    LinguisticItem* ph0 = Append(&phonemes, "p" + std::to_string(k) + "a");
    LinguisticItem* ph1 = Append(&phonemes, "p" + std::to_string(k) + "b");
    detached.emplace_back(ph0);
    detached.emplace_back(ph1);
    syl->first_daughter(ph0);
    syl->last_daughter(ph1);
  }
  LinguisticItem* other = Append(&syllables, "other");
  detached.emplace_back(other);
  // This item follows s2 in the syllable stream but belongs to w1, so it shows that detaching w0
  // stops at its last daughter.
  w1->first_daughter(other);

  w0->Detach();
  EXPECT_THAT(Names(words), ElementsAre("w1"));
  EXPECT_THAT(Names(syllables), ElementsAre("other"));
  EXPECT_THAT(Names(phonemes), ElementsAre());
  EXPECT_EQ(t->first_daughter(), w1);
  EXPECT_EQ(w0->stream(), nullptr);
  delete w0;  // The daughters are detached and owned by nobody now.

  // w1 is now both ends of t's run, so both of t's daughter links become null.
  w1->Detach();
  EXPECT_EQ(t->first_daughter(), nullptr);
  EXPECT_EQ(t->last_daughter(), nullptr);
  delete w1;
}

TEST(LinguisticStreamTest, RemoveRepairsEndsOfInsertedItems) {
  LinguisticStream s;
  LinguisticItem* x = Named("x");
  s.InsertAfter(nullptr, x);  // Inserted items do not name their stream.
  Append(&s, "y");
  LinguisticItem* stranger = Named("stranger");
  EXPECT_FALSE(s.RemoveItem(stranger));
  EXPECT_FALSE(s.RemoveItem(nullptr));
  // x is the head; once RemoveItem has set its stream, Detach can move the head on to y.
  ASSERT_TRUE(s.RemoveItem(x));
  EXPECT_THAT(Names(s), ElementsAre("y"));
  delete x;
  delete stranger;
}

TEST(LinguisticStreamTest, TextForms) {
  LinguisticStream s;
  // The last line is read also without a newline; "\r\n" ends a line.
  ASSERT_TRUE(s.FromString("name \"a\" ; n 1 ;\r\nname \"b\" ;"));
  EXPECT_THAT(Names(s), ElementsAre("a", "b"));
  EXPECT_EQ(s.GetItem(0)->Get("n")->AsInt(), 1);
  // Here n comes before name although the input had it after, so the text form does not keep the
  // input order.
  EXPECT_EQ(s.ToString(), "n 1 ; name \"a\" ; \nname \"b\" ; \n");

  LinguisticStream t;
  ASSERT_TRUE(t.FromString("name \"a\" ;\nname \"b\" ;\n"));
  // The final newline does not start a third item.
  EXPECT_EQ(t.size(), 2);

  LogCapture log;
  LinguisticStream bad;
  // The second line lacks its closing ";". Its item was appended before the line was read and
  // stays, and the third line is not reached, which leaves two items.
  EXPECT_FALSE(bad.FromString("name \"a\" ;\nname \"b\"\nname \"c\" ;\n"));
  EXPECT_EQ(bad.size(), 2);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
