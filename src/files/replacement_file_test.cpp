/*
 * Checks that a bulletin is replaced as a whole or not at all. Each test goes through Begin, which
 * resolves the path and prepares a temporary file or an in-place write, then Write, then Commit,
 * which makes the new text the bulletin. Tests of links, permissions and limits work on real
 * temporary directories, some in a child process, while failing steps and power cuts come from a
 * fake file system. Besides the content, many tests compare the directory's whole listing, since a
 * leftover temporary file would show up there. The empty resolver passed to Begin has no drives
 * and no pins.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#endif

#include <string>
#include <vector>

#include "doubles/fake_file_system.h"
#include "doubles/file_helpers.h"
#include "files/file_system.h"
#include "files/files.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::FakeFileSystem;
using testing::TempDir;

// The path asks for BULL.TXT in capitals. An old bull.txt is found regardless of letter case and
// keeps its name, while a new file takes the spelling given.
TEST(ReplacementFileTest, CreatesAndReplaces) {
  static const struct {
    const char* name;
    const char* old;  // nullptr: no old file
    std::string content;
  } cases[] = {
      {"new file", nullptr, "@X1Fnew\r\n"},
      {"longer old file", "a much longer old bulletin\r\n", "short"},
      {"empty content", "old", ""},
      {"larger than the write buffer", "old", std::string(300000, '\xdb')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.old != nullptr) dir.Write("bull.txt", c.old);
    ReplacementFile out = ReplacementFile::Begin({}, dir.path().string() + "\\BULL.TXT");
    WriteText(out, c.content);
    out.Commit();
    const std::string name = c.old != nullptr ? "bull.txt" : "BULL.TXT";
    EXPECT_EQ(dir.Read(name), c.content) << c.name;
    // One exact name rules out both a leftover temporary file and a second bulletin in the other
    // letter case.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{name}) << c.name;
  }
}

// Commit puts a new file under the old name instead of writing into the old file, so a handle
// opened earlier still reads the old bytes.
TEST(ReplacementFileTest, AReaderKeepsTheOldBulletinWhole) {
  TempDir dir;
  const std::string path = dir.Write("bull.txt", "old bulletin");
  InputFile reader = InputFile::Open({}, path);
  ReplacementFile out = ReplacementFile::Begin({}, path);
  WriteText(out, "new");
  EXPECT_EQ(dir.Read("bull.txt"), "old bulletin") << "nothing changes before Commit";
  out.Commit();
  std::string seen(64, '\0');
  seen.resize(reader.ReadAt(0, seen.data(), seen.size()));
  EXPECT_EQ(seen, "old bulletin");
  EXPECT_EQ(dir.Read("bull.txt"), "new");
}

#ifndef _WIN32
// Permission bits, owners, symbolic links and named pipes are POSIX; a Windows bulletin keeps
// its attributes instead (WindowsPathsTest.ABulletinKeepsItsAttributes).
TEST(ReplacementFileTest, KeepsPermissionBits) {
  // The temporary file starts at 0600, so that mode alone would pass even if the old bits were not
  // copied; the other three would not. Setting the bits explicitly also keeps the umask out of it:
  // 0664 stays 0664 under a umask of 022.
  static const unsigned modes[] = {0600, 0640, 0664, 0604};
  for (unsigned mode : modes) {
    TempDir dir;
    const std::string path = dir.Write("bull.txt", "old");
    fs::permissions(path, fs::perms(mode));
    ReplacementFile out = ReplacementFile::Begin({}, path);
    WriteText(out, "new");
    out.Commit();
    EXPECT_EQ(Mode(path), mode) << std::oct << mode;
    EXPECT_EQ(dir.Read("bull.txt"), "new") << std::oct << mode;
  }
}

// The replacement is a new file and would belong to root, who runs this test, if Begin did not
// hand it to the old file's owner and group.
TEST(ReplacementFileTest, KeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  TempDir dir;
  const std::string path = dir.Write("bull.txt", "old");
  // Owner and group must both differ from root's 0, or the checks below would pass without any
  // change of owner.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ReplacementFile out = ReplacementFile::Begin({}, path);
  WriteText(out, "new");
  out.Commit();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// Begin follows the link first, so the temporary file and the rename both happen in "real". A
// rename onto the link's own path would put a plain file in its place and leave the linked
// bulletin old.
TEST(ReplacementFileTest, ReplacesThroughASymbolicLink) {
  static const struct {
    const char* name;
    bool relative;
    bool target_exists;
  } cases[] = {
      {"absolute link", false, true},
      {"relative link into another directory", true, true},
      {"link to a file not yet written", true, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory(dir.path() / "shown");
    if (c.target_exists) dir.Write("real/bull.txt", "old");
    // A relative target counts from the directory that holds the link: "../real/bull.txt" in
    // "shown" leads to "real/bull.txt", whatever the current directory is.
    fs::create_symlink(c.relative ? fs::path("../real/bull.txt") : dir.path() / "real" / "bull.txt",
                       dir.path() / "shown" / "bull.txt");
    ReplacementFile out = ReplacementFile::Begin({}, dir.path().string() + "\\SHOWN\\BULL.TXT");
    WriteText(out, "new");
    out.Commit();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "shown" / "bull.txt")) << c.name;
    EXPECT_EQ(dir.Read("real/bull.txt"), "new") << c.name;
    EXPECT_EQ(Listing(dir.path() / "real"), std::vector<std::string>{"bull.txt"}) << c.name;
    EXPECT_EQ(Listing(dir.path() / "shown"), std::vector<std::string>{"bull.txt"}) << c.name;
  }
}

// A pipe without a reader would hold the open up for ever, so a pipe takes no bulletin.
TEST(ReplacementFileTest, APipeIsRefusedAndStaysAPipe) {
  TempDir dir;
  const std::string path = dir.File("bull.pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // The refusal comes from the look at the file's kind, before anything is opened or created, so
  // the pipe is still alone in its directory. The message names the path as the caller gave it.
  EXPECT_EQ(FailureOf([&] { ReplacementFile::Begin({}, path); }),
            path + " is a named pipe; a bulletin is written only to a file or a character device");
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"bull.pipe"});
}

// A device gets no temporary file: Write gathers the text and Commit sends it through the handle
// Begin opened. The cut to the new length is left out, as it applies to regular files only.
TEST(ReplacementFileTest, ACharacterDeviceIsWrittenToAndStaysADevice) {
  ReplacementFile out = ReplacementFile::Begin({}, "/dev/null");
  WriteText(out, "new");
  out.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
#endif

TEST(ReplacementFileTest, WithoutCommitNothingChanges) {
  TempDir dir;
  const std::string path = dir.Write("bull.txt", "old");
  {
    ReplacementFile out = ReplacementFile::Begin({}, path);
    WriteText(out, std::string(100000, 'n'));
    std::vector<std::string> during = Listing(dir.path());
    // The old bulletin and the temporary file, which exists from Begin on.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].front(), '.') << "the temporary file is hidden beside the bulletin";
    // The move hands over the temporary file and marks the source as committed, so its destructor
    // does nothing. At the end of the block `moved` is destroyed without a Commit and removes the
    // file.
    ReplacementFile moved(std::move(out));
  }
  EXPECT_EQ(dir.Read("bull.txt"), "old");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"bull.txt"});
}

#ifndef _WIN32
// Resource limits and closed directories take a child process as another user (fork); on
// Windows DiskFullTest fills a small drive.
TEST(ReplacementFileTest, FullDiskLeavesTheOldBulletinWhole) {
  // 5000 bytes stay in the write buffer until Commit flushes it; 300000 overflow it, so a Write
  // call fails first. Either way the destructor must clear away the temporary file.
  static const struct {
    const char* name;
    std::size_t bytes;
  } cases[] = {
      {"found on Commit", 5000},
      {"found while writing", 300000},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string old(800, 'o');
    const std::string path = dir.Write("bull.txt", old);
    std::string got = InChild([&] {
      // By default this signal ends a process that writes past its file size limit. Ignored, it
      // lets the write fail with an error that the code can report.
      signal(SIGXFSZ, SIG_IGN);
      // The limit of 1000 bytes lies above the old bulletin's 800 and below both new sizes. It
      // holds for the whole process and cannot be raised again without privilege, hence the child.
      rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      ReplacementFile out = ReplacementFile::Begin({}, path);
      for (std::size_t i = 0; i < c.bytes; i += 100) out.Write(std::string(100, 'n'));
      out.Commit();
      return std::string("no failure");
    });
    EXPECT_EQ(got, std::string(msg::kDiskFull) + " (file too large)") << c.name;
    EXPECT_EQ(dir.Read("bull.txt"), old) << c.name;
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"bull.txt"}) << c.name;
  }
}

// As root this runs in a child as "nobody", whom the closed directory stops.
TEST(ReplacementFileTest, ClosedDirectoryWritesTheBulletinInPlace) {
  OpenTempDir dir;
  const fs::path sub = dir.path() / "sub";
  fs::create_directory(sub);
  const std::string path = dir.Write("sub/bull.txt", "an old and longer bulletin");
  // The two modes together lead to the in-place branch: 0666 lets another user write the bulletin
  // itself, and 0555 lets that user search the directory but create no temporary file in it.
  fs::permissions(path, fs::perms(0666));
  fs::permissions(sub, fs::perms(0555));
  std::string got = InChild(
      [&] {
        ReplacementFile out = ReplacementFile::Begin({}, dir.path().string() + "\\SUB\\BULL.TXT");
        WriteText(out, "new");
        out.Commit();
        return std::string("ok");
      },
      true);
  EXPECT_EQ(got, "ok");
  // Removing a file takes write permission on its directory, so that is given back before the test
  // ends.
  fs::permissions(sub, fs::perms(0755));
  // The new text has 3 bytes and the old one 26, so an exact match also shows that the old tail
  // was cut off.
  EXPECT_EQ(dir.Read("sub/bull.txt"), "new");
  EXPECT_EQ(Listing(sub), std::vector<std::string>{"bull.txt"});
}
#endif

// A step of the file system that fails alone: the run says so, the bulletin is the old one or
// (once renamed) the new one, and no temporary file stays. A file system that cannot flush a
// directory at all has still done the rename: that is no failure.
TEST(ReplacementFileTest, AFailingStepIsReportedAndLeavesNoTemporaryFile) {
  // `operation` is the name under which the fake file system announces a step, and `replaced`
  // tells on which side of the rename that step lies. "chmod" fails inside Begin, before any text
  // is written; "syncdir" comes when the new bulletin already has its name. An empty message means
  // that no failure is expected.
  static const struct {
    const char* name;
    std::string_view operation;
    FsError error;
    bool replaced;
    std::string_view message;
  } cases[] = {
      {"permission bits cannot be set", "chmod", FsError::kIo, false, msg::kDeviceIoError},
      {"permission bits refused", "chmod", FsError::kAccessDenied, false,
       "Path/File access error (permission denied)"},
      {"directory flush after the rename fails", "syncdir", FsError::kIo, true,
       msg::kDeviceIoError},
      {"directory flush the file system cannot do", "syncdir", FsError::kUnsupported, true, ""},
  };
  const std::string old = "@X0Fold bulletin\r\n";
  const std::string bulletin = "@X1Fnew\r\n";
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddDirectory("/BBS");
    fs.AddFile("/BBS/BULL.TXT", old);
    // Each call of the chosen operation fails and all others go through, so the clean-up itself
    // can still remove the temporary file.
    fs.InjectFaults([&](std::string_view operation, const std::string&) {
      return operation == c.operation ? c.error : FsError::kNone;
    });
    ScopedFileSystem scope(fs);
    std::string failure = FailureOf([&] {
      ReplacementFile out = ReplacementFile::Begin({}, "\\BBS\\BULL.TXT");
      WriteText(out, bulletin);
      out.Commit();
    });
    EXPECT_EQ(failure, c.message) << c.name;
    EXPECT_EQ(fs.Content("/BBS/BULL.TXT"), c.replaced ? bulletin : old) << c.name;
    EXPECT_EQ(fs.Names("/BBS"), std::vector<std::string>{"BULL.TXT"}) << c.name;
  }
}

// The power is cut after each step of writing a bulletin in turn; the disk then holds the old
// bulletin or the new one, and once Commit returned, the new one. That holds too where the
// directory takes no new file and the bulletin is written over in place.
TEST(ReplacementFileTest, APowerCutAtAnyStepLeavesTheOldOrTheNewBulletin) {
  // `last_sync` is the step that makes the result last. After a rename that is the directory,
  // which holds the new name; written in place, no name changes and the file itself comes last.
  static const struct {
    const char* name;
    std::string content;
    bool directory_closed;
    const char* last_sync;
  } cases[] = {
      {"small bulletin", "@X1Fnew\r\n", false, "dir /BBS"},
      {"larger than the write buffer", std::string(200000, '\xdb'), false, "dir /BBS"},
      {"written in place", "@X1Fnew\r\n", true, "file /BBS/BULL.TXT"},
      {"written in place, larger than the write buffer", std::string(200000, '\xdb'), true,
       "file /BBS/BULL.TXT"},
  };
  const std::string old = "@X0Fold bulletin\r\n";
  for (const auto& c : cases) {
    // The dry run and the runs with a cut share this function and `fresh`, so that step numbers
    // counted in the one fit the others.
    auto write = [&](FakeFileSystem& fs) {
      ScopedFileSystem scope(fs);
      ReplacementFile out = ReplacementFile::Begin({}, "\\BBS\\BULL.TXT");
      WriteText(out, c.content);
      out.Commit();
    };
    auto fresh = [&](FakeFileSystem& fs) {
      fs.AddDirectory("/BBS");
      fs.AddFile("/BBS/BULL.TXT", old);
      if (c.directory_closed) {
        // Refusing each open but the bulletin's own acts as a closed directory: the temporary file
        // cannot be created, and Begin falls back to the bulletin itself.
        fs.InjectFaults([](std::string_view operation, const std::string& path) {
          return operation == "open" && path != "/BBS/BULL.TXT" ? FsError::kAccessDenied
                                                                : FsError::kNone;
        });
      }
    };
    // A run without a cut counts the steps, which gives the range of cuts to try below.
    FakeFileSystem dry;
    fresh(dry);
    write(dry);
    const std::uint64_t steps = dry.operations();
    ASSERT_FALSE(dry.syncs().empty()) << c.name;
    EXPECT_EQ(dry.syncs().back(), c.last_sync) << c.name << ": the bulletin is synced last";
    EXPECT_EQ(dry.Names("/BBS"), std::vector<std::string>{"BULL.TXT"}) << c.name;
    // Both ends belong to the range: 0 cuts the power before the first step, and `steps` lets the
    // whole write finish, the one case in which no failure may be reported.
    for (std::uint64_t cut = 0; cut <= steps; ++cut) {
      FakeFileSystem fs;
      fresh(fs);
      fs.CutPowerAfter(cut);
      std::string failure = FailureOf([&] { write(fs); });
      // The content is read after this call, so that it is what the disk kept and not merely what
      // was written.
      fs.LosePower();
      std::optional<std::string> after = fs.Content("/BBS/BULL.TXT");
      const std::string step = std::string(c.name) + ", power cut after step " +
                               std::to_string(cut) + " of " + std::to_string(steps);
      if (c.directory_closed) {
        // A cut while the opened bulletin is looked at reads as an access fault.
        EXPECT_EQ(failure.empty(), cut == steps) << step << ": " << failure;
      } else {
        EXPECT_EQ(failure, cut < steps ? msg::kDeviceIoError : "") << step;
      }
      if (cut < steps) {
        // A missing bulletin equals neither text, so losing the file altogether fails here too.
        EXPECT_TRUE(after == old || after == c.content)
            << step << ": " << (after ? std::to_string(after->size()) + " bytes" : "no bulletin");
      } else {
        EXPECT_EQ(after, c.content) << step;
      }
    }
  }
}

}  // namespace
}  // namespace kavlor
