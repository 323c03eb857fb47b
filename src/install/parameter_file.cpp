// PARM.OVL: the product's parameter file, one text record of nine items
// with the default values, written by its bare name into the current
// directory, which is the target drive's root.
#include <string>
#include <vector>

#include "install/install_steps.h"
#include "install/trvins7.h"
#include "services/drive_services.h"
#include "services/record_file.h"

namespace trv::install {

namespace {

// The defaults always name drive C, whichever drive the tree was made on.
constexpr const char* kMainDir = "C:\\TRV\\";
constexpr const char* kAdventureDir = "C:\\TRV\\ADV\\";
constexpr const char* kThirdDir = "C:\\FLY\\";
constexpr const char* kAirportDir = "C:\\TRV\\AIRPORT\\";
constexpr const char* kAircraftDir = "C:\\TRV\\AIRCRAFT\\";
constexpr const char* kUserName = "Marvin Q. Pettibone";
constexpr const char* kUserPhone = "(555) 010-2987";

}  // namespace

void WriteParameterFile(Installer& installer) {
  console::Console& console = installer.console;
  InstallState& state = installer.state;
  const std::string in_tree = state.TargetDrive + "\\TRV\\PARM.OVL";
  if (services::FileExists(installer.dos, WithNul(in_tree)) == -1) {
    // Never the case in an installation: \TRV is new and no copied file has
    // this name. A parameter file found there is read as the product reads
    // it, and the program ends without writing one: the installation is
    // left without its parameter file and closing screen.
    services::TextRecordFile file(installer.dos, in_tree, services::TextRecordFile::Mode::kInput);
    services::TextItem main_dir = std::string(), adventure_dir = std::string(),
                       third_dir = std::string(), airport_dir = std::string(),
                       aircraft_dir = std::string(), name = std::string(), fg = std::int16_t{0},
                       bg = std::int16_t{0}, phone = std::string();
    file.ReadTextRecord({&main_dir, &adventure_dir, &third_dir, &airport_dir, &aircraft_dir, &name,
                         &fg, &bg, &phone});
    file.Close();
    state.FgColor = std::get<std::int16_t>(fg);
    state.BgColor = std::get<std::int16_t>(bg);
    EndProgram(kExitIncomplete);
  }

  console.ClearScreen();
  // The colours written as items 7 and 8; the screen's colours stay.
  state.FgColor = 15;
  state.BgColor = 0;
  console.CenterLine(12, "PARM.OVL - Creating Now...");
  {
    services::TextRecordFile file(installer.dos, "PARM.OVL",
                                  services::TextRecordFile::Mode::kOutput);
    file.WriteTextRecord({std::string(kMainDir), std::string(kAdventureDir), std::string(kThirdDir),
                          std::string(kAirportDir), std::string(kAircraftDir),
                          std::string(kUserName), static_cast<std::int16_t>(state.FgColor),
                          static_cast<std::int16_t>(state.BgColor), std::string(kUserPhone)});
    file.Close();
  }
  console.ClearScreen();
}

}  // namespace trv::install
