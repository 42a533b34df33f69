// Writes the fuzzers' seed corpora, built with the tests' own image writer:
//
//   d88cut_fuzz_seeds READER_FOLDER TOOL_FOLDER [DOS_FOLDER]
//
// TOOL_FOLDER gets D88 images: recognised disks (whole, cut down to their
// first tracks), files of several disks, broken images, and d88info's test
// table of one image for each verdict and each oddity (testing/info_cases.h);
// d88cut_fuzzer and d88info_fuzzer both start from them. READER_FOLDER
// gets the same images, each followed by trailers (fuzz/reader_input.h)
// whose calls read the signature sector, the raw areas and the volume.
// DOS_FOLDER gets disks holding FAT volumes, good, damaged and hostile, of
// several geometries, with and without a boot sector, for d88dos_fuzzer.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/reader_input.h"
#include "testing/d88_writer.h"
#include "testing/fat_image.h"
#include "testing/info_cases.h"
#include "testing/test_disk.h"
#include "testing/test_helpers.h"

namespace {

// A volume with one of each kind of entry, good and hostile.
TestVolume SeedVolume() {
  const uint16_t time = DosTime(12, 0, 0);
  const uint16_t date = DosDate(1990, 3, 4);
  TestVolume volume;
  volume.AddFile(0, "README  TXT", 0x20, time, date, 2, PatternBytes(1025));
  volume.SetEntry(1, "EMPTY   DAT", 0x20, time, date, 0, 0);
  volume.SetEntry(2, "VOLUME     ", 0x08, time, date, 0, 0);
  volume.SetEntry(3, "GAMES      ", 0x10, time, date, 0, 0);
  volume.SetEntry(4, "\xE5OLD    TXT", 0x20, time, date, 4, 10);
  volume.SetEntry(5, "PAT     COM", 0x20, time, date, 4, 10);
  volume.StoreChain({5}, PatternBytes(1024, 1));
  volume.SetFat(5, 5);  // a cycle
  volume.SetEntry(6, "LOOP    BIN", 0x21, time, date, 5, 0x7FFFFFFF);
  volume.StoreChain({6}, PatternBytes(1024, 2));
  volume.SetFat(6, 0xFF8);
  volume.SetEntry(7, "BAD     BIN", 0x20, time, date, 6, 5000);
  volume.SetEntry(8, "NEG     BIN", 0x20, time, date, 0x8000, 100);
  volume.SetEntry(9, "..         ", 0x20, time, date, 2, 10);
  volume.SetEntry(10, "A/B     TXT", 0x20, time, date, 2, 10);
  volume.SetEntry(11, "\x95\x5C      TXT", 0x20, time, date, 2, 10);
  volume.StoreChain({350, 351, 352, 353, 354, 355}, PatternBytes(6000, 3));
  volume.SetFat(355, 356);  // the chain leaves the volume
  volume.SetEntry(12, "HIGH    BIN", 0x27, time, date, 350, 7000);
  volume.SetEntry(13, "DISK    D88", 0x20, time, date, 2, 10);  // the fuzzer's image name
  volume.SetEntry(14, "PAST    BIN", 0x20, time, date, 356, 10);
  return volume;
}

Disk FullDisk() {
  return MakeRecognisedDisk(SeedVolume().bytes, PatternBytes(8192), PatternBytes(16384, 7));
}

// The recognised disk with only the tracks below `tracks`.
Disk FirstTracks(int tracks) {
  Disk disk = FullDisk();
  disk.tracks.erase(disk.tracks.lower_bound(tracks), disk.tracks.end());
  return disk;
}

Disk Unrecognised() {
  Disk disk;
  disk.name = "OTHER";
  disk.mediaType = 0x10;
  for (int r = 1; r <= 4; ++r) {
    disk.tracks[0].records.push_back(MakeRecord(0, 0, r, 1, PatternBytes(256, r)));
  }
  return disk;
}

std::vector<std::pair<std::string, Bytes>> Images() {
  std::vector<std::pair<std::string, Bytes>> images;
  const Disk tiny = FirstTracks(1);
  images.emplace_back("full", BuildImage({FullDisk()}));
  images.emplace_back("raw-areas-and-volume-head", BuildImage({FirstTracks(9)}));
  images.emplace_back("track-0-only", BuildImage({tiny}));
  images.emplace_back("three-disks", BuildImage({tiny, Unrecognised(), FirstTracks(3)}));
  images.emplace_back("second-disk-recognised", BuildImage({Unrecognised(), tiny}));
  images.emplace_back("many-disks", BuildImage({tiny, tiny, tiny, tiny, tiny}));

  Bytes truncated = BuildImage({FirstTracks(9)});
  truncated.resize(truncated.size() * 2 / 3 + 7);
  images.emplace_back("truncated", truncated);
  Bytes headerOnly = BuildImage({tiny});
  headerOnly.resize(0x2B0);
  images.emplace_back("header-only", headerOnly);
  images.emplace_back("empty", Bytes());

  Disk sizeZero = tiny;
  sizeZero.size = 0;
  images.emplace_back("size-zero", Join({BuildDisk(sizeZero), BuildDisk(tiny)}));
  Disk negativeSize = tiny;
  negativeSize.size = 0x80000000u;
  images.emplace_back("negative-size", Join({BuildDisk(negativeSize), BuildDisk(tiny)}));

  Disk countOne = tiny;
  countOne.tracks[0].records[0].count = 1;
  images.emplace_back("count-ends-early", BuildImage({countOne}));
  Disk countNever = FirstTracks(3);
  for (Record& record : countNever.tracks[0].records) {
    record.count = 0xFFFF;
  }
  images.emplace_back("count-never-matches", BuildImage({countNever}));
  Disk countZero = tiny;
  countZero.tracks[0].records.insert(countZero.tracks[0].records.begin(),
                                     MakeRecord(0, 0, 9, 2, PatternBytes(512)));
  countZero.tracks[0].records[0].count = 0;
  images.emplace_back("count-zero", BuildImage({countZero}));
  Disk longLength = tiny;
  longLength.tracks[0].records[0].dataLength = 0xFFFF;
  images.emplace_back("length-past-end", BuildImage({longLength}));

  Disk offsetPastSize = FirstTracks(3);
  offsetPastSize.trackOffsets[1] = 0x7FFFFFFF;
  offsetPastSize.trackOffsets[2] = 0x20;  // inside the disk header
  images.emplace_back("odd-track-offsets", BuildImage({offsetPastSize}));

  Disk signatureAt0 = tiny;
  signatureAt0.tracks[0].records[0].data.erase(signatureAt0.tracks[0].records[0].data.begin());
  images.emplace_back("signature-at-byte-0", BuildImage({signatureAt0}));
  Disk rawOnly = FirstTracks(9);
  rawOnly.tracks[0].records.resize(1);  // the signature sector
  rawOnly.tracks.erase(1);
  rawOnly.tracks.erase(2);
  images.emplace_back("raw-areas-only", BuildImage({rawOnly}));

  for (const InfoCase& c : InfoCases()) {
    images.emplace_back("info-" + c.name, c.image);
  }
  return images;
}

// A FAT volume with a label, files, folders two deep, a Shift_JIS name with
// a 0x5C trail byte, a name starting 0xE5 (stored as 0x05), a deleted entry
// and a long name's piece.
FatTestVolume DosTree(const FatLayout& layout, bool withBpb) {
  const uint16_t time = DosTime(12, 0, 0);
  const uint16_t date = DosDate(1990, 3, 4);
  FatTestVolume volume(layout, withBpb);
  volume.PutEntry(volume.RootSlot(0), "GAME DISK  ", 0x08, time, date, 0, 0);
  int next =
      volume.AddFile(volume.RootSlot(1), "README  TXT", time, date, 2, PatternBytes(2500, 1));
  const int games = next;
  next = volume.AddFolder(volume.RootSlot(2), "GAMES      ", time, date, games, 0);
  next = volume.AddFile(volume.FolderSlot(games, 2), "\x95\x5C\x8E\x86    TXT", time, date, next,
                        PatternBytes(700, 2));
  const int saves = next;
  next = volume.AddFolder(volume.FolderSlot(games, 3), "SAVES      ", time, date, saves, games);
  next = volume.AddFile(volume.FolderSlot(saves, 2), "\x05\x82\xA0     DAT", time, date, next,
                        PatternBytes(40, 3));
  volume.PutEntry(volume.RootSlot(3), "\xE5OLD    TXT", 0x20, time, date, 2, 10);
  volume.PutEntry(volume.RootSlot(4), std::string("A\0B\0C\0D\0E\0F", 11), 0x0F, 0, 0, 0, 0);
  volume.AddFile(volume.RootSlot(5), "EMPTY   DAT", time, date, 0, Bytes());
  return volume;
}

FatLayout Layout720k() {
  FatLayout layout;
  layout.bytesPerSector = 512;
  layout.sectorsPerTrack = 9;
  layout.cylinders = 80;
  layout.sectorsPerCluster = 2;
  layout.sectorsPerFat = 3;
  layout.rootEntries = 112;
  layout.media = 0xF9;
  return layout;
}

std::vector<std::pair<std::string, Bytes>> DosImages() {
  std::vector<std::pair<std::string, Bytes>> images;
  const FatLayout pc98 = Pc98Layout();
  const auto add = [&images](const std::string& name, const Disk& disk) {
    images.emplace_back("dos-" + name, BuildImage({disk}));
  };
  add("pc98-tree", FatDisk(DosTree(pc98, true).bytes, pc98));
  add("pc98-tree-without-a-bpb", FatDisk(DosTree(pc98, false).bytes, pc98));
  add("720k-tree-without-a-bpb", FatDisk(DosTree(Layout720k(), false).bytes, Layout720k()));
  Disk firstTracks = FatDisk(DosTree(pc98, true).bytes, pc98);
  firstTracks.tracks.erase(firstTracks.tracks.lower_bound(3), firstTracks.tracks.end());
  add("pc98-first-tracks", firstTracks);

  // Hostile: a chain that comes back, a folder looping to its parent, a
  // size far beyond the disk, a bad FAT sector with a good second copy, a
  // bad data sector, and a missing one.
  FatTestVolume hostile = DosTree(pc98, true);
  hostile.SetFat(3, 2);
  hostile.PutEntry(hostile.RootSlot(6), "HUGE    BIN", 0x20, 0, 0, 2, 0xFFFFFFFF);
  hostile.PutEntry(hostile.FolderSlot(5, 4), "LOOP       ", 0x10, 0, 0, 0, 0);
  hostile.PutEntry(hostile.FolderSlot(5, 5), "UP         ", 0x10, 0, 0, 5, 0);
  Disk hostileDisk = FatDisk(hostile.bytes, pc98);
  SectorRecord(hostileDisk, pc98, 1).status = 0xB0;
  SectorRecord(hostileDisk, pc98, 12).deleted = 0x10;
  hostileDisk.tracks[2].records.erase(hostileDisk.tracks[2].records.begin());
  add("pc98-hostile", hostileDisk);
  // A parameter block of FAT16 with the largest clusters, 60,000 of them,
  // on a disk of two tracks, and a chain through its FAT's sectors.
  FatTestVolume absurd(pc98, true);
  absurd.bytes[13] = 128;
  absurd.bytes[19] = 0;
  absurd.bytes[20] = 0;
  const uint32_t sectors = 128 * 60000 + 10;
  for (int i = 0; i < 4; ++i) {
    absurd.bytes[32 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  }
  absurd.PutEntry(absurd.RootSlot(0), "BIG     BIN", 0x20, 0, 0, 2, 0x7FFFFFFF);
  const size_t fat = absurd.SectorOffset(1);
  for (int cluster = 2; cluster < 1024; ++cluster) {
    absurd.bytes[fat + 2 * cluster] = static_cast<uint8_t>(cluster + 1);
    absurd.bytes[fat + 2 * cluster + 1] = static_cast<uint8_t>((cluster + 1) >> 8);
  }
  Disk absurdDisk = FatDisk(absurd.bytes, pc98);
  absurdDisk.tracks.erase(absurdDisk.tracks.lower_bound(2), absurdDisk.tracks.end());
  add("pc98-absurd-bpb", absurdDisk);
  return images;
}

// Calls aimed at the signature sector, the MAIN area and track 0's records.
ReaderCalls RawAreaCalls() {
  ReaderCalls calls;
  calls.firstSector = 1;
  calls.lastSector = 16;
  calls.track = 0, calls.c = 0, calls.h = 0, calls.r = 1, calls.n = 1, calls.maxLength = 256;
  calls.runTrack = 3, calls.runC = 1, calls.runH = 1, calls.runR = 1, calls.runN = 1;
  calls.runLength = 8192;
  calls.walkTrack = 0, calls.walkRecords = 16;
  return calls;
}

// Calls aimed at the root directory and the volume's first tracks, then at
// the second disk, then at a closed reader.
ReaderCalls VolumeCalls() {
  ReaderCalls calls;
  calls.firstSector = 1;
  calls.lastSector = 9;
  calls.flags = kSecondDisk | kCloseAndRead;
  calls.secondDisk = 1;
  calls.track = 0, calls.c = 0, calls.h = 0, calls.r = 6, calls.n = 2, calls.maxLength = 512;
  calls.runTrack = 0, calls.runC = 0, calls.runH = 0, calls.runR = 1, calls.runN = 2;
  calls.runLength = 13824;
  calls.walkTrack = 1, calls.walkRecords = 10;
  return calls;
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "Usage: %s READER_FOLDER TOOL_FOLDER [DOS_FOLDER]\n",
            argc > 0 ? argv[0] : "seeds");
    return 2;
  }
  const std::string readerFolder = argv[1];
  const std::string toolFolder = argv[2];
  const std::pair<const char*, ReaderCalls> trailers[] = {{"raw", RawAreaCalls()},
                                                          {"volume", VolumeCalls()}};
  for (const auto& [name, image] : Images()) {
    bool ok = Write(toolFolder + "/" + name + ".d88", image);
    for (const auto& [callsName, calls] : trailers) {
      Bytes input = image;
      input.resize(image.size() + kReaderTrailerBytes);
      EncodeReaderTrailer(calls, input.data() + image.size());
      ok = ok && Write(readerFolder + "/" + name + "-" + callsName, input);
    }
    if (!ok) {
      fprintf(stderr, "cannot write the seeds of %s\n", name.c_str());
      return 1;
    }
  }
  if (argc == 4) {
    // d88dos_fuzzer takes the FAT volumes, and d88info's table, which has
    // PC-98 disks with and without one.
    std::vector<std::pair<std::string, Bytes>> images = DosImages();
    for (const InfoCase& c : InfoCases()) {
      images.emplace_back("info-" + c.name, c.image);
    }
    for (const auto& [name, image] : images) {
      if (!Write(std::string(argv[3]) + "/" + name + ".d88", image)) {
        fprintf(stderr, "cannot write the seed %s\n", name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
