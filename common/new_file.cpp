#include "common/new_file.h"

bool CreateNewFile(NewFile* file, const char* path, SystemError* error) {
  file->path = path;
  file->position = 0;
  file->error = 0;
  file->file = CreateFileBeside(path, file->temporary, sizeof file->temporary, error);
  if (file->file == nullptr) {
    file->temporary[0] = '\0';
    return false;
  }
  GuardTemporaryFile(file->temporary);
  return true;
}

bool WriteNewFileAt(NewFile* file, int64_t offset, const uint8_t* bytes, size_t length) {
  if (offset != file->position) {
    if (!SeekFile(file->file, offset)) {
      file->error = LastFileError();
      return false;
    }
    file->position = offset;
  }
  if (fwrite(bytes, 1, length, file->file) != length) {
    file->error = LastFileError();
    return false;
  }
  file->position += static_cast<int64_t>(length);
  return true;
}

bool CloseNewFile(NewFile* file) {
  if (file->file == nullptr) {
    return file->error == 0;
  }
  const bool written = fflush(file->file) == 0 && ferror(file->file) == 0;
  if (!written && file->error == 0) {
    file->error = LastFileError();
  }
  const bool closed = fclose(file->file) == 0;
  if (!closed && file->error == 0) {
    file->error = LastFileError();
  }
  file->file = nullptr;
  return written && closed && file->error == 0;
}

bool KeepNewFile(NewFile* file, bool replace, SystemError* error) {
  if (!CloseNewFile(file)) {
    *error = file->error;
    DropNewFile(file);
    return false;
  }
  if (!RenameOnto(file->temporary, file->path, replace, error)) {
    DropNewFile(file);
    return false;
  }
  file->temporary[0] = '\0';
  ReleaseTemporaryFile();
  return true;
}

void DropNewFile(NewFile* file) {
  if (file->file != nullptr) {
    fclose(file->file);
    file->file = nullptr;
  }
  if (file->temporary[0] != '\0') {
    RemoveFile(file->temporary);
    file->temporary[0] = '\0';
    ReleaseTemporaryFile();
  }
}
