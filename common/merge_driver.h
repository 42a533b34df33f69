// One merge of dumps into a new image file, as d88merge and the page both
// run it: the dumps opened and sized, the merged image written into a
// NewFile, and every failure named in d88merge's words on standard error.
#ifndef COMMON_MERGE_DRIVER_H_
#define COMMON_MERGE_DRIVER_H_

#include "common/dump_merge.h"
#include "common/new_file.h"
#include "platform/platform.h"

// Opens the `count` dumps at `paths`, dump 1 first, and tells each one's
// size; the paths must outlive the merge. 0, or the exit status after
// saying on standard error why there are too many or why the first that
// fails cannot be opened, read or sized.
int OpenMergeDumps(const char* const* paths, int count);

// The number (from 1) of the open dump that is the file `target`; 0 when
// none is.
int MergeDumpThatIs(const FileIdentity& target);

// What the caller is told as the merge goes on, as MergeSink says: each
// sector the report names, each disk's counts and, when given, each record
// written. `goOn`, when given, is asked before each write of the image:
// false stops the merge.
struct MergeWatch {
  void* context;
  void (*sector)(void* context, const MergedSector& sector);
  void (*disk)(void* context, const MergedDisk& disk);
  void (*record)(void* context, int disk, int track, int dump);
  bool (*goOn)(void* context);
};

// Merges the open dumps into `output`, created and open. 0 when the whole
// image is in it, with the disks written in `*disks`, after saying on
// standard error which disk of dump 1 it stopped at, if any, and why.
// Otherwise `output` is dropped and the exit status returned, after saying
// why on standard error; when `goOn` stopped the merge, 1 and nothing said.
int WriteMergedImage(NewFile* output, const MergeWatch& watch, int* disks);

// The disk of dump 1 that the last whole merge stopped at, though dump 1
// has it; its `disk` is -1 when there is none.
DiskNotMerged MergeStoppedAt();

// Closes the dumps.
void CloseMergeDumps();
// Returns the dumps' readers to how they were at start-up.
void ResetMergeDumps();

#endif  // COMMON_MERGE_DRIVER_H_
