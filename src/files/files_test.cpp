/*
 * Checks how a DOS-style path finds its host file, and what opening, writing, probing, deleting
 * and renaming do when they succeed or fail. Many tests walk a table whose rows hold a name for
 * the report, the input and the outcome wanted. FailureOf turns a failure into its message, and an
 * empty string is wanted where a call must succeed, so one comparison covers both outcomes. Paths
 * are built from a temporary directory, often with backslashes and capitals that differ from the
 * names on disk. Tests that lower process limits or need refused access work through InChild,
 * which hands the result back as a string.
 */
#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles/file_helpers.h"
#include "testing/temp_dir.h"
#include "text/failure.h"
#include "text/line_reader.h"

namespace kavlor {
namespace {

using testing::TempDir;

TEST(HostPathTest, FindsEachPartRegardlessOfCase) {
  TempDir dir;
  fs::create_directories(dir.path() / "bbs" / "Logs");
  dir.Write("bbs/Logs/activity.log", "a");
  // These two names differ in case alone, which makes the choice visible. Asked for exactly,
  // mixed.txt is taken; MIXED.TXT matches both and gets Mixed.txt, since M (0x4D) sorts before m
  // (0x6D).
  dir.Write("bbs/Logs/Mixed.txt", "b");
  dir.Write("bbs/Logs/mixed.txt", "c");
  const std::string root = dir.path().string();
  // Results can mix found and given spellings: in \BBS\NONE\LOGS the first part becomes bbs, while
  // NONE and LOGS stay as written.
  static const struct {
    const char* name;
    std::string_view path, want;
  } cases[] = {
      {"upper-cased path", "\\BBS\\LOGS\\ACTIVITY.LOG", "/bbs/Logs/activity.log"},
      {"forward slashes", "/Bbs/logs/Activity.Log", "/bbs/Logs/activity.log"},
      {"exact spelling of the last part", "\\BBS\\LOGS\\mixed.txt", "/bbs/Logs/mixed.txt"},
      {"first match in byte order", "\\BBS\\LOGS\\MIXED.TXT", "/bbs/Logs/Mixed.txt"},
      {"missing file keeps its spelling", "\\BBS\\LOGS\\New.Txt", "/bbs/Logs/New.Txt"},
      {"below a missing part nothing is looked up", "\\BBS\\NONE\\LOGS", "/bbs/NONE/LOGS"},
      {"trailing separator", "\\BBS\\LOGS\\", "/bbs/Logs/"},
      {"dots stay", "\\BBS\\LOGS\\..\\LOGS", "/bbs/Logs/../Logs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostPath({}, root + std::string(c.path), PathUse::kOpen), root + std::string(c.want))
        << c.name;
  }
  EXPECT_EQ(FailureOf([] { HostPath({}, "A|B", PathUse::kOpen); }), msg::kBadFileName);
}

TEST(HostPathTest, DrivePrefixIsDropped) {
  TempDir dir;
  dir.Write("log.txt", "x");
  // The path reads C:, then the directory's absolute path, then \LOG.TXT, so both kinds of slash
  // meet in one path. The empty first argument gives C no place of its own, and the rest is looked
  // up from the host's root.
  EXPECT_EQ(HostPath({}, "C:" + dir.path().string() + "\\LOG.TXT", PathUse::kProbe),
            dir.File("log.txt"));
}

TEST(FilesTest, OpenFailures) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::string file = dir.Write("file.txt", "x");
  const std::string root = dir.path().string() + "\\";
  // The last three fields are the messages wanted from three ways to open one path. A missing file
  // fails for reading alone, since the other two calls create it.
  static const struct {
    const char* name;
    std::string_view path;
    std::string_view reading, writing, replacing;
  } cases[] = {
      {"missing file", "MISSING.TXT", msg::kFileNotFound, "", ""},
      {"missing directory", "NODIR\\X.TXT", msg::kPathNotFound, msg::kPathNotFound,
       msg::kPathNotFound},
      {"a file used as a directory", "FILE.TXT\\X", msg::kPathNotFound, msg::kPathNotFound,
       msg::kPathNotFound},
      {"a directory", "SUB", "Path/File access error (it is a directory)",
       "Path/File access error (it is a directory)", "Path/File access error (it is a directory)"},
      {"wildcard", "*.TXT", msg::kBadFileName, msg::kBadFileName, msg::kBadFileName},
      {"forbidden character", "A=B", msg::kBadFileName, msg::kBadFileName, msg::kBadFileName},
  };
  for (const auto& c : cases) {
    std::string path = root + std::string(c.path);
    // Reading must come first: for MISSING.TXT, Create then makes the file, and ReplacementFile
    // finds it already there.
    EXPECT_EQ(FailureOf([&] { InputFile::Open({}, path); }), c.reading) << c.name;
    EXPECT_EQ(FailureOf([&] { OutputFile::Create({}, path).Close(); }), c.writing) << c.name;
    EXPECT_EQ(FailureOf([&] { ReplacementFile::Begin({}, path).Commit(); }), c.replacing) << c.name;
    // Create has left this file behind in the first row. In the other rows there is nothing to
    // remove, and fs::remove just returns false.
    fs::remove(dir.path() / "MISSING.TXT");
  }
  // The loop puts root in front of every path, so an empty path has to be tried apart from the
  // table.
  EXPECT_EQ(FailureOf([] { InputFile::Open({}, ""); }), msg::kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([] { OutputFile::Create({}, ""); }), msg::kBadFileNameOrNumber);
  EXPECT_EQ(FailureOf([] { ReplacementFile::Begin({}, ""); }), msg::kBadFileNameOrNumber);
}

TEST(FilesTest, FailureNamesTheOperationAndThePathAsWritten) {
  TempDir dir;
  // The directory NONE is missing, not just the file, so that writing fails too; in an existing
  // directory it would create LOG.TXT. The wanted texts repeat this path with its backslashes, not
  // a host path.
  const std::string missing = dir.path().string() + "\\NONE\\LOG.TXT";
  static const struct {
    const char* name;
    std::function<void(const std::string&)> call;
    std::string want;
  } cases[] = {
      {"reading", [](const std::string& p) { InputFile::Open({}, p); },
       "opening " + missing + " for reading"},
      {"writing", [](const std::string& p) { OutputFile::Create({}, p); },
       "opening " + missing + " for writing"},
      {"deleting", [](const std::string& p) { DeleteFile({}, p); }, "deleting " + missing},
      {"renaming", [](const std::string& p) { RenameFile({}, p, "X"); },
       "renaming " + missing + " to X"},
  };
  for (const auto& c : cases) {
    try {
      c.call(missing);
      // Without this line a call that returned normally would skip the catch block with its
      // checks, and the case would pass.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.where(), c.want) << c.name;
      EXPECT_EQ(ended.status(), ExitStatus::kFailure) << c.name;
    }
  }
}

TEST(FilesTest, ReadingFollowsTheCaseBlindPath) {
  TempDir dir;
  fs::create_directory(dir.path() / "orlamo");
  dir.Write("orlamo/activity.log", "one\r\ntwo\r\n");
  InputFile file = InputFile::Open({}, dir.path().string() + "\\ORLAMO\\ACTIVITY.LOG");
  EXPECT_EQ(file.host_path(), dir.File("orlamo/activity.log"));
  // Each line is three letters and \r\n, so the file holds 10 bytes and the second line starts at
  // offset 5.
  EXPECT_EQ(file.Size(), 10u);
  char bytes[4] = {};
  EXPECT_EQ(file.ReadAt(5, bytes, 3), 3u);
  EXPECT_EQ(std::string_view(bytes, 3), "two");
  LineReader reader(file, 0, 4);
  EXPECT_EQ(reader.ReadLine(), "one") << "ReadAt must not move the reading position";
  EXPECT_EQ(reader.ReadLine(), "two");
  EXPECT_TRUE(reader.AtEndOfFile());
}

TEST(FilesTest, InputFileSeesAnotherWriterAppend) {
  TempDir dir;
  const std::string path = dir.Write("log.txt", "a\r\n");
  InputFile file = InputFile::Open({}, path);
  EXPECT_EQ(file.Size(), 3u);
  std::FILE* writer = std::fopen(path.c_str(), "ab");
  ASSERT_NE(writer, nullptr);
  std::fputs("b\r\n", writer);
  // Closing pushes the buffered bytes out to the file; before that the append might not be visible
  // to the other handle.
  std::fclose(writer);
  // Size has to ask about the file again: three bytes were there at Open, and the append makes it
  // six. A length remembered from Open would fail here.
  EXPECT_EQ(file.Size(), 6u);
  LineReader reader(file);
  EXPECT_EQ(reader.ReadLine(), "a");
  EXPECT_EQ(reader.ReadLine(), "b");
}

TEST(FilesTest, OutputFileWritesExactBytes) {
  TempDir dir;
  const std::string big(200000, '\xdb');
  static const struct {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"nothing", {}},
      {"text and a line", {"ab", "c\r\n"}},
      {"no translation", {"\n\r\x1a\0x"}},
      {"larger than the buffer", {"x", big, "y"}},
      {"many small pieces past the buffer", std::vector<std::string>(70000, "ab")},
  };
  for (const auto& c : cases) {
    // The old content is longer than anything written below (200002 bytes for the large row,
    // 140000 for the many small pieces), so an old tail left in place would show up in the
    // comparison.
    const std::string path = dir.Write("out.txt", std::string(300000, 'o'));
    std::string want;
    OutputFile out = OutputFile::Create({}, path);
    for (const std::string& piece : c.pieces) {
      out.Write(piece);
      want += piece;
    }
    out.Close();
    EXPECT_EQ(dir.Read("out.txt"), want) << c.name;
  }
}

TEST(FilesTest, OutputFileCreatesWithTheGivenSpelling) {
  TempDir dir;
  fs::create_directory(dir.path() / "bbs");
  dir.Write("bbs/old.txt", "old bytes");
  // No entry matches New.Txt in any case, so the name is created as given. OLD.TXT finds old.txt
  // and empties it, where an exact lookup would put a second file beside it.
  OutputFile::Create({}, dir.path().string() + "\\BBS\\New.Txt").Close();
  OutputFile::Create({}, dir.path().string() + "\\BBS\\OLD.TXT").Close();
  EXPECT_EQ(Listing(dir.path() / "bbs"), (std::vector<std::string>{"New.Txt", "old.txt"}));
  EXPECT_EQ(dir.Read("bbs/old.txt"), "");
}

TEST(FilesTest, OutputFileKeepsWhatWasWrittenWithoutClose) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  {
    OutputFile out = OutputFile::Create({}, path);
    WriteText(out, "ab");
    out.Flush();
    EXPECT_EQ(dir.Read("out.txt"), "ab") << "Flush writes the bytes out";
    WriteLine(out, "c");
    // Both objects are destroyed at the end of the block, moved first. The line must come out
    // exactly once, so the move has to hand over whatever is pending and leave the source with
    // nothing to write.
    OutputFile moved(std::move(out));
  }
  EXPECT_EQ(dir.Read("out.txt"), "abc\r\n");
}

TEST(FilesTest, FullDiskIsDiskFull) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  static const struct {
    const char* name;
    std::size_t bytes;
    bool close;
  } cases[] = {
      {"found on Close", 5000, true},
      {"found while writing", 300000, false},
  };
  for (const auto& c : cases) {
    std::string got = InChild([&] {
      // By default SIGXFSZ ends a process that writes past its file size limit. Once it is
      // ignored, the write fails with EFBIG instead, and that is the failure under test.
      signal(SIGXFSZ, SIG_IGN);
      // A file may now grow to 1000 bytes, so both 5000 and 300000 go past the limit. The hard
      // limit drops as well, and an ordinary process cannot raise it again, so this belongs in the
      // child.
      rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      OutputFile out = OutputFile::Create({}, path);
      for (std::size_t i = 0; i < c.bytes; i += 100) out.Write(std::string(100, 'x'));
      // Without this call the failure has to come out of Write itself, somewhere in the 3000
      // pieces of 100 bytes; otherwise the child returns "no failure".
      if (c.close) out.Close();
      return std::string("no failure");
    });
    EXPECT_EQ(got, std::string(msg::kDiskFull) + " (file too large)") << c.name;
  }
}

TEST(FilesTest, NoFreeHandleIsTooManyFiles) {
  TempDir dir;
  const std::string existing = dir.Write("in.txt", "x");
  std::string got = InChild([&] {
    // The sanitizer checks the first call through the file system with a pipe of its own.
    FileHasContent({}, existing);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    // Takes up the descriptors left under the limit and keeps them open on purpose, until open
    // gives -1. The low limit of 64 keeps the loop short.
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    // Both calls run while no descriptor is free. Their messages are joined with a comma because
    // the child hands back a single string.
    return FailureOf([&] { OutputFile::Create({}, dir.File("new.txt")); }) + "," +
           FailureOf([&] { InputFile::Open({}, existing); });
  });
  EXPECT_EQ(got, std::string(msg::kTooManyFiles) + "," + std::string(msg::kTooManyFiles));
}

TEST(FileHasContentTest, ProbesWithoutChangingAnything) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.Write("empty.txt", "");
  dir.Write("one.txt", "x");
  fs::create_symlink(dir.File("one.txt"), dir.File("link.txt"));
  // The target gone.txt is not created, so this link leads nowhere and has to count as a missing
  // file, not as a failure.
  fs::create_symlink(dir.File("gone.txt"), dir.File("dangling.txt"));
  const std::string root = dir.path().string() + "\\";
  static const struct {
    const char* name;
    std::string_view path;
    bool want;
    std::string_view failure;
  } cases[] = {
      {"missing file", "MISSING.TXT", false, ""},
      {"empty file", "EMPTY.TXT", false, ""},
      {"one byte", "ONE.TXT", true, ""},
      {"a directory", "SUB", false, ""},
      {"link to a file", "LINK.TXT", true, ""},
      {"dangling link", "DANGLING.TXT", false, ""},
      {"missing directory", "NODIR\\X.TXT", false, msg::kPathNotFound},
      {"a file used as a directory", "ONE.TXT\\X", false, msg::kPathNotFound},
      {"empty path", "", false, msg::kBadFileNameOrNumber},
      {"wildcard", "*.TXT", false, msg::kBadFileName},
  };
  // Taken once and compared after each probe, so a probe that adds, renames or removes an entry
  // fails at its own row.
  const std::vector<std::string> before = Listing(dir.path());
  for (const auto& c : cases) {
    // An empty path must stay empty; with root in front it would name the temporary directory.
    std::string path = c.path.empty() ? std::string() : root + std::string(c.path);
    bool got = false;
    EXPECT_EQ(FailureOf([&] { got = FileHasContent({}, path); }), c.failure) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(Listing(dir.path()), before) << c.name;
  }
  EXPECT_EQ(dir.Read("one.txt"), "x");
}

TEST(DeleteFileTest, RemovesOrFails) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::string root = dir.path().string() + "\\";
  // A star is accepted in a name to delete, and a missing directory gives kFileNotFound where
  // opening gives kPathNotFound. On POSIX systems unlink goes by the directory's permissions, not
  // the file's, so the refusal for ro.txt has to come from a look at the file itself.
  static const struct {
    const char* name;
    std::string_view file;  // created before the call, "" for none
    unsigned mode;
    std::string_view path;
    std::string_view failure;
  } cases[] = {
      {"a file, any case", "log.txt", 0644, "LOG.TXT", ""},
      {"a name with a star", "a*b", 0644, "A*B", ""},
      {"missing file", "", 0, "NONE.TXT", msg::kFileNotFound},
      {"missing directory", "", 0, "NODIR\\X.TXT", msg::kFileNotFound},
      {"read-only file", "ro.txt", 0444, "RO.TXT", msg::kPathFileAccessError},
      {"a directory", "", 0, "SUB", msg::kPathFileAccessError},
      {"bad name", "", 0, "A|B", msg::kBadFileName},
      {"empty path", "", 0, "", msg::kBadFileNameOrNumber},
  };
  for (const auto& c : cases) {
    std::string made;
    if (!c.file.empty()) {
      made = dir.Write(std::string(c.file), "x");
      fs::permissions(made, fs::perms(c.mode));
    }
    std::string path = c.path.empty() ? std::string() : root + std::string(c.path);
    EXPECT_EQ(FailureOf([&] { DeleteFile({}, path); }), c.failure) << c.name;
    if (!made.empty()) {
      // The file must be gone exactly when no failure is wanted: log.txt and a*b disappear, ro.txt
      // stays.
      EXPECT_EQ(fs::exists(made), !c.failure.empty()) << c.name;
    }
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
}

TEST(RenameFileTest, RenamesOrFails) {
  // An existing target is not replaced, and it is matched regardless of case: B.LOG runs into
  // b.log, and A.TMP cannot become a.tmp. The listing is one level deep, so after the move to
  // SUB\B it shows just sub.
  static const struct {
    const char* name;
    std::vector<std::string> files;  // created before the call, each holding its own name
    std::string_view from, to;
    std::string_view failure;
    std::vector<std::string> want;  // the directory's files afterwards
  } cases[] = {
      {"renamed", {"a.tmp"}, "A.TMP", "B.LOG", "", {"B.LOG"}},
      {"into a subdirectory", {"a.tmp", "sub/"}, "A.TMP", "SUB\\B", "", {"sub"}},
      {"target exists",
       {"a.tmp", "b.log"},
       "A.TMP",
       "B.LOG",
       msg::kFileAlreadyExists,
       {"a.tmp", "b.log"}},
      {"target exists in another case",
       {"a.tmp", "b.log"},
       "a.tmp",
       "B.LOG",
       msg::kFileAlreadyExists,
       {"a.tmp", "b.log"}},
      {"same file", {"a.tmp"}, "A.TMP", "a.tmp", msg::kFileAlreadyExists, {"a.tmp"}},
      {"source missing", {}, "A.TMP", "B.LOG", msg::kFileNotFound, {}},
      {"source directory missing", {}, "NODIR\\A.TMP", "B.LOG", msg::kPathNotFound, {}},
      {"target directory missing",
       {"a.tmp"},
       "A.TMP",
       "NODIR\\B.LOG",
       msg::kPathNotFound,
       {"a.tmp"}},
      {"wildcard in the target", {"a.tmp"}, "A.TMP", "*.LOG", msg::kBadFileName, {"a.tmp"}},
      {"wildcard in the source", {"a.tmp"}, "?.TMP", "B.LOG", msg::kBadFileName, {"a.tmp"}},
      {"empty target", {"a.tmp"}, "A.TMP", "", msg::kBadFileNameOrNumber, {"a.tmp"}},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh directory, because want is the complete listing and leftovers from an
    // earlier row would spoil it.
    TempDir dir;
    for (const std::string& file : c.files) {
      // A trailing slash marks a directory to create. Names in the table must not be empty, as
      // back() needs at least one character.
      if (file.back() == '/') {
        fs::create_directory(dir.path() / file);
      } else {
        dir.Write(file, file);
      }
    }
    const std::string root = dir.path().string() + "\\";
    std::string to = c.to.empty() ? std::string() : root + std::string(c.to);
    EXPECT_EQ(FailureOf([&] { RenameFile({}, root + std::string(c.from), to); }), c.failure)
        << c.name;
    EXPECT_EQ(Listing(dir.path()), c.want) << c.name;
    for (const std::string& file : c.files) {
      // Since each file holds its own name, a b.log overwritten by a.tmp would read "a.tmp" here.
      // Files that were renamed away are passed over.
      if (file.back() != '/' && fs::exists(dir.path() / file)) {
        EXPECT_EQ(dir.Read(file), file) << c.name;
      }
    }
  }
}

TEST(RenameFileTest, KeepsTheBytes) {
  TempDir dir;
  dir.Write("kav.tmp", "trimmed\r\n");
  // KAV.TMP is found as kav.tmp, while nothing matches ACTIVITY.LOG, so the new name keeps its
  // capitals.
  RenameFile({}, dir.File("KAV.TMP"), dir.File("ACTIVITY.LOG"));
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), "trimmed\r\n");
}

TEST(RenameFileTest, AcrossFileSystemsIsRenameAcrossDisks) {
  TempDir dir;
  const fs::path other = "/dev/shm";
  struct stat here, there;
  // A rename works within one file system, and differing st_dev values tell two of them apart.
  // When /dev/shm is missing, on the same device or not writable, the situation cannot be set up.
  if (stat(dir.path().c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev || access(other.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  const std::string from = dir.Write("a.tmp", "x");
  // The process number keeps two runs at the same time from using one name.
  const std::string to = (other / ("kavlor-rename-" + std::to_string(getpid()))).string();
  EXPECT_EQ(FailureOf([&] { RenameFile({}, from, to); }), msg::kRenameAcrossDisks);
  EXPECT_TRUE(fs::exists(from));
  EXPECT_FALSE(fs::exists(to));
  // Cleans up outside the temporary directory in case the rename went through after all.
  fs::remove(to);
}

// Permission bits stop an ordinary user only; as root these run in a child as "nobody".
TEST(PermissionTest, RefusedAccess) {
  // In the 0777 directory nothing stops a rename over the old file, so that refusal has to come
  // from the file's own mode. Mode 0600 lets the owner list a directory's names but not reach the
  // files in it.
  static const struct {
    const char* name;
    unsigned directory_mode, file_mode;
    std::function<void(const std::string& file, const std::string& directory)> call;
    std::string_view want;
  } cases[] = {
      {"reading an unreadable file", 0755, 0200, [](auto& f, auto&) { InputFile::Open({}, f); },
       msg::kPathFileAccessError},
      {"writing a read-only file", 0755, 0444, [](auto& f, auto&) { OutputFile::Create({}, f); },
       msg::kPathFileAccessError},
      {"replacing a read-only file", 0755, 0444,
       [](auto& f, auto&) { ReplacementFile::Begin({}, f); }, msg::kPathFileAccessError},
      {"replacing a read-only file in an open directory", 0777, 0444,
       [](auto& f, auto&) { ReplacementFile::Begin({}, f); }, msg::kPathFileAccessError},
      {"probing in a directory that cannot be entered", 0600, 0644,
       [](auto& f, auto&) { FileHasContent({}, f); }, msg::kPathFileAccessError},
      {"probing an unreadable file", 0755, 0200, [](auto& f, auto&) { FileHasContent({}, f); },
       msg::kPathFileAccessError},
      {"deleting in a closed directory", 0555, 0666, [](auto& f, auto&) { DeleteFile({}, f); },
       msg::kPathFileAccessError},
      {"renaming in a closed directory", 0555, 0666,
       [](auto& f, auto& d) { RenameFile({}, f, d + "\\NEW.TXT"); }, msg::kFileAlreadyExists},
      {"creating in a closed directory", 0555, 0666,
       [](auto&, auto& d) { OutputFile::Create({}, d + "\\NEW.TXT"); }, msg::kPathFileAccessError},
      {"a new bulletin in a closed directory", 0555, 0666,
       [](auto&, auto& d) { ReplacementFile::Begin({}, d + "\\NEW.TXT"); },
       msg::kPathFileAccessError},
  };
  for (const auto& c : cases) {
    OpenTempDir dir;
    const fs::path sub = dir.path() / "sub";
    fs::create_directory(sub);
    const std::string file = dir.Write("sub/file.txt", "old");
    // The file's mode is set before the directory's: under 0600 an ordinary user could no longer
    // reach the file to change it.
    fs::permissions(file, fs::perms(c.file_mode));
    fs::permissions(sub, fs::perms(c.directory_mode));
    std::string got = InChild([&] { return FailureOf([&] { c.call(file, sub.string()); }); }, true);
    // The system's reason follows the message of the BBS's tools.
    EXPECT_EQ(got, std::string(c.want) + " (permission denied)") << c.name;
    // The directory is opened up first, for the file is reached through it, and both are needed
    // for the checks that follow.
    fs::permissions(sub, fs::perms(0755));
    fs::permissions(file, fs::perms(0644));
    EXPECT_EQ(dir.Read("sub/file.txt"), "old") << c.name;
    EXPECT_EQ(Listing(sub), std::vector<std::string>{"file.txt"}) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
