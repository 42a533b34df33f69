// The conflicts of a merge that the files d88cut writes from the merged
// image can rest on: sectors of its first disk whose good copies differed
// among the dumps, so that nobody can vouch for the copy kept. The merge's
// report notes them as it goes; the outputs section then names, for each
// output, those whose bytes it holds.
#ifndef COMMON_MERGE_CONFLICTS_H_
#define COMMON_MERGE_CONFLICTS_H_

#include <cstdint>

#include "common/dump_merge.h"
#include "common/output_health.h"

// One sector of the merged image's first disk in conflict.
struct MergeConflict {
  int track;
  uint8_t c, h, r, n;
  int kept;  // the dump whose copy the merged image holds, from 1
};

// As many as d88cut's reads have sectors: only those are noted.
constexpr int kMaxMergeConflicts = kMaxHealthSectors;

struct MergeConflicts {
  int count;
  MergeConflict conflict[kMaxMergeConflicts];
};

// Notes the sectors of `sector` (a run of them) that are in conflict on the
// merged image's first disk and that a read of d88cut may make.
void NoteMergeConflicts(MergeConflicts* conflicts, const MergedSector& sector);

// Whether output `output` of `health` holds bytes of `conflict`'s sector.
bool RestsOnConflict(const DiskHealth& health, int output, const MergeConflict& conflict);

// The conflicts among the sectors whose bytes output `output` of `health`
// holds, in the merge's order: up to `capacity` of them into
// `found`; returns how many there are.
int ConflictsOfOutput(const DiskHealth& health, const MergeConflicts& conflicts, int output,
                      MergeConflict* found, int capacity);

// The most conflicts an output's text names; past them, they are counted.
constexpr int kConflictsNamed = 8;

// The words that follow an output's health when it rests on conflicts:
// "; C0 H1 R4 N2 had differing good copies (dump 2's kept)" for each, up to
// kConflictsNamed, then "; and K more sectors had differing good copies";
// "" for none.
void DescribeOutputConflicts(const DiskHealth& health, const MergeConflicts& conflicts, int output,
                             char* text, int capacity);

#endif  // COMMON_MERGE_CONFLICTS_H_
