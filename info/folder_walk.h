// The images under a folder, for d88info: every regular file whose name ends
// in ".d88" (in any case), in the byte order of their paths. Each folder is
// listed once; the walk holds the names of the folders on its current path.
#ifndef INFO_FOLDER_WALK_H_
#define INFO_FOLDER_WALK_H_

#include "platform/platform.h"

// Deepest folders entered below the one given, and the longest path made.
constexpr int kMaxFolderDepth = 16;
constexpr int kMaxWalkPathBytes = 4096;

// Why the walk passed over a path, given to `visit` as its error.
constexpr SystemError kFolderTooDeep = INT_MIN + 2;   // deeper than kMaxFolderDepth
constexpr SystemError kPathTooLong = INT_MIN + 3;     // kMaxWalkPathBytes or more
constexpr SystemError kNoRoomForNames = INT_MIN + 4;  // memory for a folder's names ran out

// Calls `visit` with the path of each image under `folder`: the folder as
// given, "/" (unless it ends in one), and the path inside. Links, to files
// or folders, are passed over. A folder that cannot be read is given to
// `visit` with the reason in `error` (0 for an image); so is a folder that
// lies deeper than kMaxFolderDepth (kFolderTooDeep), and an entry whose path
// would pass kMaxWalkPathBytes - 1 bytes (kPathTooLong), each once. The path
// is valid during the call only. `visit` returns false to end the walk;
// WalkImageFolder then returns false.
bool WalkImageFolder(const char* folder,
                     bool (*visit)(const char* path, SystemError error, void* context),
                     void* context);

#endif  // INFO_FOLDER_WALK_H_
