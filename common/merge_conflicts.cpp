#include "common/merge_conflicts.h"

#include <cstdio>

#include "common/read_runs.h"

namespace {

// Whether `run`, read to its end, reads sector C`c` H`h` R`r` N`n` of
// `track`: ReadSectors steps R from firstSector to lastSector, then on to
// the next track.
bool RunReads(const ReadRun& run, int track, int c, int h, int r, int n) {
  if (n != run.sizeCode || c != track / 2 || h != track % 2 || r < run.firstSector ||
      r > run.lastSector) {
    return false;
  }
  const int perTrack = run.lastSector - run.firstSector + 1;
  const int sectorBytes = 128 << run.sizeCode;
  const int count = (run.length + sectorBytes - 1) / sectorBytes;
  const int index =
      (track - run.track) * perTrack + (r - run.firstSector) - (run.firstR - run.firstSector);
  return index >= 0 && index < count;
}

bool MayBeRead(int track, int c, int h, int r, int n) {
  for (const ReadRun& run : kReadRuns.run) {
    if (RunReads(run, track, c, h, r, n)) {
      return true;
    }
  }
  return false;
}

constexpr int SectorsRead() {
  int sectors = 0;
  for (const ReadRun& run : kReadRuns.run) {
    const int sectorBytes = 128 << run.sizeCode;
    sectors += (run.length + sectorBytes - 1) / sectorBytes;
  }
  return sectors;
}
static_assert(SectorsRead() <= kMaxMergeConflicts, "every sector d88cut reads can be noted");

bool SameSector(const MergeConflict& conflict, const HealthSector& sector) {
  return conflict.track == sector.track && conflict.c == sector.c && conflict.h == sector.h &&
         conflict.r == sector.r && conflict.n == sector.n;
}

}  // namespace

void NoteMergeConflicts(MergeConflicts* conflicts, const MergedSector& sector) {
  if (!sector.conflict || sector.disk != 0) {
    return;
  }
  for (int r = sector.r; r <= sector.rLast; ++r) {
    if (conflicts->count < kMaxMergeConflicts &&
        MayBeRead(sector.track, sector.c, sector.h, r, sector.n)) {
      conflicts->conflict[conflicts->count++] = MergeConflict{
          sector.track, sector.c, sector.h, static_cast<uint8_t>(r), sector.n, sector.from + 1};
    }
  }
}

bool RestsOnConflict(const DiskHealth& health, int output, const MergeConflict& conflict) {
  for (int i = 0; i < health.sectors; ++i) {
    const HealthSector& sector = health.sector[i];
    if (sector.output == output && sector.at >= 0 && SameSector(conflict, sector)) {
      return true;
    }
  }
  return false;
}

int ConflictsOfOutput(const DiskHealth& health, const MergeConflicts& conflicts, int output,
                      MergeConflict* found, int capacity) {
  int count = 0;
  for (int k = 0; k < conflicts.count; ++k) {
    if (RestsOnConflict(health, output, conflicts.conflict[k])) {
      if (count < capacity) {
        found[count] = conflicts.conflict[k];
      }
      ++count;
    }
  }
  return count;
}

void DescribeOutputConflicts(const DiskHealth& health, const MergeConflicts& conflicts, int output,
                             char* text, int capacity) {
  if (capacity <= 0) {
    return;
  }
  text[0] = '\0';
  MergeConflict found[kConflictsNamed];
  const int count = ConflictsOfOutput(health, conflicts, output, found, kConflictsNamed);
  const size_t room = static_cast<size_t>(capacity);
  size_t used = 0;
  for (int i = 0; i < count && i < kConflictsNamed && used < room; ++i) {
    const MergeConflict& conflict = found[i];
    const int length = snprintf(text + used, room - used,
                                "; C%d H%d R%d N%d had differing good copies (dump %d's kept)",
                                conflict.c, conflict.h, conflict.r, conflict.n, conflict.kept);
    used += length > 0 ? static_cast<size_t>(length) : 0;
  }
  if (count > kConflictsNamed && used < room) {
    const int more = count - kConflictsNamed;
    snprintf(text + used, room - used, "; and %d more %s had differing good copies", more,
             more == 1 ? "sector" : "sectors");
  }
}
