// The names of what a folder holds, for tests that check what a program
// left behind.
#ifndef TEST_SUPPORT_FOLDER_NAMES_H_
#define TEST_SUPPORT_FOLDER_NAMES_H_

#include <dirent.h>

#include <algorithm>
#include <string>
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

}  // namespace test_support

#endif  // TEST_SUPPORT_FOLDER_NAMES_H_
