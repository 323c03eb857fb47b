// The host command line: what each option gives, and each fault's reason.
#include "host/options.h"

#include <gtest/gtest.h>

#include <fstream>

namespace trv::host {
namespace {

namespace fs = std::filesystem;

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("trv_options_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "disk1");
    std::ofstream(root_ / "junk.img") << std::string(2048, 'x');
    // A 360 KB floppy's boot sector: jump, OEM name, BPB.
    std::string boot(512, '\0');
    const unsigned char bpb[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0',
                                 0x00, 0x02, 0x02, 0x01, 0x00, 0x02, 0x70, 0x00, 0xD0, 0x02,
                                 0xFD, 0x02, 0x00};
    for (std::size_t i = 0; i < sizeof bpb; ++i) boot[i] = static_cast<char>(bpb[i]);
    boot[510] = '\x55';
    boot[511] = '\xAA';
    std::ofstream(root_ / "disk2.img", std::ios::binary) << boot << std::string(1024, '\0');
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string P(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(OptionsTest, GoodCommandLines) {
  HostOptions o = ParseOptions({"--mount", "c=" + P("c"), "--mount=D=" + P("c") + ":ro",
                                "--floppy", "A=" + P("disk1") + "," + P("disk2.img"), "--start",
                                "D:\\GAMES", "--keys", "y<swap>", "--headless", "--dump-screen",
                                "out.json", "--record", "run.cast", "--sound", "wav:x.wav",
                                "--fast"});
  ASSERT_EQ(o.mounts.size(), 2u);
  EXPECT_EQ(o.mounts[0].letter, 'C');
  EXPECT_FALSE(o.mounts[0].read_only);
  EXPECT_EQ(o.mounts[1].letter, 'D');
  EXPECT_TRUE(o.mounts[1].read_only);
  EXPECT_EQ(o.mounts[1].folder, fs::path(P("c")));
  ASSERT_EQ(o.floppies.size(), 1u);
  EXPECT_EQ(o.floppies[0].sources.size(), 2u);
  EXPECT_EQ(o.start, "D:\\GAMES");
  EXPECT_TRUE(o.have_keys);
  EXPECT_EQ(o.keys.size(), 2u);
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.fast);
  EXPECT_EQ(o.dump_screen, "out.json");
  EXPECT_EQ(o.record, "run.cast");
  EXPECT_EQ(o.sound, "wav:x.wav");

  HostOptions d = ParseOptions({});
  EXPECT_TRUE(d.mounts.empty());
  EXPECT_EQ(d.sound, "auto");
  EXPECT_FALSE(d.headless);
  EXPECT_FALSE(d.have_keys);
  EXPECT_TRUE(ParseOptions({"--help"}).help);
  EXPECT_TRUE(ParseOptions({"--version"}).version);
  EXPECT_TRUE(ParseOptions({"-h"}).help);
  EXPECT_TRUE(ParseOptions({"-V"}).version);
  EXPECT_EQ(ParseOptions({"--dump-screen", "x.SVG"}).dump_screen, "x.SVG");
}

TEST_F(OptionsTest, EachFaultHasItsOneLineReason) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"stray"}, "unexpected argument 'stray' (the installer takes options only)"},
      {{"--mount"}, "--mount needs a value (L=DIR[:ro])"},
      {{"--mount", "C:" + P("c")}, "--mount C:" + P("c") + ": expected L=DIR or L=DIR:ro (a drive letter, '=', a folder)"},
      {{"--mount", "A=" + P("c")}, "--mount A=" + P("c") + ": drive letter must be C to Z (drives A and B take --floppy)"},
      {{"--mount", "1=" + P("c")}, "--mount 1=" + P("c") + ": expected L=DIR or L=DIR:ro (a drive letter, '=', a folder)"},
      {{"--mount", "C=" + P("nope")}, "--mount C=" + P("nope") + ": folder " + P("nope") + " does not exist"},
      {{"--mount", "C=" + P("junk.img")}, "--mount C=" + P("junk.img") + ": " + P("junk.img") + " is not a folder"},
      {{"--mount", "C=" + P("c"), "--mount", "c=" + P("c")}, "--mount: drive C: is given twice"},
      {{"--mount", "C=:ro"}, "--mount C=:ro: the folder is missing"},
      {{"--floppy", "C=" + P("disk1")}, "--floppy C=" + P("disk1") + ": a floppy drive is A or B (other drives take --mount)"},
      {{"--floppy", "A="}, "--floppy A=: no disk given"},
      {{"--floppy", "A=" + P("disk1") + ","}, "--floppy A=" + P("disk1") + ",: an empty disk name in the list"},
      {{"--floppy", "A=" + P("disk9")}, "--floppy A=" + P("disk9") + ": disk " + P("disk9") + " does not exist"},
      {{"--floppy", "A=" + P("junk.img")}, "--floppy A=" + P("junk.img") + ": " + P("junk.img") + " is not a FAT12/FAT16 floppy image (its boot sector has no FAT parameters)"},
      {{"--floppy", "A=" + P("disk1"), "--floppy", "A=" + P("disk1")}, "--floppy: drive A: is given twice"},
      {{"--start", "C"}, "--start C: expected L:\\DIR or L: (a drive and a directory)"},
      {{"--start", "C:TRV"}, "--start C:TRV: expected L:\\DIR or L: (a drive and a directory)"},
      {{"--start", "C:\\", "--start", "D:\\"}, "--start is given twice"},
      {{"--keys", "y<Bogus>"}, "unknown key <Bogus> at position 2 of --keys"},
      {{"--keys"}, "--keys needs a value (KEYS)"},
      {{"--dump-screen", "screen.png"}, "--dump-screen screen.png: the file name must end in .json or .svg"},
      {{"--sound", "loud"}, "--sound loud: expected auto, none or wav:FILE"},
      {{"--sound", "wav:"}, "--sound wav: needs a file name (wav:FILE)"},
      {{"--headless=yes"}, "--headless takes no value"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    try {
      ParseOptions(c.args);
      ADD_FAILURE() << "no error for: " << joined;
    } catch (const OptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << "args: " << joined;
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << joined;
    }
  }
}

TEST_F(OptionsTest, FloppyImagesAreCheckedByTheirBootSector) {
  EXPECT_EQ(CheckFloppyImage(P("disk2.img")), "");
  EXPECT_NE(CheckFloppyImage(P("junk.img")), "");
  std::ofstream(root_ / "short.img") << "tiny";
  EXPECT_EQ(CheckFloppyImage(P("short.img")),
            "is not a FAT floppy image (too short for a boot sector)");
}

}  // namespace
}  // namespace trv::host
