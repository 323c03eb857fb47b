// The drive table: 26 letters, each empty, a fixed drive on a volume or a
// floppy drive with a list of media; each drive keeps its own current
// directory (as DOS parts, so that the names are looked up afresh).
#include "platform/dos_drives.h"

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/ascii.h"
#include "core/ending.h"
#include "platform/drives/dos_name.h"
#include "platform/drives/held_writes.h"
#include "platform/volume.h"

namespace trv::platform {

using dos::DosParts;

namespace {

// DOS's default of FILES=20, less the five standard handles.
constexpr std::size_t kMaxOpenFiles = 15;
// DOS keeps a current directory of at most 63 characters (function 47h's
// 64-byte buffer with its NUL).
constexpr std::size_t kMaxCurrentDir = 63;

}  // namespace

struct DosDrives::Impl {
  enum class Kind { kNone, kFixed, kFloppy };
  struct Drive {
    Kind kind = Kind::kNone;
    std::shared_ptr<dos::Volume> volume;  // floppy: the medium in the drive, or none
    std::vector<MediumMaker> media;
    bool media_given = false;
    int medium = -1;  // index into media; -1 none
    DosParts current_dir;
  };
  struct OpenFile {
    std::unique_ptr<dos::VolumeFile> file;
    int drive = 0;
    DosParts path;
    std::uint64_t position = 0;  // the handle's file pointer
    // The file's write-behind buffer: the one place writes are held back.
    // Declared after `file`: it is destroyed first, and writes out what it
    // holds while the file is still open.
    std::unique_ptr<dos::HeldWrites> held = std::make_unique<dos::HeldWrites>();
  };

  std::array<Drive, 26> drives;
  int current = 2;  // C
  std::map<int, OpenFile> files;
  int next_handle = 5;  // after DOS's five standard handles
  DosCallCounts counts;
  std::optional<HeldWriteError> failure;  // the first held write that failed

  // Writes out what `open` holds back. A failure is kept for
  // FlushHeldWrites and thrown.
  void FlushFile(OpenFile& open) {
    try {
      open.held->Flush();
    } catch (const HeldWriteError& error) {
      if (!failure) failure = error;
      throw;
    }
  }
  // What every file of `drive` holds back: before a directory call on it.
  void FlushDrive(int drive) {
    for (auto& [handle, open] : files) {
      if (open.drive == drive) FlushFile(open);
    }
  }
  void FlushAll() {
    for (auto& [handle, open] : files) FlushFile(open);
  }

  Drive* DriveAt(int drive) {
    if (drive < 0 || drive >= 26 || drives[drive].kind == Kind::kNone) return nullptr;
    return &drives[drive];
  }

  // The volume in `drive`; a floppy drive with no disk is "Disk not ready".
  dos::Volume& VolumeOf(Drive& drive) {
    if (!drive.volume) dos::ThrowCritical(dos::kNotReady);
    return *drive.volume;
  }

  void Insert(Drive& drive, int medium) {
    drive.medium = medium;
    drive.current_dir.clear();
    drive.volume.reset();
    if (medium >= 0) drive.volume = drive.media[medium]();
  }

  // Resolves `text` into a drive and its parts. With `wildcard_last` the last
  // component is returned raw in `last` (a search pattern).
  int Resolve(std::string_view text, int& drive, DosParts& parts, bool wildcard_last,
              std::string& last) {
    text = dos::BeforeNul(text);
    dos::SplitPath split = dos::SplitDosPath(text);
    drive = current;
    if (split.drive_letter != 0) {
      drive = split.drive_letter - 'A';
      if (split.drive_letter < 'A' || split.drive_letter > 'Z') return doserr::kPathNotFound;
    }
    Drive* d = DriveAt(drive);
    if (d == nullptr) return doserr::kPathNotFound;
    if (!split.absolute && split.components.empty() && !wildcard_last) return doserr::kPathNotFound;
    static const DosParts kRoot;
    return dos::ApplyComponents(split.absolute ? kRoot : d->current_dir, split.components,
                                wildcard_last, parts, last);
  }

  int Resolve(std::string_view text, int& drive, DosParts& parts) {
    std::string unused;
    return Resolve(text, drive, parts, false, unused);
  }

  OpenFile* FileOf(int handle) {
    auto it = files.find(handle);
    return it == files.end() ? nullptr : &it->second;
  }
};

DosDrives::DosDrives() : impl_(std::make_unique<Impl>()) {
  // Drive A is there as on every PC, with no disk until media are given.
  impl_->drives[0].kind = Impl::Kind::kFloppy;
}

DosDrives::~DosDrives() = default;

void DosDrives::Mount(char letter, std::shared_ptr<dos::Volume> volume) {
  char upper = AsciiUpper(letter);
  if (upper < 'C' || upper > 'Z') {
    throw std::invalid_argument(std::string("drive ") + letter +
                                ": cannot be a fixed drive (use C to Z)");
  }
  Impl::Drive& drive = impl_->drives[upper - 'A'];
  if (drive.kind != Impl::Kind::kNone) {
    throw std::invalid_argument(std::string("drive ") + upper + ": is mounted twice");
  }
  drive.volume = std::move(volume);
  drive.kind = Impl::Kind::kFixed;
  drive.current_dir.clear();
}

void DosDrives::MountFloppy(char letter, std::vector<MediumMaker> media) {
  char upper = AsciiUpper(letter);
  if (upper != 'A' && upper != 'B') {
    throw std::invalid_argument(std::string("drive ") + letter +
                                ": cannot be a floppy drive (use A or B)");
  }
  Impl::Drive& drive = impl_->drives[upper - 'A'];
  if (drive.media_given) {
    throw std::invalid_argument(std::string("drive ") + upper + ": is given media twice");
  }
  drive.kind = Impl::Kind::kFloppy;
  drive.media = std::move(media);
  drive.media_given = true;
  impl_->Insert(drive, drive.media.empty() ? -1 : 0);
}

int DosDrives::SwapMedium(char letter) {
  char upper = AsciiUpper(letter);
  if (upper < 'A' || upper > 'Z') return 0;
  Impl::Drive& drive = impl_->drives[upper - 'A'];
  if (drive.kind != Impl::Kind::kFloppy || drive.media.empty()) return 0;
  impl_->Insert(drive, (drive.medium + 1) % static_cast<int>(drive.media.size()));
  return drive.medium + 1;
}

std::pair<int, int> DosDrives::MediumOf(char letter) const {
  char upper = AsciiUpper(letter);
  if (upper < 'A' || upper > 'Z') return {0, 0};
  const Impl::Drive& drive = impl_->drives[upper - 'A'];
  if (drive.kind != Impl::Kind::kFloppy) return {0, 0};
  return {drive.medium + 1, static_cast<int>(drive.media.size())};
}

int DosDrives::CurrentDrive() const { return impl_->current; }

bool DosDrives::DriveExists(int drive) const { return impl_->DriveAt(drive) != nullptr; }

void DosDrives::SelectDrive(int drive) {
  if (DriveExists(drive)) impl_->current = drive;
}

std::string DosDrives::CurrentDir(int drive) const {
  Impl::Drive* d = impl_->DriveAt(drive);
  return d == nullptr ? std::string() : dos::JoinParts(d->current_dir);
}

int DosDrives::ChangeDir(std::string_view dos_path) {
  int drive = 0;
  DosParts parts;
  int error = impl_->Resolve(dos_path, drive, parts);
  if (error != 0) return doserr::kPathNotFound;
  impl_->FlushDrive(drive);
  Impl::Drive& d = *impl_->DriveAt(drive);
  DosDirEntry entry;
  if (impl_->VolumeOf(d).Lookup(parts, entry) != 0 || !(entry.attributes & dosattr::kDirectory)) {
    return doserr::kPathNotFound;
  }
  if (dos::JoinParts(parts).size() > kMaxCurrentDir) return doserr::kPathNotFound;
  d.current_dir = std::move(parts);
  return doserr::kNone;
}

int DosDrives::MakeDir(std::string_view dos_path) {
  int drive = 0;
  DosParts parts;
  int error = impl_->Resolve(dos_path, drive, parts);
  if (error != 0) return doserr::kPathNotFound;
  impl_->FlushDrive(drive);
  if (parts.empty()) return doserr::kAccessDenied;  // the root exists
  return impl_->VolumeOf(*impl_->DriveAt(drive)).MakeDir(parts);
}

std::optional<std::uint64_t> DosDrives::FreeBytes(int drive) {
  Impl::Drive* d = impl_->DriveAt(drive);
  if (d == nullptr) return std::nullopt;
  impl_->FlushDrive(drive);
  return impl_->VolumeOf(*d).FreeBytes();
}

void DosDrives::SetStart(std::string_view start) {
  if (start.size() < 2 || start[1] != ':') {
    throw std::invalid_argument("start " + std::string(start) +
                                " does not begin with a drive letter and a colon");
  }
  SetStart(start[0], start.substr(2));
}

void DosDrives::SetStart(char letter, std::string_view dos_dir) {
  char upper = AsciiUpper(letter);
  int drive = upper - 'A';
  if (upper < 'A' || upper > 'Z' || !DriveExists(drive)) {
    throw std::invalid_argument(std::string("start drive ") + letter + ": does not exist");
  }
  std::string where = std::string(1, upper) + ":" + std::string(dos_dir);
  bool root = dos::SplitDosPath(dos_dir).components.empty();
  if (!root) {
    // The directory is made current as ChangeDir would, from the root.
    std::string absolute = std::string(1, upper) + ":\\" + std::string(dos_dir);
    int error = 0;
    try {
      error = ChangeDir(absolute);
    } catch (const FatalError& fatal) {
      throw std::invalid_argument("start " + where + ": " + fatal.what());
    }
    if (error != 0) throw std::invalid_argument("start directory " + where + " does not exist");
  }
  impl_->current = drive;
}

DosResult DosDrives::Open(std::string_view dos_path, DosOpenMode mode) {
  DosResult result;
  int drive = 0;
  DosParts parts;
  result.error = impl_->Resolve(dos_path, drive, parts);
  if (result.error != 0) return result;
  impl_->FlushDrive(drive);
  if (parts.empty()) {
    result.error = doserr::kAccessDenied;  // the root directory is no file
    return result;
  }
  if (impl_->files.size() >= kMaxOpenFiles) {
    result.error = doserr::kTooManyOpenFiles;
    return result;
  }
  std::unique_ptr<dos::VolumeFile> file;
  result.error = impl_->VolumeOf(*impl_->DriveAt(drive)).Open(parts, mode, file);
  if (result.error != 0) return result;
  result.handle = impl_->next_handle++;
  impl_->files[result.handle] = Impl::OpenFile{std::move(file), drive, std::move(parts)};
  return result;
}

DosResult DosDrives::Read(int handle, void* data, std::size_t size) {
  Impl::OpenFile* open = impl_->FileOf(handle);
  if (open == nullptr) return {doserr::kInvalidHandle, 0, -1};
  impl_->FlushFile(*open);
  ++impl_->counts.reads;
  DosResult result = open->file->ReadAt(open->position, data, size);
  open->position += result.count;
  return result;
}

DosResult DosDrives::Write(int handle, const void* data, std::size_t size,
                           const WriteOrigin* origin) {
  Impl::OpenFile* open = impl_->FileOf(handle);
  if (open == nullptr) return {doserr::kInvalidHandle, 0, -1};
  ++impl_->counts.writes;
  dos::VolumeFile& file = *open->file;
  dos::HeldWrites& held = *open->held;
  if (origin != nullptr && size > 0 && size <= dos::HeldWrites::kCapacityBytes &&
      !file.WriteProtected()) {
    if (!held.Continues(file, open->position, size)) impl_->FlushFile(*open);
    held.Hold(file, open->position, data, size, *origin);
    open->position += size;
    return {doserr::kNone, size, -1};
  }
  impl_->FlushFile(*open);
  DosResult result = file.WriteAt(open->position, data, size);
  open->position += result.count;
  return result;
}

int DosDrives::Seek(int handle, std::uint32_t position) {
  Impl::OpenFile* open = impl_->FileOf(handle);
  if (open == nullptr) return doserr::kInvalidHandle;
  const dos::HeldWrites& held = *open->held;
  if (held.Holds(*open->file) && position != held.end()) impl_->FlushFile(*open);
  open->position = position;
  return doserr::kNone;
}

DosStamp DosDrives::GetStamp(int handle) {
  Impl::OpenFile* open = impl_->FileOf(handle);
  if (open == nullptr) return DosStamp{};
  impl_->FlushFile(*open);
  return open->file->GetStamp();
}

int DosDrives::SetStamp(int handle, DosStamp stamp) {
  Impl::OpenFile* open = impl_->FileOf(handle);
  if (open == nullptr) return doserr::kInvalidHandle;
  impl_->FlushFile(*open);
  return open->file->SetStamp(stamp);
}

int DosDrives::Close(int handle) {
  auto it = impl_->files.find(handle);
  if (it == impl_->files.end()) return doserr::kInvalidHandle;
  // What is held goes out before the file is closed; when that fails, the
  // file is closed all the same and the failure goes on.
  try {
    impl_->FlushFile(it->second);
  } catch (...) {
    std::unique_ptr<dos::VolumeFile> file = std::move(it->second.file);
    impl_->files.erase(it);
    file->Close();
    throw;
  }
  std::unique_ptr<dos::VolumeFile> file = std::move(it->second.file);
  impl_->files.erase(it);
  return file->Close();
}

bool DosDrives::IsOpen(std::string_view dos_path) const {
  int drive = 0;
  DosParts parts;
  if (impl_->Resolve(dos_path, drive, parts) != 0) return false;
  for (const auto& [handle, open] : impl_->files) {
    if (open.drive == drive && open.path == parts) return true;
  }
  return false;
}

int DosDrives::Delete(std::string_view dos_path) {
  int drive = 0;
  DosParts parts;
  int error = impl_->Resolve(dos_path, drive, parts);
  if (error != 0) return error;
  impl_->FlushDrive(drive);
  if (parts.empty()) return doserr::kAccessDenied;
  return impl_->VolumeOf(*impl_->DriveAt(drive)).Delete(parts);
}

int DosDrives::Search(std::string_view dos_pattern, std::uint8_t attributes,
                      std::vector<DosDirEntry>& found) {
  found.clear();
  int drive = 0;
  DosParts dir;
  std::string pattern;
  int error = impl_->Resolve(dos_pattern, drive, dir, true, pattern);
  if (error != 0) return doserr::kPathNotFound;
  impl_->FlushDrive(drive);
  std::vector<DosDirEntry> entries;
  if (impl_->VolumeOf(*impl_->DriveAt(drive)).List(dir, entries) != 0) return doserr::kPathNotFound;
  if (pattern.empty()) return doserr::kFileNotFound;
  std::array<char, 11> fcb = dos::FcbForm(pattern);
  // DOS's rule: normal files always; hidden, system and directory entries
  // only when the search asks for them.
  const std::uint8_t special = dosattr::kHidden | dosattr::kSystem | dosattr::kDirectory;
  for (auto& entry : entries) {
    if ((entry.attributes & special & ~attributes) != 0) continue;
    if (dos::FcbMatches(fcb, entry.name)) found.push_back(std::move(entry));
  }
  return found.empty() ? doserr::kFileNotFound : doserr::kNone;
}

const DosCallCounts& DosDrives::CallCounts() const { return impl_->counts; }

void DosDrives::FlushHeldWrites() {
  impl_->FlushAll();
  if (impl_->failure) throw *impl_->failure;
  // Before a wait, every medium is left as a clean end would leave it.
  for (Impl::Drive& drive : impl_->drives) {
    if (drive.volume) drive.volume->Settle();
  }
}

}  // namespace trv::platform
