// How a disk's tracks and sectors are read when every copy counts: which
// entries of the track table name tracks, and when a sector's copy is good.
// d88merge's merge and the FAT volume read disks by these same rules.
#ifndef COMMON_TRACK_COPIES_H_
#define COMMON_TRACK_COPIES_H_

#include <cstdint>

#include "d88/d88_image.h"

// The largest size code a good copy can have: its length is a 16-bit field.
constexpr int kLargestGoodSizeCode = 8;

// Whether entries 160-163 of the current disk's header can name tracks: the
// lowest non-zero offset of entries 0-159 leaves room for them, or there is
// none.
bool HasUpperEntries(const D88Image& image);
// Whether entry `track` of the current disk names a track: its offset o has
// 672 <= o < the disk's size, and for entries 160-163 the header has room
// for them (`upperEntries`, from HasUpperEntries).
bool NamesTrack(const D88Image& image, int track, bool upperEntries);
// Whether a copy is good: its status and deleted-data bytes are 0, its
// length field is 128 << N, and `held`, the bytes of it that a sector read
// gets (as far as the file holds them), are that many.
bool IsGoodCopy(const uint8_t* header, int32_t held);

#endif  // COMMON_TRACK_COPIES_H_
