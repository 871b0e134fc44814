#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavlor {

// Why a file system operation failed, in terms that hold on every host system.
enum class FsError : std::uint8_t {
  kNone,
  kNotFound,       // no file or directory of that name
  kNotADirectory,  // a part of the path is a file
  kIsADirectory,
  kAccessDenied,  // permission bits or the system refused
  kReadOnly,      // the file system takes no changes
  kLinkLoop,
  kBusy,  // the file of a running program
  kWouldBlock,
  kTooManyOpen,
  kNoSpace,   // the disk or the quota is full
  kTooLarge,  // past the largest file allowed
  kIo,
  kNameTooLong,
  kExists,
  kNotEmpty,
  kCrossDevice,
  kBadHandle,
  kUnsupported,  // the file or the system cannot do it
  kNoLocks,      // the file system has no locks to give (a network file system)
  kOther,
};

// How a file is opened; the flags combine.
enum OpenFlag : unsigned {
  kOpenRead = 1u << 0,
  kOpenWrite = 1u << 1,
  kOpenCreate = 1u << 2,
  kOpenExclusive = 1u << 3,  // with kOpenCreate: fails when the file exists
  kOpenTruncate = 1u << 4,
  kOpenAppend = 1u << 5,       // every write lands at the file's end
  kOpenNonBlocking = 1u << 6,  // a pipe or a device does not hold the open up
  kOpenNoFollow = 1u << 7,     // a symbolic link as the last part fails with kLinkLoop
};

// An open file of a FileSystem; what the number stands for is up to the file system.
struct FileHandle {
  std::intptr_t value = -1;
  // True when the handle stands for an open file.
  bool valid() const { return value >= 0; }
};

// What the file system knows of a file.
struct FileInfo {
  enum class Kind : std::uint8_t {
    kRegular,
    kDirectory,
    kLink,
    kPipe,
    kCharacterDevice,
    kBlockDevice,
    kSocket,
    kOther
  };
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;
  std::uint64_t device = 0;       // files of one device can be renamed into each other
  std::uint64_t file_id = 0;      // with device, tells one file from another
  std::uint32_t permissions = 0;  // the permission bits, as in 07777
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t links = 1;  // the names the file has
};

// Every operation Kavlor asks of the file system; paths are host paths.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens path with OpenFlag bits; a file it creates gets `permissions` (less the umask).
  virtual FsError Open(const std::string& path, unsigned flags, std::uint32_t permissions,
                       FileHandle& file) = 0;
  // Closes file; the handle is gone even when it fails.
  virtual FsError Close(FileHandle file) = 0;
  // Reads up to n bytes at the file position; `got` is 0 at the end.
  virtual FsError Read(FileHandle file, char* buffer, std::size_t n, std::size_t& got) = 0;
  // Reads up to n bytes at offset without moving the file position.
  virtual FsError ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t n,
                         std::size_t& got) = 0;
  // Writes up to n bytes at the file position (its end when appending); may write fewer.
  virtual FsError Write(FileHandle file, const char* data, std::size_t n, std::size_t& wrote) = 0;
  // Cuts or extends file to size bytes.
  virtual FsError Truncate(FileHandle file, std::uint64_t size) = 0;
  // Has the file's bytes reach the disk; a file that cannot be synced (a pipe) succeeds.
  virtual FsError Sync(FileHandle file) = 0;
  // Starts the disk writes of the size bytes just written before the file position; a hint.
  virtual void StartWriteback(FileHandle file, std::uint64_t size) = 0;
  // What is known of the open file.
  virtual FsError Stat(FileHandle file, FileInfo& info) = 0;
  // Gives file an owner and a group.
  virtual FsError SetOwner(FileHandle file, std::uint32_t owner, std::uint32_t group) = 0;
  // Sets file's permission bits.
  virtual FsError SetPermissions(FileHandle file, std::uint32_t permissions) = 0;
  // Tells in `held` whether another process holds file open for writing; kUnsupported where
  // the system cannot tell.
  virtual FsError HeldForWriting(FileHandle file, bool& held) = 0;
  // Takes a lease on file that proves no other process writes it. A read lease (on a handle
  // open for reading only) is granted only while no process holds the file open for writing,
  // readers being no matter; a write lease (on the one handle by which this process holds the
  // file) only while no other process has it open at all. While the lease lasts, another
  // process's open of the file for writing (for a write lease: any open) waits until it ends.
  // `taken` is false when some process stands in the way now; kUnsupported or kAccessDenied
  // where this system or this file gives no lease.
  virtual FsError TakeLease(FileHandle file, bool write, bool& taken) = 0;
  // Tells in `broken` whether another process has asked for the file since the lease was taken,
  // in a way the lease holds up, or the system ended the lease.
  virtual FsError LeaseBroken(FileHandle file, bool& broken) = 0;
  // Ends the lease on file; the processes it held up go on.
  virtual FsError EndLease(FileHandle file) = 0;
  // The processes that hold file open for writing, each as "PID (name)", as far as this
  // process may see them; empty where it can see none.
  virtual std::vector<std::string> Writers(FileHandle file) = 0;
  // Tries, without waiting, to take an exclusive lock on file (a directory too) that lasts
  // while it is open and is never handed to child processes; `taken` tells whether it did.
  virtual FsError TryLock(FileHandle file, bool& taken) = 0;
  // The process that holds a lock on file that TryLock could not take, and the name of its
  // program ("" when unknown); kUnsupported where the system cannot tell.
  virtual FsError LockHolder(FileHandle file, std::uint64_t& process, std::string& program) = 0;

  // What is known of path, of a symbolic link itself unless follow_links.
  virtual FsError Stat(const std::string& path, bool follow_links, FileInfo& info) = 0;
  // The path a symbolic link points to, as written in the link.
  virtual FsError ReadLink(const std::string& path, std::string& target) = 0;
  // Succeeds when this process may open path for writing.
  virtual FsError CheckWritable(const std::string& path) = 0;
  // The names in a directory, "." and ".." left out.
  virtual FsError List(const std::string& directory, std::vector<std::string>& names) = 0;
  // Gives the file `from` the name `to`, in one step; an existing `to` is replaced only when
  // `replace`, and otherwise fails with kExists.
  virtual FsError Rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Gives the file at `from` the further name `to`; kExists when `to` is taken.
  virtual FsError Link(const std::string& from, const std::string& to) = 0;
  // Removes the name path.
  virtual FsError Remove(const std::string& path) = 0;
  // Has the directory's entries (creations, renames, removals) reach the disk.
  virtual FsError SyncDirectory(const std::string& directory) = 0;
  // The user whose rights this process has.
  virtual std::uint32_t ProcessUser() = 0;
};

// The host's own file system.
FileSystem& HostFileSystem();
// The file system every file operation of Kavlor goes through: the host's unless overridden.
FileSystem& CurrentFileSystem();

// Puts another file system in the place of the current one while it is alive.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& file_system);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// Writes all of bytes to file; kNoSpace for a write that takes nothing.
FsError WriteAll(FileSystem& fs, FileHandle file, std::string_view bytes);

}  // namespace kavlor
