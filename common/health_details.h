// What the replay of d88cut's reads (output_health.h) finds wrong with one
// output, item by item, and those findings in English words: the output's
// details, as d88info's report and the page give them.
#ifndef COMMON_HEALTH_DETAILS_H_
#define COMMON_HEALTH_DETAILS_H_

#include <cstddef>

#include "common/output_health.h"
#include "common/volume_decoding.h"

// An item of a details list: a run of sectors of one track (R`first`-`last`)
// and why they hold no bytes read for the output; or a run of clusters; or,
// for an entry or the allocation table, the record at index `track` of
// DiskHealth::sector and why it is not trusted.
struct HealthItem {
  int track;
  int first, last;
  int what;  // SectorState for sectors; a cluster run's partner output for cross-links
};

constexpr int kMaxHealthItems = 8;
struct HealthItemList {
  int count;
  int more;  // items past the first kMaxHealthItems, each counted once
  HealthItem item[kMaxHealthItems];
  HealthItem lastMore;  // the last of those
};

// What is known of one output while the outputs are judged; its words are
// made once every output is known, since a cross-link names both.
struct HealthFindings {
  HealthItemList entry;       // the directory entry's records (first = last = its index)
  HealthItemList fat;         // clusters whose table entries the chain followed, by record
  HealthItemList unread;      // sectors of the output's slots not read for it
  HealthItemList rawSlots;    // clusters on tracks 3-8
  HealthItemList bad;         // sector indices (first = last = what)
  HealthItemList crossLinks;  // clusters, what = partner output
  ChainEnd chainEnd;
  int chainCluster;  // where the chain ended short
};

// Writes output `index`'s problems (health.output[index].problems) in words,
// kind by kind, parted by "; ", into `text` of `capacity` bytes, cut to fit
// and NUL-terminated; empty when it has none.
void DescribeFindings(const DiskHealth& health, int index, const HealthFindings& found, char* text,
                      size_t capacity);

#endif  // COMMON_HEALTH_DETAILS_H_
