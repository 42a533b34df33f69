// The page's part for a disk that d88cut does not take but whose FAT volume
// d88dos reads: each entry of the walk, with its health, CRC-32 and bytes,
// and the disk map with the volume's roles, passed to the worker.
#ifndef WEB_DOS_PART_H_
#define WEB_DOS_PART_H_

// Opens the FAT volume on the first disk of the image at `path`; when there
// is one, passes every entry of its walk (a file's bytes first) and then
// the map, and returns true. False, with nothing passed, when the disk holds
// no volume or the image cannot be read.
bool PassDosVolume(const char* path);

#endif  // WEB_DOS_PART_H_
