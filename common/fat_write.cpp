#include "common/fat_write.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"
#include "platform/shift_jis.h"

namespace {

constexpr int kAttributeOffset = 11;
constexpr int kTimeOffset = 22;
constexpr int kDateOffset = 24;
constexpr int kClusterOffset = 26;
constexpr int kSizeOffset = 28;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kStoredE5 = 0x05;
constexpr uint8_t kLongNamePiece = 0x0F;
constexpr uint8_t kLabelBit = 0x08;
constexpr uint8_t kFolderBit = 0x10;
constexpr uint8_t kFileAttributes = 0x20;

bool IsForbidden(uint8_t byte) {
  return byte < 0x20 || byte == ' ' || strchr("\"*+,./:;<=>?[\\]|", byte) != nullptr;
}

uint8_t UpperAscii(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 'a' + 'A') : byte;
}

// The name an entry shows: base and extension without trailing spaces, a
// stored 0x05 as 0xE5. Returns its length.
int ShownName(const uint8_t* raw, char out[13]) {
  int base = kFatNameBytes;
  while (base > 0 && raw[base - 1] == ' ') {
    --base;
  }
  int extension = kFatExtensionBytes;
  while (extension > 0 && raw[kFatNameBytes + extension - 1] == ' ') {
    --extension;
  }
  memcpy(out, raw, static_cast<size_t>(base));
  if (base > 0 && raw[0] == kStoredE5) {
    out[0] = static_cast<char>(kDeleted);
  }
  int length = base;
  if (extension > 0) {
    out[length++] = '.';
    memcpy(out + length, raw + kFatNameBytes, static_cast<size_t>(extension));
    length += extension;
  }
  return length;
}

// Equal names, single-byte ASCII letters compared without case.
bool SameName(const char* a, int aLength, const char* b, int bLength) {
  if (aLength != bLength) {
    return false;
  }
  for (int i = 0; i < aLength;) {
    const size_t length = ShiftJisCharacterLength(a + i, static_cast<size_t>(aLength - i));
    for (size_t k = 0; k < length; ++k) {
      const uint8_t x = static_cast<uint8_t>(a[i + static_cast<int>(k)]);
      const uint8_t y = static_cast<uint8_t>(b[i + static_cast<int>(k)]);
      if ((length == 1 ? UpperAscii(x) != UpperAscii(y) : x != y)) {
        return false;
      }
    }
    i += static_cast<int>(length);
  }
  return true;
}

// Whether a slot holds an entry a path can name: not free, deleted, a long
// name's piece, a label, "." or "..".
bool IsNamedEntry(const uint8_t* raw) {
  if (raw[0] == 0 || raw[0] == kDeleted) {
    return false;
  }
  if (raw[kAttributeOffset] == kLongNamePiece || (raw[kAttributeOffset] & kLabelBit) != 0) {
    return false;
  }
  return !(raw[0] == '.' && (raw[1] == ' ' || (raw[1] == '.' && raw[2] == ' ')));
}

void WriteLE16(uint8_t* at, unsigned value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void WriteLE32(uint8_t* at, uint32_t value) {
  WriteLE16(at, value & 0xFFFF);
  WriteLE16(at + 2, value >> 16);
}

void FillEntryBytes(const uint8_t raw[11], uint8_t attributes, DosDateTime time, uint32_t cluster,
                    uint32_t size, uint8_t entry[kFatEntryBytes]) {
  memset(entry, 0, kFatEntryBytes);
  memcpy(entry, raw, kFatNameBytes + kFatExtensionBytes);
  entry[kAttributeOffset] = attributes;
  WriteLE16(entry + kTimeOffset, time.time);
  WriteLE16(entry + kDateOffset, time.date);
  WriteLE16(entry + kClusterOffset, cluster);
  WriteLE32(entry + kSizeOffset, size);
}

}  // namespace

bool MakeShortName(const char* name, int length, uint8_t raw[11]) {
  memset(raw, ' ', kFatNameBytes + kFatExtensionBytes);
  int base = 0;
  int extension = 0;
  bool dotSeen = false;
  for (int i = 0; i < length;) {
    const size_t size = ShiftJisCharacterLength(name + i, static_cast<size_t>(length - i));
    const uint8_t first = static_cast<uint8_t>(name[i]);
    if (size == 1 && first == '.' && !dotSeen && base > 0) {
      dotSeen = true;
      ++i;
      continue;
    }
    if (size == 1 && IsForbidden(first)) {
      return false;
    }
    int& used = dotSeen ? extension : base;
    const int room = dotSeen ? kFatExtensionBytes : kFatNameBytes;
    if (used + static_cast<int>(size) > room) {
      return false;
    }
    uint8_t* into = raw + (dotSeen ? kFatNameBytes : 0) + used;
    for (size_t k = 0; k < size; ++k) {
      const uint8_t byte = static_cast<uint8_t>(name[i + static_cast<int>(k)]);
      into[k] = size == 1 ? UpperAscii(byte) : byte;
    }
    used += static_cast<int>(size);
    i += static_cast<int>(size);
  }
  if (base == 0 || (dotSeen && extension == 0)) {
    return false;
  }
  if (raw[0] == kDeleted) {
    raw[0] = kStoredE5;
  }
  return true;
}

// The arrays are left as they are: a change set lives in static storage,
// which starts zeroed, and Begin sets what it reads; touching tens of
// megabytes here would cost every run their pages.
FatChangeSet::FatChangeSet()
    : volume(nullptr),
      g(),
      refusal(),
      sourceFailed(false),
      refused(false),
      nextLimit(0),
      freeClusters(0),
      taken(0),
      virtualTaken(0),
      countedOnly(0),
      slotsUsed(0),
      orderedCount(0),
      poolUsed(0),
      scratchLogical(-1),
      fatSectors(0),
      freedClusters(0),
      lowestFree(2) {}

bool FatChangeSet::Refuse(const char* format, ...) {
  if (!refused) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(refusal, sizeof refusal, format, arguments);
    va_end(arguments);
  }
  refused = true;
  return false;
}

bool FatChangeSet::RefuseSector(int64_t logical, const char* what) {
  const SectorRun place = volume->PlaceOf(logical);
  return Refuse("sector C%d H%d R%d (%s) is not good", place.c, place.h, place.firstR, what);
}

bool FatChangeSet::Begin(FatVolume* opened) {
  volume = opened;
  g = volume->Geometry();
  refusal[0] = '\0';
  sourceFailed = false;
  refused = false;
  taken = 0;
  virtualTaken = 0;
  countedOnly = 0;
  freedClusters = 0;
  lowestFree = 2;
  orderedCount = 0;
  poolUsed = 0;
  scratchLogical = -1;
  for (int i = 0; i < slotsUsed; ++i) {
    slots[ordered[i]].key = 0;
  }
  slotsUsed = 0;
  nextLimit = static_cast<int64_t>(g.clusters) + 2 + kMaxVirtualClusters;
  if (volume->ReadLogicalSector(0, scratch) != CopyState::kGood) {
    return RefuseSector(0, "the boot sector");
  }
  const int64_t wanted = g.fatBits == 12 ? (static_cast<int64_t>(g.clusters) + 2) * 3 / 2 + 1
                                         : (static_cast<int64_t>(g.clusters) + 2) * 2;
  fatSectors = static_cast<int>(
      std::min<int64_t>(g.sectorsPerFat, (wanted + g.bytesPerSector - 1) / g.bytesPerSector));
  memset(originalFat, 0, sizeof originalFat);
  for (int i = 0; i < fatSectors; ++i) {
    const int64_t logical = g.reservedSectors + i;
    if (volume->ReadLogicalSector(logical,
                                  originalFat + static_cast<int64_t>(i) * g.bytesPerSector) !=
        CopyState::kGood) {
      return RefuseSector(logical, "the FAT");
    }
  }
  const int64_t loaded = static_cast<int64_t>(fatSectors) * g.bytesPerSector;
  freeClusters = 0;
  for (int64_t cluster = 0; cluster < nextLimit; ++cluster) {
    next[cluster] = 0;
    if (cluster > g.clusters + 1) {
      continue;
    }
    const int64_t offset = g.fatBits == 12 ? cluster * 3 / 2 : cluster * 2;
    const unsigned low = offset < loaded ? originalFat[offset] : 0;
    const unsigned high = offset + 1 < loaded ? originalFat[offset + 1] : 0;
    const unsigned word = low | high << 8;
    next[cluster] = g.fatBits == 16 ? word : (cluster & 1) != 0 ? word >> 4 : word & 0xFFF;
    if (cluster >= 2 && next[cluster] == 0) {
      ++freeClusters;
    }
  }
  return true;
}

uint8_t* FatChangeSet::Sector(int64_t logical, bool forWriting) {
  const int capacity = kSlotCapacity;
  uint64_t hash = static_cast<uint64_t>(logical) * 0x9E3779B97F4A7C15ull;
  int index = static_cast<int>(hash >> 46) & (capacity - 1);
  while (slots[index].key != 0) {
    if (slots[index].key == logical + 1) {
      return pool + slots[index].at;
    }
    index = (index + 1) & (capacity - 1);
  }
  if (!forWriting) {
    return nullptr;
  }
  if (slotsUsed >= capacity / 2 || poolUsed + g.bytesPerSector > kPoolBytes) {
    Refuse("the change is too large for this tool");
    return nullptr;
  }
  uint8_t* bytes = pool + poolUsed;
  if (logical >= g.sectors) {
    memset(bytes, 0, static_cast<size_t>(g.bytesPerSector));  // a cluster beyond the disk's
  } else if (volume->ReadLogicalSector(logical, bytes) != CopyState::kGood) {
    RefuseSector(logical, "one this change writes");
    return nullptr;
  }
  slots[index] = Slot{logical + 1, poolUsed};
  ordered[slotsUsed] = index;
  poolUsed += g.bytesPerSector;
  ++slotsUsed;
  if (scratchLogical == logical) {
    scratchLogical = -1;
  }
  return bytes;
}

const uint8_t* FatChangeSet::ReadSector(int64_t logical) {
  const uint8_t* held = Sector(logical, false);
  if (held != nullptr) {
    return held;
  }
  if (logical == scratchLogical) {
    return scratch;
  }
  scratchLogical = -1;
  if (logical >= g.sectors) {
    memset(scratch, 0, sizeof scratch);
  } else if (volume->ReadLogicalSector(logical, scratch) != CopyState::kGood) {
    RefuseSector(logical, "a folder on the way");
    return nullptr;
  }
  scratchLogical = logical;
  return scratch;
}

int64_t FatChangeSet::FirstSectorOf(uint32_t cluster) const {
  return g.dataSector + (static_cast<int64_t>(cluster) - 2) * g.sectorsPerCluster;
}

bool FatChangeSet::IsCluster(uint32_t value) const {
  return value >= 2 && value <= static_cast<uint32_t>(g.clusters + 1 + virtualTaken);
}

bool FatChangeSet::IsEnd(uint32_t value) const {
  return value >= (g.fatBits == 12 ? 0xFF8u : 0xFFF8u);
}

bool FatChangeSet::ForEachSlot(FatFolder folder, bool (*visit)(void*, int64_t, int, uint8_t*),
                               void* context) {
  const int perSector = g.bytesPerSector / kFatEntryBytes;
  uint8_t entry[kFatEntryBytes];
  auto walkSector = [&](int64_t logical, bool* stop) {
    for (int slot = 0; slot < perSector && !*stop; ++slot) {
      const uint8_t* bytes = ReadSector(logical);
      if (bytes == nullptr) {
        return false;
      }
      memcpy(entry, bytes + slot * kFatEntryBytes, kFatEntryBytes);
      *stop = !visit(context, logical, slot * kFatEntryBytes, entry);
      if (refused) {
        return false;
      }
    }
    return true;
  };
  bool stop = false;
  if (folder == 0) {
    for (int64_t i = 0; i < g.rootSectors && !stop; ++i) {
      if (!walkSector(g.rootSector + i, &stop)) {
        return false;
      }
    }
    return true;
  }
  uint32_t cluster = folder;
  for (int64_t steps = 0; IsCluster(cluster) && steps < nextLimit && !stop; ++steps) {
    for (int s = 0; s < g.sectorsPerCluster && !stop; ++s) {
      if (!walkSector(FirstSectorOf(cluster) + s, &stop)) {
        return false;
      }
    }
    cluster = next[cluster];
  }
  return true;
}

namespace {

struct LookupState {
  const char* name;
  int length;
  FatFound* found;
  bool hit;
};

bool LookAtSlot(void* context, int64_t sector, int offset, uint8_t* entry) {
  LookupState& state = *static_cast<LookupState*>(context);
  if (entry[0] == 0) {
    return false;
  }
  if (!IsNamedEntry(entry)) {
    return true;
  }
  char shown[13];
  const int length = ShownName(entry, shown);
  if (!SameName(shown, length, state.name, state.length)) {
    return true;
  }
  state.hit = true;
  state.found->sector = sector;
  state.found->offset = offset;
  memcpy(state.found->raw, entry, kFatEntryBytes);
  state.found->folder = (entry[kAttributeOffset] & kFolderBit) != 0;
  state.found->firstCluster = ReadLE16(entry + kClusterOffset);
  return false;
}

struct FreeSlotState {
  int64_t sector;
  int offset;
  bool hit;
};

bool LookForFreeSlot(void* context, int64_t sector, int offset, uint8_t* entry) {
  FreeSlotState& state = *static_cast<FreeSlotState*>(context);
  if (entry[0] != 0 && entry[0] != kDeleted) {
    return true;
  }
  state = FreeSlotState{sector, offset, true};
  return false;
}

}  // namespace

FatLookup FatChangeSet::Lookup(FatFolder folder, const char* name, int length, FatFound* found) {
  LookupState state = {name, length, found, false};
  if (!ForEachSlot(folder, LookAtSlot, &state)) {
    return FatLookup::kRefused;
  }
  return state.hit ? FatLookup::kFound : FatLookup::kNotFound;
}

bool FatChangeSet::Allocate(uint32_t* cluster) {
  for (uint32_t c = lowestFree; c <= static_cast<uint32_t>(g.clusters) + 1; ++c) {
    if (next[c] == 0) {
      next[c] = EndMark();
      lowestFree = c + 1;
      ++taken;
      *cluster = c;
      return true;
    }
  }
  lowestFree = static_cast<uint32_t>(g.clusters) + 2;
  // No room: the cluster is one beyond the disk's, which only counts what
  // the change would need; Finish refuses it.
  const int64_t beyond = static_cast<int64_t>(g.clusters) + 2 + virtualTaken;
  // Such clusters stay below the bad mark, so that no end mark reads as one.
  if (beyond >= nextLimit || beyond >= (g.fatBits == 12 ? 0xFF7 : 0xFFF7)) {
    return Refuse("needs more than %" PRId64 " clusters, %" PRId64 " are free", taken,
                  freeClusters + freedClusters);
  }
  ++virtualTaken;
  ++taken;
  *cluster = static_cast<uint32_t>(beyond);
  next[beyond] = EndMark();
  return true;
}

bool FatChangeSet::HasFreeCluster() {
  for (uint32_t c = lowestFree; c <= static_cast<uint32_t>(g.clusters) + 1; ++c) {
    if (next[c] == 0) {
      lowestFree = c;
      return true;
    }
  }
  lowestFree = static_cast<uint32_t>(g.clusters) + 2;
  return false;
}

bool FatChangeSet::FreeChain(uint32_t first) {
  uint32_t cluster = first;
  for (int64_t steps = 0; IsCluster(cluster) && steps < nextLimit; ++steps) {
    const uint32_t following = next[cluster];
    if (following == 0) {
      break;
    }
    next[cluster] = 0;
    if (cluster <= static_cast<uint32_t>(g.clusters) + 1) {
      ++freedClusters;
      lowestFree = std::min(lowestFree, cluster);
    }
    cluster = following;
  }
  return true;
}

bool FatChangeSet::FillCluster(uint32_t cluster, const FatSource* source, uint64_t* left) {
  for (int s = 0; s < g.sectorsPerCluster; ++s) {
    uint8_t* bytes = Sector(FirstSectorOf(cluster) + s, true);
    if (bytes == nullptr) {
      return false;
    }
    const size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(*left, static_cast<uint64_t>(g.bytesPerSector)));
    memset(bytes + wanted, 0, static_cast<size_t>(g.bytesPerSector) - wanted);
    if (wanted > 0 && !source->read(source->context, bytes, wanted)) {
      sourceFailed = true;
      return Refuse("cannot be read");
    }
    *left -= wanted;
  }
  return true;
}

bool FatChangeSet::LastCluster(FatFolder folder, uint32_t* last) {
  uint32_t cluster = folder;
  *last = folder;
  for (int64_t steps = 0; IsCluster(cluster) && steps < nextLimit; ++steps) {
    *last = cluster;
    cluster = next[cluster];
  }
  return true;
}

bool FatChangeSet::FindSlot(FatFolder folder, int64_t* sector, int* offset) {
  FreeSlotState state = {0, 0, false};
  if (!ForEachSlot(folder, LookForFreeSlot, &state)) {
    return false;
  }
  if (state.hit) {
    *sector = state.sector;
    *offset = state.offset;
    return true;
  }
  if (folder == 0) {
    return Refuse("the root folder is full");
  }
  uint32_t last = 0;
  uint32_t added = 0;
  LastCluster(folder, &last);
  if (!Allocate(&added)) {
    return false;
  }
  next[last] = added;
  uint64_t none = 0;
  if (!FillCluster(added, nullptr, &none)) {
    return false;
  }
  *sector = FirstSectorOf(added);
  *offset = 0;
  return true;
}

bool FatChangeSet::WriteEntry(int64_t sector, int offset, const uint8_t entry[kFatEntryBytes]) {
  uint8_t* bytes = Sector(sector, true);
  if (bytes == nullptr) {
    return false;
  }
  memcpy(bytes + offset, entry, kFatEntryBytes);
  return true;
}

bool FatChangeSet::MakeFolder(FatFolder parent, const uint8_t raw[11], DosDateTime time,
                              FatFolder* folder, bool* existed) {
  char shown[13];
  const int length = ShownName(raw, shown);
  FatFound found = {};
  const FatLookup lookup = Lookup(parent, shown, length, &found);
  if (lookup == FatLookup::kRefused) {
    return false;
  }
  *existed = lookup == FatLookup::kFound;
  if (*existed) {
    if (!found.folder) {
      return Refuse("a file of that name is in the folder");
    }
    *folder = found.firstCluster;
    return true;
  }
  int64_t sector = 0;
  int offset = 0;
  uint32_t cluster = 0;
  if (!FindSlot(parent, &sector, &offset) || !Allocate(&cluster)) {
    return false;
  }
  uint64_t none = 0;
  if (!FillCluster(cluster, nullptr, &none)) {
    return false;
  }
  uint8_t entry[kFatEntryBytes];
  const uint8_t dot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const uint8_t dotDot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  FillEntryBytes(dot, kFolderBit, time, cluster, 0, entry);
  if (!WriteEntry(FirstSectorOf(cluster), 0, entry)) {
    return false;
  }
  FillEntryBytes(dotDot, kFolderBit, time, parent, 0, entry);
  if (!WriteEntry(FirstSectorOf(cluster), kFatEntryBytes, entry)) {
    return false;
  }
  FillEntryBytes(raw, kFolderBit, time, cluster, 0, entry);
  *folder = cluster;
  return WriteEntry(sector, offset, entry);
}

bool FatChangeSet::AddFile(FatFolder parent, const uint8_t raw[11], DosDateTime time, uint32_t size,
                           const FatSource& source) {
  char shown[13];
  const int length = ShownName(raw, shown);
  FatFound found = {};
  const FatLookup lookup = Lookup(parent, shown, length, &found);
  if (lookup == FatLookup::kRefused) {
    return false;
  }
  int64_t sector = 0;
  int offset = 0;
  if (lookup == FatLookup::kFound) {
    if (found.folder) {
      return Refuse("a folder of that name is in the folder");
    }
    FreeChain(found.firstCluster);
    sector = found.sector;
    offset = found.offset;
  } else if (!FindSlot(parent, &sector, &offset)) {
    return false;
  }
  uint32_t first = 0;
  uint32_t previous = 0;
  uint64_t left = size;
  while (left > 0) {
    if (!HasFreeCluster()) {
      // No room for the rest: only how many clusters it wants is counted.
      const uint64_t more = (left + static_cast<uint64_t>(g.clusterBytes) - 1) /
                            static_cast<uint64_t>(g.clusterBytes);
      countedOnly += static_cast<int64_t>(more);
      taken += static_cast<int64_t>(more);
      break;
    }
    uint32_t cluster = 0;
    if (!Allocate(&cluster)) {
      return false;
    }
    if (previous == 0) {
      first = cluster;
    } else {
      next[previous] = cluster;
    }
    previous = cluster;
    if (!FillCluster(cluster, &source, &left)) {
      return false;
    }
  }
  uint8_t entry[kFatEntryBytes];
  FillEntryBytes(raw, kFileAttributes, time, first, size, entry);
  return WriteEntry(sector, offset, entry);
}

namespace {

struct EmptyState {
  bool empty;
};

bool LookForContent(void* context, int64_t, int, uint8_t* entry) {
  if (entry[0] == 0) {
    return false;
  }
  if (IsNamedEntry(entry)) {
    static_cast<EmptyState*>(context)->empty = false;
    return false;
  }
  return true;
}

}  // namespace

bool FatChangeSet::FolderIsEmpty(FatFolder folder, bool* empty) {
  EmptyState state = {true};
  if (!ForEachSlot(folder, LookForContent, &state)) {
    return false;
  }
  *empty = state.empty;
  return true;
}

bool FatChangeSet::RemoveTree(FatFolder folder, int depth) {
  if (depth > kMaxFolderDepth) {
    return Refuse("its folders are nested too deep to remove");
  }
  // The entries' chains are freed; the folder's own slots stay as they are,
  // since the folder goes with them.
  struct Context {
    FatChangeSet* self;
    int depth;
    bool ok;
  } context = {this, depth, true};
  auto visit = [](void* raw, int64_t, int, uint8_t* entry) {
    Context& c = *static_cast<Context*>(raw);
    if (entry[0] == 0) {
      return false;
    }
    if (!IsNamedEntry(entry)) {
      return true;
    }
    const uint32_t first = ReadLE16(entry + kClusterOffset);
    if ((entry[kAttributeOffset] & kFolderBit) != 0 && c.self->IsCluster(first) &&
        c.self->next[first] != 0) {
      if (!c.self->RemoveTree(first, c.depth + 1)) {
        c.ok = false;
        return false;
      }
    }
    c.self->FreeChain(first);
    return true;
  };
  if (!ForEachSlot(folder, visit, &context) || !context.ok) {
    return false;
  }
  return FreeChain(folder);
}

bool FatChangeSet::Remove(const FatFound& found, bool recursive) {
  if (found.folder) {
    bool empty = true;
    if (found.firstCluster != 0 && !FolderIsEmpty(found.firstCluster, &empty)) {
      return false;
    }
    if (!empty && !recursive) {
      return Refuse("the folder is not empty; -r removes it with its contents");
    }
    if (found.firstCluster != 0 && !RemoveTree(found.firstCluster, 1)) {
      return false;
    }
  } else {
    FreeChain(found.firstCluster);
  }
  uint8_t* bytes = Sector(found.sector, true);
  if (bytes == nullptr) {
    return false;
  }
  bytes[found.offset] = kDeleted;
  return true;
}

bool FatChangeSet::Finish() {
  if (refused) {
    return false;
  }
  if (virtualTaken > 0 || countedOnly > 0) {
    return Refuse("needs %" PRId64 " clusters, %" PRId64 " are free", taken,
                  freeClusters + freedClusters);
  }
  const int64_t fatBytes = static_cast<int64_t>(fatSectors) * g.bytesPerSector;
  memcpy(newFat, originalFat, static_cast<size_t>(fatBytes));
  for (int64_t cluster = 2; cluster <= g.clusters + 1; ++cluster) {
    const uint32_t value = next[cluster];
    if (g.fatBits == 16) {
      if (cluster * 2 + 1 < fatBytes) {
        WriteLE16(newFat + cluster * 2, value);
      }
      continue;
    }
    const int64_t offset = cluster * 3 / 2;
    if (offset + 1 >= fatBytes) {
      continue;
    }
    if ((cluster & 1) != 0) {
      newFat[offset] = static_cast<uint8_t>((newFat[offset] & 0x0F) | (value & 0x0F) << 4);
      newFat[offset + 1] = static_cast<uint8_t>(value >> 4);
    } else {
      newFat[offset] = static_cast<uint8_t>(value);
      newFat[offset + 1] = static_cast<uint8_t>((newFat[offset + 1] & 0xF0) | (value >> 8 & 0x0F));
    }
  }
  for (int copy = 0; copy < g.fats; ++copy) {
    for (int i = 0; i < fatSectors; ++i) {
      const int64_t logical = g.reservedSectors + static_cast<int64_t>(copy) * g.sectorsPerFat + i;
      const uint8_t* wanted = newFat + static_cast<int64_t>(i) * g.bytesPerSector;
      const uint8_t* now = originalFat + static_cast<int64_t>(i) * g.bytesPerSector;
      if (copy > 0) {
        if (volume->ReadLogicalSector(logical, scratch) != CopyState::kGood) {
          return RefuseSector(logical, "the FAT");
        }
        scratchLogical = -1;
        now = scratch;
      }
      if (memcmp(wanted, now, static_cast<size_t>(g.bytesPerSector)) != 0) {
        uint8_t* bytes = Sector(logical, true);
        if (bytes == nullptr) {
          return false;
        }
        memcpy(bytes, wanted, static_cast<size_t>(g.bytesPerSector));
      }
    }
  }
  for (int i = 0; i < slotsUsed; ++i) {
    const int64_t logical = slots[ordered[i]].key - 1;
    if (logical >= g.sectors || volume->CopyDataOffset(logical) == 0) {
      return RefuseSector(logical, "one this change writes");
    }
  }
  std::sort(ordered, ordered + slotsUsed,
            [this](int a, int b) { return slots[a].key < slots[b].key; });
  orderedCount = slotsUsed;
  return true;
}

int64_t FatChangeSet::ChangeOffset(int index) const {
  return volume->CopyDataOffset(slots[ordered[index]].key - 1);
}

const uint8_t* FatChangeSet::ChangeBytes(int index) const {
  return pool + slots[ordered[index]].at;
}
