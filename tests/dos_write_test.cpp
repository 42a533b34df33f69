// d88dos add, mkdir and remove end to end, on Linux and under Wine: each
// refusal leaves the image byte for byte as it was and writes nothing else;
// a kana name given on the command line (a wide name on Windows) is
// written in code page 932 and comes back out with its bytes and time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/fat_image.h"
#include "testing/test_helpers.h"
#include "tests/tool_runner.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

// The sample disk with logical sector `sector` bad.
Bytes WithBadSector(int64_t sector) {
  Disk disk = Pc98Sample().MakeDisk();
  SectorRecord(disk, Pc98Layout(), sector).status = 0xE0;
  return BuildImage({disk});
}

// The sample disk with every slot of its root taken.
Bytes WithFullRoot() {
  Pc98Sample sample;
  for (int i = 4; i < sample.volume.layout.rootEntries; ++i) {
    std::string name = "F" + std::to_string(i);
    name.resize(8, ' ');
    sample.volume.PutEntry(sample.volume.RootSlot(i), name + "DAT", 0x20, kTime, kDate, 0, 0);
  }
  return BuildImage({sample.MakeDisk()});
}

// A symbolic link at `path` to `target`; false where the system or the
// user cannot make one (Windows without the privilege, Wine).
bool MakeLink(const std::string& target, const std::string& path) {
  std::error_code error;
  fs::create_symlink(fs::u8path(target), fs::u8path(path), error);
  return !error;
}

TEST(DosWriteTest, RefusalsLeaveTheImageAsItWas) {
  ScopedTempDir dir;
  const Disk disk = Pc98Sample().MakeDisk();
  WriteBytes(dir.File("disk.d88"), BuildImage({disk}));
  Disk protectedDisk = disk;
  protectedDisk.writeProtect = 0x10;
  WriteBytes(dir.File("protected.d88"), BuildImage({protectedDisk}));
  // Logical sector 0 is the boot sector, 1 the first FAT's, 5 the root's
  // first, 14 the folder GAMES (cluster 5) and 16 cluster 7, the first free.
  WriteBytes(dir.File("badboot.d88"), WithBadSector(0));
  WriteBytes(dir.File("badfat.d88"), WithBadSector(1));
  WriteBytes(dir.File("badroot.d88"), WithBadSector(5));
  WriteBytes(dir.File("badgames.d88"), WithBadSector(14));
  WriteBytes(dir.File("badfree.d88"), WithBadSector(16));
  WriteBytes(dir.File("rootfull.d88"), WithFullRoot());
  MakeHostFile(dir.File("NEW.TXT"), Bytes(100, 0x41));
  MakeHostFile(dir.File("toolongname.txt"), Bytes(1, 0x41));
  MakeHostFile(dir.File("a+b.txt"), Bytes(1, 0x41));
  MakeHostFile(dir.File("\xC3\xA4.TXT"), Bytes(1, 0x41));  // no code page 932 form
  MakeHostFile(dir.File("GAMES"), Bytes(1, 0x41));
  fs::create_directories(fs::u8path(dir.File("host/EMPTY.DAT")));
  MakeHostFile(dir.File("BIG.BIN"), Bytes(1300000, 0x42));
  MakeHostFile(dir.File("exists.d88"), Bytes());
  const std::string writeProtected =
      "the disk is write-protected; --force writes it all the same\n";
  std::vector<RefusalCase> cases = {
      {"write-protected, add",
       {"add", "IMAGE", "NEW.TXT"},
       "protected.d88",
       "d88dos: 'protected.d88': " + writeProtected},
      {"write-protected, remove",
       {"remove", "IMAGE", "EMPTY.DAT"},
       "protected.d88",
       "d88dos: 'protected.d88': " + writeProtected},
      {"a bad boot sector",
       {"mkdir", "IMAGE", "NEW"},
       "badboot.d88",
       "d88dos: 'badboot.d88': sector C0 H0 R1 (the boot sector) is not good\n"},
      {"a bad FAT sector",
       {"add", "IMAGE", "NEW.TXT"},
       "badfat.d88",
       "d88dos: 'badfat.d88': sector C0 H0 R2 (the FAT) is not good\n"},
      {"a bad root sector, read to find a name",
       {"mkdir", "IMAGE", "NEW"},
       "badroot.d88",
       "d88dos: 'NEW': sector C0 H0 R6 (a folder on the way) is not good\n"},
      {"a bad sector of a folder on the way",
       {"add", "--to", "games", "IMAGE", "NEW.TXT"},
       "badgames.d88",
       "d88dos: 'NEW.TXT': sector C0 H1 R7 (a folder on the way) is not good\n"},
      {"a bad sector the file would be written to",
       {"add", "IMAGE", "NEW.TXT"},
       "badfree.d88",
       "d88dos: 'NEW.TXT': sector C1 H0 R1 (one this change writes) is not good\n"},
      {"too few clusters",
       {"add", "IMAGE", "BIG.BIN"},
       "disk.d88",
       "d88dos: 'disk.d88': needs 1270 clusters, 1216 are free\n"},
      {"the root full",
       {"add", "IMAGE", "NEW.TXT"},
       "rootfull.d88",
       "d88dos: 'NEW.TXT': the root folder is full\n"},
      {"no 8.3 name, after a good one",
       {"add", "IMAGE", "NEW.TXT", "toolongname.txt"},
       "disk.d88",
       "d88dos: 'toolongname.txt' is not an 8.3 name\n"},
      {"a character no 8.3 name holds",
       {"add", "IMAGE", "a+b.txt"},
       "disk.d88",
       "d88dos: 'a+b.txt' is not an 8.3 name\n"},
      // The name alone refuses it; Windows could not make such a file.
      {"a dot and no extension",
       {"add", "IMAGE", "noext."},
       "disk.d88",
       "d88dos: 'noext.' is not an 8.3 name\n"},
      {"a name code page 932 cannot hold",
       {"add", "IMAGE", "\xC3\xA4.TXT"},
       "disk.d88",
       "d88dos: '\xC3\xA4.TXT' is not an 8.3 name\n"},
      {"mkdir of no 8.3 name",
       {"mkdir", "IMAGE", "x.y.z"},
       "disk.d88",
       "d88dos: 'x.y.z' is not an 8.3 name\n"},
      {"a file onto a folder",
       {"add", "IMAGE", "GAMES"},
       "disk.d88",
       "d88dos: 'GAMES': a folder of that name is in the folder\n"},
      {"a folder onto a file",
       {"add", "IMAGE", "host/EMPTY.DAT"},
       "disk.d88",
       "d88dos: 'host/EMPTY.DAT': a file of that name is in the folder\n"},
      {"mkdir of a folder there, without -p",
       {"mkdir", "IMAGE", "NEW", "games"},
       "disk.d88",
       "d88dos: 'games': a folder of that name is there already\n"},
      {"a folder not empty",
       {"remove", "IMAGE", "games"},
       "disk.d88",
       "d88dos: 'games': the folder is not empty; -r removes it with its contents\n"},
      {"remove of nothing there, after a file",
       {"remove", "IMAGE", "EMPTY.DAT", "NOTHERE.TXT"},
       "disk.d88",
       "d88dos: 'NOTHERE.TXT': no such file or folder on the disk\n"},
      {"no such folder",
       {"mkdir", "IMAGE", "NEW/SUB"},
       "disk.d88",
       "d88dos: 'NEW/SUB': no such file or folder on the disk\n"},
      {"a file where a folder is wanted",
       {"add", "--to", "EMPTY.DAT", "IMAGE", "NEW.TXT"},
       "disk.d88",
       "d88dos: 'EMPTY.DAT': a file is on its way, not a folder\n"},
      {"OUTPUT exists",
       {"add", "-o", "exists.d88", "IMAGE", "NEW.TXT"},
       "disk.d88",
       "d88dos: 'exists.d88': exists; --force replaces it\n"},
      {"OUTPUT is the image",
       {"add", "-o", "./disk.d88", "IMAGE", "NEW.TXT"},
       "disk.d88",
       "d88dos: './disk.d88': is the image itself; leave out -o to change it in place\n"},
      {"OUTPUT is the image, --force",
       {"add", "--force", "-o", "./disk.d88", "IMAGE", "NEW.TXT"},
       "disk.d88",
       "d88dos: './disk.d88': is the image itself; leave out -o to change it in place\n"},
  };
#ifdef _WIN32
  // A device: no regular file, no folder.
  cases.push_back({"a FILE neither file nor folder",
                   {"add", "IMAGE", "NEW.TXT", "NUL"},
                   "disk.d88",
                   "d88dos: 'NUL': neither a regular file nor a folder\n"});
#else
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0600), 0);
  cases.push_back({"a FILE neither file nor folder",
                   {"add", "IMAGE", "NEW.TXT", "FIFO"},
                   "disk.d88",
                   "d88dos: 'FIFO': neither a regular file nor a folder\n"});
#endif
  const bool links = MakeLink("disk.d88", dir.File("link.d88")) &&
                     MakeLink("nowhere.d88", dir.File("dangling.d88"));
#ifndef _WIN32
  ASSERT_TRUE(links);
#endif
  if (links) {
    cases.push_back({"IMAGE a link",
                     {"add", "IMAGE", "NEW.TXT"},
                     "link.d88",
                     "d88dos: 'link.d88': is a link; give the image file itself\n"});
    cases.push_back({"OUTPUT a dangling link",
                     {"add", "--force", "-o", "dangling.d88", "IMAGE", "NEW.TXT"},
                     "disk.d88",
                     "d88dos: 'dangling.d88': is a link; give a path that is none\n"});
  } else {
    std::cout << "Links cannot be made here: the cases of links are left out\n";
  }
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
