#include "files/file_fault.h"

#include <array>
#include <cstddef>

#include "files/host_files.h"
#include "text/failure.h"

namespace kavlor {

namespace {

using enum FsError;

// The kinds of operation, in the order of a row's messages.
enum Column : std::size_t {
  kRead,      // opening a file for reading
  kWrite,     // creating or emptying a file, or opening one to write it
  kProbe,     // looking whether a file has content
  kTransfer,  // reading, writing or syncing an open file
  kDelete,
  kRename,   // a rename that never replaces a file
  kReplace,  // a bulletin's rename over the old one
  kTrim,     // any step of trimming the log, its rename over the log too
  kColumns
};

// Stands where the message depends on what exists: whether the directory is there.
constexpr std::string_view kByPath = "";

// One error and the message each kind of operation gives for it.
struct FaultRow {
  FsError error;
  std::array<std::string_view, kColumns> messages;
};

// The messages, short enough for the table to read as one.
constexpr std::string_view kNoFile = msg::kFileNotFound;
constexpr std::string_view kNoPath = msg::kPathNotFound;
constexpr std::string_view kAccess = msg::kPathFileAccessError;
constexpr std::string_view kDenied = msg::kPermissionDenied;
constexpr std::string_view kTooMany = msg::kTooManyFiles;
constexpr std::string_view kFull = msg::kDiskFull;
constexpr std::string_view kDevice = msg::kDeviceIoError;
constexpr std::string_view kTooLong = msg::kNameTooLong;
constexpr std::string_view kTaken = msg::kFileAlreadyExists;
constexpr std::string_view kAcross = msg::kRenameAcrossDisks;
constexpr std::string_view kIllegal = msg::kIllegalFunctionCall;

// clang-format off
constexpr FaultRow kRows[] = {
  //               read      write     probe     transfer  delete    rename    replace   trim
  {kNotFound,     {kByPath,  kNoPath,  kNoPath,  kDevice,  kNoFile,  kByPath,  kAccess,  kNoFile}},
  {kNotADirectory,{kNoPath,  kNoPath,  kNoPath,  kDevice,  kNoFile,  kNoPath,  kAccess,  kNoPath}},
  {kIsADirectory, {kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kIllegal, kAccess,  kAccess}},
  {kAccessDenied, {kAccess,  kAccess,  kAccess,  kDevice,  kAccess,  kTaken,   kAccess,  kAccess}},
  {kReadOnly,     {kAccess,  kAccess,  kAccess,  kDevice,  kAccess,  kTaken,   kAccess,  kAccess}},
  {kLinkLoop,     {kAccess,  kAccess,  kAccess,  kDevice,  kAccess,  kIllegal, kAccess,  kAccess}},
  {kBusy,         {kDenied,  kDenied,  kDenied,  kDevice,  kAccess,  kIllegal, kAccess,  kDenied}},
  {kWouldBlock,   {kDenied,  kDenied,  kDenied,  kDenied,  kAccess,  kIllegal, kAccess,  kAccess}},
  {kTooManyOpen,  {kTooMany, kTooMany, kAccess,  kDevice,  kAccess,  kIllegal, kAccess,  kTooMany}},
  {kNoSpace,      {kFull,    kFull,    kAccess,  kFull,    kAccess,  kFull,    kFull,    kFull}},
  {kTooLarge,     {kNoFile,  kAccess,  kAccess,  kFull,    kAccess,  kIllegal, kAccess,  kFull}},
  {kIo,           {kDevice,  kDevice,  kDevice,  kDevice,  kDevice,  kDevice,  kDevice,  kDevice}},
  {kNameTooLong,  {kTooLong, kTooLong, kTooLong, kDevice,  kAccess,  kTooLong, kAccess,  kAccess}},
  {kExists,       {kNoFile,  kAccess,  kAccess,  kDevice,  kAccess,  kTaken,   kAccess,  kAccess}},
  {kNotEmpty,     {kNoFile,  kAccess,  kAccess,  kDevice,  kAccess,  kTaken,   kAccess,  kAccess}},
  {kCrossDevice,  {kNoFile,  kAccess,  kAccess,  kDevice,  kAccess,  kAcross,  kAccess,  kAcross}},
  {kBadHandle,    {kNoFile,  kAccess,  kAccess,  kAccess,  kAccess,  kIllegal, kAccess,  kAccess}},
};
// Any other error: one that the file system could not name.
constexpr FaultRow kOtherError =
  {kOther,        {kNoFile,  kAccess,  kAccess,  kDevice,  kAccess,  kIllegal, kAccess,  kAccess}};
// clang-format on

Column ColumnOf(FileOp op) {
  switch (op) {
    case FileOp::kOpenForReading:
      return kRead;
    case FileOp::kOpenForWriting:
      return kWrite;
    case FileOp::kProbe:
      return kProbe;
    case FileOp::kTransfer:
      return kTransfer;
    case FileOp::kDelete:
      return kDelete;
    case FileOp::kRename:
      return kRename;
    case FileOp::kReplace:
      return kReplace;
    case FileOp::kTrim:
    case FileOp::kTrimRename:
      break;
  }
  return kTrim;
}

// The message of a missing name, which tells a missing file from a missing directory.
std::string_view NotFoundMessage(Column column, const std::string& path, const std::string& to) {
  if (column == kRead) return IsDirectory(ParentOf(path)) ? msg::kFileNotFound : msg::kPathNotFound;
  // A rename: the file to rename is missing, or the directory it is to go to.
  if (!Exists(path)) return IsDirectory(ParentOf(path)) ? msg::kFileNotFound : msg::kPathNotFound;
  return IsDirectory(ParentOf(to)) ? msg::kIllegalFunctionCall : msg::kPathNotFound;
}

}  // namespace

std::string_view FaultMessage(FileOp op, FsError error, const std::string& path,
                              const std::string& to) {
  const Column column = ColumnOf(op);
  const FaultRow* row = &kOtherError;
  for (const FaultRow& candidate : kRows) {
    if (candidate.error == error) row = &candidate;
  }
  std::string_view message = row->messages[column];
  return message == kByPath ? NotFoundMessage(column, path, to) : message;
}

}  // namespace kavlor
