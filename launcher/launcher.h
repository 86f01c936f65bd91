// The launcher: a program that carries the viewer ("EXE" 101, SZDD-compressed) and one
// image file ("ZEVO" 102), or a tour ("TOUR" 104 and its "SCENE" pictures), as resources, writes both to temporary files, runs the viewer
// on the image, waits until it has ended and deletes both files. "FLAGS" 103 holds up to
// 36 bytes of text; an "S" in it starts the viewer turning by itself.
#pragma once

#include <string>
#include <vector>

#include "launcher/carried_resources.h"
#include "platform/win32.h"

namespace zevo::launcher {

inline constexpr DWORD kPollInterval = 500;  // milliseconds between looks at the viewer

// Why an extraction failed: no resource, the temporary folder (it cannot be found or
// written: `folder` and the system's `error` say which and why), or a resource that does
// not expand.
struct ExtractFailure {
  enum class Step { Resource, TempFolder, Expand };
  Step step = Step::Resource;
  DWORD error = 0;
  std::string folder;
};

// Writes one resource of the program to a new temporary file (zvoXXXX.tmp in the
// temporary directory), expanded when it is SZDD-compressed and copied unchanged when it
// is not. outPath is emptied first and names the file on success. On failure nothing the
// routine made is left behind, outPath stays empty and `why` (when given) says why.
bool extractResource(HRSRC resource, std::string& outPath, ExtractFailure* why = nullptr);

// The carried tour's text with the placeholder of scene i + 1 replaced by scenePaths[i]
// (written as a JSON string).
std::string tourWithScenes(std::string tour, const std::vector<std::string>& scenePaths);

// Writes each "SCENE" resource (1, 2, ... up to the first missing) to a temporary file
// as extractResource does, then the "TOUR" resource with the scenes' file names (without
// the folder, which is the tour's own) in place of their placeholders to another; every file it makes is appended to `made` (the caller
// deletes them, also on failure). False with `why`, and `failedId` the resource's id
// (kTourResource for the tour itself).
bool extractTour(std::vector<std::string>& made, std::string& tourPath, ExtractFailure& why, WORD& failedId);

// True when the text of a "FLAGS" resource, read up to its first zero byte and within
// its first 36 bytes, contains "S".
bool flagsAskAutomatic(const char* text, DWORD size);

// The viewer's command line: "viewer" -s "image" when automatic, else "viewer" "image",
// each path written by the Windows quoting convention so that the viewer reads back any
// path (a double quote in the image path arrives as one).
std::string viewerCommandLine(const std::string& viewerPath, const std::string& imagePath, bool automatic);

// Looks at the process's exit code every `interval` milliseconds while it is
// STILL_ACTIVE; a failing GetExitCodeProcess ends the wait. Returns the number of looks.
unsigned waitByPolling(HANDLE process, DWORD interval = kPollInterval);

// The program: extract, start, wait, clean up. 0 once the viewer has ended (whatever its
// own exit code), -1 when the viewer or the image cannot be unpacked or the viewer cannot
// be started. Prints one line on standard error naming what failed, or, when the viewer
// ended with another code than 0, saying so and that the launcher still exits with 0;
// nothing otherwise.
// A console control event (Ctrl+C, a closed terminal, a request to end; on Linux any
// signal that would end the launcher, but SIGKILL and those of a fault of its own) is
// passed on to the viewer; once it has ended and both files are deleted, the launcher
// ends as the event asks (on Linux by that signal, which its parent sees as 128 + the
// signal's number).
int runLauncher();

}  // namespace zevo::launcher
