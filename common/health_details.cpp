#include "common/health_details.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

struct Words {
  char* text;
  size_t capacity;
  size_t length;
};

void Say(Words& words, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void Say(Words& words, const char* format, ...) {
  if (words.length + 1 >= words.capacity) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  const int length =
      vsnprintf(words.text + words.length, words.capacity - words.length, format, arguments);
  va_end(arguments);
  if (length > 0) {
    words.length = std::min(words.length + static_cast<size_t>(length), words.capacity - 1);
  }
}

void SayRange(Words& words, const char* one, const char* many, const HealthItem& item) {
  if (item.first == item.last) {
    Say(words, "%s %d", one, item.first);
  } else {
    Say(words, "%s %d-%d", many, item.first, item.last);
  }
}

void SayMore(Words& words, const HealthItemList& list) {
  if (list.more > 0) {
    Say(words, ", and %d more", list.more);
  }
}

void SayNotFromDisk(const HealthFindings& found, Words& words) {
  Say(words, "not from the disk:");
  const char* comma = " ";
  for (int i = 0; i < found.unread.count; ++i) {
    const HealthItem& item = found.unread.item[i];
    Say(words, "%sC%d H%d R%d", comma, item.track / 2, item.track % 2, item.first);
    if (item.last != item.first) {
      Say(words, "-%d", item.last);
    }
    Say(words, " %s",
        item.what == static_cast<int>(SectorState::kMissing)
            ? "missing"
            : (item.what == static_cast<int>(SectorState::kShort) ? "short" : "not read"));
    comma = ", ";
  }
  SayMore(words, found.unread);
  for (int i = 0; i < found.rawSlots.count; ++i) {
    Say(words, "%s", comma);
    SayRange(words, "cluster", "clusters", found.rawSlots.item[i]);
    comma = ", ";
  }
  if (found.rawSlots.count > 0) {
    Say(words, " on tracks 3-8, which the volume load does not read");
    SayMore(words, found.rawSlots);
  }
}

// "C H R (status 0xSS, deleted data)": a bad record and its marks.
void SayBadSector(Words& words, const HealthSector& sector) {
  Say(words, "C%d H%d R%d (", sector.c, sector.h, sector.r);
  if (sector.status != 0) {
    Say(words, "status 0x%02x%s", sector.status, sector.deleted != 0 ? ", " : "");
  }
  if (sector.deleted != 0) {
    Say(words, "deleted data");
  }
  Say(words, ")");
}

// A record that bytes the run needed came from, or were not read from, as
// the words of bad sectors and of bytes not from the disk give it.
void SayRecord(Words& words, const HealthSector& sector, int why) {
  if (why == static_cast<int>(SectorState::kBad)) {
    SayBadSector(words, sector);
    return;
  }
  Say(words, "C%d H%d R%d %s", sector.c, sector.h, sector.r,
      why == static_cast<int>(SectorState::kMissing)
          ? "missing"
          : (why == static_cast<int>(SectorState::kShort) ? "short" : "not read"));
}

void SayBadEntry(const DiskHealth& health, const HealthFindings& found, Words& words) {
  Say(words, "directory entry:");
  const char* comma = " ";
  for (int i = 0; i < found.entry.count; ++i) {
    const HealthItem& item = found.entry.item[i];
    Say(words, "%s", comma);
    SayRecord(words, health.sector[item.track], item.what);
    comma = ", ";
  }
  SayMore(words, found.entry);
}

void SayBadFat(const DiskHealth& health, const HealthFindings& found, Words& words) {
  Say(words, "FAT entries:");
  const char* comma = " ";
  for (int i = 0; i < found.fat.count; ++i) {
    const HealthItem& item = found.fat.item[i];
    Say(words, "%s", comma);
    SayRange(words, "cluster", "clusters", item);
    Say(words, " from ");
    SayRecord(words, health.sector[item.track], item.what);
    comma = ", ";
  }
  SayMore(words, found.fat);
}

void SayBadSectors(const DiskHealth& health, const HealthFindings& found, Words& words) {
  Say(words, "bad sectors:");
  const char* comma = " ";
  for (int i = 0; i < found.bad.count; ++i) {
    Say(words, "%s", comma);
    SayBadSector(words, health.sector[found.bad.item[i].first]);
    comma = ", ";
  }
  SayMore(words, found.bad);
}

void SayShort(const OutputHealth& output, const HealthFindings& found, Words& words) {
  Say(words, "short: ");
  switch (found.chainEnd) {
    case ChainEnd::kEndMark:
      Say(words, "the chain ends at cluster %d", found.chainCluster);
      break;
    case ChainEnd::kLeavesVolume:
      Say(words, "the chain leaves the volume (cluster %d)", found.chainCluster);
      break;
    case ChainEnd::kComesBack:
      Say(words, "the chain comes back to cluster %d", found.chainCluster);
      break;
    case ChainEnd::kSizeReached:
      break;
  }
  Say(words, ", %d of %d bytes", static_cast<int>(output.size),
      static_cast<int>(output.recordedSize));
}

void SayCrossLinks(const DiskHealth& health, const HealthFindings& found, Words& words) {
  Say(words, "shares ");
  for (int i = 0; i < found.crossLinks.count; ++i) {
    const HealthItem& item = found.crossLinks.item[i];
    Say(words, "%s", i > 0 ? ", " : "");
    SayRange(words, "cluster", "clusters", item);
    // The name ends before a ',', ';' or the end, none of which a
    // Shift_JIS lead byte can take as its trail.
    Say(words, " with %s", health.output[item.what].name);
  }
  SayMore(words, found.crossLinks);
}

// The output's problems in words, kind by kind, parted by "; ": first its
// entry and its chain, then its bytes.
void SayFindings(const DiskHealth& health, int index, const HealthFindings& found, Words& words) {
  const OutputHealth& output = health.output[index];
  const char* separator = "";
  if (output.problems & kBadEntry) {
    SayBadEntry(health, found, words);
    separator = "; ";
  }
  if (output.problems & kBadFat) {
    Say(words, "%s", separator);
    SayBadFat(health, found, words);
    separator = "; ";
  }
  if (output.problems & kNotFromDisk) {
    Say(words, "%s", separator);
    SayNotFromDisk(found, words);
    separator = "; ";
  }
  if (output.problems & kBadSector) {
    Say(words, "%s", separator);
    SayBadSectors(health, found, words);
    separator = "; ";
  }
  if (output.problems & kShort) {
    Say(words, "%s", separator);
    SayShort(output, found, words);
    separator = "; ";
  }
  if (output.problems & kCrossLinked) {
    Say(words, "%s", separator);
    SayCrossLinks(health, found, words);
  }
}

}  // namespace

void DescribeFindings(const DiskHealth& health, int index, const HealthFindings& found, char* text,
                      size_t capacity) {
  if (capacity == 0) {
    return;
  }
  text[0] = '\0';
  Words words = {text, capacity, 0};
  SayFindings(health, index, found, words);
}
