#include "common/fat_volume.h"

#include <cstring>

#include "common/recognition.h"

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
         health.damagedFatEntry;
}

int DescribeDamage(const FatHealth&, char (*)[kDamageTextBytes], int) {
  return 0;
}

bool FormatDosTime(DosDateTime, char, char out[20]) {
  strcpy(out, "-");
  return false;
}

FatVolume::FatVolume()
    : image(nullptr),
      diskEnd(0),
      upperEntries(false),
      geometry(),
      unknownMedia(0),
      label(),
      labelLength(0),
      freeBytes(0),
      rootHealth(),
      copyAt(),
      fat(),
      fatSectorBad(),
      folderOf(),
      foldersTaken(0),
      chainMark(),
      chainSerial(0),
      sector(),
      stack() {}

VolumeOpening FatVolume::Open(D88Image* opened, int64_t) {
  image = opened;
  return VolumeOpening::kNoBootSector;
}

bool FatVolume::Walk(const FatVisitor&) {
  return true;
}

bool FatVolume::ReadFile(const FatEntry& entry, const FatSink&, FatHealth* health) {
  *health = entry.health;
  return true;
}

CopyState FatVolume::ReadLogicalSector(int64_t, uint8_t*) {
  return CopyState::kMissing;
}

SectorRun FatVolume::PlaceOf(int64_t) const {
  return SectorRun{};
}

unsigned FatVolume::FatEntryOf(int, bool* damaged) const {
  *damaged = false;
  return 0;
}
