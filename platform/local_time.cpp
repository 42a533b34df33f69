// Recorded times as local time, for the systems whose files carry a calendar
// time: POSIX and Windows.
#include <algorithm>

#include "platform/platform.h"

FileTime ConvertRecordedTime(DosDateTime recorded) {
  struct tm local = {};
  local.tm_sec = (recorded.time & 0x1F) * 2;
  local.tm_min = (recorded.time >> 5) & 0x3F;
  local.tm_hour = recorded.time >> 11;
  local.tm_mday = recorded.date & 0x1F;
  local.tm_mon = ((recorded.date >> 5) & 0x0F) - 1;  // 0-11, or -1 for a recorded month 0
  local.tm_year = (recorded.date >> 9) + 80;         // years since 1900
  local.tm_isdst = -1;  // summer time as the local zone has it on that date
  return FileTime{recorded, mktime(&local)};
}

DosDateTime RecordLocalTime(time_t when) {
  const DosDateTime earliest = {0, 1 << 5 | 1};
  const DosDateTime latest = {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
  const struct tm* local = localtime(&when);
  if (local == nullptr) {
    return when < 0 ? earliest : latest;
  }
  if (local->tm_year < 80) {
    return earliest;
  }
  if (local->tm_year > 207) {
    return latest;
  }
  DosDateTime recorded;
  recorded.time = static_cast<uint16_t>(local->tm_hour << 11 | local->tm_min << 5 |
                                        std::min(local->tm_sec, 59) / 2);
  recorded.date =
      static_cast<uint16_t>((local->tm_year - 80) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
  return recorded;
}
