// Disk images for the tests of image drives, made and checked by Debian's
// own tools, independent of our FAT code: mkfs.fat (with --offset for
// partitions), sfdisk or partition tables written byte by byte, qemu-img
// for VHD and other containers, fsck.fat to judge a volume, mtools to read
// a tree back (mcopy -s -m, the dates kept).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "robust/child_pool.h"
#include "robust/world.h"
#include "support/tools.h"

namespace trv::images {

namespace fs = std::filesystem;
using robust::Snapshot;
using test::TempDrive;

// Runs a shell command with the tools on PATH, times in UTC; its output
// (stdout and stderr) in `output` when asked. Returns the exit status.
inline int Sh(const std::string& command, std::string* output = nullptr) {
  const std::string full =
      "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 TZ=UTC0 " + command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, got);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string Q(const fs::path& path) { return "'" + path.string() + "'"; }

// Every image test needs these.
#define TRV_REQUIRE_IMAGE_TOOLS() \
  TRV_REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "sfdisk", "qemu-img")

inline std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAt(const fs::path& file, std::uint64_t at, const std::string& bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A FAT volume inside an image file.
struct Volume {
  fs::path file;
  std::uint64_t offset = 0;  // bytes
  std::uint64_t bytes = 0;   // the volume's size
  std::string suffix;        // ":pN" when a partition is picked

  // The mtools drive of the volume.
  std::string Mtools() const {
    return Q(file.string() + (offset ? "@@" + std::to_string(offset) : ""));
  }
  std::string Mount(char letter, bool read_only = false) const {
    return std::string(1, letter) + "=" + file.string() + suffix + (read_only ? ":ro" : "");
  }
};

// The volume's bytes, copied out to `copy` (fsck.fat takes no offset).
inline bool ExtractVolume(const Volume& v, const fs::path& copy) {
  const std::string all = ReadBytes(v.file);
  if (all.size() < v.offset + v.bytes) return false;
  std::ofstream(copy, std::ios::binary) << all.substr(v.offset, v.bytes);
  return true;
}

// fsck.fat `mode` ("-n" or "-a") on a copy of the volume; its exit status,
// its output in `output`.
inline int Fsck(const Volume& v, const fs::path& scratch, const char* mode, std::string& output) {
  const fs::path copy = scratch / "fsck.img";
  if (!ExtractVolume(v, copy)) {
    output = "volume past the end of the image";
    return -1;
  }
  const int status = Sh(std::string("fsck.fat ") + mode + " " + Q(copy), &output);
  fs::remove(copy);
  return status;
}

// The tree of the volume read back with mtools into `into`, the dates kept.
inline Snapshot ReadTree(const Volume& v, const fs::path& into) {
  fs::remove_all(into);
  fs::create_directories(into);
  Sh("mcopy -s -m -n -i " + v.Mtools() + " '::*' " + Q(into));
  return robust::Snap(into);
}

inline bool PutFile(const Volume& v, const fs::path& host, const std::string& dos_name) {
  return Sh("mcopy -m -i " + v.Mtools() + " " + Q(host) + " ::" + dos_name) == 0;
}

// A FAT file system made by mkfs.fat `options` on a volume of `kilobytes`
// at sector `start` of `file` (created when it does not exist).
inline bool MakeFat(const fs::path& file, std::uint64_t start, std::uint64_t kilobytes,
                    const std::string& options) {
  const std::string offset = start ? " --offset " + std::to_string(start) : "";
  return Sh("mkfs.fat " + options + offset + (fs::exists(file) ? " " : " -C ") + Q(file) + " " +
            std::to_string(kilobytes)) == 0;
}

// A partition table entry written byte by byte: type, first sector and
// sector count (LBA), at `entry` (0 to 3) of the table at `table_at`.
inline void PutPartition(const fs::path& file, std::uint64_t table_at, int entry, std::uint8_t type,
                         std::uint32_t first, std::uint32_t sectors) {
  std::string e(16, '\0');
  e[4] = static_cast<char>(type);
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<char>((first >> (8 * i)) & 0xFF);
    e[12 + i] = static_cast<char>((sectors >> (8 * i)) & 0xFF);
  }
  WriteAt(file, table_at + 0x1BE + 16 * static_cast<std::uint64_t>(entry), e);
  WriteAt(file, table_at + 510, "\x55\xAA");
}

}  // namespace trv::images
