// An image drive after the ways out that no code of ours decides: a
// handled signal in the middle of a paced installation leaves a volume
// that fsck.fat finds nothing wrong with; SIGKILL at random moments leaves
// at worst lost clusters, a stale free count and the dirty bit, which
// fsck.fat -a repairs, and every file finished before the kill reads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "images/images.h"

namespace trv::images {
namespace {

constexpr const char* kFullInstall = "  YYCYC<swap>C<swap>C";

std::vector<std::string> Args(const robust::Disks& disks, const Volume& v, bool fast) {
  std::vector<std::string> args = {"--headless",   "--sound",    "none",
                                   "--mount",      v.Mount('C'), "--floppy",
                                   disks.Floppy(), "--keys",     kFullInstall};
  if (fast) args.push_back("--fast");
  return args;
}

// What fsck.fat -a may say after a kill: the dirty bit (and on FAT32 the
// boot sector's backup differing in that byte), the free count, lost
// clusters reclaimed; and its own banner, summary and closing words. A kill
// between the writes of the two FAT copies (microseconds apart) leaves the
// second one step behind the first, which holds the newer state whole:
// fsck.fat takes the first.

std::string UnallowedRepairs(const std::string& output) {
  static const char* const kAllowed[] = {
      "fsck.fat ",
      "Dirty bit is set.",
      " Automatically removing dirty bit.",
      "There are differences between boot sector and its backup.",
      "This is mostly harmless.",
      "  65:01/00",
      "  Not automatically fixing this.",
      "Free cluster summary wrong",
      "  Auto-correcting.",
      "Reclaimed ",
      "Leaving filesystem unchanged.",
      "*** Filesystem was changed ***",
      "Writing changes.",
      "FATs differ but appear to be intact.",
      "  Using first FAT.",
      "",
  };
  std::string unallowed;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    bool allowed =
        line.find(": ") != std::string::npos && line.find(" files, ") != std::string::npos;
    for (const char* prefix : kAllowed) {
      const std::string p = prefix;
      allowed = allowed || (p.empty() ? line.empty() : line.rfind(p, 0) == 0);
    }
    if (!allowed) unallowed += line + "\n";
  }
  return unallowed;
}

TEST(ImageSignals, SigtermWhilePacedLeavesASoundVolume) {
  TRV_REQUIRE_IMAGE_TOOLS();
  robust::Disks disks;
  TempDrive scratch{"trv-img-term"};
  // While it writes: some 6 to 9 s into a paced installation.
  const int delays_ms[] = {6'000, 6'800, 7'600, 8'400};
  std::vector<Volume> volumes;
  std::vector<robust::Job> jobs;
  for (int delay : delays_ms) {
    const fs::path file = scratch / ("hd-" + std::to_string(delay) + ".img");
    EXPECT_TRUE(MakeFat(file, 0, 1440, ""));
    volumes.push_back({file, 0, 1440 * 1024, ""});
    robust::Job job;
    job.args = Args(disks, volumes.back(), false);
    job.signal = SIGTERM;
    job.delay = std::chrono::milliseconds(delay);
    job.time_limit = std::chrono::milliseconds(40'000);
    jobs.push_back(job);
  }
  const std::vector<robust::Outcome> outcomes =
      robust::RunAll(TRV_BINARY, jobs, static_cast<int>(jobs.size()));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE("SIGTERM after " + std::to_string(jobs[i].delay.count()) + " ms");
    const robust::Outcome& outcome = outcomes[i];
    EXPECT_TRUE(outcome.exited && (outcome.status == 128 + SIGTERM || outcome.status == 0))
        << outcome.Describe();
    std::string output;
    EXPECT_EQ(Fsck(volumes[i], scratch.path(), "-n", output), 0) << output;
    const Snapshot tree = ReadTree(volumes[i], scratch / "tree");
    EXPECT_EQ(robust::PartialInstallationDiff(robust::InstallerPart(tree)), "");
  }
}

// --- A signal that comes after the run's last wait (the last copies,
// PARM.OVL, the FAT and the dirty bit) is not lost: strace delivers SIGTERM
// on the return of the Nth pwrite64, for each N from well before the last
// wait to the last write, on a folder and on an image, paced and --fast.
// Every run ends with 143; the image is clean.

// How many pwrite64 calls a whole installation with `args` makes.
int CountWrites(const std::string& strace, const std::vector<std::string>& args,
                const fs::path& log) {
  robust::Job job;
  job.args = {"-f", "-qq", "-o", log.string(), "-e", "trace=pwrite64", TRV_BINARY};
  job.args.insert(job.args.end(), args.begin(), args.end());
  job.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run under ptrace
  job.time_limit = std::chrono::milliseconds(60'000);
  const robust::Outcome outcome = robust::RunAll(strace, {job}, 1).at(0);
  if (!outcome.exited || outcome.status != 0) return -1;
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    count += line.find("pwrite64(") != std::string::npos;
  return count;
}

TEST(ImageSignals, SigtermAtEachWriteAfterTheLastWaitEndsWith143) {
  TRV_REQUIRE_IMAGE_TOOLS();
  TRV_REQUIRE_STRACE();
  const std::string strace = robust::FindProgram("strace");
  robust::Disks disks;
  TempDrive scratch{"trv-img-last"};
  // The last writes of a folder installation: the disk 3 copies (some 30
  // writes) and PARM.OVL; of an image installation, those and the FAT, the
  // FSInfo sector and the dirty bit.
  struct Target {
    const char* name;
    bool image;
    int last_writes;  // injections before the last write
  };
  const Target targets[] = {{"folder", false, 40}, {"image", true, 60}};
  auto make = [&](const Target& target, bool fast, const std::string& name) {
    const fs::path root = scratch / name;
    fs::create_directories(root);
    Volume v{root / "c.img", 0, 1440 * 1024, ""};
    if (target.image) {
      EXPECT_TRUE(MakeFat(v.file, 0, 1440, ""));
      return std::make_pair(v, Args(disks, v, fast));
    }
    fs::create_directories(root / "c");
    std::vector<std::string> args = Args(disks, v, fast);
    std::replace(args.begin(), args.end(), v.Mount('C'), "C=" + (root / "c").string());
    return std::make_pair(v, args);
  };
  // Every run, paced and fast, on each kind of target, at once: a paced one
  // takes some 10 s, most of it asleep.
  struct Run {
    std::string what;
    bool image;
    Volume volume;
  };
  std::vector<Run> runs;
  std::vector<robust::Job> jobs;
  for (const Target& target : targets) {
    // A paced run makes the writes of a fast one.
    const auto [counted, count_args] = make(target, true, std::string(target.name) + "-count");
    const int writes =
        CountWrites(strace, count_args, scratch / (std::string(target.name) + ".log"));
    ASSERT_GT(writes, target.last_writes) << target.name;
    for (bool fast : {true, false}) {
      for (int n = writes - target.last_writes; n <= writes; ++n) {
        const std::string what = std::string(target.name) + (fast ? ", --fast" : ", paced") +
                                 ": SIGTERM at write " + std::to_string(n) + " of " +
                                 std::to_string(writes);
        const auto [volume, args] =
            make(target, fast,
                 std::string(target.name) + (fast ? "-fast-" : "-paced-") + std::to_string(n));
        runs.push_back({what, target.image, volume});
        robust::Job job;
        job.args = {"-f",        "-qq", "-o",
                    "/dev/null", "-e",  "inject=pwrite64:signal=SIGTERM:when=" + std::to_string(n),
                    TRV_BINARY};
        job.args.insert(job.args.end(), args.begin(), args.end());
        job.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        job.time_limit = std::chrono::milliseconds(90'000);
        jobs.push_back(job);
      }
    }
  }
  const std::vector<robust::Outcome> outcomes =
      robust::RunAll(strace, jobs, std::min(64, static_cast<int>(jobs.size())));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(runs[i].what);
    EXPECT_TRUE(outcomes[i].exited && outcomes[i].status == 128 + SIGTERM)
        << outcomes[i].Describe() << "\n"
        << outcomes[i].output;
    if (!runs[i].image) continue;
    std::string output;
    EXPECT_EQ(Fsck(runs[i].volume, scratch.path(), "-n", output), 0) << output;
  }
}

// Runs a fast installation and kills it after `delay` (none: lets it end);
// its exit status.
int KilledAfter(const std::vector<std::string>& args,
                std::optional<std::chrono::microseconds> delay) {
  std::vector<std::string> strings = {TRV_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (delay) {
    std::this_thread::sleep_for(*delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ImageSignals, SigkillAtRandomMomentsLeavesOnlyWhatFsckMayRepair) {
  TRV_REQUIRE_IMAGE_TOOLS();
  robust::Disks disks;
  TempDrive scratch{"trv-img-kill"};
  const Volume pristine{scratch / "pristine.img", 0, 20 * 1024 * 1024 - 2048 * 512, ":p1"};
  {
    std::ofstream(pristine.file).close();
    fs::resize_file(pristine.file, 20 * 1024 * 1024);
    ASSERT_EQ(Sh("printf 'start=2048, type=06\\n' | sfdisk -q " + Q(pristine.file)), 0);
    ASSERT_TRUE(MakeFat(pristine.file, 2048, pristine.bytes / 1024, "-F 16"));
  }
  Volume v = pristine;
  v.offset = 2048 * 512;
  v.file = scratch / "hd.img";
  // How long a whole fast installation takes here (the shortest of three):
  // the kills fall inside it.
  std::chrono::microseconds whole = std::chrono::seconds(10);
  for (int run = 0; run < 3; ++run) {
    fs::copy_file(pristine.file, v.file, fs::copy_options::overwrite_existing);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(KilledAfter(Args(disks, v, true), std::nullopt), 0);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - started));
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int killed = 0;
  for (int run = 0; run < 20; ++run) {
    fs::copy_file(pristine.file, v.file, fs::copy_options::overwrite_existing);
    const std::chrono::microseconds delay(moment(random));
    SCOPED_TRACE("SIGKILL after " + std::to_string(delay.count()) + " us of " +
                 std::to_string(whole.count()));
    const int status = KilledAfter(Args(disks, v, true), delay);
    if (status == 128 + SIGKILL) ++killed;
    std::string output;
    const fs::path repaired = scratch / "repaired.img";
    ASSERT_TRUE(ExtractVolume(v, repaired));
    Sh("fsck.fat -a " + Q(repaired), &output);
    EXPECT_EQ(UnallowedRepairs(output), "") << output;
    const Volume after{repaired, 0, v.bytes, ""};
    std::string again;
    EXPECT_EQ(Fsck(after, scratch.path(), "-n", again), 0) << again;
    const Snapshot tree = ReadTree(after, scratch / "tree");
    EXPECT_EQ(robust::PartialInstallationDiff(robust::InstallerPart(tree)), "");
  }
  EXPECT_GE(killed, 5) << "runs should have been killed part way";
}

}  // namespace
}  // namespace trv::images
