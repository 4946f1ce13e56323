/*
 * Exercises the local file systems on a real directory tree. The fixture gives each test its own
 * root folder with an opened persistent file system, and its helpers turn callback operations into
 * plain results through RunToCompletion. Tests act through FileSystem, FileRef and FileIO, then
 * look at the disk with the standard library or stat, so that the code under test does not vouch
 * for itself. A few settings outlast a test unless undone: the root folder, the forced delete
 * failure and the two pointers used by the abandoned-file callback.
 */
#include "tv/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tv/platform.h"
#include "tv/test_util.h"

namespace tv {
namespace {

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Owns one root folder per test, with the file system's directory and an `outside_` directory side
// by side in it. `outside_` is where an operation that escaped through a link would leave its
// traces.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Per process and test, so that copies of the tests may run at once.
    root_ = ::testing::TempDir() + "/tv_fs_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that was killed may have left a folder of the same name, as process ids are reused. It
    // has to go before Open, which would accept an existing directory with its old files.
    std::filesystem::remove_all(root_);
    Platform::Get()->set_file_system_root(root_);
    fs_ = FileSystem(0, TV_FILESYSTEMTYPE_LOCALPERSISTENT);
    // A failure here makes the test framework skip the test's body, so the tests may take `fs_` as
    // open.
    ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return fs_.Open(100000000, cb);
              }),
              TV_OK);
    fs_dir_ = root_ + "/persistent";
    outside_ = root_ + "/outside";
    // Works only after Open, which has made `root_` on the way to "persistent"; mkdir makes no
    // ancestors.
    mkdir(outside_.c_str(), 0700);
  }

  void TearDown() override {
    fs_ = FileSystem();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    std::filesystem::remove_all(root_, ignored);
  }

  // Puts a new FileIO into `*io` first, because an object can be opened only once. Whatever `*io`
  // held before is let go, which closes that file if no other copy shares it.
  int32_t OpenFile(FileIO* io, const char* path, int32_t flags) {
    *io = FileIO(0);
    FileRef ref(fs_, path);
    return RunToCompletion(
        [&](const CompletionCallback& cb) { return io->Open(ref, flags, cb); });
  }

  // Returns the open's error or the write's result, which is the number of bytes written, so
  // callers compare with the length and not with TV_OK. The file is closed on return, when the
  // only FileIO goes out of scope. It is opened without the exclusive flag and thus not held under
  // the lock that FileIO::Open describes.
  int32_t WriteFile(const char* path, const std::string& contents) {
    FileIO io;
    const int32_t opened =
        OpenFile(&io, path,
                 TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE |
                     TV_FILEOPENFLAG_TRUNCATE);
    if (opened != TV_OK) return opened;
    return RunToCompletion([&](const CompletionCallback& cb) {
      return io.Write(0, contents.data(), contents.size(), cb);
    });
  }

  int32_t MakeDirectory(const char* path, int32_t flags) {
    FileRef ref(fs_, path);
    return RunToCompletion([&](const CompletionCallback& cb) {
      return ref.MakeDirectory(flags, cb);
    });
  }

  std::string root_;
  std::string fs_dir_;
  std::string outside_;
  FileSystem fs_;
};

TEST_F(FileSystemTest, WritesQueriesReadsAndDeletes) {
  ASSERT_EQ(MakeDirectory("voices/en", TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS),
            TV_OK);
  // An existing directory counts as success unless the exclusive flag is given, as the next check
  // shows.
  EXPECT_EQ(MakeDirectory("voices/en", TV_MAKEDIRECTORYFLAG_NONE), TV_OK);
  EXPECT_EQ(MakeDirectory("voices/en", TV_MAKEDIRECTORYFLAG_EXCLUSIVE),
            TV_ERROR_FILEEXISTS);
  // The parent "other" is missing, and without the ancestors flag it is not made.
  EXPECT_EQ(MakeDirectory("other/deeper", TV_MAKEDIRECTORYFLAG_NONE),
            TV_ERROR_FILENOTFOUND);

  EXPECT_EQ(WriteFile("voices/en/a.cfg", "0123456789"), 10);
  EXPECT_EQ(ReadHostFile(fs_dir_ + "/voices/en/a.cfg"), "0123456789");

  FileIO io;
  ASSERT_EQ(OpenFile(&io, "voices/en/a.cfg", TV_FILEOPENFLAG_READ), TV_OK);
  TV_FileInfo info = {};
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Query(&info, cb);
            }),
            TV_OK);
  EXPECT_EQ(info.size, 10);
  EXPECT_EQ(info.type, TV_FILETYPE_REGULAR);
  EXPECT_EQ(info.system_type, TV_FILESYSTEMTYPE_LOCALPERSISTENT);
  char buffer[8];
  // The buffer takes 8 bytes, but only 10 - 6 = 4 remain from offset 6, so the read is short. A
  // read that starts at offset 10, the end, gives 0 and no error.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Read(6, buffer, sizeof(buffer), cb);
            }),
            4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Read(10, buffer, sizeof(buffer), cb);
            }),
            0);
  // The file was opened for reading only.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Write(0, "x", 1, cb);
            }),
            TV_ERROR_NOACCESS);

  FileRef ref(fs_, "voices/en/a.cfg");
  EXPECT_EQ(RunToCompletion(
                [&](const CompletionCallback& cb) { return ref.Delete(cb); }),
            TV_OK);
  FileIO gone;
  EXPECT_EQ(OpenFile(&gone, "voices/en/a.cfg", TV_FILEOPENFLAG_READ),
            TV_ERROR_FILENOTFOUND);
  // A FileRef names a path and not a particular file, so it stays usable after the delete and now
  // finds nothing there.
  EXPECT_EQ(RunToCompletion(
                [&](const CompletionCallback& cb) { return ref.Delete(cb); }),
            TV_ERROR_FILENOTFOUND);
  // A directory that is not empty stays.
  FileRef voices(fs_, "voices");
  // "voices" still holds the directory "en".
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return voices.Delete(cb);
            }),
            TV_ERROR_FAILED);
}

// What the owner of the files is told, and where it makes a file take the
// place of one it is asked about.
// A listing that finds the new file too asks of it again: it is then not
// abandoned.
std::set<std::string>* asked = nullptr;
// Global, like `asked`, because DeleteAbandonedFiles takes a plain function pointer without a
// context argument. The test sets both before the call, as the callback dereferences them
// unchecked.
const std::string* swap_folder = nullptr;

// Records each name it is asked about. At the first question about "part.swapped" it puts another
// file under that name and still answers true, so the deletion must notice by itself that the name
// no longer means the file it asked about. "part.kept" is refused; other names are approved.
bool AbandonedSwappingOne(const char* name, double) {
  const bool again = !asked->insert(name).second;
  if (std::string(name) == "part.swapped") {
    if (again) return false;
    // The temporary stream closes at the end of the statement, so the bytes are on their way
    // before the rename. The name "newer" lacks the prefix "part.", so a listing that meets it
    // passes it over.
    std::ofstream(*swap_folder + "/newer") << "newer";
    std::rename((*swap_folder + "/newer").c_str(),
                (*swap_folder + "/" + name).c_str());
  }
  return std::string(name) != "part.kept";
}

// The files of a folder whose names start with the prefix, that no FileIO
// holds as a file it made to write and that their owner calls abandoned
// are deleted; the one whose name names another file once the owner has
// been asked (a writer's new file put in its place meanwhile) is not.
TEST_F(FileSystemTest, DeletesOnlyAbandonedFilesThatNoWriterHolds) {
  ASSERT_EQ(MakeDirectory("cache", TV_MAKEDIRECTORYFLAG_NONE), TV_OK);
  const std::string folder = fs_dir_ + "/cache";
  std::set<std::string> told;
  asked = &told;
  swap_folder = &folder;
  // Made by an exclusive create, held open, and the same closed again.
  FileIO writing, written;
  const int32_t made = TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE |
                       TV_FILEOPENFLAG_EXCLUSIVE;
  ASSERT_EQ(OpenFile(&writing, "cache/part.writing", made), TV_OK);
  ASSERT_EQ(OpenFile(&written, "cache/part.written", made), TV_OK);
  // Drops the only reference to the file, which closes it and ends its lock. "part.writing" stays
  // open and locked through the deletion.
  written = FileIO();
  // Each file holds its own name, so the length of the name is the expected write result, and the
  // contents later show whether the file is still the first one.
  for (const char* name : {"part.swapped", "part.kept", "other"}) {
    ASSERT_EQ(WriteFile((std::string("cache/") + name).c_str(), name),
              static_cast<int32_t>(std::strlen(name)));
  }
  FileRef cache(fs_, "cache");
  // Only "part.written" goes. "part.writing" is locked, "part.swapped" is replaced during the
  // question, "part.kept" is refused and "other" lacks the prefix.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return cache.DeleteAbandonedFiles("part.", &AbandonedSwappingOne,
                                                cb);
            }),
            1);
  // "part.writing" is absent: a file that is held is passed over before its owner is asked.
  EXPECT_EQ(told, (std::set<std::string>{"part.kept", "part.swapped",
                                         "part.written"}));
  EXPECT_EQ(ReadHostFile(folder + "/part.swapped"), "newer");
  EXPECT_EQ(ReadHostFile(folder + "/part.kept"), "part.kept");
  EXPECT_EQ(ReadHostFile(folder + "/other"), "other");
  EXPECT_TRUE(std::filesystem::exists(folder + "/part.writing"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/part.written"));
  // The pointers refer to locals of this test and must not outlast them.
  asked = nullptr;
  swap_folder = nullptr;
}

TEST_F(FileSystemTest, MapsAWholeFileReadOnlyAndReleasesItsPages) {
  const int64_t page = sysconf(_SC_PAGESIZE);
  // Four full pages and 100 bytes take five pages of memory, the last one only partly filled.
  std::string contents(static_cast<size_t>(4 * page + 100), '\0');
  for (size_t i = 0; i < contents.size(); ++i) {
    // Neighbouring bytes differ, and since 13 is odd the pattern runs through all 256 values, so a
    // page that came back as zeros would be noticed.
    contents[i] = static_cast<char>(i * 13 + 1);
  }
  ASSERT_EQ(WriteFile("voice.bin", contents),
            static_cast<int32_t>(contents.size()));
  FileIO io;
  ASSERT_EQ(OpenFile(&io, "voice.bin", TV_FILEOPENFLAG_READ), TV_OK);
  std::unique_ptr<FileMapping> mapping;
  ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Map(&mapping, cb);
            }),
            TV_OK);
  ASSERT_NE(mapping, nullptr);
  // The mapping outlives the descriptor.
  io.Close();
  ASSERT_EQ(mapping->size(), static_cast<int64_t>(contents.size()));
  // The copy touches all five pages, which makes them resident for the measurement below.
  EXPECT_EQ(std::string(mapping->data(), mapping->size()), contents);
  MappingInfo info;
  // The path is normalised for the comparison because TempDir() may end in a slash, which leaves a
  // double one in `root_`.
  ASSERT_TRUE(FindMapping(mapping->data(), &info));
  EXPECT_EQ(info.path,
            std::filesystem::path(fs_dir_ + "/voice.bin").lexically_normal());
  EXPECT_GE(info.rss_kb, 4 * page / 1024);

  // Only whole pages inside the range are dropped; they read back the same.
  mapping->ReleasePages(page / 2, 2 * page);  // holds only the second page
  ASSERT_TRUE(FindMapping(mapping->data(), &info));
  // The range runs from 0.5 to 2.5 pages and covers only the second page wholly, so four of five
  // stay. With pages of 4096 bytes that is 16 kB of 20.
  EXPECT_EQ(info.rss_kb, 4 * page / 1024);
  // A range up to the end of the mapping also drops the last, partly filled page, hence the 0
  // below.
  mapping->ReleasePages(0, mapping->size());
  ASSERT_TRUE(FindMapping(mapping->data(), &info));
  EXPECT_EQ(info.rss_kb, 0);
  mapping->ReleasePages(-1, 10);  // outside: nothing happens
  mapping->ReleasePages(mapping->size(), 10);
  // Reading after the release fetches the bytes from the unchanged file again.
  EXPECT_EQ(std::string(mapping->data(), mapping->size()), contents);
}

TEST_F(FileSystemTest, RenameReplacesTheFileAndMappingsKeepTheirBytes) {
  ASSERT_EQ(MakeDirectory("voices", TV_MAKEDIRECTORYFLAG_NONE), TV_OK);
  // Old and new contents are both 9 bytes long, so only the bytes tell which file is seen.
  ASSERT_EQ(WriteFile("voices/a.bin", "old bytes"), 9);
  FileIO io;
  ASSERT_EQ(OpenFile(&io, "voices/a.bin", TV_FILEOPENFLAG_READ), TV_OK);
  std::unique_ptr<FileMapping> mapping;
  ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Map(&mapping, cb);
            }),
            TV_OK);
  ASSERT_EQ(WriteFile(".a.bin.new", "new bytes"), 9);
  const auto rename = [this](const char* from, const char* to) {
    FileRef source(fs_, from);
    FileRef target(fs_, to);
    return RunToCompletion([&](const CompletionCallback& cb) {
      return source.Rename(target, cb);
    });
  };
  // Into another directory, over the mapped file.
  EXPECT_EQ(rename(".a.bin.new", "voices/a.bin"), TV_OK);
  EXPECT_EQ(ReadHostFile(fs_dir_ + "/voices/a.bin"), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(fs_dir_ + "/.a.bin.new"));
  // The rename gave the name to another file; the mapping still refers to the replaced one.
  EXPECT_EQ(std::string(mapping->data(), mapping->size()), "old bytes");

  // The source is missing here; in the next check it is the target's directory. Both give the same
  // code.
  EXPECT_EQ(rename("missing", "voices/b.bin"), TV_ERROR_FILENOTFOUND);
  EXPECT_EQ(rename("voices/a.bin", "nowhere/a.bin"), TV_ERROR_FILENOTFOUND);
  ASSERT_EQ(MakeDirectory("voices/dir", TV_MAKEDIRECTORYFLAG_NONE), TV_OK);
  EXPECT_EQ(rename("voices/a.bin", "voices/dir"), TV_ERROR_NOTAFILE);
  FileSystem other(0, TV_FILESYSTEMTYPE_LOCALTEMPORARY);
  FileRef source(fs_, "voices/a.bin");
  FileRef elsewhere(other, "a.bin");
  // Source and target belong to different file systems, which is refused as a bad argument.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return source.Rename(elsewhere, cb);
            }),
            TV_ERROR_BADARGUMENT);
  // None of the failed renames moved or changed the source.
  EXPECT_EQ(ReadHostFile(fs_dir_ + "/voices/a.bin"), "new bytes");
}

TEST_F(FileSystemTest, DeletesCanBeMadeToFail) {
  ASSERT_EQ(WriteFile("a.bin", "a"), 1);
  FileRef ref(fs_, "a.bin");
  // The setting holds for the whole process, so it must be set back to TV_OK or deletes in later
  // tests would fail too.
  SetDeleteFailureForTesting(TV_ERROR_NOACCESS);
  EXPECT_EQ(RunToCompletion(
                [&](const CompletionCallback& cb) { return ref.Delete(cb); }),
            TV_ERROR_NOACCESS);
  EXPECT_EQ(ReadHostFile(fs_dir_ + "/a.bin"), "a");
  SetDeleteFailureForTesting(TV_OK);
  EXPECT_EQ(RunToCompletion(
                [&](const CompletionCallback& cb) { return ref.Delete(cb); }),
            TV_OK);
  EXPECT_FALSE(std::filesystem::exists(fs_dir_ + "/a.bin"));
}

TEST_F(FileSystemTest, MapRefusesWhatCannotBeMapped) {
  ASSERT_EQ(WriteFile("empty.bin", ""), 0);
  ASSERT_EQ(WriteFile("data.bin", "abc"), 3);
  struct Case {
    const char* name;
    const char* path;
    int32_t flags;  // 0: never opened
    bool close_first;
    int32_t result;
  } const kCases[] = {
      {"empty file", "empty.bin", TV_FILEOPENFLAG_READ, false, TV_ERROR_FAILED},
      {"opened for writing only", "data.bin", TV_FILEOPENFLAG_WRITE, false,
       TV_ERROR_NOACCESS},
      {"closed", "data.bin", TV_FILEOPENFLAG_READ, true, TV_ERROR_FAILED},
      {"not opened", "data.bin", 0, false, TV_ERROR_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made with an instance, so it is not null even when the case leaves it unopened. That is why
    // "not opened" expects TV_ERROR_FAILED, while the null FileIO after the loop gives
    // TV_ERROR_BADRESOURCE.
    FileIO io(0);
    if (c.flags != 0) {
      ASSERT_EQ(OpenFile(&io, c.path, c.flags), TV_OK);
    }
    if (c.close_first) io.Close();
    std::unique_ptr<FileMapping> mapping;
    EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return io.Map(&mapping, cb);
              }),
              c.result);
    EXPECT_EQ(mapping, nullptr);
  }
  // Both the object and the mapping pointer are null, and the result shows that the object is
  // checked first.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return FileIO().Map(nullptr, cb);
            }),
            TV_ERROR_BADRESOURCE);
  FileIO io;
  ASSERT_EQ(OpenFile(&io, "data.bin", TV_FILEOPENFLAG_READ), TV_OK);
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Map(nullptr, cb);
            }),
            TV_ERROR_BADARGUMENT);
}

TEST_F(FileSystemTest, KindsHaveTheirOwnDirectories) {
  FileSystem temporary(0, TV_FILESYSTEMTYPE_LOCALTEMPORARY);
  // Opened by hand, since the fixture opens only the persistent kind.
  ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return temporary.Open(0, cb);
            }),
            TV_OK);
  FileRef ref(temporary, "t.bin");
  FileIO io(0);
  ASSERT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Open(
                  ref, TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE, cb);
            }),
            TV_OK);
  struct stat st;
  EXPECT_EQ(stat((root_ + "/temporary/t.bin").c_str(), &st), 0);
  // The same name must not appear in the persistent directory.
  EXPECT_NE(stat((fs_dir_ + "/t.bin").c_str(), &st), 0);
  EXPECT_TRUE(FileSystem(0, TV_FILESYSTEMTYPE_INVALID).is_null());
}

TEST_F(FileSystemTest, PathsAreNormalisedAndConfined) {
  // The "." parts and the empty ones, from the double and the trailing slash, drop out, which
  // leaves "voices", "en" and "a.cfg".
  FileRef ref(fs_, "./voices//en/./a.cfg/");
  ASSERT_FALSE(ref.is_null());
  EXPECT_EQ(ref.GetPath().AsString(), "/voices/en/a.cfg");
  EXPECT_EQ(ref.GetName().AsString(), "a.cfg");
  EXPECT_EQ(ref.GetParent().GetPath().AsString(), "/voices/en");
  EXPECT_EQ(FileRef(fs_, "a").GetParent().GetPath().AsString(), "/");

  // Any ".." is refused, even in "voices/..", which would not leave the file system. Paths without
  // a component left, such as "" or "./", are refused too, so the root is reached through
  // GetParent and not by a path.
  for (const char* refused : {"../escape", "voices/../../escape", "voices/..",
                              "..", "/etc/passwd", "/", "", ".", "./"}) {
    SCOPED_TRACE(refused);
    FileRef bad(fs_, refused);
    EXPECT_TRUE(bad.is_null());
    EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return bad.MakeDirectory(TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS,
                                         cb);
              }),
              TV_ERROR_BADRESOURCE);
    FileIO io(0);
    EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
                return io.Open(
                    bad, TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE, cb);
              }),
              TV_ERROR_BADRESOURCE);
  }
  // Nothing was made outside the file system's directory.
  struct stat st;
  // "../escape", taken from the "persistent" directory, would land here.
  EXPECT_NE(stat((root_ + "/escape").c_str(), &st), 0);
}

TEST_F(FileSystemTest, SymbolicLinksAreNotFollowed) {
  // One link stands for a directory in the middle of a path, the other for the file at its end;
  // both must stop an operation.
  ASSERT_EQ(symlink(outside_.c_str(), (fs_dir_ + "/linkdir").c_str()), 0);
  { std::ofstream(outside_ + "/secret.txt") << "secret"; }
  ASSERT_EQ(symlink((outside_ + "/secret.txt").c_str(),
                    (fs_dir_ + "/link.txt").c_str()),
            0);

  FileIO io;
  EXPECT_EQ(OpenFile(&io, "linkdir/secret.txt", TV_FILEOPENFLAG_READ),
            TV_ERROR_NOACCESS);
  EXPECT_EQ(OpenFile(&io, "link.txt", TV_FILEOPENFLAG_READ), TV_ERROR_NOACCESS);
  // WriteFile truncates on open, so following the link would have emptied the target even before
  // the write.
  EXPECT_EQ(WriteFile("link.txt", "overwritten"), TV_ERROR_NOACCESS);
  EXPECT_EQ(WriteFile("linkdir/new.txt", "planted"), TV_ERROR_NOACCESS);
  EXPECT_EQ(MakeDirectory("linkdir/sub", TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS),
            TV_ERROR_NOACCESS);

  // The error codes alone would not show a side effect, so the target directory is checked as
  // well.
  EXPECT_EQ(ReadHostFile(outside_ + "/secret.txt"), "secret");
  struct stat st;
  EXPECT_NE(stat((outside_ + "/new.txt").c_str(), &st), 0);
  EXPECT_NE(stat((outside_ + "/sub").c_str(), &st), 0);
}

TEST_F(FileSystemTest, UnopenedFileSystemAndBadArgumentsFail) {
  FileSystem unopened(0, TV_FILESYSTEMTYPE_LOCALTEMPORARY);
  FileRef ref(unopened, "a.txt");
  FileIO io(0);
  // Calls Open directly because the helper OpenFile resolves paths in the opened `fs_`.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return io.Open(ref, TV_FILEOPENFLAG_READ, cb);
            }),
            TV_ERROR_FAILED);

  FileIO writer;
  EXPECT_EQ(OpenFile(&writer, "b.txt", TV_FILEOPENFLAG_CREATE),
            TV_ERROR_BADARGUMENT);  // neither read nor write
  // OpenFile puts a fresh object into `writer`, so the refused attempt above does not count as its
  // one open.
  ASSERT_EQ(OpenFile(&writer, "b.txt",
                     TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE),
            TV_OK);
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return writer.Write(-1, "x", 1, cb);
            }),
            TV_ERROR_BADARGUMENT);
  // A second open of the same object fails.
  FileRef again(fs_, "b.txt");
  // Goes round OpenFile, which would replace the object and so hide the second open.
  EXPECT_EQ(RunToCompletion([&](const CompletionCallback& cb) {
              return writer.Open(again, TV_FILEOPENFLAG_READ, cb);
            }),
            TV_ERROR_FAILED);
  // A directory is not a file.
  ASSERT_EQ(MakeDirectory("dir", TV_MAKEDIRECTORYFLAG_NONE), TV_OK);
  FileIO dir;
  EXPECT_EQ(OpenFile(&dir, "dir", TV_FILEOPENFLAG_READ), TV_ERROR_NOTAFILE);
}

}  // namespace
}  // namespace tv
