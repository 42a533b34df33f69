#include "merge/command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/dump_merge.h"
#include "common/json_writer.h"
#include "common/merge_conflicts.h"
#include "common/merge_driver.h"
#include "common/merge_report.h"
#include "common/new_file.h"
#include "common/output_health.h"
#include "common/outputs_report.h"
#include "common/text_output.h"
#include "d88/d88_image.h"
#include "platform/platform.h"

namespace {

const char kUsage[] =
    "Usage: d88merge [--json] [-f|--force] -o OUTPUT DUMP DUMP...\n"
    "Try 'd88merge --help' for more information.\n";

const char kHelp[] =
    "Usage: d88merge [--json] [-f|--force] -o OUTPUT DUMP DUMP...\n"
    "Make one D88 image, OUTPUT, out of two or more dumps of the same disks,\n"
    "taking each sector from the first dump that holds it whole. DUMP 1, the\n"
    "first given, is the base: its disks, its tracks' order, its headers.\n"
    "\n"
    "  -o OUTPUT    the merged image to write; never one of the dumps\n"
    "  -f, --force  replace OUTPUT if it exists (a link itself, not its target)\n"
    "  --json       print the report as one JSON document (UTF-8)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "A copy of a sector is whole when its status and deleted-data bytes are 0\n"
    "and it holds all the 128 << N bytes its N says. The report names each\n"
    "sector taken from a later dump (recovered), each whose whole copies\n"
    "differ (conflict: the first is kept) and each whole in no dump\n"
    "(unrecovered), then the files d88cut would write from OUTPUT and whether\n"
    "each is intact.\n"
    "\n"
    "Exit status: 0 OUTPUT was written, whatever is left unrecovered; 1 a usage\n"
    "error, a dump that cannot be read or is of another disk, or OUTPUT refused\n"
    "or not written; 2 a dump is not a D88 image. See d88merge(1).\n";

const char kVersion[] = "d88merge " D88CUT_VERSION "\n";

// The dumps as given.
const char* dumpPaths[kMaxDumps];
int dumpCount;

// The merged image, written into a new file beside OUTPUT, which takes
// OUTPUT's name only once it is whole and the report is out.
const char* outputPath;
bool force;
NewFile output;
int disksMerged;

// The merged image read back, to judge the files d88cut would write from it.
D88Image merged;
DiskHealth health;

bool asJson;

// The text report's counts over every disk.
MergedDisk total;
// The conflicts the outputs of the merged image may rest on.
MergeConflicts conflicts;

// In JSON each disk's sectors are listed three times over (recovered,
// conflicts, unrecovered), so they are kept in a scratch file until the
// disk is done: there can be more of them than memory should hold.
FILE* spool;
int64_t spooled;
SystemError reportError;
int disksShown;

// The JSON document itself waits in a scratch file of its own until the
// image is whole, so that standard output carries all of it or nothing.
FILE* document;

// --- The report as text ---

void SectorAsText(void* /*context*/, const MergedSector& sector) {
  NoteMergeConflicts(&conflicts, sector);
  PrintMergedSector(sector);
}

void DiskAsText(void* /*context*/, const MergedDisk& disk) {
  AddMergedCounts(&total, disk);
  PrintMergedDisk(disk);
}

// --- The report as JSON ---

void SectorToSpool(void* /*context*/, const MergedSector& sector) {
  NoteMergeConflicts(&conflicts, sector);
  if (reportError != 0) {
    return;
  }
  if (fwrite(&sector, sizeof sector, 1, spool) != 1) {
    reportError = LastFileError();
    return;
  }
  ++spooled;
}

void JsonSector(const MergedSector& sector) {
  JsonOpen('{');
  JsonKey("track");
  JsonNumber(sector.track);
  JsonKey("c");
  JsonNumber(sector.c);
  JsonKey("h");
  JsonNumber(sector.h);
  JsonKey("r");
  JsonNumber(sector.r);
  JsonKey("r_last");
  JsonNumber(sector.rLast);
  JsonKey("n");
  JsonNumber(sector.n);
}

// The disk's sectors of one kind, read back from the spool.
void JsonSectorList(const char* key, int kind) {
  JsonKey(key);
  JsonOpen('[');
  if (reportError == 0 && !SeekFile(spool, 0)) {
    reportError = LastFileError();
  }
  for (int64_t i = 0; i < spooled && reportError == 0; ++i) {
    MergedSector sector;
    if (fread(&sector, sizeof sector, 1, spool) != 1) {
      reportError = LastFileError();
      break;
    }
    if (kind == 0 && sector.recovered) {
      JsonSector(sector);
      JsonKey("from");
      JsonNumber(sector.from + 1);
      JsonClose('}');
    } else if (kind == 1 && sector.conflict) {
      JsonSector(sector);
      JsonKey("good_in");
      JsonOpen('[');
      for (int d = 0; d < kMaxDumps; ++d) {
        if (sector.goodIn & (1u << d)) {
          JsonNumber(d + 1);
        }
      }
      JsonClose(']');
      JsonClose('}');
    } else if (kind == 2 && sector.unrecovered) {
      JsonSector(sector);
      JsonClose('}');
    }
  }
  JsonClose(']');
}

void DiskAsJson(void* /*context*/, const MergedDisk& disk) {
  AddMergedCounts(&total, disk);
  if (disksShown++ == 0) {
    JsonKey("disks");
    JsonOpen('[');
  }
  JsonOpen('{');
  JsonKey("sectors");
  JsonNumber(disk.sectors);
  JsonSectorList("recovered", 0);
  JsonSectorList("conflicts", 1);
  JsonSectorList("unrecovered", 2);
  JsonKey("size_field_too_small");
  JsonOpen('[');
  for (int d = 0; d < kMaxDumps; ++d) {
    if (disk.pastSizeField[d] > 0) {
      JsonOpen('{');
      JsonKey("dump");
      JsonNumber(d + 1);
      JsonKey("records_past_by");
      JsonNumber(disk.pastSizeField[d]);
      JsonClose('}');
    }
  }
  JsonClose(']');
  JsonClose('}');
  // The next disk's sectors from the spool's start again.
  if (reportError == 0 && !SeekFile(spool, 0)) {
    reportError = LastFileError();
  }
  spooled = 0;
}

// The first dump's disk the merge stopped at, when there is one.
void JsonNotMerged(const DiskNotMerged& notMerged) {
  if (notMerged.disk < 0) {
    return;
  }
  char why[160];
  DescribeDiskNotMerged(notMerged, why, sizeof why);
  JsonKey("not_merged");
  JsonOpen('{');
  JsonKey("disk");
  JsonNumber(notMerged.disk + 1);
  JsonKey("disks_after");
  JsonNumber(notMerged.disksAfter);
  JsonKey("why");
  JsonText(why);
  JsonClose('}');
}

// --- Failures ---

int CannotWrite(SystemError error) {
  return PrintCannotWriteMerged(outputPath, error);
}

// Says why the report could not be written; returns 1.
int CannotWriteReport(SystemError error) {
  char reason[256];
  DescribeSystemError(error, reason, sizeof reason);
  PrintLocalFormatted(stderr, "d88merge: cannot write the report: %s\n", reason);
  return 1;
}

// The report's first failure: the spool's or the document's, else standard
// output's.
int ReportFailed() {
  SystemError error = reportError;
  if (error == 0 && document != nullptr && ferror(document) != 0) {
    error = LastFileError();
  }
  if (error == 0) {
    FinishStandardOutput(&error);
  }
  return CannotWriteReport(error);
}

// Whether the report can still be written: the merge stops when not.
bool ReportGoesOn(void* /*context*/) {
  return reportError == 0 && ferror(asJson ? document : stdout) == 0;
}

// --- The steps of a merge ---

// Whether OUTPUT may be written: never over a dump or a folder, and over
// anything else only with --force. 0, or the exit status of the refusal.
int CheckOutput() {
  PathStatus status;
  SystemError error = 0;
  if (!InspectPath(outputPath, &status, &error)) {
    return CannotWrite(error);
  }
  const int dump = status.resolves ? MergeDumpThatIs(status.target) : 0;
  if (dump != 0) {
    char text[64];
    snprintf(text, sizeof text, "%d", dump);
    PrintPathMessage("d88merge: '%s' is dump %s, which is never written over\n", outputPath, text);
    return 1;
  }
  if (status.exists && !status.isLink && IsFolderPath(outputPath)) {
    PrintPathMessage("d88merge: '%s' is a folder, %s\n", outputPath, "which is never written over");
    return 1;
  }
  if (status.exists && !force) {
    PrintPathMessage("d88merge: '%s' exists%s; --force replaces it\n", outputPath,
                     status.isLink ? " (a link)" : "");
    return 1;
  }
  return 0;
}

int CreateOutput() {
  SystemError error = 0;
  return CreateNewFile(&output, outputPath, &error) ? 0 : CannotWrite(error);
}

// In JSON, opens the spool and the document and writes the document's
// head. 0, or the exit status.
int StartReport() {
  if (!asJson) {
    return 0;
  }
  SystemError error = 0;
  spool = OpenScratchFile(&error);
  document = spool != nullptr ? OpenScratchFile(&error) : nullptr;
  if (document == nullptr) {
    PrintLocalFormatted(stderr, "d88merge: cannot write the report: %s\n", "no scratch file");
    return 1;
  }
  JsonReset(document);
  JsonOpen('{');
  JsonKey("dumps");
  JsonOpen('[');
  for (int d = 0; d < dumpCount; ++d) {
    JsonPath(dumpPaths[d]);
  }
  JsonClose(']');
  JsonKey("output");
  JsonPath(outputPath);
  return 0;
}

int WriteImage() {
  const MergeWatch watch = {nullptr, asJson ? SectorToSpool : SectorAsText,
                            asJson ? DiskAsJson : DiskAsText, nullptr, ReportGoesOn};
  const int status = WriteMergedImage(&output, watch, &disksMerged);
  if (status != 0 && !ReportGoesOn(nullptr)) {
    return ReportFailed();
  }
  return status;
}

// Closes the merged image and reads it back to judge the files d88cut
// would write from it. 0, or the exit status when it cannot be written or
// read.
int JudgeMerged() {
  if (!CloseNewFile(&output)) {
    return CannotWrite(output.error);
  }
  if (!merged.Open(output.temporary)) {
    return CannotWrite(merged.OpenError());
  }
  JudgeOutputs(merged, &health);
  const SystemError readError = merged.ReadFailed() ? merged.ReadError() : 0;
  merged.Open(nullptr);
  return readError == 0 ? 0 : CannotWrite(readError);
}

// Copies the held JSON document to standard output. False when the copy
// fails.
bool SendDocument() {
  static char buffer[65536];
  if (fflush(document) != 0 || ferror(document) != 0 || !SeekFile(document, 0)) {
    reportError = LastFileError();
    return false;
  }
  for (;;) {
    const size_t got = ReadFromFile(document, buffer, sizeof buffer, &reportError);
    if (reportError != 0) {
      return false;
    }
    if (got == 0) {
      return true;
    }
    if (fwrite(buffer, 1, got, stdout) != got) {
      return false;
    }
  }
}

// Ends the report, in text the summary and the outputs, in JSON the whole
// document, and makes sure standard output took all of it. 0, or the exit
// status.
int EndReport() {
  if (asJson) {
    if (disksShown > 0) {
      JsonClose(']');
    }
    JsonNotMerged(MergeStoppedAt());
    JsonKey("verdict");
    JsonText(VerdictName(health.recognition.verdict));
    if (health.recognition.verdict == Verdict::kRecognised) {
      JsonOutputs(health, &conflicts);
    }
    JsonClose('}');
    JsonFinish();
    if (!SendDocument()) {
      return ReportFailed();
    }
  } else {
    PrintMergeSummary(total, disksMerged);
    if (health.recognition.verdict == Verdict::kRecognised) {
      PrintOutputsSection(health, &conflicts);
    }
  }
  SystemError error = 0;
  return reportError == 0 && FinishStandardOutput(&error) ? 0 : ReportFailed();
}

// Gives the merged image OUTPUT's name.
int KeepOutput() {
  SystemError error = 0;
  return KeepNewFile(&output, force, &error) ? 0 : CannotWrite(error);
}

// The merge, step by step; the exit status. Whatever fails, OUTPUT is as
// it was and the new file is gone.
int Merge() {
  int (*const steps[])() = {CheckOutput, CreateOutput, StartReport, WriteImage,
                            JudgeMerged, EndReport,    KeepOutput};
  int status = OpenMergeDumps(dumpPaths, dumpCount);
  for (int (*step)() : steps) {
    if (status != 0) {
      break;
    }
    status = step();
  }
  if (status != 0) {
    DropNewFile(&output);
    fflush(stdout);
  }
  return status;
}

void CloseScratchFile(FILE** file) {
  if (*file != nullptr) {
    fclose(*file);
    *file = nullptr;
  }
}

// Closes the dumps, the spool and the document; returns `status`.
int Finish(int status) {
  CloseMergeDumps();
  CloseScratchFile(&spool);
  CloseScratchFile(&document);
  return status;
}

// Forgets what the last run left: its output, counts and report state.
void ClearRunState() {
  outputPath = nullptr;
  force = false;
  output = NewFile{};
  disksMerged = 0;
  total = MergedDisk{};
  spooled = 0;
  reportError = 0;
  disksShown = 0;
  dumpCount = 0;
  conflicts.count = 0;
  StartMergeReport();
}

}  // namespace

int RunD88Merge(int argc, char** argv) {
  bool optionsEnded = false;
  asJson = false;
  ClearRunState();
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded && (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0)) {
      PrintText(stdout, kHelp);
      return 0;
    } else if (!optionsEnded && strcmp(argument, "--version") == 0) {
      PrintText(stdout, kVersion);
      return 0;
    } else if (!optionsEnded && strcmp(argument, "--json") == 0) {
      asJson = true;
    } else if (!optionsEnded && (strcmp(argument, "--force") == 0 || strcmp(argument, "-f") == 0)) {
      force = true;
    } else if (!optionsEnded && strcmp(argument, "-o") == 0) {
      if (i + 1 == argc || outputPath != nullptr) {
        PrintText(stderr, kUsage);
        return 1;
      }
      outputPath = argv[++i];
    } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
      char shown[4096];
      PrintLocalFormatted(stderr, "d88merge: unknown option '%s'\n%s",
                          PathAsShown(stderr, argument, shown, sizeof shown), kUsage);
      return 1;
    } else {
      if (paths < kMaxDumps) {
        dumpPaths[paths] = argument;
      }
      ++paths;
    }
  }
  if (outputPath == nullptr || outputPath[0] == '\0') {
    PrintText(stderr, kUsage);
    return 1;
  }
  if (paths < 2) {
    PrintLocalFormatted(stderr, "d88merge: needs at least two dumps\n%s", kUsage);
    return 1;
  }
  if (paths > kMaxDumps) {
    return PrintTooManyDumps();
  }
  dumpCount = paths;
  return Finish(Merge());
}

void ResetMergeState() {
  ResetMergeDumps();
  merged.Reset();
  DropNewFile(&output);
  Finish(0);
  ClearRunState();
  ResetTextOutput();
}
