// d88dos's writing verbs: add, mkdir and remove, each computed whole as a
// change set and written as a new image, or refused with nothing written.
#ifndef DOS_WRITE_VERBS_H_
#define DOS_WRITE_VERBS_H_

#include "common/fat_volume.h"
#include "d88/d88_image.h"

// Whether `word` is a writing verb.
bool IsWriteVerb(const char* word);
// Runs `verb` on its arguments (those after the verb). Returns the exit
// status: 0 written; 1 a usage error, a refusal or a failure to write, with
// the image as it was; 2 not a D88 image or no DOS volume.
int RunWriteVerb(const char* verb, int argc, char** argv);

// From the command: opens disk `disk` (from 1) of the image at `path` and
// its volume, saying why not on standard error; 0, or the exit status.
int OpenDosVolume(const char* path, long disk, D88Image** image, FatVolume** volume);

#endif  // DOS_WRITE_VERBS_H_
