// A new file that takes its name only once it is whole: written into a file
// of its own beside the name, flushed, and renamed over it, or removed
// whatever has been written to it. Until then a process stopped by a
// signal (or a console's Ctrl-C) removes it too, so nothing half made is
// left. For the commands that write an image.
#ifndef COMMON_NEW_FILE_H_
#define COMMON_NEW_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

struct NewFile {
  const char* path;  // the name it takes; the caller's
  char temporary[4096];
  FILE* file;         // open while it is being written
  int64_t position;   // where the next write goes without a seek
  SystemError error;  // why the first write, flush or close that failed did
};

// Makes `file`'s new file beside `path`, empty and open for writing. False
// on failure, with the reason in `*error`; nothing is left then.
bool CreateNewFile(NewFile* file, const char* path, SystemError* error);
// Writes `length` bytes at `offset`. False, with `error` set, when the
// write or the seek before it fails.
bool WriteNewFileAt(NewFile* file, int64_t offset, const uint8_t* bytes, size_t length);
// Flushes and closes the new file, which stays under its own name. False
// when that or an earlier write failed, with `error` set.
bool CloseNewFile(NewFile* file);
// Gives the closed new file its name (see RenameOnto for `replace`). False
// on failure, with the reason in `*error`; the new file is then removed.
bool KeepNewFile(NewFile* file, bool replace, SystemError* error);
// Closes and removes the new file, if there is one.
void DropNewFile(NewFile* file);

#endif  // COMMON_NEW_FILE_H_
