// Helpers of the tests that drive the page programs: a file's bytes, the
// MD5 sums that "addDataFile" registers and the programs built beside the
// test binary.
#ifndef TEST_SUPPORT_PAGE_TESTUTIL_H_
#define TEST_SUPPORT_PAGE_TESTUTIL_H_

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The whole file, or "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
inline std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  char text[2 * EVP_MAX_MD_SIZE + 1] = "";
  for (unsigned int k = 0; k < length; ++k) {
    snprintf(text + 2 * k, 3, "%02x", digest[k]);
  }
  return text;
}

// The program `name` in the directory of the running test binary (the
// build puts the programs there), or `name` itself when that cannot be
// found.
inline std::string ProgramBesideTest(const std::string& name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return name;
  const std::string path(self, n);
  return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_PAGE_TESTUTIL_H_
