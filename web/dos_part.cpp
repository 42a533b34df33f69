#include "web/dos_part.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "common/checksums.h"
#include "common/fat_volume.h"
#include "common/output_health.h"
#include "d88/d88_image.h"
#include "platform/platform.h"

// More bytes of the file whose entry comes next.
EM_JS(void, PassDosBytes, (const uint8_t* bytes, int length),
      { Module.d88dosBytes(HEAPU8.slice(bytes, bytes + length)); });

// One entry of the walk, in walk order: its path from the root (code page
// 932, '/' between names), whether it is a folder, its size, attributes and
// recorded time and date words, whether its name and every folder above it
// may be written, its damage (one line for each kind, '\n' after each; none
// when intact) and, for a file, the CRC-32 of its bytes, which came before.
EM_JS(void, PassDosEntry,
      (const char* path, int pathLength, int folder, uint32_t size, int attributes, int time,
       int date, int writable, const char* damage, int damageLength, uint32_t crc32),
      {
        Module.d88dosEntry(HEAPU8.slice(path, path + pathLength), folder != 0, size >>> 0,
                           attributes, time, date, writable != 0,
                           UTF8ToString(damage, damageLength), crc32 >>> 0);
      });

// The map of the disk, as the page's other map: 9 bytes a record, its roles
// numbered as the page numbers them. Last of the part.
EM_JS(void, PassDosMap, (const uint8_t* cells, int length, int capped),
      { Module.d88dosMap(HEAPU8.slice(cells, cells + length), capped != 0); });

namespace {

// The page's numbers for the roles of the volume's sectors, beside d88cut's
// (SectorRole): unused 0, fat 4, file 6, then its own.
enum DosRole : uint8_t {
  kDosUnused = 0,
  kDosFat = 4,
  kDosFile = 6,
  kDosBoot = 7,
  kDosFolder = 8,
  kDosFree = 9,
};

constexpr int kCellBytes = 9;
constexpr int kMaxTrackRecords = 64;
constexpr int kMaxCells = 4096;
constexpr int kMaxClusters = 65524 + 2;

D88Image image;
FatVolume volume;
int64_t imageSize;
uint8_t clusterRole[kMaxClusters];
uint8_t cells[kMaxCells * kCellBytes];
// A file's bytes on their way to the worker.
uint8_t pending[64 * 1024];
size_t pendingLength;
// Whether the folder at each depth may be written, with all above it.
bool writableAt[kMaxFolderDepth + 2];

void FlushBytes() {
  if (pendingLength > 0) {
    PassDosBytes(pending, static_cast<int>(pendingLength));
    pendingLength = 0;
  }
}

struct FileRead {
  uint32_t crc;
};

bool TakeBytes(void* context, const uint8_t* data, size_t length) {
  FileRead& read = *static_cast<FileRead*>(context);
  read.crc = UpdateCrc32(read.crc, data, length);
  while (length > 0) {
    const size_t room = sizeof pending - pendingLength;
    const size_t taken = std::min(room, length);
    memcpy(pending + pendingLength, data, taken);
    pendingLength += taken;
    data += taken;
    length -= taken;
    if (pendingLength == sizeof pending) {
      FlushBytes();
    }
  }
  return true;
}

bool IsEndMark(unsigned value) {
  return value >= (volume.Geometry().fatBits == 12 ? 0xFF8u : 0xFFF8u);
}

bool IsValidCluster(unsigned cluster) {
  return cluster >= 2 && cluster <= static_cast<unsigned>(volume.Geometry().clusters) + 1;
}

// Marks the clusters of a chain from `first` with `role`: at most `most`
// of them (a folder's: until an end mark), ending at a cluster not valid or
// marked already.
void MarkChain(int first, int64_t most, uint8_t role) {
  unsigned cluster = static_cast<unsigned>(first);
  for (int64_t taken = 0; taken < most && IsValidCluster(cluster) && clusterRole[cluster] == 0;
       ++taken) {
    clusterRole[cluster] = role;
    bool damaged = false;
    const unsigned next = volume.FatEntryOf(static_cast<int>(cluster), &damaged);
    if (IsEndMark(next)) {
      break;
    }
    cluster = next;
  }
}

// A name that may be written, as d88dos extract judges it: no NUL inside,
// and a plain file name here.
bool IsWritableName(const FatEntry& entry) {
  return static_cast<int>(strlen(entry.name)) == entry.nameLength && IsPlainFileName(entry.name);
}

bool PassEntry(void*, const FatEntry& entry) {
  const FatGeometry& g = volume.Geometry();
  const bool writable = writableAt[entry.depth - 1] && IsWritableName(entry);
  if (entry.folder && entry.depth <= kMaxFolderDepth) {
    writableAt[entry.depth] = writable;
  }
  FatHealth health = entry.health;
  FileRead read = {0};
  if (entry.folder) {
    MarkChain(entry.firstCluster, g.clusters, kDosFolder);
  } else {
    const FatSink sink = {&read, TakeBytes};
    volume.ReadFile(entry, sink, &health);
    FlushBytes();
    MarkChain(entry.firstCluster, (int64_t{entry.size} + g.clusterBytes - 1) / g.clusterBytes,
              kDosFile);
  }
  char texts[4][kDamageTextBytes];
  const int kinds = std::min(DescribeDamage(health, texts, 4), 4);
  char damage[4 * (kDamageTextBytes + 1)];
  int length = 0;
  for (int i = 0; i < kinds; ++i) {
    const int textLength = static_cast<int>(strlen(texts[i]));
    memcpy(damage + length, texts[i], static_cast<size_t>(textLength));
    length += textLength;
    damage[length++] = '\n';
  }
  PassDosEntry(entry.path, entry.pathLength, entry.folder ? 1 : 0, entry.size, entry.attributes,
               ReadLE16(entry.raw + 22), ReadLE16(entry.raw + 24), writable ? 1 : 0, damage, length,
               read.crc);
  return true;
}

// The role of the sector with key C, H, R, N on the disk.
uint8_t RoleOf(int c, int h, int r, int n) {
  const FatGeometry& g = volume.Geometry();
  if (n != g.sizeCode || h >= g.heads || r < 1 || r > g.sectorsPerTrack) {
    return kDosUnused;
  }
  const int64_t sector = (int64_t{c} * g.heads + h) * g.sectorsPerTrack + (r - 1);
  if (sector >= g.sectors) {
    return kDosUnused;
  }
  if (sector < g.reservedSectors) {
    return kDosBoot;
  }
  if (sector < g.rootSector) {
    return kDosFat;
  }
  if (sector < g.dataSector) {
    return kDosFolder;
  }
  const int64_t cluster = (sector - g.dataSector) / g.sectorsPerCluster + 2;
  return cluster <= int64_t{g.clusters} + 1 ? clusterRole[cluster] : kDosUnused;
}

// One box for each record of the first disk's tracks, as a sector read
// walks them.
void PassMap() {
  int count = 0;
  bool capped = false;
  const int64_t diskEnd = static_cast<int64_t>(image.DiskBase()) + image.DiskSize();
  for (int track = 0; track < kMaxTracks; ++track) {
    RecordWalk walk;
    if (!image.StartRecordWalk(track, &walk)) {
      continue;
    }
    uint8_t header[kRecordHeaderSize];
    int64_t at = 0;
    for (int taken = 0; walk.next < diskEnd && image.NextRecord(&walk, header, &at); ++taken) {
      if (taken == kMaxTrackRecords || count == kMaxCells) {
        capped = true;
        break;
      }
      const int64_t end = at + kRecordHeaderSize + ReadLE16(header + kRecordDataLength);
      const SectorState state = end > imageSize ? SectorState::kShort : StateOfRecord(header);
      uint8_t* cell = cells + count * kCellBytes;
      cell[0] = static_cast<uint8_t>(track);
      cell[1] = header[kRecordCylinder];
      cell[2] = header[kRecordHead];
      cell[3] = header[kRecordSector];
      cell[4] = header[kRecordSizeCode];
      cell[5] = RoleOf(header[kRecordCylinder], header[kRecordHead], header[kRecordSector],
                       header[kRecordSizeCode]);
      cell[6] = static_cast<uint8_t>(state);
      cell[7] = 0;
      cell[8] = 0;
      ++count;
    }
  }
  PassDosMap(cells, count * kCellBytes, capped ? 1 : 0);
}

}  // namespace

bool PassDosVolume(const char* path) {
  bool passed = false;
  if (image.Open(path) && OpenFileSize(image.ImageStream(), &imageSize) &&
      CountPlausibleDisks(image) > 0 && image.SelectDisk(0) &&
      volume.Open(&image, imageSize) == VolumeOpening::kOpened) {
    memset(clusterRole, 0, sizeof clusterRole);
    writableAt[0] = true;
    pendingLength = 0;
    const FatVisitor visitor = {nullptr, PassEntry, nullptr};
    volume.Walk(visitor);
    const int clusters = volume.Geometry().clusters;
    for (int cluster = 2; cluster <= clusters + 1; ++cluster) {
      bool damaged = false;
      if (clusterRole[cluster] == 0 && volume.FatEntryOf(cluster, &damaged) == 0) {
        clusterRole[cluster] = kDosFree;
      }
    }
    PassMap();
    passed = !image.ReadFailed();
  }
  image.Open(nullptr);
  return passed;
}
