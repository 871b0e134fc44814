/*
 * Keeps an in-memory file system in two states: what running code sees (bytes, entries) and what
 * outlives a power cut (their synced twins). Sync and SyncDirectory copy the first to the second,
 * and LosePower copies it back. File operations such as Open and Write first pass Powered, which
 * fails them beyond a set count, and several then ask Fault for an error before they change
 * anything. Handles and names share nodes, so a removed or replaced file stays usable through an
 * open handle. While a handle holds a lease, the bytes given to NodeWrites wait in the node until
 * FreeNode lets them land.
 */
#include "doubles/fake_file_system.h"

#include <algorithm>
#include <cstring>

#include "files/host_files.h"

namespace kavlor::testing {

// The root is there from the start, so files can be added to it without AddDirectory.
FakeFileSystem::FakeFileSystem() { directories_["/"]; }

// The parent is neither created nor checked. Directories have no synced twin of their own, so one
// added here outlives LosePower.
void FakeFileSystem::AddDirectory(const std::string& path, std::uint64_t device) {
  directories_[path].device = device;
}

// The file starts out durable, since both its bytes and its name go into the synced state. The
// directory must have been added before, or at() throws. Adding a path again gives it a new node
// and id, while open handles keep the old node.
void FakeFileSystem::AddFile(const std::string& path, std::string_view bytes,
                             std::uint32_t permissions) {
  Directory& directory = directories_.at(ParentOf(path));
  auto node = std::make_shared<Node>();
  node->id = next_id_++;
  node->device = directory.device;
  node->bytes = node->synced = std::string(bytes);
  node->permissions = permissions;
  directory.entries[NameOf(path)] = node;
  directory.synced[NameOf(path)] = node;
}

// Changes both states at once and ignores any lease, unlike NodeWrites.
void FakeFileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  Node& node = *directories_.at(ParentOf(path)).entries.at(NameOf(path));
  node.bytes += bytes;
  node.synced = node.bytes;
}

// Plays a write by another process. Under a lease the bytes are only queued and the lease is
// marked broken, which the holder learns from LeaseBroken; otherwise they land at once and are
// durable.
void FakeFileSystem::NodeWrites(const std::string& path, std::string_view bytes) {
  Node& node = *directories_.at(ParentOf(path)).entries.at(NameOf(path));
  if (node.lease >= 0) {
    node.lease_broken = true;
    node.waiting.emplace_back(bytes);
    return;
  }
  node.bytes += bytes;
  node.synced = node.bytes;
  landed_.emplace_back(bytes);
}

// Ends the lease and lands the queued writes in the order they came. With bytes "ab" and "c", "d"
// waiting, the node ends as "abcd" and landed gains two entries, "c" and "d".
void FakeFileSystem::FreeNode(Node& node, std::vector<std::string>& landed) {
  node.lease = -1;
  node.lease_broken = false;
  for (const std::string& bytes : node.waiting) {
    node.bytes += bytes;
    landed.push_back(bytes);
  }
  node.synced = node.bytes;
  node.waiting.clear();
}

// Plays the process ending with the power still on: unsynced bytes and names stay visible, leases
// end so that waiting writes land, and the operation limit is lifted for the next run.
void FakeFileSystem::EndProcess() {
  for (auto& [handle, open] : open_) {
    if (open.node->lease == handle) FreeNode(*open.node, landed_);
  }
  open_.clear();
  power_until_ = std::numeric_limits<std::uint64_t>::max();
}

// Gives the live bytes, synced or not, and does not count as an operation, so a test can look
// without moving the point where the power fails.
std::optional<std::string> FakeFileSystem::Content(const std::string& path) const {
  auto directory = directories_.find(ParentOf(path));
  if (directory == directories_.end()) return std::nullopt;
  auto entry = directory->second.entries.find(NameOf(path));
  if (entry == directory->second.entries.end()) return std::nullopt;
  return entry->second->bytes;
}

// Lists files only, while List adds subdirectories too. An unknown directory throws.
std::vector<std::string> FakeFileSystem::Names(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& [name, node] : directories_.at(directory).entries) names.push_back(name);
  return names;
}

// Returns to the last synced state. A file synced as "ab" and since grown to "abcd" is "ab" again,
// and a rename without a later SyncDirectory is undone.
void FakeFileSystem::LosePower() {
  for (auto& [path, directory] : directories_) {
    // Names go back first, because the loop below must reach the nodes under their restored names,
    // including files removed since the last SyncDirectory.
    directory.entries = directory.synced;
    for (auto& [name, node] : directory.entries) node->bytes = node->synced;
  }
  for (auto& [handle, open] : open_) {
    // Waiting writes are dropped here, not landed through FreeNode, so they never reach landed_.
    open.node->lease = -1;
    open.node->waiting.clear();
  }
  open_.clear();
  power_until_ = std::numeric_limits<std::uint64_t>::max();
}

// Counts the call before comparing. With power_until_ at operations_ + 3, three more calls pass
// and the fourth fails, as do later ones until LosePower or EndProcess lifts the limit.
bool FakeFileSystem::Powered() { return ++operations_ <= power_until_; }

// Finds the directory that holds path and sets name even on failure. It writes error only when it
// returns null, so callers start with kNone.
FakeFileSystem::Directory* FakeFileSystem::DirectoryOf(const std::string& path, std::string& name,
                                                       FsError& error) {
  name = NameOf(path);
  std::string parent = ParentOf(path);
  auto found = directories_.find(parent);
  if (found != directories_.end() && !name.empty()) return &found->second;
  error = FsError::kNotFound;
  // A file where a directory should be.
  auto above = directories_.find(ParentOf(parent));
  // Looks just one level up. If "/a/f" is a file, "/a/f/x" gives kNotADirectory but "/a/f/x/y"
  // gives kNotFound.
  if (above != directories_.end() && above->second.entries.count(NameOf(parent)) != 0) {
    error = FsError::kNotADirectory;
  }
  if (name.empty()) error = FsError::kIsADirectory;
  return nullptr;
}

// The pointer leads into open_, so it must not be used after the handle's entry is erased. Null
// means the handle is closed or was never given out.
FakeFileSystem::OpenFile* FakeFileSystem::Find(FileHandle file) {
  auto found = open_.find(file.value);
  return found == open_.end() ? nullptr : &found->second;
}

// The size counts unsynced bytes too.
FileInfo FakeFileSystem::InfoOf(const Node& node) const {
  FileInfo info;
  info.kind = FileInfo::Kind::kRegular;
  info.size = node.bytes.size();
  info.device = node.device;
  info.file_id = node.id;
  info.permissions = node.permissions;
  info.owner = node.owner;
  info.group = node.group;
  return info;
}

// Permissions are used only for a file created here and are not checked against flags;
// CheckWritable is what looks at them.
FsError FakeFileSystem::Open(const std::string& path, unsigned flags, std::uint32_t permissions,
                             FileHandle& file) {
  if (!Powered()) return FsError::kIo;
  if (FsError fault = Fault("open", path); fault != FsError::kNone) return fault;
  if (directories_.count(path) != 0) return FsError::kIsADirectory;
  std::string name;
  FsError error = FsError::kNone;
  Directory* directory = DirectoryOf(path, name, error);
  if (directory == nullptr) return error;
  auto entry = directory->entries.find(name);
  std::shared_ptr<Node> node;
  if (entry != directory->entries.end()) {
    if ((flags & kOpenCreate) != 0 && (flags & kOpenExclusive) != 0) return FsError::kExists;
    node = entry->second;
    // Only the live bytes go. Until a Sync, a power cut brings the old content back.
    if ((flags & kOpenTruncate) != 0) node->bytes.clear();
  } else {
    if ((flags & kOpenCreate) == 0) return FsError::kNotFound;
    node = std::make_shared<Node>();
    node->id = next_id_++;
    node->device = directory->device;
    node->permissions = permissions & 07777;
    // The new name is not durable yet: without SyncDirectory, LosePower takes the file away even
    // if its bytes were synced.
    directory->entries[name] = node;
  }
  // Handle numbers are not reused, so one left from before LosePower finds nothing instead of
  // someone else's file.
  file.value = next_handle_++;
  open_[file.value] = OpenFile{node, path, flags, 0};
  return FsError::kNone;
}

// Counts as an operation even for a bad handle, and kBadHandle then wins over kIo.
FsError FakeFileSystem::Close(FileHandle file) {
  // The handle is gone whether or not the power is on.
  bool powered = Powered();
  auto found = open_.find(file.value);
  if (found == open_.end()) return FsError::kBadHandle;
  if (found->second.node->lease == file.value) FreeNode(*found->second.node, landed_);
  open_.erase(found);
  return powered ? FsError::kNone : FsError::kIo;
}

// Reading at or past the end succeeds with got 0. The offset is compared first because the
// unsigned subtraction would wrap: with 10 bytes, offset 8 and n 5 give 2, and offset 12 gives 0.
FsError FakeFileSystem::Transfer(OpenFile& open, std::uint64_t offset, char* buffer, std::size_t n,
                                 std::size_t& got) {
  if ((open.flags & kOpenRead) == 0) return FsError::kBadHandle;
  const std::string& bytes = open.node->bytes;
  got = offset >= bytes.size() ? 0 : std::min<std::size_t>(n, bytes.size() - offset);
  if (got > 0) std::memcpy(buffer, bytes.data() + offset, got);
  return FsError::kNone;
}

// Each handle has its own position, so two handles on one file read independently. Faults set for
// "read" are asked about in ReadAt only.
FsError FakeFileSystem::Read(FileHandle file, char* buffer, std::size_t n, std::size_t& got) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  FsError error = Transfer(*open, open->position, buffer, n, got);
  open->position += got;
  return error;
}

// Leaves the handle's position alone.
FsError FakeFileSystem::ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t n,
                               std::size_t& got) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  if (FsError fault = Fault("read", open->path); fault != FsError::kNone) return fault;
  return Transfer(*open, offset, buffer, n, got);
}

// Writes all n bytes or none, and only to the live state. A lease does not hold these writes back,
// as it does those of NodeWrites.
FsError FakeFileSystem::Write(FileHandle file, const char* data, std::size_t n,
                              std::size_t& wrote) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr || (open->flags & kOpenWrite) == 0) return FsError::kBadHandle;
  if (FsError fault = Fault("write", open->path); fault != FsError::kNone) return fault;
  std::string& bytes = open->node->bytes;
  // The end is looked up at each write, so bytes that others appended meanwhile are not
  // overwritten.
  if ((open->flags & kOpenAppend) != 0) open->position = bytes.size();
  // Grows first, because replace needs its start inside the string. With 4 bytes, position 6 and n
  // 3, the size becomes 9 and bytes 4 and 5 stay zero.
  if (bytes.size() < open->position + n) bytes.resize(open->position + n);
  bytes.replace(open->position, n, data, n);
  open->position += n;
  wrote = n;
  return FsError::kNone;
}

// A larger size fills with zero bytes. The handle's position does not move, so a later write
// without kOpenAppend can leave a gap.
FsError FakeFileSystem::Truncate(FileHandle file, std::uint64_t size) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr || (open->flags & kOpenWrite) == 0) return FsError::kBadHandle;
  open->node->bytes.resize(size);
  return FsError::kNone;
}

// Makes the content durable but not the name, which needs SyncDirectory. The entry in syncs_
// carries the path as opened, even after a rename, and its place in the list shows the order of
// syncs.
FsError FakeFileSystem::Sync(FileHandle file) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  open->node->synced = open->node->bytes;
  syncs_.push_back("file " + open->path);
  return FsError::kNone;
}

// Makes nothing durable and does not count as an operation.
void FakeFileSystem::StartWriteback(FileHandle, std::uint64_t) {}

FsError FakeFileSystem::Stat(FileHandle file, FileInfo& info) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  info = InfoOf(*open->node);
  return FsError::kNone;
}

// Owner, group and permissions have no synced twin, so changes to them outlive LosePower at once.
FsError FakeFileSystem::SetOwner(FileHandle file, std::uint32_t owner, std::uint32_t group) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  open->node->owner = owner;
  open->node->group = group;
  return FsError::kNone;
}

FsError FakeFileSystem::SetPermissions(FileHandle file, std::uint32_t permissions) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  if (FsError fault = Fault("chmod", open->path); fault != FsError::kNone) return fault;
  open->node->permissions = permissions & 07777;
  return FsError::kNone;
}

FsError FakeFileSystem::HeldForWriting(FileHandle file, bool& held) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  held = open->node->held_for_writing;
  return FsError::kNone;
}

// A refusal is not an error: taken stays false with kNone while the file is held for writing or
// writes wait on it. After a broken lease with waiting writes, EndLease must come before a new
// one. A second handle taking the lease displaces the first.
FsError FakeFileSystem::TakeLease(FileHandle file, bool, bool& taken) {
  taken = false;
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  if (FsError fault = Fault("lease", open->path); fault != FsError::kNone) return fault;
  if (open->node->held_for_writing || !open->node->waiting.empty()) return FsError::kNone;
  open->node->lease = file.value;
  open->node->lease_broken = false;
  taken = true;
  return FsError::kNone;
}

// Also true for a handle that holds no lease, so after EndLease the answer is true.
FsError FakeFileSystem::LeaseBroken(FileHandle file, bool& broken) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  broken = open->node->lease != file.value || open->node->lease_broken;
  return FsError::kNone;
}

// Succeeds without effect when this handle holds no lease.
FsError FakeFileSystem::EndLease(FileHandle file) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  if (open->node->lease == file.value) FreeNode(*open->node, landed_);
  return FsError::kNone;
}

// Gives one fixed entry and is not counted by Powered.
std::vector<std::string> FakeFileSystem::Writers(FileHandle file) {
  OpenFile* open = Find(file);
  if (open == nullptr || !open->node->held_for_writing) return {};
  return {"4242 (node)"};
}

// Records nothing, so locking the same file again also succeeds.
FsError FakeFileSystem::TryLock(FileHandle file, bool& taken) {
  if (!Powered()) return FsError::kIo;
  OpenFile* open = Find(file);
  if (open == nullptr) return FsError::kBadHandle;
  if (FsError fault = Fault("lock", open->path); fault != FsError::kNone) return fault;
  // One process uses the fake, so no one else holds a lock.
  taken = Find(file) != nullptr;
  return taken ? FsError::kNone : FsError::kBadHandle;
}

// Directories are looked up first, since they are kept apart from the file entries. The unnamed
// flag changes nothing.
FsError FakeFileSystem::Stat(const std::string& path, bool, FileInfo& info) {
  if (!Powered()) return FsError::kIo;
  if (auto found = directories_.find(path); found != directories_.end()) {
    info = FileInfo{};
    info.kind = FileInfo::Kind::kDirectory;
    info.device = found->second.device;
    info.permissions = 0755;
    return FsError::kNone;
  }
  std::string name;
  FsError error = FsError::kNone;
  Directory* directory = DirectoryOf(path, name, error);
  if (directory == nullptr) return error;
  auto entry = directory->entries.find(name);
  if (entry == directory->entries.end()) return FsError::kNotFound;
  info = InfoOf(*entry->second);
  return FsError::kNone;
}

FsError FakeFileSystem::ReadLink(const std::string&, std::string&) {
  if (!Powered()) return FsError::kIo;
  return FsError::kUnsupported;
}

// Looks at the owner's write bit alone: 0644 passes and 0444 is denied. Counts as one operation,
// through Stat.
FsError FakeFileSystem::CheckWritable(const std::string& path) {
  FileInfo info;
  if (FsError error = Stat(path, true, info); error != FsError::kNone) return error;
  return (info.permissions & 0200) != 0 ? FsError::kNone : FsError::kAccessDenied;
}

// Adds to names without clearing it.
FsError FakeFileSystem::List(const std::string& directory, std::vector<std::string>& names) {
  if (!Powered()) return FsError::kIo;
  if (FsError fault = Fault("list", directory); fault != FsError::kNone) return fault;
  auto found = directories_.find(directory);
  if (found == directories_.end()) return FsError::kNotFound;
  for (const auto& [name, node] : found->second.entries) names.push_back(name);
  for (const auto& [path, other] : directories_) {
    // Takes direct children only: "/a" lists "b" for "/a/b" but nothing for "/a/b/c". The root is
    // passed over so that it is not listed inside itself.
    if (path != "/" && path != directory && ParentOf(path) == directory) {
      names.push_back(NameOf(path));
    }
  }
  return FsError::kNone;
}

// Does the shared checks of Rename and Link. The fault is looked up by the target path, not the
// source. Directories are not among the entries, so naming one as the source gives kNotFound.
FsError FakeFileSystem::EndsOf(std::string_view operation, const std::string& from,
                               const std::string& to, Ends& ends) {
  if (!Powered()) return FsError::kIo;
  if (FsError fault = Fault(operation, to); fault != FsError::kNone) return fault;
  std::string from_name;
  FsError error = FsError::kNone;
  ends.from_directory = DirectoryOf(from, from_name, error);
  if (ends.from_directory == nullptr) return error;
  ends.entry = ends.from_directory->entries.find(from_name);
  if (ends.entry == ends.from_directory->entries.end()) return FsError::kNotFound;
  ends.to_directory = DirectoryOf(to, ends.to_name, error);
  if (ends.to_directory == nullptr) return error;
  if (ends.to_directory->device != ends.from_directory->device) return FsError::kCrossDevice;
  return FsError::kNone;
}

FsError FakeFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  Ends ends;
  if (FsError error = EndsOf("rename", from, to, ends); error != FsError::kNone) return error;
  if (directories_.count(to) != 0) return FsError::kIsADirectory;
  Entries& target = ends.to_directory->entries;
  if (!replace && target.count(ends.to_name) != 0) return FsError::kExists;
  std::shared_ptr<Node> node = ends.entry->second;
  // Acts as if another process had the old file open for writing just as it is replaced. The mark
  // is on the old node, so a handle still open on it sees this through HeldForWriting and
  // LeaseBroken.
  if (to == held_on_rename_) {
    if (auto old = target.find(ends.to_name); old != target.end()) {
      old->second->held_for_writing = true;
      if (old->second->lease >= 0) old->second->lease_broken = true;
    }
  }
  // Erasing comes before the assignment so that renaming a file to its own name keeps it; the
  // other way round, the name would be lost. The node was copied out above because erasing ends
  // the iterator.
  ends.from_directory->entries.erase(ends.entry);
  target[ends.to_name] = node;
  return FsError::kNone;
}

// Both names share one node, so a write through either shows in both and the ids match. An
// existing target is never replaced.
FsError FakeFileSystem::Link(const std::string& from, const std::string& to) {
  Ends ends;
  if (FsError error = EndsOf("link", from, to, ends); error != FsError::kNone) return error;
  if (ends.to_directory->entries.count(ends.to_name) != 0) return FsError::kExists;
  ends.to_directory->entries[ends.to_name] = ends.entry->second;
  return FsError::kNone;
}

// Only the live name goes. Open handles keep the node, and LosePower brings a synced name back
// unless SyncDirectory ran after the removal.
FsError FakeFileSystem::Remove(const std::string& path) {
  if (!Powered()) return FsError::kIo;
  if (directories_.count(path) != 0) return FsError::kIsADirectory;
  std::string name;
  FsError error = FsError::kNone;
  Directory* directory = DirectoryOf(path, name, error);
  if (directory == nullptr) return error;
  return directory->entries.erase(name) != 0 ? FsError::kNone : FsError::kNotFound;
}

// Makes names durable, not contents: a new file whose bytes were never synced comes back empty.
// After a move between directories both need this call; with only the target synced, a power cut
// leaves the file under both names.
FsError FakeFileSystem::SyncDirectory(const std::string& directory) {
  if (!Powered()) return FsError::kIo;
  if (FsError fault = Fault("syncdir", directory); fault != FsError::kNone) return fault;
  auto found = directories_.find(directory);
  if (found == directories_.end()) return FsError::kNotFound;
  found->second.synced = found->second.entries;
  syncs_.push_back("dir " + directory);
  return FsError::kNone;
}

}  // namespace kavlor::testing
