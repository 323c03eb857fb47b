// Temp folders for tests that need DOS drives on the host: a folder of its
// own under the system temp directory, removed with everything in it when
// the object goes away, and small helpers to put files in and read them back.
//
//   trv::test::TempDrive c;                // an empty folder
//   c.WriteFile("TRV/PARM.OVL", "...");    // parents are created
//   dos.Mount('C', c.path(), false);  // dos: a HostDrives (host_drives.h)
//   EXPECT_EQ(c.ReadFile("TRV/PARM.OVL"), "...");
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace trv::test {

class TempDrive {
 public:
  explicit TempDrive(std::string_view tag = "trv") {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = fs::temp_directory_path() /
                           (std::string(tag) + "-" + std::to_string(random() % 1000000000000ULL));
      std::error_code error;
      if (fs::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("TempDrive: cannot create a temp folder");
  }
  ~TempDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` uses '/' between host names, exactly as they are on the host.
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

  // Writes `bytes` to the host file `relative`, creating its parent folders.
  void WriteFile(std::string_view relative, std::string_view bytes) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("TempDrive: cannot write " + file.string());
  }
  void MakeDir(std::string_view relative) const {
    std::filesystem::create_directories(path_ / relative);
  }
  // The whole host file; throws when it cannot be read.
  std::string ReadFile(std::string_view relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in) throw std::runtime_error("TempDrive: cannot read " + std::string(relative));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative, ignored));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace trv::test
