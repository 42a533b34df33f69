// The FAT volume model on volumes built by the test writer: the geometry it
// finds, the walk of the folders, each file's bytes and what damages them,
// on good, damaged and hostile disks.
#include "common/fat_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/fat_image.h"
#include "testing/test_helpers.h"
#include "tests/tool_runner.h"

namespace {

struct Listed {
  std::string path;
  bool folder;
  uint32_t size;
  bool tooDeep;
  Bytes data;
  std::vector<std::string> damage;
};

struct Opened {
  VolumeOpening opening;
  FatGeometry geometry;
  std::string label;
  bool rootDamaged;
  std::vector<Listed> entries;
  std::vector<std::string> folderEnds;
};

D88Image image;
FatVolume volume;

std::vector<std::string> DamageOf(const FatHealth& health) {
  char texts[8][kDamageTextBytes];
  const int count = DescribeDamage(health, texts, 8);
  return std::vector<std::string>(texts, texts + std::min(count, 8));
}

bool Take(void* context, const uint8_t* data, size_t length) {
  Bytes* bytes = static_cast<Bytes*>(context);
  bytes->insert(bytes->end(), data, data + length);
  return true;
}

bool Visit(void* context, const FatEntry& entry) {
  Opened& opened = *static_cast<Opened*>(context);
  Listed listed = {std::string(entry.path, static_cast<size_t>(entry.pathLength)),
                   entry.folder,
                   entry.size,
                   entry.tooDeep,
                   {},
                   {}};
  FatHealth health = entry.health;
  if (!entry.folder) {
    const FatSink sink = {&listed.data, Take};
    volume.ReadFile(entry, sink, &health);
  }
  listed.damage = DamageOf(health);
  opened.entries.push_back(listed);
  return true;
}

void FolderEnd(void* context, const FatEntry& folder) {
  static_cast<Opened*>(context)->folderEnds.push_back(folder.path);
}

// Opens disk 1 of `disk`'s image and walks it.
Opened OpenDisk(const Disk& disk) {
  ScopedTempDir dir;
  const Bytes bytes = BuildImage({disk});
  WriteBytes(dir.File("disk.d88"), bytes);
  Opened opened = {};
  EXPECT_TRUE(image.Open(dir.File("disk.d88").c_str()));
  EXPECT_TRUE(image.SelectDisk(0));
  opened.opening = volume.Open(&image, static_cast<int64_t>(bytes.size()));
  opened.geometry = volume.Geometry();
  if (opened.opening == VolumeOpening::kOpened) {
    opened.label = std::string(volume.Label(), static_cast<size_t>(volume.LabelLength()));
    opened.rootDamaged = volume.RootDamaged();
    const FatVisitor visitor = {&opened, Visit, FolderEnd};
    volume.Walk(visitor);
  }
  image.Open(nullptr);
  return opened;
}

using SampleVolume = Pc98Sample;

// Logical sectors of the sample: the root at 5-10, cluster k at k + 9.
constexpr int64_t kSampleFatSector = 1;
constexpr int64_t kSampleRootSector = 5;
int64_t SampleCluster(int cluster) {
  return cluster + 9;
}

TEST(FatVolumeTest, FindsThePc98GeometryWithAndWithoutTheBootSector) {
  for (bool withBpb : {true, false}) {
    SCOPED_TRACE(withBpb ? "with a parameter block" : "without one");
    SampleVolume sample(withBpb);
    const Opened opened = OpenDisk(sample.MakeDisk());
    ASSERT_EQ(opened.opening, VolumeOpening::kOpened);
    const FatGeometry& g = opened.geometry;
    EXPECT_EQ(g.bytesPerSector, 1024);
    EXPECT_EQ(g.sectorsPerTrack, 8);
    EXPECT_EQ(g.heads, 2);
    EXPECT_EQ(g.sectors, 1232);
    EXPECT_EQ(g.rootEntries, 192);
    EXPECT_EQ(g.fatBits, 12);
    EXPECT_EQ(g.clusters, 1221);
    EXPECT_EQ(g.fromBpb, withBpb);
    EXPECT_EQ(g.dataSector, SampleCluster(2));
    EXPECT_EQ(opened.label, "SAMPLE DISK");
    EXPECT_FALSE(opened.rootDamaged);
    ASSERT_EQ(opened.entries.size(), 4u);
    EXPECT_EQ(opened.entries[0].path, "README.TXT");
    EXPECT_EQ(opened.entries[0].data, sample.readme);
    EXPECT_EQ(opened.entries[1].path, "GAMES");
    EXPECT_TRUE(opened.entries[1].folder);
    EXPECT_EQ(opened.entries[2].path, "GAMES/LIST.TXT");
    EXPECT_EQ(opened.entries[2].data, sample.list);
    EXPECT_EQ(opened.entries[3].path, "EMPTY.DAT");
    EXPECT_TRUE(opened.entries[3].data.empty());
    for (const Listed& entry : opened.entries) {
      EXPECT_TRUE(entry.damage.empty()) << entry.path;
    }
    EXPECT_EQ(opened.folderEnds, std::vector<std::string>{"GAMES"});
  }
}

// Each hostile or damaged volume, and what README.TXT (2,500 bytes in
// clusters 2-4) and the rest come to.
struct DamageCase {
  const char* name;
  std::function<void(SampleVolume&)> volume;  // changes to the raw volume
  std::function<void(Disk&)> disk;            // then to its D88 disk
  std::vector<std::string> paths;
  size_t readmeBytes;
  std::vector<std::string> readmeDamage;
  std::vector<std::string> folderDamage;
};

void NoChange(SampleVolume&) {}
void NoDiskChange(Disk&) {}

const std::vector<std::string> kAllPaths = {"README.TXT", "GAMES", "GAMES/LIST.TXT", "EMPTY.DAT"};

const DamageCase kDamageCases[] = {
    {"a missing data sector reads as zeros",
     NoChange,
     [](Disk& disk) {
       Track& track = disk.tracks[1];                   // C0 H1 holds logical sectors 8-15
       track.records.erase(track.records.begin() + 4);  // R5: cluster 3
     },
     kAllPaths,
     2500,
     {"bad sectors: C0 H1 R5"},
     {}},
    {"a bad data sector",
     NoChange,
     [](Disk& disk) {
       SectorRecord(disk, Pc98Layout(), SampleCluster(3)).status = 0xB0;
       SectorRecord(disk, Pc98Layout(), SampleCluster(4)).deleted = 0x10;
     },
     kAllPaths,
     2500,
     {"bad sectors: C0 H1 R5-6"},
     {}},
    {"a short data sector",
     NoChange,
     [](Disk& disk) { SectorRecord(disk, Pc98Layout(), SampleCluster(2)).data.resize(100); },
     kAllPaths,
     2500,
     {"bad sectors: C0 H1 R4"},
     {}},
    {"a bad FAT sector with a good second copy",
     [](SampleVolume& sample) { sample.volume.SetFatIn(0, 2, 0x123); },
     [](Disk& disk) { SectorRecord(disk, Pc98Layout(), kSampleFatSector).status = 0xB0; },
     kAllPaths,
     2500,
     {},
     {}},
    {"a bad FAT sector in both copies",
     NoChange,
     [](Disk& disk) {
       SectorRecord(disk, Pc98Layout(), kSampleFatSector).status = 0xB0;
       SectorRecord(disk, Pc98Layout(), kSampleFatSector + 2).status = 0xB0;
     },
     kAllPaths,
     2500,
     {"FAT entry of cluster 2 is in a bad FAT sector"},
     {"FAT entry of cluster 5 is in a bad FAT sector"}},
    {"a chain that comes back on itself",
     [](SampleVolume& sample) { sample.volume.SetFat(3, 2); },
     NoDiskChange,
     kAllPaths,
     2048,
     {"chain ends after 2 of 3 clusters"},
     {}},
    {"a chain that ends with a free entry",
     [](SampleVolume& sample) { sample.volume.SetFat(2, 0); },
     NoDiskChange,
     kAllPaths,
     1024,
     {"chain ends after 1 of 3 clusters"},
     {}},
    {"a chain that leaves the volume",
     [](SampleVolume& sample) { sample.volume.SetFat(2, 0xFF0); },
     NoDiskChange,
     kAllPaths,
     1024,
     {"chain ends after 1 of 3 clusters"},
     {}},
    {"a size far beyond the disk",
     [](SampleVolume& sample) {
       uint8_t* size = &sample.volume.bytes[sample.volume.RootSlot(1) + 28];
       size[0] = size[1] = size[2] = 0xFF;
       size[3] = 0x7F;
     },
     NoDiskChange,
     kAllPaths,
     3072,
     {"chain ends after 3 of 2097152 clusters"},
     {}},
    {"a folder that loops back to its parent",
     [](SampleVolume& sample) {
       sample.volume.PutEntry(sample.volume.FolderSlot(5, 3), "LOOP       ", kDirectory, kTime,
                              kDate, 5, 0);
       sample.volume.PutEntry(sample.volume.FolderSlot(5, 4), "ROOT       ", kDirectory, kTime,
                              kDate, 0, 0);
     },
     NoDiskChange,
     {"README.TXT", "GAMES", "GAMES/LIST.TXT", "GAMES/LOOP", "GAMES/ROOT", "EMPTY.DAT"},
     2500,
     {},
     {}},
    {"a folder's cluster that is bad",
     NoChange,
     [](Disk& disk) { SectorRecord(disk, Pc98Layout(), SampleCluster(5)).status = 0xB0; },
     kAllPaths,
     2500,
     {},
     {"bad sectors: C0 H1 R7"}},
    {"a directory entry in a bad root sector",
     NoChange,
     [](Disk& disk) { SectorRecord(disk, Pc98Layout(), kSampleRootSector).status = 0xB0; },
     kAllPaths,
     2500,
     {"its directory entry is in bad sector C0 H0 R6"},
     {"its directory entry is in bad sector C0 H0 R6"}},
    {"a sector found only in another track",
     NoChange,
     [](Disk& disk) {
       Record moved = disk.tracks[1].records[3];  // C0 H1 R4: cluster 2
       disk.tracks[1].records.erase(disk.tracks[1].records.begin() + 3);
       disk.tracks[100].records.push_back(moved);
     },
     kAllPaths,
     2500,
     {},
     {}},
};

TEST(FatVolumeTest, DamagedAndHostileVolumes) {
  for (const DamageCase& test : kDamageCases) {
    SCOPED_TRACE(test.name);
    SampleVolume sample;
    test.volume(sample);
    Disk disk = sample.MakeDisk();
    test.disk(disk);
    const Opened opened = OpenDisk(disk);
    ASSERT_EQ(opened.opening, VolumeOpening::kOpened);
    std::vector<std::string> paths;
    for (const Listed& entry : opened.entries) {
      paths.push_back(entry.path);
    }
    EXPECT_EQ(paths, test.paths);
    ASSERT_GE(opened.entries.size(), 3u);
    const Listed& readme = opened.entries[0];
    EXPECT_EQ(readme.data.size(), test.readmeBytes);
    EXPECT_EQ(readme.damage, test.readmeDamage);
    EXPECT_EQ(opened.entries[1].damage, test.folderDamage);
    if (test.readmeDamage.empty() && test.readmeBytes == 2500) {
      EXPECT_EQ(readme.data, sample.readme);
    }
  }
}

// Chains that run into clusters an entry met earlier in the walk took:
// each file gets a cluster only when no earlier file or folder has it.
struct CrossLinkCase {
  const char* name;
  std::function<void(SampleVolume&)> volume;
  std::string path;  // the entry that meets the earlier one's cluster
  size_t bytes;
  std::vector<std::string> damage;
};

const CrossLinkCase kCrossLinkCases[] = {
    {"a second entry of a file's chain",
     [](SampleVolume& sample) {
       sample.volume.PutEntry(sample.volume.RootSlot(4), "COPY    TXT", kArchive, kTime, kDate, 2,
                              2500);
     },
     "COPY.TXT",
     0,
     {"chain ends after 0 of 3 clusters", "cluster 2 is also an earlier entry's"}},
    {"a chain that runs into an earlier file's",
     [](SampleVolume& sample) {
       sample.volume.PutEntry(sample.volume.RootSlot(4), "TAIL    TXT", kArchive, kTime, kDate, 100,
                              3000);
       sample.volume.SetFat(100, 3);
     },
     "TAIL.TXT",
     1024,
     {"chain ends after 1 of 3 clusters", "cluster 3 is also an earlier entry's"}},
    {"a chain that runs into a folder's",
     [](SampleVolume& sample) {
       sample.volume.PutEntry(sample.volume.RootSlot(4), "INTO    TXT", kArchive, kTime, kDate, 100,
                              2048);
       sample.volume.SetFat(100, 5);
     },
     "INTO.TXT",
     1024,
     {"chain ends after 1 of 2 clusters", "cluster 5 is also an earlier entry's"}},
    {"a file whose chain is its own folder's",
     [](SampleVolume& sample) {
       sample.volume.PutEntry(sample.volume.FolderSlot(5, 3), "SELF    TXT", kArchive, kTime, kDate,
                              5, 100);
     },
     "GAMES/SELF.TXT",
     0,
     {"chain ends after 0 of 1 clusters", "cluster 5 is also an earlier entry's"}},
};

TEST(FatVolumeTest, CrossLinkedChainsEndAtAnEarlierEntrysCluster) {
  for (const CrossLinkCase& test : kCrossLinkCases) {
    SCOPED_TRACE(test.name);
    SampleVolume sample;
    test.volume(sample);
    const Opened opened = OpenDisk(sample.MakeDisk());
    ASSERT_EQ(opened.opening, VolumeOpening::kOpened);
    bool found = false;
    for (const Listed& entry : opened.entries) {
      if (entry.path == test.path) {
        found = true;
        EXPECT_EQ(entry.data.size(), test.bytes);
        EXPECT_EQ(entry.damage, test.damage);
      } else if (entry.path == "README.TXT") {
        EXPECT_EQ(entry.data, sample.readme);  // the first to take its clusters keeps them
        EXPECT_TRUE(entry.damage.empty());
      } else {
        EXPECT_TRUE(entry.damage.empty()) << entry.path;
      }
    }
    EXPECT_TRUE(found);
  }
}

// Files the visitor does not read take their clusters all the same.
TEST(FatVolumeTest, CrossLinksDoNotDependOnWhatIsRead) {
  SampleVolume sample;
  sample.volume.PutEntry(sample.volume.RootSlot(4), "COPY    TXT", kArchive, kTime, kDate, 2, 2500);
  ScopedTempDir dir;
  const Bytes bytes = BuildImage({sample.MakeDisk()});
  WriteBytes(dir.File("disk.d88"), bytes);
  ASSERT_TRUE(image.Open(dir.File("disk.d88").c_str()));
  ASSERT_TRUE(image.SelectDisk(0));
  ASSERT_EQ(volume.Open(&image, static_cast<int64_t>(bytes.size())), VolumeOpening::kOpened);
  std::vector<std::string> damage;
  const FatVisitor onlyCopy = {&damage,
                               [](void* context, const FatEntry& entry) {
                                 if (strcmp(entry.path, "COPY.TXT") == 0) {
                                   FatHealth health;
                                   volume.ReadFile(entry, FatSink{nullptr, nullptr}, &health);
                                   *static_cast<std::vector<std::string>*>(context) =
                                       DamageOf(health);
                                 }
                                 return true;
                               },
                               nullptr};
  volume.Walk(onlyCopy);
  image.Open(nullptr);
  EXPECT_EQ(damage, (std::vector<std::string>{"chain ends after 0 of 3 clusters",
                                              "cluster 2 is also an earlier entry's"}));
}

TEST(FatVolumeTest, MissingSectorReadsAsZeros) {
  SampleVolume sample;
  Disk disk = sample.MakeDisk();
  Track& track = disk.tracks[1];
  track.records.erase(track.records.begin() + 4);  // C0 H1 R5: cluster 3
  const Opened opened = OpenDisk(disk);
  Bytes expected = sample.readme;
  std::fill(expected.begin() + 1024, expected.begin() + 2048, 0);
  EXPECT_EQ(opened.entries[0].data, expected);
}

// A disk whose size field falls short of its last record: the record lies
// in the file, so a sector read takes it whole, as d88cut and the merge do.
TEST(FatVolumeTest, RecordPastTheSizeFieldIsReadWholeWithinTheFile) {
  SampleVolume sample;
  Disk disk = sample.MakeDisk();
  constexpr int64_t kLastSector = 77 * 2 * 8 - 1;
  SectorRecord(disk, Pc98Layout(), kLastSector).data = PatternBytes(1024, 7);
  disk.size = static_cast<uint32_t>(BuildDisk(disk).size() - 16);
  ScopedTempDir dir;
  const Bytes bytes = BuildImage({disk});
  WriteBytes(dir.File("short.d88"), bytes);
  ASSERT_TRUE(image.Open(dir.File("short.d88").c_str()));
  ASSERT_TRUE(image.SelectDisk(0));
  ASSERT_EQ(volume.Open(&image, static_cast<int64_t>(bytes.size())), VolumeOpening::kOpened);
  Bytes read(1024);
  EXPECT_EQ(volume.ReadLogicalSector(kLastSector, read.data()), CopyState::kGood);
  EXPECT_EQ(read, PatternBytes(1024, 7));
  image.Open(nullptr);
}

TEST(FatVolumeTest, BadRootSectorDamagesTheRoot) {
  SampleVolume sample;
  Disk disk = sample.MakeDisk();
  SectorRecord(disk, Pc98Layout(), kSampleRootSector + 3).status = 0xB0;
  EXPECT_TRUE(OpenDisk(disk).rootDamaged);
}

TEST(FatVolumeTest, FoldersDeeperThanTheLimitAreListedNotEntered) {
  SampleVolume sample;
  int parent = 0;
  size_t slot = sample.volume.RootSlot(4);
  for (int depth = 1; depth <= kMaxFolderDepth + 2; ++depth) {
    const int cluster = 100 + depth;
    sample.volume.AddFolder(slot, "DEEP       ", kTime, kDate, cluster, parent);
    parent = cluster;
    slot = sample.volume.FolderSlot(cluster, 2);
  }
  const Opened opened = OpenDisk(sample.MakeDisk());
  int deepest = 0;
  for (const Listed& entry : opened.entries) {
    if (entry.path.rfind("DEEP", 0) == 0) {
      ++deepest;
      EXPECT_EQ(entry.tooDeep, deepest > kMaxFolderDepth) << deepest;
    }
  }
  EXPECT_EQ(deepest, kMaxFolderDepth + 1);
}

// Parameter blocks that are not valid fall back to the media byte's
// geometry; one of 65,525 clusters or more is no volume at all.
struct BootCase {
  const char* name;
  int offset;
  std::vector<uint8_t> bytes;
  VolumeOpening opening;
  bool fromBpb;
};

const BootCase kBootCases[] = {
    {"a valid block", 0, {}, VolumeOpening::kOpened, true},
    {"bytes per sector not the sector's", 11, {0x00, 0x02}, VolumeOpening::kOpened, false},
    {"sectors per cluster not a power of two", 13, {3}, VolumeOpening::kOpened, false},
    {"no reserved sector", 14, {0, 0}, VolumeOpening::kOpened, false},
    {"five FATs", 16, {5}, VolumeOpening::kOpened, false},
    {"no root entries", 17, {0, 0}, VolumeOpening::kOpened, false},
    {"total sectors below the overhead", 19, {5, 0}, VolumeOpening::kOpened, false},
    {"media byte 0xF1", 21, {0xF1}, VolumeOpening::kOpened, false},
    {"no sectors per FAT", 22, {0, 0}, VolumeOpening::kOpened, false},
    {"256 sectors per track", 24, {0, 1}, VolumeOpening::kOpened, false},
    {"three heads", 26, {3, 0}, VolumeOpening::kOpened, false},
    // 1,232 sectors: more than 164 tracks of 7 sectors hold.
    {"more sectors than 164 tracks hold", 24, {7, 0}, VolumeOpening::kOpened, false},
};

TEST(FatVolumeTest, ParameterBlocks) {
  for (const BootCase& test : kBootCases) {
    SCOPED_TRACE(test.name);
    SampleVolume sample;
    for (size_t i = 0; i < test.bytes.size(); ++i) {
      sample.volume.bytes[static_cast<size_t>(test.offset) + i] = test.bytes[i];
    }
    const Opened opened = OpenDisk(sample.MakeDisk());
    EXPECT_EQ(opened.opening, test.opening);
    EXPECT_EQ(opened.geometry.fromBpb, test.fromBpb);
    if (opened.opening == VolumeOpening::kOpened) {
      EXPECT_EQ(opened.entries.size(), 4u);
    }
  }
}

// A parameter block may describe no more sectors than 164 tracks of its
// sectors per track hold, nor more bytes than the disk's size field: 41,820
// sectors of 255 a track make a FAT16 volume of 41,809 clusters, and one
// more sector, or a byte less in the size field, no valid block.
TEST(FatVolumeTest, ParameterBlockBoundedByTheDisk) {
  struct Bound {
    const char* name;
    uint32_t sectors;
    uint32_t sizeField;
    bool fromBpb;
    VolumeOpening opening = VolumeOpening::kOpened;
  };
  constexpr uint32_t kMost = 164 * 255;
  const Bound bounds[] = {
      {"at both bounds", kMost, kMost * 1024, true},
      {"one sector past 164 tracks", kMost + 1, (kMost + 1) * 1024, false},
      {"one byte past the size field", kMost, kMost * 1024 - 1, false},
      {"65,535 sectors", 65535, 65535 * 1024, false},
      // 65,525 clusters after 11 sectors: too many, whatever the disk holds.
      {"65,536 sectors", 65536, 65536 * 1024, true, VolumeOpening::kTooManyClusters},
      {"65,536 sectors, a small size field", 65536, 1232 * 1024, true,
       VolumeOpening::kTooManyClusters},
  };
  for (const Bound& bound : bounds) {
    SCOPED_TRACE(bound.name);
    SampleVolume sample;
    Bytes& b = sample.volume.bytes;
    b[19] = b[20] = 0;
    for (int i = 0; i < 4; ++i) {
      b[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(bound.sectors >> (8 * i));
    }
    b[24] = 255;
    Disk disk = sample.MakeDisk();
    disk.size = bound.sizeField;
    const Opened opened = OpenDisk(disk);
    EXPECT_EQ(opened.opening, bound.opening);
    EXPECT_EQ(opened.geometry.fromBpb, bound.fromBpb);
    if (bound.fromBpb && bound.opening == VolumeOpening::kOpened) {
      EXPECT_EQ(opened.geometry.fatBits, 16);
      EXPECT_EQ(opened.geometry.clusters, static_cast<int>(kMost) - 11);
    }
  }
}

TEST(FatVolumeTest, NoBootSectorAndUnknownMedia) {
  SampleVolume sample(false);
  Disk disk = sample.MakeDisk();
  Disk unknown = disk;
  SectorRecord(unknown, Pc98Layout(), 1).data[0] = 0x12;
  EXPECT_EQ(OpenDisk(unknown).opening, VolumeOpening::kUnknownMedia);
  EXPECT_EQ(volume.UnknownMedia(), 0x12);
  disk.tracks[0].records.erase(disk.tracks[0].records.begin());
  EXPECT_EQ(OpenDisk(disk).opening, VolumeOpening::kNoBootSector);
}

TEST(FatVolumeTest, DosTimes) {
  char text[20];
  EXPECT_TRUE(FormatDosTime(DosDateTime{kTime, kDate}, ' ', text));
  EXPECT_STREQ(text, "1990-03-04 12:34:56");
  EXPECT_TRUE(FormatDosTime(DosDateTime{0, DosDate(1992, 2, 29)}, 'T', text));
  EXPECT_STREQ(text, "1992-02-29T00:00:00");
  EXPECT_FALSE(FormatDosTime(DosDateTime{0, DosDate(1993, 2, 29)}, ' ', text));
  EXPECT_FALSE(FormatDosTime(DosDateTime{0, 0}, ' ', text));
  EXPECT_STREQ(text, "1980-00-00 00:00:00");
  EXPECT_FALSE(FormatDosTime(DosDateTime{DosTime(24, 0, 0), kDate}, ' ', text));
}

}  // namespace

// One volume opened on disk after disk, as d88info and the fuzzers open it:
// nothing of an earlier disk's sector copies, FAT or folders shows through.
TEST(FatVolumeTest, NothingOfAnEarlierDiskShowsThrough) {
  SampleVolume sample;
  const Opened whole = OpenDisk(sample.MakeDisk());
  ASSERT_EQ(whole.entries.size(), 4u);
  EXPECT_EQ(whole.entries[2].path, "GAMES/LIST.TXT");
  // Track 0 alone: the boot sector, the FAT and the root's first three
  // sectors; every file's clusters and GAMES's are missing.
  Disk trackZero = sample.MakeDisk();
  trackZero.tracks.erase(trackZero.tracks.lower_bound(1), trackZero.tracks.end());
  const Opened cut = OpenDisk(trackZero);
  ASSERT_EQ(cut.opening, VolumeOpening::kOpened);
  ASSERT_EQ(cut.entries.size(), 3u);
  EXPECT_EQ(cut.entries[0].path, "README.TXT");
  EXPECT_EQ(cut.entries[0].data, Bytes(sample.readme.size(), 0));
  EXPECT_EQ(cut.entries[1].path, "GAMES");
  EXPECT_FALSE(cut.entries[1].damage.empty());
  EXPECT_EQ(cut.entries[2].path, "EMPTY.DAT");
}
