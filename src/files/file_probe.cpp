/*
 * Foretells whether a file could be read, written or newly made, and answers with the message the
 * failure would earn. Each probe first turns the DOS path into a host path, then questions the
 * current file system and has errors worded by FaultMessage. The answer describes the moment of
 * the call, so the real operation can still fail later.
 */
#include "files/file_probe.h"

#include "files/file_fault.h"
#include "files/file_system.h"
#include "files/host_files.h"
#include "files/path_resolver.h"
#include "text/failure.h"

namespace kavlor {

namespace {

// The host path of path, or the failure message of a path that is no valid file name.
bool HostPathOf(const PathResolver& paths, std::string_view path, std::string& host,
                std::string& fault) {
  // Resolve reports a bad path by throwing RunEnded; catching it here turns what would end the run
  // into an answer.
  try {
    host = Resolve(paths, path, PathUse::kOpen, {});
    return true;
  } catch (const RunEnded& end) {
    fault = end.message();
    return false;
  }
}

// What would stop a file from being made in the directory host.
std::string DirectoryFault(const std::string& directory) {
  FileSystem& fs = CurrentFileSystem();
  FileInfo info;
  if (FsError error = fs.Stat(directory, true, info); error != FsError::kNone) {
    // The made-up name "x" turns the directory into the path of a file inside it; nothing is
    // created.
    return std::string(FaultMessage(FileOp::kOpenForWriting, error, directory + "/x"));
  }
  if (info.kind != FileInfo::Kind::kDirectory) return std::string(msg::kPathNotFound);
  FsError error = fs.CheckWritable(directory);
  return error == FsError::kNone ? std::string()
                                 : std::string(FaultMessage(FileOp::kOpenForWriting, error));
}

}  // namespace

std::string ReadFault(const PathResolver& paths, std::string_view path) {
  std::string host, fault;
  if (!HostPathOf(paths, path, host, fault)) return fault;
  FileSystem& fs = CurrentFileSystem();
  FileHandle file;
  // Without kOpenNonBlocking, opening a pipe that has no writer would hang the probe.
  if (FsError error = fs.Open(host, kOpenRead | kOpenNonBlocking, 0, file);
      error != FsError::kNone) {
    return std::string(FaultMessage(FileOp::kOpenForReading, error, host));
  }
  FileInfo info;
  FsError error = fs.Stat(file, info);
  // Closed before the error is looked at, so that both outcomes release the handle.
  fs.Close(file);
  if (error != FsError::kNone) return std::string(FaultMessage(FileOp::kTransfer, error));
  // A POSIX system opens a directory for reading without complaint, so its kind has to be checked.
  if (info.kind == FileInfo::Kind::kDirectory) return std::string(msg::kPathFileAccessError);
  return {};
}

std::string WriteFault(const PathResolver& paths, std::string_view path) {
  std::string host, fault;
  if (!HostPathOf(paths, path, host, fault)) return fault;
  FileSystem& fs = CurrentFileSystem();
  FileInfo info;
  // Any failed Stat, not just a missing file, passes the question on to the parent directory.
  if (fs.Stat(host, true, info) != FsError::kNone) return DirectoryFault(ParentOf(host));
  if (info.kind == FileInfo::Kind::kDirectory) return std::string(msg::kPathFileAccessError);
  FsError error = fs.CheckWritable(host);
  return error == FsError::kNone ? std::string()
                                 : std::string(FaultMessage(FileOp::kOpenForWriting, error, host));
}

std::string NewFileFault(const PathResolver& paths, std::string_view path) {
  std::string host, fault;
  if (!HostPathOf(paths, path, host, fault)) return fault;
  return DirectoryFault(ParentOf(host));
}

}  // namespace kavlor
