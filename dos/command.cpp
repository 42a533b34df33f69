#include "dos/command.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/checksums.h"
#include "common/fat_volume.h"
#include "common/json_writer.h"
#include "common/recognition.h"
#include "common/text_output.h"
#include "d88/d88_image.h"
#include "dos/write_verbs.h"
#include "platform/platform.h"
#include "platform/shift_jis.h"

namespace {

const char kUsage[] =
    "Usage: d88dos list [--disk N] [--json] IMAGE [PATH...]\n"
    "       d88dos extract [--disk N] [-C DIR] [-f|--force] IMAGE [PATH...]\n"
    "       d88dos add [--disk N] [-o OUTPUT] [-f|--force] [--to DOSDIR] IMAGE FILE...\n"
    "       d88dos mkdir [-p] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "       d88dos remove [-r] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "Try 'd88dos --help' for more information.\n";

const char kHelp[] =
    "Usage: d88dos list [--disk N] [--json] IMAGE [PATH...]\n"
    "       d88dos extract [--disk N] [-C DIR] [-f|--force] IMAGE [PATH...]\n"
    "       d88dos add [--disk N] [-o OUTPUT] [-f|--force] [--to DOSDIR] IMAGE FILE...\n"
    "       d88dos mkdir [-p] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "       d88dos remove [-r] [--disk N] [-o OUTPUT] [-f|--force] IMAGE DOSPATH...\n"
    "List, extract, add, make or remove the files of the MS-DOS (FAT12 or FAT16)\n"
    "volume on a disk of a D88 image: PC-98 2HD, 2DD, 2HC, 1.44 MB and MSX disks\n"
    "among them, with or without a boot sector.\n"
    "\n"
    "  list         print the volume and each file and folder, with its health\n"
    "  extract      write the files and folders under DIR, with their times\n"
    "  add          put each FILE (a file, or a folder with its tree) under DOSDIR\n"
    "               (default: the root), replacing a file of the same name\n"
    "  mkdir        make each folder DOSPATH (-p: and those on its way)\n"
    "  remove       remove each DOSPATH (a folder only when empty, unless -r)\n"
    "  --disk N     the disk of the image, counted from 1 (default 1)\n"
    "  --json       print the listing as one JSON document (UTF-8)\n"
    "  -C DIR       the folder to write in (default: the current folder)\n"
    "  -f, --force  replace files that exist; write a write-protected disk\n"
    "  -o OUTPUT    write the changed image to OUTPUT (default: replace IMAGE)\n"
    "  --to DOSDIR  the folder of the disk that add puts FILEs in\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "A PATH names a file or a folder (its whole tree) from the root, with '/'\n"
    "or '\\' between names; letters match in either case. Without PATH, the\n"
    "whole volume.\n"
    "\n"
    "add, mkdir and remove change all or nothing: on any refusal or failure\n"
    "IMAGE stays as it was. A new name must be an 8.3 name (code page 932).\n"
    "\n"
    "Exit status: 0 done (list: damaged or not; extract: every file written\n"
    "intact); 1 a usage error, an image that cannot be read, no such disk, a\n"
    "PATH not found, or (extract) anything refused, damaged or not written, or\n"
    "(add, mkdir, remove) anything refused or not written; 2 not a D88 image,\n"
    "or no DOS volume on the disk. See d88dos(1).\n";

const char kVersion[] = "d88dos " D88CUT_VERSION "\n";

D88Image image;
FatVolume volume;

enum class Verb { kNone, kList, kExtract };

struct Options {
  Verb verb;
  long disk;
  bool json;
  bool force;
  const char* folder;
  const char* imagePath;
};
Options options;

// --- The PATHs asked for, in code page 932 ---

constexpr int kMaxPaths = 4096;
constexpr int kPathPoolBytes = 1 << 18;

struct Wanted {
  const char* argument;
  int at;  // its names in the pool, '/' between them
  int length;
  int names;
  bool convertible;  // every character has a code page 932 form
  bool found;
  int matched;  // how many of its names the walk's current place matches
};
Wanted wanted[kMaxPaths];
int wantedCount;
char pathPool[kPathPoolBytes];
int poolUsed;

// Converts `argument` into names; false when the pool is full.
bool AddWanted(const char* argument) {
  Wanted& path = wanted[wantedCount++];
  path = Wanted{argument, poolUsed, 0, 0, true, false, 0};
  size_t left = strlen(argument);
  const char* at = argument;
  bool inName = false;
  while (left > 0) {
    uint32_t codePoint = 0;
    const size_t length = DecodeLocalCharacter(at, left, &codePoint);
    char bytes[2];
    const int encoded = length == 0 ? 0 : EncodeShiftJis(codePoint, bytes);
    if (length == 0 || encoded == 0) {
      path.convertible = false;
      return true;
    }
    at += length;
    left -= length;
    if (codePoint == '/' || codePoint == '\\') {
      inName = false;
      continue;
    }
    if (poolUsed + 3 > kPathPoolBytes) {
      return false;
    }
    if (!inName) {
      if (path.names > 0) {
        pathPool[poolUsed++] = '/';
      }
      ++path.names;
      inName = true;
    }
    for (int i = 0; i < encoded; ++i) {
      pathPool[poolUsed++] = bytes[i];
    }
  }
  path.length = poolUsed - path.at;
  return true;
}

// Name `index` (from 0) of `path`.
const char* NameOf(const Wanted& path, int index, int* length) {
  const char* at = pathPool + path.at;
  const char* end = at + path.length;
  for (int i = 0; i < index; ++i) {
    at = static_cast<const char*>(memchr(at, '/', static_cast<size_t>(end - at))) + 1;
  }
  const char* slash = static_cast<const char*>(memchr(at, '/', static_cast<size_t>(end - at)));
  *length = static_cast<int>((slash != nullptr ? slash : end) - at);
  return at;
}

char FoldAscii(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// Equal names, ASCII letters of one byte compared without case.
bool SameName(const char* a, int aLength, const char* b, int bLength) {
  if (aLength != bLength) {
    return false;
  }
  for (int i = 0; i < aLength;) {
    const size_t length = ShiftJisCharacterLength(a + i, static_cast<size_t>(aLength - i));
    if (length == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
        return false;
      }
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
    i += static_cast<int>(length);
  }
  return true;
}

enum class Choice {
  kSkipped,
  kOnTheWay,  // a folder on the way to a chosen entry
  kChosen,
};

// Whether the walk's `entry` is chosen, given the entries before it.
Choice Choose(const FatEntry& entry) {
  if (wantedCount == 0) {
    return Choice::kChosen;
  }
  Choice choice = Choice::kSkipped;
  const int above = entry.depth - 1;
  for (int i = 0; i < wantedCount; ++i) {
    Wanted& path = wanted[i];
    if (!path.convertible) {
      continue;
    }
    if (path.matched > above) {
      path.matched = above;
    }
    if (path.matched >= path.names) {
      choice = Choice::kChosen;  // inside a chosen folder
      continue;
    }
    if (path.matched != above) {
      continue;
    }
    int length = 0;
    const char* name = NameOf(path, above, &length);
    if (!SameName(entry.name, entry.nameLength, name, length)) {
      continue;
    }
    path.matched = entry.depth;
    if (path.matched == path.names) {
      path.found = true;
      choice = Choice::kChosen;
    } else if (entry.folder && choice == Choice::kSkipped) {
      choice = Choice::kOnTheWay;
    }
  }
  return choice;
}

// --- Messages ---

void PrintPathMessage(const char* format, const char* path, const char* text) {
  char shown[4096];
  PrintLocalFormatted(stderr, format, PathAsShown(stderr, path, shown, sizeof shown), text);
}

// "d88dos: 'PATH': WORDS\n", PATH from the disk.
void PrintEntryMessage(const FatEntry& entry, const char* words) {
  PrintText(stderr, "d88dos: '");
  PrintDiskText(stderr, entry.path);
  PrintText(stderr, "': ");
  PrintText(stderr, words);
  PrintText(stderr, "\n");
}

void PrintEntryFailure(const FatEntry& entry, const char* what, SystemError error) {
  char reason[256];
  DescribeSystemError(error, reason, sizeof reason);
  PrintText(stderr, "d88dos: cannot ");
  PrintText(stderr, what);
  PrintText(stderr, " '");
  PrintDiskText(stderr, entry.path);
  PrintLocalFormatted(stderr, "': %s\n", reason);
}

// --- The listing ---

struct Flag {
  uint8_t bit;
  char letter;
};
constexpr Flag kFlags[] = {{0x20, 'A'}, {0x10, 'D'}, {0x08, 'V'},
                           {0x04, 'S'}, {0x02, 'H'}, {0x01, 'R'}};

void PrintHeader() {
  const FatGeometry& g = volume.Geometry();
  char line[512];
  char source[32];
  if (g.fromBpb) {
    snprintf(source, sizeof source, "boot sector");
  } else {
    snprintf(source, sizeof source, "media byte 0x%02X", g.media);
  }
  snprintf(line, sizeof line,
           "disk %ld: FAT%d, %" PRId64
           " sectors of %d bytes, %d a track on %d %s (%s); %d clusters"
           " of %" PRId64 " bytes, %" PRId64 " bytes free; ",
           options.disk, g.fatBits, g.sectors, g.bytesPerSector, g.sectorsPerTrack, g.heads,
           g.heads == 1 ? "head" : "heads", source, g.clusters, g.clusterBytes, volume.FreeBytes());
  PrintText(stdout, line);
  if (volume.LabelLength() > 0) {
    PrintText(stdout, "label ");
    PrintDiskText(stdout, volume.Label());
  } else {
    PrintText(stdout, "no label");
  }
  PrintText(stdout, "\n");
  char texts[4][kDamageTextBytes];
  const int count = DescribeDamage(volume.RootHealth(), texts, 4);
  for (int i = 0; i < count && i < 4; ++i) {
    PrintText(stdout, "  root damaged: ");
    PrintText(stdout, texts[i]);
    PrintText(stdout, "\n");
  }
}

void PrintEntryLine(const FatEntry& entry) {
  char line[64];
  char* at = line;
  for (const Flag& flag : kFlags) {
    *at++ = (entry.attributes & flag.bit) != 0 ? flag.letter : '-';
  }
  char when[20];
  FormatDosTime(entry.recorded, ' ', when);
  snprintf(at, sizeof line - 6, " %10" PRIu32 " %s ", entry.size, when);
  PrintText(stdout, line);
  PrintDiskText(stdout, entry.path);
  PrintText(stdout, entry.folder ? "/\n" : "\n");
}

void PrintDamage(const FatHealth& health) {
  char texts[4][kDamageTextBytes];
  const int count = DescribeDamage(health, texts, 4);
  if (count == 0) {
    return;
  }
  PrintText(stdout, "  damaged: ");
  for (int i = 0; i < count && i < 4; ++i) {
    PrintText(stdout, i > 0 ? "; " : "");
    PrintText(stdout, texts[i]);
  }
  PrintText(stdout, "\n");
}

// --- File bytes: checksums and the output file ---

struct FileBytes {
  uint32_t crc;
  Sha1 sha;
  FILE* file;
  SystemError error;
};

bool TakeBytes(void* context, const uint8_t* data, size_t length) {
  FileBytes& bytes = *static_cast<FileBytes*>(context);
  if (bytes.file != nullptr) {
    if (fwrite(data, 1, length, bytes.file) != length && bytes.error == 0) {
      bytes.error = LastFileError();
    }
    return true;
  }
  bytes.crc = UpdateCrc32(bytes.crc, data, length);
  AddToSha1(&bytes.sha, data, length);
  return true;
}

// --- list ---

void JsonDamage(const FatHealth& health) {
  char texts[4][kDamageTextBytes];
  const int count = DescribeDamage(health, texts, 4);
  JsonKey("health");
  JsonText(count > 0 ? "damaged" : "intact");
  JsonKey("damage");
  JsonOpen('[');
  for (int i = 0; i < count && i < 4; ++i) {
    JsonText(texts[i]);
  }
  JsonClose(']');
}

bool ListEntry(void* /*context*/, const FatEntry& entry) {
  if (Choose(entry) != Choice::kChosen) {
    return true;
  }
  FatHealth health = entry.health;
  if (!options.json) {
    PrintEntryLine(entry);
    if (!entry.folder) {
      volume.ReadFile(entry, FatSink{nullptr, nullptr}, &health);
    }
    PrintDamage(health);
    return true;
  }
  FileBytes bytes = {};
  if (!entry.folder) {
    StartSha1(&bytes.sha);
    volume.ReadFile(entry, FatSink{&bytes, TakeBytes}, &health);
  }
  JsonOpen('{');
  JsonKey("path_hex");
  JsonHex(reinterpret_cast<const uint8_t*>(entry.path), static_cast<size_t>(entry.pathLength));
  JsonKey("folder");
  JsonBool(entry.folder);
  JsonKey("size");
  JsonNumber(entry.size);
  JsonKey("attributes");
  JsonNumber(entry.attributes);
  JsonKey("first_cluster");
  JsonNumber(entry.firstCluster);
  JsonKey("time");
  char when[20];
  if (FormatDosTime(entry.recorded, 'T', when)) {
    JsonText(when);
  } else {
    JsonNull();
  }
  JsonDamage(health);
  if (!entry.folder) {
    char crc[9];
    snprintf(crc, sizeof crc, "%08" PRIx32, bytes.crc);
    uint8_t digest[kSha1Bytes];
    FinishSha1(&bytes.sha, digest);
    char sha[2 * kSha1Bytes + 1];
    WriteHex(digest, kSha1Bytes, sha);
    JsonKey("crc32");
    JsonText(crc);
    JsonKey("sha1");
    JsonText(sha);
  }
  JsonClose('}');
  return true;
}

void JsonHead(const char* imagePath) {
  const FatGeometry& g = volume.Geometry();
  JsonReset();
  JsonOpen('{');
  JsonKey("path");
  JsonPath(imagePath);
  JsonKey("disk");
  JsonNumber(options.disk);
  JsonKey("geometry");
  JsonOpen('{');
  const struct {
    const char* key;
    int64_t value;
  } fields[] = {{"bytes_per_sector", g.bytesPerSector},
                {"sectors_per_track", g.sectorsPerTrack},
                {"heads", g.heads},
                {"sectors", g.sectors},
                {"sectors_per_cluster", g.sectorsPerCluster},
                {"fats", g.fats},
                {"sectors_per_fat", g.sectorsPerFat},
                {"root_entries", g.rootEntries},
                {"media", g.media},
                {"fat_bits", g.fatBits},
                {"clusters", g.clusters}};
  for (const auto& field : fields) {
    JsonKey(field.key);
    JsonNumber(field.value);
  }
  JsonKey("from_bpb");
  JsonBool(g.fromBpb);
  JsonClose('}');
  JsonKey("label_hex");
  JsonHex(reinterpret_cast<const uint8_t*>(volume.Label()),
          static_cast<size_t>(volume.LabelLength()));
  JsonKey("root_health");
  JsonText(volume.RootDamaged() ? "damaged" : "intact");
  JsonKey("root_damage");
  JsonOpen('[');
  char texts[4][kDamageTextBytes];
  const int count = DescribeDamage(volume.RootHealth(), texts, 4);
  for (int i = 0; i < count && i < 4; ++i) {
    JsonText(texts[i]);
  }
  JsonClose(']');
  JsonKey("entries");
  JsonOpen('[');
}

// --- extract ---

// The output folders the walk is in, by depth: 0 is DIR.
struct OutputFolder {
  bool entered;  // made or found, and made current
  bool blocked;  // not written, nor anything under it
  bool chosen;   // its time is set once its contents are written
  FileTime time;
};
OutputFolder folders[kMaxFolderDepth + 2];
bool anythingWrong;
FileIdentity imageIdentity;
bool imageIdentityKnown;

bool IsSafeName(const FatEntry& entry) {
  return static_cast<int>(strlen(entry.name)) == entry.nameLength && IsPlainFileName(entry.name);
}

void WriteFile(const FatEntry& entry, const FileTime& time) {
  FileBytes bytes = {};
  SystemError error = 0;
  if (options.force) {
    switch (OpenNamedOutput(entry.name, imageIdentityKnown ? &imageIdentity : nullptr, &bytes.file,
                            &error)) {
      case OutputOpening::kOpened:
        break;
      case OutputOpening::kIsImage:
        PrintEntryMessage(entry, "is the image being read; not written");
        anythingWrong = true;
        return;
      case OutputOpening::kRefused:
        PrintEntryFailure(entry, "write", error);
        anythingWrong = true;
        return;
    }
  } else {
    switch (OpenNewNamedOutput(entry.name, &bytes.file, &error)) {
      case NewOutput::kOpened:
        break;
      case NewOutput::kExists:
        PrintEntryMessage(entry, "exists; --force replaces it");
        anythingWrong = true;
        return;
      case NewOutput::kRefused:
        PrintEntryFailure(entry, "write", error);
        anythingWrong = true;
        return;
    }
  }
  FatHealth health = entry.health;
  volume.ReadFile(entry, FatSink{&bytes, TakeBytes}, &health);
  PrintDamage(health);
  anythingWrong = anythingWrong || IsDamaged(health);
  SetOpenFileTimes(bytes.file, time);
  const bool written = ferror(bytes.file) == 0 && bytes.error == 0;
  const bool closed = fclose(bytes.file) == 0;
  if (!written || !closed) {
    PrintEntryFailure(entry, "write", bytes.error != 0 ? bytes.error : LastFileError());
    anythingWrong = true;
  }
}

// Makes and enters the folder of `entry`; false when it is not written.
bool EnterFolder(const FatEntry& entry) {
  SystemError error = 0;
  const FolderMaking made = MakeOutputFolder(entry.name, &error);
  if (made == FolderMaking::kRefused) {
    PrintEntryFailure(entry, "make the folder", error);
    return false;
  }
  if (!EnterOutputFolder(entry.name, &error)) {
    PrintEntryFailure(entry, "enter the folder", error);
    return false;
  }
  return true;
}

// The time to set on an entry's output. Converted for every entry, in the
// order met: the answer for an hour that summer time repeats can depend on
// the previous call. A date or time that is not a valid one sets none, and
// the output keeps the time the system gave it.
FileTime OutputTimeOf(const FatEntry& entry) {
  FileTime time = ConvertRecordedTime(entry.recorded);
  char text[20];
  if (!FormatDosTime(entry.recorded, ' ', text)) {
    time.local = static_cast<time_t>(-1);
  }
  return time;
}

bool ExtractEntry(void* /*context*/, const FatEntry& entry) {
  const FileTime time = OutputTimeOf(entry);
  const Choice choice = Choose(entry);
  OutputFolder& parent = folders[entry.depth - 1];
  OutputFolder& self = folders[entry.depth];
  self = OutputFolder{false, true, false, time};
  if (parent.blocked || choice == Choice::kSkipped) {
    return true;
  }
  const bool chosen = choice == Choice::kChosen;
  if (chosen) {
    PrintEntryLine(entry);
  }
  if (!IsSafeName(entry)) {
    PrintEntryMessage(entry, "unsafe name, not written");
    anythingWrong = true;
    return true;
  }
  if (!entry.folder) {
    WriteFile(entry, time);
    return true;
  }
  if (chosen) {
    PrintDamage(entry.health);
    anythingWrong = anythingWrong || IsDamaged(entry.health);
  }
  if (!EnterFolder(entry)) {
    anythingWrong = true;
    return true;
  }
  self = OutputFolder{true, false, chosen, time};
  if (entry.tooDeep) {
    LeaveOutputFolder();
    self.entered = false;
    if (chosen) {
      SetFolderTimes(entry.name, time);
    }
  }
  return true;
}

void ExtractFolderEnd(void* /*context*/, const FatEntry& folder) {
  OutputFolder& self = folders[folder.depth];
  if (!self.entered) {
    return;
  }
  LeaveOutputFolder();
  self.entered = false;
  if (self.chosen) {
    SetFolderTimes(folder.name, self.time);
  }
}

// --- The run ---

// Opens the image and the volume of the chosen disk; 0, or the exit status.
int OpenVolume() {
  const char* path = options.imagePath;
  if (!image.Open(path)) {
    char reason[256];
    DescribeSystemError(image.OpenError(), reason, sizeof reason);
    PrintPathMessage("d88dos: cannot open '%s': %s\n", path, reason);
    return 1;
  }
  int64_t size = 0;
  if (!OpenFileSize(image.ImageStream(), &size)) {
    PrintPathMessage("d88dos: cannot open '%s': %s\n", path, "its size cannot be told");
    return 1;
  }
  uint32_t value = 0;
  Recognition recognition = {};
  recognition.verdict = Verdict::kNotD88;
  recognition.fault = HeaderFault::kShorterThanHeader;
  if (image.DiskCount() > 0) {
    image.SelectDisk(0);
    recognition.fault = CheckDiskHeader(image, &value);
    recognition.faultValue = value;
  }
  if (recognition.fault != HeaderFault::kNone && !image.ReadFailed()) {
    char fault[128];
    DescribeHeaderFault(recognition, fault, sizeof fault);
    PrintPathMessage("d88dos: '%s' is not a D88 image: %s\n", path, fault);
    return 2;
  }
  const int disks = CountPlausibleDisks(image);
  if (!image.ReadFailed() && options.disk > disks) {
    char words[96];
    snprintf(words, sizeof words, "no disk %ld: the image holds %d disk%s", options.disk, disks,
             disks == 1 ? "" : "s");
    PrintPathMessage("d88dos: '%s': %s\n", path, words);
    return 1;
  }
  image.SelectDisk(static_cast<int>(options.disk - 1));
  const VolumeOpening opening = volume.Open(&image, size);
  if (image.ReadFailed()) {
    char reason[256];
    DescribeSystemError(image.ReadError(), reason, sizeof reason);
    PrintReadFailure(stderr, "d88dos", path, reason);
    return 1;
  }
  char words[160];
  switch (opening) {
    case VolumeOpening::kOpened:
      return 0;
    case VolumeOpening::kNoBootSector:
      snprintf(words, sizeof words, "no sector C0 H0 R1 in track 0");
      break;
    case VolumeOpening::kUnknownMedia:
      snprintf(words, sizeof words,
               "no valid boot sector, and media byte 0x%02X is not one this tool knows",
               volume.UnknownMedia());
      break;
    case VolumeOpening::kTooManyClusters:
      snprintf(words, sizeof words, "its boot sector gives 65,525 clusters or more");
      break;
  }
  char shown[4096];
  PrintLocalFormatted(stderr, "d88dos: '%s' disk %ld: no DOS volume: %s\n",
                      PathAsShown(stderr, path, shown, sizeof shown), options.disk, words);
  return 2;
}

// Every PATH not found, on standard error; 1 if any, else 0.
int ReportPathsNotFound() {
  int status = 0;
  for (int i = 0; i < wantedCount; ++i) {
    if (!wanted[i].found) {
      PrintPathMessage("d88dos: '%s': %s\n", wanted[i].argument,
                       "no such file or folder on the disk");
      status = 1;
    }
  }
  return status;
}

void MarkRootPaths() {
  for (int i = 0; i < wantedCount; ++i) {
    if (wanted[i].convertible && wanted[i].names == 0) {
      wanted[i].found = true;
    }
  }
}

int List() {
  if (options.json) {
    JsonHead(options.imagePath);
  } else {
    PrintHeader();
  }
  MarkRootPaths();
  volume.Walk(FatVisitor{nullptr, ListEntry, nullptr});
  if (options.json) {
    JsonClose(']');
    JsonClose('}');
    JsonFinish();
  }
  return ReportPathsNotFound();
}

int Extract() {
  imageIdentityKnown = image.IdentifyImage(&imageIdentity);
  SystemError error = 0;
  if (options.folder != nullptr && !EnterFolderPath(options.folder, &error)) {
    char reason[256];
    DescribeSystemError(error, reason, sizeof reason);
    PrintPathMessage("d88dos: cannot enter '%s': %s\n", options.folder, reason);
    return 1;
  }
  anythingWrong = volume.RootDamaged();
  folders[0] = OutputFolder{true, false, false, FileTime{}};
  PrintHeader();
  MarkRootPaths();
  volume.Walk(FatVisitor{nullptr, ExtractEntry, ExtractFolderEnd});
  const int status = ReportPathsNotFound();
  return anythingWrong || status != 0 ? 1 : 0;
}

bool ParseDisk(const char* text) {
  char* end = nullptr;
  if (text[0] < '1' || text[0] > '9') {
    return false;
  }
  options.disk = strtol(text, &end, 10);
  return *end == '\0' && options.disk >= 1 && options.disk <= kMaxDisks;
}

int UnknownOption(const char* argument) {
  char shown[4096];
  PrintLocalFormatted(stderr, "d88dos: unknown option '%s'\n%s",
                      PathAsShown(stderr, argument, shown, sizeof shown), kUsage);
  return 1;
}

int Usage() {
  PrintText(stderr, kUsage);
  return 1;
}

}  // namespace

int OpenDosVolume(const char* path, long disk, D88Image** opened, FatVolume** found) {
  options = Options{Verb::kNone, disk, false, false, nullptr, path};
  *opened = &image;
  *found = &volume;
  return OpenVolume();
}

int RunD88Dos(int argc, char** argv) {
  options = Options{Verb::kNone, 1, false, false, nullptr, nullptr};
  wantedCount = 0;
  poolUsed = 0;
  bool optionsEnded = false;
  bool diskGiven = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const bool option = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
    if (option && strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (option && (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0)) {
      PrintText(stdout, kHelp);
      return 0;
    } else if (option && strcmp(argument, "--version") == 0) {
      PrintText(stdout, kVersion);
      return 0;
    } else if (!optionsEnded && SystemHelpOption() != nullptr &&
               strcmp(argument, SystemHelpOption()) == 0) {
      PrintText(stdout, kHelp);
      return 0;
    } else if (options.verb == Verb::kNone && !option) {
      if (strcmp(argument, "list") == 0) {
        options.verb = Verb::kList;
      } else if (strcmp(argument, "extract") == 0) {
        options.verb = Verb::kExtract;
      } else if (IsWriteVerb(argument)) {
        return RunWriteVerb(argument, argc - i - 1, argv + i + 1);
      } else {
        char shown[4096];
        PrintLocalFormatted(stderr, "d88dos: unknown command '%s'\n%s",
                            PathAsShown(stderr, argument, shown, sizeof shown), kUsage);
        return 1;
      }
    } else if (option && options.verb == Verb::kNone) {
      return UnknownOption(argument);
    } else if (option && strcmp(argument, "--disk") == 0) {
      if (i + 1 == argc || diskGiven || !ParseDisk(argv[++i])) {
        return Usage();
      }
      diskGiven = true;
    } else if (option && options.verb == Verb::kList && strcmp(argument, "--json") == 0) {
      options.json = true;
    } else if (option && options.verb == Verb::kExtract &&
               (strcmp(argument, "--force") == 0 || strcmp(argument, "-f") == 0)) {
      options.force = true;
    } else if (option && options.verb == Verb::kExtract && strcmp(argument, "-C") == 0) {
      if (i + 1 == argc || options.folder != nullptr || argv[i + 1][0] == '\0') {
        return Usage();
      }
      options.folder = argv[++i];
    } else if (option) {
      return UnknownOption(argument);
    } else if (options.imagePath == nullptr) {
      options.imagePath = argument;
    } else if (wantedCount == kMaxPaths || !AddWanted(argument)) {
      PrintLocalFormatted(stderr, "d88dos: too many PATHs\n");
      return 1;
    }
  }
  if (options.verb == Verb::kNone || options.imagePath == nullptr || options.imagePath[0] == '\0') {
    return Usage();
  }
  int status = OpenVolume();
  if (status == 0) {
    status = options.verb == Verb::kList ? List() : Extract();
    if (image.ReadFailed()) {
      char reason[256];
      DescribeSystemError(image.ReadError(), reason, sizeof reason);
      PrintReadFailure(stderr, "d88dos", options.imagePath, reason);
      status = 1;
    }
  }
  image.Open(nullptr);
  SystemError error = 0;
  if (!FinishStandardOutput(&error)) {
    char reason[256];
    DescribeSystemError(error, reason, sizeof reason);
    PrintLocalFormatted(stderr, "d88dos: cannot write the listing: %s\n", reason);
    return status == 2 ? 2 : 1;
  }
  return status;
}
