#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>

#include "launcher/interruption.h"
#include "platform/kernel/command_line.h"

#if !defined(_WIN32)
#include "platform/kernel/file_mode.h"
#endif

namespace zevo::launcher {
namespace {

constexpr DWORD kTempPathLength = 260;
constexpr char kTempPrefix[] = "zvo";

// One line on standard error; the launcher has no window to show it in.
void complain(const std::string& what) { std::fprintf(stderr, "zevomail: %s\n", what.c_str()); }

// The system's words for an error code, without the line end and full stop.
std::string systemReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  // The system's text usually ends in a full stop and a line break, which would split the one-line
  // message: "Access is denied.\r\n" becomes "Access is denied". If nothing is left, the bare
  // number is shown instead.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                        text[length - 1] == ' '))
    --length;
  return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

// The temporary folder as a person reads it: without its closing separator.
std::string folderName(const char* tempDir) {
  // "/tmp/" becomes "/tmp", but a lone "/" is kept, since an empty name would say nothing.
  std::string folder = tempDir;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Records why an extraction failed; the last error is kept through the cleanup.
bool fail(ExtractFailure* why, ExtractFailure::Step step, DWORD error, const char* folder) {
  if (why != nullptr) {
    why->step = step;
    why->error = error;
    why->folder = folder != nullptr ? folderName(folder) : std::string();
  }
  return false;
}

// Writes `size` bytes to the temporary file `path` with one WriteFile; false with the
// last error set.
bool writeBytesTo(const char* path, const void* bytes, DWORD size) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD count = 0;
  const bool written = (bytes != nullptr || size == 0) && WriteFile(file, bytes, size, &count, nullptr) && count == size;
  const DWORD error = written ? ERROR_SUCCESS : GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
  const bool closed = CloseHandle(file);
  SetLastError(error);
  return closed && written;
}

// Writes the resource's bytes to `path`; false with the last error set.
bool writeResourceTo(HRSRC resource, const char* path) {
  HGLOBAL data = LoadResource(nullptr, resource);
  if (data == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  const bool written = writeBytesTo(path, LockResource(data), SizeofResource(nullptr, resource));
  const DWORD error = GetLastError();
  FreeResource(data);
  SetLastError(error);
  return written;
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
    // Whatever kind of open error occurred, this one code is returned, so that extractResource can
    // tell trouble with the destination from trouble with the source.
    return LZERROR_BADOUTHANDLE;
  }
  // LZCopy expands a compressed source and copies any other byte for byte, so a compressed viewer,
  // a stored one and the picture all take this path.
  const LONG copied = LZCopy(in, out);
  LZClose(in);
  LZClose(out);
  return copied;
}

// The line for a failed extraction of `what` ("viewer") from a resource ("EXE" 101).
std::string extractionMessage(const ExtractFailure& why, const char* what, const char* type, WORD id) {
  // Only a folder failure carries a system reason worth showing; a missing resource and one that
  // does not expand share the other wording.
  if (why.step == ExtractFailure::Step::TempFolder)
    return "cannot write to " + why.folder + ": " + systemReason(why.error);
  return std::string("cannot unpack the ") + what + " (resource \"" + type + "\" " + std::to_string(id) + ")";
}

// The line for a viewer that ended with another code than 0.
std::string viewerEndMessage(DWORD code) {
  char number[16];
  std::snprintf(number, sizeof number, code <= 255 ? "%lu" : "0x%08lX", static_cast<unsigned long>(code));
  return std::string("the viewer ended with exit code ") + number +
         "; the launcher exits with 0 all the same, as it does whenever the viewer has run";
}

// `path` as a JSON string, quotes included.
std::string jsonString(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string tourWithScenes(std::string tour, const std::vector<std::string>& scenePaths) {
  for (size_t i = 0; i < scenePaths.size(); ++i) {
    const std::string token = scenePlaceholderToken(static_cast<unsigned>(kFirstSceneResource + i));
    const std::string value = jsonString(scenePaths[i]);
    for (size_t at = tour.find(token); at != std::string::npos; at = tour.find(token, at + value.size()))
      tour.replace(at, token.size(), value);
  }
  return tour;
}

bool extractTour(std::vector<std::string>& made, std::string& tourPath, ExtractFailure& why, WORD& failedId) {
  tourPath.clear();
  std::vector<std::string> scenes;
  for (WORD id = kFirstSceneResource; id < kFirstSceneResource + kMostCarriedScenes; ++id) {
    HRSRC scene = FindResourceA(nullptr, MAKEINTRESOURCEA(id), kSceneResourceType);
    if (scene == nullptr) break;
    std::string path;
    if (!extractResource(scene, path, &why)) {
      failedId = id;
      return false;
    }
    made.push_back(path);
    // The tour is written to the same folder, and the viewer reads each panorama relative
    // to the tour's folder: the file's own name (ASCII, as GetTempFileNameA makes it)
    // keeps a folder of letters beyond ASCII out of the JSON text, which must be UTF-8
    // while the folder's name is in the ANSI code page.
    scenes.push_back(path.substr(path.find_last_of("\\/") + 1));
  }
  failedId = kTourResource;
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kTourResource), kTourResourceType);
  HGLOBAL data = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
  const char* text = data != nullptr ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (text == nullptr) return fail(&why, ExtractFailure::Step::Resource, ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  const std::string tour = tourWithScenes(std::string(text, SizeofResource(nullptr, resource)), scenes);
  FreeResource(data);

  char tempDir[kTempPathLength];
  const DWORD length = GetTempPathA(kTempPathLength, tempDir);
  if (length == 0 || length >= kTempPathLength)
    return fail(&why, ExtractFailure::Step::TempFolder, length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW, "");
  char name[MAX_PATH];
  if (GetTempFileNameA(tempDir, kTempPrefix, 0, name) == 0)
    return fail(&why, ExtractFailure::Step::TempFolder, GetLastError(), tempDir);
  made.push_back(name);
  if (!writeBytesTo(name, tour.data(), static_cast<DWORD>(tour.size())))
    return fail(&why, ExtractFailure::Step::TempFolder, GetLastError(), tempDir);
  tourPath = name;
  return true;
}

// On success outPath names a file the caller must delete. On failure it is empty and the temporary
// files made here have been deleted; `why` may be null if the reason is not wanted.
bool extractResource(HRSRC resource, std::string& outPath, ExtractFailure* why) {
  outPath.clear();
  char tempDir[kTempPathLength];
  if (resource == nullptr) return fail(why, ExtractFailure::Step::Resource, ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  const DWORD length = GetTempPathA(kTempPathLength, tempDir);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small, so a
  // length of 260 or more means no path was stored.
  if (length == 0 || length >= kTempPathLength)
    return fail(why, ExtractFailure::Step::TempFolder, length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW, "");

  char raw[MAX_PATH];
  if (GetTempFileNameA(tempDir, kTempPrefix, 0, raw) == 0)
    return fail(why, ExtractFailure::Step::TempFolder, GetLastError(), tempDir);
  if (!writeResourceTo(resource, raw)) {
    // Read before DeleteFileA, which may set an error of its own.
    const DWORD error = GetLastError();
    DeleteFileA(raw);
    return fail(why, ExtractFailure::Step::TempFolder, error, tempDir);
  }

  char out[MAX_PATH];
  if (GetTempFileNameA(tempDir, kTempPrefix, 0, out) == 0) {
    const DWORD error = GetLastError();
    DeleteFileA(raw);
    return fail(why, ExtractFailure::Step::TempFolder, error, tempDir);
  }
  // Cleared so that an error left by an earlier call is not blamed on the expansion. A write error
  // on a full disk then arrives with a nonzero code and is put down to the folder; a damaged
  // resource is reported as Step::Expand.
  SetLastError(ERROR_SUCCESS);
  const LONG copied = expandFile(raw, out);
  const DWORD error = GetLastError();
  DeleteFileA(raw);
  if (copied < 0) {
    DeleteFileA(out);
    // A failed write is the folder's fault (a full disk); anything else is the resource's.
    const bool folder = (copied == LZERROR_WRITE || copied == LZERROR_BADOUTHANDLE) && error != ERROR_SUCCESS;
    return fail(why, folder ? ExtractFailure::Step::TempFolder : ExtractFailure::Step::Expand, error, tempDir);
  }
  outPath = out;
  return true;
}

// Looks no further than the resource's size, 36 bytes or the first zero byte, whichever comes
// first: "S" followed by zeros gives true, a zero followed by "S" gives false.
bool flagsAskAutomatic(const char* text, DWORD size) {
  if (text == nullptr) return false;
  const DWORD limit = size < kFlagsLength ? size : kFlagsLength;
  for (DWORD i = 0; i < limit && text[i] != '\0'; ++i) {
    if (text[i] == kAutoTurnFlag) return true;
  }
  return false;
}

std::string viewerCommandLine(const std::string& viewerPath, const std::string& imagePath, bool automatic) {
  return platform::quoteProgramName(viewerPath) + (automatic ? " -s " : " ") + platform::quoteArgument(imagePath);
}

// Returns how often it looked, counting the look that found the process ended: still active twice,
// then gone, gives 3. A failing GetExitCodeProcess ends the wait too.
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
  Interruption& interruption = Interruption::install();
  bool automatic = false;
  if (HRSRC flags = FindResourceA(nullptr, MAKEINTRESOURCEA(kFlagsResource), kFlagsResourceType)) {
    if (HGLOBAL data = LoadResource(nullptr, flags)) {
      automatic = flagsAskAutomatic(static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, flags));
      FreeResource(data);
    }
  }

  std::string viewerPath;
  ExtractFailure why;
  if (!extractResource(FindResourceA(nullptr, MAKEINTRESOURCEA(kViewerResource), kViewerResourceType), viewerPath, &why)) {
    complain(extractionMessage(why, "viewer", kViewerResourceType, kViewerResource));
    interruption.endIfInterrupted();
    return -1;
  }
  if (interruption.interrupted()) {
    DeleteFileA(viewerPath.c_str());
    interruption.endIfInterrupted();
  }
  // The picture, or the tour and its scenes: every file made is in `made`.
  std::vector<std::string> made;
  auto removeAll = [&] {
    DeleteFileA(viewerPath.c_str());
    for (const std::string& path : made) DeleteFileA(path.c_str());
  };
  std::string imagePath;
  if (FindResourceA(nullptr, MAKEINTRESOURCEA(kTourResource), kTourResourceType) != nullptr) {
    WORD failedId = kTourResource;
    if (!extractTour(made, imagePath, why, failedId)) {
      removeAll();
      const bool tourFailed = failedId == kTourResource;
      complain(extractionMessage(why, tourFailed ? "tour" : "scene", tourFailed ? kTourResourceType : kSceneResourceType,
                                 failedId));
      interruption.endIfInterrupted();
      return -1;
    }
  } else if (extractResource(FindResourceA(nullptr, MAKEINTRESOURCEA(kImageResource), kImageResourceType), imagePath,
                             &why)) {
    made.push_back(imagePath);
  } else {
    removeAll();
    complain(extractionMessage(why, "picture", kImageResourceType, kImageResource));
    interruption.endIfInterrupted();
    return -1;
  }

#if !defined(_WIN32)
  // Windows runs any program file; here the extracted viewer needs its execute bit.
  platform::makeExecutableByOwner(viewerPath.c_str());
#endif
  if (interruption.interrupted()) {
    removeAll();
    interruption.endIfInterrupted();
  }
  std::string commandLine = viewerCommandLine(viewerPath, imagePath, automatic);
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  SECURITY_ATTRIBUTES processSecurity = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  SECURITY_ATTRIBUTES threadSecurity = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  if (!CreateProcessA(viewerPath.c_str(), commandLine.data(), &processSecurity, &threadSecurity, TRUE,
                      NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    removeAll();
    complain("cannot start the viewer");
    interruption.endIfInterrupted();
    return -1;
  }
  interruption.viewerStarted(process.dwProcessId);

  waitByPolling(process.hProcess);
  DWORD viewerCode = 0;
  const bool ended = GetExitCodeProcess(process.hProcess, &viewerCode) && viewerCode != STILL_ACTIVE;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  removeAll();
  interruption.endIfInterrupted();
  // The launcher's own exit code stays 0 once the viewer has run; a viewer that failed
  // (it found no display, say) is told here, so that the 0 does not read as success.
  if (ended && viewerCode != 0) complain(viewerEndMessage(viewerCode));
  return 0;
}

}  // namespace zevo::launcher
