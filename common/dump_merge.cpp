#include "common/dump_merge.h"

#include <algorithm>
#include <cstring>

#include "common/track_copies.h"

namespace {

// The disk header bytes taken from the first dump as they are: everything
// before the size field.
constexpr int kKeptHeaderBytes = kDiskSizeOffset;

// One dump and its current disk.
struct Dump {
  D88Image* image;
  int64_t fileSize;
  bool takesPart;     // its disk of the current index is there and plausible
  int64_t diskEnd;    // file offset where its current disk ends
  bool upperEntries;  // whether entries 160-163 of its header can name tracks
  // How far its current disk's records run past the disk's end.
  int64_t pastSizeField;
};

// One dump's copy of a sector: the first record of its key in that dump's
// walk.
struct Copy {
  int dump;
  int64_t at;    // file offset of the record's header
  int32_t held;  // the data bytes of it that lie in the file
  bool good;
};

// A sector key of the track being merged, in the order the merged track
// first holds it.
struct Key {
  uint32_t id;  // C, H, R, N, a byte each
  Copy chosen;  // the first good copy in dump order, else the first copy
  uint32_t goodIn;
  bool conflict;
  int lastDump;  // the last dump whose walk held it, to tell shadowed records
};

// One record of the walk the merged track starts from.
struct BaseRecord {
  int64_t at;
  int32_t held;
  int key;
  bool firstOfKey;
};

// The merged track: the base walk's records, then the keys that walk lacks.
struct TrackPlan {
  int base;      // the dump whose walk it starts from; -1 when no dump has the track
  int baseKeys;  // the keys of the base walk; those after it are added
  int records;
};

Dump dumps[kMaxDumps];
int dumpCount;

Key keys[kMaxMergedRecords];
int keyCount;
BaseRecord baseRecords[kMaxMergedRecords];
int baseCount;

// Keys by id: open addressing over a table twice the most keys a track may
// have, so that a probe always ends. Only the slots in use are cleared.
constexpr uint32_t kSlots = 1u << 17;
int32_t slots[kSlots];
uint32_t usedSlots[kMaxMergedRecords];
bool slotsReady;

// A record read or written whole: its header and its data.
uint8_t recordBytes[kRecordHeaderSize + 0xFFFF];
// Two good copies' data, to compare.
uint8_t firstData[128 << kLargestGoodSizeCode];
uint8_t otherData[128 << kLargestGoodSizeCode];

uint32_t SlotOf(uint32_t id) {
  // A multiplicative hash: IDs differ mostly in their low bytes.
  return (id * 2654435761u) >> (32 - 17);
}

// The index of key `id`, or -1 if the track has none yet.
int FindKey(uint32_t id) {
  for (uint32_t slot = SlotOf(id);; slot = (slot + 1) & (kSlots - 1)) {
    const int32_t index = slots[slot];
    if (index < 0) {
      return -1;
    }
    if (keys[index].id == id) {
      return index;
    }
  }
}

// Adds key `id`, which the track does not have yet, and returns its index;
// -1 when the track has as many keys as a merged track may hold.
int AddKey(uint32_t id) {
  if (keyCount == kMaxMergedRecords) {
    return -1;
  }
  uint32_t slot = SlotOf(id);
  while (slots[slot] >= 0) {
    slot = (slot + 1) & (kSlots - 1);
  }
  slots[slot] = keyCount;
  usedSlots[keyCount] = slot;
  Key& key = keys[keyCount];
  key = Key{};
  key.id = id;
  key.chosen.dump = -1;
  key.lastDump = -1;
  return keyCount++;
}

void ForgetKeys() {
  if (!slotsReady) {
    std::fill(slots, slots + kSlots, -1);
    slotsReady = true;
  }
  for (int i = 0; i < keyCount; ++i) {
    slots[usedSlots[i]] = -1;
  }
  keyCount = 0;
  baseCount = 0;
}

uint32_t IdOf(const uint8_t* header) {
  return (static_cast<uint32_t>(header[kRecordCylinder]) << 24) |
         (static_cast<uint32_t>(header[kRecordHead]) << 16) |
         (static_cast<uint32_t>(header[kRecordSector]) << 8) | header[kRecordSizeCode];
}

// A track's walk in one dump: the records a sector read visits, each
// starting within the disk and the file, and read as far as the file holds
// it, as a sector read reads it.
struct Walk {
  Dump* dump;
  RecordWalk records;
  int64_t end;  // the disk's end or the file's, whichever comes first

  // The next record: its header, its file offset and the data bytes of it
  // that lie in the file. False once the walk has ended.
  bool Next(uint8_t* header, int64_t* at, int32_t* held) {
    if (records.ended || records.next + kRecordHeaderSize > end) {
      records.ended = true;
      return false;
    }
    if (!dump->image->NextRecord(&records, header, at)) {
      return false;
    }
    const int64_t dataAt = *at + kRecordHeaderSize;
    const int64_t length = ReadLE16(header + kRecordDataLength);
    *held = static_cast<int32_t>(std::max<int64_t>(0, std::min(length, dump->fileSize - dataAt)));
    dump->pastSizeField = std::max(dump->pastSizeField, dataAt + *held - dump->diskEnd);
    return true;
  }
};

// Whether the current disk of `dump` names `track`, and if so the start of
// its walk.
bool StartWalk(Dump& dump, int track, Walk* walk) {
  const D88Image& image = *dump.image;
  if (!NamesTrack(image, track, dump.upperEntries)) {
    return false;
  }
  walk->dump = &dump;
  walk->end = std::min(dump.diskEnd, dump.fileSize);
  return image.StartRecordWalk(track, &walk->records);
}

// How reading a dump went, and which dump the last read that did not go
// well was of.
enum class Read { kOk, kFailed, kShort };
int unreadDump;

// Reads `length` bytes of `copy`'s dump from `at`.
Read ReadExactly(const Copy& copy, int64_t at, uint8_t* out, int length) {
  D88Image& image = *dumps[copy.dump].image;
  const int got = image.ReadBytes(at, out, length);
  const Read read = image.ReadFailed() ? Read::kFailed : got == length ? Read::kOk : Read::kShort;
  if (read != Read::kOk) {
    unreadDump = copy.dump;
  }
  return read;
}

// Whether two good copies hold the same bytes.
Read SameData(const Copy& a, const Copy& b, bool* same) {
  *same = a.held == b.held;
  if (!*same) {
    return Read::kOk;
  }
  Read read = ReadExactly(a, a.at + kRecordHeaderSize, firstData, a.held);
  if (read == Read::kOk) {
    read = ReadExactly(b, b.at + kRecordHeaderSize, otherData, b.held);
  }
  *same = read == Read::kOk && memcmp(firstData, otherData, static_cast<size_t>(a.held)) == 0;
  return read;
}

MergeResult Ended(MergeEnd end, int dump, int disk, int track) {
  MergeResult result = {};
  result.end = end;
  result.dump = dump;
  result.disk = disk;
  result.track = track;
  return result;
}

// The end of a merge at a read that did not go well.
MergeResult ReadEnd(Read read, int disk, int track) {
  return Ended(read == Read::kFailed ? MergeEnd::kReadFailed : MergeEnd::kDumpChanged, unreadDump,
               disk, track);
}

// The end of a walk: a read that failed, or none.
MergeResult WalkEnd(int d, int disk, int track) {
  return Ended(dumps[d].image->ReadFailed() ? MergeEnd::kReadFailed : MergeEnd::kMerged, d, disk,
               track);
}

// The index of key `id` of the track, added when new; -1 when the track has
// as many keys as a merged track may hold.
int KeyOf(uint32_t id) {
  const int index = FindKey(id);
  return index >= 0 ? index : AddKey(id);
}

// Takes dump `d`'s copy of a sector, the first record of its key in the
// dump's walk, into what the merge knows of the key.
Read TakeCopy(Key& key, const Copy& copy) {
  Read read = Read::kOk;
  if (key.chosen.dump < 0 || (copy.good && !key.chosen.good)) {
    key.chosen = copy;
  } else if (copy.good && !key.conflict) {
    bool same = false;
    read = SameData(key.chosen, copy, &same);
    key.conflict = !same;
  }
  if (copy.good) {
    key.goodIn |= 1u << copy.dump;
  }
  return read;
}

// Takes the walk of `track` in dump `d` into the track's keys, and when it
// is the first walk that holds records, into the base records too. Sets
// `*holds` when the walk held a record.
MergeResult TakeWalk(int d, int disk, int track, bool isBase, bool* holds) {
  *holds = false;
  Walk walk;
  if (!StartWalk(dumps[d], track, &walk)) {
    return Ended(MergeEnd::kMerged, d, disk, track);
  }
  uint8_t header[kRecordHeaderSize];
  int64_t at = 0;
  int32_t held = 0;
  while (walk.Next(header, &at, &held)) {
    *holds = true;
    const int index = KeyOf(IdOf(header));
    if (index < 0) {
      return Ended(MergeEnd::kTooManyRecords, d, disk, track);
    }
    Key& key = keys[index];
    const bool first = key.lastDump != d;
    if (isBase) {
      if (baseCount == kMaxMergedRecords) {
        return Ended(MergeEnd::kTooManyRecords, d, disk, track);
      }
      baseRecords[baseCount++] = BaseRecord{at, held, index, first};
    }
    if (!first) {
      continue;  // shadowed: a sector read never finds it
    }
    key.lastDump = d;
    const Read read = TakeCopy(key, Copy{d, at, held, IsGoodCopy(header, held)});
    if (read != Read::kOk) {
      return ReadEnd(read, disk, track);
    }
  }
  return WalkEnd(d, disk, track);
}

// Takes the walks of `track` in every dump that takes part into the
// track's keys; the first walk that holds records is the plan's base.
MergeResult TakeWalks(int disk, int track, TrackPlan* plan) {
  *plan = TrackPlan{-1, 0, 0};
  for (int d = 0; d < dumpCount; ++d) {
    if (!dumps[d].takesPart) {
      continue;
    }
    bool holds = false;
    const MergeResult walked = TakeWalk(d, disk, track, plan->base < 0, &holds);
    if (walked.end != MergeEnd::kMerged) {
      return walked;
    }
    if (plan->base < 0) {
      if (holds) {
        plan->base = d;
        plan->baseKeys = keyCount;
      } else {
        baseCount = 0;
      }
    }
  }
  plan->records = plan->base < 0 ? 0 : baseCount + (keyCount - plan->baseKeys);
  return Ended(MergeEnd::kMerged, plan->base, disk, track);
}

// The copy the merged track holds as its record `i`: a base record's (its
// key's chosen copy for the first of its key, else the shadowed record as
// it is), then each added key's chosen copy.
Copy CopyOfRecord(const TrackPlan& plan, int i) {
  if (i >= baseCount) {
    return keys[plan.baseKeys + i - baseCount].chosen;
  }
  const BaseRecord& record = baseRecords[i];
  if (record.firstOfKey) {
    return keys[record.key].chosen;
  }
  return Copy{plan.base, record.at, record.held, false};
}

int64_t MergedTrackBytes(const TrackPlan& plan) {
  int64_t bytes = 0;
  for (int i = 0; i < plan.records; ++i) {
    bytes += kRecordHeaderSize + CopyOfRecord(plan, i).held;
  }
  return bytes;
}

MergedSector SectorOfKey(int disk, int track, const Key& key) {
  MergedSector sector = {};
  sector.disk = disk;
  sector.track = track;
  sector.c = static_cast<uint8_t>(key.id >> 24);
  sector.h = static_cast<uint8_t>(key.id >> 16);
  sector.r = static_cast<uint8_t>(key.id >> 8);
  sector.rLast = sector.r;
  sector.n = static_cast<uint8_t>(key.id);
  sector.from = key.chosen.dump;
  sector.recovered = key.chosen.good && key.chosen.dump != 0;
  sector.conflict = key.conflict;
  sector.unrecovered = !key.chosen.good;
  sector.goodIn = key.goodIn;
  return sector;
}

bool IsNamed(const MergedSector& sector) {
  return sector.recovered || sector.conflict || sector.unrecovered;
}

// Whether `next`, the key after `run` in the merged track, carries it on:
// the next R of the same C, H and N, of which the same is said.
bool CarriesOn(const MergedSector& run, const MergedSector& next) {
  return next.c == run.c && next.h == run.h && next.n == run.n && run.rLast != 0xFF &&
         next.r == run.rLast + 1 && next.recovered == run.recovered &&
         next.conflict == run.conflict && next.unrecovered == run.unrecovered &&
         (!run.recovered || next.from == run.from) && (!run.conflict || next.goodIn == run.goodIn);
}

// Counts the track's sectors and hands those the report names to the sink,
// a run of them at a time.
void ReportSectors(int disk, int track, MergedDisk* counts, const MergeSink& sink) {
  counts->sectors += keyCount;
  MergedSector run = {};
  bool open = false;
  for (int k = 0; k < keyCount; ++k) {
    const MergedSector sector = SectorOfKey(disk, track, keys[k]);
    if (open && IsNamed(sector) && CarriesOn(run, sector)) {
      run.rLast = sector.r;
    } else {
      if (open) {
        sink.sector(sink.context, run);
      }
      run = sector;
      open = IsNamed(sector);
    }
    counts->recovered += sector.recovered ? 1 : 0;
    counts->conflicts += sector.conflict ? 1 : 0;
    counts->unrecovered += sector.unrecovered ? 1 : 0;
  }
  if (open) {
    sink.sector(sink.context, run);
  }
}

// Writes one record of the merged track: the header of `source` with the
// track's count and the bytes it holds, then those bytes.
MergeResult WriteRecord(const Copy& source, int records, int64_t offset, const MergeSink& sink,
                        int disk, int track) {
  const int length = kRecordHeaderSize + source.held;
  const Read read = ReadExactly(source, source.at, recordBytes, length);
  if (read != Read::kOk) {
    return ReadEnd(read, disk, track);
  }
  recordBytes[kRecordCount] = static_cast<uint8_t>(records & 0xFF);
  recordBytes[kRecordCount + 1] = static_cast<uint8_t>(records >> 8);
  recordBytes[kRecordDataLength] = static_cast<uint8_t>(source.held & 0xFF);
  recordBytes[kRecordDataLength + 1] = static_cast<uint8_t>(source.held >> 8);
  if (!sink.write(sink.context, offset, recordBytes, static_cast<size_t>(length))) {
    return Ended(MergeEnd::kWriteFailed, source.dump, disk, track);
  }
  return Ended(MergeEnd::kMerged, source.dump, disk, track);
}

// Writes the planned track's records from `offset` of the merged image.
MergeResult WriteTrack(const TrackPlan& plan, int disk, int track, int64_t offset,
                       const MergeSink& sink) {
  for (int i = 0; i < plan.records; ++i) {
    const Copy copy = CopyOfRecord(plan, i);
    const MergeResult written = WriteRecord(copy, plan.records, offset, sink, disk, track);
    if (written.end != MergeEnd::kMerged) {
      return written;
    }
    if (sink.record != nullptr) {
      sink.record(sink.context, disk, track, copy.dump);
    }
    offset += kRecordHeaderSize + copy.held;
  }
  return Ended(MergeEnd::kMerged, plan.base, disk, track);
}

// Merges `track` of disk `disk`, which starts at `diskStart` and has
// `*diskBytes` bytes so far, and writes it after them. `*trackOffset` gets
// its offset from the disk's start, 0 when no dump has the track.
MergeResult MergeTrack(int disk, int track, int64_t diskStart, int64_t* diskBytes,
                       int32_t* trackOffset, MergedDisk* counts, const MergeSink& sink) {
  ForgetKeys();
  *trackOffset = 0;
  TrackPlan plan;
  const MergeResult walked = TakeWalks(disk, track, &plan);
  if (walked.end != MergeEnd::kMerged || plan.base < 0) {
    return walked;
  }
  if (plan.records > kMaxMergedRecords) {
    return Ended(MergeEnd::kTooManyRecords, plan.base, disk, track);
  }
  const int64_t trackBytes = MergedTrackBytes(plan);
  if (diskStart + *diskBytes + trackBytes > kMaxMergedImageBytes) {
    return Ended(MergeEnd::kTooLarge, plan.base, disk, track);
  }
  ReportSectors(disk, track, counts, sink);
  *trackOffset = static_cast<int32_t>(*diskBytes);
  const MergeResult written = WriteTrack(plan, disk, track, diskStart + *diskBytes, sink);
  if (written.end == MergeEnd::kMerged) {
    *diskBytes += trackBytes;
  }
  return written;
}

void PutLE32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

// Makes disk `disk` of every dump current, and notes which take part.
// False when a read fails (`*failed` is then the dump) or the first dump's
// disk is not there or not plausible (`*notMerged` then says why, when the
// first dump has it).
bool SelectDisks(int disk, int* failed, DiskNotMerged* notMerged) {
  *failed = -1;
  for (int d = 0; d < dumpCount; ++d) {
    Dump& dump = dumps[d];
    D88Image& image = *dump.image;
    uint32_t value = 0;
    const bool there = disk < image.DiskCount() && image.SelectDisk(disk);
    const HeaderFault fault = there ? CheckDiskHeader(image, &value) : HeaderFault::kNone;
    dump.takesPart = there && fault == HeaderFault::kNone;
    if (image.ReadFailed()) {
      *failed = d;
      return false;
    }
    if (d == 0 && !dump.takesPart) {
      if (there) {
        *notMerged = DiskNotMerged{disk, fault, value, image.DiskCount() - disk - 1};
      }
      return false;
    }
    dump.diskEnd = static_cast<int64_t>(image.DiskBase()) + image.DiskSize();
    dump.upperEntries = HasUpperEntries(image);
    dump.pastSizeField = 0;
  }
  return true;
}

// Counts the sectors of `track` of the first dump's current disk into
// `*sectors`, and for each other dump that takes part, how many of them it
// has in its own walk of the track into `shared`.
MergeResult CountSharedSectors(int disk, int track, int64_t* sectors, int64_t* shared) {
  ForgetKeys();
  for (int d = 0; d < dumpCount; ++d) {
    Walk walk;
    if (!dumps[d].takesPart || !StartWalk(dumps[d], track, &walk)) {
      continue;
    }
    uint8_t header[kRecordHeaderSize];
    int64_t at = 0;
    int32_t held = 0;
    while (walk.Next(header, &at, &held)) {
      const uint32_t id = IdOf(header);
      const int index = d == 0 ? KeyOf(id) : FindKey(id);
      if (d == 0 && index < 0) {
        return Ended(MergeEnd::kTooManyRecords, d, disk, track);
      }
      if (index >= 0 && keys[index].lastDump != d) {
        keys[index].lastDump = d;
        ++shared[d];
      }
    }
    const MergeResult walked = WalkEnd(d, disk, track);
    if (walked.end != MergeEnd::kMerged) {
      return walked;
    }
  }
  *sectors += shared[0];
  shared[0] = 0;
  return Ended(MergeEnd::kMerged, 0, disk, track);
}

// Whether each other dump's current disk that takes part is a dump of the
// same disk as the first dump's: the same media byte, and at least half of
// the first's sectors among its own.
MergeResult CompareDisks(int disk) {
  MergeResult result = Ended(MergeEnd::kMerged, 0, disk, 0);
  const int firstMedia = dumps[0].image->MediaType();
  for (int d = 1; d < dumpCount; ++d) {
    if (dumps[d].takesPart && dumps[d].image->MediaType() != firstMedia) {
      result = Ended(MergeEnd::kNotSameDisk, d, disk, 0);
      result.sameness = DiskSameness{dumps[d].image->MediaType(), firstMedia, 0, 0};
      return result;
    }
  }
  int64_t sectors = 0;
  int64_t shared[kMaxDumps] = {};
  for (int track = 0; track < kMaxTracks; ++track) {
    int64_t onTrack[kMaxDumps] = {};
    const MergeResult counted = CountSharedSectors(disk, track, &sectors, onTrack);
    if (counted.end != MergeEnd::kMerged) {
      return counted;
    }
    for (int d = 1; d < dumpCount; ++d) {
      shared[d] += onTrack[d];
    }
  }
  for (int d = 1; d < dumpCount; ++d) {
    if (dumps[d].takesPart && 2 * shared[d] < sectors) {
      result = Ended(MergeEnd::kNotSameDisk, d, disk, 0);
      result.sameness = DiskSameness{firstMedia, firstMedia, shared[d], sectors};
      return result;
    }
  }
  return result;
}

MergeResult MergeDisk(int disk, int64_t diskStart, int64_t* diskBytes, const MergeSink& sink) {
  uint8_t header[kDiskHeaderSize] = {};
  const D88Image& first = *dumps[0].image;
  const Read read = ReadExactly(Copy{0, 0, 0, false}, first.DiskBase(), header, kKeptHeaderBytes);
  if (read != Read::kOk) {
    return ReadEnd(read, disk, 0);
  }
  if (diskStart + kDiskHeaderSize > kMaxMergedImageBytes) {
    return Ended(MergeEnd::kTooLarge, 0, disk, 0);
  }
  MergedDisk counts = {};
  counts.disk = disk;
  *diskBytes = kDiskHeaderSize;
  for (int track = 0; track < kMaxTracks; ++track) {
    int32_t offset = 0;
    const MergeResult merged =
        MergeTrack(disk, track, diskStart, diskBytes, &offset, &counts, sink);
    if (merged.end != MergeEnd::kMerged) {
      return merged;
    }
    PutLE32(header + kTrackTableOffset + 4 * track, static_cast<uint32_t>(offset));
  }
  PutLE32(header + kDiskSizeOffset, static_cast<uint32_t>(*diskBytes));
  if (!sink.write(sink.context, diskStart, header, sizeof header)) {
    return Ended(MergeEnd::kWriteFailed, 0, disk, 0);
  }
  counts.bytes = *diskBytes;
  for (int d = 0; d < dumpCount; ++d) {
    counts.pastSizeField[d] = dumps[d].takesPart ? dumps[d].pastSizeField : 0;
  }
  sink.disk(sink.context, counts);
  return Ended(MergeEnd::kMerged, 0, disk, 0);
}

// Checks every dump's first disk: kNotD88 for the first that is not
// plausible.
MergeResult CheckFirstDisks() {
  for (int d = 0; d < dumpCount; ++d) {
    D88Image& image = *dumps[d].image;
    MergeResult result = Ended(MergeEnd::kNotD88, d, 0, 0);
    if (image.DiskCount() == 0) {
      result.fault = HeaderFault::kShorterThanHeader;
      return result;
    }
    image.SelectDisk(0);
    result.fault = CheckDiskHeader(image, &result.faultValue);
    if (image.ReadFailed()) {
      return Ended(MergeEnd::kReadFailed, d, 0, 0);
    }
    if (result.fault != HeaderFault::kNone) {
      return result;
    }
  }
  return Ended(MergeEnd::kMerged, 0, 0, 0);
}

// Compares each disk that is to be merged with the first dump's, before
// any is merged.
MergeResult CompareEveryDisk() {
  for (int disk = 0; disk < kMaxDisks; ++disk) {
    int failed = -1;
    DiskNotMerged notMerged;
    if (!SelectDisks(disk, &failed, &notMerged)) {
      return failed >= 0 ? Ended(MergeEnd::kReadFailed, failed, disk, 0)
                         : Ended(MergeEnd::kMerged, 0, disk, 0);
    }
    const MergeResult compared = CompareDisks(disk);
    if (compared.end != MergeEnd::kMerged) {
      return compared;
    }
  }
  return Ended(MergeEnd::kMerged, 0, kMaxDisks, 0);
}

}  // namespace

MergeResult MergeDumps(D88Image* const* images, const int64_t* sizes, int count,
                       const MergeSink& sink) {
  dumpCount = std::min(count, kMaxDumps);
  ForgetKeys();
  for (int d = 0; d < dumpCount; ++d) {
    dumps[d] = Dump{images[d], sizes[d], false, 0, false, 0};
  }
  MergeResult checked = CheckFirstDisks();
  if (checked.end == MergeEnd::kMerged) {
    checked = CompareEveryDisk();
  }
  if (checked.end != MergeEnd::kMerged) {
    return checked;
  }

  int64_t total = 0;
  int disk = 0;
  DiskNotMerged notMerged;
  for (; disk < kMaxDisks; ++disk) {
    int failed = -1;
    if (!SelectDisks(disk, &failed, &notMerged)) {
      if (failed >= 0) {
        return Ended(MergeEnd::kReadFailed, failed, disk, 0);
      }
      break;
    }
    int64_t diskBytes = 0;
    MergeResult merged = MergeDisk(disk, total, &diskBytes, sink);
    if (merged.end != MergeEnd::kMerged) {
      merged.disks = disk;
      merged.bytes = total;
      return merged;
    }
    total += diskBytes;
  }
  MergeResult result = Ended(MergeEnd::kMerged, 0, disk, 0);
  result.disks = disk;
  result.bytes = total;
  result.notMerged = notMerged;
  return result;
}
