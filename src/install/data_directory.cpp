// PrepareDataDirectory: turns an empty \TRV\AIRPORT or \TRV\AIRCRAFT into
// an indexed store of up to 9,999 records: the slot index RECORD.IDX, the
// letter index files A.IDX to Z.IDX, and the data file with one placeholder
// record entered through the slot index and its letter index file.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_steps.h"
#include "install/trvins7.h"
#include "services/drive_services.h"
#include "services/record_file.h"

namespace trv::install {

namespace {

// Invariant: the 20 widths of each layout sum to the record length.
constexpr std::array<int, 20> kAirportWidths = {20, 2, 5,  6, 5,  5, 13, 13, 25, 15,
                                                6,  6, 15, 6, 15, 6, 6,  6,  50, 42};
constexpr std::array<int, 20> kAircraftWidths = {20, 2, 5, 15, 5, 5,  15, 4, 25, 5,
                                                 6,  6, 3, 4,  5, 10, 3,  6, 50, 42};

constexpr int Sum(const std::array<int, 20>& widths) {
  int sum = 0;
  for (int w : widths) sum += w;
  return sum;
}
static_assert(Sum(kAirportWidths) == 267);
static_assert(Sum(kAircraftWidths) == 236);

// The slot index's records: record 1 the last-record number, 2..9999 slots.
constexpr int kSlotRecords = 9999;

struct DataDirectory {
  std::string_view directory;  // below TargetDrive, with a trailing backslash
  std::string_view title;
  std::string_view row14;  // the first screen's row 14 ("" for none)
  std::string_view row17;
  std::string_view row4;
  bool bar_before_record_idx;
  std::string_view data_file;
  int record_length;
  const std::array<int, 20>* widths;
  std::array<std::string_view, 4> values;  // fields 1 to 4; fields 5-20 empty
};

constexpr DataDirectory kAirport = {
    "\\TRV\\AIRPORT\\",
    "Format New AIRPORT Disk/Directory",
    "Press RETurn To Exit",
    "for all of your AIRPORT data files. 9,999 maximum files",
    "CREATE AIRPORT INDEX FILES",
    false,
    "AIRPORT.DAT",
    267,
    &kAirportWidths,
    {"ZEBRA AIRPORT", "DUMMY FILE", "356", "17 L"},
};

constexpr DataDirectory kAircraft = {
    "\\TRV\\AIRCRAFT\\",
    "Format New AIRCRAFT Disk/Directory",
    "",
    "for all of your AIRCRAFT data files. 9999 maximum.     ",
    "CREATE AIRCRAFT INDEX FILES",
    true,
    "AIRCRAFT.DAT",
    236,
    &kAircraftWidths,
    {"SKYHAWK 172N", "DUMMY FILE", "", ""},
};

// The placeholder takes slot 2.
constexpr std::int16_t kPlaceholderSlot = 2;

void ShowScreens(Installer& installer, const DataDirectory& kind) {
  console::Console& console = installer.console;
  const InstallState& state = installer.state;
  // The first screen is drawn over what is there and stays only until the
  // working screen clears it; no key is read.
  DrawInstallWindow(installer, 10, 10, 14, 70, -1, -1, std::string(kind.title));
  if (!kind.row14.empty()) console.CenterLine(14, kind.row14);
  console.SetColors(state.FgColor, state.BgColor);
  console.CenterLine(16, "This routine will automatically prepare a new directory");
  console.CenterLine(17, kind.row17);
  console.CenterLine(4, kind.row4);

  console.ClearScreen();
  DrawInstallWindow(installer, 10, 10, 14, 70, -1, -1, "");
  console.CenterLine(12, state.BlankLine);
  console.CenterLine(14, state.BlankLine);
  console.SetColors(31, 0);
  console.CenterLine(10, "Working...");
  console.SetColors(15, 0);
  console.CenterLine(12, "PREPARING DIRECTORY");
  console.SetColors(state.FgColor, state.BgColor);
}

void CreateSlotIndex(platform::DosDrives& dos, const std::string& path) {
  services::RecordFile file(dos, path, 2);
  const auto field = file.DefineFields({2})[0];
  file.Assign(field, services::EncodeInt16(1));
  file.Write(1);
  for (int s = 2; s <= kSlotRecords; ++s) {
    file.Assign(field, services::EncodeInt16(0));
    file.Write(s);
  }
  file.Close();
}

void CreateLetterIndexes(Installer& installer, const std::string& dir) {
  console::Console& console = installer.console;
  console.CenterLine(14, installer.state.BlankLine);
  console.MoveCursor(14, 12);
  console.PutText("CREATING INDEX FILE  .IDX" + std::string(20, ' '));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    console.MoveCursor(14, 32);
    console.PutText(std::string(1, letter));
    services::RecordFile file(installer.dos, dir + letter + ".IDX", 2);
    const auto field = file.DefineFields({2})[0];
    file.Assign(field, services::EncodeInt16(1));
    file.Write(1);
    file.Close();
  }
}

// Enters the placeholder record as the product enters every record: the
// slot index gives the next data file record, the letter index file of the
// name's first letter gets the slot.
void EnterPlaceholder(platform::DosDrives& dos, const std::string& dir, const DataDirectory& kind) {
  std::int16_t record = 0;
  {
    services::RecordFile index(dos, dir + "RECORD.IDX", 2);
    const auto field = index.DefineFields({2})[0];
    index.Read(1);
    record = static_cast<std::int16_t>(services::DecodeInt16(index.Value(field)) + 1);
    index.Assign(field, services::EncodeInt16(record));
    index.Write(1);
    index.Assign(field, services::EncodeInt16(record));
    index.Write(kPlaceholderSlot);
    index.Close();
  }
  {
    services::RecordFile data(dos, dir + std::string(kind.data_file), kind.record_length);
    const std::vector<int> widths(kind.widths->begin(), kind.widths->end());
    const auto fields = data.DefineFields(widths);
    data.Read(record);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      data.Assign(fields[k], k < kind.values.size() ? kind.values[k] : std::string_view());
    }
    data.Write(record);
    data.Close();
  }
  {
    const std::string letter_file = dir + kind.values[0][0] + ".IDX";
    services::RecordFile letter(dos, letter_file, 2);
    const auto field = letter.DefineFields({2})[0];
    letter.Read(1);
    const auto position = static_cast<std::int16_t>(services::DecodeInt16(letter.Value(field)) + 1);
    letter.Assign(field, services::EncodeInt16(position));
    letter.Write(1);
    letter.Assign(field, services::EncodeInt16(kPlaceholderSlot));
    letter.Write(position);
    letter.Close();
  }
}

}  // namespace

void PrepareDataDirectory(Installer& installer, DataKind which) {
  console::Console& console = installer.console;
  InstallState& state = installer.state;
  const DataDirectory& kind = which == DataKind::kAirport ? kAirport : kAircraft;
  const std::string dir = state.TargetDrive + std::string(kind.directory);

  state.BlankLine = std::string(60, ' ');
  ShowScreens(installer, kind);

  // A directory prepared before is emptied first; in the installation the
  // directory is new and the test always fails.
  if (services::FileExists(installer.dos, WithNul(dir + "A.IDX")) == -1) {
    services::DeleteMatching(installer.dos, dir + "*.IDX");
    services::DeleteMatching(installer.dos, dir + "*.DAT");
    console.SetColors(state.FgColor, state.BgColor);
  }
  console.CenterLine(23, std::string(50, ' '));

  console.SetColors(state.BgColor, state.FgColor);
  if (kind.bar_before_record_idx) console.CenterLine(14, state.BlankLine);
  console.CenterLine(14, "CREATING " + dir + "RECORD.IDX");
  console.SetColors(state.FgColor, state.BgColor);

  CreateSlotIndex(installer.dos, dir + "RECORD.IDX");
  CreateLetterIndexes(installer, dir);
  EnterPlaceholder(installer.dos, dir, kind);
}

}  // namespace trv::install
