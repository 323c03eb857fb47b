// Text-record files: the line format written, the item rules read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_test_support.h"
#include "services/record_file.h"
#include "support/host_drives.h"
#include "support/temp_drive.h"

namespace trv::services {
namespace {

using DosDrives = test::HostDrives;
using test::FatalMessage;
using test::TempDrive;
using Mode = TextRecordFile::Mode;

// Each test gets its own temp drive, mounted as writable drive C with a TRV directory already in
// it. Tests open files by DOS path through `dos_` and check the bytes on the host side through
// `c_`, so the class is not judged by its own reader alone.
class TextRecordTest : public ::testing::Test {
 protected:
  TextRecordTest() {
    c_.MakeDir("TRV");
    dos_.Mount('C', c_.path(), false);
  }
  // Reads the items of `bytes` into variables of the types of `expected`.
  std::vector<TextItem> ReadBack(const std::string& bytes, std::vector<TextItem> types) {
    // The items passed in do two jobs: the alternative each one holds tells the reader how to
    // parse that field, and the same item then receives the value. `types` is a by-value copy, so
    // the caller's list stays as it was.
    c_.WriteFile("TRV/IN.TXT", bytes);
    TextRecordFile file(dos_, "C:\\TRV\\IN.TXT", Mode::kInput);
    std::vector<TextItem*> variables;
    // Taking `auto&` matters: the pointers must reach the elements of `types` itself, which is not
    // resized before it is returned.
    for (auto& variable : types) variables.push_back(&variable);
    file.ReadTextRecord(variables);
    return types;
  }
  // Declared before `dos_`, so the folder is still there when the mounted drives are destroyed.
  TempDrive c_{"trv-c"};
  DosDrives dos_;
};

TEST_F(TextRecordTest, WritesTheTwelveByteLine) {
  // The path carries one trailing NUL byte, and the file must still appear as plain PARM.OVL.
  TextRecordFile file(dos_, std::string("C:\\TRV\\PARM.OVL") + '\0', Mode::kOutput);
  file.WriteTextRecord({std::string("C:\\"), std::int16_t{15}, std::int16_t{0}});
  // Checked before Close, so the record has to reach the host file as soon as it is written. The
  // count is 5 bytes for the quoted string, 3 for ",15", 2 for ",0" and 2 for CR LF, 12 in all.
  EXPECT_EQ(c_.ReadFile("TRV/PARM.OVL"), "\"C:\\\",15,0\r\n");
  file.Close();
  EXPECT_EQ(c_.ReadFile("TRV/PARM.OVL"), "\"C:\\\",15,0\r\n");  // close adds nothing
}

TEST_F(TextRecordTest, OutputEmptiesAnExistingFile) {
  // 300 old bytes against a 4-byte record: anything not emptied would show after "-7\r\n".
  c_.WriteFile("TRV/PARM.OVL", std::string(300, 'x'));
  TextRecordFile file(dos_, "C:\\TRV\\PARM.OVL", Mode::kOutput);
  file.WriteTextRecord({std::int16_t{-7}});
  file.Close();
  EXPECT_EQ(c_.ReadFile("TRV/PARM.OVL"), "-7\r\n");
}

TEST_F(TextRecordTest, ANegativeIntegerRoundTrips) {
  {
    // The inner block ends the writer's life before the same name is opened for input. -32768 is
    // the lowest 16-bit value.
    TextRecordFile file(dos_, "C:\\TRV\\N.TXT", Mode::kOutput);
    file.WriteTextRecord({std::int16_t{-32768}, std::string("x"), std::int16_t{-1}});
  }
  EXPECT_EQ(c_.ReadFile("TRV/N.TXT"), "-32768,\"x\",-1\r\n");
  TextRecordFile file(dos_, "C:\\TRV\\N.TXT", Mode::kInput);
  TextItem a = std::int16_t{}, b = std::string(), c = std::int16_t{};
  file.ReadTextRecord({&a, &b, &c});
  EXPECT_EQ(a, TextItem(std::int16_t{-32768}));
  EXPECT_EQ(b, TextItem(std::string("x")));
  EXPECT_EQ(c, TextItem(std::int16_t{-1}));
}

TEST_F(TextRecordTest, ReadsItemsByTheRules) {
  using S = std::string;
  using I = std::int16_t;
  struct Case {
    std::string bytes;
    std::vector<TextItem> expected;
  };
  const std::vector<Case> cases = {
      {"\"C:\\TRV\",15,0\r\n", {S("C:\\TRV"), I(15), I(0)}},
      {"  \"a, b\r\nc\" ,7\r\n", {S("a, b\r\nc"), I(7)}},    // all between the quotes belongs
      {"\"x\"y\r\n", {S("x"), S("y")}},                      // another byte starts the next item
      {"\"x\"  \r\n\"y\"", {S("x"), S("y")}},                // items span lines
      {"abc  ,def\r\nghi", {S("abc"), S("def"), S("ghi")}},  // unquoted: trailing blanks go
      {" \t lead ,", {S("lead")}},                           // leading blanks and tabs go
      {",,x", {S(""), S(""), S("x")}},
      {"-12 ,3\r\n4", {I(-12), I(3), I(4)}},
      {"+5,12AB,", {I(5), I(12)}},  // the sign and digits count
      {"\"unclosed", {S("unclosed")}},
      {"\"C:\\TRV\\AIRPORT\\\",\"C:\\TRV\\AIRCRAFT\\\",\"C:\\TRV\\ADV\\\",\"C:\\TRV\\\",\"C:\\\","
       "\"NAME\",15,0,\"(000) 000-0000\"\r\n",
       {S("C:\\TRV\\AIRPORT\\"), S("C:\\TRV\\AIRCRAFT\\"), S("C:\\TRV\\ADV\\"), S("C:\\TRV\\"),
        S("C:\\"), S("NAME"), I(15), I(0), S("(000) 000-0000")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    std::vector<TextItem> types;
    for (const auto& item : c.expected) {
      // A blank item of the same alternative as the expected one, so "12AB," read as an integer
      // gives 12, while a string item there would be parsed by the other rules.
      types.push_back(std::holds_alternative<S>(item) ? TextItem(S()) : TextItem(I()));
    }
    EXPECT_EQ(ReadBack(c.bytes, types), c.expected);
  }
}

TEST_F(TextRecordTest, FatalStops) {
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* message;
  };
  // One item, then only a line end and two blanks, so asking for a second item runs into the end
  // of the file.
  c_.WriteFile("TRV/ONE.TXT", "\"a\"\r\n  ");
  const std::vector<Case> cases = {
      {"input of a missing file",
       [&] { TextRecordFile f(dos_, "C:\\TRV\\NONE.TXT", Mode::kInput); }, "File not found"},
      {"input in a missing directory",
       [&] { TextRecordFile f(dos_, "C:\\NO\\NONE.TXT", Mode::kInput); }, "Path not found"},
      {"output in a missing directory",
       [&] { TextRecordFile f(dos_, "C:\\NO\\X.TXT", Mode::kOutput); }, "Path not found"},
      {"output onto a directory", [&] { TextRecordFile f(dos_, "C:\\TRV", Mode::kOutput); },
       "Path/File access error"},
      {"past the end",
       [&] {
         TextRecordFile f(dos_, "C:\\TRV\\ONE.TXT", Mode::kInput);
         TextItem a = std::string(), b = std::string();
         f.ReadTextRecord({&a, &b});
       },
       "Input past end of file"},
      {"output of an open file",
       [&] {
         RecordFile open(dos_, "C:\\TRV\\ONE.TXT", 2);
         // The name differs from the open one only in case and must still count as the same file.
         TextRecordFile f(dos_, "c:\\trv\\one.txt", Mode::kOutput);
       },
       "File already open"},
      {"an integer too large",
       [&] {
         // 40000 is above 32767, the largest value the 16-bit item can hold.
         c_.WriteFile("TRV/BIG.TXT", "40000\r\n");
         TextRecordFile f(dos_, "C:\\TRV\\BIG.TXT", Mode::kInput);
         TextItem a = std::int16_t{};
         f.ReadTextRecord({&a});
       },
       "Overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FatalMessage(c.body), c.message);
  }
  // Opening for output empties a file, so unchanged bytes show that the refused open stopped
  // before touching it.
  EXPECT_EQ(c_.ReadFile("TRV/ONE.TXT"), "\"a\"\r\n  ");
}

TEST_F(TextRecordTest, AFullDiskIsDiskFull) {
  // The record needs 22 bytes: 17 for the quoted path, 3 for ",15" and 2 for CR LF. With a limit
  // of 10 the write can only go through in part, and those 10 bytes stay in the file.
  std::string outcome = test::InChildWithFileLimit(10, [&] {
    return FatalMessage([&] {
      TextRecordFile file(dos_, "C:\\TRV\\PARM.OVL", Mode::kOutput);
      file.WriteTextRecord({std::string("C:\\TRV\\AIRPORT\\"), std::int16_t{15}});
    });
  });
  EXPECT_EQ(outcome, "Disk full");
  EXPECT_EQ(c_.ReadFile("TRV/PARM.OVL").size(), 10u);
}

// Stands outside the fixture because that mounts its drive writable. The open itself must fail,
// before a host file is created.
TEST(TextRecordReadOnlyTest, AWriteProtectedDiskIsPermissionDenied) {
  TempDrive c;
  DosDrives dos;
  dos.Mount('C', c.path(), true);
  EXPECT_EQ(FatalMessage([&] { TextRecordFile f(dos, "C:\\PARM.OVL", Mode::kOutput); }),
            "Permission denied");
  EXPECT_FALSE(c.Exists("PARM.OVL"));
}

}  // namespace
}  // namespace trv::services
