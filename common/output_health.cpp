#include "common/output_health.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/health_details.h"
#include "common/read_runs.h"
#include "common/volume_decoding.h"
#include "platform/platform.h"
#include "platform/posix_names.h"

namespace {

// Which read put a byte of the work buffer there: only bytes read by the
// output's own run were read for it.
enum Run : uint16_t { kRunNone, kRunSignature, kRunMain, kRunDemo, kRunVolume };

// What one run left in its buffer: from `base`, `painted` bytes, step by
// step of `stepBytes`, each step's bytes from the record at index
// stepSector[step] - 1 of DiskHealth::sector (0: beyond the table's room).
// Steps past `painted`, which the run needed and did not read, name their
// sectors the same way.
// In the work buffer, a later run overwrites what an earlier one left where
// they overlap; a byte no run reached holds the zeros of start-up. The
// allocation table and the root directory each have a buffer and a run of
// their own.
constexpr int MostStepsOfARun() {
  int most = 0;
  for (const ReadRun& read : kReadRuns.run) {
    const int size = 128 << read.sizeCode;
    most = std::max(most, (read.length + size - 1) / size);
  }
  return most;
}
constexpr int kMaxRunSteps = MostStepsOfARun();
static_assert(kMaxHealthSectors < 0x10000, "sector indices fit a step");
struct Painting {
  Run run;
  int base;
  int stepBytes;
  int painted;
  uint16_t stepSector[kMaxRunSteps];
};
// One for each run into the work buffer, at most.
constexpr int kMaxPaintings = kReadRunCount;
Painting paintings[kMaxPaintings];
int paintingCount;
Painting fatPainting;
Painting rootPainting;

// Where byte `at` of the work buffer came from: the run that last wrote it
// (kRunNone: none did) and its record's index (-1: none known), and the end
// of the bytes from `at` on that share both.
struct Origin {
  int run;
  int sector;
  int end;
};

Origin OriginAt(int at) {
  int owner = paintingCount - 1;
  while (owner >= 0 &&
         (at < paintings[owner].base || at >= paintings[owner].base + paintings[owner].painted)) {
    --owner;
  }
  Origin origin = {kRunNone, -1, kVolumeImageBytes};
  // A later run that starts further on takes over there.
  for (int later = owner + 1; later < paintingCount; ++later) {
    if (paintings[later].base > at) {
      origin.end = std::min(origin.end, paintings[later].base);
    }
  }
  if (owner >= 0) {
    const Painting& painting = paintings[owner];
    const int step = (at - painting.base) / painting.stepBytes;
    origin.run = painting.run;
    origin.sector = painting.stepSector[step] - 1;
    origin.end = std::min({origin.end, painting.base + (step + 1) * painting.stepBytes,
                           painting.base + painting.painted});
  }
  return origin;
}

// One run read as d88cut makes it (read_runs.h): from R`firstR` of `track`
// (C = track / 2, H = track % 2), `length` bytes of sectors of size code
// `n`, into the work buffer at `base` (or into a buffer of its own),
// `perTrack` sectors a track.
struct RunPlan {
  Run run;
  SectorRole role;
  int track, firstR, n, perTrack;
  int base;
  int length;
  // Filled by the replay: the step at which the run stopped, and why
  // (kMissing or kShort); -1 when it read every step. The run's painting of
  // the work buffer, or null.
  int stopStep;
  SectorState stopState;
  const Painting* painting;
};

HealthFindings findings[kMaxHealthOutputs];
// The output that first took each cluster; -1 for none.
int clusterOwner[kLastCluster + 1];

// The work buffer as the run fills it, read again: the bytes each output
// is written from.
uint8_t workRead[kVolumeImageBytes];
constexpr bool WorkRunsFitTheBuffer() {
  for (const ReadRun& read : kReadRuns.run) {
    if (read.buffer == RunBuffer::kWork &&
        (read.offset < 0 || read.length < 0 || read.offset > kVolumeImageBytes - read.length)) {
      return false;
    }
  }
  return true;
}
static_assert(WorkRunsFitTheBuffer(), "every run into the work buffer lands inside it");

uint8_t fatBytesRead[kFatBytes];
uint8_t rootRead[kRootDirectoryBytes];
uint16_t table[kClusterTableEntries];

// Adds `item`, extending the last item when it continues it, and skipping
// it when an item already holds it.
void AddItem(HealthItemList& list, const HealthItem& item) {
  for (int i = 0; i < list.count; ++i) {
    const HealthItem& held = list.item[i];
    if (held.track == item.track && held.what == item.what && item.first >= held.first &&
        item.last <= held.last) {
      return;
    }
  }
  if (list.count > 0) {
    HealthItem& last = list.item[list.count - 1];
    if (last.track == item.track && last.what == item.what && item.first == last.last + 1) {
      last.last = item.last;
      return;
    }
  }
  if (list.count == kMaxHealthItems) {
    HealthItem& last = list.lastMore;
    if (list.more > 0 && last.track == item.track && last.what == item.what &&
        item.first >= last.first && item.first <= last.last + 1) {
      last.last = std::max(last.last, item.last);
      return;
    }
    ++list.more;
    last = item;
    return;
  }
  list.item[list.count++] = item;
}

// An index of health->sector[] by where each sector is (its record's file
// offset, or for a missing sector its address), so that a disk's sectors are
// found in constant time: open addressing, each slot 0 or an index + 1.
constexpr int kSectorSlots = 4 * kMaxHealthSectors;
uint16_t sectorSlot[kSectorSlots];

uint64_t SectorKey(int track, int c, int h, int r, int n, bool found, int64_t at) {
  if (found) {
    return static_cast<uint64_t>(at);
  }
  return 1ull << 63 | static_cast<uint64_t>(track) << 32 | static_cast<uint64_t>(c) << 24 |
         static_cast<uint64_t>(h) << 16 | static_cast<uint64_t>(r) << 8 | static_cast<uint64_t>(n);
}

uint64_t KeyOf(const HealthSector& sector) {
  return SectorKey(sector.track, sector.c, sector.h, sector.r, sector.n, sector.at >= 0, sector.at);
}

// The index of the sector at this address in health->sector, added when
// new; -1 when the table is full. A sector that a run reaches (`reached`)
// takes its record's state, or kMissing; one only needed stays kUnread
// until a run reaches it.
int FindOrAddSector(DiskHealth* health, int track, int c, int h, int r, int n, bool found,
                    const uint8_t* header, int64_t at, bool reached) {
  const SectorState state =
      !reached ? SectorState::kUnread : (found ? StateOfRecord(header) : SectorState::kMissing);
  const uint64_t key = SectorKey(track, c, h, r, n, found, at);
  uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 52) % kSectorSlots;
  while (sectorSlot[slot] != 0) {
    HealthSector& sector = health->sector[sectorSlot[slot] - 1];
    if (KeyOf(sector) == key) {
      if (sector.state == SectorState::kUnread) {
        sector.state = state;
      }
      return sectorSlot[slot] - 1;
    }
    slot = (slot + 1) % kSectorSlots;
  }
  if (health->sectors == kMaxHealthSectors) {
    return -1;
  }
  sectorSlot[slot] = static_cast<uint16_t>(health->sectors + 1);
  HealthSector& sector = health->sector[health->sectors];
  sector.track = track;
  sector.c = static_cast<uint8_t>(c);
  sector.h = static_cast<uint8_t>(h);
  sector.r = static_cast<uint8_t>(r);
  sector.n = static_cast<uint8_t>(n);
  sector.role = SectorRole::kUnused;
  sector.state = state;
  sector.status = found ? header[kRecordStatus] : 0;
  sector.deleted = found ? header[kRecordDeleted] : 0;
  sector.at = found ? at : -1;
  sector.output = -1;
  return health->sectors++;
}

// Reads as ReadSectors does, step by step, into `data`, noting each sector
// in `health` with the plan's role and, in `painting` when not null, each
// byte's origin. Returns the bytes of the complete steps, as ReadSectors
// does.
int ReplayRun(D88Image& image, DiskHealth* health, RunPlan& plan, uint8_t* data,
              Painting* painting) {
  const int size = 128 << plan.n;
  int track = plan.track;
  int c = track / 2;
  int h = track % 2;
  int r = plan.firstR;
  int total = 0;
  plan.stopStep = -1;
  plan.painting = painting;
  if (painting != nullptr) {
    painting->run = plan.run;
    painting->base = plan.base;
    painting->stepBytes = size;
    painting->painted = 0;
  }
  // After a step that stops the run, the steps it never reaches: each of
  // their sectors is noted as needed, and nothing is read.
  bool reading = true;
  for (int step = 0, done = 0; done < plan.length; ++step) {
    const int chunk = std::min(size, plan.length - done);
    const int got = reading ? image.ReadSector(track, c, h, r, plan.n, data + total, chunk) : 0;
    uint8_t header[kRecordHeaderSize];
    int64_t at = -1;
    const bool found = image.FindSector(track, c, h, r, plan.n, header, &at);
    const int index = FindOrAddSector(health, track, c, h, r, plan.n, found, header, at, reading);
    if (index >= 0) {
      HealthSector& sector = health->sector[index];
      if (sector.role == SectorRole::kUnused) {
        sector.role = plan.role;
      }
      if (reading && found && got < chunk) {
        sector.state = SectorState::kShort;  // cut short by the end of the image
      }
    }
    if (painting != nullptr && step < kMaxRunSteps) {
      painting->stepSector[step] = static_cast<uint16_t>(index + 1);
      if (reading && got > 0) {
        painting->painted = total + got;
      }
    }
    if (reading && got < chunk) {
      plan.stopStep = step;
      plan.stopState = found ? SectorState::kShort : SectorState::kMissing;
      reading = false;
    }
    if (reading) {
      total += chunk;
    }
    done += chunk;
    image.StepRun(&track, &c, &h, &r);
  }
  return total;
}

// The plan of each run of the table, in its order; those of the allocation
// table and the root directory.
RunPlan plans[kReadRunCount];
const RunPlan* fatPlan;
const RunPlan* rootPlan;

// A painting for the next run into the work buffer; null once there is no
// room.
Painting* NextWorkPainting() {
  return paintingCount < kMaxPaintings ? &paintings[paintingCount++] : nullptr;
}

RunPlan PlanOf(const ReadRun& read) {
  Run run = kRunVolume;
  SectorRole role = SectorRole::kUnused;  // a volume sector is a file's once a file takes it
  switch (read.purpose) {
    case RunPurpose::kSignature:
      run = kRunSignature;
      role = SectorRole::kSignature;
      break;
    case RunPurpose::kMain:
      run = kRunMain;
      role = SectorRole::kMain;
      break;
    case RunPurpose::kDemo:
      run = kRunDemo;
      role = SectorRole::kDemo;
      break;
    case RunPurpose::kFat:
      run = kRunNone;
      role = SectorRole::kFat;
      break;
    case RunPurpose::kRootDirectory:
      run = kRunNone;
      role = SectorRole::kDirectory;
      break;
    case RunPurpose::kVolumeTracks:
      break;
  }
  return RunPlan{run,
                 role,
                 read.track,
                 read.firstR,
                 read.sizeCode,
                 read.lastSector - read.firstSector + 1,
                 read.offset,
                 read.length,
                 -1,
                 SectorState::kOk,
                 nullptr};
}

// The volume's run that reads the work buffer's byte `offset` for a volume
// file, the last in the table whose reach holds it; nullptr when none does
// (the slots of tracks 3-8).
const RunPlan* VolumePlanAt(int offset) {
  const RunPlan* found = nullptr;
  for (int i = 0; i < kReadRunCount; ++i) {
    const ReadRun& read = kReadRuns.run[i];
    if (read.purpose == RunPurpose::kVolumeTracks && read.buffer == RunBuffer::kWork &&
        offset >= read.offset && offset < read.offset + read.length) {
      found = &plans[i];
    }
  }
  return found;
}

// Notes why byte `offset` of the work buffer, in `plan`'s reach, holds no
// byte read for output `index`; the sector that would have held it belongs
// to the output on the map.
void NoteUnread(DiskHealth* health, int index, const RunPlan& plan, int offset) {
  const int step = (offset - plan.base) / (128 << plan.n);
  const int track = plan.track + step / plan.perTrack;
  const int r = plan.firstR + step % plan.perTrack;
  // Steps before the one that stopped the run were read whole.
  const int why = step == plan.stopStep ? static_cast<int>(plan.stopState) : -1;
  AddItem(findings[index].unread, HealthItem{track, r, r, why});
  const int sector =
      plan.painting != nullptr && step < kMaxRunSteps ? plan.painting->stepSector[step] - 1 : -1;
  if (sector >= 0) {
    HealthSector& needed = health->sector[sector];
    if (needed.output < 0) {
      needed.output = index;
    }
    if (needed.role == SectorRole::kUnused) {
      needed.role = SectorRole::kFile;  // only a volume run leaves its role unused
    }
  }
}

// The end of the step of `plan` that holds byte `at` of the work buffer; for
// a volume file (`plan` null), of its sector.
int StepEnd(const RunPlan* plan, int at) {
  if (plan == nullptr) {
    return (at / kVolumeSectorBytes + 1) * kVolumeSectorBytes;
  }
  const int size = 128 << plan->n;
  return plan->base + ((at - plan->base) / size + 1) * size;
}

// Judges `length` bytes of the work buffer from `offset`, which output
// `index` takes from run `own` (`plan`; for a volume file nullptr, and the
// volume's runs give the run of each byte). The bytes are taken a piece at
// a time, each piece from one record and within one step of the output's run.
void JudgeBytes(DiskHealth* health, int index, Run own, int offset, int length,
                const RunPlan* plan) {
  OutputHealth& output = health->output[index];
  HealthFindings& found = findings[index];
  const int end = offset + length;
  for (int at = offset; at < end;) {
    const Origin origin = OriginAt(at);
    const int next = std::min({end, origin.end, StepEnd(plan, at)});
    if (origin.run == own && origin.sector >= 0) {
      HealthSector& sector = health->sector[origin.sector];
      if (sector.output < 0) {
        sector.output = index;
      }
      if (own == kRunVolume && sector.role == SectorRole::kUnused) {
        sector.role = SectorRole::kFile;
      }
      if (sector.status != 0 || sector.deleted != 0) {
        output.problems |= kBadSector;
        AddItem(found.bad,
                HealthItem{-1, origin.sector, origin.sector, origin.sector});  // never merged
      }
    } else if (origin.run != own) {
      output.problems |= kNotFromDisk;
      const RunPlan* reading = plan != nullptr ? plan : VolumePlanAt(at);
      if (reading == nullptr) {
        const int cluster = at / kClusterBytes - kClusterSlotBias;
        AddItem(found.rawSlots, HealthItem{-1, cluster, cluster, 0});
      } else {
        NoteUnread(health, index, *reading, at);
      }
    }
    // (A byte of its own run from a record beyond the table's room was read
    // for it; nothing more is known.)
    at = next;
  }
}

int AddOutput(DiskHealth* health, const char* name, int32_t size, int32_t recordedSize,
              bool volumeFile) {
  const int index = health->outputs++;
  OutputHealth& output = health->output[index];
  memset(&output, 0, sizeof output);
  snprintf(output.name, sizeof output.name, "%s", name);
  output.size = size;
  output.recordedSize = recordedSize;
  output.volumeFile = volumeFile;
  findings[index] = HealthFindings{};
  return index;
}

// An output's checksums, taken a piece at a time as d88cut writes it.
struct OutputSums {
  OutputSums() { StartSha1(&sha); }
  uint32_t crc = 0;
  Sha1 sha;
};

// Whether this judging takes the outputs' checksums.
bool takeSums = true;

void AddToSums(OutputSums& sums, const uint8_t* bytes, int length) {
  if (!takeSums) {
    return;
  }
  sums.crc = UpdateCrc32(sums.crc, bytes, static_cast<size_t>(length));
  AddToSha1(&sums.sha, bytes, static_cast<size_t>(length));
}

void FinishSums(OutputSums& sums, OutputHealth& output) {
  if (!takeSums) {
    return;
  }
  output.crc32 = sums.crc;
  FinishSha1(&sums.sha, output.sha1);
}

// Cuts a raw area as CutArea does; an area whose first sector is missing
// is no output.
void JudgeRawArea(D88Image& image, DiskHealth* health, const ReadRun& read, RunPlan& plan) {
  if (ReplayRun(image, health, plan, workRead + plan.base, NextWorkPainting()) == 0) {
    return;
  }
  const int index = AddOutput(health, read.output, read.length, read.length, false);
  JudgeBytes(health, index, plan.run, plan.base, plan.length, &plan);
  OutputSums sums;
  AddToSums(sums, workRead + plan.base, plan.length);
  FinishSums(sums, health->output[index]);
}

// Whether bytes `from`-`to` of the buffer that `plan` alone fills (the
// allocation table's or the root directory's) can be trusted: each read
// from a record of no error status and no deleted-data mark. Each record
// that breaks it goes in `list` as an item of `first`-`last`, with the
// SectorState why: kBad for a record read, else why the run did not read
// it.
bool TrustedBytes(const DiskHealth& health, const RunPlan* plan, int from, int to,
                  HealthItemList& list, int first, int last) {
  const Painting* painting = plan != nullptr ? plan->painting : nullptr;
  if (painting == nullptr) {
    return true;
  }
  bool trusted = true;
  for (int at = from; at <= to; ++at) {
    const int step = (at - painting->base) / painting->stepBytes;
    const int sector = step < kMaxRunSteps ? painting->stepSector[step] - 1 : -1;
    if (sector < 0) {
      continue;  // beyond the table's room: nothing more is known
    }
    SectorState why = SectorState::kBad;
    if (at - painting->base >= painting->painted) {
      why = step == plan->stopStep ? plan->stopState : SectorState::kUnread;
    } else if (health.sector[sector].status == 0 && health.sector[sector].deleted == 0) {
      continue;
    }
    AddItem(list, HealthItem{sector, first, last, static_cast<int>(why)});
    trusted = false;
  }
  return trusted;
}

// Whether the allocation table's entry of `cluster`, which the chain
// followed, can be trusted; noted in the output's findings when not.
void JudgeFatEntry(DiskHealth* health, int index, int cluster) {
  const int at = cluster + cluster / 2;  // 12 bits: the entry's two bytes
  if (!TrustedBytes(*health, fatPlan, at, at + 1, findings[index].fat, cluster, cluster)) {
    health->output[index].problems |= kBadFat;
  }
}

// Judges the volume file of the directory entry at `entryIndex` of the root
// directory (`entry`, decoded), from the entry through its chain to its
// bytes.
void JudgeVolumeFile(DiskHealth* health, const char* name, int entryIndex,
                     const DirectoryEntry& entry) {
  const int index = AddOutput(health, name, 0, entry.size, true);
  OutputHealth& output = health->output[index];
  HealthFindings& found = findings[index];
  const int entryAt = entryIndex * kDirectoryEntryBytes;
  if (!TrustedBytes(*health, rootPlan, entryAt, entryAt + kDirectoryEntryBytes - 1, found.entry,
                    entryIndex, entryIndex)) {
    output.problems |= kBadEntry;
  }
  ClusterChain chain(table, entry.firstCluster, entry.size);
  int cluster = 0;
  int length = 0;
  int last = -1;
  OutputSums sums;
  while (chain.Next(&cluster, &length)) {
    if (last >= 0) {
      JudgeFatEntry(health, index, last);  // followed to reach this cluster
    }
    last = cluster;
    output.size += length;
    const int at = (cluster + kClusterSlotBias) * kClusterBytes;
    JudgeBytes(health, index, kRunVolume, at, length, nullptr);
    AddToSums(sums, workRead + at, length);
    const int owner = clusterOwner[cluster];
    if (owner < 0) {
      clusterOwner[cluster] = index;
    } else if (owner != index) {
      output.problems |= kCrossLinked;
      health->output[owner].problems |= kCrossLinked;
      AddItem(found.crossLinks, HealthItem{-1, cluster, cluster, owner});
      AddItem(findings[owner].crossLinks, HealthItem{-1, cluster, cluster, index});
    }
  }
  // The last cluster's entry was followed too when the chain went on from
  // it, or stopped there, before the size was taken.
  if (last >= 0 && chain.End() != ChainEnd::kSizeReached) {
    JudgeFatEntry(health, index, last);
  }
  FinishSums(sums, output);
  found.chainEnd = chain.End();
  found.chainCluster = chain.End() == ChainEnd::kEndMark ? last : chain.Cluster();
  if (chain.End() != ChainEnd::kSizeReached) {
    output.problems |= kShort;
  }
}

// The run's reads, in its order: the signature, the raw areas (each judged
// as it is cut), then the volume load; then the allocation table decoded.
void ReplayReads(D88Image& image, DiskHealth* health) {
  paintingCount = 0;
  fatPlan = nullptr;
  rootPlan = nullptr;
  memset(workRead, 0, sizeof workRead);
  memset(fatBytesRead, 0, sizeof fatBytesRead);
  memset(rootRead, 0, sizeof rootRead);
  for (int i = 0; i < kReadRunCount; ++i) {
    const ReadRun& read = kReadRuns.run[i];
    RunPlan& plan = plans[i];
    plan = PlanOf(read);
    image.SetSectorRange(read.firstSector, read.lastSector);
    if (IsRawArea(read.purpose)) {
      JudgeRawArea(image, health, read, plan);
    } else if (read.buffer == RunBuffer::kFat) {
      ReplayRun(image, health, plan, fatBytesRead + read.offset, &fatPainting);
      fatPlan = &plan;
    } else if (read.buffer == RunBuffer::kRootDirectory) {
      ReplayRun(image, health, plan, rootRead + read.offset, &rootPainting);
      rootPlan = &plan;
    } else {
      ReplayRun(image, health, plan, workRead + plan.base, NextWorkPainting());
    }
  }
  DecodeClusterTable(fatBytesRead, table);
}

// The root directory's entries in WalkDirectory's order: each file d88cut
// writes is judged, each folder it lists noted.
void WalkRootDirectory(DiskHealth* health) {
  std::fill(clusterOwner, clusterOwner + kLastCluster + 1, -1);
  for (int index = 0; index < kRootEntries; ++index) {
    const uint8_t* entry = rootRead + index * kDirectoryEntryBytes;
    const EntryKind kind = ClassifyEntry(entry);
    if (kind == EntryKind::kPassedOver) {
      continue;
    }
    if (kind == EntryKind::kEndOfDirectory) {
      break;
    }
    char name[kFileNameBytes];
    BuildFileName(entry, name);
    const DirectoryEntry fields = DecodeEntry(entry);
    if (kind == EntryKind::kListedOnly) {
      if (fields.attributes & kAttributeDirectory) {
        snprintf(health->directoryNames[health->directories++], kFileNameBytes, "%s", name);
      }
      continue;
    }
    if (IsPosixFileName(name)) {  // written in an empty folder on Linux
      JudgeVolumeFile(health, name, index, fields);
    }
  }
}

}  // namespace

const char* HealthProblemName(int index) {
  static const char* const kNames[kHealthProblemKinds] = {
      "bad-entry", "bad-fat", "bad-sector", "cross-linked", "not-from-disk", "short"};
  return index >= 0 && index < kHealthProblemKinds ? kNames[index] : "";
}

const char* SectorRoleName(SectorRole role) {
  switch (role) {
    case SectorRole::kUnused:
      return "unused";
    case SectorRole::kSignature:
      return "signature";
    case SectorRole::kMain:
      return "main";
    case SectorRole::kDemo:
      return "demo";
    case SectorRole::kFat:
      return "fat";
    case SectorRole::kDirectory:
      return "directory";
    case SectorRole::kFile:
      return "file";
  }
  return "unused";
}

const char* SectorStateName(SectorState state) {
  switch (state) {
    case SectorState::kOk:
      return "ok";
    case SectorState::kShort:
      return "short";
    case SectorState::kBad:
      return "bad";
    case SectorState::kDeleted:
      return "deleted";
    case SectorState::kMissing:
      return "missing";
    case SectorState::kUnread:
      return "unread";
  }
  return "ok";
}

SectorState StateOfRecord(const uint8_t* header) {
  const int n = header[kRecordSizeCode];
  if (n <= kMaxRunSizeCode && ReadLE16(header + kRecordDataLength) < (128 << n)) {
    return SectorState::kShort;
  }
  if (header[kRecordStatus] != 0) {
    return SectorState::kBad;
  }
  if (header[kRecordDeleted] != 0) {
    return SectorState::kDeleted;
  }
  return SectorState::kOk;
}

void JudgeOutputs(D88Image& image, DiskHealth* health, bool checksums) {
  takeSums = checksums;
  health->outputs = 0;
  health->sectors = 0;
  memset(sectorSlot, 0, sizeof sectorSlot);
  health->directories = 0;
  // The signature sector is read into zeros, as d88cut's work buffer holds
  // at start-up.
  static uint8_t signature[kSignatureSectorBytes];
  memset(signature, 0, sizeof signature);
  health->recognition = RecogniseImage(image, signature);
  if (health->recognition.verdict != Verdict::kRecognised) {
    return;
  }
  ReplayReads(image, health);
  WalkRootDirectory(health);
  for (int index = 0; index < health->outputs; ++index) {
    OutputHealth& output = health->output[index];
    for (int later = index + 1; later < health->outputs && !output.replaced; ++later) {
      output.replaced = IsSameOutputFile(output.name, health->output[later].name);
    }
    DescribeFindings(*health, index, findings[index], output.details, sizeof output.details);
  }
}

int DamagedFiles(const DiskHealth& health, const bool* written, int* damaged) {
  int count = 0;
  for (int index = 0; index < health.outputs; ++index) {
    const OutputHealth& output = health.output[index];
    if (output.problems == 0 || (written != nullptr && !written[index])) {
      continue;
    }
    bool replaced = false;
    for (int later = index + 1; later < health.outputs && !replaced; ++later) {
      replaced = (written == nullptr || written[later]) &&
                 IsSameOutputFile(output.name, health.output[later].name);
    }
    if (!replaced) {
      damaged[count++] = index;
    }
  }
  return count;
}
