#include "files/file_fault.h"

#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

using E = FsError;

// Opening a file for reading, or for writing when `writing`.
std::string_view OpenFault(E error, bool writing, const std::string& path) {
  switch (error) {
    case E::kNotFound:
      return writing || !IsDirectory(ParentOf(path)) ? msg::kPathNotFound : msg::kFileNotFound;
    case E::kNotADirectory:
      return msg::kPathNotFound;
    case E::kAccessDenied:
    case E::kIsADirectory:
    case E::kReadOnly:
    case E::kLinkLoop:
      return msg::kPathFileAccessError;
    case E::kBusy:
    case E::kWouldBlock:
      return msg::kPermissionDenied;
    case E::kTooManyOpen:
      return msg::kTooManyFiles;
    case E::kNoSpace:
      return msg::kDiskFull;
    case E::kIo:
      return msg::kDeviceIoError;
    case E::kNameTooLong:
      return msg::kBadFileName;
    default:
      return writing ? msg::kPathFileAccessError : msg::kFileNotFound;
  }
}

// Looking whether a file has content.
std::string_view ProbeFault(E error) {
  switch (error) {
    case E::kNotFound:
    case E::kNotADirectory:
      return msg::kPathNotFound;
    case E::kIo:
      return msg::kDeviceIoError;
    case E::kBusy:
    case E::kWouldBlock:
      return msg::kPermissionDenied;
    case E::kNameTooLong:
      return msg::kBadFileName;
    default:
      return msg::kPathFileAccessError;
  }
}

// Reading, writing or syncing an open file.
std::string_view TransferFault(E error) {
  switch (error) {
    case E::kNoSpace:
    case E::kTooLarge:
      return msg::kDiskFull;
    case E::kWouldBlock:
      return msg::kPermissionDenied;
    case E::kIsADirectory:
    case E::kBadHandle:
      return msg::kPathFileAccessError;
    default:
      return msg::kDeviceIoError;
  }
}

// Deleting a file.
std::string_view DeleteFault(E error) {
  switch (error) {
    case E::kNotFound:
    case E::kNotADirectory:
      return msg::kFileNotFound;
    case E::kIo:
      return msg::kDeviceIoError;
    default:
      return msg::kPathFileAccessError;
  }
}

// Renaming from to to, never over a file.
std::string_view RenameFault(E error, const std::string& from, const std::string& to) {
  switch (error) {
    case E::kNotFound:
      if (!Exists(from))
        return IsDirectory(ParentOf(from)) ? msg::kFileNotFound : msg::kPathNotFound;
      return IsDirectory(ParentOf(to)) ? msg::kIllegalFunctionCall : msg::kPathNotFound;
    case E::kNotADirectory:
      return msg::kPathNotFound;
    case E::kExists:
    case E::kNotEmpty:
    case E::kAccessDenied:
    case E::kReadOnly:
      return msg::kFileAlreadyExists;
    case E::kCrossDevice:
      return msg::kRenameAcrossDisks;
    case E::kNoSpace:
      return msg::kDiskFull;
    case E::kIo:
      return msg::kDeviceIoError;
    case E::kNameTooLong:
      return msg::kBadFileName;
    default:
      return msg::kIllegalFunctionCall;
  }
}

// Renaming a bulletin's new file over the old one.
std::string_view ReplaceFault(E error) {
  switch (error) {
    case E::kIo:
      return msg::kDeviceIoError;
    case E::kNoSpace:
      return msg::kDiskFull;
    default:
      return msg::kPathFileAccessError;
  }
}

// A step of trimming the log.
std::string_view TrimFault(E error) {
  switch (error) {
    case E::kNoSpace:
    case E::kTooLarge:
      return msg::kDiskFull;
    case E::kBusy:
      return msg::kPermissionDenied;
    case E::kNotFound:
      return msg::kFileNotFound;
    case E::kNotADirectory:
      return msg::kPathNotFound;
    case E::kTooManyOpen:
      return msg::kTooManyFiles;
    case E::kCrossDevice:
      return msg::kRenameAcrossDisks;
    case E::kIo:
      return msg::kDeviceIoError;
    default:
      return msg::kPathFileAccessError;
  }
}

}  // namespace

std::string_view FaultMessage(FileOp op, FsError error, const std::string& path,
                              const std::string& to) {
  switch (op) {
    case FileOp::kOpenForReading:
      return OpenFault(error, false, path);
    case FileOp::kOpenForWriting:
      return OpenFault(error, true, path);
    case FileOp::kProbe:
      return ProbeFault(error);
    case FileOp::kTransfer:
      return TransferFault(error);
    case FileOp::kDelete:
      return DeleteFault(error);
    case FileOp::kRename:
      return RenameFault(error, path, to);
    case FileOp::kReplace:
      return ReplaceFault(error);
    case FileOp::kTrim:
    case FileOp::kTrimRename:
      // A refused step of the trim, the rename over the log too (where the old log would have
      // been deleted), reads as the log's access error, as a refused open does.
      return TrimFault(error);
  }
  return msg::kPathFileAccessError;
}

}  // namespace kavlor
