#include "info/brief_line.h"

#include <cstdio>

#include "common/text_output.h"
void PrintBriefLine(const ImageReport& report) {
  const DiskHealth& health = *report.outputs;
  char shown[4096];
  PrintLocalFormatted(stdout, "%s: ", PathAsShown(stdout, report.file.path, shown, sizeof shown));
  char words[kVerdictWordsBytes];
  DescribeVerdict(health.recognition, words, sizeof words);
  char line[320];
  if (health.recognition.verdict == Verdict::kNotD88) {
    char fault[128];
    DescribeHeaderFault(health.recognition, fault, sizeof fault);
    PrintText(stdout, VerdictWords(Verdict::kNotD88));
    if (fault[0] != '\0') {
      snprintf(line, sizeof line, " (%s)", fault);
      PrintText(stdout, line);
    }
    PrintText(stdout, "\n");
    return;
  }
  PrintText(stdout, words);
  if (health.recognition.verdict != Verdict::kRecognised) {
    PrintText(stdout, "\n");
    return;
  }
  int damaged[kMaxHealthOutputs];
  const int count = DamagedFiles(health, nullptr, damaged);
  snprintf(line, sizeof line, ", %d %s, %d damaged", health.outputs,
           health.outputs == 1 ? "file" : "files", count);
  PrintText(stdout, line);
  for (int i = 0; i < count; ++i) {
    PrintText(stdout, i == 0 ? ": " : ", ");
    PrintDiskName(stdout, health.output[damaged[i]].name, 0);
  }
  PrintText(stdout, "\n");
}
