// CopyFile: the 4096-byte loop, results, the DOS date and time carried,
// full and write-protected disks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "dos_test_support.h"
#include "services/file_copy.h"
#include "support/host_drives.h"
#include "support/temp_drive.h"

namespace trv::services {
namespace {

using DosDrives = test::HostDrives;
using platform::DosOpenMode;
using platform::DosStamp;
using test::TempDrive;

// The i / 251 term shifts the pattern from block to block. With i * 7 alone each 4096-byte block
// would start with 0; here offset 4096 holds 16 and offset 8192 holds 32, so a repeated, dropped
// or swapped block makes the comparison fail.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::time_t HostMtime(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mtime;
}

// Takes the stamp through the DOS calls, as a program would. The handle is closed again because
// the callers' later IsOpen checks would otherwise see this one.
DosStamp StampOf(DosDrives& dos, const std::string& path) {
  platform::DosResult opened = dos.Open(path, DosOpenMode::kRead);
  EXPECT_EQ(opened.error, 0) << path;
  DosStamp stamp = dos.GetStamp(opened.handle);
  dos.Close(opened.handle);
  return stamp;
}

class FileCopyTest : public ::testing::Test {
 protected:
  // C: is mounted writable; the last argument of Mount is the write protection, which the
  // fatal-stop test turns on.
  FileCopyTest() {
    a_.MakeDir("SUB");
    c_.MakeDir("TRV");
    dos_.Mount('C', c_.path(), false);
    dos_.MountFloppy('A', {a_.path()});
  }
  // A source on A: with an even number of seconds in its time, so that the
  // DOS stamp holds it exactly.
  void Source(const std::string& name, const std::string& bytes) {
    a_.WriteFile(name, bytes);
    // The time is set after the write, since writing the file would move it to the present.
    test::SetMtime(a_ / name, kSourceTime);
  }
  static constexpr std::time_t kSourceTime = 663'935'296;  // 1991-01-15 10:28:16 UTC
  TempDrive a_{"trv-a"};
  TempDrive c_{"trv-c"};
  // Declared after the two folders it mounts, so it is destroyed before them.
  DosDrives dos_;
};

TEST_F(FileCopyTest, CopiesInBlocksOf4096AndCarriesTheStamp) {
  // A read shorter than 4096 ends the loop and an empty read is not written, so reads are size /
  // 4096 + 1 and writes are size / 4096 rounded up: 10000 gives 4096, 4096 and 1808, three of
  // each.
  struct Case {
    std::size_t size;
    std::uint64_t reads;
    std::uint64_t writes;
  };
  const Case cases[] = {
      {0, 1, 0},                                  // one read that finds the end
      {1, 1, 1},    {4095, 1, 1},  {4096, 2, 1},  // a read of 4096 and a read of none
      {4097, 2, 2},                               // 4096, then 1; the short read ends the loop
      {8192, 3, 2}, {10000, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes = Bytes(c.size);
    Source("TRVU.EXE", bytes);
    // The counters run on over all cases, so only the difference belongs to this copy.
    platform::DosCallCounts before = dos_.CallCounts();
    // Both names carry a real trailing NUL character here; the other tests pass them without one,
    // and CopyFile has to take either form.
    EXPECT_EQ(
        CopyFile(dos_, std::string("A:\\TRVU.EXE") + '\0', std::string("C:\\TRV\\TRVU.EXE") + '\0'),
        0);
    EXPECT_EQ(dos_.CallCounts().reads - before.reads, c.reads);
    EXPECT_EQ(dos_.CallCounts().writes - before.writes, c.writes);
    EXPECT_EQ(c_.ReadFile("TRV/TRVU.EXE"), bytes);
    EXPECT_EQ(HostMtime(c_ / "TRV/TRVU.EXE"), kSourceTime);
    EXPECT_EQ(StampOf(dos_, "C:\\TRV\\TRVU.EXE"), StampOf(dos_, "A:\\TRVU.EXE"));
    EXPECT_FALSE(dos_.IsOpen("A:\\TRVU.EXE"));
    EXPECT_FALSE(dos_.IsOpen("C:\\TRV\\TRVU.EXE"));
  }
}

TEST_F(FileCopyTest, StampsInTwoSecondSteps) {
  a_.WriteFile("ODD.TXT", "odd");
  // An odd second cannot be held in a DOS stamp: 10:28:17 comes back as 10:28:16.
  test::SetMtime(a_ / "ODD.TXT", kSourceTime + 1);
  ASSERT_EQ(CopyFile(dos_, "A:\\ODD.TXT", "C:\\ODD.TXT"), 0);
  EXPECT_EQ(HostMtime(c_ / "ODD.TXT"), kSourceTime);
}

TEST_F(FileCopyTest, ReplacesAnExistingTargetEntirely) {
  // The old target is far longer than the new 4 bytes, so a copy that did not truncate it would
  // leave a tail of x.
  c_.WriteFile("TRV/TARVN.HLP", std::string(20000, 'x'));
  Source("TARVN.HLP", "help");
  ASSERT_EQ(CopyFile(dos_, "A:\\TARVN.HLP", "c:\\trv\\tarvn.hlp"), 0);
  EXPECT_EQ(c_.ReadFile("TRV/TARVN.HLP"), "help");
  EXPECT_EQ(HostMtime(c_ / "TRV/TARVN.HLP"), kSourceTime);
  // The lower-case name must reach the existing upper-case host file, not create a second one
  // beside it.
  EXPECT_FALSE(c_.Exists("TRV/tarvn.hlp"));
}

TEST_F(FileCopyTest, ResultsWhenAFileCannotBeOpenedOrCreated) {
  Source("TVFP.EXE", "fp");
  using Kind = CopyFailure::Kind;
  // A source that cannot be opened returns the DOS error itself (2 file not found, 3 path not
  // found, 5 access denied) and leaves the kind at kNone. A target that cannot be created returns
  // -1, with the DOS error in the failure record.
  struct Case {
    const char* source;
    const char* target;
    int result;
    Kind why;
  };
  const Case cases[] = {
      {"A:\\MISSING.EXE", "C:\\TRV\\MISSING.EXE", 2, Kind::kNone},
      {"A:\\NODIR\\TVFP.EXE", "C:\\TRV\\TVFP.EXE", 3, Kind::kNone},
      {"A:\\SUB", "C:\\TRV\\SUB", 5, Kind::kNone},  // a directory
      {"A:\\TVFP.EXE", "C:\\NODIR\\TVFP.EXE", -1, Kind::kTargetNotCreated},
      {"A:\\TVFP.EXE", "C:\\TRV", -1, Kind::kTargetNotCreated},  // a directory of that name
      // Onto itself: refused, source intact.
      {"A:\\TVFP.EXE", "A:\\TVFP.EXE", -1, Kind::kTargetNotCreated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + std::string(" -> ") + c.target);
    CopyFailure failure;
    EXPECT_EQ(CopyFile(dos_, c.source, c.target, failure), c.result);
    EXPECT_EQ(failure.kind, c.why);
    if (c.why == Kind::kTargetNotCreated) {
      EXPECT_NE(failure.dos_error, 0);
    }
    // Matters most for the target failures, where the source was already open when the copy gave
    // up.
    EXPECT_FALSE(dos_.IsOpen(c.source));
  }
  EXPECT_FALSE(c_.Exists("TRV/MISSING.EXE"));
  EXPECT_FALSE(c_.Exists("TRV/TVFP.EXE"));
  EXPECT_EQ(a_.ReadFile("TVFP.EXE"), "fp");
}

TEST_F(FileCopyTest, AFullDiskLeavesAPartialTarget) {
  std::string bytes = Bytes(10000);
  Source("TARVN.EXE", bytes);
  // The first block fits whole and 6000 - 4096 = 1904 bytes of the second, so that write comes up
  // short. DOS reports this by the count, not by an error, hence dos_error 0. The lambda packs
  // what it saw into one string for the checks outside.
  std::string outcome = test::InChildWithFileLimit(6000, [&] {
    CopyFailure failure;
    int result = CopyFile(dos_, "A:\\TARVN.EXE", "C:\\TRV\\TARVN.EXE", failure);
    bool closed = !dos_.IsOpen("A:\\TARVN.EXE") && !dos_.IsOpen("C:\\TRV\\TARVN.EXE");
    bool short_write = failure.kind == CopyFailure::Kind::kShortWrite && failure.dos_error == 0;
    return std::to_string(result) + (closed ? " closed" : " open") +
           (short_write ? " short write" : " other failure");
  });
  EXPECT_EQ(outcome, "-1 closed short write");
  std::string partial = c_.ReadFile("TRV/TARVN.EXE");
  EXPECT_EQ(partial, bytes.substr(0, 6000));
  // The time of writing, not the source's.
  EXPECT_NE(HostMtime(c_ / "TRV/TARVN.EXE"), kSourceTime);
}

TEST(FileCopyFatalTest, AWriteProtectedTargetIsAFatalStop) {
  TempDrive a, c;
  a.WriteFile("TRVU.EXE", "exe");
  DosDrives dos;
  dos.Mount('C', c.path(), true);
  dos.MountFloppy('A', {a.path()});
  // Must stay exactly two lines above the CopyFile call: the fatal error is expected to name the
  // line of that call.
  int line = __LINE__ + 2;
  try {
    CopyFile(dos, "A:\\TRVU.EXE", "C:\\TRVU.EXE");
    FAIL() << "no fatal stop";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Permission denied");
    EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
  }
  // The stop comes before any target file appears.
  EXPECT_FALSE(c.Exists("TRVU.EXE"));
}

TEST(FileCopyFatalTest, NoDiskInTheDriveIsAFatalStop) {
  TempDrive c;
  // Nothing is mounted in A:, which makes it a drive without a disk rather than an unknown drive.
  DosDrives dos;
  dos.Mount('C', c.path(), false);
  EXPECT_EQ(test::FatalMessage([&] { CopyFile(dos, "A:\\TRVU.EXE", "C:\\TRVU.EXE"); }),
            "Disk not ready");
  EXPECT_FALSE(c.Exists("TRVU.EXE"));
}

}  // namespace
}  // namespace trv::services
