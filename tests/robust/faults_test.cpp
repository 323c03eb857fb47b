// Faults across a whole installation by the built program: the target
// filling up at many points (a file-size limit swept across the sizes of
// the files it writes), a write-protected target, a disk that vanishes
// between swaps ("Disk not ready"), a floppy image cut short, and a signal
// at random moments.
// Every run ends with its message (and where it happened) or a clean
// ending, leaves what it wrote as it was, and changes nothing on any drive
// but the target's \TRV tree and PARM.OVL.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "robust/child_pool.h"
#include "robust/world.h"

namespace trv::robust {
namespace {

constexpr const char* kInstallKeys = "xxyyeyc<swap>c<swap>c";
constexpr int kParallel = 8;

// One run's drives: C (the start drive), D with files of its own, E the
// target; the disks are the run's own copies, so that a run may take one away.
struct Rig {
  explicit Rig(const fs::path& root_folder, const Disks& disks)
      : root(root_folder), c(root / "c"), d(root / "d"), e(root / "e") {
    fs::create_directories(c / "GAMES");
    std::ofstream(c / "AUTOEXEC.BAT") << "PATH C:\\DOS\r\n";
    fs::create_directories(d / "DATA");
    std::ofstream(d / "DATA/NOTES.TXT") << "kept";
    fs::create_directories(e);
    for (int n = 0; n < 3; ++n) {
      disk[n] = root / ("disk" + std::to_string(n + 1));
      fs::copy(disks.folder[n].path(), disk[n],
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    floppy = "A=" + disk[0].string() + "," + disk[1].string() + "," + disk[2].string();
    before = Drives();
  }
  std::vector<std::string> Args(bool fast, const std::string& keys = kInstallKeys) const {
    std::vector<std::string> args = {"--headless",
                                     "--sound",
                                     "none",
                                     "--mount",
                                     "C=" + c.string(),
                                     "--mount",
                                     "D=" + d.string(),
                                     "--mount",
                                     "E=" + e.string() + (e_read_only ? ":ro" : ""),
                                     "--floppy",
                                     floppy,
                                     "--keys",
                                     keys};
    if (fast) args.push_back("--fast");
    return args;
  }
  std::map<std::string, Snapshot> Drives() const {
    std::map<std::string, Snapshot> drives = {{"C", Snap(c)}, {"D", Snap(d)}, {"E", Snap(e)}};
    for (int n = 0; n < 3; ++n) drives["disk" + std::to_string(n + 1)] = Snap(disk[n]);
    return drives;
  }
  // What changed outside the target's \TRV and PARM.OVL (a taken-away
  // disk does not count), or empty.
  std::string ChangedOutsideTarget(const std::set<std::string>& taken_away = {}) const {
    std::string why;
    const auto after = Drives();
    for (const auto& [drive, snapshot] : before) {
      if (taken_away.count(drive)) continue;
      for (const std::string& path : Changed(snapshot, after.at(drive))) {
        if (drive != "E" || !InstallerMayChange(path)) why += drive + ": " + path + " changed\n";
      }
    }
    return why;
  }
  Snapshot Target() const { return InstallerPart(Snap(e)); }

  fs::path root, c, d, e;
  fs::path disk[3];
  std::string floppy;
  bool e_read_only = false;
  std::map<std::string, Snapshot> before;
};

bool HasFatal(const Outcome& outcome, const std::string& message) {
  return outcome.output.find(message + " in ") != std::string::npos &&
         outcome.output.find(".cpp:") != std::string::npos;
}

// --- The target filling up: RLIMIT_FSIZE at many points. A limit of L bytes
// cuts the first file (in creation order) longer than L at exactly L bytes,
// and the program stops there with "Disk full".

std::vector<rlim_t> SweepPoints() {
  std::set<rlim_t> points = {0, 1, 2, 3, 100, 4095, 4096, 4097, 10001, 19996, 19997, 19998, 19999};
  std::size_t largest = 0;
  for (const DiskFile& f : kCopied) {
    if (f.size > 0) points.insert({f.size - 1, f.size, f.size + 1});
    largest = std::max(largest, f.size);
  }
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) points.insert(random() % (largest + 2));
  return {points.begin(), points.end()};
}

std::string CheckDiskFull(rlim_t limit, const Outcome& outcome, const Rig& run) {
  std::string why = run.ChangedOutsideTarget();
  const Snapshot target = run.Target();
  const std::vector<MadeFile> files = InstallationFiles();
  auto cut = std::find_if(files.begin(), files.end(),
                          [&](const MadeFile& f) { return f.complete.size() > limit; });
  if (cut == files.end()) {
    if (!outcome.exited || outcome.status != 0) why += "ended with " + outcome.Describe() + "\n";
    return why + CompleteInstallationDiff(target);
  }
  if (!outcome.exited || outcome.status != 1) why += "ended with " + outcome.Describe() + "\n";
  if (!HasFatal(outcome, "Disk full")) why += "no \"Disk full\" with its location\n";
  // Located at the step that writes the file: records the drive table held
  // back fail there too, not where they reached the host.
  const char* step =
      cut->path.find("RECORD.IDX") != std::string::npos ? "CreateSlotIndex" : "CopyDisk";
  if (outcome.output.find(std::string("Disk full in ") + step + " (") == std::string::npos) {
    why += std::string("not located in ") + step + "\n";
  }
  for (auto f = files.begin(); f != files.end(); ++f) {
    auto got = target.find(f->path);
    if (f < cut) {
      if (got == target.end() || got->second != f->complete) why += f->path + ": not complete\n";
    } else if (f == cut) {
      if (got == target.end() || got->second != f->first.substr(0, limit)) {
        why += f->path + ": not its first " + std::to_string(limit) + " bytes\n";
      }
    } else if (got != target.end()) {
      why += f->path + ": made after the disk was full\n";
    }
  }
  return why;
}

TEST(Faults, TargetFillsUpAtEveryPointOfTheInstallation) {
  Disks disks;
  TempDrive scratch{"trv-robust-full"};
  const std::vector<rlim_t> points = SweepPoints();
  std::vector<std::unique_ptr<Rig>> runs;
  std::vector<Job> jobs;
  for (rlim_t limit : points) {
    runs.push_back(std::make_unique<Rig>(scratch / ("limit-" + std::to_string(limit)), disks));
    Job job;
    job.args = runs.back()->Args(true);
    job.file_size_limit = limit;
    jobs.push_back(job);
  }
  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, kParallel);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(CheckDiskFull(points[i], outcomes[i], *runs[i]), "")
        << "RLIMIT_FSIZE " << points[i] << "\n"
        << outcomes[i].output;
  }
}

// --- A write-protected target: the first directory stops the program with
// "Permission denied"; an earlier installation on it is still refused.

TEST(Faults, WriteProtectedTargetIsPermissionDeniedAndUntouched) {
  Disks disks;
  TempDrive scratch{"trv-robust-ro"};
  Rig empty(scratch / "empty", disks);
  empty.e_read_only = true;
  Rig installed(scratch / "installed", disks);
  installed.e_read_only = true;
  fs::create_directories(installed.e / "TRV");
  std::ofstream(installed.e / "TRV/TARVN.EXE") << "an earlier installation";
  installed.before = installed.Drives();

  std::vector<Job> jobs(2);
  jobs[0].args = empty.Args(true);
  jobs[1].args = installed.Args(true);
  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, 2);

  EXPECT_TRUE(outcomes[0].exited && outcomes[0].status == 1) << outcomes[0].Describe();
  EXPECT_TRUE(HasFatal(outcomes[0], "Permission denied")) << outcomes[0].output;
  EXPECT_EQ(Snap(empty.e), Snapshot{});
  EXPECT_EQ(empty.ChangedOutsideTarget(), "");
  // The refusal comes before anything is written: nothing done, status 4.
  EXPECT_TRUE(outcomes[1].exited && outcomes[1].status == 4)
      << outcomes[1].Describe() << outcomes[1].output;
  EXPECT_EQ(Snap(installed.e), installed.before.at("E"));
  EXPECT_EQ(installed.ChangedOutsideTarget(), "");
}

// --- A disk that is gone when it is put into the drive: on a PC, a drive
// whose disk is gone is not ready, so the program stops with "Disk not
// ready" at its first look at disk 2 (never reads it as an empty disk and
// asks again). The run is not --fast, so that the disk can be taken away
// while the splash plays, long before the program asks for it.

// mkfs.fat and mcopy make a 1.44 MB image of a disk folder, the copied
// files first in the order of copying, so that their data lie in that order.
bool MakeImage(const fs::path& image, const fs::path& folder, int disk) {
  const std::string mkfs = FindProgram("mkfs.fat");
  const std::string mcopy = FindProgram("mcopy");
  if (mkfs.empty() || mcopy.empty()) return false;
  std::vector<Job> jobs(1);
  jobs[0].args = {"-C", image.string(), "1440"};
  if (RunAll(mkfs, jobs, 1)[0].status != 0) return false;
  std::vector<std::string> names;
  for (const DiskFile& f : kCopied) {
    if (f.disk == disk) names.push_back(f.name);
  }
  for (const DiskFile& f : kNotCopied) {
    if (f.disk == disk) names.push_back(f.name);
  }
  for (const std::string& name : names) {
    jobs[0].args = {"-m", "-i", image.string(), (folder / name).string(), "::" + name};
    jobs[0].environment = {"MTOOLS_SKIP_CHECK=1"};
    if (RunAll(mcopy, jobs, 1)[0].status != 0) return false;
  }
  return true;
}

TEST(Faults, DiskGoneBetweenSwapsIsDiskNotReady) {
  Disks disks;
  TempDrive scratch{"trv-robust-gone"};
  // Disk 2 as a folder that is removed, and as an image file that is removed.
  Rig folder_run(scratch / "folder", disks);
  Rig image_run(scratch / "image", disks);
  bool have_images = true;
  for (int n = 0; n < 3; ++n) {
    const fs::path image = image_run.root / ("DISK" + std::to_string(n + 1) + ".IMG");
    have_images = have_images && MakeImage(image, image_run.disk[n], n + 1);
    image_run.disk[n] = image;
  }
  image_run.floppy = "A=" + image_run.disk[0].string() + "," + image_run.disk[1].string() + "," +
                     image_run.disk[2].string();
  image_run.before = image_run.Drives();

  // No key after the swap: a program that asked again would run out of keys.
  const std::string keys = "xxyyeyc<swap>c";
  std::vector<Job> jobs(have_images ? 2 : 1);
  jobs[0].args = folder_run.Args(false, keys);
  jobs[0].action = [&] { fs::remove_all(folder_run.disk[1]); };
  jobs[0].delay = std::chrono::milliseconds(1500);
  jobs[0].time_limit = std::chrono::milliseconds(40'000);
  if (have_images) {
    jobs[1] = jobs[0];
    jobs[1].args = image_run.Args(false, keys);
    jobs[1].action = [&] { fs::remove(image_run.disk[1]); };
  }
  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, 2);

  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Rig& run = i == 0 ? folder_run : image_run;
    const Outcome& outcome = outcomes[i];
    SCOPED_TRACE(i == 0 ? "folder" : "image");
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome.Describe() << "\n"
                                                       << outcome.output;
    EXPECT_TRUE(HasFatal(outcome, "Disk not ready")) << outcome.output;
    EXPECT_EQ(run.ChangedOutsideTarget({"disk2"}), "");
    const Snapshot target = run.Target();
    EXPECT_EQ(PartialInstallationDiff(target), "");
    for (const DiskFile& f : kCopied) {
      const bool copied = target.count(std::string("TRV/") + f.name) > 0;
      EXPECT_EQ(copied, f.disk == 1) << f.name;
    }
    EXPECT_FALSE(target.count("PARM.OVL"));
  }
  TRV_REQUIRE(have_images,
              "mkfs.fat or mcopy not installed (apt-get install dosfstools mtools): the image case "
              "did not run");
}

// --- A floppy image cut short: what the image no longer holds is an
// unreadable sector, "Device I/O error"; what was copied stays.

TEST(Faults, ImageCutShortIsDeviceIoError) {
  Disks disks;
  TempDrive scratch{"trv-robust-cut"};
  const fs::path whole = scratch / "DISK1.IMG";
  TRV_REQUIRE_TOOLS("mkfs.fat", "mcopy");
  ASSERT_TRUE(MakeImage(whole, disks.folder[0].path(), 1));
  // 1.44 MB layout: boot sector, two FATs of 9 sectors, 14 root sectors,
  // then the data of TRVU.EXE (24576 bytes) and TRVU.DOC in that order.
  constexpr std::uintmax_t kData = 33 * 512;
  const std::vector<std::uintmax_t> cuts = {512,         3000,          12000,        kData - 1,
                                            kData + 100, kData + 10000, kData + 30000};
  std::vector<std::unique_ptr<Rig>> runs;
  std::vector<Job> jobs;
  for (std::uintmax_t cut : cuts) {
    runs.push_back(std::make_unique<Rig>(scratch / ("cut-" + std::to_string(cut)), disks));
    Rig& run = *runs.back();
    const fs::path image = run.root / "DISK1.IMG";
    fs::copy_file(whole, image);
    fs::resize_file(image, cut);
    run.disk[0] = image;
    run.floppy =
        "A=" + run.disk[0].string() + "," + run.disk[1].string() + "," + run.disk[2].string();
    run.before = run.Drives();
    Job job;
    job.args = run.Args(true);
    jobs.push_back(job);
  }
  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, kParallel);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE("image cut at " + std::to_string(cuts[i]) + " bytes");
    const Outcome& outcome = outcomes[i];
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << outcome.Describe() << "\n"
                                                       << outcome.output;
    EXPECT_TRUE(HasFatal(outcome, "Device I/O error")) << outcome.output;
    EXPECT_EQ(runs[i]->ChangedOutsideTarget(), "");
    const Snapshot target = runs[i]->Target();
    EXPECT_EQ(PartialInstallationDiff(target), "");
    EXPECT_FALSE(target.count("TRV/TARVN.EXE"));
    EXPECT_FALSE(target.count("PARM.OVL"));
  }
}

// --- SIGTERM while the slot index is held back in memory: strace makes the
// first write to the host (the slot index going out at its close) fail
// with EINTR and delivers the signal on its return. The run still ends at
// its next wait through its own ending, with every record on the disk and
// the files made up to that wait complete.

TEST(Faults, SignalWhileTheSlotIndexIsHeldBackLeavesEveryRecord) {
  TRV_REQUIRE_STRACE();
  const std::string strace = FindProgram("strace");
  Disks disks;
  TempDrive scratch{"trv-robust-held"};
  Rig run(scratch / "run", disks);
  Job job;
  job.args = {"-f",        "-qq", "-o",
              "/dev/null", "-e",  "inject=pwrite64:error=EINTR:signal=SIGTERM:when=1",
              TRV_BINARY};
  const std::vector<std::string> args = run.Args(true);
  job.args.insert(job.args.end(), args.begin(), args.end());
  job.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run under ptrace
  const Outcome outcome = RunAll(strace, {job}, 1).at(0);
  EXPECT_TRUE(outcome.exited && outcome.status == 128 + SIGTERM) << outcome.Describe() << "\n"
                                                                 << outcome.output;
  const Snapshot target = run.Target();
  const std::string slots =
      target.count("TRV/AIRPORT/RECORD.IDX") ? target.at("TRV/AIRPORT/RECORD.IDX") : "";
  // The run went on to its next wait: the placeholder is entered as well.
  EXPECT_TRUE(slots == InstallationFiles().at(0).complete) << slots.size() << " bytes";
  EXPECT_EQ(PartialInstallationDiff(target), "");
  EXPECT_EQ(run.ChangedOutsideTarget(), "");
}

// --- A signal at a random moment of a run in real time (not --fast): the
// program ends at its next wait through its own ending, with status 128 + the
// signal's number (130 for SIGINT), or has already ended normally; never
// killed by a signal, never a hang, and what it wrote is as far as it got.

TEST(Faults, SignalAtRandomMomentsLeavesWhatWasWritten) {
  Disks disks;
  TempDrive scratch{"trv-robust-signal"};
  std::mt19937 random(1234);
  // A few over the whole run, most while it writes (about 8 to 10 s in).
  constexpr int kRuns = 16;
  constexpr int kOverTheWholeRun = 4;
  std::vector<std::unique_ptr<Rig>> runs;
  std::vector<Job> jobs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<Rig>(scratch / ("run-" + std::to_string(i)), disks));
    Job job;
    job.args = runs.back()->Args(false);
    job.signal = random() % 2 ? SIGTERM : SIGINT;
    job.delay = std::chrono::milliseconds(i < kOverTheWholeRun ? random() % 11'000
                                                               : 7'800 + random() % 2'000);
    job.time_limit = std::chrono::milliseconds(40'000);
    jobs.push_back(job);
  }
  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, kRuns);
  for (int i = 0; i < kRuns; ++i) {
    const Outcome& outcome = outcomes[i];
    SCOPED_TRACE("signal " + std::to_string(jobs[i].signal) + " after " +
                 std::to_string(jobs[i].delay.count()) + " ms");
    const bool interrupted = outcome.exited && outcome.status == 128 + jobs[i].signal;
    const bool completed = outcome.exited && outcome.status == 0;
    EXPECT_TRUE(interrupted || completed) << outcome.Describe() << "\n" << outcome.output;
    EXPECT_EQ(runs[i]->ChangedOutsideTarget(), "");
    const Snapshot target = runs[i]->Target();
    if (completed) {
      EXPECT_EQ(CompleteInstallationDiff(target), "");
    } else {
      EXPECT_EQ(PartialInstallationDiff(target), "");
    }
  }
}

}  // namespace
}  // namespace trv::robust
