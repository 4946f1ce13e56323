#include "zovoru/portable/marisa/marisa_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zovoru {
namespace {

constexpr char kHeader[16] = "We love Marisa.";
// The library builds at most this many trie levels.
constexpr int kMaxLevels = 127;
// A cache entry's extra when the child has no link.
constexpr uint32_t kInvalidExtra = 0xFFFFFFFFu >> 8;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Reads the image front to back; every read is checked against the bytes
// left.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  bool Bytes(size_t n, const uint8_t** out) {
    if (n > left_) return false;
    *out = p_;
    p_ += n;
    left_ -= n;
    return true;
  }
  bool U32(uint32_t* v) {
    const uint8_t* p;
    if (!Bytes(4, &p)) return false;
    *v = Load32(p);
    return true;
  }
  bool U64(uint64_t* v) {
    const uint8_t* p;
    if (!Bytes(8, &p)) return false;
    *v = Load64(p);
    return true;
  }
  // A vector of `element`-byte elements: its byte count, the elements and
  // the padding to 8 bytes.
  bool Vector(size_t element, const uint8_t** items, size_t* count) {
    uint64_t bytes;
    if (!U64(&bytes) || bytes % element != 0 || bytes > left_) return false;
    const size_t padding = static_cast<size_t>((8 - bytes % 8) % 8);
    if (!Bytes(static_cast<size_t>(bytes), items)) return false;
    const uint8_t* pad;
    if (!Bytes(padding, &pad)) return false;
    *count = static_cast<size_t>(bytes / element);
    return true;
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

class Checker {
 public:
  explicit Checker(std::string* error) : error_(error) {}

  bool Fail(const std::string& what) {
    if (error_ != nullptr) *error_ = what;
    return false;
  }

  struct Bits {
    const uint8_t* units = nullptr;
    size_t num_units = 0;
    uint32_t size = 0;
    uint32_t num_1s = 0;
    bool has_rank = false;
    bool has_select0 = false;
    bool has_select1 = false;
    // The position of every 512th set bit, from the bits (with the
    // indexes).
    std::vector<uint32_t> ones_every_512;
    bool Get(uint64_t i) const {
      return (Load64(units + 8 * (i / 64)) >> (i % 64)) & 1;
    }
    // The bits [64 * u, 64 * u + 64) that lie before `end` (`end` at most
    // `size`), bit 0 first.
    uint64_t Unit(uint64_t u, uint64_t end) const {
      const uint64_t word = Load64(units + 8 * u);
      const uint64_t valid = end - 64 * u;
      return valid >= 64 ? word : word & ((uint64_t{1} << valid) - 1);
    }
    // Calls `visit`(position) for every set bit before `end`, in order,
    // until it returns false; false then.
    template <typename Visit>
    bool ForEachSet(uint64_t end, Visit visit) const {
      for (uint64_t u = 0; 64 * u < end; ++u) {
        for (uint64_t word = Unit(u, end); word != 0; word &= word - 1) {
          if (!visit(64 * u + static_cast<uint64_t>(__builtin_ctzll(word)))) {
            return false;
          }
        }
      }
      return true;
    }
  };

  // The position in `word` of its set bit number `j` (from 0); the word has
  // more than `j` set bits.
  static uint64_t NthSet(uint64_t word, uint64_t j) {
    for (; j > 0; --j) word &= word - 1;
    return static_cast<uint64_t>(__builtin_ctzll(word));
  }

  // The position of set bit number `c` (from 0) of bits with indexes; the
  // bits have more than `c` set bits.
  static uint64_t SelectSet(const Bits& bits, uint64_t c) {
    const uint64_t from = bits.ones_every_512[c / 512];
    uint64_t left = c % 512;
    uint64_t u = from / 64;
    uint64_t word = bits.Unit(u, bits.size) & (~uint64_t{0} << (from % 64));
    for (;;) {
      const uint64_t count = static_cast<uint64_t>(__builtin_popcountll(word));
      if (left < count) return 64 * u + NthSet(word, left);
      left -= count;
      word = bits.Unit(++u, bits.size);
    }
  }

  // A bit vector whose indexes are exactly those its bits give.
  bool ReadBits(Cursor* in, const char* name, Bits* bits) {
    const std::string what = std::string("trie image: ") + name;
    const uint8_t* ranks;
    const uint8_t* select0s;
    const uint8_t* select1s;
    size_t num_ranks, num_select0s, num_select1s;
    if (!in->Vector(8, &bits->units, &bits->num_units) ||
        !in->U32(&bits->size) || !in->U32(&bits->num_1s) ||
        !in->Vector(12, &ranks, &num_ranks) ||
        !in->Vector(4, &select0s, &num_select0s) ||
        !in->Vector(4, &select1s, &num_select1s)) {
      return Fail(what + " truncated");
    }
    const uint64_t size = bits->size;
    if (64 * static_cast<uint64_t>(bits->num_units) < size) {
      return Fail(what + ": too few units for its bits");
    }
    // The rank index: per 512 bits the count before the block and the
    // counts from the block's start to each of its other seven units, then
    // one entry with the total.
    // A vector that is only read bit by bit (the tail's end flags) carries
    // no indexes at all.
    if (num_ranks == 0 && num_select0s == 0 && num_select1s == 0) return true;
    bits->has_rank = true;
    const size_t expected_ranks = size / 512 + (size % 512 != 0 ? 1 : 0) + 1;
    if (num_ranks != expected_ranks) {
      return Fail(what + ": rank index of the wrong size");
    }
    std::vector<uint32_t> rank(3 * expected_ranks, 0);
    std::vector<uint32_t> sel0, sel1;
    uint64_t num_0s = 0, num_1s = 0;
    auto set_rel = [&](size_t id, int k, uint64_t value) {
      uint32_t* lo = &rank[3 * id + 1];
      uint32_t* hi = &rank[3 * id + 2];
      switch (k) {
        case 1:
          *lo = (*lo & ~0x7Fu) | (value & 0x7Fu);
          break;
        case 2:
          *lo = (*lo & ~(0xFFu << 7)) | ((value & 0xFFu) << 7);
          break;
        case 3:
          *lo = (*lo & ~(0xFFu << 15)) | ((value & 0xFFu) << 15);
          break;
        case 4:
          *lo = (*lo & ~(0x1FFu << 23)) | ((value & 0x1FFu) << 23);
          break;
        case 5:
          *hi = (*hi & ~0x1FFu) | (value & 0x1FFu);
          break;
        case 6:
          *hi = (*hi & ~(0x1FFu << 9)) | ((value & 0x1FFu) << 9);
          break;
        case 7:
          *hi = (*hi & ~(0x1FFu << 18)) | ((value & 0x1FFu) << 18);
          break;
      }
    };
    // A unit at a time: a unit holds fewer than 512 bits, so at most one
    // select entry of each kind falls in it.
    for (uint64_t u = 0; 64 * u < size; ++u) {
      const size_t id = u / 8;
      const int k = static_cast<int>(u % 8);
      if (k == 0) {
        rank[3 * id] = static_cast<uint32_t>(num_1s);
      } else {
        set_rel(id, k, num_1s - rank[3 * id]);
      }
      const uint64_t valid = std::min<uint64_t>(64, size - 64 * u);
      const uint64_t ones = bits->Unit(u, size);
      const uint64_t zeros =
          ~ones & (valid == 64 ? ~uint64_t{0} : (uint64_t{1} << valid) - 1);
      const uint64_t count1 = static_cast<uint64_t>(__builtin_popcountll(ones));
      const uint64_t count0 = valid - count1;
      const uint64_t next1 = (512 - num_1s % 512) % 512;
      if (next1 < count1) {
        sel1.push_back(static_cast<uint32_t>(64 * u + NthSet(ones, next1)));
      }
      const uint64_t next0 = (512 - num_0s % 512) % 512;
      if (next0 < count0) {
        sel0.push_back(static_cast<uint32_t>(64 * u + NthSet(zeros, next0)));
      }
      num_1s += count1;
      num_0s += count0;
    }
    if (size % 512 != 0) {
      const size_t id = (size - 1) / 512;
      for (int k = static_cast<int>(((size - 1) / 64) % 8) + 1; k <= 7; ++k) {
        set_rel(id, k, num_1s - rank[3 * id]);
      }
    }
    rank[3 * (expected_ranks - 1)] = static_cast<uint32_t>(num_1s);
    sel0.push_back(bits->size);
    sel1.push_back(bits->size);
    if (num_1s != bits->num_1s) {
      return Fail(what + ": count of set bits disagrees with the bits");
    }
    for (size_t i = 0; i < rank.size(); ++i) {
      if (Load32(ranks + 4 * i) != rank[i]) {
        return Fail(what + ": rank index disagrees with the bits");
      }
    }
    auto same = [](const uint8_t* stored, size_t count,
                   const std::vector<uint32_t>& expected) {
      if (count != expected.size()) return false;
      for (size_t i = 0; i < count; ++i) {
        if (Load32(stored + 4 * i) != expected[i]) return false;
      }
      return true;
    };
    bits->has_select0 = num_select0s != 0;
    bits->has_select1 = num_select1s != 0;
    bits->ones_every_512 = sel1;
    if ((bits->has_select0 && !same(select0s, num_select0s, sel0)) ||
        (bits->has_select1 && !same(select1s, num_select1s, sel1))) {
      return Fail(what + ": select index disagrees with the bits");
    }
    return true;
  }

  // One trie level and the levels below it; *num_nodes receives its number
  // of nodes.
  bool ReadLevel(Cursor* in, int level, uint32_t* num_nodes) {
    if (level >= kMaxLevels) return Fail("trie image: too many levels");
    Bits louds, terminal, links, end_flags;
    const uint8_t* bases;
    const uint8_t* extra_units;
    const uint8_t* tail;
    const uint8_t* cache;
    size_t num_bases, num_extra_units, tail_size, cache_size;
    uint32_t extra_width, extra_mask;
    uint64_t num_extras;
    if (!ReadBits(in, "LOUDS", &louds) ||
        !ReadBits(in, "terminal flags", &terminal) ||
        !ReadBits(in, "link flags", &links)) {
      return false;
    }
    if (!in->Vector(1, &bases, &num_bases) ||
        !in->Vector(8, &extra_units, &num_extra_units) ||
        !in->U32(&extra_width) || !in->U32(&extra_mask) ||
        !in->U64(&num_extras) || !in->Vector(1, &tail, &tail_size)) {
      return Fail("trie image truncated");
    }
    if (!ReadBits(in, "tail end flags", &end_flags)) return false;
    uint32_t next_nodes = 0;
    const bool has_next = links.num_1s != 0 && tail_size == 0;
    if (has_next && !ReadLevel(in, level + 1, &next_nodes)) return false;
    uint32_t num_l1_nodes, flags;
    if (!in->Vector(12, &cache, &cache_size) || !in->U32(&num_l1_nodes) ||
        !in->U32(&flags)) {
      return Fail("trie image truncated");
    }

    // The LOUDS: the super-root "10", then per node in breadth-first order
    // one set bit per child and a clear bit. The c-th set bit is node c;
    // its parent is the count of clear bits before it, less one, and must
    // come before it. Only the first level is walked down from the root
    // (which needs the select index of clear bits); lower levels are walked
    // up from a link.
    const uint32_t n = louds.num_1s;
    if (!louds.has_rank || louds.size < 2 || !louds.Get(0) || louds.Get(1) ||
        n == 0 || louds.size - n < static_cast<uint64_t>(n) + 1 ||
        (level == 0 && !louds.has_select0) || !louds.has_select1) {
      return Fail("trie image: malformed LOUDS");
    }
    {
      // A unit whose set bits all come after at least two clear bits and
      // after no more clear bits than set bits (counting its own clear
      // bits) can neither break the tree nor hold a first-level node; only
      // the others are walked bit by bit.
      uint64_t ones = 0, zeros = 0, root_children = 0;
      bool tree = true;
      for (uint64_t u = 0; tree && 64 * u < louds.size; ++u) {
        const uint64_t word = louds.Unit(u, louds.size);
        const uint64_t valid = std::min<uint64_t>(64, louds.size - 64 * u);
        const uint64_t count1 =
            static_cast<uint64_t>(__builtin_popcountll(word));
        if (zeros >= 2 && zeros + (valid - count1) <= ones) {
          ones += count1;
          zeros += valid - count1;
          continue;
        }
        for (uint64_t t = 0; t < valid; ++t) {
          if ((word >> t) & 1) {
            if (zeros > ones) {
              tree = false;
              break;
            }
            if (zeros == 1) ++root_children;
            ++ones;
          } else {
            ++zeros;
          }
        }
      }
      if (!tree) return Fail("trie image: LOUDS is not a tree");
      if (root_children != num_l1_nodes) {
        return Fail("trie image: wrong count of first-level nodes");
      }
    }
    // Per-node arrays. Only the first level has terminal flags (a key's id
    // is the rank of its terminal node); terminal nodes must be nodes.
    if (links.size < n || num_bases < n || !links.has_rank) {
      return Fail("trie image: node arrays shorter than the nodes");
    }
    if (level == 0) {
      if (terminal.size < n || !terminal.has_rank || !terminal.has_select1) {
        return Fail("trie image: terminal flags shorter than the nodes");
      }
      for (uint64_t u = n / 64; 64 * u < terminal.size; ++u) {
        uint64_t word = terminal.Unit(u, terminal.size);
        if (64 * u < n) word &= ~uint64_t{0} << (n % 64);
        if (word != 0) {
          return Fail("trie image: terminal flag beyond the nodes");
        }
      }
    }
    // The link extras: num_extras values of extra_width bits.
    if (extra_width > 32 ||
        extra_mask !=
            (extra_width == 32 ? 0xFFFFFFFFu : (1u << extra_width) - 1) ||
        num_extras < links.num_1s ||
        (extra_width != 0 &&
         num_extras >
             64 * static_cast<uint64_t>(num_extra_units) / extra_width) ||
        (num_extras > 0 && num_extra_units == 0)) {
      return Fail("trie image: malformed link extras");
    }
    auto extra = [&](uint64_t i) -> uint32_t {
      const uint64_t pos = i * extra_width;
      const uint64_t unit = pos / 64;
      const uint64_t offset = pos % 64;
      uint64_t value = Load64(extra_units + 8 * unit) >> offset;
      if (offset + extra_width > 64) {
        value |= Load64(extra_units + 8 * (unit + 1)) << (64 - offset);
      }
      return static_cast<uint32_t>(value) & extra_mask;
    };
    // The tail: terminated strings, or bytes with end flags.
    const bool text_tail = end_flags.size == 0;
    if (tail_size > 0) {
      if (text_tail ? tail[tail_size - 1] != '\0'
                    : (end_flags.size != tail_size ||
                       !end_flags.Get(tail_size - 1))) {
        return Fail("trie image: unterminated tail");
      }
    }
    // Every link: into the next level's nodes or the tail.
    std::vector<uint32_t> link_of(n, 0);
    uint64_t link_id = 0;
    const bool links_ok = links.ForEachSet(n, [&](uint64_t node) {
      const uint32_t link = bases[node] | (extra(link_id++) << 8);
      link_of[node] = link;
      return has_next ? link < next_nodes
                      : tail_size > 0 && (text_tail ? link + 1ull < tail_size
                                                    : link < tail_size);
    });
    if (!links_ok) return Fail("trie image: link out of range");
    // The cache: a power-of-two table. An entry is live when either of its
    // node ids is a node; a live entry must name a child and its parent and
    // repeat the child's label or link.
    if (cache_size == 0 || (cache_size & (cache_size - 1)) != 0) {
      return Fail("trie image: cache size not a power of two");
    }
    for (size_t i = 0; i < cache_size; ++i) {
      const uint8_t* entry = cache + 12 * i;
      const uint32_t parent = Load32(entry);
      const uint32_t child = Load32(entry + 4);
      const uint32_t link = Load32(entry + 8);
      if (parent >= n && child >= n) continue;
      if (parent >= n || child >= n || child == 0 ||
          SelectSet(louds, child) - child - 1 != parent) {
        return Fail("trie image: cache entry names no edge");
      }
      const bool linked = links.Get(child);
      if ((link >> 8) == kInvalidExtra ? linked || (link & 0xFF) != bases[child]
                                       : !linked || link != link_of[child]) {
        return Fail("trie image: cache entry disagrees with its node");
      }
    }
    *num_nodes = n;
    return true;
  }

 private:
  std::string* error_;
};

}  // namespace

bool ValidateMarisaImage(const void* data, size_t size, std::string* error) {
  Checker checker(error);
  if (data == nullptr && size > 0) return checker.Fail("trie image: no data");
  Cursor in(static_cast<const uint8_t*>(data), size);
  const uint8_t* header;
  if (!in.Bytes(sizeof(kHeader), &header) ||
      std::memcmp(header, kHeader, sizeof(kHeader)) != 0) {
    return checker.Fail("trie image: bad header");
  }
  uint32_t num_nodes;
  // Bytes after the trie are left alone, as the library leaves them.
  return checker.ReadLevel(&in, 0, &num_nodes);
}

}  // namespace zovoru
