// The built program installing straight into disk images as drives: a
// table of layouts (superfloppy, FAT16 and FAT32 partitions, a logical
// partition, a fixed VHD), each judged by fsck.fat and read back by mtools
// against an installation into a folder; a full disk, a write-protected
// image, an installation already there, a locked image, two partitions as
// two drives, and a table of images that are refused.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>

#include "e2e/run.h"
#include "images/images.h"

namespace trv::images {
namespace {

constexpr const char* kFullInstall = "  YYCYC<swap>C<swap>C";  // drive C, the three disks

struct Rig {
  robust::Disks disks;
  TempDrive scratch{"trv-img"};

  e2e::Result Run(const std::vector<std::string>& mounts, const std::string& keys) const {
    std::vector<std::string> args = {"--headless", "--fast",       "--sound", "none",
                                     "--floppy",   disks.Floppy(), "--keys",  keys};
    for (const std::string& mount : mounts) args.insert(args.end(), {"--mount", mount});
    e2e::RunOptions options;
    options.environment.push_back("TZ=UTC");
    return e2e::RunProgram(TRV_BINARY, args, options);
  }
  // The tree a complete installation into a folder leaves.
  const Snapshot& FolderInstallation() {
    if (folder_tree_.empty()) {
      TempDrive c{"trv-img-folder"};
      const e2e::Result run = Run({"C=" + c.path().string()}, kFullInstall);
      EXPECT_EQ(run.status, 0) << run.output;
      folder_tree_ = robust::Snap(c.path());
    }
    return folder_tree_;
  }
  // A file put on an image before the installation, with a date of its own.
  fs::path Keep(std::size_t size) const {
    const fs::path keep = scratch / "KEEP.TXT";
    std::ofstream(keep, std::ios::binary) << robust::DiskBytes("KEEP.TXT", size);
    fs::last_write_time(keep, robust::DiskTime() - std::chrono::hours(24 * 400));
    return keep;
  }

 private:
  Snapshot folder_tree_;
};

// fsck.fat -n finds nothing: exit status 0 and no line but its banner and
// its summary.
void ExpectClean(const Volume& v, const fs::path& scratch) {
  std::string output;
  EXPECT_EQ(Fsck(v, scratch, "-n", output), 0) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

struct Layout {
  const char* name;
  std::function<Volume(const fs::path& dir)> make;
};

constexpr std::uint64_t kMiB = 1024 * 1024;

Volume Partitioned(const fs::path& dir, std::uint64_t mib, const char* type, const char* mkfs) {
  const fs::path file = dir / "hd.img";
  fs::resize_file(std::ofstream(file).good() ? file : file, mib * kMiB);
  EXPECT_EQ(Sh("printf 'start=2048, type=" + std::string(type) + "\\n' | sfdisk -q " + Q(file)), 0);
  EXPECT_TRUE(MakeFat(file, 2048, (mib - 1) * 1024, mkfs));
  return {file, 2048 * 512, (mib - 1) * kMiB, ""};
}

const Layout kLayouts[] = {
    {"FAT12 superfloppy (1.44 MB)",
     [](const fs::path& dir) {
       EXPECT_TRUE(MakeFat(dir / "floppy.img", 0, 1440, ""));
       return Volume{dir / "floppy.img", 0, 1440 * 1024, ""};
     }},
    {"FAT16 partition, type 04",
     [](const fs::path& dir) { return Partitioned(dir, 20, "04", "-F 16"); }},
    {"FAT16 partition, type 06",
     [](const fs::path& dir) { return Partitioned(dir, 48, "06", "-F 16"); }},
    {"FAT32 LBA partition, type 0C",
     [](const fs::path& dir) { return Partitioned(dir, 64, "0c", "-F 32 -s 1"); }},
    {"logical partition of an extended one (0F), after a Linux partition",
     [](const fs::path& dir) {
       const fs::path file = dir / "hd.img";
       std::ofstream(file).close();
       fs::resize_file(file, 24 * kMiB);
       PutPartition(file, 0, 0, 0x83, 2048, 4096);
       PutPartition(file, 0, 1, 0x0F, 8192, 40960);
       PutPartition(file, 8192 * 512, 0, 0x06, 2048, 38912);  // the first extended boot record
       EXPECT_TRUE(MakeFat(file, 10240, 19456, "-F 16"));
       return Volume{file, 10240 * 512, 19 * kMiB, ""};
     }},
    {"fixed VHD (its footer untouched)",
     [](const fs::path& dir) {
       EXPECT_TRUE(MakeFat(dir / "raw.img", 0, 8192, "-F 16 -s 2"));
       EXPECT_EQ(Sh("qemu-img convert -f raw -O vpc -o subformat=fixed,force_size=on " +
                    Q(dir / "raw.img") + " " + Q(dir / "hd.vhd")),
                 0);
       return Volume{dir / "hd.vhd", 0, 8 * kMiB, ""};
     }},
};

TEST(ImageDrive, EveryLayoutTakesAWholeInstallation) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  const Snapshot& folder = rig.FolderInstallation();
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    TempDrive dir{"trv-img-layout"};
    const Volume v = layout.make(dir.path());
    ASSERT_TRUE(PutFile(v, rig.Keep(3000), "KEEP.TXT"));
    const std::string before = ReadBytes(v.file);
    const e2e::Result run = rig.Run({v.Mount('C')}, kFullInstall);
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectClean(v, dir.path());
    const std::string after = ReadBytes(v.file);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, v.offset, before, 0, v.offset) == 0)
        << "bytes before the volume changed";
    const std::uint64_t end = v.offset + v.bytes;
    EXPECT_TRUE(after.compare(end, std::string::npos, before, end, std::string::npos) == 0)
        << "bytes after the volume changed";
    Snapshot tree = ReadTree(v, dir / "tree");
    EXPECT_EQ(tree["KEEP.TXT"], robust::DiskBytes("KEEP.TXT", 3000));
    EXPECT_EQ(fs::last_write_time(dir / "tree/KEEP.TXT"),
              robust::DiskTime() - std::chrono::hours(24 * 400));
    tree.erase("KEEP.TXT");
    EXPECT_EQ(tree, folder);
    for (const robust::DiskFile& f : robust::kCopied) {
      EXPECT_EQ(fs::last_write_time(dir / "tree/TRV" / f.name), robust::DiskTime()) << f.name;
    }
    // Each entry the installation wrote has its creation time and last
    // access date (bytes 14 to 19) from the stamp of its last write (bytes
    // 22 to 25), as Windows, Linux and mtools fill them.
    for (const char* name : {"TARVN   EXE", "TVFP    HLP", "PARM    OVL", "RECORD  IDX",
                             "AIRPORT DAT", "TRV        ", "AIRCRAFT   "}) {
      SCOPED_TRACE(name);
      int entries = 0;
      for (std::size_t at = after.find(name, v.offset); at != std::string::npos && at < end;
           at = after.find(name, at + 1)) {
        if ((at - v.offset) % 32 != 0) continue;
        const std::string entry = after.substr(at, 32);
        ++entries;
        EXPECT_EQ(entry.substr(14, 2), entry.substr(22, 2)) << "creation time";
        EXPECT_EQ(entry.substr(16, 2), entry.substr(24, 2)) << "creation date";
        EXPECT_EQ(entry.substr(18, 2), entry.substr(24, 2)) << "last access date";
        EXPECT_NE(entry.substr(24, 2), std::string(2, '\0'));
      }
      EXPECT_GE(entries, 1);
    }
    // The files the installation makes carry the time they were made, as
    // in the folder (DOS keeps it to two seconds).
    for (const char* made :
         {"PARM.OVL", "TRV/AIRPORT/RECORD.IDX", "TRV/AIRCRAFT/S.IDX", "TRV/AIRPORT/AIRPORT.DAT"}) {
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(dir / "tree" / made);
      EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(2)) << made;
    }
  }
}

// FSInfo's free count is a hint: one of 0 (which would make the drive look
// full) or more clusters than there are does not stop the installation, and
// the count is exact afterwards (fsck.fat -n says nothing of it).
TEST(ImageDrive, FsInfoFreeCountIsAHintAndIsLeftExact) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  for (std::uint32_t hint : {0u, 0xFFFFFFF0u, 12345u}) {
    SCOPED_TRACE(hint);
    const Volume v{rig.scratch / ("fat32-" + std::to_string(hint) + ".img"), 0, 40 * 1024 * 1024,
                   ""};
    ASSERT_TRUE(MakeFat(v.file, 0, 40 * 1024, "-F 32 -s 1"));
    std::string count(4, '\0');
    for (int i = 0; i < 4; ++i)
      count[static_cast<std::size_t>(i)] = static_cast<char>(hint >> (8 * i));
    WriteAt(v.file, 512 + 488, count);  // FSInfo is sector 1; its free count at byte 488
    const e2e::Result run = rig.Run({v.Mount('C')}, kFullInstall);
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectClean(v, rig.scratch.path());
  }
}

TEST(ImageDrive, ASmallDiskFillsUpAndStaysSound) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  const Volume v{rig.scratch / "360.img", 0, 360 * 1024, ""};
  ASSERT_TRUE(MakeFat(v.file, 0, 360, ""));
  ASSERT_TRUE(PutFile(v, rig.Keep(100'000), "KEEP.TXT"));
  const e2e::Result run = rig.Run({v.Mount('C')}, kFullInstall);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Disk full"), std::string::npos) << run.output;
  ExpectClean(v, rig.scratch.path());
  const Snapshot tree = ReadTree(v, rig.scratch / "tree");
  EXPECT_EQ(tree.at("KEEP.TXT"), robust::DiskBytes("KEEP.TXT", 100'000));
  EXPECT_FALSE(tree.count("PARM.OVL"));
}

// Nothing is written: not the dirty bit, not a date.
TEST(ImageDrive, AWriteProtectedImageOrAnInstallationThereWritesNothing) {
  TRV_REQUIRE_IMAGE_TOOLS();
  struct Case {
    const char* what;
    bool read_only;
    bool tree_there;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {":ro", true, false, 1, "Permission denied"},
      {"\\TRV already on the image", false, true, 4, ""},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Volume v = Partitioned(rig.scratch.path(), 20, "06", "-F 16");
    if (c.tree_there) {
      ASSERT_EQ(Sh("mmd -i " + v.Mtools() + " ::TRV"), 0);
    }
    const std::string before = ReadBytes(v.file);
    const auto modified = fs::last_write_time(v.file);
    const e2e::Result run = rig.Run({v.Mount('C', c.read_only)}, kFullInstall);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(v.file) == before) << "the image changed";
    EXPECT_EQ(fs::last_write_time(v.file), modified);
    fs::remove(v.file);
  }
}

// Another program's lock, as QEMU takes it on the images it runs.
TEST(ImageDrive, AnImageLockedByAnotherProgramIsRefused) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  const Volume v{rig.scratch / "floppy.img", 0, 1440 * 1024, ""};
  ASSERT_TRUE(MakeFat(v.file, 0, 1440, ""));
  struct Case {
    short held;
    bool read_only;
    bool refused;
  };
  const Case cases[] = {{F_WRLCK, false, true},
                        {F_WRLCK, true, true},
                        {F_RDLCK, false, true},
                        {F_RDLCK, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held == F_WRLCK ? "held for writing, " : "held for reading, ") +
                 (c.read_only ? "mounted :ro" : "mounted writable"));
    const int fd = ::open(v.file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = c.held;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    const std::string before = ReadBytes(v.file);
    const e2e::Result run = rig.Run({v.Mount('C', c.read_only)}, "  YN");  // declined at the menu
    ::close(fd);
    if (c.refused) {
      EXPECT_EQ(run.status, 2) << run.output;
      EXPECT_NE(run.output.find("in use by another program"), std::string::npos) << run.output;
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    } else {
      EXPECT_EQ(run.status, 4) << run.output;
    }
    EXPECT_TRUE(ReadBytes(v.file) == before);
  }
}

TEST(ImageDrive, TwoPartitionsOfOneImageAreTwoDrives) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  const fs::path file = rig.scratch / "hd.img";
  std::ofstream(file).close();
  fs::resize_file(file, 40 * kMiB);
  ASSERT_EQ(Sh("printf 'start=2048, size=38912, type=06\\nstart=43008, type=0e\\n' | sfdisk -q " +
               Q(file)),
            0);
  const Volume c{file, 2048 * 512, 19 * kMiB, ":p1"};
  const Volume d{file, 43008 * 512, 40 * kMiB - 43008 * 512, ":p2"};
  ASSERT_TRUE(MakeFat(file, 2048, 19 * 1024, "-F 16"));
  ASSERT_TRUE(MakeFat(file, 43008, d.bytes / 1024, "-F 16"));
  ASSERT_TRUE(PutFile(c, rig.Keep(500), "KEEP.TXT"));
  const Snapshot c_before = ReadTree(c, rig.scratch / "c-before");
  const e2e::Result run = rig.Run({c.Mount('C'), d.Mount('D')}, "  YYDYC<swap>C<swap>C");
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectClean(c, rig.scratch.path());
  ExpectClean(d, rig.scratch.path());
  EXPECT_EQ(ReadTree(c, rig.scratch / "c-after"), c_before);
  EXPECT_EQ(ReadTree(d, rig.scratch / "d-after"), rig.FolderInstallation());
  // One volume on two drives would be spoiled by two caches of its FAT: refused.
  const std::string before = ReadBytes(file);
  const e2e::Result twice = rig.Run({c.Mount('C'), c.Mount('D')}, kFullInstall);
  EXPECT_EQ(twice.status, 2) << twice.output;
  EXPECT_NE(twice.output.find("partition 1 is mounted on two drives"), std::string::npos)
      << twice.output;
  EXPECT_TRUE(ReadBytes(file) == before);
}

// A write the host refuses (here the file-size limit, as a sparse image on
// a full host disk would) is DOS's write fault: "Device fault", exit 1,
// nothing written.
TEST(ImageDrive, AWriteTheHostRefusesIsADeviceFault) {
  TRV_REQUIRE_IMAGE_TOOLS();
  Rig rig;
  const Volume v = Partitioned(rig.scratch.path(), 20, "06", "-F 16");
  const std::string before = ReadBytes(v.file);
  std::vector<std::string> args = {"--headless", "--fast",           "--sound", "none",
                                   "--floppy",   rig.disks.Floppy(), "--keys",  kFullInstall,
                                   "--mount",    v.Mount('C')};
  e2e::RunOptions options;
  options.environment.push_back("TZ=UTC");
  options.file_size_limit = v.offset / 2;  // every byte of the volume lies past it
  const e2e::Result run = e2e::RunProgram(TRV_BINARY, args, options);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Device fault"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadBytes(v.file) == before);
}

// Refused before anything is written: exit status 2, one line that names
// what the image is.
TEST(ImageDrive, ImagesThatAreNoFatDiskAreRefused) {
  TRV_REQUIRE_IMAGE_TOOLS();
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* said;
  };
  auto floppy = [](const fs::path& file) { ASSERT_TRUE(MakeFat(file, 0, 1440, "")); };
  const std::vector<Case> cases = {
      {"truncated",
       [&](const fs::path& f) {
         floppy(f);
         fs::resize_file(f, 700 * 1024);
       },
       "truncated"},
      {"a BPB that claims more sectors than the image has",
       [&](const fs::path& f) {
         floppy(f);
         WriteAt(f, 0x13, std::string("\xB8\x0B", 2));
       },
       "shorter than its file system says"},
      {"GPT",
       [](const fs::path& f) {
         std::ofstream(f).close();
         fs::resize_file(f, 8 * kMiB);
         Sh("printf 'label: gpt\\nstart=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n' | "
            "sfdisk -q " +
            Q(f));
       },
       "GPT partition table"},
      {"qcow2", [](const fs::path& f) { Sh("qemu-img create -q -f qcow2 " + Q(f) + " 8M"); },
       "qcow2 image"},
      {"dynamic VHD", [](const fs::path& f) { Sh("qemu-img create -q -f vpc " + Q(f) + " 8M"); },
       "dynamic VHD image"},
      {"VMDK", [](const fs::path& f) { Sh("qemu-img create -q -f vmdk " + Q(f) + " 8M"); },
       "VMDK image"},
      // A few hundred bytes of text beside the extent that holds the data.
      {"VMDK descriptor (monolithicFlat)",
       [](const fs::path& f) {
         Sh("qemu-img create -q -f vmdk -o subformat=monolithicFlat " + Q(f) + " 8M");
       },
       "VMDK image"},
      {"a VHD footer alone",
       [](const fs::path& f) {
         Sh("qemu-img create -q -f vpc " + Q(f) + " 8M && truncate -s 511 " + Q(f));
       },
       "VHD image"},
      {"VDI", [](const fs::path& f) { Sh("qemu-img create -q -f vdi " + Q(f) + " 8M"); },
       "VDI image"},
      {"an empty partition table",
       [](const fs::path& f) {
         std::ofstream(f).close();
         fs::resize_file(f, 4 * kMiB);
         WriteAt(f, 510, "\x55\xAA");
       },
       "empty partition table"},
      {"a Linux partition only",
       [](const fs::path& f) {
         std::ofstream(f).close();
         fs::resize_file(f, 4 * kMiB);
         PutPartition(f, 0, 0, 0x83, 2048, 4096);
       },
       "type 83h (Linux)"},
      {"exFAT",
       [&](const fs::path& f) {
         floppy(f);
         WriteAt(f, 3, "EXFAT   ");
       },
       "exFAT"},
      {"NTFS",
       [&](const fs::path& f) {
         floppy(f);
         WriteAt(f, 3, "NTFS    ");
       },
       "NTFS"},
      {"ext2", [](const fs::path& f) { Sh("mkfs.ext2 -q -F " + Q(f) + " 2048"); },
       "ext2/ext3/ext4 file system"},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = rig.scratch / "bad.img";
    fs::remove(file);
    c.make(file);
    const std::string before = ReadBytes(file);
    const e2e::Result run = rig.Run({"C=" + file.string()}, kFullInstall);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_TRUE(ReadBytes(file) == before);
  }
}

// A FAT32 root directory whose chain loops or runs off the end of the FAT:
// the installation stops at its first look at the root, before it writes.
TEST(ImageDrive, BrokenChainsStopWithDeviceIoErrorAndWriteNothing) {
  TRV_REQUIRE_IMAGE_TOOLS();
  struct Case {
    const char* what;
    std::uint32_t root_entry;  // what the FAT says follows the root's first cluster
  };
  const Case cases[] = {{"a loop", 2}, {"a cluster past the end", 0x0FFFFFF0}};
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = rig.scratch / "fat32.img";
    fs::remove(file);
    ASSERT_TRUE(MakeFat(file, 0, 34 * 1024, "-F 32 -s 1"));
    const std::string boot = ReadBytes(file).substr(0, 512);
    auto le = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(boot[at + static_cast<std::size_t>(i)]);
      return v;
    };
    const std::uint64_t fat = le(0x0E, 2) * 512ULL, fat_bytes = le(0x24, 4) * 512ULL;
    ASSERT_EQ(le(0x2C, 4), 2u);  // the root starts at cluster 2
    std::string entry(4, '\0');
    for (int i = 0; i < 4; ++i)
      entry[static_cast<std::size_t>(i)] = static_cast<char>((c.root_entry >> (8 * i)) & 0xFF);
    WriteAt(file, fat + 8, entry);
    WriteAt(file, fat + fat_bytes + 8, entry);
    const std::string before = ReadBytes(file);
    const e2e::Result run = rig.Run({"C=" + file.string()}, kFullInstall);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Device I/O error"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(file) == before);
  }
}

}  // namespace
}  // namespace trv::images
