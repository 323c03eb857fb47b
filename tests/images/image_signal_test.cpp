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
