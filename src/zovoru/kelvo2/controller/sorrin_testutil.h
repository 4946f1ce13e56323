// Fixtures of the Kelvo2 module chain's tests: voice files in the host's
// in-memory file table, a factory of in-memory file objects, and the tiny
// test phonology.
#ifndef ZOVORU_KELVO2_CONTROLLER_SORRIN_TESTUTIL_H_
#define ZOVORU_KELVO2_CONTROLLER_SORRIN_TESTUTIL_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/text_normalizer/core/lexicon_adapter.h"
#include "zovoru/kelvo2/controller/file_resource_factory.h"
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace sorrin_testing {

using MemoryFactory = FileResourceFactoryOf<tts::VeskMemoryFileResource>;

// A factory that has no file object to give.
class NullFactory : public FileResourceFactory {
 public:
  tts::FileResource* NewFileResource() override { return nullptr; }
};

// Files of the host's in-memory table for one test; the table is emptied
// again when the object goes.
class MemoryFiles {
 public:
  MemoryFiles() { tts::VeskMemoryFileResource::ClearForTesting(); }
  ~MemoryFiles() { tts::VeskMemoryFileResource::ClearForTesting(); }
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void Add(const std::string& path, const std::string& contents) {
    contents_.push_back(contents);
    paths_.push_back(path);
    ASSERT_TRUE(tts::VeskMemoryFileResource::AddFile(
        paths_.back().c_str(), contents_.back().data(),
        static_cast<int64>(contents_.back().size())));
  }

 private:
  // Deques: the table keeps pointers into the strings.
  std::deque<std::string> contents_;
  std::deque<std::string> paths_;
};

// A project file read from its tree-map text form.
inline void LoadProject(const std::string& text, ProjectFile* project) {
  tts::MemoryFileResourceImpl<tts::SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  ASSERT_TRUE(project->Load(&file)) << text;
}

// The binary phonology definitions of the tiny test language (en-US).
inline std::string PhonologyBytes() {
  return tts::testing_util::TinyDefinitions().SerializeAsString();
}

// A system lexicon for the modules: Kelvo lexicon entries in their text
// form (one per element) behind the lexicon adapter, with the vowels a, e
// and i.
class TestLexicon {
 public:
  explicit TestLexicon(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      EXPECT_TRUE(kelvo_.AddEntryFromText(entry)) << entry;
    }
    EXPECT_TRUE(TreeMap::StringToTreeMap(
        "phone_defs (); phone_defs.all_with_stress { \"a0\" \"a1\" \"a2\" "
        "\"e0\" \"e1\" \"i0\" \"i1\" }; phone_defs.vowel { \"a\" \"e\" "
        "\"i\" };",
        &params_));
    adapter_.reset(new LexiconAdapter(&kelvo_, &params_));
    EXPECT_TRUE(adapter_->Init(params_));
  }
  LexiconAdapter* get() { return adapter_.get(); }

 private:
  CombinedLexicon kelvo_;
  TreeMap params_;
  std::unique_ptr<LexiconAdapter> adapter_;
};

// The text form of a Kelvo lexicon entry with en-US pronunciations.
inline std::string Entry(const std::string& id, const std::string& spelling,
                         const std::vector<std::string>& prons) {
  std::string text = "id: \"" + id + "\" ";
  for (size_t i = 0; i < prons.size(); ++i) {
    text += "p { id: \"en-US." + std::to_string(i) + "\" v: \"" + prons[i] +
            "\" } ";
  }
  return text + "s { id: \"en.0\" v: \"" + spelling + "\" } c: \"\"";
}

// The token string a verbalizer hands its grammar for `token`.
inline std::string Serialized(const google::protobuf::Message& token) {
  fst::StdVectorFst serialized;
  tts::ProtobufSerializer serializer(token, &serialized, 0);
  serializer.Serialize();
  std::string text;
  EXPECT_TRUE(grm_ops::FstToString(serialized, &text));
  return text;
}

// A tiny Sorrin voice: its project file reads "hi 5" as a word and a
// cardinal, says the cardinal "five" and pronounces both from its Kelvo
// lexicon. The files live under `dir` (empty, or ending in '/').
constexpr char kTinyVoiceProject[] =
    "modules \"sentence_boundary tokenize_and_classify_sorrin  "
    "verbalize_sorrin pronounce phonology\";\n"
    "phonology \"phonology.pb\";\n"
    "tokenize_and_classify \"tokenize.far\";\n"
    "verbalize \"verbalize.far\";\n"
    "ActiveLexicon \"lexicon.txt\";\n"
    "DataParamsFile \"params.txt\";\n";

inline void AddTinyVoice(const std::string& dir, MemoryFiles* files) {
  using tts::grm_archive_testing::Concat;
  using tts::grm_archive_testing::Cross;
  using tts::grm_archive_testing::GrammarArchive;
  GrammarArchive tokenize;
  tokenize.Add("TOKENIZE_AND_CLASSIFY",
               Concat({Cross("hi", "tokens { name: \"hi\" } "), Cross(" ", ""),
                       Cross("5", "tokens { cardinal { integer: \"5\" } }")}));
  Token five;
  five.mutable_cardinal()->set_integer("5");
  GrammarArchive verbalize;
  verbalize.Add("ALL", Cross(Serialized(five), "five"));
  files->Add(dir + "phonology.pb", PhonologyBytes());
  files->Add(dir + "tokenize.far", tokenize.Bytes());
  files->Add(dir + "verbalize.far", verbalize.Bytes());
  files->Add(dir + "lexicon.txt",
             "header: \"CombinedLexicon\"\n"
             "w { id: \"hi\" p { id: \"en-US.0\" v: \"t i1\" } s { id: "
             "\"en.0\" v: \"hi\" } c: \"\" }\n"
             "w { id: \"five\" p { id: \"en-US.0\" v: \"s a1 n\" } p { id: "
             "\"en-GB.0\" v: \"s e1 n\" } s { id: \"en.0\" v: \"five\" } "
             "c: \"\" }\n"
             "w { id: \"sil\" p { id: \"en-US.0\" v: \"sil\" } s { id: "
             "\"en.0\" v: \"sil\" } c: \"\" }\n");
  files->Add(dir + "params.txt",
             "language \"en-US\";\n"
             "phone_defs ();\n"
             "phone_defs.all_with_stress { \"a0\" \"a1\" \"e0\" \"e1\" "
             "\"i0\" \"i1\" };\n"
             "phone_defs.vowel { \"a\" \"e\" \"i\" };\n");
}

}  // namespace sorrin_testing
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_CONTROLLER_SORRIN_TESTUTIL_H_
