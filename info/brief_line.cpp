#include "info/brief_line.h"

#include <cstdio>

#include "common/text_output.h"

namespace {

// The line as it is made, in UTF-8: a path, the verdict and the disk's
// names, each control and each byte that does not decode as \xNN.
char line[32 * 1024];
size_t used;

void Put(const char* text) {
  AppendScriptText(text, line, &used, sizeof line - 1);
}

}  // namespace

void PrintBriefLine(const ImageReport& report) {
  const DiskHealth& health = *report.outputs;
  used = 0;
  line[0] = '\0';
  Put(report.file.path);
  Put(": ");
  char words[kVerdictWordsBytes];
  DescribeVerdict(health.recognition, words, sizeof words);
  if (health.recognition.verdict == Verdict::kNotD88) {
    char fault[128];
    DescribeHeaderFault(health.recognition, fault, sizeof fault);
    Put(VerdictWords(Verdict::kNotD88));
    if (fault[0] != '\0') {
      Put(" (");
      Put(fault);
      Put(")");
    }
  } else {
    Put(words);
    if (report.cutShort) {
      Put(", cut short");
    }
    if (report.dosVolume) {
      Put("; holds a DOS volume");
    }
  }
  if (health.recognition.verdict == Verdict::kRecognised) {
    int damaged[kMaxHealthOutputs];
    const int count = DamagedFiles(health, nullptr, damaged);
    char counts[64];
    snprintf(counts, sizeof counts, ", %d %s, %d damaged", health.outputs,
             health.outputs == 1 ? "file" : "files", count);
    Put(counts);
    for (int i = 0; i < count; ++i) {
      Put(i == 0 ? ": " : ", ");
      AppendScriptDiskText(health.output[damaged[i]].name, line, &used, sizeof line - 1);
    }
  }
  line[used++] = '\n';
  line[used] = '\0';
  PrintScriptText(stdout, line);
}
