#include "zovoru/portable/compat/base/load_memory_meter.h"

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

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

TEST(LoadMemoryMeterTest, BlocksFreedElsewhereOrTakenBeforeKeepTheCountSound) {
  std::unique_ptr<std::string> before(new std::string(1 << 20, 'b'));
  std::unique_ptr<std::string> inside;
  {
    LoadMemoryScope scope(LoadBound::Fixed("mixed", int64_t{64} << 20));
    inside.reset(new std::string(1 << 20, 'i'));
    const int64_t held = scope.live_bytes();
    EXPECT_GE(held, 1 << 20);
    // A block taken before the scope opened never takes the count below
    // nothing.
    before.reset();
    EXPECT_GE(scope.live_bytes(), 0);
    // A block freed on another thread is not credited: the count stays.
    std::unique_ptr<std::string> moved(new std::string(1 << 20, 'm'));
    const int64_t with_moved = scope.live_bytes();
    std::thread([&moved] { moved.reset(); }).join();
    EXPECT_GE(scope.live_bytes(), with_moved - 4096);
  }
  // Freed after the scope closed: nothing left to credit.
  inside.reset();
  EXPECT_EQ(LoadMemoryScope::Current(), nullptr);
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
  ASSERT_NE(one, nullptr);
  EXPECT_GE(scope.live_bytes(), 4096);
}

// The count is what the blocks held take, whatever their sizes (small ones,
// ones past the heap's small bins, ones mapped on their own) and however
// they are freed (sized and unsized deletes, arrays, aligned forms): back
// to where it began once they are all freed.
TEST(LoadMemoryMeterTest, TheCountIsWhatTheHeldBlocksTake) {
  constexpr size_t kSizes[] = {1,    15,   24,    25,     100,    1000,
                               1016, 5000, 70000, 200000, 1 << 22};
  constexpr size_t kCount = sizeof(kSizes) / sizeof(kSizes[0]);
  constexpr int kWays = 4;  // sized, unsized, array, aligned
  // Held in a fixed array: the test allocates nothing else in the scope.
  void* blocks[kWays][kCount];
  LoadMemoryScope scope(LoadBound::Fixed("held", int64_t{256} << 20));
  const int64_t start = scope.live_bytes();
  int64_t usable = 0;
  for (size_t i = 0; i < kCount; ++i) {
    blocks[0][i] = ::operator new(kSizes[i]);
    blocks[1][i] = ::operator new(kSizes[i]);
    blocks[2][i] = new char[kSizes[i]];
    blocks[3][i] = ::operator new (kSizes[i], std::align_val_t{64});
    for (int way = 0; way < kWays; ++way) {
      Touch(blocks[way][i]);
      usable += static_cast<int64_t>(malloc_usable_size(blocks[way][i]));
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
  EXPECT_EQ(held, usable);
  EXPECT_EQ(after, start);
  EXPECT_EQ(scope.peak_bytes(), start + usable);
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
    around.Close();
    EXPECT_LT(around.live_bytes(), 1024);
  }
  // With no scope open, the work just runs.
  bool ran = false;
  RunWithoutRefusals([&] { ran = true; }, [] { FAIL(); });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zovoru
