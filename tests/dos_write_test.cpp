// d88dos add, mkdir and remove end to end, on Linux and under Wine: each
// refusal leaves the image byte for byte as it was and writes nothing else;
// a kana name given on the command line (a wide name on Windows) is
// written in code page 932 and comes back out with its bytes and time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/fat_image.h"
#include "testing/test_helpers.h"
#include "tests/tool_runner.h"

namespace {

namespace fs = std::filesystem;

void MakeHostFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(path))) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // "IMAGE" is the image the case names
  const char* image;
  std::string err;
};

TEST(DosWriteTest, RefusalsLeaveTheImageAsItWas) {
  ScopedTempDir dir;
  Pc98Sample sample;
  const Disk disk = sample.MakeDisk();
  WriteBytes(dir.File("disk.d88"), BuildImage({disk}));
  Disk protectedDisk = disk;
  protectedDisk.writeProtect = 0x10;
  WriteBytes(dir.File("protected.d88"), BuildImage({protectedDisk}));
  Disk badFat = disk;
  SectorRecord(badFat, Pc98Layout(), 1).status = 0xE0;
  WriteBytes(dir.File("badfat.d88"), BuildImage({badFat}));
  MakeHostFile(dir.File("NEW.TXT"), Bytes(100, 0x41));
  MakeHostFile(dir.File("toolongname.txt"), Bytes(1, 0x41));
  MakeHostFile(dir.File("\xC3\xA4.TXT"), Bytes(1, 0x41));  // no code page 932 form
  MakeHostFile(dir.File("GAMES"), Bytes(1, 0x41));
  MakeHostFile(dir.File("BIG.BIN"), Bytes(1300000, 0x42));
  MakeHostFile(dir.File("exists.d88"), Bytes());
  const std::vector<RefusalCase> cases = {
      {"write-protected",
       {"add", "IMAGE", "NEW.TXT"},
       "protected.d88",
       "d88dos: 'protected.d88': the disk is write-protected; --force writes it all the same\n"},
      {"a bad FAT sector",
       {"add", "IMAGE", "NEW.TXT"},
       "badfat.d88",
       "d88dos: 'badfat.d88': sector C0 H0 R2 (the FAT) is not good\n"},
      {"no 8.3 name, after a good one",
       {"add", "IMAGE", "NEW.TXT", "toolongname.txt"},
       "disk.d88",
       "d88dos: 'toolongname.txt' is not an 8.3 name\n"},
      {"a name code page 932 cannot hold",
       {"add", "IMAGE", "\xC3\xA4.TXT"},
       "disk.d88",
       "d88dos: '\xC3\xA4.TXT' is not an 8.3 name\n"},
      {"a file onto a folder",
       {"add", "IMAGE", "GAMES"},
       "disk.d88",
       "d88dos: 'GAMES': a folder of that name is in the folder\n"},
      {"too few clusters",
       {"add", "IMAGE", "BIG.BIN"},
       "disk.d88",
       "d88dos: 'disk.d88': needs 1270 clusters, 1216 are free\n"},
      {"a folder not empty",
       {"remove", "IMAGE", "games"},
       "disk.d88",
       "d88dos: 'games': the folder is not empty; -r removes it with its contents\n"},
      {"no such folder",
       {"mkdir", "IMAGE", "NEW/SUB"},
       "disk.d88",
       "d88dos: 'NEW/SUB': no such file or folder on the disk\n"},
      {"OUTPUT exists",
       {"add", "-o", "exists.d88", "IMAGE", "NEW.TXT"},
       "disk.d88",
       "d88dos: 'exists.d88': exists; --force replaces it\n"},
  };
  const std::vector<std::string> before = FolderNames(dir.path());
  for (const RefusalCase& test : cases) {
    SCOPED_TRACE(test.name);
    const Bytes image = ReadBytes(dir.File(test.image));
    std::vector<std::string> args;
    for (const std::string& arg : test.args) {
      args.push_back(arg == "IMAGE" ? test.image : arg);
    }
    const ToolRun run = RunDos(args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, test.err);
    EXPECT_EQ(ReadBytes(dir.File(test.image)), image);
    EXPECT_EQ(ReadBytes(dir.File("exists.d88")), Bytes());
    EXPECT_EQ(FolderNames(dir.path()), before);
  }
}

TEST(DosWriteTest, KanaNameIsWrittenInCodePage932AndComesBack) {
  ScopedTempDir dir;
  WriteBytes(dir.File("disk.d88"), BuildImage({Pc98Sample().MakeDisk()}));
  const Bytes text = {'k', 'a', 'n', 'a'};
  MakeHostFile(dir.File("ソフト.txt"), text);
  ToolRun run = RunDos({"add", "--to", "games", "disk.d88", "ソフト.txt"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  run = RunDos({"list", "--json", "disk.d88", "GAMES/ソフト.TXT"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // GAMES/ソフト.TXT, the 0x5C of ソ a trail byte.
  EXPECT_NE(run.out.find("\"path_hex\":\"47414d45532f835c837483672e545854\""), std::string::npos)
      << run.out;
  ScopedTempDir out;
  run = RunDos({"extract", "-C", out.path(), "disk.d88", "games/ソフト.txt"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  std::string written;
  for (const auto& entry : fs::directory_iterator(fs::u8path(out.File("GAMES")))) {
    written = entry.path().string();
  }
  ASSERT_FALSE(written.empty());
  FileTimes source = {};
  FileTimes back = {};
  ASSERT_TRUE(ReadFileTimes(dir.File("ソフト.txt"), &source));
  ASSERT_TRUE(ReadFileTimes(written, &back));
  EXPECT_EQ(back.modified, source.modified / 2 * 2);
  EXPECT_EQ(ReadBytes(written), text);
}

}  // namespace
