#include "zovoru/tts/engine/base/regexp.h"

#include <re2/re2.h>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
namespace {

// RE2's automata may use at most this many bytes per compiled pattern
// (its compiled programs, and the caches its matches fill).
const int64 kMaxMem = 8 << 20;

RE2::Options CompileOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_posix_syntax(false);
  options.set_longest_match(true);
  options.set_log_errors(false);
  options.set_max_mem(kMaxMem);
  options.set_literal(false);
  options.set_never_nl(false);
  options.set_dot_nl(false);
  options.set_never_capture(false);
  options.set_case_sensitive(true);
  options.set_perl_classes(false);
  options.set_word_boundary(false);
  options.set_one_line(false);
  return options;
}

// The offset of the character after the one that starts at pos. A
// well-formed UTF-8 sequence is passed whole; a malformed one byte by byte.
size_t NextCharOffset(const std::string& text, size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  ++pos;
  for (int i = 1; i < length && pos < text.size(); ++i, ++pos) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) break;
  }
  return pos;
}

}  // namespace

RegExp::RegExp() : num_captures_(-1) {}

RegExp::~RegExp() = default;

void RegExp::Clear() {
  re_.reset();
  num_captures_ = -1;
}

bool RegExp::Compile(const std::string& pattern) {
  Clear();
  std::unique_ptr<RE2> re;
  // RE2's compiler loses what it made when an allocation throws (a load
  // past its bound): it runs unrefused, within its own cap of kMaxMem, and
  // its program is freed and the load refused after it if that passed the
  // load's bound.
  zovoru::RunWithoutRefusals(
      [&] {
        re.reset(new RE2(re2::StringPiece(pattern.data(), pattern.size()),
                         CompileOptions()));
      },
      [&] { re.reset(); });
  if (!re->ok()) {
    LOG(ERROR) << "Error in compiling regexp \"" << pattern
               << "\": " << re->error();
    return false;
  }
  num_captures_ = re->NumberOfCapturingGroups();
  re_ = std::move(re);
  return true;
}

bool RegExp::IsValid() const { return re_ != nullptr && re_->ok(); }

// RE2's matches fill caches of the pattern (within its cap) and lose what
// they made when an allocation throws, so none of theirs is refused.
bool RegExp::FullMatch(const std::string& text) const {
  if (!IsValid()) return false;
  zovoru::LoadRefusalsSuspended suspended;
  return RE2::FullMatchN(text, *re_, nullptr, 0);
}

bool RegExp::PartialMatch(const std::string& text) const {
  if (!IsValid()) return false;
  zovoru::LoadRefusalsSuspended suspended;
  return RE2::PartialMatchN(text, *re_, nullptr, 0);
}

bool RegExp::PartialMatch(const std::string& text, const std::string& pattern) {
  zovoru::LoadRefusalsSuspended suspended;
  RE2 re(pattern);
  if (!re.ok()) return false;
  return RE2::PartialMatchN(text, re, nullptr, 0);
}

int RegExp::FindAll(const std::string& text,
                    std::vector<RegExpMatch>* matches) const {
  if (!IsValid()) return 0;
  matches->clear();
  const int num_slots = num_captures_ + 1;
  std::vector<re2::StringPiece> slots(num_slots);
  const re2::StringPiece whole(text.data(), text.size());
  const size_t size = text.size();
  size_t pos = 0;
  RegExpMatch match;
  const auto next_match = [&] {
    zovoru::LoadRefusalsSuspended suspended;
    return re_->Match(whole, pos, size, RE2::UNANCHORED, slots.data(),
                      num_slots);
  };
  while (pos <= size && next_match()) {
    match.begin = static_cast<int>(slots[0].data() - text.data());
    match.length = static_cast<int>(slots[0].size());
    match.end = match.begin + match.length;
    match.text.assign(slots[0].data(), slots[0].size());
    match.num_groups = num_captures_;
    match.groups.clear();
    match.group_begins.clear();
    match.group_ends.clear();
    for (int i = 1; i < num_slots; ++i) {
      const re2::StringPiece& group = slots[i];
      if (group.data() == nullptr) {
        // The group took no part in this match.
        match.groups.emplace_back();
        match.group_begins.push_back(-1);
        match.group_ends.push_back(-1);
        continue;
      }
      const int begin = static_cast<int>(group.data() - text.data());
      match.groups.emplace_back(group.data(), group.size());
      match.group_begins.push_back(begin);
      match.group_ends.push_back(begin + static_cast<int>(group.size()));
    }
    matches->push_back(match);

    // The next search starts where this match ended. An empty match would
    // be found there again, so the search then moves on by one character.
    pos = match.end;
    if (match.length == 0) {
      if (pos >= size) break;
      pos = NextCharOffset(text, pos);
    }
  }
  return static_cast<int>(matches->size());
}

}  // namespace tts
}  // namespace zovoru
