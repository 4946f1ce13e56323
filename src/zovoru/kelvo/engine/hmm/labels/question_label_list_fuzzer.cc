// Reads arbitrary bytes as question-set text, one question per line, writes
// the set back, reads that again and asks every question about every line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"

namespace {

// A final newline adds no empty line, but blank lines inside the text are kept: a, two newlines
// and b give a, an empty string and b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::kelvo::hmm::QuestionLabelList;
  // Each added question is compared with those already accepted, so the work grows faster than the
  // input; the cap bounds it.
  if (size > 4096) return 0;
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  const std::string input(reinterpret_cast<const char*>(data), size);
  QuestionLabelList list;
  const std::vector<std::string> lines = Lines(input);
  for (const std::string& line : lines) {
    // The keyword is cut off here because AddQuestion would make it part of the name.
    if (line.compare(0, 3, "QS ") == 0) {
      list.AddQuestion(line.substr(3));
    } else if (line.compare(0, 3, "// ") == 0) {
      list.EndSection(line.substr(3));
    } else {
      list.AddQuestion(line);
    }
  }
  list.CheckAnswers();
  std::string text;
  list.ToString(&text);
  QuestionLabelList again;
  for (const std::string& line : Lines(text)) {
    // Section headings and blank lines are passed over, since AddQuestion would turn them into
    // questions.
    if (line.compare(0, 3, "QS ") == 0) again.AddQuestion(line.substr(3));
  }
  // The limits allow at most 64 * 64 = 4096 answers, each on a line of 256 bytes or fewer.
  for (int i = 0; i < again.questions().size() && i < 64; ++i) {
    const auto* question =
        static_cast<const zovoru::kelvo::hmm::PattMatchQuestion*>(
            again.questions().Get(i));
    for (size_t j = 0; j < lines.size() && j < 64; ++j) {
      if (lines[j].size() <= 256) question->Answer(lines[j]);
    }
  }
  return 0;
}
