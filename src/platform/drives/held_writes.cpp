#include "platform/drives/held_writes.h"

#include <cstring>

#include "platform/signal_hold.h"

namespace trv::platform::dos {

namespace {

// The fixed message (a string that lives as long as the program) of a
// critical error that a volume raised.
const char* CriticalMessage(const char* what) {
  for (const char* message : {kWriteProtected, kNotReady, kIoError, kWriteFault, kUnknownMedium}) {
    if (std::strcmp(what, message) == 0) return message;
  }
  return kWriteFault;
}

bool SameOrigin(const WriteOrigin& a, const WriteOrigin& b) {
  return a.where.line() == b.where.line() && a.where.column() == b.where.column() &&
         std::strcmp(a.where.file_name(), b.where.file_name()) == 0 &&
         std::strcmp(a.where.function_name(), b.where.function_name()) == 0;
}

}  // namespace

HeldWrites::~HeldWrites() {
  try {
    Flush();
  } catch (...) {
    // The program is ending; what could not be written stays unwritten.
  }
}

bool HeldWrites::Continues(const VolumeFile& file, std::uint64_t position, std::size_t size) const {
  if (file_ == nullptr) return true;
  return file_ == &file && position == end() && bytes_.size() + size <= kCapacityBytes;
}

void HeldWrites::Hold(VolumeFile& file, std::uint64_t position, const void* data, std::size_t size,
                      const WriteOrigin& origin) {
  if (file_ == nullptr) {
    // From the first byte held until it reaches the host, a signal that
    // would end the process waits.
    HoldEndingSignals();
    file_ = &file;
    start_ = position;
  }
  const std::size_t offset = bytes_.size();
  bytes_.append(static_cast<const char*>(data), size);
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.size == size && SameOrigin(last.origin, origin)) {
      ++last.count;
      return;
    }
  }
  runs_.push_back(Run{offset, size, 1, origin});
}

void HeldWrites::Flush() {
  if (file_ == nullptr) return;
  VolumeFile& file = *file_;
  // Nothing held is written twice by a later flush, whatever happens here;
  // the signals wait until the write has returned.
  file_ = nullptr;
  struct Done {
    HeldWrites& held;
    ~Done() {
      held.bytes_.clear();
      held.runs_.clear();
      ReleaseEndingSignals();
    }
  } done{*this};
  std::size_t written = 0;
  try {
    const DosResult put = file.WriteAt(start_, bytes_.data(), bytes_.size());
    if (put.error == 0 && put.count == bytes_.size()) return;
    written = put.count;
  } catch (const FatalError&) {
    written = 0;  // how far it got is not known: every write is made again
  }
  WriteOneByOne(file, written);
}

void HeldWrites::WriteOneByOne(VolumeFile& file, std::size_t written) {
  for (const Run& run : runs_) {
    for (std::size_t i = 0; i < run.count; ++i) {
      const std::size_t offset = run.offset + i * run.size;
      if (offset + run.size <= written) continue;  // got through in the one write
      DosResult put;
      try {
        put = file.WriteAt(start_ + offset, bytes_.data() + offset, run.size);
      } catch (const FatalError& critical) {
        // Critical errors carry one of the fixed messages of platform/volume.h.
        Fail(HeldWriteError(run.origin.where, 0, CriticalMessage(critical.what())));
      }
      if (put.error != 0) Fail(HeldWriteError(run.origin.where, put.error, nullptr));
      if (put.count < run.size) Fail(HeldWriteError(run.origin.where, 0, nullptr));
    }
  }
}

void HeldWrites::Fail(const HeldWriteError& error) { throw error; }

}  // namespace trv::platform::dos
