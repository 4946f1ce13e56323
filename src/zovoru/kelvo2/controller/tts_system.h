// The Kelvo2 module chain: loads a voice's phonology, lexicon and modules
// from a Kelvo project file and runs the modules, in the listed order, over
// one Kelvo2 utterance at a time.
//
//   TTSSystem system(&file_factory, &other_factory);
//   if (!system.LoadFromFile("voice.project", "")) ...;  // logged
//   Utterance utterance;
//   utterance.AddText("Hello");
//   if (!system.Run(&utterance)) ...;
//
// The Kelvo2 utterance is the master copy; a pipeline utterance is kept
// beside it and the data is converted only when the kind of module changes
// from one step to the next. One caller at a time.
#ifndef ZOVORU_KELVO2_CONTROLLER_TTS_SYSTEM_H_
#define ZOVORU_KELVO2_CONTROLLER_TTS_SYSTEM_H_

#include <map>
#include <string>
#include <vector>

#include "google/protobuf/message.h"
#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/kelvo2/controller/file_resource_factory.h"
#include "zovoru/kelvo2/controller/tts_module.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace zovoru {
namespace kelvo {

class TTSSystem {
 public:
  // Neither factory is owned. The second one is only kept for the creator.
  TTSSystem(FileResourceFactory* file_factory,
            FileResourceFactory* second_factory);
  // With a lexicon (not owned) that `Load` keeps instead of the project's.
  TTSSystem(FileResourceFactory* file_factory,
            FileResourceFactory* second_factory, tts::Lexicon* lexicon);
  TTSSystem(const TTSSystem&) = delete;
  TTSSystem& operator=(const TTSSystem&) = delete;
  virtual ~TTSSystem();

  // Reads the project file at `path` through the file factory; a non-empty
  // `directory` becomes its base directory. Then Load.
  bool LoadFromFile(const std::string& path, const std::string& directory);
  // Phonology ("phonology"), lexicon ("lexicon", or an empty one) and the
  // modules named by "modules", each set up once.
  bool Load(ProjectFile* project);
  // Reads a binary message from the file a project entry names.
  bool LoadProto(ProjectFile* project, const char* name,
                 google::protobuf::Message* message);

  // Fills the user lexicon, then runs every listed module
  // ("sentence_boundary" is skipped); false at the first failure.
  bool Run(Utterance* utterance);
  // One module's Run on the Kelvo2 utterance; false for an unknown name.
  bool RunModule(const std::string& name, Utterance* utterance);
  // Null for an unknown name.
  TTSModule* GetModule(const std::string& name) const;

  const std::vector<std::string>& module_names() const { return module_names_; }
  tts::Lexicon* lexicon() const { return lexicon_; }
  tts::Phonology* phonology() { return &phonology_; }
  FileResourceFactory* file_factory() const { return file_factory_; }
  FileResourceFactory* second_factory() const { return second_factory_; }

  // Deletes an owned lexicon and every module and forgets both factories;
  // a cleared system cannot load again.
  void Clear();

  void set_debug_modules(const std::vector<std::string>& names) {
    debug_modules_ = names;
  }
  std::vector<std::string>* mutable_debug_modules() { return &debug_modules_; }
  void SetDebugOutput(bool tokens, bool words, bool syllables, bool phonemes);
  // The levels chosen by SetDebugOutput, as their whole-level texts.
  std::string UtteranceDebugString(const Utterance* utterance) const;

 private:
  std::vector<std::string> module_names_;
  std::map<std::string, TTSModule*> modules_;
  tts::Lexicon* lexicon_ = nullptr;
  bool owns_lexicon_ = false;
  tts::Phonology phonology_;
  FileResourceFactory* file_factory_;
  FileResourceFactory* second_factory_;
  std::vector<std::string> debug_modules_;
  bool dump_tokens_ = false;
  bool dump_words_ = false;
  bool dump_syllables_ = false;
  bool dump_phonemes_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_CONTROLLER_TTS_SYSTEM_H_
