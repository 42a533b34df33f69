// d88dos end to end: the built program run in a fresh folder with a fixed
// TZ, its status, both outputs' bytes, and the files and folders it writes
// with their times, on volumes built by the FAT writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/checksums.h"
#include "testing/fat_image.h"
#include "testing/test_helpers.h"
#include "tests/tool_runner.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "Usage: d88dos list [--disk N] [--json] IMAGE [PATH...]\n"
    "       d88dos extract [--disk N] [-C DIR] [-f|--force] IMAGE [PATH...]\n"
    "       d88dos add [--disk N] [-o OUTPUT] [-f|--force] [--to DOSDIR] IMAGE FILE...\n"
    "       d88dos mkdir [-p] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "       d88dos remove [-r] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "Try 'd88dos --help' for more information.\n";

const char kSampleHeader[] =
    "disk 1: FAT12, 1232 sectors of 1024 bytes, 8 a track on 2 heads (boot sector); 1221 "
    "clusters of 1024 bytes, 1245184 bytes free; label SAMPLE DISK\n";
const char kReadmeLine[] = "A-----       2500 1990-03-04 12:34:56 README.TXT\n";
const char kGamesLine[] = "-D----          0 1990-03-04 12:34:56 GAMES/\n";
const char kListLine[] = "A-----        700 1990-03-04 12:34:56 GAMES/LIST.TXT\n";
const char kEmptyLine[] = "A-----          0 1990-03-04 12:34:56 EMPTY.DAT\n";

std::string SampleListing() {
  return std::string(kSampleHeader) + kReadmeLine + kGamesLine + kListLine + kEmptyLine;
}

// Writes `disks` as an image in `dir` and returns its path.
std::string WriteImage(const ScopedTempDir& dir, const std::vector<Disk>& disks) {
  const std::string path = dir.File("disk.d88");
  WriteBytes(path, BuildImage(disks));
  return path;
}

std::string Crc32Hex(const Bytes& bytes) {
  char text[9];
  snprintf(text, sizeof text, "%08x",
           static_cast<unsigned>(UpdateCrc32(0, bytes.data(), bytes.size())));
  return text;
}

std::string Sha1Hex(const Bytes& bytes) {
  Sha1 sha;
  StartSha1(&sha);
  AddToSha1(&sha, bytes.data(), bytes.size());
  uint8_t digest[kSha1Bytes];
  FinishSha1(&sha, digest);
  char text[2 * kSha1Bytes + 1];
  WriteHex(digest, kSha1Bytes, text);
  return text;
}

time_t ModifiedTime(const std::string& path) {
  FileTimes times = {};
  EXPECT_TRUE(ReadFileTimes(path, &times)) << path;
  return times.modified;
}

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "IMAGE" stands for the sample's image
  int status;
  std::string out;
  std::string err;
};

TEST(DosCommandTest, StatusesAndMessages) {
  ScopedTempDir dir;
  const std::string image = WriteImage(dir, {Pc98Sample().MakeDisk()});
  Disk noBoot = Pc98Sample(false).MakeDisk();
  noBoot.tracks[0].records.erase(noBoot.tracks[0].records.begin());
  WriteBytes(dir.File("noboot.d88"), BuildImage({noBoot}));
  Disk unknown = Pc98Sample(false).MakeDisk();
  unknown.tracks[0].records[1].data[0] = 0x12;
  WriteBytes(dir.File("unknown.d88"), BuildImage({unknown}));
  WriteBytes(dir.File("junk.d88"), Bytes(100, 0x41));
  const std::vector<CommandCase> cases = {
      {"no arguments", {}, 1, "", kUsage},
      {"no image", {"list"}, 1, "", kUsage},
      {"unknown verb",
       {"show", "IMAGE"},
       1,
       "",
       std::string("d88dos: unknown command 'show'\n") + kUsage},
      {"unknown option",
       {"list", "--tracks", "IMAGE"},
       1,
       "",
       std::string("d88dos: unknown option '--tracks'\n") + kUsage},
      {"force is extract's",
       {"list", "--force", "IMAGE"},
       1,
       "",
       std::string("d88dos: unknown option '--force'\n") + kUsage},
      {"disk 0", {"list", "--disk", "0", "IMAGE"}, 1, "", kUsage},
      {"version", {"--version"}, 0, "d88dos " D88CUT_VERSION "\n", ""},
      {"cannot open", {"list", "missing.d88"}, 1, "", ""},
      {"not a D88 image",
       {"list", "junk.d88"},
       2,
       "",
       "d88dos: 'junk.d88' is not a D88 image: the file is shorter than a disk header (688 "
       "bytes)\n"},
      {"no such disk",
       {"list", "--disk", "2", "IMAGE"},
       1,
       "",
       "d88dos: 'disk.d88': no disk 2: the image holds 1 disk\n"},
      {"no boot sector",
       {"list", "noboot.d88"},
       2,
       "",
       "d88dos: 'noboot.d88' disk 1: no DOS volume: no sector C0 H0 R1 in track 0\n"},
      {"unknown media",
       {"extract", "unknown.d88"},
       2,
       "",
       "d88dos: 'unknown.d88' disk 1: no DOS volume: no valid boot sector, and media byte 0x12 "
       "is not one this tool knows\n"},
      {"the whole listing", {"list", "IMAGE"}, 0, SampleListing(), ""},
      {"paths, one not found",
       {"list", "IMAGE", "games", "/readme.txt", "NOTHERE", "games/list.txt/x"},
       1,
       std::string(kSampleHeader) + kReadmeLine + kGamesLine + kListLine,
       "d88dos: 'NOTHERE': no such file or folder on the disk\n"
       "d88dos: 'games/list.txt/x': no such file or folder on the disk\n"},
      {"a backslash path",
       {"list", "IMAGE", "Games\\List.txt"},
       0,
       std::string(kSampleHeader) + kListLine,
       ""},
      {"the root", {"list", "IMAGE", "/"}, 0, SampleListing(), ""},
  };
  for (const CommandCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> args;
    for (const std::string& arg : test.args) {
      args.push_back(arg == "IMAGE" ? "disk.d88" : arg);
    }
    const ToolRun run = RunDos(args, dir.path());
    EXPECT_EQ(run.status, test.status);
    EXPECT_EQ(run.out, test.out);
    if (std::string(test.name) == "cannot open") {
      EXPECT_EQ(run.err.rfind("d88dos: cannot open 'missing.d88': ", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, test.err);
    }
  }
}

TEST(DosCommandTest, HelpNamesBothVerbs) {
  ScopedTempDir dir;
  const ToolRun run = RunDos({"--help"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("d88dos list [--disk N] [--json] IMAGE [PATH...]"), std::string::npos);
  EXPECT_NE(run.out.find("d88dos extract [--disk N] [-C DIR] [-f|--force] IMAGE [PATH...]"),
            std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(DosCommandTest, SecondDiskIsChosenWithDisk) {
  ScopedTempDir dir;
  Pc98Sample other;
  other.volume.PutEntry(other.volume.RootSlot(0), "OTHER DISK ", kLabel, kTime, kDate, 0, 0);
  WriteImage(dir, {Pc98Sample().MakeDisk(), other.MakeDisk()});
  const ToolRun run = RunDos({"list", "--disk", "2", "disk.d88", "EMPTY.DAT"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "disk 2: FAT12, 1232 sectors of 1024 bytes, 8 a track on 2 heads (boot sector); 1221 "
            "clusters of 1024 bytes, 1245184 bytes free; label OTHER DISK\n" +
                std::string(kEmptyLine));
}

TEST(DosCommandTest, ExtractWritesTheTreeWithItsTimes) {
  ScopedTempDir dir;
  Pc98Sample sample;
  WriteImage(dir, {sample.MakeDisk()});
  ScopedTempDir out;
  const ToolRun run = RunDos({"extract", "-C", out.path(), dir.File("disk.d88")}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, SampleListing());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"EMPTY.DAT", "GAMES", "README.TXT"}));
  EXPECT_EQ(ReadBytes(out.File("README.TXT")), sample.readme);
  EXPECT_EQ(ReadBytes(out.File("GAMES/LIST.TXT")), sample.list);
  EXPECT_TRUE(ReadBytes(out.File("EMPTY.DAT")).empty());
  for (const char* name : {"README.TXT", "GAMES/LIST.TXT", "EMPTY.DAT", "GAMES"}) {
    EXPECT_EQ(ModifiedTime(out.File(name)), kWhen) << name;
  }
  // In another zone the same recorded time is another instant.
  ScopedTempDir tokyo;
  RunDos({"extract", "-C", tokyo.path(), dir.File("disk.d88"), "readme.txt"}, dir.path(), "JST-9");
  EXPECT_EQ(ModifiedTime(tokyo.File("README.TXT")), kWhen - 9 * 3600);
  EXPECT_EQ(tokyo.Entries(), std::vector<std::string>{"README.TXT"});
}

TEST(DosCommandTest, ExistingFilesNeedForce) {
  ScopedTempDir dir;
  Pc98Sample sample;
  // A second entry of the same name, which would replace the first.
  sample.volume.AddFile(sample.volume.RootSlot(4), "README  TXT", kTime, kDate, 20, Bytes(10, 'x'));
  WriteImage(dir, {sample.MakeDisk()});
  WriteBytes(dir.File("EMPTY.DAT"), Bytes(3, 'e'));
  const ToolRun run = RunDos({"extract", "disk.d88", "empty.dat", "readme.txt"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "d88dos: 'EMPTY.DAT': exists; --force replaces it\n"
            "d88dos: 'README.TXT': exists; --force replaces it\n");
  EXPECT_EQ(ReadBytes(dir.File("README.TXT")), sample.readme);
  EXPECT_EQ(ReadBytes(dir.File("EMPTY.DAT")), Bytes(3, 'e'));
  const ToolRun forced = RunDos({"extract", "--force", "disk.d88", "empty.dat"}, dir.path());
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.err, "");
  EXPECT_TRUE(ReadBytes(dir.File("EMPTY.DAT")).empty());
}

TEST(DosCommandTest, DamagedFilesAreWrittenAndSaySo) {
  ScopedTempDir dir;
  Pc98Sample sample;
  sample.volume.SetFat(3, 2);  // README.TXT's chain comes back after two clusters
  Disk disk = sample.MakeDisk();
  SectorRecord(disk, Pc98Layout(), 5).status = 0xB0;  // the root's first sector
  WriteImage(dir, {disk});
  const ToolRun list = RunDos({"list", "disk.d88", "readme.txt"}, dir.path());
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, std::string(kSampleHeader)
                              .replace(strlen(kSampleHeader) - 1, 1,
                                       "\n  root damaged: bad sectors: C0 H0 R6\n") +
                          kReadmeLine +
                          "  damaged: chain ends after 2 of 3 clusters; its directory entry is in "
                          "bad sector C0 H0 R6\n");
  const ToolRun extract = RunDos({"extract", "disk.d88", "readme.txt"}, dir.path());
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.out, list.out);
  EXPECT_EQ(ReadBytes(dir.File("README.TXT")), Prefix(sample.readme, 2048));
}

// Entries that share one chain: the first met keeps its clusters, whatever
// PATHs are chosen, so a few bytes of folder cannot multiply the disk.
TEST(DosCommandTest, CrossLinkedFilesTakeEachClusterOnce) {
  ScopedTempDir dir;
  Pc98Sample sample;
  for (int i = 0; i < 3; ++i) {
    sample.volume.PutEntry(sample.volume.RootSlot(4 + i), "COPY" + std::to_string(i) + "   TXT",
                           kArchive, kTime, kDate, 2, 2500);
  }
  WriteImage(dir, {sample.MakeDisk()});
  const std::string damage =
      "  damaged: chain ends after 0 of 3 clusters; cluster 2 is also an earlier entry's\n";
  const ToolRun list = RunDos({"list", "disk.d88", "copy1.txt"}, dir.path());
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, std::string(kSampleHeader) +
                          "A-----       2500 1990-03-04 12:34:56 COPY1.TXT\n" + damage);
  ScopedTempDir out;
  const ToolRun run = RunDos({"extract", "-C", out.path(), dir.File("disk.d88")}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadBytes(out.File("README.TXT")), sample.readme);
  for (const char* name : {"COPY0.TXT", "COPY1.TXT", "COPY2.TXT"}) {
    EXPECT_TRUE(ReadBytes(out.File(name)).empty()) << name;
  }
  const ToolRun json = RunDos({"list", "--json", "disk.d88", "copy2.txt"}, dir.path());
  EXPECT_NE(json.out.find("\"health\":\"damaged\",\"damage\":[\"chain ends after 0 of 3 "
                          "clusters\",\"cluster 2 is also an earlier entry's\"]"),
            std::string::npos)
      << json.out;
}

// Track 0 alone (a few KB) whose boot sector claims a FAT16 volume of
// 128 KB clusters and a file of 128 MB: the block does not fit the disk, so
// the media byte's geometry reads it, and nothing large is written.
TEST(DosCommandTest, BootSectorLargerThanTheDiskIsNotBelieved) {
  ScopedTempDir dir;
  Pc98Sample sample;
  Bytes& b = sample.volume.bytes;
  const uint32_t total = 11 + 4085 * 128;
  b[13] = 128;
  b[19] = b[20] = 0;
  for (int i = 0; i < 4; ++i) {
    b[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
  }
  // FAT16: clusters 2 to 1023 in one chain, README.TXT 128 MB long.
  for (int cluster = 2; cluster < 1024; ++cluster) {
    const unsigned next = cluster < 1023 ? static_cast<unsigned>(cluster) + 1 : 0xFFFF;
    b[1024 + 2 * static_cast<size_t>(cluster)] = static_cast<uint8_t>(next);
    b[1025 + 2 * static_cast<size_t>(cluster)] = static_cast<uint8_t>(next >> 8);
  }
  const size_t readmeSize = sample.volume.RootSlot(1) + 28;
  b[readmeSize] = b[readmeSize + 1] = b[readmeSize + 2] = 0;
  b[readmeSize + 3] = 0x08;
  Disk disk = sample.MakeDisk();
  disk.tracks.erase(disk.tracks.lower_bound(1), disk.tracks.end());
  WriteImage(dir, {disk});
  ASSERT_LT(ReadBytes(dir.File("disk.d88")).size(), 20000u);
  const ToolRun list = RunDos({"list", "disk.d88"}, dir.path());
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("(media byte 0xFE); 1221 clusters of 1024 bytes"), std::string::npos)
      << list.out;
  EXPECT_LT(list.out.size(), 2000u);
  ScopedTempDir out;
  const ToolRun run = RunDos({"extract", "-C", out.path(), dir.File("disk.d88")}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_LE(ReadBytes(out.File("README.TXT")).size(), 1232u * 1024);
}

// A date or time that is not a valid one (a date word of 0, month 13) sets
// no time: the file and the folder keep the time the system gave them.
TEST(DosCommandTest, InvalidRecordedTimesAreNotSet) {
  ScopedTempDir dir;
  Pc98Sample sample;
  sample.volume.AddFile(sample.volume.RootSlot(4), "NODATE  TXT", kTime, 0, 20, Bytes(10, 'x'));
  sample.volume.AddFolder(sample.volume.RootSlot(5), "BADMONTH   ", kTime, 13 << 5 | 1, 21, 0);
  sample.volume.AddFile(sample.volume.RootSlot(6), "BADTIME TXT", DosTime(24, 0, 0), kDate, 22,
                        Bytes(10, 'y'));
  WriteImage(dir, {sample.MakeDisk()});
  ScopedTempDir out;
  const time_t before = time(nullptr);
  const ToolRun run = RunDos({"extract", "-C", out.path(), dir.File("disk.d88")}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"NODATE.TXT", "BADMONTH", "BADTIME.TXT"}) {
    const time_t modified = ModifiedTime(out.File(name));
    EXPECT_GE(modified, before - 5) << name;
    EXPECT_LE(modified, time(nullptr) + 5) << name;
  }
  EXPECT_EQ(ModifiedTime(out.File("README.TXT")), kWhen);
}

TEST(DosCommandTest, JsonListing) {
  ScopedTempDir dir;
  WriteImage(dir, {Pc98Sample().MakeDisk()});
  const ToolRun run = RunDos({"list", "--json", "disk.d88", "games"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "{\"path\":\"disk.d88\",\"disk\":1,\"geometry\":{\"bytes_per_sector\":1024,"
            "\"sectors_per_track\":8,\"heads\":2,\"sectors\":1232,\"sectors_per_cluster\":1,"
            "\"fats\":2,\"sectors_per_fat\":2,\"root_entries\":192,\"media\":254,\"fat_bits\":12,"
            "\"clusters\":1221,\"from_bpb\":true},\"label_hex\":\"53414d504c45204449534b\","
            "\"root_health\":\"intact\",\"root_damage\":[],\"entries\":[{\"path_hex\":"
            "\"47414d4553\",\"folder\":true,\"size\":0,\"attributes\":16,\"first_cluster\":5,"
            "\"time\":\"1990-03-04T12:34:56\",\"health\":\"intact\",\"damage\":[]},{\"path_hex\":"
            "\"47414d45532f4c4953542e545854\",\"folder\":false,\"size\":700,\"attributes\":32,"
            "\"first_cluster\":6,\"time\":\"1990-03-04T12:34:56\",\"health\":\"intact\","
            "\"damage\":[],\"crc32\":\"" +
                Crc32Hex(Pc98Sample().list) + "\",\"sha1\":\"" + Sha1Hex(Pc98Sample().list) +
                "\"}]}\n");
  EXPECT_EQ(run.err, "");
}

// Shift_JIS names: a kanji name, one whose first byte 0xE5 is recorded as
// 0x05, and one with a trail byte 0x5C. Linux keeps their bytes; Windows
// decodes them from code page 932. A PATH in UTF-8 finds each.
TEST(DosCommandTest, ShiftJisNames) {
  ScopedTempDir dir;
  Pc98Sample sample;
  FatTestVolume& v = sample.volume;
  v.AddFile(v.RootSlot(4), "\x8a\xbf\x8e\x9a    TXT", kTime, kDate, 20, Bytes(3, '1'));
  v.AddFile(v.RootSlot(5), "\x05\x81      BIN", kTime, kDate, 21, Bytes(3, '2'));
  v.AddFile(v.RootSlot(6), "\x95\x5c      DAT", kTime, kDate, 22, Bytes(3, '3'));
  WriteImage(dir, {sample.MakeDisk()});
  ScopedTempDir out;
  const ToolRun run =
      RunDos({"extract", "-C", out.path(), dir.File("disk.d88"), "\xe6\xbc\xa2\xe5\xad\x97.txt",
              "/\xe8\x9b\x9b.BIN", "\xe8\xa1\xa8.dat"},
             dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
#ifdef _WIN32
  const std::vector<std::string> names = {"\xe6\xbc\xa2\xe5\xad\x97.TXT", "\xe8\x9b\x9b.BIN",
                                          "\xe8\xa1\xa8.DAT"};
#else
  const std::vector<std::string> names = {"\x8a\xbf\x8e\x9a.TXT", "\x95\x5c.DAT", "\xe5\x81.BIN"};
#endif
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(out.Entries(), sorted);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadBytes(out.File(name)).size(), 3u) << name;
  }
}

// Names that must never be written, and nothing under them.
TEST(DosCommandTest, UnsafeNamesAreNotWritten) {
  ScopedTempDir dir;
  Pc98Sample sample;
  FatTestVolume& v = sample.volume;
  v.AddFolder(v.RootSlot(4), "..         ", kTime, kDate, 30, 0);  // no "." skip in the root
  v.AddFile(v.FolderSlot(30, 2), "ESCAPED TXT", kTime, kDate, 31, Bytes(5, 'a'));
  v.AddFile(v.RootSlot(5), "A/B     TXT", kTime, kDate, 32, Bytes(5, 'b'));
  v.AddFile(v.RootSlot(6), std::string("NUL\0X   TXT", 11), kTime, kDate, 33, Bytes(5, 'c'));
  WriteImage(dir, {sample.MakeDisk()});
  ScopedTempDir parent;
  const std::string out = parent.File("out");
  ASSERT_EQ(RunDos({"list", dir.File("disk.d88")}, parent.path()).status, 0);
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(out)));
  const ToolRun run = RunDos({"extract", "-C", "out", dir.File("disk.d88")}, parent.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("d88dos: '..': unsafe name, not written\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("d88dos: 'A/B.TXT': unsafe name, not written\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("d88dos: 'NUL': unsafe name, not written\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("ESCAPED"), std::string::npos) << run.err;
  EXPECT_EQ(parent.Entries(), std::vector<std::string>{"out"});
  ScopedTempDir expected;
  EXPECT_EQ(RunDos({"extract", "-C", expected.path(), dir.File("disk.d88"), "games", "readme.txt",
                    "empty.dat"},
                   parent.path())
                .status,
            0);
  EXPECT_EQ(expected.Entries(), (std::vector<std::string>{"EMPTY.DAT", "GAMES", "README.TXT"}));
}

#ifndef _WIN32
// A link where a file or a folder would go is never followed: nothing is
// written outside DIR.
TEST(DosCommandTest, LinksInTheWayAreRefused) {
  ScopedTempDir dir;
  WriteImage(dir, {Pc98Sample().MakeDisk()});
  ScopedTempDir outside;
  ScopedTempDir out;
  ASSERT_EQ(symlink(outside.path().c_str(), out.File("GAMES").c_str()), 0);
  ASSERT_EQ(symlink(outside.File("README.TXT").c_str(), out.File("README.TXT").c_str()), 0);
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "with --force" : "without");
    std::vector<std::string> args = {"extract", "-C", out.path(), dir.File("disk.d88")};
    if (force) {
      args.insert(args.begin() + 1, "--force");
    }
    const ToolRun run = RunDos(args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(outside.Entries(), std::vector<std::string>{});
    EXPECT_EQ(out.Entries(), (std::vector<std::string>{"EMPTY.DAT", "GAMES", "README.TXT"}));
    EXPECT_NE(run.err.find("'GAMES'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'README.TXT'"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("LIST.TXT"), std::string::npos) << run.err;
    unlink(out.File("EMPTY.DAT").c_str());
  }
}
#endif

}  // namespace
