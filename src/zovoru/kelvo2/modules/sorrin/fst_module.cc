#include "zovoru/kelvo2/modules/sorrin/fst_module.h"

#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/controller/tts_system.h"

namespace zovoru {
namespace kelvo {

FstModule::~FstModule() { delete grm_manager_; }

bool FstModule::LoadGrammar(ProjectFile* project, const std::string& name,
                            tts::GrmManager** grammar) {
  if (!project->Contains(name)) {
    KELVO_LOG_ERROR("Project must contain a definition for \"%s\"",
                    name.c_str());
    return false;
  }
  FileResourceFactory* factory = system_->file_factory();
  std::unique_ptr<tts::FileResource> file(
      factory != nullptr ? factory->NewFileResource() : nullptr);
  if (file == nullptr || !project->OpenResource(file.get(), name, false)) {
    KELVO_LOG_ERROR("Couldn't open \"%s\" from \"%s\"", name.c_str(),
                    file != nullptr ? file->path().c_str() : "");
    return false;
  }
  std::unique_ptr<tts::GrmManager> loaded(new tts::GrmManager);
  if (!loaded->LoadArchive(file.get())) {
    KELVO_LOG_ERROR("Error loading \"%s\" from \"%s\"", name.c_str(),
                    file->path().c_str());
    return false;
  }
  *grammar = loaded.release();
  return true;
}

bool FstModule::Init(ProjectFile* project, const std::string& name,
                     const std::string& fst_name) {
  tts::GrmManager* grammar = nullptr;
  if (!LoadGrammar(project, name, &grammar)) return false;
  delete grm_manager_;
  grm_manager_ = grammar;
  if (!grm_ops::HasRule(*grm_manager_, fst_name)) {
    KELVO_LOG_ERROR("Grammar must contain FST [%s]", fst_name.c_str());
    return false;
  }
  return true;
}

bool FstModule::HasRule(const std::string& name) const {
  return grm_ops::HasRule(*grm_manager_, name);
}

bool FstModule::CheckRequiredRule(const std::string& name) const {
  return grm_ops::CheckRequiredRule(*grm_manager_, name);
}

bool FstModule::CheckOptionalRule(const std::string& name) const {
  return grm_ops::CheckOptionalRule(*grm_manager_, name);
}

bool FstModule::RewriteBytes(const std::string& rule, const std::string& input,
                             const std::string& pdt_parens_rule,
                             std::string* output) const {
  return grm_ops::RewriteBytes(*grm_manager_, rule, input, pdt_parens_rule,
                               output);
}

bool FstModule::RewriteBytes(const std::string& rule, const std::string& input,
                             std::string* output) const {
  return grm_ops::RewriteBytes(*grm_manager_, rule, input, "", output);
}

bool FstModule::Rewrite(const std::string& rule,
                        const fst::Fst<fst::StdArc>& input,
                        fst::MutableFst<fst::StdArc>* output,
                        const std::string& pdt_parens_rule) const {
  return grm_ops::Rewrite(*grm_manager_, rule, input, output, pdt_parens_rule);
}

bool FstModule::FstToString(const fst::Fst<fst::StdArc>& input,
                            std::string* output) const {
  return grm_ops::FstToString(input, output);
}

std::string FstModule::MessageToString(
    const google::protobuf::Message& message) const {
  return grm_ops::MessageToString(message);
}

}  // namespace kelvo
}  // namespace zovoru
