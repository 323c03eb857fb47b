// The steps of the installation sequence and the small helpers the install
// screens share. RunInstall (target_drive.cpp) calls the steps in order.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/bwindow.h"
#include "install/trvins7.h"

namespace trv::install {

// Which data directory PrepareDataDirectory prepares.
enum class DataKind { kAirport, kAircraft };

// Asks for the target drive, makes its root current, refuses an existing
// \TRV and makes the four directories. Returns only when all four exist.
void ChooseTargetDrive(Installer& installer);  // target_drive.cpp
// Prepares \TRV\AIRPORT or \TRV\AIRCRAFT: slot index, letter index files,
// the data file with its placeholder record.
void PrepareDataDirectory(Installer& installer, DataKind kind);  // data_directory.cpp
// Copies the nine files from the three disks in drive A into \TRV.
void CopyFloppies(Installer& installer);  // floppy_copy.cpp
// Writes PARM.OVL into the current directory (the target drive's root).
void WriteParameterFile(Installer& installer);  // parameter_file.cpp
// The closing screen after a complete installation; ends the program.
[[noreturn]] void ShowClosingScreen(Installer& installer);  // floppy_copy.cpp

// `text` with blanks on its right up to `length` characters, so that the
// lines of one block start in the same column when centred.
inline std::string Padded(std::string_view text, std::size_t length) {
  std::string padded(text);
  if (padded.size() < length) padded.append(length - padded.size(), ' ');
  return padded;
}

// One line of a screen's text block: centred on `row` as `text` padded with
// blanks to `padded_to` characters, so the lines of a block share a column.
struct PaddedLine {
  int row;
  std::string_view text;  // without its trailing blanks
  std::size_t padded_to;  // the full length, trailing blanks included
};

// Centres each line on its row in the console's current attribute.
inline void WriteLines(console::Console& console, std::span<const PaddedLine> lines) {
  for (const PaddedLine& line : lines)
    console.CenterLine(line.row, Padded(line.text, line.padded_to));
}

// A DOS path as the install flow hands it to the services: one NUL behind.
inline std::string WithNul(std::string_view path) {
  std::string terminated(path);
  terminated.push_back('\0');
  return terminated;
}

// The installer's framed windows: style 2, FgColor on BgColor, title in
// FgColor, page 0, no-wait flag 0; explode and shadow -1 (on) or 0 (off).
inline void DrawInstallWindow(Installer& installer, int top, int left, int bottom, int right,
                              int explode, int shadow, std::string title) {
  console::WindowArgs args;
  args.top = top;
  args.left = left;
  args.bottom = bottom;
  args.right = right;
  args.style = 2;
  args.fg = installer.state.FgColor;
  args.bg = installer.state.BgColor;
  args.explode = explode;
  args.shadow = shadow;
  args.title_colour = installer.state.FgColor;
  args.title = std::move(title);
  args.page = 0;
  args.no_wait = 0;
  console::DrawWindow(installer.console, args);
}

}  // namespace trv::install
