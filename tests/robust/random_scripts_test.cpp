// The built program, headless and --fast, on hundreds of random key scripts
// (a fixed seed): letters, digits, named keys and disk swaps, some of them
// reaching the drive prompt or the disks first. Every run must end by exit
// status 0, 1, 3, 4 or 5 (never a signal, never a hang), and leave no trace
// on a drive it refused or never confirmed: only the confirmed target's \TRV
// tree and PARM.OVL may change, a PARM.OVL means a complete installation
// (status 0), and status 4 means no drive changed.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "robust/child_pool.h"
#include "robust/world.h"

namespace trv::robust {
namespace {

constexpr std::uint32_t kSeed = 20240607;
constexpr int kRandomScripts = 300;
constexpr int kNoisyInstalls = 40;
constexpr int kParallel = 8;

const char* const kNamedKeys[] = {"<Enter>", "<Esc>",  "<Tab>",   "<Backspace>", "<lt>",
                                  "<F1>",    "<F4>",   "<F10>",   "<F12>",       "<Up>",
                                  "<Down>",  "<Left>", "<Right>", "<Home>",      "<End>",
                                  "<PgUp>",  "<PgDn>", "<Ins>",   "<Del>"};

// A key that no prompt with a list of letters takes: a digit or a named key.
std::string IgnoredKey(std::mt19937& random) {
  if (random() % 3 == 0) return std::string(1, static_cast<char>('0' + random() % 10));
  return kNamedKeys[random() % std::size(kNamedKeys)];
}

std::string RandomKey(std::mt19937& random) {
  static const std::string kAnswers = "YyNnHhEeCcDdFfGgAaBb";
  static const std::string kOthers = "XxQqZzTtRr0123456789 !@.";
  const auto pick = random() % 100;
  if (pick < 50) return std::string(1, kAnswers[random() % kAnswers.size()]);
  if (pick < 65) return std::string(1, kOthers[random() % kOthers.size()]);
  if (pick < 88) return kNamedKeys[random() % std::size(kNamedKeys)];
  return "<swap>";
}

// Random keys, some scripts starting at the drive prompt or past it.
std::string RandomScript(std::mt19937& random) {
  std::string script;
  const auto start = random() % 10;
  if (start >= 3) script = "xxyy";                                        // the drive prompt
  if (start >= 7) script += std::string(1, "CDEFG"[random() % 5]) + "y";  // a drive confirmed
  const int keys = static_cast<int>(random() % 40);
  for (int i = 0; i < keys; ++i) script += RandomKey(random);
  return script;
}

// A whole installation on E with keys that its prompts ignore in between.
std::string NoisyInstall(std::mt19937& random) {
  const std::vector<std::string> steps = {"e", "y", "c", "<swap>", "c", "<swap>", "c"};
  std::string script = "xxyy";
  for (const std::string& step : steps) {
    const int noise = static_cast<int>(random() % 4);
    for (int i = 0; i < noise; ++i) script += IgnoredKey(random);
    script += step;
  }
  return script;
}

// The fixed drives of one run: C (started in a subdirectory), D holding an
// earlier installation (refused), E empty, F write-protected; G is no drive.
struct RunDrives {
  explicit RunDrives(const fs::path& root)
      : c(root / "c"), d(root / "d"), e(root / "e"), f(root / "f") {
    fs::create_directories(c / "GAMES/FLIGHT");
    std::ofstream(c / "AUTOEXEC.BAT") << "PATH C:\\DOS\r\n";
    fs::create_directories(d / "TRV");
    std::ofstream(d / "TRV/TARVN.EXE") << "an earlier installation";
    fs::create_directories(e);
    fs::create_directories(f);
    std::ofstream(f / "README.TXT") << "write-protected";
  }
  std::vector<std::string> Args(const Disks& disks, const std::string& keys) const {
    return {"--headless", "--fast",
            "--sound",    "none",
            "--mount",    "C=" + c.string(),
            "--mount",    "D=" + d.string(),
            "--mount",    "E=" + e.string(),
            "--mount",    "F=" + f.string() + ":ro",
            "--floppy",   disks.Floppy(),
            "--start",    "C:\\GAMES\\FLIGHT",
            "--keys",     keys};
  }
  fs::path c, d, e, f;
};

// Whether `letter` is pressed somewhere before a later Y: the least a
// script needs to have confirmed that drive.
bool PressedThenConfirmed(const std::string& script, char letter) {
  const char lower = static_cast<char>(letter - 'A' + 'a');
  for (std::size_t at = 0; at < script.size(); ++at) {
    if (script[at] != letter && script[at] != lower) continue;
    if (script.find_first_of("Yy", at + 1) != std::string::npos) return true;
  }
  return false;
}

// Why an outcome is wrong, or empty.
std::string CheckOutcome(const std::string& script, const Outcome& outcome,
                         const std::map<char, Snapshot>& before,
                         const std::map<char, Snapshot>& after, bool must_install) {
  std::string why;
  if (outcome.hung || !outcome.exited ||
      (outcome.status != 0 && outcome.status != 1 && outcome.status != 3 && outcome.status != 4 &&
       outcome.status != 5)) {
    why += "ended with " + outcome.Describe() + "\n";
  }
  for (const char* report :
       {"internal error", "runtime error", "AddressSanitizer", "LeakSanitizer"}) {
    if (outcome.output.find(report) != std::string::npos)
      why += std::string("output has ") + report + "\n";
  }
  if (outcome.exited && outcome.status == 1 &&
      (outcome.output.find(" in ") == std::string::npos ||
       outcome.output.find(".cpp:") == std::string::npos)) {
    why += "a fatal stop without its location\n";
  }
  int changed_drives = 0;
  for (const auto& [letter, snapshot] : before) {
    const std::vector<std::string> changed = Changed(snapshot, after.at(letter));
    if (changed.empty()) continue;
    ++changed_drives;
    if (letter == 'D' || letter == 'F')
      why += std::string("refused drive ") + letter + ": changed\n";
    for (const std::string& path : changed) {
      if (!InstallerMayChange(path)) why += std::string(1, letter) + ": " + path + " changed\n";
    }
    if (!PressedThenConfirmed(script, letter))
      why += std::string(1, letter) + ": changed, never confirmed\n";
    const Snapshot installed = InstallerPart(after.at(letter));
    if (installed.count("PARM.OVL")) {
      const std::string diff = CompleteInstallationDiff(installed);
      if (!diff.empty())
        why += std::string(1, letter) + ": PARM.OVL without a complete installation:\n" + diff;
      if (!outcome.exited || outcome.status != 0)
        why += "a complete installation that did not end with 0\n";
    }
  }
  if (changed_drives > 1) why += "more than one drive changed\n";
  if (outcome.exited && outcome.status == 4 && changed_drives != 0) {
    why += "status 4 (nothing done) with a drive changed\n";
  }
  if (outcome.exited && outcome.status == 5 && changed_drives != 1) {
    why += "status 5 (incomplete) without a changed drive\n";
  }
  if (must_install) {
    if (!outcome.exited || outcome.status != 0) why += "ignored keys stopped an installation\n";
    const std::string diff = CompleteInstallationDiff(InstallerPart(after.at('E')));
    if (!diff.empty()) why += "E: not a complete installation:\n" + diff;
  }
  return why;
}

TEST(RandomScripts, EveryRunEndsCleanlyAndTouchesOnlyItsConfirmedTarget) {
  Disks disks;
  TempDrive scratch{"trv-robust-runs"};
  std::mt19937 random(kSeed);
  std::vector<std::string> scripts;
  for (int i = 0; i < kRandomScripts; ++i) scripts.push_back(RandomScript(random));
  for (int i = 0; i < kNoisyInstalls; ++i) scripts.push_back(NoisyInstall(random));

  std::vector<RunDrives> drives;
  std::vector<Job> jobs;
  std::vector<std::map<char, Snapshot>> before;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    drives.emplace_back(scratch / ("run-" + std::to_string(i)));
    Job job;
    job.args = drives.back().Args(disks, scripts[i]);
    jobs.push_back(job);
    const RunDrives& d = drives.back();
    before.push_back({{'C', Snap(d.c)}, {'D', Snap(d.d)}, {'E', Snap(d.e)}, {'F', Snap(d.f)}});
  }
  std::map<int, Snapshot> disks_before;
  for (int n = 0; n < 3; ++n) disks_before[n] = Snap(disks.folder[n].path());

  const std::vector<Outcome> outcomes = RunAll(TRV_BINARY, jobs, kParallel);

  std::set<int> statuses;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const RunDrives& d = drives[i];
    const std::map<char, Snapshot> after = {
        {'C', Snap(d.c)}, {'D', Snap(d.d)}, {'E', Snap(d.e)}, {'F', Snap(d.f)}};
    const bool must_install = i >= static_cast<std::size_t>(kRandomScripts);
    const std::string why = CheckOutcome(scripts[i], outcomes[i], before[i], after, must_install);
    EXPECT_EQ(why, "") << "run " << i << ", --keys '" << scripts[i] << "'\n" << outcomes[i].output;
    if (outcomes[i].exited) statuses.insert(outcomes[i].status);
  }
  // The runs reach every ending the scripts can give.
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 3, 4, 5}));
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(Snap(disks.folder[n].path()), disks_before[n]) << "disk " << n + 1 << " changed";
  }
}

}  // namespace
}  // namespace trv::robust
