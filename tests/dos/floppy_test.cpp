// Floppy drives: media lists and swapping, a drive with no disk, FAT12 and
// FAT16 images made by dosfstools and mtools, truncated and broken images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "dos_test_support.h"
#include "platform/fat/fat_fs.h"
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
using test::FatalMessage;
using test::TempDrive;

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 13 + seed + i / 509) & 0xFF);
  return bytes;
}

platform::DosStamp StampOf(DosDrives& dos, const std::string& path) {
  platform::DosResult opened = dos.Open(path, DosOpenMode::kRead);
  EXPECT_EQ(opened.error, 0) << path;
  platform::DosStamp stamp = dos.GetStamp(opened.handle);
  dos.Close(opened.handle);
  return stamp;
}

TEST(FloppyTest, MediaAreSwappedInTurn) {
  TempDrive disk1("trv-d1"), disk2("trv-d2"), disk3("trv-d3"), c;
  disk1.WriteFile("TRVU.EXE", "1");
  disk2.WriteFile("tarvn.exe", "2");
  disk3.WriteFile("TVFP.EXE", "3");
  DosDrives dos;
  dos.Mount('C', c.path(), false);
  dos.MountFloppy('a', {disk1.path(), disk2.path(), disk3.path()});
  struct Step {
    int medium;
    const char* present;
  };
  const Step steps[] = {
      {1, "A:\\TRVU.EXE"}, {2, "A:\\TARVN.EXE"}, {3, "A:\\TVFP.EXE"}, {1, "A:\\TRVU.EXE"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.medium);
    EXPECT_EQ(dos.MediumOf('A'), std::make_pair(step.medium, 3));
    EXPECT_EQ(FileExists(dos, step.present), -1);
    int others = FileExists(dos, "A:\\TRVU.EXE") + FileExists(dos, "A:\\TARVN.EXE") +
                 FileExists(dos, "A:\\TVFP.EXE");
    EXPECT_EQ(others, -1);  // only the disk in the drive is seen
    dos.SwapMedium('A');
  }
  EXPECT_EQ(dos.SwapMedium('B'), 0);
  EXPECT_EQ(dos.SwapMedium('C'), 0);
  EXPECT_EQ(dos.MediumOf('C'), std::make_pair(0, 0));
}

// Every kind of access to drive A of `dos` stops with `message`.
void ExpectEveryAccessStops(DosDrives& dos, const std::string& message) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"FileExists", [&] { FileExists(dos, "A:\\TRVU.EXE"); }},
      {"DirExists", [&] { DirExists(dos, "A:\\TRV"); }},
      {"FreeBytes", [&] { FreeBytes(dos, "A:"); }},
      {"MakeDir", [&] { MakeDir(dos, "A:\\TRV"); }},
      {"CopyFile", [&] { CopyFile(dos, "A:\\TRVU.EXE", "C:\\TRVU.EXE"); }},
      {"Search", [&] { DeleteMatching(dos, "A:\\*.*"); }},
      {"RunCommand",
       [&] {
         SelectDrive(dos, "A:");
         RunCommand(dos, "CD\\");
       }},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(FatalMessage(body), message);
  }
}

TEST(FloppyTest, ADriveWithNoDiskIsNotReady) {
  TempDrive c;
  DosDrives dos;
  dos.Mount('C', c.path(), false);
  EXPECT_TRUE(dos.DriveExists(0));  // drive A is there as on every PC
  EXPECT_EQ(dos.MediumOf('A'), std::make_pair(0, 0));
  EXPECT_EQ(dos.SwapMedium('A'), 0);
  ExpectEveryAccessStops(dos, "Disk not ready");
  // Selecting the drive and asking its directory touch no disk.
  SelectDrive(dos, "A:");
  EXPECT_EQ(dos.CurrentDrive(), 0);
  EXPECT_EQ(dos.CurrentDir(0), "");
}

// A folder medium removed from the host is a disk taken out of the drive,
// whether it goes while in the drive or before it is put in; it is not an
// empty disk. A fixed drive's folder removed is a missing path.
TEST(FloppyTest, AFolderMediumGoneFromTheHostIsNotReady) {
  for (bool in_drive : {true, false}) {
    SCOPED_TRACE(in_drive ? "removed while in the drive" : "removed before it is put in");
    TempDrive c, disk1("trv-d1"), disk2("trv-d2");
    disk1.WriteFile("TRVU.EXE", "1");
    disk2.WriteFile("TRVU.EXE", "2");
    DosDrives dos;
    dos.Mount('C', c.path(), false);
    dos.MountFloppy('A', {disk1.path(), disk2.path()});
    ASSERT_EQ(FileExists(dos, "A:\\TRVU.EXE"), -1);
    platform::DosResult open = dos.Open("A:\\TRVU.EXE", DosOpenMode::kRead);
    ASSERT_EQ(open.error, 0);
    fs::remove_all(in_drive ? disk1.path() : disk2.path());
    if (!in_drive) dos.SwapMedium('A');
    ExpectEveryAccessStops(dos, "Disk not ready");
    // A file opened before stays readable: the host keeps an open file.
    char byte = 0;
    EXPECT_EQ(dos.Read(open.handle, &byte, 1).count, 1u);
    dos.Close(open.handle);
    // The next disk reads again.
    dos.SwapMedium('A');
    EXPECT_EQ(FileExists(dos, "A:\\TRVU.EXE"), -1);
  }
  TempDrive d;
  DosDrives dos;
  dos.Mount('D', d.path(), false);
  fs::remove_all(d.path());
  EXPECT_EQ(FileExists(dos, "D:\\TRVU.EXE"), 0);
  EXPECT_EQ(MakeDir(dos, "D:\\TRV"), 1);
}

TEST(FloppyTest, MountFloppyRefusesWhatIsNoFloppy) {
  TempDrive folder;
  folder.WriteFile("NOTFAT.IMG", std::string(4096, 'x'));
  folder.WriteFile("SHORT.IMG", "\xEB\x3C\x90");
  DosDrives dos;
  EXPECT_THROW(dos.MountFloppy('A', {folder / "NOTFAT.IMG"}), std::invalid_argument);
  EXPECT_THROW(dos.MountFloppy('A', {folder / "SHORT.IMG"}), std::invalid_argument);
  EXPECT_THROW(dos.MountFloppy('A', {folder / "MISSING.IMG"}), std::invalid_argument);
  EXPECT_THROW(dos.MountFloppy('C', {folder.path()}), std::invalid_argument);
  dos.MountFloppy('A', {folder.path()});
  EXPECT_THROW(dos.MountFloppy('A', {folder.path()}), std::invalid_argument);  // twice
  dos.MountFloppy('B', std::vector<fs::path>{});  // a drive B with no disk
  EXPECT_TRUE(dos.DriveExists(1));
}

// A FAT16 image of 4096-byte sectors and 128-sector (512 KiB) clusters
// whose parameter block claims 65,000 clusters (some 34 GB) while the file
// holds the boot sector, the FAT, the root directory and one cluster:
// directory SMALL is that cluster, directory BIG a chain of every other
// cluster, all of them past the end of the file.
std::string ImageWithAChainPastItsEnd() {
  constexpr std::uint32_t kSector = 4096, kClusters = 65000, kFatSectors = 32, kDataSector = 34;
  std::string bytes((kDataSector + 128) * std::size_t{kSector}, '\0');
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  bytes[0] = '\xEB';
  put16(0x0B, kSector);
  bytes[0x0D] = static_cast<char>(128);  // sectors per cluster
  put16(0x0E, 1);                        // reserved sectors
  bytes[0x10] = 1;                       // one FAT
  put16(0x11, 128);                      // root entries: one sector
  bytes[0x15] = '\xF8';
  put16(0x16, kFatSectors);
  put32(0x20, kDataSector + kClusters * 128);
  const std::size_t fat = kSector;
  put16(fat + 2 * 2, 0xFFFF);  // SMALL: cluster 2 alone
  for (std::uint32_t cluster = 3; cluster < kClusters + 1; ++cluster)
    put16(fat + cluster * 2, cluster + 1);
  put16(fat + (kClusters + 1) * 2, 0xFFFF);  // BIG: clusters 3 to 65001
  const std::size_t root = (1 + kFatSectors) * std::size_t{kSector};
  auto entry = [&](std::size_t at, const char* name11, std::uint32_t cluster) {
    bytes.replace(at, 11, name11);
    bytes[at + 11] = platform::dosattr::kDirectory;
    put16(at + 26, cluster);
  };
  entry(root, "SMALL      ", 2);
  entry(root + 32, "BIG        ", 3);
  return bytes;
}

// A read-only volume on `bytes` in memory, as a floppy drive reads it.
std::shared_ptr<platform::dos::FatFs> FloppyVolume(const std::string& bytes) {
  auto image = std::make_shared<platform::dos::MemoryImage>(bytes);
  return std::make_shared<platform::dos::FatFs>(
      image, platform::dos::LocateVolume(*image, 0, false), true);
}

TEST(FatImageTest, AChainPastTheImageEndIsADeviceIOErrorBeforeAnyBuffer) {
  auto image = FloppyVolume(ImageWithAChainPastItsEnd());
  ASSERT_EQ(image->geometry().type, platform::dos::FatType::kFat16);
  ASSERT_EQ(image->geometry().cluster_count, 65000u);
  platform::dos::FatEntry entry;
  // The one cluster the file holds is read as a directory (an empty one).
  EXPECT_EQ(image->Lookup({"SMALL", "X.TXT"}, entry), 2);
  EXPECT_TRUE(image->List(2).empty());
  // 64,999 clusters of 512 KiB were some 34 GB of buffer: refused first.
  EXPECT_EQ(FatalMessage([&] { image->Lookup({"BIG", "X.TXT"}, entry); }), "Device I/O error");
  EXPECT_EQ(FatalMessage([&] { image->List(3); }), "Device I/O error");
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRV_REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
    image_ = host_ / "DISK1.IMG";
    ASSERT_TRUE(test::MakeFloppy(image_));
    Put("TRVU.EXE", Bytes(5000, 1), kTime);
    Put("EMPTY.TXT", "", kTime);
    ASSERT_TRUE(test::MakeImageDir(image_, "SUB"));
    Put("SUB/DOC.TXT", "document", kTime + 3600);
    dos_.Mount('C', c_.path(), false);
  }
  void Put(const std::string& dos_name, const std::string& bytes, std::time_t when) {
    std::string host_name = "src-" + std::to_string(serial_++);
    host_.WriteFile(host_name, bytes);
    test::SetMtime(host_ / host_name, when);
    ASSERT_TRUE(test::CopyToImage(image_, host_ / host_name, dos_name));
  }
  static constexpr std::time_t kTime = 663'935'296;  // 1991-01-15 10:28:16 UTC
  TempDrive host_{"trv-img"};
  TempDrive c_{"trv-c"};
  fs::path image_;
  int serial_ = 0;
  DosDrives dos_;
};

TEST_F(ImageTest, ReadsFilesDirectoriesAndStamps) {
  dos_.MountFloppy('A', {image_});
  struct Case {
    const char* path;
    int file;
    int dir;
  };
  const Case cases[] = {
      {"A:\\TRVU.EXE", -1, 0},   {"a:\\trvu.exe", -1, 0},
      {"A:\\EMPTY.TXT", -1, 0},  {"A:\\SUB\\DOC.TXT", -1, 0},
      {"A:\\SUB", 0, -1},        {"A:\\", 0, -1},
      {"A:\\MISSING.EXE", 0, 0}, {"A:\\SUB\\..\\TRVU.EXE", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(dos_, c.path), c.file);
    EXPECT_EQ(DirExists(dos_, std::string(c.path) + '\0'), c.dir);
  }
  EXPECT_EQ(StampOf(dos_, "A:\\TRVU.EXE"), test::UtcStamp(1991, 1, 15, 10, 28, 16));
  EXPECT_EQ(StampOf(dos_, "A:\\SUB\\DOC.TXT"), test::UtcStamp(1991, 1, 15, 11, 28, 16));
  std::vector<platform::DosDirEntry> found;
  ASSERT_EQ(dos_.Search("A:\\*.*", platform::dosattr::kDirectory, found), 0);
  std::vector<std::string> names;
  for (const auto& entry : found) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"TRVU.EXE", "EMPTY.TXT", "SUB"}));
}

TEST_F(ImageTest, CopiesFromTheImageWithItsStamp) {
  dos_.MountFloppy('A', {image_});
  for (const char* name : {"TRVU.EXE", "EMPTY.TXT"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(CopyFile(dos_, std::string("A:\\") + name, std::string("C:\\") + name), 0);
    EXPECT_EQ(StampOf(dos_, std::string("C:\\") + name), StampOf(dos_, std::string("A:\\") + name));
  }
  EXPECT_EQ(c_.ReadFile("TRVU.EXE"), Bytes(5000, 1));
  EXPECT_EQ(c_.ReadFile("EMPTY.TXT"), "");
}

TEST_F(ImageTest, FreeBytesCountsFreeClusters) {
  dos_.MountFloppy('A', {image_});
  // 2847 clusters of 512 bytes; TRVU.EXE takes 10, SUB and DOC.TXT one each.
  EXPECT_EQ(FreeBytes(dos_, "A:"), (2847 - 12) * 512);
}

TEST_F(ImageTest, AnImageIsAWriteProtectedDisk) {
  dos_.MountFloppy('A', {image_});
  c_.WriteFile("NEW.TXT", "new");
  EXPECT_EQ(FatalMessage([&] { MakeDir(dos_, "A:\\NEW"); }), "Permission denied");
  EXPECT_EQ(FatalMessage([&] { CopyFile(dos_, "C:\\NEW.TXT", "A:\\NEW.TXT"); }),
            "Permission denied");
  EXPECT_EQ(FatalMessage([&] { DeleteMatching(dos_, "A:\\*.EXE"); }), "Permission denied");
  EXPECT_EQ(FatalMessage([&] { RecordFile f(dos_, "A:\\R.DAT", 2); }), "Permission denied");
  // What needs no write is answered as on any disk.
  EXPECT_EQ(MakeDir(dos_, "A:\\SUB"), 1);
  EXPECT_EQ(MakeDir(dos_, "A:\\NODIR\\X"), 1);
  EXPECT_EQ(CopyFile(dos_, "C:\\NEW.TXT", "A:\\NODIR\\NEW.TXT"), -1);
}

TEST_F(ImageTest, ImagesAndFoldersSwapInOneDrive) {
  TempDrive folder("trv-d2");
  folder.WriteFile("TARVN.EXE", "2");
  dos_.MountFloppy('A', {image_, folder.path()});
  EXPECT_EQ(FileExists(dos_, "A:\\TRVU.EXE"), -1);
  EXPECT_EQ(dos_.SwapMedium('A'), 2);
  EXPECT_EQ(FileExists(dos_, "A:\\TRVU.EXE"), 0);
  EXPECT_EQ(FileExists(dos_, "A:\\TARVN.EXE"), -1);
  EXPECT_EQ(dos_.SwapMedium('A'), 1);
  EXPECT_EQ(FileExists(dos_, "A:\\TRVU.EXE"), -1);
}

TEST_F(ImageTest, AnImageSpoiledAfterMountingStopsAtTheNextInsertion) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      // A boot sector with no FAT parameter block: a disk the drive cannot read.
      {"boot sector overwritten",
       [](const fs::path& image) {
         std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
         out.write(std::string(512, 'x').data(), 512);
       },
       "Disk-media error"},
      {"cut inside the boot sector", [](const fs::path& image) { fs::resize_file(image, 100); },
       "Device I/O error"},
      // Gone from the host: no disk in the drive.
      {"removed", [](const fs::path& image) { fs::remove(image); }, "Disk not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path image = host_ / "SPOILED.IMG";
    fs::copy_file(image_, image, fs::copy_options::overwrite_existing);
    TempDrive folder("trv-d1");
    DosDrives dos;
    dos.MountFloppy('A', {folder.path(), image});
    c.spoil(image);
    dos.SwapMedium('A');
    EXPECT_EQ(FatalMessage([&] { FileExists(dos, "A:\\TRVU.EXE"); }), c.message);
  }
}

TEST_F(ImageTest, AnImageRemovedWhileInTheDriveIsNotReady) {
  dos_.MountFloppy('A', {image_});
  platform::DosResult open = dos_.Open("A:\\TRVU.EXE", DosOpenMode::kRead);
  ASSERT_EQ(open.error, 0);
  fs::remove(image_);
  ExpectEveryAccessStops(dos_, "Disk not ready");
  // A file opened before stays readable, as on a folder medium.
  std::string bytes(5000, '\0');
  EXPECT_EQ(dos_.Read(open.handle, bytes.data(), bytes.size()).count, 5000u);
  EXPECT_EQ(bytes, Bytes(5000, 1));
  dos_.Close(open.handle);
}

TEST_F(ImageTest, ATruncatedImageIsADeviceIOError) {
  // Boot sector, both FATs and the root directory survive; the data area does not.
  fs::path cut = host_ / "CUT.IMG";
  fs::copy_file(image_, cut);
  fs::resize_file(cut, 33 * 512 + 1024);
  dos_.MountFloppy('A', {cut});
  EXPECT_EQ(FileExists(dos_, "A:\\TRVU.EXE"), -1);  // the directory is still readable
  int line = __LINE__ + 2;
  try {
    CopyFile(dos_, "A:\\TRVU.EXE", "C:\\TRVU.EXE");
    FAIL() << "no fatal stop";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Device I/O error");
    EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
  }
  // The target was created; the first block could not be read, so it stays empty.
  EXPECT_EQ(c_.ReadFile("TRVU.EXE"), "");
  EXPECT_EQ(FatalMessage([&] { FileExists(dos_, "A:\\SUB\\DOC.TXT"); }), "Device I/O error");

  fs::path shorter = host_ / "SHORTER.IMG";
  fs::copy_file(image_, shorter);
  fs::resize_file(shorter, 4 * 512);  // the root directory is gone
  DosDrives dos;
  dos.MountFloppy('A', {shorter});
  EXPECT_EQ(FatalMessage([&] { FileExists(dos, "A:\\TRVU.EXE"); }), "Device I/O error");
}

TEST_F(ImageTest, ABrokenChainIsADeviceIOError) {
  std::ifstream in(image_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto reader = FloppyVolume(bytes);
  platform::dos::FatEntry entry;
  ASSERT_EQ(reader->Lookup({"TRVU.EXE"}, entry), 0);
  // FAT12: the entry of the file's first cluster points back at itself.
  std::uint32_t cluster = entry.first_cluster;
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    std::size_t at =
        reader->geometry().fat_start + copy * reader->geometry().fat_bytes + cluster + cluster / 2;
    auto* p = reinterpret_cast<unsigned char*>(&bytes[at]);
    std::uint16_t pair = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    pair = (cluster & 1) ? static_cast<std::uint16_t>((pair & 0x000F) | (cluster << 4))
                         : static_cast<std::uint16_t>((pair & 0xF000) | cluster);
    p[0] = static_cast<unsigned char>(pair & 0xFF);
    p[1] = static_cast<unsigned char>(pair >> 8);
  }
  auto broken = FloppyVolume(bytes);
  EXPECT_EQ(FatalMessage([&] { broken->Chain(cluster); }), "Device I/O error");
}

TEST_F(ImageTest, Fat16WithADirectoryOfManyClusters) {
  fs::path big = host_ / "FAT16.IMG";
  // One sector per cluster: 4 MB make some 8,000 clusters, a FAT16 volume.
  ASSERT_EQ(test::Shell("mkfs.fat -F 16 -s 1 -C " + test::Quote(big) + " 4096"), 0) << "mkfs.fat";
  image_ = big;
  ASSERT_TRUE(test::MakeImageDir(image_, "MANY"));
  for (int i = 0; i < 40; ++i)
    Put("MANY/F" + std::to_string(i) + ".TXT", "file " + std::to_string(i), kTime);
  Put("BIG.DAT", Bytes(70000, 5), kTime);
  dos_.MountFloppy('A', {image_});
  std::ifstream in(image_, std::ios::binary);
  auto reader = FloppyVolume(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(reader->geometry().type, platform::dos::FatType::kFat16);
  EXPECT_EQ(FileExists(dos_, "A:\\MANY\\F39.TXT"), -1);
  std::vector<platform::DosDirEntry> found;
  EXPECT_EQ(dos_.Search("A:\\MANY\\F?.TXT", 0, found), 0);
  EXPECT_EQ(found.size(), 10u);
  ASSERT_EQ(CopyFile(dos_, "A:\\BIG.DAT", "C:\\BIG.DAT"), 0);
  EXPECT_EQ(c_.ReadFile("BIG.DAT"), Bytes(70000, 5));
}

}  // namespace
}  // namespace trv::services
