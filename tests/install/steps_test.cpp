// The installation's steps called on their own, for the cases the whole
// flow never reaches: a data directory prepared before, a parameter file
// already in \TRV, a copy that fails after its source was found.
#include <gtest/gtest.h>

#include "install/expected_files.h"
#include "install/rig.h"

namespace trv::install::test {
namespace {

// The state RunInstall has when its steps run: target E, its root current.
void AsAfterTheTree(Rig& rig) {
  rig.installer.state.TargetDrive = "E:";
  rig.e.MakeDir("TRV/AIRPORT");
  rig.e.MakeDir("TRV/AIRCRAFT");
  rig.e.MakeDir("TRV/ADV");
  rig.StartIn('E', "\\");
}

TEST(Steps, DataDirectoryPreparedBeforeIsEmptiedAndPreparedAgain) {
  Rig rig;
  AsAfterTheTree(rig);
  rig.e.WriteFile("TRV/AIRPORT/A.IDX", "\x07\x00");
  rig.e.WriteFile("TRV/AIRPORT/Q.IDX", "\x09\x00\x02\x00");
  rig.e.WriteFile("TRV/AIRPORT/OLD.DAT", std::string(900, 'x'));
  rig.e.WriteFile("TRV/AIRPORT/AIRPORT.DAT", std::string(9000, 'x'));
  PrepareDataDirectory(rig.installer, DataKind::kAirport);
  EXPECT_EQ(expected::DataDirectoryDiff(rig.e / "TRV/AIRPORT", true), "");
  EXPECT_EQ(rig.Text(14, 12, 56), "CREATING INDEX FILE Z.IDX" + std::string(20, ' '));
  EXPECT_EQ(rig.console.attribute(), 0x0F);
}

TEST(Steps, LetterIndexWithoutDataFileIsFileNotFound) {
  Rig rig;
  AsAfterTheTree(rig);
  rig.e.WriteFile("TRV/AIRCRAFT/A.IDX", "\x01\x00");
  const Ending ending = rig.Catch([&] {
    PrepareDataDirectory(rig.installer, DataKind::kAircraft);
    throw ProgramEnd{};
  });
  EXPECT_TRUE(ending.fatal);
  EXPECT_EQ(ending.message, "File not found");
  EXPECT_FALSE(rig.e.Exists("TRV/AIRCRAFT/A.IDX"));  // the *.IDX deletion came first
}

TEST(Steps, RecordIdxLineNamesTheRealPath) {
  Rig rig;
  AsAfterTheTree(rig);
  rig.Catch([&] {
    PrepareDataDirectory(rig.installer, DataKind::kAircraft);
    throw ProgramEnd{};
  });
  EXPECT_EQ(rig.installer.state.BlankLine, std::string(60, ' '));
  // The working screen of AIRCRAFT: its title-less window, the blinking
  // "Working..." and the last progress line.
  EXPECT_EQ(rig.Text(10, 35, 44), "Working...");
  EXPECT_EQ(rig.console.cell(10, 35).attr, 0x8F);
  EXPECT_EQ(rig.Text(12, 30, 48), "PREPARING DIRECTORY");
  EXPECT_EQ(rig.Text(9, 9, 13), "\xC9\xCD\xCD\xCD\xCD");
}

// The RECORD.IDX line, seen when the slot index cannot be made (a directory
// of that name): the path on the target drive in the swapped colours, and
// for AIRCRAFT on a 60-column bar.
TEST(Steps, RecordIdxLineWhileTheSlotIndexIsMade) {
  struct Case {
    DataKind kind;
    std::string dir;
    std::string line;
    int first_swapped, last_swapped;
  };
  const Case cases[] = {
      {DataKind::kAirport, "TRV/AIRPORT/RECORD.IDX", "CREATING E:\\TRV\\AIRPORT\\RECORD.IDX", 23,
       56},
      {DataKind::kAircraft, "TRV/AIRCRAFT/RECORD.IDX", "CREATING E:\\TRV\\AIRCRAFT\\RECORD.IDX", 10,
       69},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Rig rig;
    AsAfterTheTree(rig);
    rig.e.MakeDir(c.dir);
    const Ending ending = rig.Catch([&] {
      PrepareDataDirectory(rig.installer, c.kind);
      throw ProgramEnd{};
    });
    EXPECT_TRUE(ending.fatal);
    EXPECT_EQ(ending.message, "Path/File access error");
    const int first = (80 - static_cast<int>(c.line.size())) / 2;
    EXPECT_EQ(rig.Text(14, first, first + static_cast<int>(c.line.size()) - 1), c.line);
    for (int column = 10; column <= 69; ++column) {  // the window's interior
      const bool swapped = column >= c.first_swapped && column <= c.last_swapped;
      EXPECT_EQ(rig.console.cell(14, column).attr, swapped ? 0x70 : 0x0F) << "column " << column;
    }
    EXPECT_EQ(rig.console.attribute(), 0x0F);
  }
}

TEST(Steps, ParameterFileFoundInTheTreeIsReadAndTheProgramEnds) {
  Rig rig;
  AsAfterTheTree(rig);
  rig.e.WriteFile("TRV/PARM.OVL",
                  "\"D:\\TRV\\\",\"D:\\TRV\\ADV\\\",\"D:\\FLY\\\",\"D:\\TRV\\AIRPORT\\\","
                  "\"D:\\TRV\\AIRCRAFT\\\",\"Someone Else\",14,1,\"(555) 010-0000\"\r\n");
  rig.installer.console.CenterLine(5, "still here");
  const Ending ending = rig.Catch([&] { WriteParameterFile(rig.installer); });
  EXPECT_FALSE(ending.fatal) << ending.message;
  EXPECT_EQ(ending.status, kExitIncomplete);
  EXPECT_EQ(rig.installer.state.FgColor, 14);
  EXPECT_EQ(rig.installer.state.BgColor, 1);
  EXPECT_FALSE(rig.e.Exists("PARM.OVL"));
  EXPECT_EQ(rig.Text(5, 35, 44), "still here");  // no message, no clearing
}

TEST(Steps, ParameterFileReplacesOneInTheRoot) {
  Rig rig;
  AsAfterTheTree(rig);
  rig.e.WriteFile("PARM.OVL", std::string(500, 'x'));
  rig.installer.state.FgColor = 3;
  rig.installer.state.BgColor = 5;
  WriteParameterFile(rig.installer);
  EXPECT_EQ(rig.e.ReadFile("PARM.OVL"), expected::kParmOvl);
  EXPECT_EQ(rig.installer.state.FgColor, 15);
  EXPECT_EQ(rig.installer.state.BgColor, 0);
  EXPECT_TRUE(rig.Cleared(rig.console.attribute()));
}

// Mended: a copy that fails although FileExists found its source stops the
// program with the cause's message, never on the closing screen.
TEST(Steps, CopyThatCannotCreateItsTargetIsAFatalStop) {
  Rig rig;
  rig.Keys(kToDrivePrompt);
  rig.Keys("EY");
  rig.Do([&] { rig.e.MakeDir("TRV/TRVU.DOC"); });  // a directory where the copy goes
  rig.Keys("CCC");
  const Ending ending = rig.Run();
  EXPECT_TRUE(ending.fatal);
  EXPECT_EQ(ending.message, "Path/File access error");
  EXPECT_EQ(rig.e.ReadFile("TRV/TRVU.EXE"), DiskFileBytes("TRVU.EXE"));
  EXPECT_FALSE(rig.e.Exists("PARM.OVL"));
  EXPECT_EQ(rig.Text(12, 35, 44), "Working...");
}

}  // namespace
}  // namespace trv::install::test
