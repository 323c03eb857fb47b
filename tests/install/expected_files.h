// The bytes a prepared data directory and the parameter file hold, built
// from their tables, for the in-process and the end-to-end tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace trv::install::expected {

// RECORD.IDX: record 1 (last record 2) and slot 2 (record 2), then 9997
// free slots.
inline std::string RecordIdx() {
  std::string bytes("\x02\x00\x02\x00", 4);
  bytes.append(19994, '\0');
  return bytes;
}
inline std::string EmptyLetterIdx() { return std::string("\x01\x00", 2); }
inline std::string PlaceholderLetterIdx() { return std::string("\x02\x00\x02\x00", 4); }

// Record 2 of the data file; record 1 is never written.
inline std::string AirportRecord2() {
  std::string record = "ZEBRA AIRPORT" + std::string(7, ' ') + "DU" + "356  " + "17 L  ";
  record.append(267 - record.size(), ' ');
  return record;
}
inline std::string AircraftRecord2() {
  std::string record = "SKYHAWK 172N" + std::string(8, ' ') + "DU";
  record.append(236 - record.size(), ' ');
  return record;
}

inline constexpr std::string_view kParmOvl =
    "\"C:\\TRV\\\",\"C:\\TRV\\ADV\\\",\"C:\\FLY\\\",\"C:\\TRV\\AIRPORT\\\",\"C:\\TRV\\AIRCRAFT\\\","
    "\"Marvin Q. Pettibone\",15,0,\"(555) 010-2987\"\r\n";
static_assert(kParmOvl.size() == 116);

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when the host folder `dir` holds exactly the files of a prepared
// AIRPORT (or AIRCRAFT) directory; else what differs.
inline std::string DataDirectoryDiff(const std::filesystem::path& dir, bool airport) {
  const std::string data_file = airport ? "AIRPORT.DAT" : "AIRCRAFT.DAT";
  const char placeholder_letter = airport ? 'Z' : 'S';
  std::set<std::string> want = {"RECORD.IDX", data_file};
  for (char letter = 'A'; letter <= 'Z'; ++letter) want.insert(std::string(1, letter) + ".IDX");
  std::set<std::string> have;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    have.insert(entry.path().filename().string());
  }
  if (error) return dir.string() + ": " + error.message();
  std::string diff;
  if (have != want) {
    diff += dir.string() + " holds:";
    for (const auto& name : have) diff += " " + name;
    diff += "\n";
  }
  auto expect = [&](const std::string& name, const std::string& bytes, std::size_t from) {
    const std::string got = ReadHostFile(dir / name);
    if (got.size() != bytes.size() || got.compare(from, std::string::npos, bytes, from) != 0) {
      diff += name + ": " + std::to_string(got.size()) + " bytes, not as expected\n";
    }
  };
  expect("RECORD.IDX", RecordIdx(), 0);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    expect(std::string(1, letter) + ".IDX",
           letter == placeholder_letter ? PlaceholderLetterIdx() : EmptyLetterIdx(), 0);
  }
  // Record 1 of the data file is never written: only record 2 is compared.
  const std::string record = airport ? AirportRecord2() : AircraftRecord2();
  expect(data_file, std::string(record.size(), '\0') + record, record.size());
  return diff;
}

}  // namespace trv::install::expected
