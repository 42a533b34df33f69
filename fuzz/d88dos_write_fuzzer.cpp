// Fuzzes d88dos's change set: each input is an image. When its first disk
// holds a FAT volume, a folder is made in the root, a file of 3,000 bytes
// added to it and another to the root, and the first root entry removed;
// every sector of the change must lie inside the data of one record of the
// image, and the changed image must open and walk again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fat_volume.h"
#include "common/fat_write.h"
#include "d88/d88_image.h"

namespace {

std::string imagePath;
std::string imageFolder;

void RemoveImageFolder() {
  unlink(imagePath.c_str());
  rmdir(imageFolder.c_str());
}

[[noreturn]] void Fail(const char* what, long long value) {
  fprintf(stderr, "d88dos_write_fuzzer: %s (%lld)\n", what, value);
  abort();
}

bool WriteImage(const uint8_t* data, size_t size) {
  FILE* file = fopen(imagePath.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = size == 0 || fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && written;
}

bool Pattern(void* /*context*/, uint8_t* out, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  return true;
}

D88Image image;
FatVolume volume;
FatChangeSet changes;

bool Count(void* context, const FatEntry&) {
  return ++*static_cast<int*>(context) < 100000;
}

// Opens the image at imagePath and its first disk's volume.
bool OpenVolume(int64_t size) {
  if (!image.Open(imagePath.c_str()) || image.DiskCount() == 0) {
    return false;
  }
  image.SelectDisk(0);
  return volume.Open(&image, size) == VolumeOpening::kOpened;
}

void Change(const uint8_t* data, size_t size) {
  const uint8_t folderName[11] = {'N', 'E', 'W', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const uint8_t fileName[11] = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' ', 'B', 'I', 'N'};
  const DosDateTime time = {0x6000, 0x2821};
  const FatSource source = {nullptr, Pattern};
  if (!changes.Begin(&volume)) {
    return;
  }
  FatFolder folder = 0;
  bool existed = false;
  changes.MakeFolder(0, folderName, time, &folder, &existed) &&
      changes.AddFile(folder, fileName, time, 3000, source) &&
      changes.AddFile(0, fileName, time, 3000, source);
  FatFound found = {};
  const char* first = "NEW";
  if (changes.Lookup(0, first, 3, &found) == FatLookup::kFound) {
    changes.Remove(found, true);
  }
  if (!changes.Finish()) {
    return;
  }
  std::vector<uint8_t> changed(data, data + size);
  const int64_t bytes = volume.Geometry().bytesPerSector;
  for (int i = 0; i < changes.ChangeCount(); ++i) {
    const int64_t at = changes.ChangeOffset(i);
    if (at < 16 || at + bytes > static_cast<int64_t>(size)) {
      Fail("a changed sector lies outside the image", at);
    }
    // The 16 bytes before it are its record's header, whose data holds it.
    const int64_t recorded = data[at - 2] | data[at - 1] << 8;
    if (recorded < bytes) {
      Fail("a changed sector runs past its record's data", at);
    }
    if (i > 0 && changes.ChangeSector(i) <= changes.ChangeSector(i - 1)) {
      Fail("the changes are not in order", changes.ChangeSector(i));
    }
    memcpy(changed.data() + at, changes.ChangeBytes(i), static_cast<size_t>(bytes));
  }
  image.Open(nullptr);
  if (!WriteImage(changed.data(), changed.size())) {
    return;
  }
  if (!OpenVolume(static_cast<int64_t>(size))) {
    Fail("the changed image has no volume", 0);
  }
  int entries = 0;
  volume.Walk(FatVisitor{&entries, Count, nullptr});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char folder[] = "/tmp/d88dos_write_fuzzer.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return 1;
  }
  imageFolder = folder;
  imagePath = imageFolder + "/image.d88";
  atexit(RemoveImageFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20) || !WriteImage(data, size)) {
    return 0;
  }
  if (OpenVolume(static_cast<int64_t>(size))) {
    Change(data, size);
  }
  image.Open(nullptr);
  return 0;
}
