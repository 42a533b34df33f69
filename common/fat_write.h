// Changes to the FAT volume of a disk, computed whole before a byte is
// written: the logical sectors that change, each with its new bytes. The
// change set reads the volume through FatVolume and never writes; the
// command copies the image and puts each changed sector's bytes over the
// data of its copy, so nothing else in the image moves.
//
// Every sector the change set reads to decide (the boot sector, the FAT,
// the folders on its paths) or writes must be good; any other refuses the
// whole change. Clusters are taken lowest first, chained in that order;
// entries go into the first free slot of their folder; a full subfolder
// grows by one cluster, a full root refuses. Every FAT copy ends equal to
// the new first copy.
#ifndef COMMON_FAT_WRITE_H_
#define COMMON_FAT_WRITE_H_

#include <cstddef>
#include <cstdint>

#include "common/fat_volume.h"
#include "platform/platform.h"

// An 8.3 name as a directory entry holds it: 8 bytes of base and 3 of
// extension, space-padded, ASCII letters upper-cased, a first byte 0xE5
// stored as 0x05. False when `name` (code page 932, `length` bytes) is no
// 8.3 name: a base of 1-8 bytes, then optionally "." and 1-3 bytes; no byte
// below 0x20, no space, and none of " * + , . / : ; < = > ? [ \ ] | outside
// a two-byte character.
bool MakeShortName(const char* name, int length, uint8_t raw[11]);

// A folder of the volume: 0 is the root, any other its first cluster.
using FatFolder = uint32_t;

// An entry found in a folder.
struct FatFound {
  int64_t sector;  // the logical sector of its slot
  int offset;      // of the slot in the sector
  uint8_t raw[kFatEntryBytes];
  bool folder;
  uint32_t firstCluster;
};

// Where a new file's bytes come from, in order.
struct FatSource {
  void* context;
  // Fills `length` bytes; false when they cannot be read.
  bool (*read)(void* context, uint8_t* out, size_t length);
};

enum class FatLookup { kFound, kNotFound, kRefused };

// Large: it belongs in static storage.
class FatChangeSet {
 public:
  FatChangeSet();
  FatChangeSet(const FatChangeSet&) = delete;
  FatChangeSet& operator=(const FatChangeSet&) = delete;

  // Starts an empty change set on an opened volume: reads the boot sector
  // and every copy of the FAT. False, refused, when one is not good.
  bool Begin(FatVolume* volume);

  // The entry named `name` (code page 932, as the listing shows names,
  // ASCII letters without case) in `folder`.
  FatLookup Lookup(FatFolder folder, const char* name, int length, FatFound* found);
  // Makes the folder `raw` in `parent`, with "." and "..", dated `time`;
  // an existing folder of that name is used as it is (`*made` false). A
  // file of that name refuses.
  bool MakeFolder(FatFolder parent, const uint8_t raw[11], DosDateTime time, FatFolder* folder,
                  bool* existed);
  // Adds the file `raw` of `size` bytes from `source` to `parent`, dated
  // `time`; a file of that name is replaced, its chain freed first. A
  // folder of that name refuses.
  bool AddFile(FatFolder parent, const uint8_t raw[11], DosDateTime time, uint32_t size,
               const FatSource& source);
  // Removes `found` from its folder: its first byte becomes 0xE5 and its
  // chain's FAT entries 0. A folder only when it is empty, unless
  // `recursive`.
  bool Remove(const FatFound& found, bool recursive);

  // Puts the new FAT into every copy, and checks that every sector written
  // is one of the volume and good. False, refused, otherwise; then nothing
  // may be written.
  bool Finish();

  // Why the change set was refused: one line without a line end.
  const char* Refusal() const { return refusal; }
  // A file source that failed: the change set was refused for it.
  bool SourceFailed() const { return sourceFailed; }

  // After Finish: the sectors to write, in increasing order of logical
  // sector. Each has the volume's bytes per sector, at `ChangeOffset` in
  // the image file.
  int ChangeCount() const { return orderedCount; }
  int64_t ChangeSector(int index) const { return slots[ordered[index]].key - 1; }
  int64_t ChangeOffset(int index) const;
  const uint8_t* ChangeBytes(int index) const;

 private:
  static constexpr int kMaxClusters = 65524 + 2;
  static constexpr int kMaxVirtualClusters = 65536;
  static constexpr int kSlotCapacity = 1 << 18;
  static constexpr int64_t kPoolBytes = int64_t{64} << 20;

  struct Slot {
    int64_t key;  // the logical sector + 1; 0 free
    int64_t at;   // in the pool
  };

  FatVolume* volume;
  FatGeometry g;
  char refusal[256];
  bool sourceFailed;
  bool refused;
  // The FAT, one value per cluster: the volume's clusters, then clusters
  // taken beyond them, which only count how many are wanted.
  uint32_t next[kMaxClusters + kMaxVirtualClusters];
  int64_t nextLimit;  // the clusters that `next` may hold
  int64_t freeClusters;
  int64_t taken;
  int64_t virtualTaken;
  int64_t countedOnly;  // a file's clusters past the last free one, counted only
  Slot slots[kSlotCapacity];
  int slotsUsed;
  int ordered[kSlotCapacity];  // the slots taken, in the order taken until Finish sorts them
  int orderedCount;
  int64_t poolUsed;
  static constexpr int kMaxSectorBytes = 128 << 8;
  static constexpr int kMaxFatBytes = kMaxClusters * 2 + kMaxSectorBytes;

  uint8_t scratch[kMaxSectorBytes];
  int64_t scratchLogical;  // the sector `scratch` holds; -1 none
  uint8_t originalFat[kMaxFatBytes];
  uint8_t newFat[kMaxFatBytes];
  int fatSectors;  // of each copy, those that hold entries
  int64_t freedClusters;
  uint32_t lowestFree;
  uint8_t pool[kPoolBytes];

  bool Refuse(const char* format, ...);
  bool RefuseSector(int64_t logical, const char* what);
  uint8_t* Sector(int64_t logical, bool forWriting);
  const uint8_t* ReadSector(int64_t logical);
  int64_t FirstSectorOf(uint32_t cluster) const;
  bool IsCluster(uint32_t value) const;
  bool IsEnd(uint32_t value) const;
  uint32_t EndMark() const { return g.fatBits == 12 ? 0xFFFu : 0xFFFFu; }
  bool ForEachSlot(FatFolder folder, bool (*visit)(void*, int64_t, int, uint8_t*), void* context);
  bool Allocate(uint32_t* cluster);
  bool HasFreeCluster();
  bool FreeChain(uint32_t first);
  bool FindSlot(FatFolder folder, int64_t* sector, int* offset);
  bool WriteEntry(int64_t sector, int offset, const uint8_t entry[kFatEntryBytes]);
  bool FillCluster(uint32_t cluster, const FatSource* source, uint64_t* left);
  bool FolderIsEmpty(FatFolder folder, bool* empty);
  bool RemoveTree(FatFolder folder, int depth);
  bool LastCluster(FatFolder folder, uint32_t* last);
};

#endif  // COMMON_FAT_WRITE_H_
