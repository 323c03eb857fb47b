// Helpers of the DOS tests: catching a fatal stop, a child process whose
// files cannot grow (a disk that fills up), floppy images made by Debian's
// dosfstools and mtools.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "core/ending.h"
#include "platform/dos_drives.h"

namespace trv::test {

// The message of the fatal stop `body` ends with, or "(no fatal stop)".
template <class Body>
std::string FatalMessage(Body&& body) {
  try {
    body();
  } catch (const FatalError& error) {
    return error.what();
  }
  return "(no fatal stop)";
}

// Runs `body` in a child process in which no file grows beyond
// `limit_bytes` (RLIMIT_FSIZE, SIGXFSZ ignored, so a write comes back
// short as on a full disk); returns the text the body gave back.
inline std::string InChildWithFileLimit(rlim_t limit_bytes,
                                        const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {limit_bytes, limit_bytes};
    std::string result = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : "(no limit)";
    ssize_t ignored = ::write(pipe_fds[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string result;
  char chunk[256];
  for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
    result.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

// Sets a host file's last-written time.
inline void SetMtime(const std::filesystem::path& file, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// The DOS stamp of a UTC time (for images made with TZ=UTC0).
inline platform::DosStamp UtcStamp(int year, int month, int day, int hour, int minute, int second) {
  return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
          static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}
inline std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return ::timegm(&utc);
}

inline int Shell(const std::string& command) {
  return std::system(
      ("PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 TZ=UTC0 " + command + " >/dev/null 2>&1")
          .c_str());
}
inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A 1.44 MB FAT12 floppy image (mkfs.fat -C IMAGE 1440).
inline bool MakeFloppy(const std::filesystem::path& image, int kilobytes = 1440) {
  return Shell("mkfs.fat -C " + Quote(image) + " " + std::to_string(kilobytes)) == 0;
}
// Puts host file `host` on the image as `dos_name` ("TRVU.EXE", "SUB/X.TXT"),
// keeping its last-written time (mcopy -m).
inline bool CopyToImage(const std::filesystem::path& image, const std::filesystem::path& host,
                        const std::string& dos_name) {
  return Shell("mcopy -m -i " + Quote(image) + " " + Quote(host) + " ::" + dos_name) == 0;
}
inline bool MakeImageDir(const std::filesystem::path& image, const std::string& dos_name) {
  return Shell("mmd -i " + Quote(image) + " ::" + dos_name) == 0;
}

}  // namespace trv::test
