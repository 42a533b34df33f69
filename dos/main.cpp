#include "dos/command.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const CommandLine commandLine(argc, argv);
  PrepareLocalTime();
  return RunD88Dos(commandLine.argc, commandLine.argv);
}
