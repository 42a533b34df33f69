#include "info/report_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/fat_volume.h"

namespace {

// The outputs d88cut writes from the first disk, and how whole they are.
DiskHealth health;
// The same, judged by the caller already (UseJudgedOutputs); nullptr: judge.
const DiskHealth* judgedOutputs = nullptr;
// The first disk's FAT volume, when d88cut does not take the disk.
FatVolume dosVolume;

// Whether the first disk of a D88 image that d88cut does not take holds a
// FAT volume that d88dos opens.
bool HoldsDosVolume(D88Image& image, Verdict verdict, int64_t imageBytes) {
  if (verdict != Verdict::kNoFirstSector && verdict != Verdict::kSignatureDiffers) {
    return false;
  }
  return image.SelectDisk(0) && dosVolume.Open(&image, imageBytes) == VolumeOpening::kOpened;
}

// Whether the last disk the image's table counts runs past the end of the
// file (only the last can: each later disk's header lies in the file).
bool LastDiskCutShort(D88Image& image, int64_t fileBytes) {
  const int last = image.DiskCount() - 1;
  if (last < 0 || !image.SelectDisk(last)) {
    return false;
  }
  const int32_t size = image.DiskSize();
  return size >= kDiskHeaderSize && static_cast<int64_t>(image.DiskBase()) + size > fileBytes;
}

}  // namespace

void UseJudgedOutputs(const DiskHealth* judged) {
  judgedOutputs = judged;
}

bool CollectReport(D88Image& image, const ReportedImage& file, bool checksums,
                   ImageReport* report) {
  const DiskHealth* judged = judgedOutputs;
  judgedOutputs = nullptr;
  // Before the judging, which leaves the first disk selected as d88cut's
  // run does.
  const bool cutShort = LastDiskCutShort(image, file.bytes);
  *report = ImageReport{file, false, 0, cutShort, &health, false};
  if (judged != nullptr && judged->recognition.verdict == Verdict::kRecognised) {
    report->outputs = judged;
  } else {
    // Recognises the first disk and, for the disk, makes d88cut's reads
    // again into buffers of its own.
    JudgeOutputs(image, &health, checksums);
  }
  report->counted = report->outputs->recognition.verdict != Verdict::kNotD88;
  report->disks = image.DiskCount();
  report->dosVolume = HoldsDosVolume(image, report->outputs->recognition.verdict, file.bytes);
  return !image.ReadFailed();
}

void DescribeVerdict(const Recognition& recognition, char* words, size_t capacity) {
  if (capacity == 0) {
    return;
  }
  size_t length = 0;
  const auto put = [&](const char* text) {
    const int written = snprintf(words + length, capacity - length, "%s", text);
    if (written > 0) {
      length = std::min(length + static_cast<size_t>(written), capacity - 1);
    }
  };
  words[0] = '\0';
  switch (recognition.verdict) {
    case Verdict::kRecognised:
      put("recognised");
      break;
    case Verdict::kNotD88: {
      char fault[128];
      DescribeHeaderFault(recognition, fault, sizeof fault);
      put("not a D88 image");
      if (fault[0] != '\0') {
        put(": ");
        put(fault);
      }
      break;
    }
    case Verdict::kNoFirstSector:
      put("no sector C0 H0 R1 N1 on the first disk");
      break;
    case Verdict::kSignatureDiffers:
      // The bytes found, in quotes, each byte that is not printable ASCII
      // as \xNN.
      put("signature differs, found \"");
      for (int i = 0; i < kSignatureLength; ++i) {
        const uint8_t byte = recognition.found[i];
        char piece[8];
        if (byte == '"' || byte == '\\') {
          snprintf(piece, sizeof piece, "\\%c", byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
          snprintf(piece, sizeof piece, "%c", byte);
        } else {
          snprintf(piece, sizeof piece, "\\x%02x", byte);
        }
        put(piece);
      }
      put("\"");
      break;
  }
}

bool HashImage(D88Image& image, uint8_t digest[kSha1Bytes]) {
  static uint8_t piece[64 * 1024];
  Sha1 sha;
  StartSha1(&sha);
  int64_t at = 0;
  for (;;) {
    const int got = image.ReadBytes(at, piece, static_cast<int>(sizeof piece));
    if (got <= 0) {
      break;
    }
    AddToSha1(&sha, piece, static_cast<size_t>(got));
    at += got;
  }
  FinishSha1(&sha, digest);
  return !image.ReadFailed();
}
