// Writes the drive table holds back: contiguous writes to one handle gather
// and reach the host file before anything else could see the file, so that
// it then holds what writing each at once would have left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "support/host_drives.h"
#include "support/temp_drive.h"

namespace trv::platform {
namespace {

using test::TempDrive;

class HeldWritesTest : public ::testing::Test {
 protected:
  HeldWritesTest() {
    c_.WriteFile("OTHER.DAT", "other");
    dos_.Mount('C', c_.path(), false);
  }
  // Opens DATA.DAT and writes "AB", "CD", "EF" at 0, 2, 4 with an origin.
  int WriteThree() {
    const DosResult opened = dos_.Open("C:\\DATA.DAT", DosOpenMode::kReadWriteCreate);
    EXPECT_EQ(opened.error, 0);
    for (const char* pair : {"AB", "CD", "EF"}) {
      const DosResult put = dos_.Write(opened.handle, pair, 2, &origin_);
      EXPECT_EQ(put.error, 0);
      EXPECT_EQ(put.count, 2u);  // reported complete
    }
    return opened.handle;
  }

  TempDrive c_{"trv-held"};
  test::HostDrives dos_;
  const WriteOrigin origin_{std::source_location::current()};
};

TEST_F(HeldWritesTest, ContiguousWritesAreHeldUntilAnythingCouldSeeTheFile) {
  const int handle = WriteThree();
  EXPECT_EQ(c_.ReadFile("DATA.DAT"), "");   // gathered, not yet on the host
  EXPECT_EQ(dos_.CallCounts().writes, 3u);  // counted as the DOS calls they are
  dos_.Close(handle);
  EXPECT_EQ(c_.ReadFile("DATA.DAT"), "ABCDEF");
}

// Each call that could see the file, or that is a wait or an ending, finds
// the three writes on the host; what it does itself comes after them.
TEST_F(HeldWritesTest, EveryOtherCallWritesOutWhatIsHeldFirst) {
  struct Case {
    const char* what;
    std::function<void(int handle)> call;
    std::string after;  // DATA.DAT on the host after the call
  };
  char byte = 0;
  int other = -1;
  std::vector<DosDirEntry> found;
  const std::vector<Case> cases = {
      {"a read of the file",
       [&](int h) {
         dos_.Seek(h, 1);
         dos_.Read(h, &byte, 1);
       },
       "ABCDEF"},
      {"a seek elsewhere", [&](int h) { dos_.Seek(h, 1); }, "ABCDEF"},
      {"a write without an origin", [&](int h) { dos_.Write(h, "GH", 2); }, "ABCDEFGH"},
      {"an open of another file",
       [&](int) { other = dos_.Open("C:\\OTHER.DAT", DosOpenMode::kRead).handle; }, "ABCDEF"},
      {"a directory search", [&](int) { dos_.Search("C:\\*.DAT", 0, found); }, "ABCDEF"},
      {"a delete", [&](int) { dos_.Delete("C:\\OTHER.DAT"); }, "ABCDEF"},
      {"free space", [&](int) { dos_.FreeBytes(2); }, "ABCDEF"},
      {"the file's stamp", [&](int h) { dos_.GetStamp(h); }, "ABCDEF"},
      {"a wait or an ending", [&](int) { dos_.FlushHeldWrites(); }, "ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c_.WriteFile("DATA.DAT", "");
    c_.WriteFile("OTHER.DAT", "other");
    const int handle = WriteThree();
    c.call(handle);
    EXPECT_EQ(c_.ReadFile("DATA.DAT"), c.after);
    dos_.Close(handle);
    if (other >= 0) dos_.Close(other);
    other = -1;
  }
  // A directory search sees the size that the writes made.
  c_.WriteFile("DATA.DAT", "");
  const int handle = WriteThree();
  ASSERT_EQ(dos_.Search("C:\\DATA.DAT", 0, found), 0);
  EXPECT_EQ(found.at(0).size, 6u);
  dos_.Close(handle);
}

// Writes that continue at the end of what is held join it; a seek back to
// that end keeps it; more than the buffer holds goes out as it fills.
TEST_F(HeldWritesTest, LongRunsGoOutAsTheBufferFills) {
  const DosResult opened = dos_.Open("C:\\LONG.DAT", DosOpenMode::kReadWriteCreate);
  std::string want;
  for (int n = 0; n < 40'000; ++n) {
    const char pair[2] = {static_cast<char>('a' + n % 26), static_cast<char>('A' + n % 26)};
    dos_.Seek(opened.handle, static_cast<std::uint32_t>(2 * n));
    dos_.Write(opened.handle, pair, 2, &origin_);
    want.append(pair, 2);
  }
  const std::string early = c_.ReadFile("LONG.DAT");
  EXPECT_GT(early.size(), 0u);  // at least one buffer's worth went out already
  EXPECT_LT(early.size(), want.size());
  EXPECT_EQ(early, want.substr(0, early.size()));
  dos_.Close(opened.handle);
  EXPECT_EQ(c_.ReadFile("LONG.DAT"), want);
}

TEST_F(HeldWritesTest, WritesToAWriteProtectedDiskFailAtOnce) {
  TempDrive d{"trv-held-ro"};
  d.WriteFile("OLD.DAT", "0123");
  dos_.Mount('D', d.path(), true);
  const DosResult opened = dos_.Open("D:\\OLD.DAT", DosOpenMode::kReadWrite);
  ASSERT_EQ(opened.error, 0);
  EXPECT_THROW(dos_.Write(opened.handle, "xy", 2, &origin_), FatalError);
  dos_.Close(opened.handle);
  EXPECT_EQ(d.ReadFile("OLD.DAT"), "0123");
}

}  // namespace
}  // namespace trv::platform
