// A tiny HTS voice file built in code for the tests: 2 states, mel-cepstra
// of 2 coefficients with 3 windows, multi-space log F0 with 3 windows, one
// global-variance model per stream. Its parts are plain fields, so a test
// can damage one of them before building the bytes. Also a small word-class
// file in festival's manner (pronouns such as "he" are content words, "new"
// and "that" are in "in", the homograph "a_n" is a determiner like "a").
#ifndef VOICEDATA_HTS_HTS_VOICE_TESTUTIL_H_
#define VOICEDATA_HTS_HTS_VOICE_TESTUTIL_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "voicedata/hts/hts_word_classes.h"

namespace voicedata {
namespace hts {
namespace testutil {

inline std::string Int32Bytes(int32_t value) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &value, 4);
  return out;
}

inline std::string FloatBytes(const std::vector<float>& values) {
  std::string out(4 * values.size(), '\0');
  if (!values.empty()) std::memcpy(&out[0], values.data(), out.size());
  return out;
}

// A PDF section: the counts of each tree, then the PDFs.
inline std::string PdfSection(
    const std::vector<std::vector<std::vector<float>>>& trees) {
  std::string out;
  for (const auto& tree : trees) {
    out += Int32Bytes(static_cast<int32_t>(tree.size()));
  }
  for (const auto& tree : trees) {
    for (const auto& pdf : tree) out += FloatBytes(pdf);
  }
  return out;
}

struct HtsFixture {
  std::string version = "1.0";
  std::string num_states = "2";
  std::string fullcontext_format = "HTS_TTS_ENG";
  // Durations: two PDFs of 2 means and 2 variances.
  std::vector<std::vector<float>> duration = {{3, 4, 1, 1}, {6, 8, 2, 2}};
  std::string duration_tree =
      "QS C-a { \"*-a+*\" }\n"
      "QS Seg_Fw<=1 { \"*@1_*\",\"*@x_*\" }\n"
      "QS Unused { \"*-b+*\" }\n"
      "\n"
      "{*}[2]\n"
      "{\n"
      "   0 C-a                 \"dur_s2_2\"     -1\n"
      "  -1 Seg_Fw<=1           \"dur_s2_2\"     \"dur_s2_1\"\n"
      "}\n";
  std::vector<std::string> windows = {"1 1.0\n", "3 -0.5 0.0 0.5\n",
                                      "3 1.0 -2.0 1.0\n"};
  // Mel-cepstra: 6 means and 6 variances per PDF; state 1 has two PDFs.
  std::vector<std::vector<std::vector<float>>> mcp = {
      {{1, 2, 3, 4, 5, 6, .1f, .1f, .1f, .1f, .1f, .1f},
       {-1, -2, -3, -4, -5, -6, .2f, .2f, .2f, .2f, .2f, .2f}},
      {{7, 8, 9, 10, 11, 12, .3f, .3f, .3f, .3f, .3f, .3f}}};
  std::string mcp_tree =
      "QS C-Syl_Stress==1 { \"*/B:1-*\" }\n"
      "\n"
      "{*}[2]\n"
      "{\n"
      "   0 C-Syl_Stress==1 \"mgc_s2_2\" \"mgc_s2_1\"\n"
      "}\n"
      "\n"
      "{*}[3]\n"
      "   \"mgc_s3_1\"\n";
  // Log F0: 3 means, 3 variances and the voiced weight per PDF.
  std::vector<std::vector<std::vector<float>>> lf0 = {
      {{4.8f, 0, 0, .01f, .01f, .01f, 0.9f}, {0, 0, 0, 1, 1, 1, 0.1f}},
      {{5.0f, 0, 0, .02f, .02f, .02f, 1.0f}}};
  std::string lf0_tree =
      "QS R-Word_GPOS==det { \"*/F:det_*\" }\n"
      "QS LL-pau { \"pau^*\" }\n"
      "\n"
      "{*}[2]\n"
      "{\n"
      "   0 R-Word_GPOS==det -1 \"lf0_s2_1\"\n"
      "  -1 LL-pau \"lf0_s2_1\" \"lf0_s2_2\"\n"
      "}\n"
      "\n"
      "{*}[3]\n"
      "   \"lf0_s3_1\"\n";
  std::vector<std::vector<float>> gv_mcp = {{0.5f, 0.25f, 2.0f, 4.0f}};
  std::string gv_mcp_tree = "{*}[2]\n   \"gv_mgc_1\"\n";
  std::vector<std::vector<float>> gv_lf0 = {{1.0f, 0.5f}, {2.0f, 0.25f}};
  std::string gv_lf0_tree =
      "QS Num-Words_in_Utterance<=4 { \"*+1-*\",\"*+2-*\",\"*+3-*\",\"*+4-*\" }"
      "\n\n{*}[2]\n{\n   0 Num-Words_in_Utterance<=4 \"gv_lf0_2\" "
      "\"gv_lf0_1\"\n}\n";
  // Header entries to replace (value) or drop (empty value) after the
  // positions have been computed.
  std::map<std::string, std::string> overrides;

  std::string Build() const {
    std::string data;
    std::map<std::string, std::string> positions;
    auto add = [&](const std::string& key, const std::string& bytes) {
      const size_t first = data.size();
      data += bytes;
      const std::string range =
          std::to_string(first) + "-" + std::to_string(data.size() - 1);
      std::string& entry = positions[key];
      entry += (entry.empty() ? "" : ",") + range;
    };
    add("DURATION_PDF", PdfSection({duration}));
    add("DURATION_TREE", duration_tree);
    for (const char* stream : {"MCP", "LF0"}) {
      for (const std::string& window : windows) {
        add(std::string("STREAM_WIN[") + stream + "]", window);
      }
    }
    add("STREAM_PDF[MCP]", PdfSection(mcp));
    add("STREAM_PDF[LF0]", PdfSection(lf0));
    add("STREAM_TREE[MCP]", mcp_tree);
    add("STREAM_TREE[LF0]", lf0_tree);
    add("GV_PDF[MCP]", PdfSection({gv_mcp}));
    add("GV_PDF[LF0]", PdfSection({gv_lf0}));
    add("GV_TREE[MCP]", gv_mcp_tree);
    add("GV_TREE[LF0]", gv_lf0_tree);

    std::vector<std::pair<std::string, std::string>> header = {
        {"[GLOBAL]", ""},
        {"HTS_VOICE_VERSION", version},
        {"SAMPLING_FREQUENCY", "16000"},
        {"FRAME_PERIOD", "80"},
        {"NUM_STATES", num_states},
        {"NUM_STREAMS", "2"},
        {"STREAM_TYPE", "MCP,LF0"},
        {"FULLCONTEXT_FORMAT", fullcontext_format},
        {"FULLCONTEXT_VERSION", "1.0"},
        {"COMMENT", ""},
        {"[STREAM]", ""},
        {"VECTOR_LENGTH[MCP]", "2"},
        {"VECTOR_LENGTH[LF0]", "1"},
        {"IS_MSD[MCP]", "0"},
        {"IS_MSD[LF0]", "1"},
        {"NUM_WINDOWS[MCP]", "3"},
        {"NUM_WINDOWS[LF0]", "3"},
        {"USE_GV[MCP]", "1"},
        {"USE_GV[LF0]", "1"},
        {"OPTION[MCP]", "ALPHA=0.42"},
        {"OPTION[LF0]", ""},
        {"[POSITION]", ""},
    };
    for (const auto& entry : positions) header.push_back(entry);
    std::string text;
    for (const auto& entry : header) {
      auto override_entry = overrides.find(entry.first);
      if (override_entry != overrides.end() && override_entry->second.empty()) {
        continue;
      }
      const std::string& value = override_entry == overrides.end()
                                     ? entry.second
                                     : override_entry->second;
      text += entry.first[0] == '[' ? entry.first + "\n"
                                    : entry.first + ":" + value + "\n";
    }
    return text + "[DATA]\n" + data;
  }
};

// A word-class file with a few words of every class.
inline std::string WordClassesText() {
  return "# word classes of a test\n"
         "a\tdet\na_n\tdet\nthe\tdet\n"
         "is\taux\nwas\taux\n"
         "and\tcc\n"
         "new\tin\nof\tin\nthat\tin\n"
         "can\tmd\n"
         "his\tpps\n"
         "to\tto\n"
         "what\twp\n";
}

// The classes of WordClassesText().
inline WordClasses TestWordClasses() {
  WordClasses classes;
  std::string error;
  ParseWordClasses(WordClassesText(), "test", &classes, &error);
  return classes;
}

}  // namespace testutil
}  // namespace hts
}  // namespace voicedata

#endif  // VOICEDATA_HTS_HTS_VOICE_TESTUTIL_H_
