#include "info/command.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/checksums.h"
#include "common/text_output.h"
#include "d88/d88_image.h"
#include "info/brief_line.h"
#include "info/folder_walk.h"
#include "info/report.h"
#include "platform/platform.h"

namespace {

D88Image image;

const char kUsage[] =
    "Usage: d88info [--tracks] [--json | --brief] IMAGE...\n"
    "Try 'd88info --help' for more information.\n";

const char kHelp[] =
    "Usage: d88info [--tracks] [--json | --brief] IMAGE...\n"
    "Show what each D88 disk image IMAGE holds, whether d88cut takes it, and\n"
    "which of the files d88cut writes from it are whole, with their checksums.\n"
    "A folder given as IMAGE stands for every file under it named *.d88.\n"
    "\n"
    "  --tracks    also list every track's sector IDs (C H R N)\n"
    "  --json      print each report as one JSON document on one line (UTF-8)\n"
    "  --brief     print one line for each image, in UTF-8: its verdict and\n"
    "              damaged files\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The verdict line says what d88cut does with the image's first disk:\n"
    "recognised (d88cut unpacks it), not a D88 image, no sector C0 H0 R1 N1 on\n"
    "the first disk, or signature differs (with the 16 bytes found).\n"
    "\n"
    "Exit status: 0 every image reads as D88, whatever the verdict; 1 one\n"
    "cannot be opened or read, a folder holds none, or a usage error; else 2\n"
    "one is not a D88 image.\n"
    "d88info only reads the images; it writes no file. See d88info(1).\n";

const char kVersion[] = "d88info " D88CUT_VERSION "\n";

enum class Form { kText, kJson, kBrief };

// What the run has been asked, and what its images have come to so far.
struct Run {
  Form form;
  bool everyId;
  bool headed;  // each text report under "==> PATH <==", as head does
  int reports;  // reports printed so far
  int found;    // images and unreadable paths met by the folder walk in progress
  bool cannotRead;
  bool notD88;
};

// Set by DeferImageHash for the next image's report.
bool hashDeferred = false;

void ReportCannotOpen(const char* path, const char* reason) {
  char shown[4096];
  PrintLocalFormatted(stderr, "d88info: cannot open '%s': %s\n",
                      PathAsShown(stderr, path, shown, sizeof shown), reason);
}

// Prints why the image at `path` could not be read, after what its report
// printed, if it had `started`; a JSON document cut short still ends its
// line, so that the next image's starts a line of its own.
void ReportCannotRead(Run& run, const char* path, bool started) {
  if (started && run.form == Form::kJson && run.headed) {
    PrintText(stdout, "\n");
  }
  fflush(stdout);
  char reason[256];
  DescribeSystemError(image.ReadError(), reason, sizeof reason);
  PrintReadFailure(stderr, "d88info", path, reason);
  run.cannotRead = true;
}

// Opens the image at `path` and collects its report, with the checksums
// only when the run's form shows them. False, with the failure told, when
// it cannot be opened or read; the image is then closed.
bool CollectImage(Run& run, const char* path, ImageReport* report) {
  if (!image.Open(path)) {
    char reason[256];
    DescribeSystemError(image.OpenError(), reason, sizeof reason);
    ReportCannotOpen(path, reason);
    run.cannotRead = true;
    return false;
  }
  const bool checksums = run.form != Form::kBrief;
  ReportedImage file = {path, 0, {}, checksums && !hashDeferred};
  hashDeferred = false;
  if (image.ReadFailed() || (file.hashed && !HashImage(image, file.sha1))) {
    ReportCannotRead(run, path, false);
    image.Open(nullptr);
    return false;
  }
  if (!OpenFileSize(image.ImageStream(), &file.bytes)) {
    ReportCannotOpen(path, "its size cannot be told");
    run.cannotRead = true;
    image.Open(nullptr);
    return false;
  }
  if (!CollectReport(image, file, checksums, report)) {
    ReportCannotRead(run, path, false);
    image.Open(nullptr);
    return false;
  }
  return true;
}

// Reports on the image at `path`, in the run's form.
void ReportImage(Run& run, const char* path) {
  ImageReport report;
  if (!CollectImage(run, path, &report)) {
    return;
  }
  if (run.form == Form::kBrief) {
    PrintBriefLine(report);
  } else {
    if (run.form == Form::kText && run.headed) {
      char shown[4096];
      PrintLocalFormatted(stdout, "%s==> %s <==\n", run.reports > 0 ? "\n" : "",
                          PathAsShown(stdout, path, shown, sizeof shown));
    }
    PrintReport(image, report, run.everyId, run.form == Form::kJson);
  }
  ++run.reports;
  if (image.ReadFailed()) {
    ReportCannotRead(run, path, true);
  } else if (report.outputs->recognition.verdict == Verdict::kNotD88) {
    run.notD88 = true;
  }
  image.Open(nullptr);
}

// Whether what has gone to standard output so far went; once a write to it
// fails, nothing more is read or reported.
bool StandardOutputHolds() {
  return ferror(stdout) == 0;
}

bool ReportWalkedImage(const char* path, SystemError error, void* context) {
  Run& run = *static_cast<Run*>(context);
  ++run.found;
  if (error == 0) {
    ReportImage(run, path);
    return StandardOutputHolds();
  }
  char reason[256];
  if (error == kFolderTooDeep) {
    snprintf(reason, sizeof reason, "it lies more than %d folders deep", kMaxFolderDepth);
  } else if (error == kPathTooLong) {
    snprintf(reason, sizeof reason, "its path passes %d bytes", kMaxWalkPathBytes - 1);
  } else if (error == kNoRoomForNames) {
    snprintf(reason, sizeof reason, "no memory is left for its names");
  } else {
    DescribeSystemError(error, reason, sizeof reason);
  }
  ReportCannotOpen(path, reason);
  run.cannotRead = true;
  return true;
}

// Reports on every image under the folder `folder`; one that holds none is
// told on standard error. False when standard output failed.
bool ReportFolder(Run& run, const char* folder) {
  run.headed = true;
  run.found = 0;
  if (!WalkImageFolder(folder, ReportWalkedImage, &run)) {
    return false;
  }
  if (run.found == 0) {
    char shown[4096];
    PrintLocalFormatted(stderr, "d88info: no file under '%s' is named *.d88\n",
                        PathAsShown(stderr, folder, shown, sizeof shown));
    run.cannotRead = true;
  }
  return true;
}

bool IsOption(const char* argument, const char* option) {
  return strcmp(argument, option) == 0;
}

// Where the options end: the index of the first "--", or `argc`.
int OptionsEnd(int argc, char** argv) {
  int end = 1;
  while (end < argc && !IsOption(argv[end], "--")) {
    ++end;
  }
  return end;
}

// Whether argv[i] is an image or folder, not an option: any argument after
// the options' end, and "-" alone.
bool IsPathArgument(char** argv, int i, int optionsEnd) {
  return i > optionsEnd || (i < optionsEnd && (argv[i][0] != '-' || argv[i][1] == '\0'));
}

// Reads the options into `run`, and counts the paths. Returns -1 to go on,
// or the status to exit with after --help, --version or a usage error.
int ReadCommandLine(int argc, char** argv, Run* run) {
  bool json = false;
  bool brief = false;
  int paths = 0;
  const int optionsEnd = OptionsEnd(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (IsPathArgument(argv, i, optionsEnd)) {
      ++paths;
    } else if (i == optionsEnd) {
      continue;
    } else if (IsOption(argument, "--help") || IsOption(argument, "-h")) {
      PrintText(stdout, kHelp);
      return 0;
    } else if (IsOption(argument, "--version")) {
      PrintText(stdout, kVersion);
      return 0;
    } else if (IsOption(argument, "--tracks")) {
      run->everyId = true;
    } else if (IsOption(argument, "--json")) {
      json = true;
    } else if (IsOption(argument, "--brief")) {
      brief = true;
    } else {
      char shown[4096];
      PrintLocalFormatted(stderr, "d88info: unknown option '%s'\n%s",
                          PathAsShown(stderr, argument, shown, sizeof shown), kUsage);
      return 1;
    }
  }
  if (paths == 0) {
    PrintText(stderr, kUsage);
    return 1;
  }
  if (json && brief) {
    PrintLocalFormatted(stderr, "d88info: --json and --brief cannot go together\n%s", kUsage);
    return 1;
  }
  run->form = json ? Form::kJson : (brief ? Form::kBrief : Form::kText);
  run->headed = paths > 1;
  return -1;
}

// Reports on each image and folder given, in order, until standard output
// fails.
void ReportEachPath(int argc, char** argv, Run& run) {
  const int optionsEnd = OptionsEnd(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (!IsPathArgument(argv, i, optionsEnd)) {
      continue;
    }
    if (IsFolderPath(argv[i])) {
      if (!ReportFolder(run, argv[i])) {
        return;
      }
    } else {
      ReportImage(run, argv[i]);
    }
    if (!StandardOutputHolds()) {
      return;
    }
  }
}

// The exit status, once standard output is flushed: 1 when that or any
// write to it failed, or an image could not be read.
int FinishRun(const Run& run) {
  SystemError error = 0;
  if (!FinishStandardOutput(&error)) {
    char reason[256];
    DescribeSystemError(error, reason, sizeof reason);
    PrintLocalFormatted(stderr, "d88info: cannot write the report: %s\n", reason);
    return 1;
  }
  return run.cannotRead ? 1 : (run.notD88 ? 2 : 0);
}

}  // namespace

int RunD88Info(int argc, char** argv) {
  Run run = {Form::kText, false, false, 0, 0, false, false};
  const int status = ReadCommandLine(argc, argv, &run);
  if (status >= 0) {
    return status;
  }
  ReportEachPath(argc, argv, run);
  return FinishRun(run);
}

void DeferImageHash() {
  hashDeferred = true;
}

void ResetInfoState() {
  hashDeferred = false;
  UseJudgedOutputs(nullptr);
  image.Reset();
  ResetTextOutput();
}
