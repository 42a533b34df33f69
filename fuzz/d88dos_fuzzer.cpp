// Fuzzes the FAT volume model and d88dos. Each input is a D88 image, written
// as DISK.D88 into a private work folder. Then:
// - the model opens the volume on the first disk and on the last plausible
//   one, walks it and reads every file, checking that the walk's paths and
//   depths stay in their bounds, that no file gives more bytes than its size
//   or fewer unless its chain ended early, and that every entry's damage
//   can be put in words;
// - d88dos runs in-process on it: `list --json DISK.D88` for an input of odd
//   size, `extract -C out DISK.D88` for an even one, and must end with
//   status 0, 1 or 2, leaving the image unchanged, nothing beside out/, and
//   nothing but folders and plain files of at most 4 GiB under it; out/ is
//   made before each run and removed after it.
// The command's output goes to /dev/null; sanitizer reports and the
// fuzzer's log still reach standard error.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/fat_volume.h"
#include "d88/d88_image.h"
#include "fuzz/work_folder.h"
#include "testing/in_process_run.h"

namespace fs = std::filesystem;

namespace {

D88Image image;
FatVolume volume;

struct FileRead {
  uint64_t bytes;
};

bool CountBytes(void* context, const uint8_t*, size_t length) {
  static_cast<FileRead*>(context)->bytes += length;
  return true;
}

void CheckDamageWords(const FatHealth& health) {
  char texts[8][kDamageTextBytes];
  const int count = DescribeDamage(health, texts, 8);
  if (count < 0 || (count == 0) == IsDamaged(health)) {
    FuzzFail("damage in words disagrees with IsDamaged");
  }
  for (int i = 0; i < count && i < 8; ++i) {
    if (texts[i][0] == '\0') {
      FuzzFail("damage without words");
    }
  }
}

struct WalkCheck {
  int64_t entries;
};

bool CheckEntry(void* context, const FatEntry& entry) {
  ++static_cast<WalkCheck*>(context)->entries;
  if (entry.pathLength < 1 || entry.pathLength >= kMaxFatPathBytes ||
      entry.path[entry.pathLength] != '\0' || entry.depth < 1 ||
      entry.depth > kMaxFolderDepth + 1 ||
      entry.nameOffset + entry.nameLength != entry.pathLength ||
      entry.name != entry.path + entry.nameOffset) {
    FuzzFail("an entry's path or depth is out of its bounds");
  }
  char when[20];
  FormatDosTime(entry.recorded, 'T', when);
  FatHealth health = entry.health;
  if (!entry.folder) {
    FileRead read = {0};
    const FatSink sink = {&read, CountBytes};
    volume.ReadFile(entry, sink, &health);
    if (read.bytes > entry.size || (read.bytes < entry.size && !health.chainEndedEarly)) {
      FuzzFail("a file gave " + std::to_string(read.bytes) + " bytes of " +
               std::to_string(entry.size));
    }
  }
  CheckDamageWords(health);
  return true;
}

void WalkDisk(int disk, int64_t imageSize) {
  if (!image.SelectDisk(disk) || volume.Open(&image, imageSize) != VolumeOpening::kOpened) {
    return;
  }
  const FatGeometry& g = volume.Geometry();
  if (g.clusters < 1 || g.clusterBytes < 128 || (g.fatBits != 12 && g.fatBits != 16)) {
    FuzzFail("an opened volume's geometry is out of its bounds");
  }
  CheckDamageWords(volume.RootHealth());
  WalkCheck check = {0};
  const FatVisitor visitor = {&check, CheckEntry, nullptr};
  volume.Walk(visitor);
  // Each folder's clusters are walked once: its slots, and the root's, bound
  // the entries.
  const int64_t slots =
      g.rootEntries + (static_cast<int64_t>(g.clusters) * g.clusterBytes) / kFatEntryBytes;
  if (check.entries > slots) {
    FuzzFail("more entries than the volume has slots");
  }
}

void CheckModel(int64_t imageSize) {
  const std::string path = (WorkFolder() / kFuzzImageName).string();
  if (!image.Open(path.c_str())) {
    FuzzFail("cannot open the image");
  }
  const int disks = CountPlausibleDisks(image);
  if (disks > 0) {
    WalkDisk(0, imageSize);
    if (disks > 1) {
      WalkDisk(disks - 1, imageSize);
    }
  }
  image.Open(nullptr);
}

// Checks what extract left under out/ and removes it.
void CheckAndEmptyOutput() {
  const fs::path out = WorkFolder() / "out";
  std::error_code error;
  if (fs::exists(fs::symlink_status(out))) {
    for (fs::recursive_directory_iterator it(out, error), end; it != end; it.increment(error)) {
      const fs::file_status status = it->symlink_status();
      if (fs::is_regular_file(status)) {
        if (fs::file_size(it->path()) > UINT32_MAX) {
          FuzzFail("a file larger than any FAT file: " + it->path().string());
        }
      } else if (!fs::is_directory(status)) {
        FuzzFail("neither a folder nor a plain file: " + it->path().string());
      }
    }
    fs::remove_all(out, error);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(WorkFolder())) {
    if (entry.path().filename() != kFuzzImageName) {
      FuzzFail("d88dos wrote outside its folder: " + entry.path().string());
    }
  }
  CheckNothingOutsideWorkFolder();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpWorkFolder("d88dos_fuzzer");
  // Recorded times are converted in a fixed zone, so runs repeat exactly.
  setenv("TZ", "UTC", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzImage(data, size);
  CheckModel(static_cast<int64_t>(size));
  std::error_code error;
  fs::create_directory(WorkFolder() / "out", error);
  const std::vector<std::string> arguments =
      size % 2 == 1 ? std::vector<std::string>{"list", "--json", kFuzzImageName}
                    : std::vector<std::string>{"extract", "-C", "out", kFuzzImageName};
  const int status =
      RunInProcess(kD88DosCommand, arguments, WorkFolder().c_str(), FuzzOutputSink());
  if (status == kCannotRunInFolder) {
    FuzzFail("cannot run in the work folder");
  }
  if (status != 0 && status != 1 && status != 2) {
    FuzzFail("exit status " + std::to_string(status));
  }
  CheckImageUnchanged(data, size);
  CheckAndEmptyOutput();
  return 0;
}
