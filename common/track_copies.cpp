#include "common/track_copies.h"

#include "common/recognition.h"

bool HasUpperEntries(const D88Image& image) {
  uint32_t lowest = 0;
  for (int track = 0; track < kSmallestHeaderTracks; ++track) {
    const uint32_t offset = static_cast<uint32_t>(image.TrackOffset(track));
    if (offset != 0 && (lowest == 0 || offset < lowest)) {
      lowest = offset;
    }
  }
  return lowest == 0 || lowest >= static_cast<uint32_t>(kDiskHeaderSize);
}

bool NamesTrack(const D88Image& image, int track, bool upperEntries) {
  const int32_t offset = image.TrackOffset(track);
  if (offset < kSmallestHeader || offset >= image.DiskSize()) {
    return false;
  }
  return track < kSmallestHeaderTracks || upperEntries;
}

bool IsGoodCopy(const uint8_t* header, int32_t held) {
  const int n = header[kRecordSizeCode];
  if (header[kRecordStatus] != 0 || header[kRecordDeleted] != 0 || n > kLargestGoodSizeCode) {
    return false;
  }
  const int size = 128 << n;
  return ReadLE16(header + kRecordDataLength) == size && held == size;
}
