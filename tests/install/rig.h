// An installer on a headless console, a queued keyboard, a virtual clock,
// temp drives C, D and E, three disk folders in drive A, and a speaker that
// records what the sound player gives it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/ending.h"
#include "host/media/media.h"
#include "install/install_steps.h"
#include "install/trvins7.h"
#include "platform/clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/headless/headless_display.h"
#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "services/sound.h"
#include "support/golden.h"
#include "support/temp_drive.h"

namespace trv::install::test {

class RecordingSpeaker final : public platform::Speaker {
 public:
  struct Note {
    std::int64_t length_ticks;
    std::uint16_t divisor;
  };
  void Sound(std::int64_t, std::int64_t length_ticks, std::uint16_t divisor) override {
    notes.push_back({length_ticks, divisor});
  }
  void Cut(std::int64_t) override {}
  void Finish(std::int64_t) override {}
  std::vector<Note> notes;
};

// The installer's three tones, by their divisors and lengths in player ticks.
inline constexpr std::uint16_t kDivisor100Hz = 1'193'180 / 100;
inline constexpr std::uint16_t kDivisor500Hz = 1'193'180 / 500;
inline std::string ToneName(const RecordingSpeaker::Note& note) {
  if (note.divisor == kDivisor100Hz) return "100Hz/" + std::to_string(note.length_ticks);
  if (note.divisor == kDivisor500Hz) return "500Hz/" + std::to_string(note.length_ticks);
  return "";
}
inline constexpr std::string_view kLowTone2 = "100Hz/66";   // Tone(100, 2)
inline constexpr std::string_view kLowTone3 = "100Hz/99";   // Tone(100, 3)
inline constexpr std::string_view kHighTone2 = "500Hz/66";  // Tone(500, 2)

// The nine files of the copy list, by disk, and the disks' other files.
struct DiskFile {
  int disk;
  std::string_view name;
};
inline constexpr DiskFile kCopied[] = {
    {1, "TRVU.EXE"},  {1, "TRVU.DOC"},  {2, "TARVN.EXE"}, {2, "TARVN.DOC"}, {2, "TARVN.HLP"},
    {2, "TVDIR.EXE"}, {3, "TVACD.EXE"}, {3, "TVFP.EXE"},  {3, "TVFP.HLP"},
};
inline constexpr DiskFile kNotCopied[] = {
    {1, "TRVINS.EXE"}, {1, "STARTUP.BAT"}, {3, "LANDINGS.ARC"}, {3, "ADVKIT1.ARC"}};

// Our own placeholder contents: the name repeated, a different size per file.
inline std::string DiskFileBytes(std::string_view name) {
  std::string bytes;
  for (int i = 0; bytes.size() < 100 + name.size() * 700; ++i) {
    bytes += "Placeholder for " + std::string(name) + " #" + std::to_string(i) + "\r\n";
  }
  return bytes;
}

// The date the disk files carry (even seconds: DOS keeps time in 2 s steps).
inline std::filesystem::file_time_type DiskFileTime() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_days{year{1991} / 1 / 14} + hours{10} + minutes{22} +
                              seconds{30});
}

// The test rig's machine: cells kept in memory, keys queued in advance, a
// virtual clock, a speaker that records the notes it is given; the rig
// mounts the drives.
class TestMachine final : public platform::Machine {
 public:
  TestMachine() {
    auto recording = std::make_unique<RecordingSpeaker>();
    recording_speaker = recording.get();
    Attach(headless_display, queue_keyboard, virtual_clock, std::move(recording));
  }
  platform::VirtualClock virtual_clock;
  platform::HeadlessDisplay headless_display;
  platform::QueueKeyboard queue_keyboard;
  RecordingSpeaker* recording_speaker;
};

// How a run ended.
struct Ending {
  bool fatal = false;
  int status = kExitNormal;
  std::string message;  // the fatal message
  std::string where;
};

struct Rig {
  Rig() {
    host_media.MountFixed(dos, 'C', {c.path()}, false);
    host_media.MountFixed(dos, 'D', {d.path()}, false);
    host_media.MountFixed(dos, 'E', {e.path()}, false);
    for (const DiskFile& file : kCopied) PutOnDisk(file.disk, file.name);
    for (const DiskFile& file : kNotCopied) PutOnDisk(file.disk, file.name);
    media = {disk[0].path(), disk[1].path(), disk[2].path()};
    dos.SelectDrive(2);  // C:
  }

  void PutOnDisk(int n, std::string_view name) {
    disk[n - 1].WriteFile(name, DiskFileBytes(name));
    std::filesystem::last_write_time(disk[n - 1] / name, file_time);
  }

  // Starts the program in `dir` of drive `letter` ("\" for the root).
  void StartIn(char letter, std::string_view dir) {
    dos.SelectDrive(letter - 'A');
    ASSERT_EQ(dos.ChangeDir(dir), 0) << dir;
  }

  // Each character a key; "<swap>" puts the next disk into drive A there.
  void Keys(std::string_view text) {
    constexpr std::string_view kSwap = "<swap>";
    for (std::size_t at; (at = text.find(kSwap)) != std::string_view::npos;) {
      keyboard.PushText(text.substr(0, at));
      Swap();
      text.remove_prefix(at + kSwap.size());
    }
    keyboard.PushText(text);
  }
  void Key(platform::Key key) { keyboard.Push(key); }
  // The screen as it is when the program next reads a key, under `name`.
  void Snapshot(const std::string& name) {
    keyboard.PushAction([this, name] { shots[name] = console.cells(); });
  }
  void Swap() {
    keyboard.PushAction([this] { dos.SwapMedium('A'); });
  }
  void Do(platform::QueueKeyboard::Action action) { keyboard.PushAction(std::move(action)); }

  // Runs the whole program to its ending.
  // Runs the whole program to its ending, with `media` in drive A.
  Ending Run() {
    host_media.MountFloppy(dos, 'A', media);
    return Catch([this] { RunProgram(installer); });
  }
  template <typename F>
  Ending Catch(F&& body) {
    Ending ending;
    try {
      body();
      ADD_FAILURE() << "the program returned";
    } catch (const ProgramEnd& end) {
      ending.status = end.status;
    } catch (const FatalError& error) {
      ending.fatal = true;
      ending.status = kExitFatal;
      ending.message = error.what();
      ending.where = error.WhereText();
    }
    return ending;
  }

  std::vector<std::string> Tones() const {
    std::vector<std::string> tones;
    for (const auto& note : speaker.notes) {
      if (std::string name = ToneName(note); !name.empty()) tones.push_back(name);
    }
    return tones;
  }

  // "C:\GAMES" for the current drive and its directory.
  std::string Where() const {
    const int drive = dos.CurrentDrive();
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" + dos.CurrentDir(drive);
  }
  std::string WhereOn(char letter) const {
    return std::string(1, letter) + ":\\" + dos.CurrentDir(letter - 'A');
  }

  // Every cell a blank in `attr`.
  bool Cleared(std::uint8_t attr) const {
    for (const auto& cell : console.cells()) {
      if (cell.ch != ' ' || cell.attr != attr) return false;
    }
    return true;
  }
  // The characters of `row`, columns first..last.
  std::string Text(int row, int first = 1, int last = 80) const {
    std::string text;
    for (int column = first; column <= last; ++column) {
      text += static_cast<char>(console.cell(row, column).ch);
    }
    return text;
  }

  trv::test::TempDrive c{"trv-c"}, d{"trv-d"}, e{"trv-e"};
  trv::test::TempDrive disk[3] = {trv::test::TempDrive{"trv-disk1"},
                                  trv::test::TempDrive{"trv-disk2"},
                                  trv::test::TempDrive{"trv-disk3"}};
  std::vector<std::filesystem::path> media;  // drive A's disks, the first in the drive
  std::filesystem::file_time_type file_time = DiskFileTime();
  // Invariant: the machine is declared before the console and the player,
  // so its waits outlive them. `clock` only tells time; the program waits
  // on the machine's clock and keyboard, which take its idle step.
  TestMachine machine;
  platform::VirtualClock& clock = machine.virtual_clock;
  platform::HeadlessDisplay& display = machine.headless_display;
  platform::QueueKeyboard& keyboard = machine.queue_keyboard;
  console::Console console{display, machine.waits(), false};
  platform::DosDrives& dos = machine.drives();
  host::media::Media host_media;  // what mounts the temp folders on `dos`
  RecordingSpeaker& speaker = *machine.recording_speaker;
  services::SoundPlayer sound{machine.clock(), speaker};
  Installer installer{InstallState{}, console, dos, sound, machine.clock()};
  std::map<std::string, platform::Screen> shots;
};

// Keys that bring a run from the start to the drive prompt: the splash's
// key, the introduction's key, Y on both menus.
inline constexpr std::string_view kToDrivePrompt = "  YY";

}  // namespace trv::install::test
