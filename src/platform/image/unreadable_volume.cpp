/*
 * Stands in for a disk that cannot be read: the overrides pass the stored message to ThrowCritical
 * and have no return statement, so that call must not come back.
 */
#include "platform/image/unreadable_volume.h"

namespace trv::platform::dos {
namespace {

class UnreadableVolume : public Volume {
 public:
  explicit UnreadableVolume(const char* message) : message_(message) {}
  int Lookup(const DosParts&, DosDirEntry&) override { ThrowCritical(message_); }
  int List(const DosParts&, std::vector<DosDirEntry>&) override { ThrowCritical(message_); }
  int MakeDir(const DosParts&) override { ThrowCritical(message_); }
  int Open(const DosParts&, DosOpenMode, std::unique_ptr<VolumeFile>&) override {
    ThrowCritical(message_);
  }
  int Delete(const DosParts&) override { ThrowCritical(message_); }
  std::uint64_t FreeBytes() override { ThrowCritical(message_); }

 private:
  // Only the pointer is kept, so the text must outlive the volume, as a string literal does.
  const char* message_;
};

}  // namespace

std::shared_ptr<Volume> MakeUnreadableVolume(const char* message) {
  return std::make_shared<UnreadableVolume>(message);
}

}  // namespace trv::platform::dos
