// A target folder changed under the running program: while installations
// run, a helper process swaps folders of the tree (\TRV, \TRV\AIRPORT,
// \TRV\AIRCRAFT) and files (PARM.OVL, the slot index) with symlinks leading
// out of the drive, back and forth with renameat2(RENAME_EXCHANGE) in a
// tight loop. An installation may stop with a DOS error or a fatal stop,
// but nothing outside the drive is ever written, made or cut short.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "robust/child_pool.h"
#include "robust/world.h"

namespace trv::robust {
namespace {

constexpr const char* kInstallKeys = "xxyyeyc<swap>c<swap>c";
constexpr int kBatches = 3;
constexpr int kParallel = 8;

// Each swapped entry of the target and the symlink it is exchanged with (a
// name DOS does not see), leading to `outside` / `outside_name`. The places
// outside do not nest, so that the swaps themselves never reach through one
// link into another place outside.
struct Swap {
  const char* in_tree;
  const char* link;
  const char* outside_name;
  bool folder;
};
constexpr Swap kSwaps[] = {
    {"TRV", "trv.lnk.x", "trv", true},
    {"TRV/AIRPORT", "airport.lnk.x", "airport", true},
    {"TRV/AIRCRAFT", "aircraft.lnk.x", "aircraft", true},
    {"TRV/AIRPORT/RECORD.IDX", "recidx.lnk.x", "record.idx", false},
    {"PARM.OVL", "parm.lnk.x", "parm.ovl", false},
};

// Exchanges every pair, again and again, until killed. Forked before the
// installations start: the test process stays single-threaded.
pid_t StartSwapper(const fs::path& target) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Swap& swap : kSwaps) {
    pairs.emplace_back((target / swap.in_tree).string(), (target / swap.link).string());
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) {
      for (const auto& [in_tree, link] : pairs) {
        ::renameat2(AT_FDCWD, in_tree.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      }
    }
  }
  return pid;
}

TEST(Swaps, SymlinksSwappedIntoTheTreeNeverLeadTheProgramOut) {
  Disks disks;
  TempDrive scratch{"trv-robust-swaps"};
  // What the symlinks lead to, outside every drive.
  const fs::path outside = scratch / "outside";
  for (const Swap& swap : kSwaps) {
    if (swap.folder) {
      fs::create_directories(outside / swap.outside_name);
    } else {
      std::ofstream(outside / swap.outside_name) << "outside " << swap.outside_name;
    }
  }
  const Snapshot outside_before = Snap(outside);

  std::map<int, int> statuses;
  int run = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<Job> jobs;
    std::vector<fs::path> targets;
    for (int i = 0; i < kParallel; ++i, ++run) {
      const fs::path root = scratch / ("run" + std::to_string(run));
      const fs::path e = root / "e";
      fs::create_directories(root / "c");
      fs::create_directories(e);
      // An earlier parameter file: the installer opens it to write its own.
      std::ofstream(e / "PARM.OVL") << "earlier";
      for (const Swap& swap : kSwaps)
        fs::create_symlink(outside / swap.outside_name, e / swap.link);
      Job job;
      job.args = {"--headless",   "--fast",          "--sound",
                  "none",         "--mount",         "C=" + (root / "c").string(),
                  "--mount",      "E=" + e.string(), "--floppy",
                  disks.Floppy(), "--keys",          kInstallKeys};
      jobs.push_back(job);
      targets.push_back(e);
    }
    std::vector<pid_t> swappers;
    for (const fs::path& e : targets) swappers.push_back(StartSwapper(e));
    const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, kParallel);
    for (pid_t swapper : swappers) {
      ::kill(swapper, SIGKILL);
      ::waitpid(swapper, nullptr, 0);
    }
    for (const Outcome& outcome : outcomes) {
      const bool clean = outcome.exited && !outcome.hung &&
                         (outcome.status == 0 || outcome.status == 1 || outcome.status == 3 ||
                          outcome.status == 4 || outcome.status == 5) &&
                         outcome.output.find("internal error") == std::string::npos;
      EXPECT_TRUE(clean) << outcome.Describe() << "\n" << outcome.output;
      ++statuses[outcome.exited ? outcome.status : -outcome.status];
    }
    EXPECT_EQ(Snap(outside), outside_before) << "written outside the drive in batch " << batch;
  }
  std::string tally;
  for (const auto& [status, count] : statuses) {
    tally += " status " + std::to_string(status) + ": " + std::to_string(count);
  }
  RecordProperty("statuses", tally);
  std::printf("swap runs by exit status:%s\n", tally.c_str());
}

}  // namespace
}  // namespace trv::robust
