// Runs a program as a child process for the end-to-end tests: arguments,
// extra environment, an optional file-size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored so a write past it comes back short), a time limit, and
// its output and exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/tools.h"

namespace trv::e2e {

struct Result {
  int status = -1;     // the exit status; 128 + n for a signal n
  std::string output;  // stdout and stderr together
};

struct RunOptions {
  std::optional<rlim_t> file_size_limit;
  std::vector<std::string> environment;  // NAME=VALUE added to ours
  std::filesystem::path working_dir;     // empty: ours
  unsigned time_limit_s = 60;
  std::vector<std::string> wrapper;  // a command the program runs under (strace and its options)
};

inline Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options = {}) {
  namespace fs = std::filesystem;
  const fs::path output_file =
      fs::temp_directory_path() /
      ("trv-e2e-out-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(126);
    for (const std::string& setting : options.environment) ::putenv(::strdup(setting.c_str()));
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::alarm(options.time_limit_s);
    std::vector<char*> argv;
    for (const std::string& word : options.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Result result;
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
  std::ifstream in(output_file, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code ignored;
  fs::remove(output_file, ignored);
  return result;
}

inline bool OnPath(const std::string& program) { return !test::FindTool(program).empty(); }

// The character bytes of the 25 rows of a --dump-screen JSON file.
inline std::vector<std::string> DumpRows(const std::filesystem::path& dump) {
  std::ifstream in(dump, std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> rows;
  std::size_t at = json.find("\"chars\"");
  if (at == std::string::npos) return rows;
  at = json.find('[', at);
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
  for (int row = 0; row < 25; ++row) {
    const std::size_t open = json.find('"', at + 1);
    const std::size_t close = json.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) break;
    std::string bytes;
    for (std::size_t i = open + 1; i + 1 < close; i += 2) {
      bytes.push_back(static_cast<char>(nibble(json[i]) * 16 + nibble(json[i + 1])));
    }
    rows.push_back(bytes);
    at = close;
  }
  return rows;
}

}  // namespace trv::e2e
