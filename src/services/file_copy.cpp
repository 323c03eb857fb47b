#include "services/file_copy.h"

#include <array>

#include "services/fatal.h"

namespace trv::services {

namespace {
// One block per read and per write.
constexpr std::size_t kBlockBytes = 4096;
}  // namespace

std::int16_t CopyFile(platform::DosDrives& dos, std::string_view source, std::string_view target,
                      std::source_location where) {
  CopyFailure failure;
  return CopyFile(dos, source, target, failure, where);
}

std::int16_t CopyFile(platform::DosDrives& dos, std::string_view source, std::string_view target,
                      CopyFailure& failure, std::source_location where) {
  using platform::DosOpenMode;
  failure = CopyFailure{};
  return AtCaller(where, [&]() -> std::int16_t {
    platform::DosResult from = dos.Open(source, DosOpenMode::kRead);
    if (from.error != 0) return static_cast<std::int16_t>(from.error);
    platform::DosStamp stamp = dos.GetStamp(from.handle);
    // A target the program holds open (the source itself, say) cannot be
    // created: cutting it to length 0 would destroy what is being copied.
    platform::DosResult to = dos.IsOpen(target)
                                 ? platform::DosResult{platform::doserr::kAccessDenied}
                                 : dos.Open(target, DosOpenMode::kCreate);
    if (to.error != 0) {
      dos.Close(from.handle);
      failure = {CopyFailure::Kind::kTargetNotCreated, to.error};
      return -1;
    }
    // The transfer buffer: one block, reused for every read of this copy.
    std::array<char, kBlockBytes> buffer;
    // The drive table may hold the blocks back and gather them; one that
    // fails on its way to the host (at a later write, the stamp or the
    // close) is a copy that failed, as if it had failed at once.
    const platform::WriteOrigin origin{where};
    try {
      while (true) {
        platform::DosResult got = dos.Read(from.handle, buffer.data(), buffer.size());
        // A read that fails is a copy that failed, never a complete one.
        bool failed = got.error != 0;
        if (!failed && got.count == 0) break;
        platform::DosResult put{};
        if (!failed) put = dos.Write(to.handle, buffer.data(), got.count, &origin);
        if (failed || put.error != 0 || put.count < got.count) {
          if (failed) {
            failure = {CopyFailure::Kind::kReadFailed, got.error};
          } else {
            failure = {CopyFailure::Kind::kShortWrite, put.error};
          }
          dos.Close(to.handle);
          dos.Close(from.handle);
          return -1;
        }
        if (got.count < kBlockBytes) break;
      }
      dos.Close(from.handle);
      // DOS records the stamp when the file is closed.
      dos.SetStamp(to.handle, stamp);
      dos.Close(to.handle);
    } catch (const platform::HeldWriteError& held) {
      // A critical error is the fatal stop it is (AtCaller makes it one).
      if (held.critical() != nullptr) throw;
      failure = {CopyFailure::Kind::kShortWrite, held.dos_error()};
      // Either may be closed already (a failure at its close closes it).
      dos.Close(to.handle);
      dos.Close(from.handle);
      return -1;
    }
    return 0;
  });
}

}  // namespace trv::services
