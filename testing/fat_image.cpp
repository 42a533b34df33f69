#include "testing/fat_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "testing/test_disk.h"

namespace {

void PutLE16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(Bytes& bytes, size_t at, uint32_t value) {
  PutLE16(bytes, at, value & 0xFFFF);
  PutLE16(bytes, at + 2, value >> 16);
}

int SizeCode(int bytesPerSector) {
  int n = 0;
  while ((128 << n) < bytesPerSector) {
    ++n;
  }
  return n;
}

}  // namespace

FatLayout Pc98Layout() {
  return FatLayout{};
}

FatTestVolume::FatTestVolume(const FatLayout& layout, bool withBpb)
    : layout(layout), bytes(static_cast<size_t>(layout.Sectors() * layout.bytesPerSector), 0) {
  if (withBpb) {
    bytes[0] = 0xEB;
    bytes[1] = 0x3C;
    bytes[2] = 0x90;
    memcpy(&bytes[3], "TESTFAT ", 8);
    PutLE16(bytes, 11, static_cast<uint32_t>(layout.bytesPerSector));
    bytes[13] = static_cast<uint8_t>(layout.sectorsPerCluster);
    PutLE16(bytes, 14, static_cast<uint32_t>(layout.reserved));
    bytes[16] = static_cast<uint8_t>(layout.fats);
    PutLE16(bytes, 17, static_cast<uint32_t>(layout.rootEntries));
    if (layout.Sectors() < 65536) {
      PutLE16(bytes, 19, static_cast<uint32_t>(layout.Sectors()));
    } else {
      PutLE32(bytes, 32, static_cast<uint32_t>(layout.Sectors()));
    }
    bytes[21] = layout.media;
    PutLE16(bytes, 22, static_cast<uint32_t>(layout.sectorsPerFat));
    PutLE16(bytes, 24, static_cast<uint32_t>(layout.sectorsPerTrack));
    PutLE16(bytes, 26, static_cast<uint32_t>(layout.heads));
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
  }
  const unsigned all = layout.FatBits() == 12 ? 0xFFF : 0xFFFF;
  SetFat(0, (all & ~0xFFu) | layout.media);
  SetFat(1, all);
}

void FatTestVolume::SetFatIn(int copy, int cluster, unsigned value) {
  const size_t fat = SectorOffset(layout.reserved + int64_t{copy} * layout.sectorsPerFat);
  if (layout.FatBits() == 16) {
    PutLE16(bytes, fat + static_cast<size_t>(cluster) * 2, value);
    return;
  }
  uint8_t* at = &bytes[fat + static_cast<size_t>(cluster) * 3 / 2];
  if (cluster % 2 == 0) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>((at[1] & 0xF0) | ((value >> 8) & 0x0F));
  } else {
    at[0] = static_cast<uint8_t>((at[0] & 0x0F) | ((value & 0x0F) << 4));
    at[1] = static_cast<uint8_t>(value >> 4);
  }
}

void FatTestVolume::SetFat(int cluster, unsigned value) {
  for (int copy = 0; copy < layout.fats; ++copy) {
    SetFatIn(copy, cluster, value);
  }
}

size_t FatTestVolume::SectorOffset(int64_t sector) const {
  return static_cast<size_t>(sector) * static_cast<size_t>(layout.bytesPerSector);
}

size_t FatTestVolume::ClusterOffset(int cluster) const {
  return SectorOffset(layout.DataSector() + int64_t{cluster - 2} * layout.sectorsPerCluster);
}

size_t FatTestVolume::RootSlot(int index) const {
  return SectorOffset(layout.RootSector()) + static_cast<size_t>(index) * 32;
}

size_t FatTestVolume::FolderSlot(int cluster, int index) const {
  return ClusterOffset(cluster) + static_cast<size_t>(index) * 32;
}

void FatTestVolume::PutEntry(size_t offset, const std::string& name11, uint8_t attributes,
                             uint16_t time, uint16_t date, uint16_t firstCluster, uint32_t size) {
  if (name11.size() != 11) {
    throw std::invalid_argument("a directory name is 11 bytes: " + name11);
  }
  memset(&bytes[offset], 0, 32);
  memcpy(&bytes[offset], name11.data(), 11);
  bytes[offset + 11] = attributes;
  PutLE16(bytes, offset + 22, time);
  PutLE16(bytes, offset + 24, date);
  PutLE16(bytes, offset + 26, firstCluster);
  PutLE32(bytes, offset + 28, size);
}

int FatTestVolume::AddFile(size_t entryOffset, const std::string& name11, uint16_t time,
                           uint16_t date, int firstCluster, const Bytes& data, uint8_t attributes) {
  const size_t clusterBytes = static_cast<size_t>(layout.ClusterBytes());
  const int clusters = static_cast<int>((data.size() + clusterBytes - 1) / clusterBytes);
  PutEntry(entryOffset, name11, attributes, time, date,
           static_cast<uint16_t>(clusters > 0 ? firstCluster : 0),
           static_cast<uint32_t>(data.size()));
  const unsigned end = layout.FatBits() == 12 ? 0xFFF : 0xFFFF;
  for (int i = 0; i < clusters; ++i) {
    const int cluster = firstCluster + i;
    SetFat(cluster, i + 1 < clusters ? static_cast<unsigned>(cluster + 1) : end);
    const size_t from = static_cast<size_t>(i) * clusterBytes;
    const size_t length = std::min(clusterBytes, data.size() - from);
    memcpy(&bytes[ClusterOffset(cluster)], &data[from], length);
  }
  return firstCluster + clusters;
}

int FatTestVolume::AddFolder(size_t entryOffset, const std::string& name11, uint16_t time,
                             uint16_t date, int firstCluster, int parentCluster, int clusters) {
  PutEntry(entryOffset, name11, 0x10, time, date, static_cast<uint16_t>(firstCluster), 0);
  const unsigned end = layout.FatBits() == 12 ? 0xFFF : 0xFFFF;
  for (int i = 0; i < clusters; ++i) {
    const int cluster = firstCluster + i;
    SetFat(cluster, i + 1 < clusters ? static_cast<unsigned>(cluster + 1) : end);
    memset(&bytes[ClusterOffset(cluster)], 0, static_cast<size_t>(layout.ClusterBytes()));
  }
  PutEntry(FolderSlot(firstCluster, 0), ".          ", 0x10, time, date,
           static_cast<uint16_t>(firstCluster), 0);
  PutEntry(FolderSlot(firstCluster, 1), "..         ", 0x10, time, date,
           static_cast<uint16_t>(parentCluster), 0);
  return firstCluster + clusters;
}

Pc98Sample::Pc98Sample(bool withBpb)
    : volume(Pc98Layout(), withBpb), readme(MixedBytes(2500, 1)), list(MixedBytes(700, 2)) {
  const uint16_t time = DosTime(12, 34, 56);
  const uint16_t date = DosDate(1990, 3, 4);
  volume.PutEntry(volume.RootSlot(0), "SAMPLE DISK", 0x08, time, date, 0, 0);
  volume.AddFile(volume.RootSlot(1), "README  TXT", time, date, 2, readme);
  volume.AddFolder(volume.RootSlot(2), "GAMES      ", time, date, 5, 0);
  volume.AddFile(volume.FolderSlot(5, 2), "LIST    TXT", time, date, 6, list);
  volume.AddFile(volume.RootSlot(3), "EMPTY   DAT", time, date, 0, Bytes());
}

Disk Pc98Sample::MakeDisk() const {
  return FatDisk(volume.bytes, volume.layout);
}

Disk FatDisk(const Bytes& volume, const FatLayout& layout) {
  Disk disk;
  disk.name = "FAT TEST";
  disk.mediaType = layout.bytesPerSector == 1024 || layout.sectorsPerTrack >= 15 ? 0x20 : 0x10;
  const int n = SizeCode(layout.bytesPerSector);
  const size_t sectorBytes = static_cast<size_t>(layout.bytesPerSector);
  for (int c = 0; c < layout.cylinders; ++c) {
    for (int h = 0; h < layout.heads; ++h) {
      Track& track = disk.tracks[c * layout.heads + h];
      for (int r = 1; r <= layout.sectorsPerTrack; ++r) {
        const size_t at =
            ((static_cast<size_t>(c) * static_cast<size_t>(layout.heads) + static_cast<size_t>(h)) *
                 static_cast<size_t>(layout.sectorsPerTrack) +
             static_cast<size_t>(r - 1)) *
            sectorBytes;
        Bytes data(sectorBytes, 0);
        if (at + sectorBytes <= volume.size()) {
          memcpy(data.data(), &volume[at], sectorBytes);
        }
        track.records.push_back(MakeRecord(c, h, r, n, data));
      }
    }
  }
  return disk;
}

Record& SectorRecord(Disk& disk, const FatLayout& layout, int64_t sector) {
  const int64_t perCylinder = int64_t{layout.sectorsPerTrack} * layout.heads;
  const int c = static_cast<int>(sector / perCylinder);
  const int h = static_cast<int>((sector / layout.sectorsPerTrack) % layout.heads);
  const int r = static_cast<int>(sector % layout.sectorsPerTrack);
  return disk.tracks.at(c * layout.heads + h).records.at(static_cast<size_t>(r));
}
