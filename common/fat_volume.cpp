// Finds a FAT volume on a disk, reads its allocation table and walks its
// folders, taking each sector from the disk's best copy of it.
#include "common/fat_volume.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/recognition.h"
#include "common/track_copies.h"

namespace {

// The boot sector's parameter block.
constexpr int kBpbBytesPerSector = 11;
constexpr int kBpbSectorsPerCluster = 13;
constexpr int kBpbReservedSectors = 14;
constexpr int kBpbFats = 16;
constexpr int kBpbRootEntries = 17;
constexpr int kBpbTotalSectors = 19;
constexpr int kBpbMedia = 21;
constexpr int kBpbSectorsPerFat = 22;
constexpr int kBpbSectorsPerTrack = 24;
constexpr int kBpbHeads = 26;
constexpr int kBpbLargeTotalSectors = 32;
constexpr int kBpbBytes = 36;

// FAT12 below this many clusters, FAT16 below the next; no volume past it.
constexpr int64_t kFat16Clusters = 4085;
constexpr int64_t kTooManyClusters = 65525;

// A directory entry's fields.
constexpr int kEntryAttributes = 11;
constexpr int kEntryTime = 22;
constexpr int kEntryDate = 24;
constexpr int kEntryFirstCluster = 26;
constexpr int kEntrySize = 28;
constexpr uint8_t kEndOfFolder = 0x00;
constexpr uint8_t kDeletedEntry = 0xE5;
// A name whose first byte is 0xE5 (a Shift_JIS lead byte) records 0x05.
constexpr uint8_t kDeletedByteStandIn = 0x05;
constexpr uint8_t kLongNamePiece = 0x0F;
constexpr uint8_t kLabelBit = 0x08;
constexpr uint8_t kFolderBit = 0x10;

// A geometry for disks without a parameter block, by sector size and media
// byte.
struct KnownGeometry {
  int bytesPerSector, media, sectorsPerTrack, heads, cylinders, sectorsPerCluster, reserved, fats,
      sectorsPerFat, rootEntries;
};
constexpr KnownGeometry kKnownGeometries[] = {
    {1024, 0xFE, 8, 2, 77, 1, 1, 2, 2, 192},  // PC-98 2HD, 1.2 MB
    {512, 0xFE, 8, 1, 40, 1, 1, 2, 1, 64},    // 160 KB
    {512, 0xFC, 9, 1, 40, 1, 1, 2, 2, 64},    // 180 KB
    {512, 0xFF, 8, 2, 40, 2, 1, 2, 1, 112},   // 320 KB
    {512, 0xFD, 9, 2, 40, 2, 1, 2, 2, 112},   // 360 KB
    {512, 0xFA, 8, 1, 80, 2, 1, 2, 1, 112},   // 320 KB, one side
    {512, 0xF8, 9, 1, 80, 2, 1, 2, 2, 112},   // 360 KB, one side
    {512, 0xFB, 8, 2, 80, 2, 1, 2, 2, 112},   // 640 KB
    {512, 0xF9, 9, 2, 80, 2, 1, 2, 3, 112},   // 720 KB
    {512, 0xF9, 15, 2, 80, 1, 1, 2, 7, 224},  // 1.2 MB
    {512, 0xF0, 18, 2, 80, 1, 1, 2, 9, 224},  // 1.44 MB
};
// Media F9 is the 1.2 MB disk when track 0 has this sector, 720 KB otherwise.
constexpr int kHighDensityProbeSector = 15;

// A track's records as a sector read visits them, kept within `end`.
struct CopyWalk {
  D88Image* image;
  RecordWalk records;
  int64_t end;

  bool Start(D88Image* disk, int track, bool upperEntries, int64_t diskEnd) {
    image = disk;
    end = diskEnd;
    return NamesTrack(*disk, track, upperEntries) && disk->StartRecordWalk(track, &records);
  }

  bool Next(uint8_t* header, int64_t* at) {
    if (records.ended || records.next + kRecordHeaderSize > end) {
      records.ended = true;
      return false;
    }
    return image->NextRecord(&records, header, at);
  }
};

bool IsPowerOfTwo(int value) {
  return value > 0 && (value & (value - 1)) == 0;
}

int64_t CeilDiv(int64_t value, int64_t by) {
  return (value + by - 1) / by;
}

// Collects the sectors that are not good into runs of one C and H.
class RunCollector {
 public:
  explicit RunCollector(FatHealth* health) : health(health), open(false), run() {}
  ~RunCollector() { Close(); }
  void Add(const SectorRun& place) {
    if (open && place.c == run.c && place.h == run.h && place.firstR == run.lastR + 1) {
      run.lastR = place.firstR;
      return;
    }
    Close();
    run = place;
    open = true;
  }
  void Close() {
    if (!open) {
      return;
    }
    open = false;
    if (health->badRuns < kMaxDamageItems) {
      health->badSectors[health->badRuns++] = run;
    } else {
      ++health->moreBadRuns;
    }
  }

 private:
  FatHealth* health;
  bool open;
  SectorRun run;
};

void Say(char* text, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void Say(char* text, const char* format, ...) {
  const size_t length = strlen(text);
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text + length, kDamageTextBytes - length, format, arguments);
  va_end(arguments);
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

int CountPlausibleDisks(D88Image& image) {
  int count = 0;
  while (count < image.DiskCount() && image.SelectDisk(count)) {
    uint32_t value = 0;
    if (CheckDiskHeader(image, &value) != HeaderFault::kNone) {
      break;
    }
    ++count;
  }
  return count;
}

bool IsDamaged(const FatHealth& health) {
  return health.badRuns > 0 || health.entrySectorBad || health.chainEndedEarly ||
         health.damagedFatEntry || health.crossLinked;
}

int DescribeDamage(const FatHealth& health, char (*texts)[kDamageTextBytes], int capacity) {
  int count = 0;
  auto next = [&]() -> char* {
    static char spare[kDamageTextBytes];
    char* text = count < capacity ? texts[count] : spare;
    ++count;
    text[0] = '\0';
    return text;
  };
  if (health.badRuns > 0) {
    char* text = next();
    Say(text, "bad sectors:");
    for (int i = 0; i < health.badRuns; ++i) {
      const SectorRun& run = health.badSectors[i];
      Say(text, "%sC%d H%d R%d", i == 0 ? " " : ", ", run.c, run.h, run.firstR);
      if (run.lastR != run.firstR) {
        Say(text, "-%d", run.lastR);
      }
    }
    if (health.moreBadRuns > 0) {
      Say(text, ", and %d more", health.moreBadRuns);
    }
  }
  if (health.chainEndedEarly) {
    Say(next(), "chain ends after %lld of %lld clusters",
        static_cast<long long>(health.clustersTaken),
        static_cast<long long>(health.clustersWanted));
  }
  if (health.crossLinked) {
    Say(next(), "cluster %d is also an earlier entry's", health.crossLinkCluster);
  }
  if (health.damagedFatEntry) {
    Say(next(), "FAT entry of cluster %d is in a bad FAT sector", health.damagedFatCluster);
  }
  if (health.entrySectorBad) {
    Say(next(), "its directory entry is in bad sector C%d H%d R%d", health.entrySector.c,
        health.entrySector.h, health.entrySector.firstR);
  }
  return count;
}

bool FormatDosTime(DosDateTime recorded, char separator, char out[20]) {
  const int year = 1980 + (recorded.date >> 9);
  const int month = (recorded.date >> 5) & 0x0F;
  const int day = recorded.date & 0x1F;
  const int hour = recorded.time >> 11;
  const int minute = (recorded.time >> 5) & 0x3F;
  const int second = (recorded.time & 0x1F) * 2;
  snprintf(out, 20, "%04d-%02d-%02d%c%02d:%02d:%02d", year, month, day, separator, hour, minute,
           second);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day >= 1 && day <= days;
}

FatVolume::FatVolume()
    : image(nullptr),
      diskEnd(0),
      fileEnd(0),
      upperEntries(false),
      geometry(),
      unknownMedia(0),
      label(),
      labelLength(0),
      freeBytes(0),
      rootHealth(),
      keysLow(kKeys),
      keysHigh(0),
      fatSectorsLoaded(0),
      folderOfEnd(0),
      foldersTaken(0),
      chainSerial(0),
      walkSerialBase(0) {}

VolumeOpening FatVolume::Open(D88Image* opened, int64_t imageSize) {
  image = opened;
  geometry = FatGeometry{};
  unknownMedia = 0;
  labelLength = 0;
  label[0] = '\0';
  freeBytes = 0;
  rootHealth = FatHealth{};
  const int64_t base = image->DiskBase();
  diskEnd = image->DiskSize() > 0 ? std::min(base + image->DiskSize(), imageSize) : base;
  fileEnd = imageSize;
  upperEntries = HasUpperEntries(*image);

  int64_t bootAt = 0;
  if (!FindFirstCopy(0, 0, 1, -1, true, &bootAt)) {
    return VolumeOpening::kNoBootSector;
  }
  uint8_t header[kRecordHeaderSize] = {};
  image->ReadBytes(bootAt, header, kRecordHeaderSize);
  geometry.sizeCode = header[kRecordSizeCode];
  const VolumeOpening chosen = ChooseGeometry(bootAt);
  if (chosen != VolumeOpening::kOpened) {
    return chosen;
  }
  IndexCopies();
  LoadFat();
  ReadLabelAndRoot();
  return VolumeOpening::kOpened;
}

bool FatVolume::FindFirstCopy(int c, int h, int r, int n, bool trackZeroOnly, int64_t* at) {
  uint8_t header[kRecordHeaderSize];
  const int last = trackZeroOnly ? 0 : kMaxTracks - 1;
  for (int track = 0; track <= last; ++track) {
    CopyWalk walk;
    if (!walk.Start(image, track, upperEntries, diskEnd)) {
      continue;
    }
    while (walk.Next(header, at)) {
      if (header[kRecordCylinder] == c && header[kRecordHead] == h && header[kRecordSector] == r &&
          (n < 0 || header[kRecordSizeCode] == n)) {
        return true;
      }
    }
  }
  return false;
}

CopyState FatVolume::ReadCopy(int64_t at, uint8_t* out, int length) {
  uint8_t header[kRecordHeaderSize] = {};
  if (image->ReadBytes(at, header, kRecordHeaderSize) != kRecordHeaderSize) {
    memset(out, 0, static_cast<size_t>(length));
    return CopyState::kMissing;
  }
  const int n = header[kRecordSizeCode];
  const int64_t dataAt = at + kRecordHeaderSize;
  const int recorded = ReadLE16(header + kRecordDataLength);
  // As a sector read reads it: as far as the file holds it, past the disk's
  // size field too.
  const int64_t held = std::max<int64_t>(0, std::min<int64_t>(recorded, fileEnd - dataAt));
  const int wanted = static_cast<int>(std::min<int64_t>(held, length));
  const int got = out != nullptr && wanted > 0 ? image->ReadBytes(dataAt, out, wanted) : 0;
  if (out != nullptr) {
    memset(out + got, 0, static_cast<size_t>(length - got));
  }
  if (out != nullptr && got < wanted) {
    return CopyState::kShort;  // the file gave fewer bytes than it holds
  }
  if (IsGoodCopy(header, static_cast<int32_t>(held))) {
    return CopyState::kGood;
  }
  if (header[kRecordStatus] != 0 || header[kRecordDeleted] != 0 || n > kLargestGoodSizeCode) {
    return CopyState::kBad;
  }
  return held < (128 << n) ? CopyState::kShort : CopyState::kBad;
}

VolumeOpening FatVolume::ChooseGeometry(int64_t bootAt) {
  const int n = geometry.sizeCode;
  const bool usableSize = n <= kLargestGoodSizeCode;
  const int bytes = usableSize ? 128 << n : 0;
  if (usableSize && ReadCopy(bootAt, sector, bytes) != CopyState::kMissing &&
      TakeParameterBlock(bytes)) {
    return geometry.clusters >= kTooManyClusters ? VolumeOpening::kTooManyClusters
                                                 : VolumeOpening::kOpened;
  }
  int64_t mediaAt = 0;
  uint8_t media = 0;
  if (FindFirstCopy(0, 0, 2, n, true, &mediaAt) || FindFirstCopy(0, 0, 2, n, false, &mediaAt)) {
    ReadCopy(mediaAt, &media, 1);
  }
  int64_t probeAt = 0;
  const bool highDensity = FindFirstCopy(0, 0, kHighDensityProbeSector, n, true, &probeAt);
  for (const KnownGeometry& known : kKnownGeometries) {
    if (known.bytesPerSector != bytes || known.media != media) {
      continue;
    }
    if (known.media == 0xF9 && (known.sectorsPerTrack == 15) != highDensity) {
      continue;
    }
    FatGeometry& g = geometry;
    g.bytesPerSector = bytes;
    g.sectorsPerTrack = known.sectorsPerTrack;
    g.heads = known.heads;
    g.sectors = static_cast<int64_t>(known.sectorsPerTrack) * known.heads * known.cylinders;
    g.sectorsPerCluster = known.sectorsPerCluster;
    g.reservedSectors = known.reserved;
    g.fats = known.fats;
    g.sectorsPerFat = known.sectorsPerFat;
    g.rootEntries = known.rootEntries;
    g.media = media;
    g.fromBpb = false;
    FinishGeometry();
    return VolumeOpening::kOpened;
  }
  unknownMedia = media;
  return VolumeOpening::kUnknownMedia;
}

bool FatVolume::TakeParameterBlock(int bytes) {
  const uint8_t* b = sector;
  if (bytes < kBpbBytes) {
    return false;
  }
  FatGeometry g = geometry;
  g.bytesPerSector = bytes;
  g.sectorsPerCluster = b[kBpbSectorsPerCluster];
  g.reservedSectors = ReadLE16(b + kBpbReservedSectors);
  g.fats = b[kBpbFats];
  g.rootEntries = ReadLE16(b + kBpbRootEntries);
  g.sectors = ReadLE16(b + kBpbTotalSectors);
  if (g.sectors == 0) {
    g.sectors = static_cast<uint32_t>(ReadLE32(b + kBpbLargeTotalSectors));
  }
  g.media = b[kBpbMedia];
  g.sectorsPerFat = ReadLE16(b + kBpbSectorsPerFat);
  g.sectorsPerTrack = ReadLE16(b + kBpbSectorsPerTrack);
  g.heads = ReadLE16(b + kBpbHeads);
  g.fromBpb = true;
  if (ReadLE16(b + kBpbBytesPerSector) != bytes || !IsPowerOfTwo(g.sectorsPerCluster) ||
      g.sectorsPerCluster > 128 || g.reservedSectors < 1 || g.fats < 1 || g.fats > 4 ||
      g.rootEntries < 1 || (g.media != 0xF0 && g.media < 0xF8) || g.sectorsPerFat < 1 ||
      g.sectorsPerTrack < 1 || g.sectorsPerTrack > 255 || (g.heads != 1 && g.heads != 2)) {
    return false;
  }
  const int64_t overhead = g.reservedSectors + static_cast<int64_t>(g.fats) * g.sectorsPerFat +
                           CeilDiv(static_cast<int64_t>(g.rootEntries) * kFatEntryBytes, bytes);
  if (g.sectors <= overhead || (g.sectors - overhead) / g.sectorsPerCluster < 1) {
    return false;
  }
  // No more sectors than the disk's track entries can hold, nor more bytes
  // than the disk's size field. A block of too many clusters is kept, so
  // that it is told as such and no table stands in for it.
  const bool tooManyClusters = (g.sectors - overhead) / g.sectorsPerCluster >= kTooManyClusters;
  if (!tooManyClusters && (g.sectors > static_cast<int64_t>(kMaxTracks) * g.sectorsPerTrack ||
                           g.sectors * bytes > image->DiskSize())) {
    return false;
  }
  geometry = g;
  FinishGeometry();
  return true;
}

void FatVolume::FinishGeometry() {
  FatGeometry& g = geometry;
  g.rootSector = g.reservedSectors + static_cast<int64_t>(g.fats) * g.sectorsPerFat;
  g.rootSectors = CeilDiv(static_cast<int64_t>(g.rootEntries) * kFatEntryBytes, g.bytesPerSector);
  g.dataSector = g.rootSector + g.rootSectors;
  g.clusterBytes = static_cast<int64_t>(g.sectorsPerCluster) * g.bytesPerSector;
  const int64_t clusters = std::max<int64_t>(0, (g.sectors - g.dataSector) / g.sectorsPerCluster);
  g.clusters = static_cast<int>(std::min(clusters, kTooManyClusters));
  g.fatBits = clusters < kFat16Clusters ? 12 : 16;
}

void FatVolume::IndexCopies() {
  if (keysLow < keysHigh) {
    std::fill(copyAt + keysLow, copyAt + keysHigh, 0);
    std::fill(fromOwnTrack + keysLow, fromOwnTrack + keysHigh, false);
  }
  keysLow = kKeys;
  keysHigh = 0;
  const int heads = geometry.heads;
  uint8_t header[kRecordHeaderSize];
  for (int track = 0; track < kMaxTracks; ++track) {
    CopyWalk walk;
    if (!walk.Start(image, track, upperEntries, diskEnd)) {
      continue;
    }
    int64_t at = 0;
    while (walk.Next(header, &at)) {
      const int c = header[kRecordCylinder];
      const int h = header[kRecordHead];
      if (header[kRecordSizeCode] != geometry.sizeCode || h >= heads) {
        continue;
      }
      const int key = (c * 2 + h) * 256 + header[kRecordSector];
      keysLow = std::min(keysLow, key);
      keysHigh = std::max(keysHigh, key + 1);
      if (track == c * heads + h) {
        if (!fromOwnTrack[key]) {
          copyAt[key] = at;
          fromOwnTrack[key] = true;
        }
      } else if (copyAt[key] == 0) {
        copyAt[key] = at;
      }
    }
  }
}

SectorRun FatVolume::PlaceOf(int64_t logical) const {
  const int64_t perCylinder = static_cast<int64_t>(geometry.sectorsPerTrack) * geometry.heads;
  SectorRun place = {};
  if (perCylinder <= 0 || logical < 0) {
    return place;
  }
  place.c = static_cast<int>(std::min<int64_t>(logical / perCylinder, INT32_MAX));
  place.h = static_cast<int>((logical / geometry.sectorsPerTrack) % geometry.heads);
  place.firstR = static_cast<int>(logical % geometry.sectorsPerTrack) + 1;
  place.lastR = place.firstR;
  return place;
}

CopyState FatVolume::ReadLogicalSector(int64_t logical, uint8_t* out) {
  const SectorRun place = PlaceOf(logical);
  const int bytes = geometry.bytesPerSector;
  if (logical < 0 || place.c > 255 || bytes <= 0) {
    if (out != nullptr && bytes > 0) {
      memset(out, 0, static_cast<size_t>(bytes));
    }
    return CopyState::kMissing;
  }
  const int64_t at = copyAt[(place.c * 2 + place.h) * 256 + place.firstR];
  if (at == 0) {
    if (out != nullptr) {
      memset(out, 0, static_cast<size_t>(bytes));
    }
    return CopyState::kMissing;
  }
  return ReadCopy(at, out, bytes);
}

void FatVolume::LoadFat() {
  const FatGeometry& g = geometry;
  const int64_t wanted = g.fatBits == 12 ? CeilDiv((static_cast<int64_t>(g.clusters) + 2) * 3, 2)
                                         : (static_cast<int64_t>(g.clusters) + 2) * 2;
  const int64_t sectors = std::min<int64_t>(g.sectorsPerFat, CeilDiv(wanted, g.bytesPerSector));
  // FatEntryOf reads nothing past the sectors loaded: what an earlier
  // volume left there stays unread.
  fatSectorsLoaded = static_cast<int>(sectors);
  for (int i = 0; i < fatSectorsLoaded; ++i) {
    uint8_t* into = fat + static_cast<int64_t>(i) * g.bytesPerSector;
    CopyState state = ReadLogicalSector(g.reservedSectors + i, into);
    for (int copy = 1; copy < g.fats && state != CopyState::kGood; ++copy) {
      if (ReadLogicalSector(g.reservedSectors + static_cast<int64_t>(copy) * g.sectorsPerFat + i,
                            fileSector) == CopyState::kGood) {
        memcpy(into, fileSector, static_cast<size_t>(g.bytesPerSector));
        state = CopyState::kGood;
      }
    }
    fatSectorBad[i] = state != CopyState::kGood;
  }
  int64_t free = 0;
  for (int cluster = 2; cluster <= g.clusters + 1; ++cluster) {
    bool damaged = false;
    if (FatEntryOf(cluster, &damaged) == 0) {
      ++free;
    }
  }
  freeBytes = free * g.clusterBytes;
}

unsigned FatVolume::FatEntryOf(int cluster, bool* damaged) const {
  *damaged = false;
  if (cluster < 0 || cluster > geometry.clusters + 1) {
    return 0;
  }
  const int64_t offset = geometry.fatBits == 12 ? cluster * 3 / 2 : cluster * 2;
  const int64_t loaded = static_cast<int64_t>(fatSectorsLoaded) * geometry.bytesPerSector;
  for (int64_t byte = offset; byte <= offset + 1; ++byte) {
    if (byte < loaded && fatSectorBad[byte / geometry.bytesPerSector]) {
      *damaged = true;
    }
  }
  const unsigned low = offset < loaded ? fat[offset] : 0;
  const unsigned high = offset + 1 < loaded ? fat[offset + 1] : 0;
  const unsigned word = low | high << 8;
  if (geometry.fatBits == 16) {
    return word;
  }
  return (cluster & 1) != 0 ? word >> 4 : word & 0xFFF;
}

bool FatVolume::IsValidCluster(unsigned cluster) const {
  return cluster >= 2 && cluster <= static_cast<unsigned>(geometry.clusters) + 1;
}

bool FatVolume::IsEndMark(unsigned value) const {
  return value >= (geometry.fatBits == 12 ? 0xFF8u : 0xFFF8u);
}

void FatVolume::ReadLabelAndRoot() {
  const FatGeometry& g = geometry;
  RunCollector runs(&rootHealth);
  bool ended = false;
  bool labelFound = false;
  const int perSector = g.bytesPerSector / kFatEntryBytes;
  for (int64_t i = 0; i < g.rootSectors; ++i) {
    const int64_t logical = g.rootSector + i;
    if (ReadLogicalSector(logical, sector) != CopyState::kGood) {
      runs.Add(PlaceOf(logical));
    }
    for (int slot = 0; slot < perSector && !ended && !labelFound; ++slot) {
      if (i * perSector + slot >= g.rootEntries) {
        ended = true;
        break;
      }
      const uint8_t* entry = sector + slot * kFatEntryBytes;
      if (entry[0] == kEndOfFolder) {
        ended = true;
      } else if (entry[0] != kDeletedEntry && entry[kEntryAttributes] != kLongNamePiece &&
                 (entry[kEntryAttributes] & kLabelBit) != 0) {
        labelFound = true;
        memcpy(label, entry, kFatNameBytes + kFatExtensionBytes);
        labelLength = kFatNameBytes + kFatExtensionBytes;
        while (labelLength > 0 && label[labelLength - 1] == ' ') {
          --labelLength;
        }
        label[labelLength] = '\0';
      }
    }
  }
}

// Each chain of a walk that takes a cluster gets the next serial, so a walk
// needs at most one per cluster; the marks are cleared when that many would
// run past the largest.
void FatVolume::StartChainMarks() {
  if (chainSerial > 0xFFFF - (geometry.clusters + 2)) {
    std::fill(chainMark, chainMark + kMaxClusters + 2, 0);
    chainSerial = 0;
  }
  walkSerialBase = chainSerial;
}

void FatVolume::TakeFileChain(FatEntry* file) {
  FatHealth& health = file->health;
  health.clustersWanted = CeilDiv(file->size, geometry.clusterBytes);
  health.clustersTaken = 0;
  uint16_t mark = 0;
  unsigned cluster = static_cast<unsigned>(file->firstCluster);
  while (health.clustersTaken < health.clustersWanted) {
    if (!IsValidCluster(cluster)) {
      health.chainEndedEarly = true;
      break;
    }
    const bool own = mark != 0 && chainMark[cluster] == mark;
    const bool earlier = !own && (chainMark[cluster] > walkSerialBase || folderOf[cluster] != 0);
    if (own || earlier) {
      health.chainEndedEarly = true;
      health.crossLinked = earlier;
      health.crossLinkCluster = earlier ? static_cast<int>(cluster) : 0;
      break;
    }
    if (mark == 0) {
      mark = ++chainSerial;
    }
    chainMark[cluster] = mark;
    if (++health.clustersTaken == health.clustersWanted) {
      break;
    }
    bool damaged = false;
    const unsigned next = FatEntryOf(static_cast<int>(cluster), &damaged);
    if (damaged && !health.damagedFatEntry) {
      health.damagedFatEntry = true;
      health.damagedFatCluster = static_cast<int>(cluster);
    }
    cluster = next;
  }
}

bool FatVolume::ReadFile(const FatEntry& entry, const FatSink& sink, FatHealth* health) {
  *health = entry.health;
  const FatGeometry& g = geometry;
  RunCollector runs(health);
  int64_t remaining = entry.size;
  unsigned cluster = static_cast<unsigned>(entry.firstCluster);
  // The clusters the walk took: valid, and each once.
  for (int64_t i = 0; i < health->clustersTaken; ++i) {
    if (i > 0) {
      bool damaged = false;
      cluster = FatEntryOf(static_cast<int>(cluster), &damaged);
    }
    const int64_t first = g.dataSector + static_cast<int64_t>(cluster - 2) * g.sectorsPerCluster;
    for (int s = 0; s < g.sectorsPerCluster && remaining > 0; ++s) {
      const bool wantBytes = sink.bytes != nullptr;
      if (ReadLogicalSector(first + s, wantBytes ? fileSector : nullptr) != CopyState::kGood) {
        runs.Add(PlaceOf(first + s));
      }
      const int64_t length = std::min<int64_t>(remaining, g.bytesPerSector);
      if (wantBytes && !sink.bytes(sink.context, fileSector, static_cast<size_t>(length))) {
        return false;
      }
      remaining -= length;
    }
  }
  return true;
}

void FatVolume::TakeFolderChain(FatEntry* folder) {
  FatHealth& health = folder->health;
  RunCollector runs(&health);
  const int id = ++foldersTaken;
  unsigned cluster = static_cast<unsigned>(folder->firstCluster);
  health.clustersTaken = 0;
  while (IsValidCluster(cluster) && folderOf[cluster] == 0) {
    folderOf[cluster] = static_cast<uint16_t>(id);
    folderOfEnd = std::max(folderOfEnd, static_cast<int>(cluster) + 1);
    ++health.clustersTaken;
    const int64_t first =
        geometry.dataSector + static_cast<int64_t>(cluster - 2) * geometry.sectorsPerCluster;
    for (int s = 0; s < geometry.sectorsPerCluster; ++s) {
      if (ReadLogicalSector(first + s, nullptr) != CopyState::kGood) {
        runs.Add(PlaceOf(first + s));
      }
    }
    bool damaged = false;
    const unsigned next = FatEntryOf(static_cast<int>(cluster), &damaged);
    if (damaged && !health.damagedFatEntry) {
      health.damagedFatEntry = true;
      health.damagedFatCluster = static_cast<int>(cluster);
    }
    if (IsEndMark(next)) {
      break;
    }
    cluster = next;
  }
  health.clustersWanted = health.clustersTaken;
}

bool FatVolume::Walk(const FatVisitor& visitor) {
  std::fill(folderOf, folderOf + folderOfEnd, 0);
  folderOfEnd = 0;
  foldersTaken = 0;
  StartChainMarks();
  FatEntry* root = &stack[0];
  *root = FatEntry{};
  root->folder = true;
  return WalkFolder(0, visitor);
}

// Reads the sector of the folder at `depth` that holds slot `slot` into
// `sector`; false when the folder has no such slot.
bool FatVolume::FolderSlotSector(int depth, int64_t slot, int64_t* logical, CopyState* state) {
  const FatGeometry& g = geometry;
  const int64_t perSector = g.bytesPerSector / kFatEntryBytes;
  const int64_t index = slot / perSector;
  if (depth == 0) {
    if (slot >= g.rootEntries) {
      return false;
    }
    *logical = g.rootSector + index;
  } else {
    const FatEntry& folder = stack[depth];
    const int64_t clusterIndex = index / g.sectorsPerCluster;
    if (clusterIndex >= folder.health.clustersTaken) {
      return false;
    }
    // Follow the chain as it was taken; the cursor keeps the place.
    FolderCursor& cursor = cursors[depth];
    if (clusterIndex < cursor.index || cursor.index < 0) {
      cursor.index = 0;
      cursor.cluster = static_cast<unsigned>(folder.firstCluster);
    }
    while (cursor.index < clusterIndex) {
      bool damaged = false;
      cursor.cluster = FatEntryOf(static_cast<int>(cursor.cluster), &damaged);
      ++cursor.index;
    }
    *logical = g.dataSector + static_cast<int64_t>(cursor.cluster - 2) * g.sectorsPerCluster +
               index % g.sectorsPerCluster;
  }
  *state = ReadLogicalSector(*logical, sector);
  return true;
}

void FatVolume::FillEntry(const uint8_t* raw, int depth, FatEntry* entry) const {
  const FatEntry& parent = stack[depth];
  *entry = FatEntry{};
  memcpy(entry->raw, raw, kFatEntryBytes);
  char name[kFatNameBytes + 1 + kFatExtensionBytes + 1];
  int length = kFatNameBytes;
  memcpy(name, raw, kFatNameBytes);
  if (static_cast<uint8_t>(name[0]) == kDeletedByteStandIn) {
    name[0] = static_cast<char>(kDeletedEntry);
  }
  while (length > 0 && name[length - 1] == ' ') {
    --length;
  }
  int extension = kFatExtensionBytes;
  while (extension > 0 && raw[kFatNameBytes + extension - 1] == ' ') {
    --extension;
  }
  if (extension > 0) {
    name[length++] = '.';
    memcpy(name + length, raw + kFatNameBytes, static_cast<size_t>(extension));
    length += extension;
  }
  int at = 0;
  if (depth > 0) {
    memcpy(entry->path, parent.path, static_cast<size_t>(parent.pathLength));
    at = parent.pathLength;
    entry->path[at++] = '/';
  }
  memcpy(entry->path + at, name, static_cast<size_t>(length));
  entry->pathLength = at + length;
  entry->path[entry->pathLength] = '\0';
  entry->nameOffset = at;
  entry->nameLength = length;
  entry->depth = depth + 1;
  entry->attributes = raw[kEntryAttributes];
  entry->folder = (raw[kEntryAttributes] & kFolderBit) != 0;
  entry->size = static_cast<uint32_t>(ReadLE32(raw + kEntrySize));
  entry->firstCluster = ReadLE16(raw + kEntryFirstCluster);
  entry->recorded = DosDateTime{ReadLE16(raw + kEntryTime), ReadLE16(raw + kEntryDate)};
}

bool FatVolume::WalkFolder(int depth, const FatVisitor& visitor) {
  cursors[depth] = FolderCursor{-1, 0};
  const int perSector = geometry.bytesPerSector / kFatEntryBytes;
  int64_t loaded = -1;
  CopyState state = CopyState::kGood;
  for (int64_t slot = 0;; ++slot) {
    int64_t logical = 0;
    if (slot % perSector == 0 || loaded < 0) {
      if (!FolderSlotSector(depth, slot, &logical, &state)) {
        return true;
      }
      loaded = logical;
    } else if (depth == 0 && slot >= geometry.rootEntries) {
      return true;
    }
    const uint8_t* raw = sector + (slot % perSector) * kFatEntryBytes;
    if (raw[0] == kEndOfFolder) {
      return true;
    }
    const uint8_t attributes = raw[kEntryAttributes];
    if (raw[0] == kDeletedEntry || attributes == kLongNamePiece || (attributes & kLabelBit) != 0) {
      continue;
    }
    FatEntry& entry = stack[depth + 1];
    FillEntry(raw, depth, &entry);
    entry.name = entry.path + entry.nameOffset;
    if (depth > 0 && (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0)) {
      continue;
    }
    entry.health.entrySectorBad = state != CopyState::kGood;
    if (state != CopyState::kGood) {
      entry.health.entrySector = PlaceOf(loaded);
    }
    if (entry.folder) {
      entry.tooDeep = depth + 1 > kMaxFolderDepth;
      if (!entry.tooDeep) {
        TakeFolderChain(&entry);
      }
    } else {
      TakeFileChain(&entry);
    }
    if (!visitor.entry(visitor.context, entry)) {
      return false;
    }
    if (entry.folder && !entry.tooDeep) {
      if (!WalkFolder(depth + 1, visitor)) {
        return false;
      }
      if (visitor.folderEnd != nullptr) {
        visitor.folderEnd(visitor.context, stack[depth + 1]);
      }
      // The folder's walk used the buffer: read this folder's sector again.
      loaded = -1;
      FolderSlotSector(depth, slot, &logical, &state);
      loaded = logical;
    }
  }
}
