// The host command line: what each option gives, and each fault's reason.
#include "host/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/media/media.h"
#include "platform/dos_drives.h"
#include "support/host_drives.h"

namespace trv::host {
namespace {

namespace fs = std::filesystem;

// Feeds argument lists to ParseOptions and checks the HostOptions it returns or the text of the
// OptionError it throws. The parser looks at the host's file system, so a fixture first builds a
// private folder with good, bad and oddly named entries, and the tests form their arguments and
// expected messages from paths inside it. Further tests add images of their own there, then check
// mount suffixes, and compare the floppy check used for options with what mounting the same file
// gives. The folder is removed after each test, so no test may rely on what another left.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so two tests of this fixture running at once do not
    // delete each other's files.
    root_ = fs::temp_directory_path() /
            ("trv_options_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "c");
    // A folder whose name ends in an accepted extension: --dump-screen gets past its extension
    // check and must refuse it for being a folder.
    fs::create_directories(root_ / "c.svg");
    fs::create_directories(root_ / "disk1");
    // 2048 bytes is more than a boot sector, so this file is refused for its contents and not for
    // its length. The temporary stream closes at the end of the statement, which puts the bytes on
    // disk before a test reads them.
    std::ofstream(root_ / "junk.img") << std::string(2048, 'x');
    // A 360 KB floppy's boot sector: jump, OEM name, BPB.
    std::string boot(512, '\0');
    const unsigned char bpb[] = {0xEB, 0x3C, 0x90, 'M',  'S',  'D',  'O',  'S',
                                 '5',  '.',  '0',  0x00, 0x02, 0x02, 0x01, 0x00,
                                 0x02, 0x70, 0x00, 0xD0, 0x02, 0xFD, 0x02, 0x00};
    // Fills bytes 0 to 23 only; the rest of the sector stays zero up to the 55h AAh signature at
    // 510 and 511.
    for (std::size_t i = 0; i < sizeof bpb; ++i) boot[i] = static_cast<char>(bpb[i]);
    boot[510] = '\x55';
    boot[511] = '\xAA';
    // The file ends after 1536 bytes (512 + 1024), much less than a 360 KB disk, and the tests
    // still expect it to be accepted as a floppy.
    std::ofstream(root_ / "disk2.img", std::ios::binary) << boot << std::string(1024, '\0');
  }
  // Also takes away what single tests add under root_, such as hd.img and case.img, and runs after
  // a failed ASSERT too.
  void TearDown() override { fs::remove_all(root_); }
  // Only joins the names; the entry need not exist, which the "nope" and "disk9" cases depend on.
  std::string P(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(OptionsTest, GoodCommandLines) {
  // Covers both spellings of a value, "--mount X" and "--mount=X", and a lower-case drive letter
  // that must come back as 'C'. The folder c is empty, so D:\GAMES also shows that a start
  // directory is taken without a check that it exists.
  HostOptions o = ParseOptions({"--mount", "c=" + P("c"), "--mount=D=" + P("c") + ":ro", "--floppy",
                                "A=" + P("disk1") + "," + P("disk2.img"), "--start", "D:\\GAMES",
                                "--keys", "y<swap>", "--headless", "--dump-screen", "out.json",
                                "--record", "run.cast", "--sound", "wav:x.wav", "--fast"});
  // ASSERT and not EXPECT, because the lines below index the vector and would read past its end if
  // a mount were missing.
  ASSERT_EQ(o.mounts.size(), 2u);
  EXPECT_EQ(o.mounts[0].letter, 'C');
  EXPECT_FALSE(o.mounts[0].read_only);
  EXPECT_EQ(o.mounts[1].letter, 'D');
  EXPECT_TRUE(o.mounts[1].read_only);
  // The source must come back without its ":ro".
  EXPECT_EQ(o.mounts[1].source, fs::path(P("c")));
  ASSERT_EQ(o.floppies.size(), 1u);
  EXPECT_EQ(o.floppies[0].sources.size(), 2u);
  EXPECT_EQ(o.start, "D:\\GAMES");
  EXPECT_TRUE(o.have_keys);
  // "y<swap>" is two keys: the letter, and the bracketed name as one.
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
  // The extension is matched in either case, but the name is kept as typed.
  EXPECT_EQ(ParseOptions({"--dump-screen", "x.SVG"}).dump_screen, "x.SVG");
}

TEST_F(OptionsTest, EachFaultHasItsOneLineReason) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Messages are compared whole, so a change of wording in the parser must be made here too. The
  // two long names hit different limits: 4100 characters exceed the whole path's 4095, while 300
  // exceed only the 255 for one name. Key positions count from 1: in "y<Bogus>" the bracket is at
  // position 2. A file used as a parent folder, junk.img/end.json, is reported as a folder that
  // does not exist.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"stray"}, "unexpected argument 'stray' (the installer takes options only)"},
      {{"--mount"}, "--mount needs a value (L=DIR[:ro] or L=IMAGE[:pN][:ro])"},
      {{"--mount", "C:" + P("c")},
       "--mount C:" + P("c") +
           ": expected L=DIR[:ro] or L=IMAGE[:pN][:ro] (a drive letter, '=', a folder or a disk "
           "image)"},
      {{"--mount", "A=" + P("c")},
       "--mount A=" + P("c") + ": drive letter must be C to Z (drives A and B take --floppy)"},
      {{"--mount", "1=" + P("c")},
       "--mount 1=" + P("c") +
           ": expected L=DIR[:ro] or L=IMAGE[:pN][:ro] (a drive letter, '=', a folder or a disk "
           "image)"},
      {{"--mount", "C=" + P("nope")},
       "--mount C=" + P("nope") + ": " + P("nope") + " does not exist"},
      {{"--mount", "C=/dev/null"},
       "--mount C=/dev/null: /dev/null is neither a folder nor an image file"},
      {{"--mount", "C=" + P("c") + ":p2"},
       "--mount C=" + P("c") + ":p2: " + P("c") +
           " is a folder; :p2 picks a partition of a disk "
           "image"},
      {{"--mount", "C=" + P("c") + ":rx"},
       "--mount C=" + P("c") + ":rx: unknown suffix :rx (the suffixes are :ro, :rw and :pN)"},
      {{"--mount", "C=" + P("c") + ":ro:RO"}, "--mount C=" + P("c") + ":ro:RO: :ro is given twice"},
      {{"--mount", "C=" + P("c") + ":ro:rw"},
       "--mount C=" + P("c") + ":ro:rw: :ro and :rw cannot both be given"},
      {{"--mount", "C=" + P("nope") + ":ro"},
       "--mount C=" + P("nope") + ":ro: " + P("nope") + " does not exist"},
      {{"--mount", "C=" + P(std::string(4100, 'x'))},
       "--mount C=" + P(std::string(4100, 'x')) + ": " + P(std::string(4100, 'x')) +
           " is too long a path for the host (" + std::to_string(P(std::string(4100, 'x')).size()) +
           " bytes; a path takes at most 4095, each name in it 255)"},
      {{"--floppy", "A=" + P(std::string(300, 'y'))},
       "--floppy A=" + P(std::string(300, 'y')) + ": disk " + P(std::string(300, 'y')) +
           " is too long a path for the host (" + std::to_string(P(std::string(300, 'y')).size()) +
           " bytes; a path takes at most 4095, each name in it 255)"},
      {{"--mount", "C=" + P("c"), "--mount", "c=" + P("c")}, "--mount: drive C: is given twice"},
      {{"--mount", "C=:ro"}, "--mount C=:ro: the folder or image is missing"},
      {{"--floppy", "C=" + P("disk1")},
       "--floppy C=" + P("disk1") + ": a floppy drive is A or B (other drives take --mount)"},
      {{"--floppy", "A="}, "--floppy A=: no disk given"},
      {{"--floppy", "A=" + P("disk1") + ","},
       "--floppy A=" + P("disk1") + ",: an empty disk name in the list"},
      {{"--floppy", "A=" + P("disk9")},
       "--floppy A=" + P("disk9") + ": disk " + P("disk9") + " does not exist"},
      {{"--floppy", "A=" + P("junk.img")},
       "--floppy A=" + P("junk.img") + ": " + P("junk.img") +
           " holds no FAT boot sector (no jump instruction at its start), no FAT volume and no "
           "partition table"},
      {{"--floppy", "A=" + P("disk1"), "--floppy", "A=" + P("disk1")},
       "--floppy: drive A: is given twice"},
      {{"--start", "C"}, "--start C: expected L:\\DIR or L: (a drive and a directory)"},
      {{"--start", "C:TRV"}, "--start C:TRV: expected L:\\DIR or L: (a drive and a directory)"},
      {{"--start", "C:\\", "--start", "D:\\"}, "--start is given twice"},
      {{"--keys", "y<Bogus>"}, "unknown key <Bogus> at position 2 of --keys"},
      {{"--keys"}, "--keys needs a value (KEYS)"},
      {{"--dump-screen", "screen.png"},
       "--dump-screen screen.png: the file name must end in .json or .svg"},
      {{"--dump-screen", P("nope/end.json")},
       "--dump-screen " + P("nope/end.json") + ": folder " + P("nope") + " does not exist"},
      {{"--dump-screen", P("junk.img/end.json")},
       "--dump-screen " + P("junk.img/end.json") + ": folder " + P("junk.img") + " does not exist"},
      {{"--dump-screen", P("c.svg")}, "--dump-screen " + P("c.svg") + ": is a folder"},
      {{"--sound", "loud"}, "--sound loud: expected auto, none or wav:FILE"},
      {{"--sound", "wav:"}, "--sound wav: needs a file name (wav:FILE)"},
      {{"--headless=yes"}, "--headless takes no value"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    try {
      ParseOptions(c.args);
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << joined;
    } catch (const OptionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << "args: " << joined;
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << joined;
    }
  }
}

// The suffixes of a mount in either case and any order: the source that
// the drive table mounts, and whether it is write-protected.
TEST_F(OptionsTest, MountSuffixesInEitherCaseAndOrder) {
  // All zeros, so it has no partition table, yet :p1 to :p3 must parse: the partition number is
  // only recorded at this stage.
  std::ofstream(root_ / "hd.img") << std::string(4096, '\0');
  fs::create_directories(root_ / "odd:ro");  // a folder whose name holds a suffix
  struct Case {
    std::string value;
    std::string source;
    // 0 when the value has no :pN suffix.
    int partition;
    bool read_only;
  };
  // The odd:ro rows show that an existing name wins over a suffix: "odd:ro" is the folder itself,
  // mounted writable, and "odd:ro:ro" loses only its last :ro and is write-protected.
  const Case cases[] = {
      {"C=" + P("c") + ":ro", P("c"), 0, true},
      {"C=" + P("c") + ":RO", P("c"), 0, true},
      {"C=" + P("c") + ":rw", P("c"), 0, false},
      {"C=" + P("c") + ":Rw", P("c"), 0, false},
      {"C=" + P("hd.img") + ":p1:ro", P("hd.img"), 1, true},
      {"C=" + P("hd.img") + ":ro:p1", P("hd.img"), 1, true},
      {"C=" + P("hd.img") + ":RO:P2", P("hd.img"), 2, true},
      {"C=" + P("hd.img") + ":p3:rw", P("hd.img"), 3, false},
      {"C=" + P("odd:ro"), P("odd:ro"), 0, false},
      {"C=" + P("odd:ro") + ":ro", P("odd:ro"), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const HostOptions o = ParseOptions({"--mount", c.value});
    ASSERT_EQ(o.mounts.size(), 1u);
    EXPECT_EQ(o.mounts[0].source, fs::path(c.source));
    EXPECT_EQ(o.mounts[0].partition, c.partition);
    EXPECT_EQ(o.mounts[0].read_only, c.read_only);
  }
}

TEST_F(OptionsTest, FloppyImagesAreCheckedByTheirBootSector) {
  // An empty string means the image is accepted; otherwise the result is the reason, worded to
  // follow the file's path.
  EXPECT_EQ(media::FloppyProblem(P("disk2.img")), "");
  EXPECT_NE(media::FloppyProblem(P("junk.img")), "");
  std::ofstream(root_ / "short.img") << "tiny";
  EXPECT_EQ(media::FloppyProblem(P("short.img")),
            "is not a FAT disk image (shorter than a boot sector)");
}

// The option check and the drives read a boot sector through one probe:
// what one takes the other takes, and they refuse with one reason.
TEST_F(OptionsTest, TheOptionCheckAndTheDriveAgreeOnABootSector) {
  std::ifstream in(root_ / "disk2.img", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* what;
    // Offset in the boot sector where bytes overwrite the good image.
    std::size_t at;
    std::string bytes;
    bool taken;
  };
  // Lengths are given explicitly because the strings hold zero bytes, which would end a plain
  // literal early. The first row's 12 bytes cover 0Bh to 16h.
  const Case cases[] = {
      // 256-byte sectors, and 3 of them for each FAT (350 clusters).
      {"256-byte sectors", 0x0B,
       std::string("\x00\x01\x02\x01\x00\x02\x70\x00\xD0\x02\xFD\x03", 12), true},
      {"4096-byte sectors", 0x0B, std::string("\x00\x10", 2), true},
      {"media byte 00h", 0x15, std::string(1, '\0'), false},
      {"no FATs", 0x10, std::string(1, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    // Replaces as many bytes as it inserts, so later fields keep their offsets and the file its
    // size.
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    std::ofstream(root_ / "case.img", std::ios::binary) << bytes;
    const std::string problem = media::FloppyProblem(P("case.img"));
    EXPECT_EQ(problem.empty(), c.taken) << problem;
    // A new set of drives for each case, so drive A is free every time.
    test::HostDrives drives;
    std::string refusal;
    try {
      drives.MountFloppy('A', {root_ / "case.img"});
    } catch (const std::invalid_argument& e) {
      refusal = e.what();
    }
    // The expected refusal is built from the option check's own reason, so the two must agree word
    // for word; for an accepted image, refusal stays empty because nothing was thrown.
    EXPECT_EQ(refusal, c.taken ? "" : "drive A: " + P("case.img") + " " + problem);
  }
}

}  // namespace
}  // namespace trv::host
