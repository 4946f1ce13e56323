// The machinery behind strings::Split (strings/split.h): the text a splitter
// works on, the lazy iterator that yields the pieces, and the range object
// that Split returns. Include strings/split.h instead of this header.
#ifndef STRINGS_SPLIT_INTERNAL_H_
#define STRINGS_SPLIT_INTERNAL_H_

#include <assert.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "strings/stringpiece.h"

// An assertion that stays on in every build and reports the given condition
// text, so the report names the delimiter contract in its usual terms.
#if defined(__GLIBC__)
#define STRINGS_SPLIT_ASSERT_(cond, text) \
  ((cond) ? (void)0                       \
          : __assert_fail(text, __FILE__, __LINE__, __PRETTY_FUNCTION__))
#else
#define STRINGS_SPLIT_ASSERT_(cond, text) assert(cond)
#endif

namespace strings {

// Accepts every piece: the predicate used when none is given.
namespace internal {
struct NoFilter {
  bool operator()(StringPiece /*piece*/) const { return true; }
};
}  // namespace internal

// Rejects empty pieces.
struct SkipEmpty {
  bool operator()(StringPiece piece) const { return !piece.empty(); }
};

namespace internal {

// The text of a splitter. Made from a view, it only refers to the caller's
// bytes; made from a temporary string, it keeps the string so that the
// pieces stay valid as long as the splitter lives.
class SplitText {
 public:
  SplitText(StringPiece text)  // NOLINT(runtime/explicit)
      : piece_(text) {}
  SplitText(std::string&& text)  // NOLINT(runtime/explicit)
      : owned_(std::move(text)), piece_(owned_) {}

  SplitText(SplitText&& other) noexcept
      : owned_(std::move(other.owned_)), piece_(other.piece_) {
    if (other.Owns()) {
      // The bytes moved (or, for a short string, were copied): point at ours.
      piece_ = StringPiece(owned_);
      other.owned_.clear();
      other.piece_ = StringPiece(other.owned_);
    }
  }
  SplitText(const SplitText& other)
      : owned_(other.owned_), piece_(other.piece_) {
    if (other.Owns()) piece_ = StringPiece(owned_);
  }
  SplitText& operator=(const SplitText&) = delete;
  SplitText& operator=(SplitText&&) = delete;

  StringPiece piece() const { return piece_; }

 private:
  bool Owns() const { return piece_.data() == owned_.data(); }

  std::string owned_;
  StringPiece piece_;
};

// Walks the pieces of a text lazily. Each piece is a view into the text.
template <typename Delimiter, typename Predicate>
class SplitIterator {
 public:
  typedef std::input_iterator_tag iterator_category;
  typedef StringPiece value_type;
  typedef std::ptrdiff_t difference_type;
  typedef const StringPiece* pointer;
  typedef const StringPiece& reference;

  // An iterator at the start of text; it holds no piece until advanced.
  SplitIterator(StringPiece text, const Delimiter& delimiter,
                const Predicate& predicate)
      : text_(text),
        position_(0),
        delimiter_(delimiter),
        predicate_(predicate),
        at_end_(false) {}

  // The end iterator.
  SplitIterator(const Delimiter& delimiter, const Predicate& predicate)
      : position_(0),
        delimiter_(delimiter),
        predicate_(predicate),
        at_end_(true) {}

  reference operator*() const { return current_; }
  pointer operator->() const { return &current_; }

  SplitIterator& operator++() {
    do {
      // Compares addresses: a text without data ends before any piece, an
      // empty text with data yields one empty piece first.
      if (current_.data() + current_.size() == text_.data() + text_.size()) {
        at_end_ = true;
        return *this;
      }
      const StringPiece found_delimiter = delimiter_.Find(text_, position_);
      STRINGS_SPLIT_ASSERT_(found_delimiter.data() != NULL,
                            "found_delimiter.data() != NULL");
      STRINGS_SPLIT_ASSERT_(
          text_.data() + position_ <= found_delimiter.data(),
          "text_.begin() + position_ <= found_delimiter.begin()");
      STRINGS_SPLIT_ASSERT_(found_delimiter.data() + found_delimiter.size() <=
                                text_.data() + text_.size(),
                            "found_delimiter.end() <= text_.end()");
      const char* start = text_.data() + position_;
      current_ =
          StringPiece(start, static_cast<int>(found_delimiter.data() - start));
      position_ += current_.size() + found_delimiter.size();
    } while (!predicate_(current_));
    return *this;
  }

  SplitIterator operator++(int) {
    SplitIterator old(*this);
    ++*this;
    return old;
  }

  bool at_end() const { return at_end_; }

  // Makes the iterator refer to the same offsets of another copy of its
  // text (used when the text a splitter owns moves).
  void Rebase(StringPiece text) {
    if (at_end_ || text.data() == text_.data()) return;
    if (current_.data() != nullptr) {
      current_ = StringPiece(text.data() + (current_.data() - text_.data()),
                             current_.size());
    }
    text_ = text;
  }

  friend bool operator==(const SplitIterator& a, const SplitIterator& b) {
    if (a.at_end_ || b.at_end_) return a.at_end_ && b.at_end_;
    return a.text_ == b.text_ && a.position_ == b.position_ &&
           a.current_ == b.current_;
  }
  friend bool operator!=(const SplitIterator& a, const SplitIterator& b) {
    return !(a == b);
  }

 private:
  StringPiece text_;
  int position_;
  Delimiter delimiter_;
  Predicate predicate_;
  bool at_end_;
  StringPiece current_;
};

// The range of pieces that strings::Split returns. It can be walked any
// number of times with the same result, and converts to a vector of strings,
// a vector of views or a pair of strings.
template <typename Delimiter, typename Predicate>
class Splitter {
 public:
  typedef SplitIterator<Delimiter, Predicate> Iterator;
  typedef Iterator iterator;
  typedef Iterator const_iterator;

  Splitter(SplitText text, const Delimiter& delimiter,
           const Predicate& predicate)
      : text_(std::move(text)),
        begin_(text_.piece(), delimiter, predicate),
        end_(delimiter, predicate) {
    ++begin_;
  }

  Splitter(const Splitter& other)
      : text_(other.text_), begin_(other.begin_), end_(other.end_) {
    begin_.Rebase(text_.piece());
  }
  Splitter(Splitter&& other) noexcept
      : text_(std::move(other.text_)),
        begin_(std::move(other.begin_)),
        end_(std::move(other.end_)) {
    begin_.Rebase(text_.piece());
  }
  Splitter& operator=(const Splitter&) = delete;
  Splitter& operator=(Splitter&&) = delete;

  Iterator begin() const { return begin_; }
  Iterator end() const { return end_; }

  operator std::vector<StringPiece>() const {  // NOLINT(runtime/explicit)
    std::vector<StringPiece> result;
    AppendPieces(&result);
    return result;
  }

  operator std::vector<std::string>() const {  // NOLINT(runtime/explicit)
    std::vector<StringPiece> pieces;
    AppendPieces(&pieces);
    std::vector<std::string> result(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      result[i].assign(pieces[i].data(), pieces[i].size());
    }
    return result;
  }

  // The first two pieces; an absent piece gives an empty string.
  operator std::pair<std::string, std::string>()  // NOLINT(runtime/explicit)
      const {
    std::pair<std::string, std::string> result;
    Iterator it = begin_;
    if (!it.at_end()) {
      result.first = it->ToString();
      ++it;
      if (!it.at_end()) result.second = it->ToString();
    }
    return result;
  }

 private:
  // Gathers pieces in a fixed block and appends them in bulk.
  void AppendPieces(std::vector<StringPiece>* out) const {
    static const int kBlock = 16;
    StringPiece block[kBlock];
    int n = 0;
    for (Iterator it = begin_; !it.at_end(); ++it) {
      block[n++] = *it;
      if (n == kBlock) {
        out->insert(out->end(), block, block + n);
        n = 0;
      }
    }
    out->insert(out->end(), block, block + n);
  }

  SplitText text_;
  Iterator begin_;
  Iterator end_;
};

// A delimiter given as text means a literal.
template <typename Delimiter, typename Literal>
using SelectDelimiter = typename std::conditional<
    std::is_convertible<Delimiter, StringPiece>::value, Literal,
    Delimiter>::type;

}  // namespace internal
}  // namespace strings

#endif  // STRINGS_SPLIT_INTERNAL_H_
