#include "common/merge_report.h"

#include <cinttypes>
#include <cstdio>

#include "common/recognition.h"
#include "common/text_output.h"

namespace {

const char* Plural(int64_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// "1, 3": the dumps whose bits are set, numbered from 1.
void DumpList(uint32_t dumpsHolding, char* text, size_t capacity) {
  size_t used = 0;
  text[0] = '\0';
  for (int d = 0; d < kMaxDumps && used < capacity; ++d) {
    if (dumpsHolding & (1u << d)) {
      const int length =
          snprintf(text + used, capacity - used, "%s%d", used == 0 ? "" : ", ", d + 1);
      if (length > 0) {
        used += static_cast<size_t>(length);
      }
    }
  }
}

// The track whose lines are being printed, and how many it has had.
struct TrackLines {
  int disk, track;
  int lines;
};
TrackLines trackLines = {-1, -1, 0};

// Says how many of the current track's lines were not shown, if any.
void EndTrackLines() {
  const int leftOut = trackLines.lines - kMaxTrackReportLines;
  if (leftOut > 0) {
    PrintLocalFormatted(stdout, "disk %d, track %d: %d more %s not shown\n", trackLines.disk + 1,
                        trackLines.track, leftOut, Plural(leftOut, "line", "lines"));
  }
  trackLines = TrackLines{-1, -1, 0};
}

// Counts a line of `sector`'s track; true when it is to be shown.
bool ShowLine(const MergedSector& sector) {
  if (sector.disk != trackLines.disk || sector.track != trackLines.track) {
    EndTrackLines();
    trackLines = TrackLines{sector.disk, sector.track, 0};
  }
  return ++trackLines.lines <= kMaxTrackReportLines;
}

const char* MediaName(int media, char* text, size_t capacity) {
  switch (media) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    default:
      snprintf(text, capacity, "0x%02x", media & 0xFF);
      return text;
  }
}

int PrintNotSameDisk(const MergeResult& result, const MergeFailure& failure) {
  const DiskSameness& sameness = result.sameness;
  char disk[32] = "";
  if (result.disk > 0) {
    snprintf(disk, sizeof disk, "its disk %d", result.disk + 1);
  }
  char why[160];
  if (sameness.media != sameness.firstMedia) {
    char media[8];
    char firstMedia[8];
    snprintf(why, sizeof why, "%s is %s, not %s", disk[0] != '\0' ? disk : "its media",
             MediaName(sameness.media, media, sizeof media),
             MediaName(sameness.firstMedia, firstMedia, sizeof firstMedia));
  } else {
    snprintf(why, sizeof why, "%s shares %" PRId64 " of %" PRId64 " sectors",
             disk[0] != '\0' ? disk : "it", sameness.shared, sameness.sectors);
  }
  char shown[4096];
  char firstShown[4096];
  PrintLocalFormatted(stderr, "d88merge: '%s' is not a dump of the same disk as '%s' (%s)\n",
                      PathAsShown(stderr, failure.dumpPaths[result.dump], shown, sizeof shown),
                      PathAsShown(stderr, failure.dumpPaths[0], firstShown, sizeof firstShown),
                      why);
  return 1;
}

}  // namespace

void PrintPathMessage(const char* format, const char* path, const char* text) {
  char shown[4096];
  PrintLocalFormatted(stderr, format, PathAsShown(stderr, path, shown, sizeof shown), text);
}

void StartMergeReport() {
  trackLines = TrackLines{-1, -1, 0};
}

void PrintMergedSector(const MergedSector& sector) {
  char sectors[16];
  if (sector.rLast != sector.r) {
    snprintf(sectors, sizeof sectors, "R%d-R%d", sector.r, sector.rLast);
  } else {
    snprintf(sectors, sizeof sectors, "R%d", sector.r);
  }
  char place[96];
  snprintf(place, sizeof place, "disk %d, track %d, C%d H%d %s N%d: ", sector.disk + 1,
           sector.track, sector.c, sector.h, sectors, sector.n);
  if (sector.recovered && ShowLine(sector)) {
    PrintLocalFormatted(stdout, "%srecovered from dump %d\n", place, sector.from + 1);
  }
  if (sector.conflict && ShowLine(sector)) {
    char holding[kMaxDumps * 4];
    DumpList(sector.goodIn, holding, sizeof holding);
    PrintLocalFormatted(stdout, "%sconflict: dumps %s hold good copies that differ\n", place,
                        holding);
  }
  if (sector.unrecovered && ShowLine(sector)) {
    PrintLocalFormatted(stdout, "%sunrecovered\n", place);
  }
}

void PrintMergedDisk(const MergedDisk& disk) {
  EndTrackLines();
  for (int d = 0; d < kMaxDumps; ++d) {
    if (disk.pastSizeField[d] > 0) {
      PrintLocalFormatted(stdout,
                          "disk %d: dump %d's size field is too small: its records run %" PRId64
                          " %s past it\n",
                          disk.disk + 1, d + 1, disk.pastSizeField[d],
                          Plural(disk.pastSizeField[d], "byte", "bytes"));
    }
  }
}

void DescribeDiskNotMerged(const DiskNotMerged& notMerged, char* text, int capacity) {
  if (capacity <= 0) {
    return;
  }
  text[0] = '\0';
  if (notMerged.disk < 0) {
    return;
  }
  Recognition recognition = {};
  recognition.verdict = Verdict::kNotD88;
  recognition.fault = notMerged.fault;
  recognition.faultValue = notMerged.faultValue;
  DescribeHeaderFault(recognition, text, capacity);
}

void PrintDiskNotMerged(const DiskNotMerged& notMerged, const char* firstDumpPath) {
  if (notMerged.disk < 0) {
    return;
  }
  char why[160];
  DescribeDiskNotMerged(notMerged, why, sizeof why);
  char after[48] = "";
  if (notMerged.disksAfter > 0) {
    snprintf(after, sizeof after, ", nor the %d after it", notMerged.disksAfter);
  }
  char shown[4096];
  PrintLocalFormatted(stderr, "d88merge: disk %d of '%s' is not merged%s: %s\n", notMerged.disk + 1,
                      PathAsShown(stderr, firstDumpPath, shown, sizeof shown), after, why);
}

void AddMergedCounts(MergedDisk* sum, const MergedDisk& disk) {
  sum->sectors += disk.sectors;
  sum->recovered += disk.recovered;
  sum->conflicts += disk.conflicts;
  sum->unrecovered += disk.unrecovered;
}

void PrintMergeSummary(const MergedDisk& total, int disks) {
  PrintLocalFormatted(stdout,
                      "%" PRId64 " %s in %d %s: %" PRId64 " recovered, %" PRId64 " %s, %" PRId64
                      " unrecovered\n",
                      total.sectors, Plural(total.sectors, "sector", "sectors"), disks,
                      Plural(disks, "disk", "disks"), total.recovered, total.conflicts,
                      Plural(total.conflicts, "conflict", "conflicts"), total.unrecovered);
}

int PrintCannotOpenDump(const char* path, SystemError error) {
  char reason[256];
  DescribeSystemError(error, reason, sizeof reason);
  PrintPathMessage("d88merge: cannot open '%s': %s\n", path, reason);
  return 1;
}

int PrintCannotWriteMerged(const char* outputPath, const char* reason) {
  PrintPathMessage("d88merge: cannot write '%s': %s\n", outputPath, reason);
  return 1;
}

int PrintCannotWriteMerged(const char* outputPath, SystemError error) {
  char reason[256];
  DescribeSystemError(error, reason, sizeof reason);
  return PrintCannotWriteMerged(outputPath, reason);
}

int PrintTooManyDumps() {
  PrintLocalFormatted(stderr, "d88merge: at most %d dumps can be merged at once\n", kMaxDumps);
  return 1;
}

int PrintMergeEnd(const MergeResult& result, const MergeFailure& failure) {
  switch (result.end) {
    case MergeEnd::kMerged:
      return 0;
    case MergeEnd::kNotD88: {
      Recognition recognition = {};
      recognition.verdict = Verdict::kNotD88;
      recognition.fault = result.fault;
      recognition.faultValue = result.faultValue;
      char fault[128];
      DescribeHeaderFault(recognition, fault, sizeof fault);
      PrintPathMessage("d88merge: '%s' is not a D88 image: %s\n", failure.dumpPaths[result.dump],
                       fault);
      return 2;
    }
    case MergeEnd::kNotSameDisk:
      return PrintNotSameDisk(result, failure);
    case MergeEnd::kReadFailed: {
      char reason[256];
      DescribeSystemError(failure.readError, reason, sizeof reason);
      PrintReadFailure(stderr, "d88merge", failure.dumpPaths[result.dump], reason);
      return 1;
    }
    case MergeEnd::kDumpChanged:
      PrintPathMessage("d88merge: cannot read '%s': %s\n", failure.dumpPaths[result.dump],
                       "it grew shorter while it was read");
      return 1;
    case MergeEnd::kTooManyRecords: {
      char reason[160];
      snprintf(reason, sizeof reason,
               "track %d of disk %d would hold more than %d sectors, more than D88 can count",
               result.track, result.disk + 1, kMaxMergedRecords);
      return PrintCannotWriteMerged(failure.outputPath, reason);
    }
    case MergeEnd::kTooLarge: {
      char reason[160];
      snprintf(reason, sizeof reason,
               "with disk %d the image would reach 2 GiB, more than D88's sizes can hold",
               result.disk + 1);
      return PrintCannotWriteMerged(failure.outputPath, reason);
    }
    case MergeEnd::kWriteFailed:
      return PrintCannotWriteMerged(failure.outputPath, failure.writeError);
  }
  return 1;
}
