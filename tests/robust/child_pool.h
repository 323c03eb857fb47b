// Runs the built program as many child processes at once: each with its
// arguments, an optional file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored so
// that a write past it comes back short), an optional signal sent and an
// optional action taken (a disk taken away) after a delay, and a time limit
// after which it is killed and reported as hung.
// Single-threaded: children are forked and reaped by one loop, so the test
// process never forks while another thread runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/tools.h"

namespace trv::robust {

struct Job {
  std::vector<std::string> args;         // without the program
  std::vector<std::string> environment;  // NAME=VALUE added to ours
  std::optional<rlim_t> file_size_limit;
  int signal = 0;                // sent after `delay` when not 0
  std::function<void()> action;  // run in this process after `delay`
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds time_limit{20'000};
};

struct Outcome {
  bool exited = false;  // ended by exit(); otherwise by a signal
  int status = -1;      // exit status, or the signal that ended it
  bool hung = false;    // killed at the time limit
  std::string output;   // stdout and stderr together

  std::string Describe() const {
    if (hung) return "hung (killed at the time limit)";
    return exited ? "exit status " + std::to_string(status)
                  : "killed by signal " + std::to_string(status);
  }
};

// Runs `jobs` of `program` (a path), at most `parallel` at a time, with
// TZ=UTC added to the environment; outcomes in the order of the jobs.
inline std::vector<Outcome> RunAll(const std::string& program, const std::vector<Job>& jobs,
                                   int parallel) {
  using Clock = std::chrono::steady_clock;
  struct Running {
    pid_t pid = -1;
    std::size_t job = 0;
    Clock::time_point started;
    int output_fd = -1;  // the read end of the child's stdout and stderr
    bool signalled = false;
    bool killed = false;
  };
  std::vector<Outcome> outcomes(jobs.size());
  std::vector<Running> running;
  std::size_t next = 0;
  // Output comes through a pipe, never a file: a file-size limit on the
  // child must not cut its messages short.
  auto drain = [&](Running& r) {
    char buffer[4096];
    while (true) {
      const ssize_t got = ::read(r.output_fd, buffer, sizeof buffer);
      if (got <= 0) break;
      outcomes[r.job].output.append(buffer, static_cast<std::size_t>(got));
    }
  };

  std::vector<std::string> base_env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TZ=", 0) != 0) base_env.push_back(*e);
  }
  base_env.push_back("TZ=UTC");

  auto start = [&](std::size_t index) {
    const Job& job = jobs[index];
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), job.args.begin(), job.args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    // Everything the child needs is made before fork: it only calls
    // async-signal-safe functions before exec.
    std::vector<std::string> env_strings = base_env;
    env_strings.insert(env_strings.end(), job.environment.begin(), job.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe_fds[1], 1);
      ::dup2(pipe_fds[1], 2);
      const int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
      ::close(null_fd);
      ::setsid();  // no controlling terminal: the program never meets ours
      if (job.file_size_limit) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*job.file_size_limit, *job.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    running.push_back({pid, index, Clock::now(), pipe_fds[0]});
  };

  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < parallel) start(next++);
    bool reaped = false;
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      drain(r);
      int wait_status = 0;
      if (::waitpid(r.pid, &wait_status, WNOHANG) == r.pid) {
        drain(r);
        ::close(r.output_fd);
        Outcome& outcome = outcomes[r.job];
        outcome.hung = r.killed;
        outcome.exited = WIFEXITED(wait_status);
        outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
        running.erase(running.begin() + static_cast<long>(i));
        reaped = true;
        continue;
      }
      const Job& job = jobs[r.job];
      const auto elapsed = Clock::now() - r.started;
      if (!r.signalled && elapsed >= job.delay) {
        if (job.signal != 0) ::kill(r.pid, job.signal);
        if (job.action) job.action();
        r.signalled = true;
      }
      if (!r.killed && elapsed >= job.time_limit) {
        ::kill(r.pid, SIGKILL);
        r.killed = true;
      }
      ++i;
    }
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return outcomes;
}

// The full path of `name` on PATH (or in /usr/sbin, /sbin), or empty.
inline std::string FindProgram(const std::string& name) { return test::FindTool(name); }

}  // namespace trv::robust
