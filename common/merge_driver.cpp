#include "common/merge_driver.h"

#include <cstdio>

#include "common/merge_report.h"
#include "d88/d88_image.h"

namespace {

// The dumps as given, each open in a reader of its own.
D88Image dumps[kMaxDumps];
D88Image* readers[kMaxDumps];
const char* const* dumpPaths;
int64_t dumpSizes[kMaxDumps];
int dumpCount;
DiskNotMerged stoppedAt;

struct Writing {
  NewFile* output;
  const MergeWatch* watch;
  bool stopped;  // goOn said no
};

bool WriteAt(void* context, int64_t offset, const uint8_t* bytes, size_t length) {
  Writing* writing = static_cast<Writing*>(context);
  const MergeWatch& watch = *writing->watch;
  if (watch.goOn != nullptr && !watch.goOn(watch.context)) {
    writing->stopped = true;
    return false;
  }
  return WriteNewFileAt(writing->output, offset, bytes, length);
}

void Sector(void* context, const MergedSector& sector) {
  const MergeWatch& watch = *static_cast<Writing*>(context)->watch;
  watch.sector(watch.context, sector);
}

void Disk(void* context, const MergedDisk& disk) {
  const MergeWatch& watch = *static_cast<Writing*>(context)->watch;
  watch.disk(watch.context, disk);
}

void Record(void* context, int disk, int track, int dump) {
  const MergeWatch& watch = *static_cast<Writing*>(context)->watch;
  watch.record(watch.context, disk, track, dump);
}

// The merge's end in d88merge's words; the exit status.
int SayMergeEnd(const MergeResult& result, const NewFile& output) {
  const SystemError readError =
      result.end == MergeEnd::kReadFailed ? dumps[result.dump].ReadError() : 0;
  return PrintMergeEnd(result, MergeFailure{dumpPaths, readError, output.path, output.error});
}

}  // namespace

int OpenMergeDumps(const char* const* paths, int count) {
  if (count > kMaxDumps) {
    return PrintTooManyDumps();
  }
  dumpPaths = paths;
  dumpCount = 0;
  for (int d = 0; d < count; ++d) {
    if (!dumps[d].Open(paths[d])) {
      return PrintCannotOpenDump(paths[d], dumps[d].OpenError());
    }
    ++dumpCount;
    if (dumps[d].ReadFailed()) {
      const MergeResult result = {MergeEnd::kReadFailed, d, 0, 0, HeaderFault::kNone, 0, 0, 0};
      return PrintMergeEnd(result, MergeFailure{paths, dumps[d].ReadError(), nullptr, 0});
    }
    if (!OpenFileSize(dumps[d].ImageStream(), &dumpSizes[d])) {
      PrintPathMessage("d88merge: cannot open '%s': %s\n", paths[d], "its size cannot be told");
      return 1;
    }
    readers[d] = &dumps[d];
  }
  return 0;
}

int MergeDumpThatIs(const FileIdentity& target) {
  for (int d = 0; d < dumpCount; ++d) {
    FileIdentity identity;
    if (dumps[d].IdentifyImage(&identity) && identity.volume == target.volume &&
        identity.index == target.index) {
      return d + 1;
    }
  }
  return 0;
}

int WriteMergedImage(NewFile* output, const MergeWatch& watch, int* disks) {
  Writing writing = {output, &watch, false};
  const MergeSink sink = {&writing, WriteAt, Sector, Disk,
                          watch.record != nullptr ? Record : nullptr};
  const MergeResult result = MergeDumps(readers, dumpSizes, dumpCount, sink);
  stoppedAt = result.notMerged;
  if (result.end != MergeEnd::kMerged) {
    DropNewFile(output);
    if (writing.stopped) {
      return 1;
    }
    // The report's lines so far come before the word why it ends.
    fflush(stdout);
    return SayMergeEnd(result, *output);
  }
  PrintDiskNotMerged(result.notMerged, dumpPaths[0]);
  *disks = result.disks;
  return 0;
}

DiskNotMerged MergeStoppedAt() {
  return stoppedAt;
}

void CloseMergeDumps() {
  for (int d = 0; d < dumpCount; ++d) {
    dumps[d].Open(nullptr);
  }
  dumpCount = 0;
}

void ResetMergeDumps() {
  stoppedAt = DiskNotMerged{};
  for (D88Image& dump : dumps) {
    dump.Reset();
  }
  dumpCount = 0;
}
