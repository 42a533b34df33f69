#include "dos/write_verbs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/fat_write.h"
#include "common/new_file.h"
#include "common/text_output.h"
#include "platform/platform.h"

namespace {

const char kUsage[] =
    "Usage: d88dos add [--disk N] [-o OUTPUT] [-f|--force] [--to DOSDIR] IMAGE FILE...\n"
    "       d88dos mkdir [-p] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "       d88dos remove [-r] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "Try 'd88dos --help' for more information.\n";

enum class WriteVerb { kAdd, kMkdir, kRemove };

struct WriteOptions {
  WriteVerb verb;
  long disk;
  bool force;
  bool parents;    // mkdir -p
  bool recursive;  // remove -r
  const char* output;
  const char* to;
  const char* imagePath;
  const char* const* items;  // FILEs or DOSPATHs
  int itemCount;
};
WriteOptions options;
// The FILEs or DOSPATHs, in order; argv itself stays as it is.
constexpr int kMaxItems = 4096;
const char* items[kMaxItems];

FatChangeSet changes;
D88Image* image;
FatVolume* volume;

// The one line of a refusal: "d88dos: 'WHAT': WORDS".
int Refused(const char* what, const char* words) {
  char shown[4096];
  PrintLocalFormatted(stderr, "d88dos: '%s': %s\n", PathAsShown(stderr, what, shown, sizeof shown),
                      words);
  return 1;
}

int SystemFailure(const char* format, const char* path, SystemError error) {
  char reason[256];
  char shown[4096];
  DescribeSystemError(error, reason, sizeof reason);
  PrintLocalFormatted(stderr, format, PathAsShown(stderr, path, shown, sizeof shown), reason);
  return 1;
}

// --- Names: the terminal's encoding to code page 932 ---

// Converts `text` (`length` bytes in the system's encoding) into code page
// 932; false when a character has no form there. `out` holds `capacity`.
bool ToCodePage932(const char* text, size_t length, char* out, int capacity, int* outLength) {
  *outLength = 0;
  while (length > 0) {
    uint32_t codePoint = 0;
    const size_t taken = DecodeLocalCharacter(text, length, &codePoint);
    char bytes[2];
    const int encoded = taken == 0 ? 0 : EncodeShiftJis(codePoint, bytes);
    if (encoded == 0 || *outLength + encoded > capacity) {
      return false;
    }
    memcpy(out + *outLength, bytes, static_cast<size_t>(encoded));
    *outLength += encoded;
    text += taken;
    length -= taken;
  }
  return true;
}

// The 8.3 entry name of the host name `name`; false, having said so, when
// it is none.
bool EntryName(const char* name, size_t length, uint8_t raw[11]) {
  char encoded[64];
  int encodedLength = 0;
  if (length > 0 && ToCodePage932(name, length, encoded, sizeof encoded, &encodedLength) &&
      MakeShortName(encoded, encodedLength, raw)) {
    return true;
  }
  char shown[4096];
  char copy[4096];
  snprintf(copy, sizeof copy, "%.*s", static_cast<int>(length), name);
  PrintLocalFormatted(stderr, "d88dos: '%s' is not an 8.3 name\n",
                      PathAsShown(stderr, copy, shown, sizeof shown));
  return false;
}

// --- DOS paths ---

struct PathName {
  const char* at;
  size_t length;
};

// The names of `path` between '/' and '\' separators; false when there are
// more than `capacity`.
bool SplitDosPath(const char* path, PathName* names, int capacity, int* count) {
  *count = 0;
  const char* at = path;
  while (*at != '\0') {
    if (*at == '/' || *at == '\\') {
      ++at;
      continue;
    }
    const char* start = at;
    while (*at != '\0' && *at != '/' && *at != '\\') {
      ++at;
    }
    if (*count == capacity) {
      return false;
    }
    names[(*count)++] = PathName{start, static_cast<size_t>(at - start)};
  }
  return true;
}

enum class Walked { kFolder, kNotFound, kNotFolder, kRefused };

// Follows the folders of `names` from the root; with `make`, folders
// missing on the way are made.
Walked WalkFolders(const PathName* names, int count, bool make, DosDateTime time,
                   FatFolder* folder) {
  *folder = 0;
  for (int i = 0; i < count; ++i) {
    char encoded[64];
    int length = 0;
    FatFound found = {};
    FatLookup lookup = FatLookup::kNotFound;
    if (ToCodePage932(names[i].at, names[i].length, encoded, sizeof encoded, &length)) {
      lookup = changes.Lookup(*folder, encoded, length, &found);
    }
    if (lookup == FatLookup::kRefused) {
      return Walked::kRefused;
    }
    if (lookup == FatLookup::kFound) {
      if (!found.folder) {
        return Walked::kNotFolder;
      }
      *folder = found.firstCluster;
      continue;
    }
    if (!make) {
      return Walked::kNotFound;
    }
    uint8_t raw[11];
    bool existed = false;
    if (!EntryName(names[i].at, names[i].length, raw)) {
      return Walked::kRefused;
    }
    if (!changes.MakeFolder(*folder, raw, time, folder, &existed)) {
      return Walked::kRefused;
    }
  }
  return Walked::kFolder;
}

// Says why a walk to `path` failed, unless a refusal already has; 1.
int WalkFailure(const char* path, Walked walked) {
  if (walked == Walked::kNotFound) {
    return Refused(path, "no such file or folder on the disk");
  }
  if (walked == Walked::kNotFolder) {
    return Refused(path, "a file is on its way, not a folder");
  }
  if (changes.Refusal()[0] != '\0') {
    return Refused(path, changes.Refusal());
  }
  return 1;
}

constexpr int kMaxPathNames = kMaxFolderDepth + 1;

// --- add ---

struct HostFile {
  FILE* file;
  const char* path;
  SystemError error;
};

bool ReadHostBytes(void* context, uint8_t* out, size_t length) {
  HostFile& host = *static_cast<HostFile*>(context);
  return ReadFromFile(host.file, out, length, &host.error) == length;
}

// The names of the host folders being added, one run per folder, and the
// order of each run's names.
constexpr int kNamePoolBytes = 1 << 20;
constexpr int kMaxListed = 1 << 15;
char namePool[kNamePoolBytes];
int namePoolUsed;
struct Listed {
  int at;
  bool folder;
  bool other;
};
Listed listed[kMaxListed];
int listedCount;
bool listingFull;

void CollectName(const char* name, FolderEntry kind, void* /*context*/) {
  const size_t length = strlen(name) + 1;
  if (listedCount == kMaxListed || namePoolUsed + static_cast<int64_t>(length) > kNamePoolBytes) {
    listingFull = true;
    return;
  }
  memcpy(namePool + namePoolUsed, name, length);
  listed[listedCount++] =
      Listed{namePoolUsed, kind == FolderEntry::kFolder, kind == FolderEntry::kOther};
  namePoolUsed += static_cast<int>(length);
}

// The last name of a host path, without trailing separators.
PathName HostBaseName(const char* path) {
  size_t end = strlen(path);
  while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) {
    --end;
  }
  size_t start = end;
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') {
    --start;
  }
  return PathName{path + start, end - start};
}

bool HostTime(const char* path, DosDateTime* time) {
  time_t when = 0;
  SystemError error = 0;
  if (!PathModificationTime(path, &when, &error)) {
    SystemFailure("d88dos: cannot read '%s': %s\n", path, error);
    return false;
  }
  *time = RecordLocalTime(when);
  return true;
}

bool AddHost(FatFolder parent, const char* path, PathName name, int depth);

bool AddHostFolder(FatFolder parent, const char* path, const uint8_t raw[11], int depth) {
  DosDateTime time = {};
  if (!HostTime(path, &time)) {
    return false;
  }
  FatFolder folder = 0;
  bool existed = false;
  if (!changes.MakeFolder(parent, raw, time, &folder, &existed)) {
    Refused(path, changes.Refusal());
    return false;
  }
  if (depth >= kMaxFolderDepth) {
    Refused(path, "its folders are nested too deep");
    return false;
  }
  const int poolMark = namePoolUsed;
  const int listedMark = listedCount;
  SystemError error = 0;
  if (!ListFolder(path, CollectName, nullptr, &error)) {
    SystemFailure("d88dos: cannot read '%s': %s\n", path, error);
    return false;
  }
  if (listingFull) {
    Refused(path, "too many names to add at once");
    return false;
  }
  std::sort(listed + listedMark, listed + listedCount, [](const Listed& a, const Listed& b) {
    return strcmp(namePool + a.at, namePool + b.at) < 0;
  });
  bool ok = true;
  for (int i = listedMark; i < listedCount && ok; ++i) {
    const char* child = namePool + listed[i].at;
    char childPath[4096];
    const int written = snprintf(childPath, sizeof childPath, "%s/%s", path, child);
    if (written < 0 || written >= static_cast<int>(sizeof childPath)) {
      Refused(path, "a path in it is too long");
      ok = false;
    } else if (listed[i].other) {
      Refused(childPath, "neither a regular file nor a folder");
      ok = false;
    } else {
      ok = AddHost(folder, childPath, PathName{child, strlen(child)}, depth + 1);
    }
  }
  namePoolUsed = poolMark;
  listedCount = listedMark;
  return ok;
}

bool AddHostFile(FatFolder parent, const char* path, const uint8_t raw[11]) {
  SystemError error = 0;
  FILE* file = OpenImageFile(path, &error);
  if (file == nullptr) {
    if (error == kNotARegularFile) {
      Refused(path, "neither a regular file nor a folder");
    } else {
      SystemFailure("d88dos: cannot read '%s': %s\n", path, error);
    }
    return false;
  }
  int64_t size = 0;
  DosDateTime time = {};
  bool ok = OpenFileSize(file, &size) && HostTime(path, &time);
  if (ok && size > 0xFFFFFFFFll) {
    Refused(path, "larger than a DOS file can be");
    ok = false;
  }
  if (ok) {
    HostFile host = {file, path, 0};
    ok = changes.AddFile(parent, raw, time, static_cast<uint32_t>(size),
                         FatSource{&host, ReadHostBytes});
    if (!ok && changes.SourceFailed()) {
      SystemFailure("d88dos: cannot read '%s': %s\n", path, host.error);
    } else if (!ok) {
      Refused(path, changes.Refusal());
    }
  }
  fclose(file);
  return ok;
}

bool AddHost(FatFolder parent, const char* path, PathName name, int depth) {
  uint8_t raw[11];
  if (!EntryName(name.at, name.length, raw)) {
    return false;
  }
  if (IsFolderPath(path)) {
    return AddHostFolder(parent, path, raw, depth);
  }
  return AddHostFile(parent, path, raw);
}

int Add() {
  PathName names[kMaxPathNames];
  int count = 0;
  FatFolder folder = 0;
  if (options.to != nullptr) {
    if (!SplitDosPath(options.to, names, kMaxPathNames, &count)) {
      return Refused(options.to, "too deep");
    }
    const Walked walked = WalkFolders(names, count, false, DosDateTime{}, &folder);
    if (walked != Walked::kFolder) {
      return WalkFailure(options.to, walked);
    }
  }
  namePoolUsed = 0;
  listedCount = 0;
  listingFull = false;
  for (int i = 0; i < options.itemCount; ++i) {
    const char* path = options.items[i];
    if (!AddHost(folder, path, HostBaseName(path), 0)) {
      return 1;
    }
  }
  return 0;
}

// --- mkdir and remove ---

int MakeFolders() {
  const DosDateTime now = RecordLocalTime(time(nullptr));
  for (int i = 0; i < options.itemCount; ++i) {
    const char* path = options.items[i];
    PathName names[kMaxPathNames];
    int count = 0;
    if (!SplitDosPath(path, names, kMaxPathNames, &count)) {
      return Refused(path, "too deep");
    }
    if (count == 0) {
      return Refused(path, "the root folder is there already");
    }
    FatFolder parent = 0;
    const Walked walked = WalkFolders(names, count - 1, options.parents, now, &parent);
    if (walked != Walked::kFolder) {
      return WalkFailure(path, walked);
    }
    uint8_t raw[11];
    if (!EntryName(names[count - 1].at, names[count - 1].length, raw)) {
      return 1;
    }
    FatFolder made = 0;
    bool existed = false;
    if (!changes.MakeFolder(parent, raw, now, &made, &existed)) {
      return Refused(path, changes.Refusal());
    }
    if (existed && !options.parents) {
      return Refused(path, "a folder of that name is there already");
    }
  }
  return 0;
}

int RemoveEntries() {
  for (int i = 0; i < options.itemCount; ++i) {
    const char* path = options.items[i];
    PathName names[kMaxPathNames];
    int count = 0;
    if (!SplitDosPath(path, names, kMaxPathNames, &count)) {
      return Refused(path, "no such file or folder on the disk");
    }
    if (count == 0) {
      return Refused(path, "the root folder cannot be removed");
    }
    FatFolder parent = 0;
    const Walked walked = WalkFolders(names, count - 1, false, DosDateTime{}, &parent);
    if (walked != Walked::kFolder) {
      return WalkFailure(path, walked == Walked::kNotFolder ? Walked::kNotFound : walked);
    }
    char encoded[64];
    int length = 0;
    FatFound found = {};
    FatLookup lookup = FatLookup::kNotFound;
    if (ToCodePage932(names[count - 1].at, names[count - 1].length, encoded, sizeof encoded,
                      &length)) {
      lookup = changes.Lookup(parent, encoded, length, &found);
    }
    if (lookup != FatLookup::kFound) {
      return WalkFailure(path,
                         lookup == FatLookup::kRefused ? Walked::kRefused : Walked::kNotFound);
    }
    if (!changes.Remove(found, options.recursive)) {
      return Refused(path, changes.Refusal());
    }
  }
  return 0;
}

// --- The new image ---

// Whether OUTPUT may be written: not a link, not the image, not there
// unless --force.
int CheckOutput() {
  PathStatus status = {};
  SystemError error = 0;
  if (!InspectPath(options.output, &status, &error)) {
    return SystemFailure("d88dos: cannot write '%s': %s\n", options.output, error);
  }
  if (status.isLink) {
    return Refused(options.output, "is a link; give a path that is none");
  }
  FileIdentity identity = {};
  if (status.resolves && image->IdentifyImage(&identity) &&
      identity.volume == status.target.volume && identity.index == status.target.index) {
    return Refused(options.output, "is the image itself; leave out -o to change it in place");
  }
  if (status.exists && !options.force) {
    return Refused(options.output, "exists; --force replaces it");
  }
  return 0;
}

// Copies the image into a new file beside the target, puts each changed
// sector over its copy's data, flushes it and renames it over the target.
int WriteImage() {
  const bool inPlace = options.output == nullptr;
  const char* target = inPlace ? options.imagePath : options.output;
  int64_t size = 0;
  if (!OpenFileSize(image->ImageStream(), &size)) {
    return Refused(options.imagePath, "its size cannot be told");
  }
  static NewFile file;
  SystemError error = 0;
  if (!CreateNewFile(&file, target, &error)) {
    return SystemFailure("d88dos: cannot write '%s': %s\n", target, error);
  }
  static uint8_t chunk[1 << 16];
  bool ok = true;
  for (int64_t at = 0; at < size && ok;) {
    const int wanted = static_cast<int>(std::min<int64_t>(sizeof chunk, size - at));
    const int got = image->ReadBytes(at, chunk, wanted);
    if (got != wanted) {
      DropNewFile(&file);
      if (image->ReadFailed()) {
        return SystemFailure("d88dos: cannot read '%s': %s\n", options.imagePath,
                             image->ReadError());
      }
      return Refused(options.imagePath, "changed while it was read");
    }
    ok = WriteNewFileAt(&file, at, chunk, static_cast<size_t>(got));
    at += got;
  }
  const size_t sectorBytes = static_cast<size_t>(volume->Geometry().bytesPerSector);
  for (int i = 0; i < changes.ChangeCount() && ok; ++i) {
    ok = WriteNewFileAt(&file, changes.ChangeOffset(i), changes.ChangeBytes(i), sectorBytes);
  }
  if (ok && inPlace && !CopyFilePermissions(image->ImageStream(), file.file, &file.error)) {
    ok = false;
  }
  if (ok && !SyncOpenFile(file.file, &file.error)) {
    ok = false;
  }
  if (!ok) {
    error = file.error;
    DropNewFile(&file);
    return SystemFailure("d88dos: cannot write '%s': %s\n", target, error);
  }
  // Windows renames nothing over a file that is still open.
  image->Open(nullptr);
  if (!KeepNewFile(&file, inPlace || options.force, &error)) {
    return SystemFailure("d88dos: cannot write '%s': %s\n", target, error);
  }
  return 0;
}

int Change() {
  // The write-protect byte of the disk's header.
  uint8_t protect = 0;
  image->ReadBytes(image->DiskBase() + 0x1A, &protect, 1);
  if (protect != 0 && !options.force) {
    return Refused(options.imagePath,
                   "the disk is write-protected; --force writes it all the same");
  }
  if (!changes.Begin(volume)) {
    return Refused(options.imagePath, changes.Refusal());
  }
  int status = 0;
  switch (options.verb) {
    case WriteVerb::kAdd:
      status = Add();
      break;
    case WriteVerb::kMkdir:
      status = MakeFolders();
      break;
    case WriteVerb::kRemove:
      status = RemoveEntries();
      break;
  }
  if (status == 0 && image->ReadFailed()) {
    return SystemFailure("d88dos: cannot read '%s': %s\n", options.imagePath, image->ReadError());
  }
  if (status != 0) {
    return status;
  }
  if (!changes.Finish()) {
    return Refused(options.imagePath, changes.Refusal());
  }
  if (image->ReadFailed()) {
    return SystemFailure("d88dos: cannot read '%s': %s\n", options.imagePath, image->ReadError());
  }
  return WriteImage();
}

int Usage() {
  PrintText(stderr, kUsage);
  return 1;
}

bool ParseDisk(const char* text) {
  char* end = nullptr;
  if (text[0] < '1' || text[0] > '9') {
    return false;
  }
  options.disk = strtol(text, &end, 10);
  return *end == '\0' && options.disk >= 1 && options.disk <= kMaxDisks;
}

// Parses the verb's arguments; 0, or the exit status of a usage error.
int ParseArguments(int argc, char** argv) {
  bool optionsEnded = false;
  bool diskGiven = false;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    const bool option = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
    const bool hasValue = i + 1 < argc && argv[i + 1][0] != '\0';
    if (option && strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (option && strcmp(argument, "--disk") == 0) {
      if (!hasValue || diskGiven || !ParseDisk(argv[++i])) {
        return Usage();
      }
      diskGiven = true;
    } else if (option && (strcmp(argument, "-f") == 0 || strcmp(argument, "--force") == 0)) {
      options.force = true;
    } else if (option && strcmp(argument, "-o") == 0) {
      if (!hasValue || options.output != nullptr) {
        return Usage();
      }
      options.output = argv[++i];
    } else if (option && options.verb == WriteVerb::kAdd && strcmp(argument, "--to") == 0) {
      if (!hasValue || options.to != nullptr) {
        return Usage();
      }
      options.to = argv[++i];
    } else if (option && options.verb == WriteVerb::kMkdir && strcmp(argument, "-p") == 0) {
      options.parents = true;
    } else if (option && options.verb == WriteVerb::kRemove && strcmp(argument, "-r") == 0) {
      options.recursive = true;
    } else if (option) {
      char shown[4096];
      PrintLocalFormatted(stderr, "d88dos: unknown option '%s'\n%s",
                          PathAsShown(stderr, argument, shown, sizeof shown), kUsage);
      return 1;
    } else if (options.imagePath == nullptr) {
      options.imagePath = argument;
    } else if (options.itemCount == kMaxItems) {
      PrintLocalFormatted(stderr, "d88dos: too many names at once\n");
      return 1;
    } else {
      // Options after the items are taken too.
      items[options.itemCount++] = argument;
    }
  }
  options.items = items;
  if (options.imagePath == nullptr || options.imagePath[0] == '\0' || options.itemCount == 0) {
    return Usage();
  }
  return 0;
}

}  // namespace

bool IsWriteVerb(const char* word) {
  return strcmp(word, "add") == 0 || strcmp(word, "mkdir") == 0 || strcmp(word, "remove") == 0;
}

int RunWriteVerb(const char* verb, int argc, char** argv) {
  options = WriteOptions{};
  options.verb = strcmp(verb, "add") == 0     ? WriteVerb::kAdd
                 : strcmp(verb, "mkdir") == 0 ? WriteVerb::kMkdir
                                              : WriteVerb::kRemove;
  options.disk = 1;
  int status = ParseArguments(argc, argv);
  if (status != 0) {
    return status;
  }
  PathStatus found = {};
  SystemError error = 0;
  if (InspectPath(options.imagePath, &found, &error) && found.isLink) {
    return Refused(options.imagePath, "is a link; give the image file itself");
  }
  status = OpenDosVolume(options.imagePath, options.disk, &image, &volume);
  if (status == 0) {
    status = options.output != nullptr ? CheckOutput() : 0;
  }
  if (status == 0) {
    status = Change();
  }
  image->Open(nullptr);
  return status;
}
