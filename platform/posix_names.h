// POSIX's rule for the names of files. The POSIX platform file judges names
// by it, and d88info, which lists the files d88cut writes in an empty
// folder on Linux, judges them by it wherever it runs.
#ifndef PLATFORM_POSIX_NAMES_H_
#define PLATFORM_POSIX_NAMES_H_

#include <cstring>

// True when the disk's name `name` (NUL-terminated) can be made as one plain
// file on POSIX: not empty, "." or "..", and holding no '/'.
inline bool IsPosixFileName(const char* name) {
  return name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
         strchr(name, '/') == nullptr;
}

#endif  // PLATFORM_POSIX_NAMES_H_
