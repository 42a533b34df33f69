// The FAT volume of any disk of a D88 image: its geometry (from the boot
// sector's parameter block, or from the media byte for disks that have
// none), its allocation table, the walk of its folders and each file's
// bytes, with the health of every piece. It reads the disk through
// D88Image and never prints; d88dos, the page and d88info use it.
//
// Logical sector L is the sector C = L / (S * Hd), H = (L / S) % Hd,
// R = L % S + 1 of the disk's sector size; its copy is the first record of
// that key in track entry C * Hd + H, else the first in the walks of entries
// 0-163 in order. A copy is good when its status and deleted-data bytes are
// 0 and all of its 128 << N bytes lie in the file. A missing
// sector, and the tail of a short one, read as zeros.
//
// Everything is held in fixed buffers sized by what a FAT12 or FAT16 volume
// of at most 256 cylinders can hold, so that no disk can make the model grow;
// a FatVolume is large and belongs in static storage, whose zeros its
// tables start from: they are never cleared whole, only where an earlier
// volume wrote, so that a run touches no more of them than its disk needs.
#ifndef COMMON_FAT_VOLUME_H_
#define COMMON_FAT_VOLUME_H_

#include <cstddef>
#include <cstdint>

#include "d88/d88_image.h"
#include "platform/platform.h"

// The disks of an image that a FAT volume may be looked for on: disk 0 and
// each one after it, for as long as the disk table has them and each
// header is one some D88 writer makes (CheckDiskHeader). 0 when the first
// is not.
int CountPlausibleDisks(D88Image& image);

// A directory entry.
constexpr int kFatEntryBytes = 32;
constexpr int kFatNameBytes = 8;
constexpr int kFatExtensionBytes = 3;
// The deepest folder walked: a folder whose path has more names is listed,
// not entered.
constexpr int kMaxFolderDepth = 32;
// A path from the root: kMaxFolderDepth + 1 names of at most 12 bytes, with
// '/' between them, and a NUL.
constexpr int kMaxFatPathBytes = (kMaxFolderDepth + 1) * 13 + 1;
// The items of one kind of damage named; the rest are counted.
constexpr int kMaxDamageItems = 8;
// One line of damage in words.
constexpr int kDamageTextBytes = 256;

enum class VolumeOpening {
  kOpened,
  kNoBootSector,     // track entry 0 has no record C0 H0 R1
  kUnknownMedia,     // no valid parameter block, and no geometry for the media byte
  kTooManyClusters,  // a valid parameter block with 65,525 clusters or more
};

struct FatGeometry {
  int sizeCode;  // N of the boot sector's record: sectors are 128 << N bytes
  int bytesPerSector;
  int sectorsPerTrack;
  int heads;
  int64_t sectors;  // the volume's total
  int sectorsPerCluster;
  int reservedSectors;
  int fats;
  int sectorsPerFat;
  int rootEntries;
  int media;
  int fatBits;   // 12 or 16
  int clusters;  // the data clusters: 2 to clusters + 1 are valid
  bool fromBpb;  // from the boot sector, not from the media byte
  int64_t rootSector;
  int64_t rootSectors;
  int64_t dataSector;  // where cluster 2 starts
  int64_t clusterBytes;
};

// How one sector's copy reads.
enum class CopyState : uint8_t {
  kGood,
  kBad,      // a status or a deleted-data mark
  kShort,    // holds fewer bytes than its size, in its record or in the disk and file
  kMissing,  // no copy of the key in any walk
};

// Sectors of one C and H whose R runs on by one.
struct SectorRun {
  int c, h, firstR, lastR;
};

// What makes an entry damaged, as far as it is known.
struct FatHealth {
  // Sectors holding its bytes (a folder: its clusters') that are not good.
  SectorRun badSectors[kMaxDamageItems];
  int badRuns;
  int moreBadRuns;      // runs past the kept ones
  bool entrySectorBad;  // the sector of its directory entry
  SectorRun entrySector;
  // The chain ended before the clusters the size asks for (a folder's:
  // before an end mark).
  bool chainEndedEarly;
  int64_t clustersTaken;
  int64_t clustersWanted;
  // A FAT entry resting on a bad FAT sector took the chain on or ended it:
  // the first such cluster.
  bool damagedFatEntry;
  int damagedFatCluster;
  // The chain ended at a cluster that an entry met earlier in the walk had
  // taken: the first such cluster.
  bool crossLinked;
  int crossLinkCluster;
};
bool IsDamaged(const FatHealth& health);
// The kinds of damage, one line each with no line end: "bad sectors: C0 H1
// R4-5, C3 H0 R1, and 2 more", "chain ends after K of M clusters", "FAT
// entry of cluster K is in a bad FAT sector", "cluster K is also an
// earlier entry's", "its directory entry is in bad sector C0 H0 R7". Returns how many there are;
// `texts` gets at most `capacity`.
int DescribeDamage(const FatHealth& health, char (*texts)[kDamageTextBytes], int capacity);

// One entry of the walk.
struct FatEntry {
  char path[kMaxFatPathBytes];  // the names from the root, '/' between them; NUL-ended
  int pathLength;
  const char* name;  // the last name, inside `path`
  int nameOffset;    // of `name` in `path`
  int nameLength;
  int depth;  // 1 for the root's entries
  uint8_t raw[kFatEntryBytes];
  int attributes;
  bool folder;
  uint32_t size;
  int firstCluster;
  DosDateTime recorded;
  bool tooDeep;  // a folder deeper than kMaxFolderDepth: not entered
  // For a folder: all of its health, its chain taken. For a file: its
  // entry's sector and its chain as the walk took it, until ReadFile adds
  // its data sectors.
  FatHealth health;
};

// Where a file's bytes go as ReadFile takes them, in order.
struct FatSink {
  void* context;
  // `length` more bytes of the file. False stops the read. May be nullptr,
  // when only the health is wanted.
  bool (*bytes)(void* context, const uint8_t* data, size_t length);
};

// Where the walk's entries go.
struct FatVisitor {
  void* context;
  // Each entry, in walk order: depth first, in directory order, a folder
  // before its contents. False stops the walk.
  bool (*entry)(void* context, const FatEntry& entry);
  // After a folder's contents (none for one not entered). May be nullptr.
  void (*folderEnd)(void* context, const FatEntry& folder);
};

// "YYYY-MM-DD HH:MM:SS" as recorded, with `separator` between date and
// time ('T' for JSON), and a NUL; false when the date or time is not a
// valid one.
bool FormatDosTime(DosDateTime recorded, char separator, char out[20]);

class FatVolume {
 public:
  FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // Finds the volume on the current disk of `image` (open, a disk selected)
  // and reads its allocation table. `imageSize` is the file's size. The
  // image must stay open and on this disk while the volume is used.
  VolumeOpening Open(D88Image* image, int64_t imageSize);
  // After kUnknownMedia: the media byte that no row knows.
  int UnknownMedia() const { return unknownMedia; }

  const FatGeometry& Geometry() const { return geometry; }
  // The volume label: the first root entry with the label bit (not a long
  // name's piece), its 11 bytes without trailing spaces; empty when none.
  const char* Label() const { return label; }
  int LabelLength() const { return labelLength; }
  // Free clusters (FAT entries of 0) times their bytes.
  int64_t FreeBytes() const { return freeBytes; }
  // Whether a root sector is not good; `rootHealth` names them.
  bool RootDamaged() const { return IsDamaged(rootHealth); }
  const FatHealth& RootHealth() const { return rootHealth; }

  // Walks the folders, from the root. False when the visitor stopped it.
  // Each folder's chain and each file's is taken when its entry is met,
  // whether or not the visitor reads it: a file's chain ends at a cluster
  // already in it, or taken by a folder or file met before it, so that the
  // files of a walk hold each cluster at most once.
  bool Walk(const FatVisitor& visitor);
  // Reads a file's bytes (`entry` from the walk, during it), the clusters
  // the walk took for it, cut to its size, into the sink, and completes
  // `health` (which starts as entry.health). False when the sink stopped it.
  bool ReadFile(const FatEntry& entry, const FatSink& sink, FatHealth* health);

  // Logical sector `sector`: its first bytesPerSector bytes into `out`
  // (zeros where the copy has none), and how its copy reads.
  CopyState ReadLogicalSector(int64_t sector, uint8_t* out);
  // Logical sector `sector` as C, H and R.
  SectorRun PlaceOf(int64_t sector) const;
  // The file offset of the data of logical sector `sector`'s copy; 0 when
  // it has none.
  int64_t CopyDataOffset(int64_t sector) const {
    const SectorRun place = PlaceOf(sector);
    if (sector < 0 || place.c > 255 || place.firstR > 255) {
      return 0;
    }
    const int64_t at = copyAt[(place.c * 2 + place.h) * 256 + place.firstR];
    return at == 0 ? 0 : at + kRecordHeaderSize;
  }
  // The FAT entry of cluster `cluster` (0 past the table), and whether it
  // rests on a FAT sector that no copy holds good.
  unsigned FatEntryOf(int cluster, bool* damaged) const;

 private:
  static constexpr int kMaxSectorBytes = 128 << 8;
  static constexpr int kKeys = 256 * 2 * 256;  // C, H (0-1), R
  static constexpr int kMaxClusters = 65524;   // FAT16's most
  static constexpr int kMaxFatBytes = (kMaxClusters + 2) * 2;
  static constexpr int kMaxFatSectors = kMaxFatBytes / 128 + 2;

  // Where a folder's walk has got in its chain.
  struct FolderCursor {
    int64_t index;  // of the cluster in the chain; -1 before the first
    unsigned cluster;
  };

  D88Image* image;
  int64_t diskEnd;  // where the walks of the disk's tracks stop
  int64_t fileEnd;
  bool upperEntries;
  FatGeometry geometry;
  int unknownMedia;
  char label[12];
  int labelLength;
  int64_t freeBytes;
  FatHealth rootHealth;

  int64_t copyAt[kKeys];     // the file offset of each key's record; 0 when none
  bool fromOwnTrack[kKeys];  // that record is in the key's own track entry
  int keysLow, keysHigh;     // the keys IndexCopies set: keysLow to keysHigh - 1
  uint8_t fat[kMaxFatBytes + kMaxSectorBytes];
  bool fatSectorBad[kMaxFatSectors];
  int fatSectorsLoaded;
  uint16_t folderOf[kMaxClusters + 2];  // the folder that took each cluster; 0 none
  int folderOfEnd;                      // past the last cluster a folder took
  int foldersTaken;
  // The file that took each cluster: the serial of its chain. Chains of this
  // walk have serials above walkSerialBase.
  uint16_t chainMark[kMaxClusters + 2];
  uint16_t chainSerial;
  uint16_t walkSerialBase;
  uint8_t sector[kMaxSectorBytes];      // the folder walk's
  uint8_t fileSector[kMaxSectorBytes];  // file reads' and the FAT's
  FatEntry stack[kMaxFolderDepth + 2];  // the root, then each folder being walked
  FolderCursor cursors[kMaxFolderDepth + 1];

  bool FindFirstCopy(int c, int h, int r, int n, bool trackZeroOnly, int64_t* at);
  CopyState ReadCopy(int64_t at, uint8_t* out, int length);
  VolumeOpening ChooseGeometry(int64_t bootAt);
  bool TakeParameterBlock(int bytes);
  void FinishGeometry();
  void IndexCopies();
  void LoadFat();
  bool IsValidCluster(unsigned cluster) const;
  bool IsEndMark(unsigned value) const;
  void ReadLabelAndRoot();
  void StartChainMarks();
  void TakeFolderChain(FatEntry* folder);
  void TakeFileChain(FatEntry* file);
  bool FolderSlotSector(int depth, int64_t slot, int64_t* logical, CopyState* state);
  void FillEntry(const uint8_t* raw, int depth, FatEntry* entry) const;
  bool WalkFolder(int depth, const FatVisitor& visitor);
};

#endif  // COMMON_FAT_VOLUME_H_
