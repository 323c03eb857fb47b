// A target folder changed under the running program: while installations
// run, a helper process swaps folders of the tree (\TRV, \TRV\AIRPORT,
// \TRV\AIRCRAFT) and files (PARM.OVL, the slot index) with symlinks leading
// out of the drive, back and forth with renameat2(RENAME_EXCHANGE) in a
// tight loop. An installation may stop with a DOS error or a fatal stop,
// but nothing outside the drive is ever written, made or cut short. And the
// disk folders of drive A swapped the same way with symlinks to look-alike
// disks outside: nothing from outside is ever copied.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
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

// --- Floppies: each disk folder is swapped with a symlink to a look-alike
// disk outside (the same names, other bytes) from the moment the program
// has drive A set up until it ends. A disk is held from the moment it
// enters the drive, and one that enters while the symlink stands there is
// no disk: an installation may stop with "Disk not ready", but every file
// it copies holds the disk's own bytes.

// Whether process `pid` holds a descriptor of folder `folder`.
bool Holds(pid_t pid, const fs::path& folder) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == folder) return true;
  }
  return false;
}

// Once `pid` holds disk 1 (drive A is set up, every disk's path resolved),
// exchanges each disk folder with its symlink, again and again, until
// killed.
pid_t StartDiskSwapper(pid_t pid, const fs::path& root) {
  const fs::path disk1 = fs::canonical(root / "disk1");
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    while (!Holds(pid, disk1)) {
      if (::kill(pid, 0) != 0) ::_exit(0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::string names[3][2] = {{(root / "disk1").string(), (root / "disk1.lnk").string()},
                                     {(root / "disk2").string(), (root / "disk2.lnk").string()},
                                     {(root / "disk3").string(), (root / "disk3.lnk").string()}};
    for (;;) {
      for (const auto& pair : names) {
        ::renameat2(AT_FDCWD, pair[0].c_str(), AT_FDCWD, pair[1].c_str(), RENAME_EXCHANGE);
      }
    }
  }
  return swapper;
}

TEST(Swaps, DiskFoldersSwappedForSymlinksNeverBringBytesFromOutside) {
  Disks disks;
  TempDrive scratch{"trv-robust-disk-swaps"};
  std::map<int, int> statuses;
  int complete = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<fs::path> roots;
    std::vector<pid_t> programs;
    std::vector<pid_t> swappers;
    for (int i = 0; i < kParallel; ++i) {
      const fs::path root = scratch / ("run" + std::to_string(batch * kParallel + i));
      fs::create_directories(root / "c");
      fs::create_directories(root / "e");
      for (int n = 1; n <= 3; ++n) {
        const std::string disk = "disk" + std::to_string(n);
        fs::copy(disks.folder[n - 1].path(), root / disk, fs::copy_options::recursive);
        fs::create_directories(root / ("outside" + std::to_string(n)));
        for (const DiskFile& f : kCopied) {
          if (f.disk != n) continue;
          std::ofstream(root / ("outside" + std::to_string(n)) / f.name, std::ios::binary)
              << DiskBytes(std::string("outside ") + f.name, f.size);
        }
        fs::create_symlink(root / ("outside" + std::to_string(n)), root / (disk + ".lnk"));
      }
      const std::vector<std::string> args = {TRV_BINARY,
                                             "--headless",
                                             "--fast",
                                             "--sound",
                                             "none",
                                             "--mount",
                                             "C=" + (root / "c").string(),
                                             "--mount",
                                             "E=" + (root / "e").string(),
                                             "--floppy",
                                             "A=" + (root / "disk1").string() + "," +
                                                 (root / "disk2").string() + "," +
                                                 (root / "disk3").string(),
                                             "--keys",
                                             kInstallKeys};
      const pid_t program = ::fork();
      if (program == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::alarm(60);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      roots.push_back(root);
      programs.push_back(program);
      swappers.push_back(StartDiskSwapper(program, root));
    }
    for (int i = 0; i < kParallel; ++i) {
      int wait_status = 0;
      ::waitpid(programs[i], &wait_status, 0);
      ::kill(swappers[i], SIGKILL);
      ::waitpid(swappers[i], nullptr, 0);
      const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
      EXPECT_TRUE(status == 0 || status == 1 || status == 5) << "exit status " << status;
      ++statuses[status];
      complete += status == 0;
      // Every copied file present holds the disk's own bytes (a copy cut
      // short by a DOS error holds the first of them).
      for (const DiskFile& f : kCopied) {
        const fs::path copied = roots[i] / "e" / "TRV" / f.name;
        if (!fs::exists(copied)) continue;
        std::ifstream in(copied, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, DiskBytes(f.name, f.size).substr(0, bytes.size()))
            << f.name << " holds bytes from outside the disk";
      }
      fs::remove_all(roots[i]);
    }
  }
  std::string tally;
  for (const auto& [status, count] : statuses) {
    tally += " status " + std::to_string(status) + ": " + std::to_string(count);
  }
  RecordProperty("statuses", tally);
  std::printf("disk swap runs by exit status:%s\n", tally.c_str());
}

}  // namespace
}  // namespace trv::robust
