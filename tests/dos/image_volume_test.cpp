// FAT images as fixed drives, in process: gaps read as zeros over old data,
// a full root directory, a directory that grows and reuses deleted
// entries, long names and the volume label left as they were, the dirty
// bit while writing, FSInfo kept, one open image for two drives. Images
// are made by mkfs.fat and mtools and judged by fsck.fat and by the
// project's own check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dos_test_support.h"
#include "platform/fat/fat_check.h"
#include "platform/image/image_file.h"
#include "platform/image/image_layout.h"
#include "services/drive_services.h"
#include "services/file_copy.h"
#include "services/record_file.h"
#include "support/host_drives.h"
#include "support/temp_drive.h"
#include "support/tools.h"

namespace trv::services {
namespace {

namespace fs = std::filesystem;
using DosDrives = test::HostDrives;
using platform::DosOpenMode;
using test::Quote;
using test::Shell;
using test::TempDrive;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override { TRV_REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd"); }
  // A fresh image made by `mkfs` options, e.g. "-s 1 -r 16".
  fs::path Make(const std::string& options, int kilobytes = 1440) {
    const fs::path image = host_ / "C.IMG";
    fs::remove(image);
    EXPECT_EQ(
        Shell("mkfs.fat " + options + " -C " + Quote(image) + " " + std::to_string(kilobytes)), 0);
    return image;
  }
  // Empty when fsck.fat -n and our own check find nothing.
  std::string Judge(const fs::path& image) {
    std::string faults;
    if (Shell("fsck.fat -n " + Quote(image)) != 0) faults += "fsck.fat finds faults\n";
    auto source = std::make_shared<platform::dos::MemoryImage>(ReadAll(image));
    auto volume = std::make_shared<platform::dos::FatFs>(
        source, platform::dos::LocateVolume(*source, 0, true), true);
    return faults + platform::dos::CheckVolume(*volume);
  }
  std::string Listing(const fs::path& image) {
    const fs::path out = host_ / "listing.txt";
    Shell("mdir -a -/ -i " + Quote(image) + " :: | tee " + Quote(out));
    return ReadAll(out);
  }
  TempDrive host_{"trv-imgvol"};
};

// Old data in the clusters a file takes (a deleted file's) never shows: a
// gap inside a cluster, a gap of whole clusters, reads of both.
TEST_F(ImageVolumeTest, GapsReadAsZerosOverOldData) {
  const fs::path image = Make("-s 1");
  host_.WriteFile("OLD.DAT", std::string(8000, '\xAA'));
  ASSERT_TRUE(test::CopyToImage(image, host_ / "OLD.DAT", "OLD.DAT"));
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    ASSERT_EQ(dos.Delete("C:\\OLD.DAT"), 0);
    platform::DosResult open = dos.Open("C:\\NEW.DAT", DosOpenMode::kReadWriteCreate);
    ASSERT_EQ(open.error, 0);
    ASSERT_EQ(dos.Write(open.handle, "head", 4).count, 4u);
    ASSERT_EQ(dos.Seek(open.handle, 300), 0);  // a gap inside the first cluster
    ASSERT_EQ(dos.Write(open.handle, "mid", 3).count, 3u);
    ASSERT_EQ(dos.Seek(open.handle, 5000), 0);  // whole clusters of gap
    ASSERT_EQ(dos.Write(open.handle, "tail", 4).count, 4u);
    std::string back(5004, '?');
    ASSERT_EQ(dos.Seek(open.handle, 0), 0);
    ASSERT_EQ(dos.Read(open.handle, back.data(), back.size()).count, 5004u);
    std::string want(5004, '\0');
    want.replace(0, 4, "head");
    want.replace(300, 3, "mid");
    want.replace(5000, 4, "tail");
    EXPECT_TRUE(back == want);
    ASSERT_EQ(dos.Close(open.handle), 0);
  }
  EXPECT_EQ(Judge(image), "");
  const fs::path out = host_ / "NEW.OUT";
  ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " ::NEW.DAT " + Quote(out)), 0);
  std::string want(5004, '\0');
  want.replace(0, 4, "head");
  want.replace(300, 3, "mid");
  want.replace(5000, 4, "tail");
  EXPECT_TRUE(ReadAll(out) == want);
}

// A full FAT12 root directory is "access denied", as on DOS: MakeDir gives
// 1, a copy -1; the disk stays sound.
TEST_F(ImageVolumeTest, AFullRootDirectoryRefusesNewEntries) {
  const fs::path image = Make("-r 16");
  host_.WriteFile("SRC.TXT", "x");
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    dos.Mount('D', host_.path(), false);
    for (int i = 0; i < 16; ++i)
      ASSERT_EQ(MakeDir(dos, "C:\\D" + std::to_string(i) + '\0'), 0) << i;
    EXPECT_EQ(MakeDir(dos, std::string("C:\\ONEMORE") + '\0'), 1);
    EXPECT_EQ(CopyFile(dos, "D:\\SRC.TXT", "C:\\SRC.TXT"), -1);
    EXPECT_EQ(CopyFile(dos, "D:\\SRC.TXT", "C:\\D3\\SRC.TXT"), 0);  // a subdirectory takes it
  }
  EXPECT_EQ(Judge(image), "");
}

// 512-byte clusters hold 16 entries: 40 files make a directory of three
// clusters; files deleted by pattern leave entries that new ones reuse.
TEST_F(ImageVolumeTest, ADirectoryGrowsAndReusesDeletedEntries) {
  const fs::path image = Make("-s 1");
  host_.WriteFile("SRC.TXT", "source bytes");
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    dos.Mount('D', host_.path(), false);
    ASSERT_EQ(MakeDir(dos, std::string("C:\\SUB") + '\0'), 0);
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(CopyFile(dos, "D:\\SRC.TXT", "C:\\SUB\\F" + std::to_string(i) + ".IDX"), 0) << i;
    }
    const std::uint64_t free_after_growth = *dos.FreeBytes(2);
    DeleteMatching(dos, "C:\\SUB\\F1*.IDX");  // F1 and F10 to F19
    for (int i = 0; i < 11; ++i) {
      ASSERT_EQ(CopyFile(dos, "D:\\SRC.TXT", "C:\\SUB\\G" + std::to_string(i) + ".DAT"), 0) << i;
    }
    // The new files took the freed clusters and entries: no new directory cluster.
    EXPECT_EQ(*dos.FreeBytes(2), free_after_growth);
  }
  EXPECT_EQ(Judge(image), "");
  const std::string listing = Listing(image);
  EXPECT_NE(listing.find("SUB"), std::string::npos);
  std::vector<platform::DosDirEntry> found;
  DosDrives again;
  again.Mount('C', image, true);
  ASSERT_EQ(again.Search("C:\\SUB\\*.*", 0, found), 0);
  EXPECT_EQ(found.size(), 40u);
}

// Long names of files already there are passed over on lookup (their
// short names are found) and kept; so is the volume label.
TEST_F(ImageVolumeTest, LongNamesAndTheLabelAreKept) {
  const fs::path image = Make("-n TARVENDISK");
  host_.WriteFile("long.txt", "a file with a long name");
  ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(host_ / "long.txt") +
                  " '::A Long File Name.txt'"),
            0);
  // A long-named file deleted by its short name takes its long name along.
  ASSERT_EQ(Shell("mcopy -i " + Quote(image) + " " + Quote(host_ / "long.txt") +
                  " '::Old Index File.idx'"),
            0);
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    EXPECT_EQ(FileExists(dos, std::string("C:\\ALONGF~1.TXT") + '\0'), -1);
    EXPECT_EQ(FileExists(dos, std::string("C:\\TARVENDI.SK") + '\0'), 0);  // the label is no file
    ASSERT_EQ(MakeDir(dos, std::string("C:\\TRV") + '\0'), 0);
    RecordFile file(dos, "C:\\PARM.IDX", 2);
    file.Write(3);
    file.Close();
    DeleteMatching(dos, "C:\\*.IDX");
  }
  EXPECT_EQ(Judge(image), "");
  const std::string after = Listing(image);
  EXPECT_NE(after.find("TARVENDISK"), std::string::npos) << after;
  EXPECT_NE(after.find("A Long File Name.txt"), std::string::npos) << after;
  EXPECT_NE(after.find("TRV"), std::string::npos) << after;
  EXPECT_EQ(after.find("Old Index File"), std::string::npos) << after;
}

// The dirty bit (boot sector byte 25h, bit 0) and the clean-shutdown bit of
// FAT entry 1 (bit 15) while the image is written; both as they were at
// the end, and at every wait with no file being written. A drive that only
// reads writes nothing.
TEST_F(ImageVolumeTest, TheDirtyBitIsSetWhileWritingAndClearedAtTheEnd) {
  const fs::path image = Make("-F 16 -s 1", 8192);
  const std::string pristine = ReadAll(image);
  auto state = [&] { return ReadAll(image)[0x25] & 1; };
  const std::size_t fat =
      static_cast<unsigned char>(pristine[0x0E]) * 512u;  // after the reserved sectors
  auto clean_bit = [&] {
    return (static_cast<unsigned char>(ReadAll(image)[fat + 3]) & 0x80) != 0;
  };
  ASSERT_EQ(state(), 0);
  ASSERT_TRUE(clean_bit());
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    EXPECT_EQ(DirExists(dos, std::string("C:\\TRV") + '\0'), 0);
    EXPECT_GT(FreeBytes(dos, "C:"), 0);
    EXPECT_TRUE(ReadAll(image) == pristine);  // nothing written yet
    ASSERT_EQ(MakeDir(dos, std::string("C:\\TRV") + '\0'), 0);
    EXPECT_EQ(state(), 1);
    EXPECT_FALSE(clean_bit());
    // Before a wait the volume is settled, unless a file is being written.
    platform::DosResult open = dos.Open("C:\\TRV\\A.DAT", DosOpenMode::kCreate);
    ASSERT_EQ(open.error, 0);
    ASSERT_EQ(dos.Write(open.handle, "x", 1).count, 1u);
    dos.FlushHeldWrites();
    EXPECT_EQ(state(), 1);
    ASSERT_EQ(dos.Close(open.handle), 0);
    dos.FlushHeldWrites();
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(clean_bit());
    EXPECT_EQ(Judge(image), "");
    ASSERT_EQ(MakeDir(dos, std::string("C:\\TRV\\SUB") + '\0'), 0);  // dirty again
    EXPECT_EQ(state(), 1);
  }
  EXPECT_EQ(state(), 0);
  EXPECT_TRUE(clean_bit());
  EXPECT_EQ(Judge(image), "");
}

// FAT32: FreeBytes from FSInfo, kept exact (fsck.fat checks it).
TEST_F(ImageVolumeTest, Fat32FreeSpaceComesFromFsInfoAndIsKept) {
  const fs::path image = Make("-F 32 -s 1", 34 * 1024);
  host_.WriteFile("BIG.DAT", std::string(100000, 'b'));
  {
    DosDrives dos;
    dos.Mount('C', image, false);
    dos.Mount('D', host_.path(), false);
    const std::int32_t before = FreeBytes(dos, "C:");
    ASSERT_EQ(CopyFile(dos, "D:\\BIG.DAT", "C:\\BIG.DAT"), 0);
    EXPECT_EQ(FreeBytes(dos, "C:"), before - 196 * 512);  // 100,000 bytes in 196 clusters
  }
  EXPECT_EQ(Judge(image), "");
}

TEST_F(ImageVolumeTest, AnImageIsOpenedOnceForTwoDrives) {
  const fs::path image = Make("");
  platform::dos::ImageFiles files;
  auto read_only = files.Open(image, true);
  EXPECT_FALSE(read_only->Writable());
  auto writable = files.Open(image, false);
  EXPECT_EQ(read_only.get(), writable.get());  // one image, now open for writing
  EXPECT_TRUE(read_only->Writable());
  int descriptors = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error) == image) ++descriptors;
  }
  EXPECT_EQ(descriptors, 1);
}

}  // namespace
}  // namespace trv::services
