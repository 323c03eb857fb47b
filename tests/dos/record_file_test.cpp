// Record files byte for byte, the 2-byte integer, DeleteMatching, and the
// fatal stops of the file operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_test_support.h"
#include "services/drive_services.h"
#include "services/fatal.h"
#include "services/record_file.h"
#include "support/host_drives.h"
#include "support/memory_volume.h"
#include "support/temp_drive.h"

namespace trv::services {
namespace {

using DosDrives = test::HostDrives;
using test::FatalMessage;
using test::TempDrive;

// Gives each test its own host directory mounted as a writable C:, with TRV/AIRPORT already there
// because opening a record file does not create missing directories. dos_ is declared after c_, so
// the drive table is destroyed while the directory behind it still exists.
class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() {
    c_.MakeDir("TRV/AIRPORT");
    dos_.Mount('C', c_.path(), false);
  }
  TempDrive c_{"trv-c"};
  DosDrives dos_;
};

TEST(Int16Test, EncodesLowByteFirst) {
  struct Case {
    std::int16_t value;
    std::string bytes;
  };
  // Built from character lists so that zero bytes count. 9999 is 270F hex and is stored as 0F 27;
  // -32768 is 8000 hex and is stored as 00 80.
  const Case cases[] = {
      {0, {'\x00', '\x00'}},     {1, {'\x01', '\x00'}},   {2, {'\x02', '\x00'}},
      {9999, {'\x0F', '\x27'}},  {-1, {'\xFF', '\xFF'}},  {-32768, {'\x00', '\x80'}},
      {32767, {'\xFF', '\x7F'}}, {256, {'\x00', '\x01'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EncodeInt16(c.value), c.bytes);
    EXPECT_EQ(DecodeInt16(c.bytes), c.value);
    EXPECT_EQ(DecodeInt16(c.bytes + "rest"), c.value);  // only the first two bytes count
  }
  // Fewer than two bytes cannot make an integer: both one byte and none stop the program instead
  // of being filled up with zeros.
  EXPECT_EQ(FatalMessage([] { DecodeInt16("x"); }), "Illegal function call");
  EXPECT_EQ(FatalMessage([] { DecodeInt16(""); }), "Illegal function call");
}

// The drive table mounts any volume: records written through the services
// onto a FAT disk held in memory, with no host file, read back the same.
TEST(MemoryDisk, RecordsThroughTheServicesReadBack) {
  // Declared before the drive table, so it outlives it and its image can still be searched at the
  // end.
  test::MemoryVolume memory;
  platform::DosDrives dos;
  dos.Mount('C', memory.volume);
  ASSERT_EQ(MakeDir(dos, "C:\\TRV"), 0);
  // -1 is the "yes" of these services and 0 the "no", unlike MakeDir, where 0 means success.
  EXPECT_EQ(DirExists(dos, "C:\\TRV"), -1);
  {
    RecordFile file(dos, "C:\\TRV\\RECORD.IDX", 2);
    const auto field = file.DefineFields({2})[0];
    for (std::int16_t n = 1; n <= 300; ++n) {
      file.Assign(field, EncodeInt16(n));
      file.Write(n);
    }
    file.Close();
  }
  RecordFile again(dos, "C:\\TRV\\RECORD.IDX", 2);
  const auto field = again.DefineFields({2})[0];
  // Reading 300 and then 7 shows that the position comes from the record number and not from the
  // last read: with length 2, record 300 starts at byte 598 and record 7 at byte 12.
  again.Read(300);
  EXPECT_EQ(DecodeInt16(again.Value(field)), 300);
  again.Read(7);
  EXPECT_EQ(DecodeInt16(again.Value(field)), 7);
  again.Close();
  // The bytes are on the disk in memory: its root holds TRV.
  EXPECT_NE(memory.image->bytes().find("TRV        "), std::string::npos);
}

TEST_F(RecordFileTest, AssignLeftJustifiesBlankFilledAndCut) {
  struct Case {
    const char* text;
    int width;
    std::string stored;
  };
  const Case cases[] = {
      {"DUMMY FILE", 2, "DU"},
      {"356", 5, "356  "},
      {"", 42, std::string(42, ' ')},
      {"EXACT", 5, "EXACT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordFile file(dos_, "C:\\FIELDS.DAT", 50);
    // The three widths add up to the record length of 50, for example 1, 42 and 7. The outer
    // fields are guards on both sides of the one under test.
    auto fields = file.DefineFields({1, c.width, 50 - 1 - c.width});
    file.Assign(fields[0], "<");
    file.Assign(fields[2], ">");
    // Assigned after its neighbours, so that a value running over the field's edge would destroy a
    // guard and be noticed.
    file.Assign(fields[1], c.text);
    EXPECT_EQ(file.Value(fields[1]), c.stored);
    EXPECT_EQ(file.Value(fields[0]), "<");  // bytes outside the field stay
    EXPECT_EQ(file.Value(fields[2]).substr(0, 1), ">");
  }
  RecordFile file(dos_, "C:\\FIELDS.DAT", 2);
  auto fields = file.DefineFields({2});
  file.Assign(fields[0], EncodeInt16(1));
  // The explicit length 2 is needed: without it the string would end at the zero byte.
  EXPECT_EQ(file.Value(fields[0]), std::string("\x01\x00", 2));
  // Takes the stored integer through decode, add and encode, as a counter record is raised: 01 00
  // becomes 02 00. The cast is needed because the sum is an int.
  file.Assign(fields[0],
              EncodeInt16(static_cast<std::int16_t>(DecodeInt16(file.Value(fields[0])) + 1)));
  EXPECT_EQ(file.Value(fields[0]), std::string("\x02\x00", 2));
}

TEST_F(RecordFileTest, Record2OfANewFileOfLength267) {
  RecordFile file(dos_, "C:\\TRV\\AIRPORT\\AIRPORT.DAT", 267);
  // 20 + 2 + 245 fill the 267 bytes exactly, so the three values joined together are the whole
  // record buffer.
  auto fields = file.DefineFields({20, 2, 245});
  file.Read(2);  // created empty: record 2 reads as 267 zero bytes
  EXPECT_EQ(file.Value(fields[0]) + file.Value(fields[1]) + file.Value(fields[2]),
            std::string(267, '\0'));
  file.Assign(fields[0], "DUMMY FILE");
  file.Assign(fields[1], EncodeInt16(1));
  // An empty text still overwrites the field, turning its 245 zero bytes into blanks.
  file.Assign(fields[2], "");
  file.Write(2);
  std::string expected = std::string("DUMMY FILE") + std::string(10, ' ') +
                         std::string("\x01\x00", 2) + std::string(245, ' ');
  // A read of the file finds the record written, on the host as well.
  file.Assign(fields[0], "");
  // The first field was blanked in the buffer just before, so finding DUMMY FILE again proves that
  // the read refilled it.
  file.Read(2);
  EXPECT_EQ(file.Value(fields[0]) + file.Value(fields[1]) + file.Value(fields[2]), expected);
  std::string bytes = c_.ReadFile("TRV/AIRPORT/AIRPORT.DAT");
  // Record 2 starts at byte 267, so writing it alone makes the file 2 * 267 = 534 bytes long,
  // although record 1 was never written.
  ASSERT_EQ(bytes.size(), 534u);
  EXPECT_EQ(bytes.substr(267), expected);
  file.Close();
  EXPECT_EQ(c_.ReadFile("TRV/AIRPORT/AIRPORT.DAT"), bytes);  // close writes nothing more
}

TEST_F(RecordFileTest, NineThousandNineHundredNinetyNineRecordsOfLength2) {
  {
    RecordFile file(dos_, "C:\\TRV\\AIRPORT\\RECORD.IDX", 2);
    auto fields = file.DefineFields({2});
    for (int n = 1; n <= 9999; ++n) {
      // Record 1 holds 1 and the other 9998 hold 0, so the first two bytes differ from all that
      // follow.
      file.Assign(fields[0], EncodeInt16(static_cast<std::int16_t>(n == 1 ? 1 : 0)));
      file.Write(n);
    }
    // The close has to come before the host file is examined, since writes may still be held back
    // until then.
    file.Close();
  }
  std::string before = c_.ReadFile("TRV/AIRPORT/RECORD.IDX");
  ASSERT_EQ(before.size(), 19998u);
  RecordFile file(dos_, "C:\\TRV\\AIRPORT\\RECORD.IDX", 2);  // an existing file is kept
  auto fields = file.DefineFields({2});
  EXPECT_EQ(c_.ReadFile("TRV/AIRPORT/RECORD.IDX"), before);
  file.Read(1);
  EXPECT_EQ(DecodeInt16(file.Value(fields[0])), 1);
  file.Assign(fields[0], EncodeInt16(2));
  // Rewrites bytes 0 and 1 in place; the checks below require the length and the other 19996 bytes
  // to stay as they were.
  file.Write(1);
  file.Close();
  std::string after = c_.ReadFile("TRV/AIRPORT/RECORD.IDX");
  ASSERT_EQ(after.size(), 19998u);
  EXPECT_EQ(after.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(after.substr(2), before.substr(2));
}

TEST_F(RecordFileTest, AShortRecordAtTheEndIsFilledWithZeros) {
  c_.WriteFile("THREE.DAT", "abc");
  RecordFile file(dos_, "C:\\THREE.DAT", 2);
  auto fields = file.DefineFields({2});
  // Record 2 covers bytes 2 and 3, but the file ends after byte 2: "c" is read and the missing
  // byte becomes zero.
  file.Read(2);
  EXPECT_EQ(file.Value(fields[0]), std::string("c\0", 2));
  // Record 9 would start at byte 16, wholly past the end. It reads as zeros without an error, and
  // the file must not grow through reading.
  file.Read(9);
  EXPECT_EQ(file.Value(fields[0]), std::string(2, '\0'));
  EXPECT_EQ(c_.ReadFile("THREE.DAT"), "abc");
}

// Every fatal stop of the record files that the host can cause, caused.
TEST_F(RecordFileTest, FatalStops) {
  c_.WriteFile("TRV/AIRPORT/A.IDX", "");
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* message;
  };
  // The bodies only run in the loop below, each inside FatalMessage. A missing directory gives
  // "Path not found" on opening but "File not found" on deleting.
  const std::vector<Case> cases = {
      {"record length 0", [&] { RecordFile f(dos_, "C:\\X.DAT", 0); }, "Illegal function call"},
      {"fields too wide",
       [&] {
         RecordFile f(dos_, "C:\\X.DAT", 4);
         // 2 + 3 = 5 bytes do not fit a record of 4.
         f.DefineFields({2, 3});
       },
       "FIELD overflow"},
      {"write record 0",
       [&] {
         RecordFile f(dos_, "C:\\X.DAT", 4);
         f.Write(0);
       },
       "Bad record number"},
      {"read record -1",
       [&] {
         RecordFile f(dos_, "C:\\X.DAT", 4);
         f.Read(-1);
       },
       "Bad record number"},
      {"beyond 32 bits",
       [&] {
         RecordFile f(dos_, "C:\\X.DAT", 267);
         // The record would start at 19,999,999 * 267, about 5.3 billion, above the 4,294,967,295
         // that 32 bits can hold.
         f.Write(20'000'000);
       },
       "Bad record number"},
      {"missing directory", [&] { RecordFile f(dos_, "C:\\NODIR\\X.DAT", 2); }, "Path not found"},
      {"a directory's name", [&] { RecordFile f(dos_, "C:\\TRV", 2); }, "Path/File access error"},
      {"no disk in A", [&] { RecordFile f(dos_, "A:\\X.DAT", 2); }, "Disk not ready"},
      {"delete nothing", [&] { DeleteMatching(dos_, "C:\\TRV\\AIRPORT\\*.DAT"); },
       "File not found"},
      {"delete in a missing directory", [&] { DeleteMatching(dos_, "C:\\NODIR\\*.IDX"); },
       "File not found"},
      {"delete an open file",
       [&] {
         // f must stay in scope during the delete, because it is the open handle that makes the
         // pattern's only match undeletable.
         RecordFile f(dos_, "C:\\TRV\\AIRPORT\\A.IDX", 2);
         DeleteMatching(dos_, "C:\\TRV\\AIRPORT\\*.IDX");
       },
       "File already open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FatalMessage(c.body), c.message);
  }
  EXPECT_TRUE(c_.Exists("TRV/AIRPORT/A.IDX"));
}

TEST_F(RecordFileTest, TheFatalStopNamesTheCaller) {
  // The offset counts down to the constructor call, so no line may be added or removed between
  // here and that call.
  int line = __LINE__ + 2;
  try {
    RecordFile file(dos_, "C:\\NODIR\\X.DAT", 2);
    FAIL() << "no fatal stop";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
    EXPECT_NE(error.WhereText().find("record_file_test.cpp"), std::string::npos);
  }
}

// A disk that fills up part way through records the drive table held back:
// the file holds exactly what writing each record at once would have left,
// and the program stops with "Disk full" located at the call that wrote the
// record that did not fit, whichever call found it (the close, a read, a
// write elsewhere, the flush before a wait, or the ending's flush after
// the file was dropped without a close).
TEST_F(RecordFileTest, AFullDiskIsDiskFullAtTheRecordThatDidNotFit) {
  // Record 1 and records 2 to 40 (length 10) from two calls.
  unsigned lines[2] = {};
  // Notes the source line of each of the two Write calls just before making it. Each __LINE__ + 1
  // must stay directly above its call, or the expected "Disk full" lines no longer fit.
  auto write_records = [&](RecordFile& file) {
    auto field = file.DefineFields({10})[0];
    file.Assign(field, "FIRST");
    lines[0] = __LINE__ + 1;
    file.Write(1);
    for (int n = 2; n <= 40; ++n) {
      file.Assign(field, "RECORD " + std::to_string(n));
      lines[1] = __LINE__ + 1;
      file.Write(n);
    }
  };
  // What the records make without a limit (and the lines of the two calls).
  {
    RecordFile file(dos_, "C:\\WHOLE.DAT", 10);
    write_records(file);
    file.Close();
  }
  const std::string whole = c_.ReadFile("WHOLE.DAT");
  ASSERT_EQ(whole.substr(0, 20), "FIRST     RECORD 2  ");
  ASSERT_EQ(whole.size(), 400u);
  // The call that is expected to bring the failure to light; the line reported must be that of the
  // record's own Write in every case.
  enum class FoundBy { kClose, kRead, kWriteElsewhere, kWait, kEnding };
  struct Case {
    rlim_t limit;
    FoundBy found_by;
  };
  // Limits are file sizes in bytes. At 0 and 5 record 1 does not fit; at 10 it fits exactly and
  // record 2 fails; at 11 one byte of record 2 gets in; at 399 only the last byte of record 40 is
  // missing; at 400 everything fits.
  const Case cases[] = {
      {0, FoundBy::kClose},
      {5, FoundBy::kClose},
      {10, FoundBy::kClose},
      {11, FoundBy::kRead},
      {399, FoundBy::kWriteElsewhere},
      {255, FoundBy::kWait},
      {100, FoundBy::kEnding},
      {400, FoundBy::kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    // Each case has to start without the file, or bytes kept by the case before would pass for its
    // own.
    std::filesystem::remove(c_.path() / "TRV/AIRPORT/AIRPORT.DAT");
    std::string outcome = test::InChildWithFileLimit(c.limit, [&] {
      try {
        if (c.found_by == FoundBy::kEnding) {
          {
            RecordFile file(dos_, "C:\\TRV\\AIRPORT\\AIRPORT.DAT", 10);
            write_records(file);
          }  // dropped: its destructor cannot pass the failure on
          dos_.FlushHeldWrites();
          return std::string("(no fatal stop)");
        }
        RecordFile file(dos_, "C:\\TRV\\AIRPORT\\AIRPORT.DAT", 10);
        write_records(file);
        if (c.found_by == FoundBy::kRead) file.Read(1);
        // Record 90 starts at byte 890, not at byte 400 where the held records end, so it cannot
        // join them and they must go out first. The failure still belongs to the earlier Write,
        // not to this one.
        if (c.found_by == FoundBy::kWriteElsewhere) file.Write(90);
        // A direct flush throws HeldWriteError, not FatalError, hence the two handlers; both build
        // the same text, so one expected string serves all cases.
        if (c.found_by == FoundBy::kWait) dos_.FlushHeldWrites();
        file.Close();
      } catch (const platform::HeldWriteError& failure) {
        // Found by the drive table's own flush: the services make its message.
        return std::string(HeldWriteMessage(failure)) + " at line " +
               std::to_string(failure.where().line());
      } catch (const FatalError& error) {
        return std::string(error.what()) + " at line " + std::to_string(error.where().line());
      }
      return std::string("(no fatal stop)");
    });
    // A record that fits only in part keeps its first bytes: limit 11 leaves "FIRST", five blanks
    // and the "R" of record 2.
    const std::size_t kept = std::min<std::size_t>(c.limit, whole.size());
    const std::string want =
        c.limit >= whole.size()
            ? "(no fatal stop)"
            : "Disk full at line " + std::to_string(c.limit < 10 ? lines[0] : lines[1]);
    EXPECT_EQ(outcome, want);
    EXPECT_EQ(c_.ReadFile("TRV/AIRPORT/AIRPORT.DAT"), whole.substr(0, kept));
  }
}

TEST(RecordFileReadOnlyTest, AWriteProtectedDiskIsPermissionDenied) {
  TempDrive c;
  c.WriteFile("OLD.DAT", "0123");
  DosDrives dos;
  dos.Mount('C', c.path(), true);
  EXPECT_EQ(FatalMessage([&] { RecordFile f(dos, "C:\\NEW.DAT", 2); }), "Permission denied");
  EXPECT_FALSE(c.Exists("NEW.DAT"));
  // The file exists and nothing has to be created, so the open succeeds even though the disk is
  // write-protected.
  RecordFile old(dos, "C:\\OLD.DAT", 2);  // opens; reading works
  auto fields = old.DefineFields({2});
  old.Read(2);
  EXPECT_EQ(old.Value(fields[0]), "23");
  // The write itself stops the program rather than being held back, so the close that follows has
  // nothing to report.
  EXPECT_EQ(FatalMessage([&] { old.Write(1); }), "Permission denied");
  old.Close();
  EXPECT_EQ(FatalMessage([&] { DeleteMatching(dos, "C:\\*.DAT"); }), "Permission denied");
  EXPECT_EQ(c.ReadFile("OLD.DAT"), "0123");
}

TEST_F(RecordFileTest, DeleteMatchingUsesDosWildcardsOnNormalFiles) {
  struct Case {
    const char* pattern;
    std::vector<std::string> left;
  };
  // The order matters: what is left is collected in this order and compared with each case's list
  // element by element. "ab.idx" checks that case is ignored, "IDX" a name without an extension.
  const std::vector<std::string> all = {"A.IDX",       "B.IDX", "RECORD.IDX",
                                        "AIRPORT.DAT", "IDX",   "ab.idx"};
  // "?" stands for one character, so "?.IDX" takes A and B but leaves "ab.idx" and RECORD.IDX.
  // "*.*" also takes "IDX", which has no dot.
  const Case cases[] = {
      {"C:\\TRV\\AIRPORT\\*.IDX", {"AIRPORT.DAT", "IDX"}},
      {"C:\\TRV\\AIRPORT\\?.IDX", {"RECORD.IDX", "AIRPORT.DAT", "IDX", "ab.idx"}},
      {"C:\\TRV\\AIRPORT\\*",
       {"A.IDX", "B.IDX", "RECORD.IDX", "AIRPORT.DAT", "ab.idx"}},  // no extension only
      {"C:\\TRV\\AIRPORT\\*.*", {}},
      {"C:\\TRV\\AIRPORT\\A*.*", {"B.IDX", "RECORD.IDX", "IDX"}},
      {"c:\\trv\\airport\\record.idx", {"A.IDX", "B.IDX", "AIRPORT.DAT", "IDX", "ab.idx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // All files are written again for every pattern, because the one before has deleted some of
    // them.
    for (const auto& name : all) c_.WriteFile("TRV/AIRPORT/" + name, name);
    // The directory's name matches "*.IDX", so only its being a directory keeps it. TOOLONG.IDXX
    // has a four-letter extension and must survive even "*.*".
    c_.MakeDir("TRV/AIRPORT/SUB.IDX");
    c_.WriteFile("TRV/AIRPORT/TOOLONG.IDXX", "no 8.3 name");
    // The pattern ends in a zero byte here, while other tests pass it without one; both forms must
    // work.
    DeleteMatching(dos_, std::string(c.pattern) + '\0');
    std::vector<std::string> left;
    for (const auto& name : all) {
      if (c_.Exists("TRV/AIRPORT/" + name)) left.push_back(name);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(c_.Exists("TRV/AIRPORT/SUB.IDX"));  // directories are never deleted
    EXPECT_TRUE(c_.Exists("TRV/AIRPORT/TOOLONG.IDXX"));
  }
}

TEST_F(RecordFileTest, DeleteMatchingRelativeToTheCurrentDirectory) {
  c_.WriteFile("TRV/AIRPORT/A.IDX", "");
  ASSERT_EQ(dos_.ChangeDir("\\TRV"), 0);
  // With no drive and no leading backslash, the pattern is resolved from \TRV and so reaches
  // TRV/AIRPORT.
  DeleteMatching(dos_, "AIRPORT\\*.IDX");
  EXPECT_FALSE(c_.Exists("TRV/AIRPORT/A.IDX"));
  c_.WriteFile("TRV/B.IDX", "");
  // "C:" without a backslash means the current directory of C:, which is still \TRV, and not its
  // root.
  DeleteMatching(dos_, "C:*.IDX");
  EXPECT_FALSE(c_.Exists("TRV/B.IDX"));
}

}  // namespace
}  // namespace trv::services
