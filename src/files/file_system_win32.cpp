#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "files/host_files.h"

namespace kavlor {

namespace {

// Every open shares reading, writing and deletion, so that the BBS goes on using the log
// and a file Kavlor holds open can still be renamed over or removed.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a replacement waits for another program to close the file it replaces, and how
// often it tries meanwhile, in milliseconds.
constexpr ULONGLONG kReplaceWait = 1000;
constexpr DWORD kReplacePoll = 5;

// The rename by handle that replaces an open file, and its flags (Windows 10 1709 and later;
// older headers lack their names).
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// The portable kind of a system error code.
FsError ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FsError::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return FsError::kNotFound;
    case ERROR_DIRECTORY:
      return FsError::kNotADirectory;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FsError::kAccessDenied;
    case ERROR_WRITE_PROTECT:
      return FsError::kReadOnly;
    case ERROR_CANT_RESOLVE_FILENAME:
      return FsError::kLinkLoop;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FsError::kBusy;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FsError::kTooManyOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FsError::kNoSpace;
    case ERROR_FILE_TOO_LARGE:
      return FsError::kTooLarge;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
      return FsError::kIo;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME:
      return FsError::kNameTooLong;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FsError::kExists;
    case ERROR_DIR_NOT_EMPTY:
      return FsError::kNotEmpty;
    case ERROR_NOT_SAME_DEVICE:
      return FsError::kCrossDevice;
    case ERROR_INVALID_HANDLE:
      return FsError::kBadHandle;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return FsError::kUnsupported;
    default:
      return FsError::kOther;
  }
}

// The portable kind of the error that the last call left.
FsError LastError() { return ErrorOf(GetLastError()); }

// The UTF-16 form of a path's bytes: UTF-8, or code page 437 for bytes that are no UTF-8 (a
// name written in an INI file on the board).
std::wstring WideOf(const std::string& bytes) {
  if (bytes.empty()) return {};
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, 0);
  if (n == 0) {
    code_page = 437;
    flags = 0;
    n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                            0);
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      n);
  return wide;
}

// The UTF-8 form of a name the system gave.
std::string Utf8Of(const wchar_t* wide, int length) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

// The path as the system takes it: whole, with backslashes and the "\\?\" prefix, so that
// paths past 260 characters work too. A bare "C:" is the directory of a file in that root.
std::wstring SystemPath(const std::string& host) {
  std::wstring path = WideOf(host);
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.starts_with(L"\\\\?\\")) return path;
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// True when every name in a system path fits the 255 characters that a name may have.
bool NamesFit(const std::wstring& path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\') {
      if (i - start > 255) return false;
      start = i + 1;
    }
  }
  return true;
}

// What the system knows of an open file, in portable terms.
FsError InfoOf(HANDLE handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!GetFileInformationByHandle(handle, &data)) {
    // A pipe or a console has no such information; it is neither a file nor a directory.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      info = FileInfo{};
      info.permissions = 0666;
      return FsError::kNone;
    }
    return LastError();
  }
  info = FileInfo{};
  bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.kind = directory ? FileInfo::Kind::kDirectory : FileInfo::Kind::kRegular;
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.device = data.dwVolumeSerialNumber;
  info.file_id = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  // The read-only attribute stands for the missing write bits.
  bool read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.permissions = (directory ? 0777 : 0666) & (read_only ? 0555 : 0777);
  info.links = data.nNumberOfLinks;
  return FsError::kNone;
}

// An open file of this file system: the system's handle, and how and where it was opened so
// that it can be opened again under a new name. A file opened for appending is written only
// through a WriteGuard, so its handle here holds no write access.
struct OpenEntry {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;
  DWORD access = 0;
  bool append = false;
  bool locked = false;                  // opened again by TryLock, sharing only reading
  HANDLE lease = INVALID_HANDLE_VALUE;  // the open that keeps writers out, while leased
  bool lease_writes = false;            // the lease is the handle that appends, too
  bool lease_broken = false;            // the lease had to let go for a while
};

// Opens the lease of a file at path: an open that lets no one else write it, and that writes
// it itself when `write`.
HANDLE OpenLease(const std::wstring& path, bool write) {
  return CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Ends the lease of an open file, if it has one.
void EndLeaseOf(OpenEntry& entry) {
  if (entry.lease != INVALID_HANDLE_VALUE) CloseHandle(entry.lease);
  entry.lease = INVALID_HANDLE_VALUE;
  entry.lease_writes = false;
}

// A handle that writes a file while no other program may write it. Wine writes at a file's
// end in two steps (its size, then the bytes there), so two programs appending at once can
// write over each other's bytes; while Kavlor carries a line over into the log, a BBS node's
// open of it for writing waits a moment (it meets a sharing violation) instead.
class WriteGuard {
 public:
  explicit WriteGuard(const std::wstring& path) {
    ULONGLONG deadline = GetTickCount64() + kGuardWait;
    for (;;) {
      handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
          GetTickCount64() >= deadline) {
        break;
      }
      Sleep(1);
    }
    error_ = handle_ == INVALID_HANDLE_VALUE ? ErrorOf(GetLastError()) : FsError::kNone;
  }
  ~WriteGuard() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  HANDLE get() const { return handle_; }
  // kNone when the file is open for writing.
  FsError error() const { return error_; }

 private:
  // How long another program may hold the file open for writing, in milliseconds.
  static constexpr ULONGLONG kGuardWait = 5000;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FsError error_ = FsError::kNone;
};

// True when two system paths name one file: the system compares names regardless of case.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The path with its last name spelled as the existing file's, which the system found
// regardless of case.
std::wstring SpelledAsOnDisk(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  std::size_t slash = path.find_last_of(L'\\');
  return path.substr(0, slash + 1) + found.cFileName;
}

// A hidden name beside path, a second name for the old file while it is replaced.
std::wstring AsideName(const std::wstring& path) {
  static unsigned counter = 0;
  wchar_t unique[64];
  std::swprintf(unique, 64, L".kavlor-old-%lx-%x", GetCurrentProcessId(), counter++);
  std::size_t slash = path.find_last_of(L'\\');
  // Cut as the names beside a target are, so that the aside name fits for any file name.
  return path.substr(0, slash + 1) + L"." + path.substr(slash + 1, 200) + unique;
}

// The file system of a Windows host, through the Win32 API.
class Win32FileSystem : public FileSystem {
 public:
  FsError Open(const std::string& path, unsigned flags, std::uint32_t permissions,
               FileHandle& file) override {
    DWORD access = 0;
    if ((flags & kOpenRead) != 0) access |= GENERIC_READ;
    if ((flags & kOpenWrite) != 0) {
      access |= (flags & kOpenAppend) != 0 ? FILE_WRITE_ATTRIBUTES | SYNCHRONIZE : GENERIC_WRITE;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & kOpenCreate) != 0) {
      disposition = (flags & kOpenExclusive) != 0  ? CREATE_NEW
                    : (flags & kOpenTruncate) != 0 ? CREATE_ALWAYS
                                                   : OPEN_ALWAYS;
    } else if ((flags & kOpenTruncate) != 0) {
      disposition = TRUNCATE_EXISTING;
    }
    DWORD attributes = (permissions & 0222) == 0 && (flags & kOpenCreate) != 0
                           ? FILE_ATTRIBUTE_READONLY
                           : FILE_ATTRIBUTE_NORMAL;
    std::wstring system_path = SystemPath(path);
    if (!NamesFit(system_path)) return FsError::kNameTooLong;
    // Windows refuses to write a read-only file even to an administrator; Wine, run as root,
    // would not.
    if ((flags & kOpenWrite) != 0) {
      DWORD found = GetFileAttributesW(system_path.c_str());
      if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_READONLY) != 0 &&
          (found & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return FsError::kAccessDenied;
      }
    }
    HANDLE handle = CreateFileW(system_path.c_str(), access, kShareAll, nullptr, disposition,
                                attributes | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // A directory opened for writing is refused as on other systems.
      if (error == ERROR_ACCESS_DENIED && (flags & kOpenWrite) != 0) {
        DWORD found = GetFileAttributesW(system_path.c_str());
        if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          return FsError::kIsADirectory;
        }
      }
      return ErrorOf(error);
    }
    file.value = Store({handle, std::move(system_path), access, (flags & kOpenAppend) != 0});
    return FsError::kNone;
  }

  FsError Close(FileHandle file) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    EndLeaseOf(*entry);
    BOOL closed = CloseHandle(entry->handle);
    DWORD error = GetLastError();
    entries_[static_cast<std::size_t>(file.value)].reset();
    return closed ? FsError::kNone : ErrorOf(error);
  }

  FsError Read(FileHandle file, char* buffer, std::size_t n, std::size_t& got) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    DWORD read = 0;
    if (!ReadFile(entry->handle, buffer, Chunk(n), &read, nullptr)) {
      // The other end of a pipe went away: the end of the input.
      if (GetLastError() != ERROR_BROKEN_PIPE) return LastError();
    }
    got = read;
    return FsError::kNone;
  }

  FsError ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t n,
                 std::size_t& got) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    // A read at an offset moves the file position here, so the position is put back.
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(entry->handle, zero, &position, FILE_CURRENT)) return LastError();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    FsError error = FsError::kNone;
    if (!ReadFile(entry->handle, buffer, Chunk(n), &read, &at) &&
        GetLastError() != ERROR_HANDLE_EOF) {
      error = LastError();
    }
    SetFilePointerEx(entry->handle, position, nullptr, FILE_BEGIN);
    got = read;
    return error;
  }

  FsError Write(FileHandle file, const char* data, std::size_t n, std::size_t& wrote) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    DWORD put = 0;
    if (entry->append) {
      std::optional<WriteGuard> guard;
      if (!entry->lease_writes) guard.emplace(entry->path);
      if (guard && guard->error() != FsError::kNone) return guard->error();
      HANDLE handle = guard ? guard->get() : entry->lease;
      LARGE_INTEGER zero{};
      if (!SetFilePointerEx(handle, zero, nullptr, FILE_END) ||
          !WriteFile(handle, data, Chunk(n), &put, nullptr)) {
        return LastError();
      }
    } else if (!WriteFile(entry->handle, data, Chunk(n), &put, nullptr)) {
      return LastError();
    }
    wrote = put;
    return FsError::kNone;
  }

  FsError Truncate(FileHandle file, std::uint64_t size) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    HANDLE handle = entry->handle;
    std::optional<WriteGuard> guard;
    if (entry->append && entry->lease_writes) {
      handle = entry->lease;
    } else if (entry->append) {
      guard.emplace(entry->path);
      if (guard->error() != FsError::kNone) return guard->error();
      handle = guard->get();
    }
    return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? FsError::kNone
                                                                                   : LastError();
  }

  FsError Sync(FileHandle file) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    // Pipes, consoles and read-only handles have nothing to write out.
    if (GetFileType(entry->handle) != FILE_TYPE_DISK) return FsError::kNone;
    if (entry->append && entry->lease_writes) {
      return FlushFileBuffers(entry->lease) ? FsError::kNone : LastError();
    }
    if (entry->append) {
      WriteGuard guard(entry->path);
      if (guard.error() != FsError::kNone) return guard.error();
      return FlushFileBuffers(guard.get()) ? FsError::kNone : LastError();
    }
    if ((entry->access & GENERIC_WRITE) == 0) return FsError::kNone;
    return FlushFileBuffers(entry->handle) ? FsError::kNone : LastError();
  }

  void StartWriteback(FileHandle, std::uint64_t) override {}

  FsError Stat(FileHandle file, FileInfo& info) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    return InfoOf(entry->handle, info);
  }

  // Files have no owner and group here that Kavlor could keep.
  FsError SetOwner(FileHandle, std::uint32_t, std::uint32_t) override { return FsError::kNone; }

  FsError SetPermissions(FileHandle file, std::uint32_t permissions) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry->handle, FileBasicInfo, &basic, sizeof basic)) {
      return LastError();
    }
    DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if ((permissions & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return FsError::kNone;
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(entry->handle, FileBasicInfo, &basic, sizeof basic)
               ? FsError::kNone
               : LastError();
  }

  // An open that lets no one else write fails while another handle may write the file, so
  // it tells whether some program holds the file open for writing.
  FsError HeldForWriting(FileHandle file, bool& held) override {
    held = false;
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    HANDLE probe =
        CreateFileW(entry->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      return FsError::kNone;
    }
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      held = true;
      return FsError::kNone;
    }
    return ErrorOf(error);
  }

  // A read lease is an open that lets no one else write the file: it fails while another
  // handle may write it, and while it lasts a node's open for writing meets a sharing
  // violation, which nodes wait out. It is never broken, as no open gets past it.
  FsError TakeLease(FileHandle file, bool write, bool& taken) override {
    taken = false;
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    // A file that has no name any more can be opened by no one.
    if (entry->path.empty()) {
      taken = true;
      return FsError::kNone;
    }
    // A write lease is the one handle that appends to the file while it lasts.
    bool writes = write && entry->append;
    HANDLE lease = OpenLease(entry->path, writes);
    if (lease == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      return error == ERROR_SHARING_VIOLATION ? FsError::kNone : ErrorOf(error);
    }
    EndLeaseOf(*entry);
    entry->lease = lease;
    entry->lease_writes = writes;
    entry->lease_broken = false;
    taken = true;
    return FsError::kNone;
  }

  FsError LeaseBroken(FileHandle file, bool& broken) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    broken = entry->lease_broken;
    return FsError::kNone;
  }

  FsError EndLease(FileHandle file) override {
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    EndLeaseOf(*entry);
    return FsError::kNone;
  }

  std::vector<std::string> Writers(FileHandle) override { return {}; }

  // A file that is open with no sharing but reading can be opened by no one else for writing,
  // across every session of the system, and lets go when the process ends; a directory takes
  // no such lock.
  FsError TryLock(FileHandle file, bool& taken) override {
    taken = false;
    OpenEntry* entry = EntryOf(file);
    if (entry == nullptr) return FsError::kBadHandle;
    if (entry->locked) {
      taken = true;
      return FsError::kNone;
    }
    DWORD attributes = GetFileAttributesW(entry->path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FsError::kUnsupported;
    }
    // This process's own handle would stand in the way of the one that excludes others.
    CloseHandle(entry->handle);
    HANDLE locked = CreateFileW(entry->path.c_str(), entry->access, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (locked != INVALID_HANDLE_VALUE) {
      entry->handle = locked;
      entry->locked = true;
      taken = true;
      return FsError::kNone;
    }
    DWORD error = GetLastError();
    entry->handle = CreateFileW(entry->path.c_str(), entry->access, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return FsError::kNone;
    return ErrorOf(error);
  }

  // The system does not tell which process holds a file open.
  FsError LockHolder(FileHandle, std::uint64_t& process, std::string& program) override {
    process = 0;
    program.clear();
    return FsError::kUnsupported;
  }

  // Windows has no user numbers; every file counts as this process's own.
  std::uint32_t ProcessUser() override { return 0; }

  FsError Stat(const std::string& path, bool, FileInfo& info) override {
    std::wstring system_path = SystemPath(path);
    if (!NamesFit(system_path)) return FsError::kNameTooLong;
    // Only the attributes are asked for, so a file that another program holds open is found.
    HANDLE handle = CreateFileW(system_path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    FsError error = InfoOf(handle, info);
    CloseHandle(handle);
    return error;
  }

  // Symbolic links are followed by the system itself wherever a file is opened.
  FsError ReadLink(const std::string&, std::string&) override { return FsError::kUnsupported; }

  FsError CheckWritable(const std::string& path) override {
    std::wstring system_path = SystemPath(path);
    if (!NamesFit(system_path)) return FsError::kNameTooLong;
    DWORD attributes = GetFileAttributesW(system_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return FsError::kAccessDenied;
    }
    return FsError::kNone;
  }

  FsError List(const std::string& directory, std::vector<std::string>& names) override {
    WIN32_FIND_DATAW found{};
    std::wstring system_path = SystemPath(directory);
    if (!NamesFit(system_path)) return FsError::kNameTooLong;
    HANDLE search = FindFirstFileW((system_path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_FILE_NOT_FOUND ? FsError::kNone : LastError();
    }
    do {
      std::string name = Utf8Of(found.cFileName, -1);
      // The converted length counts the terminating NUL.
      if (!name.empty() && name.back() == '\0') name.pop_back();
      if (name != "." && name != "..") names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return FsError::kNone;
  }

  FsError Rename(const std::string& from, const std::string& to, bool replace) override {
    std::wstring system_from = SystemPath(from);
    std::wstring system_to = SystemPath(to);
    if (!NamesFit(system_from) || !NamesFit(system_to)) return FsError::kNameTooLong;
    DWORD target = GetFileAttributesW(system_to.c_str());
    bool replaces_file =
        replace && target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!replaces_file) {
      DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
      if (!MoveFileExW(system_from.c_str(), system_to.c_str(), flags)) return LastError();
      Moved(system_from, system_to, {});
      return FsError::kNone;
    }
    // An existing file keeps the spelling of its name.
    return ReplaceOver(system_from, SpelledAsOnDisk(system_to));
  }

  FsError Link(const std::string& from, const std::string& to) override {
    std::wstring system_from = SystemPath(from);
    std::wstring system_to = SystemPath(to);
    if (!NamesFit(system_from) || !NamesFit(system_to)) return FsError::kNameTooLong;
    return CreateHardLinkW(system_to.c_str(), system_from.c_str(), nullptr) ? FsError::kNone
                                                                            : LastError();
  }

  FsError Remove(const std::string& path) override {
    return DeleteFileW(SystemPath(path).c_str()) ? FsError::kNone : LastError();
  }

  // The system keeps a directory's entries itself; MoveFileExW waits for them to reach the disk.
  FsError SyncDirectory(const std::string&) override { return FsError::kNone; }

 private:
  // Puts the file `from` in the place of the file `to` in one step; the new file takes the old
  // one's attributes (hidden, archive and the like). As on other systems, a handle that Kavlor
  // holds on the old file goes on reading it afterwards. Where the system renames with POSIX
  // semantics (NTFS on Windows 10 and later), a program that holds the old file open without
  // delete sharing makes it fail with kBusy. Elsewhere no file that is open can be replaced:
  // Kavlor's own handles are closed for the step and opened again, the old file kept through
  // a second name meanwhile, and a file that another program holds open past kReplaceWait
  // gives kBusy.
  FsError ReplaceOver(const std::wstring& from, const std::wstring& to) {
    DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(from.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    // The BBS may hold the log for a moment to append a line; the replacement waits for it.
    ULONGLONG deadline = GetTickCount64() + kReplaceWait;
    FsError posix = RenameWithPosixSemantics(from, to);
    while (posix == FsError::kBusy && GetTickCount64() < deadline) {
      Sleep(kReplacePoll);
      posix = RenameWithPosixSemantics(from, to);
    }
    if (posix != FsError::kUnsupported) {
      if (posix == FsError::kNone) Moved(from, to, {});
      return posix;
    }
    while (HeldWithoutDeleteSharing(to)) {
      if (GetTickCount64() >= deadline) return FsError::kBusy;
      Sleep(kReplacePoll);
    }
    std::wstring aside;
    bool moved_aside = false;
    if (IsOpen(to)) {
      aside = AsideName(to);
      // Without a second name the old file would be gone with the handles on it.
      if (!CreateHardLinkW(aside.c_str(), to.c_str(), nullptr)) return LastError();
    } else if (HeldByAnother(to)) {
      // Another program reads the old file and shares its deletion: the old file goes on under
      // a second name, removed once that program lets go, and the new one takes its place.
      aside = AsideName(to);
      moved_aside = MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
      if (!moved_aside) aside.clear();
    }
    std::vector<std::size_t> closed = CloseAll(from);
    std::vector<std::size_t> closed_old = CloseAll(to);
    DWORD error = ERROR_SUCCESS;
    deadline = GetTickCount64() + kReplaceWait;
    for (;;) {
      if (MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ERROR_SUCCESS;
        break;
      }
      error = GetLastError();
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
          GetTickCount64() >= deadline) {
        break;
      }
      Sleep(kReplacePoll);
    }
    FsError result = ErrorOf(error);
    if (error == ERROR_ACCESS_DENIED && HeldByAnother(to)) result = FsError::kBusy;
    bool moved = error == ERROR_SUCCESS;
    if (FsError reopened = Reopen(closed, moved ? to : from); result == FsError::kNone) {
      result = reopened;
    }
    if (FsError reopened = Reopen(closed_old, moved ? aside : to); result == FsError::kNone) {
      result = reopened;
    }
    if (moved_aside && !moved) {
      // The old file gets its name back.
      MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    } else if (!aside.empty()) {
      // The old file goes once the last program that holds it lets go.
      DeleteFileW(aside.c_str());
    }
    if (moved) Moved(from, to, aside);
    return result;
  }

  // Renames as POSIX does, replacing an open file; kUnsupported where the system cannot.
  static FsError RenameWithPosixSemantics(const std::wstring& from, const std::wstring& to) {
    HANDLE file = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    std::size_t name_bytes = to.size() * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    to.copy(rename->FileName, to.size());
    BOOL renamed = SetFileInformationByHandle(file, kFileRenameInfoEx, rename,
                                              static_cast<DWORD>(buffer.size()));
    DWORD error = renamed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_FUNCTION) {
      return FsError::kUnsupported;
    }
    return ErrorOf(error);
  }

  // True when a program holds path open in a way that lets no one else have it alone.
  static bool HeldByAnother(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }

  // True when a program holds path open without letting it be removed or renamed.
  static bool HeldWithoutDeleteSharing(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }

  // True when this process holds path open.
  bool IsOpen(const std::wstring& path) const {
    for (const std::unique_ptr<OpenEntry>& entry : entries_) {
      if (entry && SamePath(entry->path, path)) return true;
    }
    return false;
  }

  // Closes this process's handles on path, for them to be opened again; gives their numbers.
  std::vector<std::size_t> CloseAll(const std::wstring& path) {
    std::vector<std::size_t> closed;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i] && SamePath(entries_[i]->path, path)) {
        CloseHandle(entries_[i]->handle);
        entries_[i]->handle = INVALID_HANDLE_VALUE;
        // No file that is open can be replaced here, so a lease lets go for the step; one
        // that appends is taken again at once after it.
        if (entries_[i]->lease != INVALID_HANDLE_VALUE) {
          bool writes = entries_[i]->lease_writes;
          EndLeaseOf(*entries_[i]);
          entries_[i]->lease_writes = writes;
          entries_[i]->lease_broken = true;
        }
        closed.push_back(i);
      }
    }
    return closed;
  }

  // Opens the closed handles again, at path, as they were opened before.
  FsError Reopen(const std::vector<std::size_t>& closed, const std::wstring& path) {
    FsError result = FsError::kNone;
    for (std::size_t i : closed) {
      OpenEntry& entry = *entries_[i];
      entry.handle = CreateFileW(path.c_str(), entry.access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (entry.handle == INVALID_HANDLE_VALUE && result == FsError::kNone) result = LastError();
      if (entry.lease_writes) {
        entry.lease = OpenLease(path, true);
        // A node that opened the file in the moment between keeps it; appends are guarded then.
        if (entry.lease == INVALID_HANDLE_VALUE) entry.lease_writes = false;
      }
    }
    return result;
  }

  // Has the handles carry their files' names after `from` became `to`: the handles of the old
  // `to` stand for a file that has no name any more (or only `aside`, soon removed).
  void Moved(const std::wstring& from, const std::wstring& to, const std::wstring& aside) {
    for (std::unique_ptr<OpenEntry>& entry : entries_) {
      if (!entry) continue;
      if (SamePath(entry->path, to) || (!aside.empty() && SamePath(entry->path, aside))) {
        entry->path.clear();
      } else if (SamePath(entry->path, from)) {
        entry->path = to;
      }
    }
  }

  // Keeps an open file and gives the number of its handle.
  std::intptr_t Store(OpenEntry entry) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i]) {
        entries_[i] = std::make_unique<OpenEntry>(std::move(entry));
        return static_cast<std::intptr_t>(i);
      }
    }
    entries_.push_back(std::make_unique<OpenEntry>(std::move(entry)));
    return static_cast<std::intptr_t>(entries_.size() - 1);
  }

  // The open file of a handle, or nullptr for a handle that is not open.
  OpenEntry* EntryOf(FileHandle file) {
    if (!file.valid() || static_cast<std::size_t>(file.value) >= entries_.size()) return nullptr;
    OpenEntry* entry = entries_[static_cast<std::size_t>(file.value)].get();
    return entry != nullptr && entry->handle != INVALID_HANDLE_VALUE ? entry : nullptr;
  }

  // The part of n that one system call takes.
  static DWORD Chunk(std::size_t n) { return n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n); }

  std::vector<std::unique_ptr<OpenEntry>> entries_;
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem host;
  return host;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

bool ProcessRunning(std::uint64_t process) {
  if (process == 0 || process > 0xFFFFFFFFull) return false;
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
}

}  // namespace kavlor
