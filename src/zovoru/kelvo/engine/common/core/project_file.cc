/*
 * Holds the named entries of a voice project and looks them up as plain texts, as paths or as
 * opened files. GetText is the common gate: it reports a missing or non-text entry and returns
 * null, which the callers turn into their own empty result. Texts are stored unresolved and joined
 * with the directory at each lookup, so a later SetDirectory also affects entries already loaded.
 */
#include "zovoru/kelvo/engine/common/core/project_file.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {

bool ProjectFile::Load(tts::FileResource* file) {
  // Cleared before the null test, so that loading a null file empties the project too.
  entries_.Clear();
  if (file == nullptr) return true;
  file->Rewind();
  return entries_.Read(file);
}

bool ProjectFile::Contains(const std::string& name) const {
  return entries_.Contains(name);
}

bool ProjectFile::HasDefinition(const std::string& name) const {
  if (Contains(name)) return true;
  KELVO_LOG(LogError, "Project file does not contain a definition for \"%s\"",
            name.c_str());
  return false;
}

const std::string* ProjectFile::GetText(const std::string& name) const {
  if (!HasDefinition(name)) return nullptr;
  const Val* value = entries_.Get(name);
  // The type is checked before AsString, since an entry may hold another kind of value, such as a
  // number.
  if (value->type != Val::STRING || value->payload.pointer == nullptr) {
    KELVO_LOG(LogError, "Project file entry \"%s\" is not a text",
              name.c_str());
    return nullptr;
  }
  return &value->AsString();
}

const char* ProjectFile::GetValue(const char* name) const {
  const std::string* text = GetText(name);
  return text == nullptr ? nullptr : text->c_str();
}

std::string ProjectFile::GetPath(const std::string& name) const {
  const std::string* text = GetText(name);
  return text == nullptr ? std::string() : ResolvePath(*text);
}

bool ProjectFile::OpenResource(tts::FileResource* file, const std::string& name,
                               bool flag) {
  // Contains is used first because it is silent: a missing entry then gives one warning here and
  // not the error GetText would log. GetText can still refuse an entry that is not a text.
  if (!Contains(name)) {
    KELVO_LOG(LogWarn, "Project file could not find the resource named \"%s\"",
              name.c_str());
    return false;
  }
  const std::string* text = GetText(name);
  if (text == nullptr) return false;
  if (file == nullptr) {
    KELVO_LOG(LogError, "No file resource to open \"%s\" with", name.c_str());
    return false;
  }
  return file->Open(ResolvePath(*text), 0, flag);
}

void ProjectFile::SetValue(const std::string& name, const std::string& value) {
  entries_.Set(name, new Val(Val::MakeString(value)));
}

void ProjectFile::Remove(const std::string& name) {
  if (!Contains(name)) {
    KELVO_LOG(LogError, "Can't delete nonexistent key %s from ProjectFile.",
              name.c_str());
    return;
  }
  entries_.Erase(name);
}

void ProjectFile::SetDirectory(const std::string& directory) {
  // An empty directory gets no '/', which would otherwise turn relative names into paths from the
  // root.
  directory_ = directory.empty() ? std::string() : directory + "/";
}

std::string ProjectFile::ResolvePath(const std::string& text) const {
  // The emptiness test guards text[0]. An empty text resolves to the bare directory prefix.
  if (!text.empty() && text[0] == '@') return text.substr(1);
  return directory_ + text;
}

}  // namespace kelvo
}  // namespace zovoru
