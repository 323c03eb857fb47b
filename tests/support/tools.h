// The host programs the tests run, each with the Debian package that has it
// (scripts/deps.sh installs them all). A test whose program is missing says
// which package to install; it is skipped on a developer's machine and fails
// in CI (CI=true), where a skipped test would hide that it never ran.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trv::test {

struct ToolPackage {
  std::string_view program;
  std::string_view package;
};

inline constexpr ToolPackage kToolPackages[] = {
    {"mkfs.fat", "dosfstools"},
    {"fsck.fat", "dosfstools"},
    {"mcopy", "mtools"},
    {"mmd", "mtools"},
    {"mdir", "mtools"},
    {"mtype", "mtools"},
    {"sfdisk", "fdisk"},
    {"qemu-img", "qemu-utils"},
    {"mkfs.ext2", "e2fsprogs"},
    {"strace", "strace"},
    {"tmux", "tmux"},
    {"pcbasic", "python3-pcbasic"},
    {"localedef", "libc-bin"},
    {"lintian", "lintian"},
    {"clang-format", "clang-format"},
    {"rsvg-convert", "librsvg2-bin"},
    {"ps", "procps"},
};

// The Debian package that has `program` ("?" for one not in the table,
// which the test's author has to add).
inline std::string_view PackageOf(std::string_view program) {
  for (const ToolPackage& tool : kToolPackages) {
    if (tool.program == program) return tool.package;
  }
  return "?";
}

// The full path of `program` on PATH or in /usr/sbin and /sbin, or empty.
inline std::string FindTool(std::string_view program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + std::string(program);
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// What is missing of `programs`, with the packages to install, or empty.
inline std::string MissingTools(std::initializer_list<std::string_view> programs) {
  std::string missing;
  std::string packages;
  for (std::string_view program : programs) {
    if (!FindTool(program).empty()) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(program);
    const std::string package(PackageOf(program));
    if (packages.find(package) == std::string::npos)
      packages += (packages.empty() ? "" : " ") + package;
  }
  if (missing.empty()) return {};
  return missing + " not installed (apt-get install " + packages + ")";
}

}  // namespace trv::test

// Skips the test (fails it under CI=true) unless every program named is
// installed. Use in a test body or a fixture's SetUp.
#define TRV_REQUIRE_TOOLS(...)                                                    \
  do {                                                                            \
    if (const std::string trv_missing = ::trv::test::MissingTools({__VA_ARGS__}); \
        !trv_missing.empty()) {                                                   \
      if (::trv::test::InCi()) FAIL() << trv_missing << "; CI runs every test";   \
      GTEST_SKIP() << trv_missing;                                                \
    }                                                                             \
  } while (0)

// strace installed (else as TRV_REQUIRE_TOOLS) and allowed to trace here
// (ptrace may be denied in a container: then the test is skipped).
#define TRV_REQUIRE_STRACE()                                                   \
  do {                                                                         \
    TRV_REQUIRE_TOOLS("strace");                                               \
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) { \
      GTEST_SKIP() << "strace cannot trace here (ptrace is not allowed)";      \
    }                                                                          \
  } while (0)

// The same for what is not a program: `missing` says what and which package.
#define TRV_REQUIRE(condition, missing)                                     \
  do {                                                                      \
    if (!(condition)) {                                                     \
      if (::trv::test::InCi()) FAIL() << missing << "; CI runs every test"; \
      GTEST_SKIP() << missing;                                              \
    }                                                                       \
  } while (0)
