// The names of what a folder holds, for tests that check what a program
// left behind.
#ifndef TEST_SUPPORT_FOLDER_NAMES_H_
#define TEST_SUPPORT_FOLDER_NAMES_H_

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// The names in `folder`, sorted ("." and ".." left out); none for a folder
// that cannot be read.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the partly written files (".partial-" in the name) anywhere
// under `root`: what a write that gave up may have left.
inline std::vector<std::string> PartialFiles(const std::string& root) {
  std::vector<std::string> partial;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find(".partial-") != std::string::npos) partial.push_back(name);
  }
  return partial;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_FOLDER_NAMES_H_
