#include "zovoru/portable/compat/base/load_memory_meter.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace {

using ::testing::HasSubstr;

// Keeps the compiler from leaving out an allocation whose block is unused.
void Touch(const void* block) { asm volatile("" : : "r"(block) : "memory"); }

TEST(LoadMemoryMeterTest, CountsWhatIsHeldWhileTheScopeIsOpen) {
  LoadMemoryScope scope(LoadBound::Fixed("counted", int64_t{64} << 20));
  EXPECT_EQ(LoadMemoryScope::Current(), &scope);
  std::unique_ptr<char[]> block(new char[1 << 20]);
  Touch(block.get());
  EXPECT_GE(scope.live_bytes(), 1 << 20);
  std::vector<int64_t> values(1 << 17);
  Touch(values.data());
  EXPECT_GE(scope.live_bytes(), 2 << 20);
  block.reset();
  values = std::vector<int64_t>();
  EXPECT_LT(scope.live_bytes(), 4096);
  EXPECT_GE(scope.peak_bytes(), 2 << 20);
  scope.Close();
  EXPECT_EQ(LoadMemoryScope::Current(), nullptr);
  EXPECT_FALSE(scope.refused());
}

TEST(LoadMemoryMeterTest, RefusesPastTheBoundAndTheLoadStops) {
  std::string refusal;
  bool finished = false;
  std::vector<std::string>* kept = nullptr;
  const bool loaded = RunWithinLoadBound(
      LoadBound::Fixed("resource 'many'", 1 << 20),
      [&] {
        std::vector<std::string> pieces;
        kept = &pieces;
        // Many small blocks, none of them large: the count, not the size of
        // one request, stops the load.
        for (int i = 0; i < 1000000; ++i) pieces.emplace_back(40, 'x');
        finished = true;
      },
      &refusal);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(finished);
  EXPECT_NE(kept, nullptr);
  EXPECT_THAT(refusal, HasSubstr("resource 'many'"));
  EXPECT_THAT(refusal, HasSubstr("more than 1048576 bytes"));
  EXPECT_LT(refusal.size(), 400u);
  EXPECT_EQ(LoadMemoryScope::Current(), nullptr);
  // The thread allocates as before.
  std::string after(1 << 22, 'y');
  EXPECT_EQ(after.size(), size_t{1} << 22);
}

TEST(LoadMemoryMeterTest, ALoadThatCatchesTheRefusalGetsNoMore) {
  std::string refusal;
  int caught = 0;
  bool later_refused = false;
  const bool loaded = RunWithinLoadBound(
      LoadBound::Fixed("resource 'stubborn'", 1 << 20),
      [&] {
        try {
          std::string big(2 << 20, 'x');
          Touch(big.data());
        } catch (const std::bad_alloc&) {
          ++caught;
        }
        // Nothing more is had once the bound refused, even small blocks.
        char* nothrow_block = new (std::nothrow) char[16];
        Touch(nothrow_block);
        later_refused = nothrow_block == nullptr;
        delete[] nothrow_block;
        std::string small(100, 'z');
        Touch(small.data());
        ++caught;  // not reached
      },
      &refusal);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(caught, 1);
  EXPECT_TRUE(later_refused);
  EXPECT_THAT(refusal, HasSubstr("stubborn"));
}

TEST(LoadMemoryMeterTest, TheFilesOfTheLoadRaiseItsBoundUpToTheCeiling) {
  LoadBound bound = LoadBound::ForFiles("resource 'files'");
  bound.allowance = 1000;
  bound.per_file_byte = 10;
  bound.ceiling = 50000;
  LoadMemoryScope scope(bound);
  EXPECT_EQ(scope.bound_bytes(), 1000);
  NoteLoadedFile("a.pb", 100);
  EXPECT_EQ(scope.bound_bytes(), 2000);
  NoteLoadedFile("b.pb", 200);
  EXPECT_EQ(scope.bound_bytes(), 4000);
  NoteLoadedFile("c.pb", 1 << 20);
  EXPECT_EQ(scope.bound_bytes(), 50000);
  EXPECT_EQ(scope.file_count(), 3);
  EXPECT_EQ(scope.file_bytes(), 300 + (1 << 20));
  scope.Close();
  EXPECT_THAT(scope.RefusalText(),
              HasSubstr("(\"a.pb\" and 2 more files, 1048876 bytes)"));
  // With no scope open a file changes nothing.
  NoteLoadedFile("d.pb", 100);
}

TEST(LoadMemoryMeterTest, AnOuterBoundNamesTheLoadInsideThatPassedIt) {
  std::string outer_refusal;
  bool inner_loaded = true;
  const bool loaded = RunWithinLoadBound(
      LoadBound::Fixed("voice 'v'", 2 << 20),
      [&] {
        std::string inner_refusal;
        inner_loaded = RunWithinLoadBound(
            LoadBound::ForFiles("resource 'lexicon'"),
            [&] {
              NoteLoadedFile("voice/lexicon.txt", 1000);
              std::string big(3 << 20, 'x');
              Touch(big.data());
            },
            &inner_refusal);
      },
      &outer_refusal);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(inner_loaded);  // never returned: the outer load stopped
  EXPECT_THAT(outer_refusal, HasSubstr("voice 'v'"));
  EXPECT_THAT(outer_refusal, HasSubstr("while loading resource 'lexicon' "
                                       "(\"voice/lexicon.txt\")"));
}

// A block is credited to the account that it was charged to, whoever frees
// it and whenever: never to a scope that merely is open when it goes.
TEST(LoadMemoryMeterTest, ABlockIsCreditedOnlyToTheAccountThatChargedIt) {
  constexpr int64_t kBlock = 1 << 20;
  enum Taken {
    kBeforeTheScope,
    kInTheScope,
    kInAClosedScope,
    kOnAnotherThread
  };
  enum Freed { kHere, kElsewhere };
  struct Case {
    const char* name;
    Taken taken;
    Freed freed;
    // What the scope's count loses when the block goes.
    int64_t credited;
  };
  const Case kCases[] = {
      {"taken before the scope opened, freed in it", kBeforeTheScope, kHere, 0},
      {"taken in the scope, freed on another thread", kInTheScope, kElsewhere,
       kBlock},
      {"taken in the scope, freed in it", kInTheScope, kHere, kBlock},
      {"taken in a scope that closed, freed in this one", kInAClosedScope,
       kHere, 0},
      {"taken in another thread's scope, freed in this one", kOnAnotherThread,
       kHere, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<std::string> block;
    int64_t other_before_free = 0;
    LoadAccount other_account;
    auto make = [&] { block.reset(new std::string(kBlock, 'b')); };
    if (c.taken == kBeforeTheScope) make();
    if (c.taken == kInAClosedScope) {
      LoadMemoryScope closed(LoadBound::Fixed("closed", int64_t{64} << 20));
      make();
    }
    if (c.taken == kOnAnotherThread) {
      std::thread([&] {
        LoadMemoryScope theirs(LoadBound::Fixed("theirs", int64_t{64} << 20));
        make();
        other_account = theirs.account();
      }).join();
      other_before_free = other_account.live_bytes();
      EXPECT_GE(other_before_free, kBlock);
    }
    LoadMemoryScope scope(LoadBound::Fixed("mine", int64_t{64} << 20));
    const int64_t start = scope.live_bytes();
    if (c.taken == kInTheScope) make();
    const int64_t before = scope.live_bytes();
    if (c.freed == kHere) {
      block.reset();
    } else {
      std::thread([&block] { block.reset(); }).join();
    }
    const int64_t lost = before - scope.live_bytes();
    if (c.credited == 0) {
      EXPECT_EQ(lost, 0);
    } else {
      EXPECT_GE(lost, c.credited);
      EXPECT_LT(lost, c.credited + 8192);
    }
    // What the scope charged went back to it, to the byte, and nothing
    // else did.
    EXPECT_EQ(scope.live_bytes(), start);
    if (other_account) {
      // The other thread's scope charged only the block (and the string
      // that holds it): its account is back to nothing.
      EXPECT_EQ(other_account.live_bytes(), 0);
    }
  }
  EXPECT_EQ(LoadMemoryScope::Current(), nullptr);
}

// What a load holds stays within its bound however many blocks taken
// before it it frees on the way: their bytes are not its own room.
TEST(LoadMemoryMeterTest, FreeingOthersBlocksGivesALoadNoRoom) {
  constexpr int64_t kBound = 8 << 20;
  std::vector<std::unique_ptr<char[]>> earlier;
  for (int i = 0; i < 6; ++i) earlier.emplace_back(new char[1 << 20]);
  std::vector<std::unique_ptr<char[]>> taken;
  int64_t held = 0;
  std::string refusal;
  LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
  const bool loaded = RunWithinLoadBound(
      LoadBound::Fixed("resource 'greedy'", kBound),
      [&] {
        for (int i = 0; i < 64; ++i) {
          if (!earlier.empty()) earlier.pop_back();
          taken.emplace_back(new char[512 << 10]);
          Touch(taken.back().get());
          held += 512 << 10;
        }
      },
      &refusal);
  EXPECT_FALSE(loaded);
  EXPECT_LE(held, kBound);
  EXPECT_LE(around.peak_bytes(), kBound);
  EXPECT_THAT(refusal, HasSubstr("resource 'greedy'"));
}

// Threads that join one account share its bound: what they hold together
// never passes it, one refusal stops them all, and once they have let go,
// the account holds nothing.
TEST(LoadMemoryMeterTest, ThreadsThatJoinAnAccountShareItsBound) {
  constexpr int64_t kBound = 16 << 20;
  constexpr int kThreads = 4;
  LoadAccount account = NewLoadAccount(LoadBound::Fixed("the voice", kBound));
  std::vector<std::vector<std::unique_ptr<char[]>>> held(kThreads);
  std::vector<std::string> refusals(kThreads);
  std::vector<int> loaded(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each with a bound of its own that alone would admit it all.
      loaded[t] = RunInLoadAccount(
          account,
          [&] {
            std::string inner;
            RunWithinLoadBound(
                LoadBound::Fixed("archive " + std::to_string(t), kBound),
                [&] {
                  for (int i = 0; i < 64; ++i) {
                    held[t].emplace_back(new char[256 << 10]);
                    Touch(held[t].back().get());
                  }
                },
                &inner);
          },
          &refusals[t]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  int refused = 0;
  for (int t = 0; t < kThreads; ++t) {
    if (loaded[t] == 0) {
      ++refused;
      EXPECT_THAT(refusals[t], HasSubstr("The load of the voice"));
      EXPECT_THAT(refusals[t], HasSubstr("while loading archive "));
    }
  }
  EXPECT_GE(refused, 1);  // 4 x 16 MiB asked of 16 MiB
  EXPECT_TRUE(account.refused());
  EXPECT_LE(account.peak_bytes(), kBound);
  EXPECT_GE(account.live_bytes(), kBound / 2);
  held.clear();
  EXPECT_EQ(account.live_bytes(), 0);
}

// Threads that join an account, each with loads that come and go, of
// blocks of every size: whatever their interleaving, what the account
// counts never passes its bound, a load that stays far inside the bound is
// never refused, and once all have ended it holds nothing.
TEST(LoadMemoryMeterTest, LoadsThatComeAndGoNeverTakeAnAccountPastItsBound) {
  constexpr int64_t kBound = 4 << 20;
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  constexpr size_t kSizes[] = {100, 5000, 40000, 70000, 200000, 600000};
  LoadAccount account = NewLoadAccount(LoadBound::Fixed("the voice", kBound));
  std::vector<int> refused(kThreads, 0);
  std::vector<int> loaded(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(1234 + t);
      for (int round = 0; round < kRounds; ++round) {
        // Together the threads ask for up to twice the bound.
        const int64_t target =
            std::uniform_int_distribution<int64_t>(0, kBound / 4)(random);
        std::vector<size_t> sizes;
        for (int64_t asked = 0; asked < target;) {
          sizes.push_back(kSizes[random() % std::size(kSizes)]);
          asked += static_cast<int64_t>(sizes.back());
        }
        std::string refusal;
        const bool within = RunInLoadAccount(
            account,
            [&] {
              std::vector<std::unique_ptr<char[]>> held;
              held.reserve(sizes.size());
              for (const size_t size : sizes) {
                held.emplace_back(new char[size]);
                Touch(held.back().get());
              }
              std::this_thread::yield();
            },
            &refusal);
        ++(within ? loaded : refused)[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int all_loaded = 0;
  for (int t = 0; t < kThreads; ++t) all_loaded += loaded[t];
  EXPECT_GT(all_loaded, 0);
  EXPECT_LE(account.peak_bytes(), kBound);
  EXPECT_EQ(account.live_bytes(), 0);
  // One load alone, of a tenth of the bound, after them all.
  std::string refusal;
  EXPECT_TRUE(RunInLoadAccount(
      account,
      [] {
        std::unique_ptr<char[]> block(new char[kBound / 10]);
        Touch(block.get());
      },
      &refusal))
      << refusal;
}

// A block whose request fits the room left exactly is admitted, and what
// the heap gives it past the request (its rounding, the rest of a mapped
// page) takes the count no further than the bound; a byte less of room
// refuses it. Each size is one of a kind of block the heap makes (past the
// small bins, mapped on its own, aligned).
TEST(LoadMemoryMeterTest, ABlockThatFitsExactlyKeepsTheCountWithinTheBound) {
  struct Case {
    size_t bytes;
    size_t alignment;  // 0: the default
  };
  const Case kCases[] = {{70000, 0},  {200000, 0}, {1 << 22, 0},
                         {300001, 0}, {90000, 64}, {1 << 21, 4096}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.bytes << " bytes aligned to " << c.alignment);
    // The block's request: the bytes and the meter's header before them.
    const int64_t request = static_cast<int64_t>(
        c.bytes + (c.alignment == 0 ? 16 : std::max<size_t>(c.alignment, 16)));
    for (const int64_t room : {request, request - 1}) {
      // Read while the scope is open, checked once it is closed: the test
      // allocates nothing else in it.
      bool admitted = false;
      int64_t live = 0;
      int64_t peak = 0;
      int64_t after = 0;
      {
        LoadMemoryScope scope(LoadBound::Fixed("exact", room));
        try {
          void* const block =
              c.alignment == 0
                  ? ::operator new(c.bytes)
                  : ::operator new (c.bytes, std::align_val_t{c.alignment});
          Touch(block);
          admitted = true;
          live = scope.live_bytes();
          peak = scope.peak_bytes();
          if (c.alignment == 0) {
            ::operator delete(block);
          } else {
            ::operator delete (block, std::align_val_t{c.alignment});
          }
        } catch (const LoadMemoryRefused&) {
        }
        after = scope.live_bytes();
      }
      EXPECT_EQ(admitted, room == request) << room;
      EXPECT_LE(live, room);
      EXPECT_LE(peak, room);
      EXPECT_EQ(after, 0);
    }
  }
}

// A refusal stops the load that it refused, not the next one to join the
// account: a later load (on this thread or another) has the bound's room,
// and a refusal of its own names itself. The count is back to nothing
// after each.
TEST(LoadMemoryMeterTest, ALaterLoadOfARefusedAccountIsNotRefusedForIt) {
  constexpr int64_t kBound = 4 << 20;
  LoadAccount account = NewLoadAccount(LoadBound::Fixed("the voice", kBound));
  // Each load is a resource's, with a bound of its own that alone would
  // admit what it asks for.
  auto load = [&account](const std::string& name, int64_t bytes,
                         std::string* refusal) {
    return RunInLoadAccount(
        account,
        [&] {
          std::string inner;
          RunWithinLoadBound(
              LoadBound::Fixed(name, int64_t{64} << 20),
              [&] {
                std::unique_ptr<char[]> block(new char[bytes]);
                Touch(block.get());
              },
              &inner);
        },
        refusal);
  };
  std::string first;
  EXPECT_FALSE(load("resource 'big'", 8 << 20, &first));
  EXPECT_THAT(first, HasSubstr("while loading resource 'big'"));
  EXPECT_EQ(account.live_bytes(), 0);
  EXPECT_TRUE(account.refused());

  struct Later {
    const char* name;
    bool on_another_thread;
    int64_t bytes;
    bool loads;
  };
  const Later kLater[] = {
      {"resource 'small'", false, 1 << 20, true},
      {"resource 'elsewhere'", true, 3 << 20, true},
      {"resource 'again'", false, 6 << 20, false},
      {"resource 'after again'", true, 2 << 20, true},
  };
  for (const Later& later : kLater) {
    SCOPED_TRACE(later.name);
    std::string refusal;
    bool loaded = false;
    if (later.on_another_thread) {
      std::thread([&] {
        loaded = load(later.name, later.bytes, &refusal);
      }).join();
    } else {
      loaded = load(later.name, later.bytes, &refusal);
    }
    EXPECT_EQ(loaded, later.loads);
    if (!later.loads) {
      EXPECT_THAT(refusal,
                  HasSubstr(std::string("while loading ") + later.name));
    }
    EXPECT_EQ(account.live_bytes(), 0);
  }
}

// Work handed to another thread with the load's account counts in the load.
TEST(LoadMemoryMeterTest, WorkHandedToAnotherThreadCountsInTheLoad) {
  std::string refusal;
  std::unique_ptr<std::string> made;
  const bool loaded = RunWithinLoadBound(
      LoadBound::Fixed("resource 'handed'", 1 << 20),
      [&] {
        LoadAccount load = CurrentLoadAccount();
        std::string elsewhere;
        bool within = true;
        std::thread([&] {
          within = RunInLoadAccount(
              load, [&] { made.reset(new std::string(2 << 20, 'x')); },
              &elsewhere);
        }).join();
        EXPECT_FALSE(within);
        EXPECT_THAT(elsewhere, HasSubstr("resource 'handed'"));
        // The refusal holds on the load's own thread too.
        std::string more(100, 'y');
        Touch(more.data());
      },
      &refusal);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(made, nullptr);
}

TEST(LoadMemoryMeterTest, OtherThreadsAreNotCounted) {
  LoadMemoryScope scope(LoadBound::Fixed("this thread", 1 << 20));
  std::thread([] {
    EXPECT_EQ(LoadMemoryScope::Current(), nullptr);
    std::string big(4 << 20, 'x');
    Touch(big.data());
  }).join();
  EXPECT_FALSE(scope.refused());
}

TEST(LoadMemoryMeterTest, AlignedAndSizedFormsAreCounted) {
  struct alignas(64) Wide {
    char bytes[4096];
  };
  LoadMemoryScope scope(LoadBound::Fixed("aligned", int64_t{64} << 20));
  std::unique_ptr<Wide[]> wide(new Wide[256]);
  Touch(wide.get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 64, 0u);
  EXPECT_GE(scope.live_bytes(), 256 * 4096);
  wide.reset();
  EXPECT_LT(scope.live_bytes(), 4096);
  std::unique_ptr<Wide> one(new (std::nothrow) Wide);
  Touch(one.get());
  ASSERT_NE(one, nullptr);
  EXPECT_GE(scope.live_bytes(), 4096);
}

// The count is what the blocks held take, whatever their sizes (small ones,
// ones past the heap's small bins, ones mapped on their own) and however
// they are freed (sized and unsized deletes, arrays, aligned forms): no less
// than their sizes, no more than the heap's and the meter's words beside
// each, and back to where it began once they are all freed.
TEST(LoadMemoryMeterTest, TheCountIsWhatTheHeldBlocksTake) {
  constexpr size_t kSizes[] = {1,    15,   24,    25,     100,    1000,
                               1016, 5000, 70000, 200000, 1 << 22};
  constexpr size_t kCount = sizeof(kSizes) / sizeof(kSizes[0]);
  constexpr int kWays = 4;  // sized, unsized, array, aligned
  // Held in a fixed array: the test allocates nothing else in the scope.
  void* blocks[kWays][kCount];
  LoadMemoryScope scope(LoadBound::Fixed("held", int64_t{256} << 20));
  const int64_t start = scope.live_bytes();
  int64_t asked = 0;
  int64_t most = 0;
  for (size_t i = 0; i < kCount; ++i) {
    blocks[0][i] = ::operator new(kSizes[i]);
    blocks[1][i] = ::operator new(kSizes[i]);
    blocks[2][i] = new char[kSizes[i]];
    blocks[3][i] = ::operator new (kSizes[i], std::align_val_t{64});
    for (int way = 0; way < kWays; ++way) {
      Touch(blocks[way][i]);
      asked += static_cast<int64_t>(kSizes[i]);
      // The header, the heap's word and rounding; a page for a mapped one.
      most += static_cast<int64_t>(kSizes[i]) + 64 + 48 +
              (kSizes[i] >= 65536 ? 4096 : 0);
    }
  }
  const int64_t held = scope.live_bytes() - start;
  for (size_t i = 0; i < kCount; ++i) {
    ::operator delete(blocks[0][i], kSizes[i]);
    ::operator delete(blocks[1][i]);
    delete[] static_cast<char*>(blocks[2][i]);
    ::operator delete (blocks[3][i], kSizes[i], std::align_val_t{64});
  }
  const int64_t after = scope.live_bytes();
  scope.Close();
  EXPECT_GE(held, asked);
  EXPECT_LE(held, most);
  EXPECT_EQ(after, start);
  EXPECT_EQ(scope.peak_bytes(), start + held);
}

// Whether more bytes fit is told by the least room of the open scopes,
// and the question refuses nothing.
TEST(LoadMemoryMeterTest, WhetherBytesFitRefusesNothing) {
  EXPECT_TRUE(LoadBytesFit(int64_t{1} << 50));  // no scope open
  LoadMemoryScope outer(LoadBound::Fixed("outer", 1 << 20));
  LoadMemoryScope inner(LoadBound::Fixed("inner", 8 << 20));
  EXPECT_TRUE(LoadBytesFit(512 << 10));
  EXPECT_FALSE(LoadBytesFit(2 << 20));  // the outer scope's room
  std::unique_ptr<char[]> block(new char[768 << 10]);
  Touch(block.get());
  EXPECT_FALSE(LoadBytesFit(512 << 10));
  EXPECT_FALSE(inner.refused());
  EXPECT_FALSE(outer.refused());
  block.reset();
  EXPECT_TRUE(LoadBytesFit(512 << 10));
}

// Work that cannot survive a throw runs to its end; past the bound, what it
// made is undone and the load is refused as at an allocation of what it
// took, with the count back where it was.
TEST(LoadMemoryMeterTest, WorkRunWithoutRefusalsIsUndonePastTheBound) {
  for (const int64_t took : {int64_t{1} << 10, int64_t{3} << 20}) {
    SCOPED_TRACE(took);
    std::unique_ptr<char[]> made;
    bool undone = false;
    int64_t held_before = 0;
    LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
    const int64_t start = around.live_bytes();
    std::string refusal;
    const bool loaded = RunWithinLoadBound(
        LoadBound::Fixed("resource 'pattern'", 1 << 20),
        [&] {
          std::unique_ptr<char[]> before(new char[64 << 10]);
          Touch(before.get());
          held_before = LoadMemoryScope::Current()->live_bytes();
          RunWithoutRefusals(
              [&] {
                // Many blocks and then one: none is refused on the way.
                for (int i = 0; i < 100; ++i) {
                  std::unique_ptr<char[]> piece(new char[took / 100]);
                  Touch(piece.get());
                }
                made.reset(new char[took]);
                Touch(made.get());
              },
              [&] {
                undone = true;
                made.reset();
                // All but the functions' own captures.
                EXPECT_LE(LoadMemoryScope::Current()->live_bytes(),
                          held_before + 64);
              });
          made.reset();
        },
        &refusal);
    EXPECT_EQ(loaded, took < (1 << 20));
    EXPECT_EQ(undone, !loaded);
    EXPECT_EQ(made, nullptr);
    if (!loaded) {
      EXPECT_THAT(refusal, HasSubstr("resource 'pattern'"));
      EXPECT_THAT(refusal, HasSubstr("more than 1048576 bytes"));
    }
    // The refused load's record aside, the count is back where it was.
    const int64_t record_bytes = around.live_bytes() - start;
    std::string().swap(refusal);
    around.Close();
    EXPECT_LT(record_bytes, 1024);
    EXPECT_EQ(around.live_bytes(), start);
  }
  // With no scope open, the work just runs.
  bool ran = false;
  RunWithoutRefusals([&] { ran = true; }, [] { FAIL(); });
  EXPECT_TRUE(ran);
}

// A block of one of the allocation functions' forms, freed by its match.
struct MadeBlock {
  void* block;
  int form;   // 0 new, 1 new[], 2 aligned new, 3 aligned new[], 4 nothrow new
  int depth;  // of the innermost log open when it was made (0: none)
};

void* MakeBlock(int form, size_t bytes) {
  constexpr std::align_val_t kAlign{64};
  switch (form) {
    case 0:
      return ::operator new(bytes);
    case 1:
      return ::operator new[](bytes);
    case 2:
      return ::operator new(bytes, kAlign);
    case 3:
      return ::operator new[](bytes, kAlign);
    default:
      return ::operator new(bytes, std::nothrow);
  }
}

void FreeBlock(const MadeBlock& made) {
  constexpr std::align_val_t kAlign{64};
  switch (made.form) {
    case 0:
    case 4:
      ::operator delete(made.block);
      break;
    case 1:
      ::operator delete[](made.block);
      break;
    case 2:
      ::operator delete(made.block, kAlign);
      break;
    default:
      ::operator delete[](made.block, kAlign);
      break;
  }
}

// Seeded random runs of allocations of every form and frees, in logs two
// deep, against a plain model of the blocks alive: a log's FreeMade frees
// exactly the blocks made while it was open and alive still (each as it was
// made: the sanitizer build checks the form and alignment), past the first
// room of its record too; blocks made before it stay, whether freed inside
// it or not, as do those made while the logs are paused; a closed inner
// log's blocks are the outer's; nothing is left
// once the model's blocks are freed.
TEST(LoadMemoryMeterTest, AnAllocationLogFreesWhatWasMadeWhileItWasOpen) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // The model's room taken before the scope and the logs open: the logs
    // would free it, and the scope would count it.
    std::vector<MadeBlock> alive;
    alive.reserve(20000);
    LoadMemoryScope scope(LoadBound::Fixed("the logs", int64_t{1} << 30));
    const auto make = [&](int depth) {
      const int form = static_cast<int>(random() % 5);
      void* const block = MakeBlock(form, 1 + random() % 300);
      ASSERT_NE(block, nullptr);
      static_cast<char*>(block)[0] = 1;
      alive.push_back({block, form, depth});
    };
    const auto free_one = [&] {
      if (alive.empty()) return;
      const size_t at = random() % alive.size();
      FreeBlock(alive[at]);
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // What the logs free: the blocks made at `depth` or deeper.
    const auto drop_from = [&](int depth) {
      alive.erase(std::remove_if(alive.begin(), alive.end(),
                                 [depth](const MadeBlock& made) {
                                   return made.depth >= depth;
                                 }),
                  alive.end());
    };
    for (int i = 0; i < 10; ++i) make(0);
    const bool outer_frees = round % 4 != 3;
    {
      AllocationLog outer;
      const int steps = 50 + static_cast<int>(random() % 400);
      for (int step = 0; step < steps; ++step) {
        const unsigned pick = random() % 10;
        if (pick < 5) {
          make(1);
        } else if (pick < 6) {
          // Made with the logs paused: no log's, kept as made before them.
          AllocationLog::Paused paused;
          make(0);
        } else if (pick < 9) {
          free_one();
        } else {
          AllocationLog inner;
          for (int j = static_cast<int>(random() % 40); j > 0; --j) {
            if (random() % 3 == 0) {
              free_one();
            } else {
              make(2);
            }
          }
          if (random() % 2 == 0) {
            inner.FreeMade();
            drop_from(2);
          } else {
            // Kept: the outer's now.
            for (MadeBlock& made : alive) made.depth = std::min(made.depth, 1);
          }
        }
      }
      if (outer_frees) {
        outer.FreeMade();
        drop_from(1);
      }
    }
    for (const MadeBlock& made : alive) FreeBlock(made);
    scope.Close();
    EXPECT_EQ(scope.live_bytes(), 0);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Hides where a block came from, so that the compiler lets a test free it
// by the wrong function.
void* Opaque(void* block) {
  asm volatile("" : "+r"(block));
  return block;
}

// A class without a virtual destructor, and one made from it: deleted
// through the first, an object of the second is freed with the first's size.
struct Plain {
  int64_t a = 0;
};
struct MadeFromPlain : Plain {
  int64_t more[4] = {};
};
struct WithVirtualDestructor {
  virtual ~WithVirtualDestructor() = default;
  int64_t a = 0;
};
struct MadeFromVirtual : WithVirtualDestructor {
  int64_t more[4] = {};
};
struct alignas(64) Aligned {
  char bytes[64];
};

// Each report goes to standard error, where the death test reads it, even
// when ASAN_OPTIONS sends the sanitizer's reports to a log_path.
void OnStandardError(void (*pairing)()) {
  __sanitizer_set_report_path("stderr");
  pairing();
}

// The sanitizer build still reports a block freed by the wrong function, or
// by a delete that tells another size or alignment than the block was
// allocated with, with the program's allocation functions replaced by the
// meter's.
TEST(LoadMemoryMeterDeathTest, TheSanitizerReportsMismatchedFrees) {
  const std::string type_mismatch =
      "new-delete-type-mismatch on 0x[0-9a-f]+:\n  object passed to delete "
      "has wrong type:\n";
  const struct {
    const char* name;
    void (*pairing)();
    std::string report;
  } kCases[] = {
      {"new[] and delete",
       [] { ::operator delete(Opaque(::operator new[](16))); },
       "alloc-dealloc-mismatch \\(operator new \\[\\] vs operator "
       "delete\\)"},
      {"new and delete[]",
       [] { ::operator delete[](Opaque(::operator new(16))); },
       "alloc-dealloc-mismatch \\(operator new vs operator delete \\[\\]\\)"},
      {"malloc and delete", [] { ::operator delete(Opaque(std::malloc(16))); },
       "ERROR: AddressSanitizer"},
      {"malloc and delete[]",
       [] { ::operator delete[](Opaque(std::malloc(16))); },
       "ERROR: AddressSanitizer"},
      {"new and free", [] { std::free(Opaque(::operator new(16))); },
       "ERROR: AddressSanitizer"},
      {"new[] and free", [] { std::free(Opaque(::operator new[](16))); },
       "ERROR: AddressSanitizer"},
      // Sizes and alignments that the delete tells wrong.
      {"a sized delete of a smaller size",
       [] { ::operator delete(Opaque(::operator new(40)), 8); },
       type_mismatch + "  size of the allocated type:   40 bytes;\n"
                       "  size of the deallocated type: 8 bytes."},
      {"a sized delete[] of a larger size",
       [] { ::operator delete[](Opaque(::operator new[](100000)), 100001); },
       type_mismatch + "  size of the allocated type:   100000 bytes;\n"
                       "  size of the deallocated type: 100001 bytes."},
      {"an object deleted through a base without a virtual destructor",
       [] { delete static_cast<Plain*>(Opaque(new MadeFromPlain)); },
       type_mismatch + "  size of the allocated type:   40 bytes;\n"
                       "  size of the deallocated type: 8 bytes."},
      {"an aligned block freed with another alignment",
       [] {
         ::operator delete (Opaque(::operator new (64, std::align_val_t{64})),
                            std::align_val_t{32});
       },
       type_mismatch + "  alignment of the allocated type:   64 bytes;\n"
                       "  alignment of the deallocated type: 32 bytes."},
      {"a block of no alignment freed as aligned",
       [] {
         ::operator delete (Opaque(::operator new(64)), std::align_val_t{64});
       },
       type_mismatch + "  alignment of the allocated type:   default-aligned;\n"
                       "  alignment of the deallocated type: 64 bytes."},
      // An aligned block freed by the delete of no alignment, each form.
      {"an aligned block freed by the plain delete",
       [] {
         ::operator delete(Opaque(::operator new (64, std::align_val_t{64})));
       },
       type_mismatch + "  alignment of the allocated type:   64 bytes;\n"
                       "  alignment of the deallocated type: default-aligned."},
      {"an aligned block freed by the plain sized delete",
       [] {
         ::operator delete(Opaque(::operator new (64, std::align_val_t{64})),
                           64);
       },
       type_mismatch + "  alignment of the allocated type:   64 bytes;\n"
                       "  alignment of the deallocated type: default-aligned."},
      {"an aligned array freed by the plain delete[]",
       [] {
         ::operator delete[](
             Opaque(::operator new[](128, std::align_val_t{32})));
       },
       type_mismatch + "  alignment of the allocated type:   32 bytes;\n"
                       "  alignment of the deallocated type: default-aligned."},
      {"an aligned array freed by the plain sized delete[]",
       [] {
         ::operator delete[](
             Opaque(::operator new[](128, std::align_val_t{4096})), 128);
       },
       type_mismatch + "  alignment of the allocated type:   4096 bytes;\n"
                       "  alignment of the deallocated type: default-aligned."},
      {"an aligned block of 8 bytes freed by the plain delete",
       [] {
         ::operator delete(Opaque(::operator new (8, std::align_val_t{8})));
       },
       type_mismatch + "  alignment of the allocated type:   8 bytes;\n"
                       "  alignment of the deallocated type: default-aligned."},
      {"an aligned block freed with another size",
       [] {
         ::operator delete[](
             Opaque(::operator new[](192, std::align_val_t{64})), 128,
             std::align_val_t{64});
       },
       type_mismatch + "  size of the allocated type:   192 bytes;\n"
                       "  size of the deallocated type: 128 bytes."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(OnStandardError(c.pairing), c.report);
  }
}

// A report goes whole to where the sanitizer writes its reports: with a
// log path, the file holds the heading, the stack of the free and the
// summary, and standard error none of it.
TEST(LoadMemoryMeterDeathTest, ReportsGoWholeToTheSanitizersLog) {
  const std::string directory = ::testing::TempDir() + "/meter_log";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::string prefix = directory + "/report";
  const struct {
    const char* name;
    void (*pairing)();
    const char* heading;
    const char* kind;
  } kCases[] = {
      {"new[] and delete",
       [] { ::operator delete(Opaque(::operator new[](16))); },
       "ERROR: AddressSanitizer: alloc-dealloc-mismatch (operator new [] vs "
       "operator delete)",
       "alloc-dealloc-mismatch"},
      {"an aligned block freed by the plain delete",
       [] {
         ::operator delete(Opaque(::operator new (64, std::align_val_t{64})));
       },
       "ERROR: AddressSanitizer: new-delete-type-mismatch on 0x",
       "new-delete-type-mismatch"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      std::filesystem::remove(entry.path());
    }
    EXPECT_DEATH(
        {
          __sanitizer_set_report_path(prefix.c_str());
          c.pairing();
        },
        "^$");
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      std::ifstream in(entry.path());
      log += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find(c.heading), std::string::npos) << log;
    EXPECT_NE(log.find("#0 "), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("SUMMARY: AddressSanitizer: ") + c.kind),
              std::string::npos)
        << log;
    EXPECT_LT(log.find(c.heading), log.find("#0 ")) << log;
  }
  std::filesystem::remove_all(directory);
}

// The forms that match free without a report, within a load scope too:
// sized deletes of the size allocated (a derived object through a virtual
// destructor among them), aligned ones of the alignment allocated, a block
// of no bytes.
TEST(LoadMemoryMeterSanitizerTest, MatchingFreesAreNotReported) {
  for (const bool scoped : {false, true}) {
    SCOPED_TRACE(scoped);
    std::unique_ptr<LoadMemoryScope> scope;
    if (scoped) {
      scope = std::make_unique<LoadMemoryScope>(
          LoadBound::Fixed("matching", int64_t{64} << 20));
    }
    ::operator delete(Opaque(::operator new(40)), 40);
    ::operator delete[](Opaque(::operator new[](100000)), 100000);
    ::operator delete (Opaque(::operator new(0)), size_t{0});
    delete static_cast<WithVirtualDestructor*>(Opaque(new MadeFromVirtual));
    delete static_cast<Aligned*>(Opaque(new Aligned));
    delete[] static_cast<Aligned*>(Opaque(new Aligned[3]));
    ::operator delete (Opaque(::operator new (64, std::align_val_t{64})),
                       std::align_val_t{64});
    ::operator delete (Opaque(::operator new (8, std::align_val_t{8})), 8,
                       std::align_val_t{8});
    // Alignments below 8 bytes are the default one.
    ::operator delete(Opaque(::operator new (8, std::align_val_t{4})));
    ::operator delete[](Opaque(::operator new[](8, std::align_val_t{2})), 8);
  }
}
#endif

}  // namespace
}  // namespace zovoru
