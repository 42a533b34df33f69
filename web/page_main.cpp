// The page's entry. The worker mounts the chosen image and runs main on it in
// a fresh instance. For a recognised disk, main first passes what the disk
// map draws: each output d88cut writes and whether it is whole, and each
// sector record of the first disk and what it holds, judged as d88info
// judges them, for the page to draw while main goes on. main then runs
// d88cut on the image; the worker is told how the image was judged, to tell
// the user in plain words why an image is not the disk, and collects the
// files the run left, for the page to show. main then runs d88info, whose
// text the worker takes from there on as the report, the image's SHA-1 left
// out: the page shows the report first, and main hashes the image after it,
// which for a multi-gigabyte image takes seconds. For a disk d88cut does not
// take, between d88cut and d88info, the FAT volume's tree, files and map,
// when there is one (dos_part.h). Nothing in the module is called once main
// has returned, since its runtime has exited by then.
//
// Given several images (main MERGED DUMP DUMP...), main first merges them
// into MERGED, as d88merge does, printing d88merge's text report, and then
// does all of the above on MERGED; each record of the map then also says
// which dump its copy came from.
#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "common/checksums.h"
#include "common/dump_merge.h"
#include "common/merge_conflicts.h"
#include "common/merge_driver.h"
#include "common/merge_report.h"
#include "common/new_file.h"
#include "common/output_health.h"
#include "common/outputs_report.h"
#include "common/recognition.h"
#include "common/text_output.h"
#include "d88/d88_image.h"
#include "info/command.h"
#include "info/report.h"
#include "info/report_model.h"
#include "platform/platform.h"
#include "platform/shift_jis.h"
#include "platform/windows_names.h"
#include "tool/stages.h"
#include "web/dos_part.h"

// d88cut's run has ended: its verdict, as VerdictName gives it, and bytes
// 1-16 of the signature sector as the run found them. What is written to
// standard output and error from here on is the report.
EM_JS(void, PassRunEnd, (const char* verdict, const uint8_t* found, int length),
      { Module.d88cutRunEnded(UTF8ToString(verdict), HEAPU8.slice(found, found + length)); });

// One output d88cut writes, in write order: its name as a terminal is given
// it (Shift_JIS), whether it is a volume file, its HealthProblem bits, the
// number of the page's file that holds its bytes (-1 when the page does not
// write it), whether a later output replaces that file, whether it leaves
// that file damaged (DamagedFiles), the CRC-32 of the bytes it writes, and
// in a merged image the conflicts it rests on, in d88merge's words (""
// for none).
EM_JS(void, PassOutput,
      (const char* name, int length, int volumeFile, int problems, int file, int replaced,
       int damagedFile, uint32_t crc32, const char* conflicts),
      {
        Module.d88cutOutput(HEAPU8.slice(name, name + length), volumeFile != 0, problems, file,
                            replaced != 0, damagedFile != 0, crc32 >>> 0, UTF8ToString(conflicts));
      });

// d88info's report has ended, and with it the run but for the image's
// SHA-1; `status` is the exit status main returns.
EM_JS(void, PassReportEnd, (int status), { Module.d88cutReportEnded(status); });

// The SHA-1 of the whole image the report is about, as 40 hex digits; ""
// when a read of it failed.
EM_JS(void, PassImageSha1, (const char* hex), { Module.d88cutImageSha1(UTF8ToString(hex)); });

// The merge has ended with exit status `status` (0: MERGED is whole); its
// report is what was written since main started.
EM_JS(void, PassMergeEnd, (int status), { Module.d88cutMergeEnded(status); });

// The disk map: kMapCellBytes for each sector record, track by track. It
// comes after the outputs, and always for a recognised disk.
EM_JS(void, PassMap, (const uint8_t* cells, int length, int capped),
      { Module.d88cutMap(HEAPU8.slice(cells, cells + length), capped); });

namespace {

// A cell of the map: track, C, H, R, N, SectorRole, SectorState, the output
// holding its bytes + 1 (0 for none), and in a merged image the dump its
// record came from, numbered from 1 (0 for none).
constexpr int kMapCellBytes = 9;
// The most records drawn of one track, and of the whole disk: more than any
// real disk holds, few enough for a page to draw at once.
constexpr int kMaxMapTrackRecords = 64;
constexpr int kMaxMapCells = 4096;

uint8_t cells[kMaxMapCells * kMapCellBytes];
int cellCount;
bool capped;

// The report's sectors by file offset, for looking records up.
int sectorsByOffset[kMaxHealthSectors];

D88Image image;

// In a merged image, the dump each of the first records of each track of
// its first disk came from, numbered from 1; 0 for none.
uint8_t recordFrom[kMaxTracks][kMaxMapTrackRecords];
int recordsWritten[kMaxTracks];

void AddCell(int track, uint8_t c, uint8_t h, uint8_t r, uint8_t n, SectorRole role,
             SectorState state, int output, int from = 0) {
  if (cellCount == kMaxMapCells) {
    capped = true;
    return;
  }
  uint8_t* cell = cells + cellCount * kMapCellBytes;
  cell[0] = static_cast<uint8_t>(track);
  cell[1] = c;
  cell[2] = h;
  cell[3] = r;
  cell[4] = n;
  cell[5] = static_cast<uint8_t>(role);
  cell[6] = static_cast<uint8_t>(state);
  cell[7] = static_cast<uint8_t>(output + 1);
  cell[8] = static_cast<uint8_t>(from);
  ++cellCount;
}

// The index in health.sector of the record at `at`; -1 when d88cut neither
// reads nor needs it.
int FindSectorAt(const DiskHealth& health, int found, int64_t at) {
  const int* end = sectorsByOffset + found;
  const int* place =
      std::lower_bound(static_cast<const int*>(sectorsByOffset), end, at,
                       [&](int index, int64_t offset) { return health.sector[index].at < offset; });
  return place != end && health.sector[*place].at == at ? *place : -1;
}

// The sectors the run needs whose record the image lacks (missing where a
// read stopped, or unread past it), by track: those of track t are
// missingSectors[missingStart[t]] to missingSectors[missingStart[t + 1] -
// 1], in the report's order.
int missingSectors[kMaxHealthSectors];
int missingStart[kMaxTracks + 1];
bool missingAdded[kMaxHealthSectors];

// True for a sector the run needs whose record the image lacks, on a track
// of the map.
bool IsMissing(const HealthSector& sector) {
  return sector.at < 0 && sector.track >= 0 && sector.track < kMaxTracks;
}

// Fills missingSectors and missingStart from the report's sectors.
void ListMissingByTrack(const DiskHealth& health) {
  int count[kMaxTracks] = {};
  for (int i = 0; i < health.sectors; ++i) {
    if (IsMissing(health.sector[i])) {
      ++count[health.sector[i].track];
    }
  }
  missingStart[0] = 0;
  for (int track = 0; track < kMaxTracks; ++track) {
    missingStart[track + 1] = missingStart[track] + count[track];
  }
  int next[kMaxTracks];
  memcpy(next, missingStart, sizeof next);
  for (int i = 0; i < health.sectors; ++i) {
    if (IsMissing(health.sector[i])) {
      missingSectors[next[health.sector[i].track]++] = i;
    }
  }
}

// Adds the sectors of `track` that the run needs and the image lacks, each
// before the first record of its C, H and N with a higher R (every one when
// `header` is null), unless added already.
void AddMissing(const DiskHealth& health, int track, const uint8_t* header) {
  for (int i = missingStart[track]; i < missingStart[track + 1]; ++i) {
    const int index = missingSectors[i];
    const HealthSector& sector = health.sector[index];
    if (missingAdded[index]) {
      continue;
    }
    if (header != nullptr &&
        (sector.c != header[kRecordCylinder] || sector.h != header[kRecordHead] ||
         sector.n != header[kRecordSizeCode] || sector.r > header[kRecordSector])) {
      continue;
    }
    missingAdded[index] = true;
    AddCell(track, sector.c, sector.h, sector.r, sector.n, sector.role, sector.state,
            sector.output);
  }
}

// Each record of `track` as a sector read walks it, and among them, where
// their R puts them, the sectors the run needs there and the image lacks:
// a track the image lacks gets the row of those alone.
void MapTrack(const DiskHealth& health, int found, int track, int64_t imageSize) {
  RecordWalk walk;
  const int64_t diskEnd = static_cast<int64_t>(image.DiskBase()) + image.DiskSize();
  if (image.StartRecordWalk(track, &walk)) {
    uint8_t header[kRecordHeaderSize];
    int64_t at = 0;
    for (int taken = 0; walk.next < diskEnd && image.NextRecord(&walk, header, &at); ++taken) {
      if (taken == kMaxMapTrackRecords) {
        capped = true;
        break;
      }
      AddMissing(health, track, header);
      const int64_t end = at + kRecordHeaderSize + ReadLE16(header + kRecordDataLength);
      const int index = FindSectorAt(health, found, at);
      SectorState state = StateOfRecord(header);
      if (end > imageSize) {
        state = SectorState::kShort;
      }
      const int from = recordFrom[track][taken];
      if (index >= 0) {
        const HealthSector& sector = health.sector[index];
        AddCell(track, sector.c, sector.h, sector.r, sector.n, sector.role, sector.state,
                sector.output, from);
      } else {
        AddCell(track, header[kRecordCylinder], header[kRecordHead], header[kRecordSector],
                header[kRecordSizeCode], SectorRole::kUnused, state, -1, from);
      }
    }
  }
  AddMissing(health, track, nullptr);
}

// The map of the open image's first disk.
void PassDiskMap(const DiskHealth& health, int64_t imageSize) {
  cellCount = 0;
  capped = false;
  if (image.SelectDisk(0)) {
    ListMissingByTrack(health);
    int found = 0;
    for (int i = 0; i < health.sectors; ++i) {
      if (health.sector[i].at >= 0) {
        sectorsByOffset[found++] = i;
      }
    }
    std::sort(sectorsByOffset, sectorsByOffset + found,
              [&](int a, int b) { return health.sector[a].at < health.sector[b].at; });
    for (int track = 0; track < kMaxTracks; ++track) {
      MapTrack(health, found, track, imageSize);
    }
  }
  PassMap(cells, cellCount * kMapCellBytes, capped);
}

char16_t fileNames[kMaxHealthOutputs][kDecodedNameLength];
int outputFile[kMaxHealthOutputs];

// In a merged image, the merge's conflicts that its outputs may rest on.
MergeConflicts conflicts;

// The page's file each output ends in, into outputFile (-1: none): the page
// writes the names Windows takes, and makes names that Windows takes for
// one name one file, numbered in the order first made (platform_web.cpp).
void NumberFiles(const DiskHealth& health) {
  int files = 0;
  for (int i = 0; i < health.outputs; ++i) {
    const OutputHealth& output = health.output[i];
    int file = -1;
    char16_t decoded[kDecodedNameLength];
    if (IsPlainFileName(output.name) && DecodeName(output.name, decoded)) {
      for (int known = 0; known < files && file < 0; ++known) {
        if (IsSameWindowsFileName(fileNames[known], decoded)) {
          file = known;
        }
      }
      if (file < 0) {
        memcpy(fileNames[files], decoded, sizeof decoded);
        file = files++;
      }
    }
    outputFile[i] = file;
  }
}

// Each output, with the page's file it ends in and whether it leaves that
// file damaged, counted as d88cut and d88info count them; an output whose
// file a later output takes is replaced, as the report says.
void PassOutputs(const DiskHealth& health) {
  NumberFiles(health);
  bool written[kMaxHealthOutputs];
  for (int i = 0; i < health.outputs; ++i) {
    written[i] = outputFile[i] >= 0;
  }
  int damaged[kMaxHealthOutputs];
  bool leftDamaged[kMaxHealthOutputs] = {};
  const int count = DamagedFiles(health, written, damaged);
  for (int i = 0; i < count; ++i) {
    leftDamaged[damaged[i]] = true;
  }
  for (int i = 0; i < health.outputs; ++i) {
    const OutputHealth& output = health.output[i];
    char shown[kFileNameBytes * 3];
    const size_t length = ShowableName(output.name, shown, sizeof shown);
    char conflictWords[kConflictsNamed * 80];
    DescribeOutputConflicts(health, conflicts, i, conflictWords, sizeof conflictWords);
    PassOutput(shown, static_cast<int>(length), output.volumeFile ? 1 : 0,
               static_cast<int>(output.problems), outputFile[i], output.replaced ? 1 : 0,
               leftDamaged[i] ? 1 : 0, output.crc32, conflictWords);
  }
}

DiskHealth health;

// Judges the image as d88info does, on a reader of its own, and passes the
// outputs and the map when d88cut recognises it; d88info's report then
// takes the outputs as judged here.
void PassHealth(const char* path) {
  int64_t imageSize = 0;
  if (image.Open(path) && OpenFileSize(image.ImageStream(), &imageSize)) {
    JudgeOutputs(image, &health);
    if (health.recognition.verdict == Verdict::kRecognised) {
      PassOutputs(health);
      PassDiskMap(health, imageSize);
      if (!image.ReadFailed()) {
        UseJudgedOutputs(&health);
      }
    }
  }
  image.Open(nullptr);
}

// --- Merging several images ---

MergedDisk mergedTotal;

void PrintSector(void* /*context*/, const MergedSector& sector) {
  NoteMergeConflicts(&conflicts, sector);
  PrintMergedSector(sector);
}

void CountDisk(void* /*context*/, const MergedDisk& disk) {
  AddMergedCounts(&mergedTotal, disk);
  PrintMergedDisk(disk);
}

void NoteRecordFrom(void* /*context*/, int disk, int track, int dump) {
  if (disk != 0) {
    return;
  }
  if (recordsWritten[track] < kMaxMapTrackRecords) {
    recordFrom[track][recordsWritten[track]] = static_cast<uint8_t>(dump + 1);
  }
  ++recordsWritten[track];
}

// Merges the `count` dumps at `paths` into `output`, as d88merge does,
// printing the sectors' lines as they come, or why the merge failed; the
// exit status, as d88merge's. `*disks` gets the number of disks merged.
int MergeInto(const char* output, char** paths, int count, int* disks) {
  int status = OpenMergeDumps(paths, count);
  static NewFile merged;
  SystemError error = 0;
  if (status == 0 && !CreateNewFile(&merged, output, &error)) {
    status = PrintCannotWriteMerged(output, error);
  }
  if (status == 0) {
    const MergeWatch watch = {nullptr, PrintSector, CountDisk, NoteRecordFrom, nullptr};
    status = WriteMergedImage(&merged, watch, disks);
  }
  if (status == 0 && !KeepNewFile(&merged, false, &error)) {
    status = PrintCannotWriteMerged(output, error);
  }
  CloseMergeDumps();
  return status;
}

// Merges the dumps into `output` and ends d88merge's report: its summary
// and the outputs of the merged image; the map and the outputs are passed
// on the way, as for one image. The exit status, as d88merge's.
int Merge(const char* output, char** paths, int count) {
  int disks = 0;
  const int status = MergeInto(output, paths, count, &disks);
  if (status == 0) {
    PassHealth(output);
    PrintMergeSummary(mergedTotal, disks);
    if (health.recognition.verdict == Verdict::kRecognised) {
      PrintOutputsSection(health, &conflicts);
    }
  }
  PassMergeEnd(status);
  return status;
}

// Hashes the image at `path`, after its report, and passes its SHA-1.
void PassImageHash(const char* path) {
  uint8_t digest[kSha1Bytes];
  char hex[2 * kSha1Bytes + 1] = "";
  if (image.Open(path) && HashImage(image, digest)) {
    WriteHex(digest, kSha1Bytes, hex);
  }
  image.Open(nullptr);
  PassImageSha1(hex);
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine commandLine(argc, argv);
  PrepareLocalTime();
  char* imageArguments[] = {commandLine.argv[0], commandLine.argv[1], nullptr};
  if (commandLine.argc > 2) {
    const int merged = Merge(commandLine.argv[1], commandLine.argv + 2, commandLine.argc - 2);
    if (merged != 0) {
      return merged;
    }
  } else if (commandLine.argc == 2) {
    // The health first, for the page to draw the map while d88cut runs.
    PassHealth(commandLine.argv[1]);
  }
  const int argumentCount = commandLine.argc > 2 ? 2 : commandLine.argc;
  const int status = RunD88Cut(argumentCount, imageArguments);
  const Recognition& recognition = RunRecognition();
  PassRunEnd(VerdictName(recognition.verdict), recognition.found, kSignatureLength);
  // A disk d88cut does not take may hold a FAT volume: its tree, files and
  // map, as d88dos reads them.
  if (argumentCount == 2 && recognition.verdict != Verdict::kRecognised &&
      recognition.verdict != Verdict::kNotD88) {
    PassDosVolume(commandLine.argv[1]);
  }
  if (argumentCount == 2) {
    char name[] = "d88info";
    char* infoArguments[] = {name, commandLine.argv[1], nullptr};
    DeferImageHash();
    RunD88Info(2, infoArguments);
    PassReportEnd(status);
    PassImageHash(commandLine.argv[1]);
  }
  return status;
}
