// The text of a merge's report, as d88merge prints it and the page shows
// it: a line for each sector the merge names, then a summary line; and the
// message for a merge that ended before its image was whole.
#ifndef COMMON_MERGE_REPORT_H_
#define COMMON_MERGE_REPORT_H_

#include <cstdint>

#include "common/dump_merge.h"
#include "platform/platform.h"

// The most lines the report shows for one track; past them, one line
// says how many more there were. As many as d88info shows of a track's
// oddities.
constexpr int kMaxTrackReportLines = 32;

// Forgets the track whose lines were counted last: call before a merge.
void StartMergeReport();

// Prints the lines of a sector, or of a run of them, on standard output:
// recovered (from which dump), conflict (which dumps hold the good copies
// that differ) and unrecovered, as many as apply; past a track's first
// kMaxTrackReportLines lines, they are counted instead.
void PrintMergedSector(const MergedSector& sector);

// Ends a disk's lines: how many of its last track's were not shown, and
// each dump whose size field is too small for its records.
void PrintMergedDisk(const MergedDisk& disk);

// Adds a disk's counts to `sum`.
void AddMergedCounts(MergedDisk* sum, const MergedDisk& disk);

// Prints the summary line of `total`, the counts over `disks` disks.
void PrintMergeSummary(const MergedDisk& total, int disks);

// What the merge knew when it ended early: the dumps' paths as given, the
// read error of the dump it names, and OUTPUT with the error of its write.
struct MergeFailure {
  const char* const* dumpPaths;
  SystemError readError;
  const char* outputPath;
  SystemError writeError;
};

// Prints on standard error why a merge that did not end in kMerged ended,
// and returns the exit status: 2 for a dump that is not a D88 image, 1
// otherwise, 0 for kMerged (which prints nothing).
int PrintMergeEnd(const MergeResult& result, const MergeFailure& failure);

// Why the merge stopped at `notMerged`, a disk of the first dump that it
// has: the rule its header breaks, in d88info's words; "" when it stopped
// at none.
void DescribeDiskNotMerged(const DiskNotMerged& notMerged, char* text, int capacity);

// Prints on standard error the first dump's disk that was not merged, and
// why, when there is one (`firstDumpPath` is the first dump's path).
void PrintDiskNotMerged(const DiskNotMerged& notMerged, const char* firstDumpPath);

// Prints on standard error `format`, whose first %s is `path` as the
// terminal is shown it and whose second is `text`.
void PrintPathMessage(const char* format, const char* path, const char* text);

// Prints on standard error that dump `path` cannot be opened, and why;
// returns 1.
int PrintCannotOpenDump(const char* path, SystemError error);

// Prints on standard error that the output path cannot be written, with
// `reason`; returns 1.
int PrintCannotWriteMerged(const char* outputPath, const char* reason);
int PrintCannotWriteMerged(const char* outputPath, SystemError error);

// Prints on standard error that more than kMaxDumps dumps were given;
// returns 1.
int PrintTooManyDumps();

#endif  // COMMON_MERGE_REPORT_H_
