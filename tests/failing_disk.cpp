// A disk that fails, for the tests of d88cut and d88info: loaded into them
// with LD_PRELOAD, it makes the C library's own reads and writes fail as
// they do on a disk with a bad sector or no room left. Linux only.
//
//   D88_FAIL_READ_AT=N     a read of any file that takes in its byte N fails
//                          with EIO, as a read over a bad sector does
//   D88_FAIL_WRITES_TO=F   every write to the file named F fails with ENOSPC,
//                          as it does on a full disk; F ending in '*' names
//                          every file whose name starts with what is before
//   D88_PAUSE_WRITES_TO=F  the first write to a file named F (as above)
//   D88_PAUSED_MARK=P      makes the file P and waits there, for ever: for
//                          stopping the program at a known point with a
//                          signal
//   D88_COUNT_CALLS=F      each opendir and fstatat the program makes adds
//                          a line "opendir" or "fstatat" to the file F,
//                          so that a test can tell how often a walk looks
//                          at a folder and its entries
//
// The programs' own calls are not changed: under the stream of such a read
// or write it puts a descriptor whose reads or writes the system itself
// fails (a pseudo-terminal whose other side is closed, /dev/full), so that
// the C library sees a real failure, sets the stream's error indicator and
// errno as it would on that disk.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using StreamCall = size_t (*)(void*, size_t, size_t, FILE*);

// Adds the line `call` to the file D88_COUNT_CALLS names, if any, with
// plain system calls: no stream of the program's is touched.
void Count(const char* call) {
  const char* file = getenv("D88_COUNT_CALLS");
  if (file == nullptr) {
    return;
  }
  const int descriptor = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor >= 0) {
    char line[32];
    const int length = snprintf(line, sizeof line, "%s\n", call);
    (void)!write(descriptor, line, static_cast<size_t>(length));
    close(descriptor);
  }
}

StreamCall Next(const char* name) {
  return reinterpret_cast<StreamCall>(dlsym(RTLD_NEXT, name));
}

// A descriptor whose every read fails with EIO: the master side of a
// pseudo-terminal whose slave side has been opened and closed again.
int FailingReads() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    return -1;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    close(slave);
  }
  return master;
}

// Puts `replacement` under `stream`'s descriptor.
void Swap(FILE* stream, int replacement) {
  if (replacement >= 0) {
    dup2(replacement, fileno(stream));
    close(replacement);
  }
}

// Whether `stream` is the file named `name` (its last path component), or
// with a `name` that ends in '*', one whose name starts with the rest.
bool IsNamed(FILE* stream, const char* name) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) {
    return false;
  }
  path[length] = '\0';
  const char* slash = strrchr(path, '/');
  const char* last = slash != nullptr ? slash + 1 : path;
  const size_t nameLength = strlen(name);
  if (nameLength > 0 && name[nameLength - 1] == '*') {
    return strncmp(last, name, nameLength - 1) == 0;
  }
  return strcmp(last, name) == 0;
}

// Makes the mark and waits for a signal to end the program.
void PauseFor(const char* mark) {
  close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  for (;;) {
    pause();
  }
}

}  // namespace

extern "C" size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static const StreamCall next = Next("fread");
  const char* failAt = getenv("D88_FAIL_READ_AT");
  if (failAt != nullptr) {
    const off_t position = ftello(stream);
    const unsigned long long bad = strtoull(failAt, nullptr, 10);
    if (position >= 0 && static_cast<unsigned long long>(position) <= bad &&
        bad - static_cast<unsigned long long>(position) < size * count) {
      Swap(stream, FailingReads());
    }
  }
  return next(buffer, size, count, stream);
}

extern "C" size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream) {
  static const StreamCall next = Next("fwrite");
  const char* paused = getenv("D88_PAUSE_WRITES_TO");
  const char* mark = getenv("D88_PAUSED_MARK");
  if (paused != nullptr && mark != nullptr && stream != stdout && stream != stderr &&
      IsNamed(stream, paused)) {
    PauseFor(mark);
  }
  const char* name = getenv("D88_FAIL_WRITES_TO");
  if (name != nullptr && stream != stdout && stream != stderr && IsNamed(stream, name)) {
    Swap(stream, open("/dev/full", O_WRONLY | O_CLOEXEC));
  }
  return next(const_cast<void*>(buffer), size, count, stream);
}

// The stat buffer is passed on as it is; its type does not matter here.
using StatAtCall = int (*)(int, const char*, void*, int);

extern "C" void* opendir(const char* name) {
  static const auto next = reinterpret_cast<void* (*)(const char*)>(dlsym(RTLD_NEXT, "opendir"));
  Count("opendir");
  return next(name);
}

extern "C" int fstatat(int folder, const char* name, void* status, int flags) {
  static const auto next = reinterpret_cast<StatAtCall>(dlsym(RTLD_NEXT, "fstatat"));
  Count("fstatat");
  return next(folder, name, status, flags);
}

extern "C" int fstatat64(int folder, const char* name, void* status, int flags) {
  static const auto next = reinterpret_cast<StatAtCall>(dlsym(RTLD_NEXT, "fstatat64"));
  Count("fstatat");
  return next(folder, name, status, flags);
}
