#include "info/folder_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using Visit = bool (*)(const char* path, SystemError error, void* context);

// Each folder is listed once. The keys of its entries (a name, with "/"
// after a folder's, so that keys sort as the paths under them do: "a.d88" <
// "a/..." < "a0.d88") go on one stack that every level shares, are sorted,
// and are taken in order; a folder entered puts its keys above its
// parent's and takes them off on its return. A walk over n entries so lists
// each folder once, looks at each entry once and sorts, n log n comparisons
// at most, and holds the keys of the folders on its current path only.
struct KeyStack {
  char* bytes;  // the keys, each NUL-terminated
  size_t used, room;
  size_t* starts;  // where each key starts in `bytes`; offsets, since `bytes` moves as it grows
  size_t count, slots;
  bool full;  // an allocation failed while the folder on top was listed
};
KeyStack keys;

// The path being looked at. An entry's path of kMaxWalkPathBytes or more is
// still made here, from a folder path within the limit and one name, to
// name it.
char path[kMaxWalkPathBytes + 1024];

// Makes room for `needed` items in `*buffer`, doubling it.
template <typename T>
bool Reserve(T** buffer, size_t* room, size_t needed) {
  if (needed <= *room) {
    return true;
  }
  size_t grown = std::max<size_t>(*room, 1024);
  while (grown < needed) {
    grown *= 2;
  }
  void* moved = realloc(*buffer, grown * sizeof(T));
  if (moved == nullptr) {
    return false;
  }
  *buffer = static_cast<T*>(moved);
  *room = grown;
  return true;
}

bool EndsInD88(const char* name, size_t length) {
  if (length < 4) {
    return false;
  }
  const char* end = name + length - 4;
  return end[0] == '.' && (end[1] == 'd' || end[1] == 'D') && end[2] == '8' && end[3] == '8';
}

void Consider(const char* name, FolderEntry kind, void* /*context*/) {
  const size_t length = strlen(name);
  if (kind == FolderEntry::kOther || (kind == FolderEntry::kFile && !EndsInD88(name, length))) {
    return;
  }
  const bool folder = kind == FolderEntry::kFolder;
  const size_t bytes = length + (folder ? 2 : 1);
  if (keys.full || !Reserve(&keys.bytes, &keys.room, keys.used + bytes) ||
      !Reserve(&keys.starts, &keys.slots, keys.count + 1)) {
    keys.full = true;
    return;
  }
  char* key = keys.bytes + keys.used;
  memcpy(key, name, length);
  if (folder) {
    key[length] = '/';
  }
  key[bytes - 1] = '\0';
  keys.starts[keys.count++] = keys.used;
  keys.used += bytes;
}

bool WalkLevel(size_t pathLength, int depth, Visit visit, void* context);

// Takes the key at `keyStart` of the folder at `path` (`pathLength` bytes):
// an image is visited, a folder walked. False when the walk is to end.
bool TakeKey(size_t pathLength, size_t keyStart, int depth, Visit visit, void* context) {
  const char* key = keys.bytes + keyStart;
  size_t keyLength = strlen(key);
  const bool folder = key[keyLength - 1] == '/';
  keyLength -= folder ? 1 : 0;
  const bool slash = pathLength > 0 && path[pathLength - 1] != '/';
  const size_t length = pathLength + (slash ? 1 : 0) + keyLength;
  if (length >= sizeof path) {
    return visit(path, kPathTooLong, context);  // no system has such a name
  }
  if (slash) {
    path[pathLength] = '/';
  }
  memcpy(path + length - keyLength, key, keyLength);
  path[length] = '\0';
  bool goOn = true;
  if (length >= kMaxWalkPathBytes) {
    goOn = visit(path, kPathTooLong, context);
  } else if (folder) {
    goOn = WalkLevel(length, depth + 1, visit, context);
  } else {
    goOn = visit(path, 0, context);
  }
  path[pathLength] = '\0';
  return goOn;
}

// Walks the folder at `path` (`pathLength` bytes), `depth` levels below the
// one given. False when the walk is to end.
bool WalkLevel(size_t pathLength, int depth, Visit visit, void* context) {
  if (depth > kMaxFolderDepth) {
    return visit(path, kFolderTooDeep, context);
  }
  const size_t first = keys.count;
  const size_t firstByte = keys.used;
  SystemError error = 0;
  bool listed = ListFolder(path, Consider, nullptr, &error);
  if (listed && keys.full) {
    error = kNoRoomForNames;
    listed = false;
  }
  bool goOn = true;
  if (!listed) {
    goOn = visit(path, error, context);
  } else {
    const size_t end = keys.count;
    std::sort(keys.starts + first, keys.starts + end,
              [](size_t a, size_t b) { return strcmp(keys.bytes + a, keys.bytes + b) < 0; });
    for (size_t i = first; i < end && goOn; ++i) {
      goOn = TakeKey(pathLength, keys.starts[i], depth, visit, context);
    }
  }
  keys.count = first;
  keys.used = firstByte;
  keys.full = false;
  return goOn;
}

}  // namespace

bool WalkImageFolder(const char* folder, Visit visit, void* context) {
  const size_t length = strlen(folder);
  bool goOn = true;
  if (length >= kMaxWalkPathBytes) {
    goOn = visit(folder, kPathTooLong, context);
  } else {
    memcpy(path, folder, length + 1);
    goOn = WalkLevel(length, 0, visit, context);
  }
  free(keys.bytes);
  free(keys.starts);
  keys = KeyStack{};
  return goOn;
}
