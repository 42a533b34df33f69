// d88dos, the command: lists and extracts the files of the FAT volume on a
// disk of a D88 image.
#ifndef DOS_COMMAND_H_
#define DOS_COMMAND_H_

// The whole run: `d88dos list [--disk N] [--json] IMAGE [PATH...]`,
// `d88dos extract [--disk N] [-C DIR] [-f|--force] IMAGE [PATH...]`,
// `d88dos --help` (or -h) or `d88dos --version`. Returns the exit status:
// for list 0 when the volume was listed, damaged or not; for extract 0 when
// every chosen file was written intact; 1 for a usage error, an image that
// cannot be opened or read, no such disk, a PATH not found, and for extract
// anything refused, damaged or not written; 2 when the image is not a D88
// image or the disk holds no DOS volume.
int RunD88Dos(int argc, char** argv);

#endif  // DOS_COMMAND_H_
