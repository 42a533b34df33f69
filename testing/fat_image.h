// FAT volumes of any geometry for tests, and the D88 disk that holds one:
// the volume's sectors laid out track by track (track C * heads + H holds
// R1 to R sectors-per-track), so that hostile volumes are as easy to make
// as good ones.
#ifndef TESTING_FAT_IMAGE_H_
#define TESTING_FAT_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "testing/d88_writer.h"

struct FatLayout {
  int bytesPerSector = 1024;
  int sectorsPerTrack = 8;
  int heads = 2;
  int cylinders = 77;
  int sectorsPerCluster = 1;
  int reserved = 1;
  int fats = 2;
  int sectorsPerFat = 2;
  int rootEntries = 192;
  uint8_t media = 0xFE;

  int64_t Sectors() const { return int64_t{sectorsPerTrack} * heads * cylinders; }
  int64_t RootSector() const { return reserved + int64_t{fats} * sectorsPerFat; }
  int64_t DataSector() const {
    return RootSector() + (int64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
  }
  int64_t Clusters() const { return (Sectors() - DataSector()) / sectorsPerCluster; }
  int FatBits() const { return Clusters() < 4085 ? 12 : 16; }
  int ClusterBytes() const { return sectorsPerCluster * bytesPerSector; }
};

// The PC-98 2HD layout: 77 cylinders, 2 heads, 8 sectors of 1,024 bytes.
FatLayout Pc98Layout();

// A raw volume laid out as `layout` says, formatted: a boot sector with the
// parameter block (or zeros, without one), each FAT copy starting with the
// media byte, an empty root.
class FatTestVolume {
 public:
  explicit FatTestVolume(const FatLayout& layout, bool withBpb = true);

  // FAT entry `cluster` in every copy, or in copy `copy` (from 0) alone.
  void SetFat(int cluster, unsigned value);
  void SetFatIn(int copy, int cluster, unsigned value);
  size_t SectorOffset(int64_t sector) const;
  size_t ClusterOffset(int cluster) const;
  // The byte offset of slot `index` of the root, or of the folder whose
  // chain starts at `cluster` (its clusters consecutive).
  size_t RootSlot(int index) const;
  size_t FolderSlot(int cluster, int index) const;
  // Writes a 32-byte entry at `offset`; `name11` is 11 bytes, space-padded.
  void PutEntry(size_t offset, const std::string& name11, uint8_t attributes, uint16_t time,
                uint16_t date, uint16_t firstCluster, uint32_t size);
  // A file whose data fills consecutive clusters from `firstCluster`, its
  // entry at `entryOffset`; returns the cluster after the last one used.
  int AddFile(size_t entryOffset, const std::string& name11, uint16_t time, uint16_t date,
              int firstCluster, const Bytes& data, uint8_t attributes = 0x20);
  // A folder of `clusters` consecutive clusters from `firstCluster`, with
  // its "." and ".." entries; returns the cluster after it.
  int AddFolder(size_t entryOffset, const std::string& name11, uint16_t time, uint16_t date,
                int firstCluster, int parentCluster, int clusters = 1);

  FatLayout layout;
  Bytes bytes;
};

// A PC-98 2HD volume for tests: the label SAMPLE DISK, README.TXT (2,500
// bytes in clusters 2-4), the folder GAMES (cluster 5) holding LIST.TXT (700
// bytes in cluster 6), and the empty EMPTY.DAT, all dated 1990-03-04
// 12:34:56. Logical sector 1 is the first FAT's, 5-10 the root's, and
// cluster k is sector k + 9.
struct Pc98Sample {
  explicit Pc98Sample(bool withBpb = true);
  Disk MakeDisk() const;
  FatTestVolume volume;
  Bytes readme;
  Bytes list;
};

// The D88 disk of a raw volume: the tracks of `layout`, each sector a
// record of N = log2(bytesPerSector / 128).
Disk FatDisk(const Bytes& volume, const FatLayout& layout);
// The record of logical sector `sector` in `disk`, made by FatDisk.
Record& SectorRecord(Disk& disk, const FatLayout& layout, int64_t sector);

#endif  // TESTING_FAT_IMAGE_H_
