#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include "platform/kernel/file_mode.h"
#endif

namespace zevo::launcher {
namespace {

constexpr DWORD kTempPathLength = 260;
constexpr char kTempPrefix[] = "zvo";

// One line on standard error; the launcher has no window to show it in.
void complain(const char* what) { std::fprintf(stderr, "zevomail: %s\n", what); }

// Writes the resource's bytes to `path` with one WriteFile.
bool writeResourceTo(HRSRC resource, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = false;
  if (HGLOBAL data = LoadResource(nullptr, resource)) {
    const void* bytes = LockResource(data);
    const DWORD size = SizeofResource(nullptr, resource);
    DWORD count = 0;
    written = (bytes != nullptr || size == 0) && WriteFile(file, bytes, size, &count, nullptr) && count == size;
    FreeResource(data);
  }
  return CloseHandle(file) && written;
}

// Expands (or copies) `source` into `dest`; the bytes written or a negative LZ error.
LONG expandFile(char* source, char* dest) {
  OFSTRUCT sourceInfo;
  OFSTRUCT destInfo;
  std::memset(&sourceInfo, 0, sizeof sourceInfo);
  std::memset(&destInfo, 0, sizeof destInfo);
  const INT in = LZOpenFileA(source, &sourceInfo, OF_READ | OF_SHARE_DENY_WRITE);
  if (in < 0) return in;
  const INT out = LZOpenFileA(dest, &destInfo, OF_CREATE | OF_WRITE);
  if (out < 0) {
    LZClose(in);
    return out;
  }
  const LONG copied = LZCopy(in, out);
  LZClose(in);
  LZClose(out);
  return copied;
}

}  // namespace

bool extractResource(HRSRC resource, std::string& outPath) {
  outPath.clear();
  char tempDir[kTempPathLength];
  if (resource == nullptr) return false;
  const DWORD length = GetTempPathA(kTempPathLength, tempDir);
  if (length == 0 || length >= kTempPathLength) return false;

  char raw[MAX_PATH];
  if (GetTempFileNameA(tempDir, kTempPrefix, 0, raw) == 0) return false;
  if (!writeResourceTo(resource, raw)) {
    DeleteFileA(raw);
    return false;
  }

  char out[MAX_PATH];
  if (GetTempFileNameA(tempDir, kTempPrefix, 0, out) == 0) {
    DeleteFileA(raw);
    return false;
  }
  const LONG copied = expandFile(raw, out);
  DeleteFileA(raw);
  if (copied < 0) {
    DeleteFileA(out);
    return false;
  }
  outPath = out;
  return true;
}

bool flagsAskAutomatic(const char* text, DWORD size) {
  if (text == nullptr) return false;
  const DWORD limit = size < kFlagsLength ? size : kFlagsLength;
  for (DWORD i = 0; i < limit && text[i] != '\0'; ++i) {
    if (text[i] == 'S') return true;
  }
  return false;
}

std::string viewerCommandLine(const std::string& viewerPath, const std::string& imagePath, bool automatic) {
  return "\"" + viewerPath + (automatic ? "\" -s \"" : "\" \"") + imagePath + "\"";
}

unsigned waitByPolling(HANDLE process, DWORD interval) {
  unsigned looks = 1;
  DWORD code = 0;
  while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
    Sleep(interval);
    ++looks;
  }
  return looks;
}

int runLauncher() {
  bool automatic = false;
  if (HRSRC flags = FindResourceA(nullptr, MAKEINTRESOURCEA(kFlagsResource), "FLAGS")) {
    if (HGLOBAL data = LoadResource(nullptr, flags)) {
      automatic = flagsAskAutomatic(static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, flags));
      FreeResource(data);
    }
  }

  std::string viewerPath;
  if (!extractResource(FindResourceA(nullptr, MAKEINTRESOURCEA(kViewerResource), "EXE"), viewerPath)) {
    complain("cannot unpack the viewer (resource \"EXE\" 101)");
    return -1;
  }
  std::string imagePath;
  if (!extractResource(FindResourceA(nullptr, MAKEINTRESOURCEA(kImageResource), "ZEVO"), imagePath)) {
    DeleteFileA(viewerPath.c_str());
    complain("cannot unpack the picture (resource \"ZEVO\" 102)");
    return -1;
  }

#if !defined(_WIN32)
  // Windows runs any program file; here the extracted viewer needs its execute bit.
  platform::makeExecutableByOwner(viewerPath.c_str());
#endif
  std::string commandLine = viewerCommandLine(viewerPath, imagePath, automatic);
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  SECURITY_ATTRIBUTES processSecurity = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  SECURITY_ATTRIBUTES threadSecurity = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(viewerPath.c_str(), commandLine.data(), &processSecurity, &threadSecurity, TRUE,
                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    DeleteFileA(viewerPath.c_str());
    DeleteFileA(imagePath.c_str());
    complain("cannot start the viewer");
    return -1;
  }

  waitByPolling(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DeleteFileA(viewerPath.c_str());
  DeleteFileA(imagePath.c_str());
  return 0;
}

}  // namespace zevo::launcher
