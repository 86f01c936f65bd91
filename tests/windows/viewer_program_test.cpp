// The viewer program as a real Windows program: zevo.exe is started on a picture made
// here, and driven from outside through its windows, as a person would: the picture
// appears, a key turns the view, the About box and the help dialog show the program's
// own resources, and closing the window ends the process with 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/win32.h"
#include "tests/support/dib32.h"
#include "tests/windows/program_windows.h"
#include "tests/viewer/viewer_fixtures.h"
// This test runs on Windows only; the shell's icon extraction is what Explorer uses.
#include <shellapi.h>

namespace zevo {
namespace {

using zevo::testing::capture;
using zevo::testing::className;
using zevo::testing::colours;
using zevo::testing::findWindow;
using zevo::testing::kPatienceMs;
using zevo::testing::waitFor;
using zevo::testing::windowText;

const std::string& viewerPath() {
  static const std::string path = zevo::testing::fullPath(ZEVO_VIEWER_EXE);
  return path;
}

// The viewer's own resources, read by the system from its file.
std::string viewerString(UINT id) { return zevo::testing::programString(viewerPath(), id); }

// A two-hemisphere picture whose every view looks different (the viewer tests' own),
// with no logo during the test.
std::string writePicture() {
  zevo::testing::PictureOptions options;
  options.width = 256;
  options.logoDelay = 100;  // seconds
  char folder[MAX_PATH], name[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "zvo", 0, name) == 0) return {};
  std::string path = name;
  path += ".zvo";
  DeleteFileA(name);
  return writeFileAtomically(path, zevo::testing::pictureFile(options), true) == S_OK ? path : std::string();
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM param) {
  if (className(child) == "Static") reinterpret_cast<std::vector<std::string>*>(param)->push_back(windowText(child));
  return TRUE;
}

// The texts of a window's static controls.
std::vector<std::string> staticTexts(HWND parent) {
  std::vector<std::string> texts;
  EnumChildWindows(parent, &collectStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

class ViewerProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (!picture_.empty()) DeleteFileA(picture_.c_str());
  }

  // Starts the viewer with `arguments` and waits for its main window.
  void start(const std::string& arguments) {
    std::string line = "\"" + viewerPath() + "\"";
    if (!arguments.empty()) line += " " + arguments;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process_))
        << "cannot start " << line << ": error " << GetLastError();
    const std::string windowClass = viewerString(111);
    ASSERT_TRUE(waitFor([&] {
      window_ = findWindow(process_.dwProcessId, [&](HWND w) { return className(w) == windowClass; });
      return window_ != nullptr;
    })) << "no window of class " << windowClass;
  }

  // Closes the main window as its close button does and returns the exit code.
  DWORD closeAndWait() {
    PostMessageA(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  // Waits until the client area shows a picture rather than its background fill.
  std::vector<uint32_t> waitForPicture() {
    std::vector<uint32_t> frame;
    waitFor([&] {
      frame = capture(window_);
      return colours(frame) > 64;
    });
    return frame;
  }

  std::string picture_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// An icon's pixels and mask at its own size, as 32-bit rows.
std::vector<uint32_t> iconPixels(HICON icon) {
  std::vector<uint32_t> pixels;
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return pixels;
  HDC screen = GetDC(nullptr);
  for (HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
    BITMAP size{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof size, &size) == 0) continue;
    BITMAPINFO format = zevo::testing::dib32(size.bmWidth, size.bmHeight);
    std::vector<uint32_t> rows(static_cast<size_t>(size.bmWidth) * size.bmHeight);
    GetDIBits(screen, bitmap, 0, size.bmHeight, rows.data(), &format, DIB_RGB_COLORS);
    pixels.push_back(static_cast<uint32_t>(size.bmWidth));
    pixels.insert(pixels.end(), rows.begin(), rows.end());
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Explorer shows a program's first icon group: for zevo.exe the program icon (128), not
// the idle logo (114), which has the lowest number.
TEST(ViewerProgramFile, ExplorerShowsTheProgramIcon) {
  HICON first = nullptr;
  ASSERT_EQ(ExtractIconExA(viewerPath().c_str(), 0, &first, nullptr, 1), 1u);
  const HMODULE module = LoadLibraryExA(viewerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const int large = GetSystemMetrics(SM_CXICON);
  auto icon = [&](WORD id) {
    return static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, large, large, 0));
  };
  const HICON program = icon(128), logo = icon(114);
  const std::vector<uint32_t> shown = iconPixels(first);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown, iconPixels(program)) << "the first icon is not the program icon 128";
  EXPECT_NE(shown, iconPixels(logo)) << "the first icon is the logo 114";
  for (HICON h : {first, program, logo})
    if (h != nullptr) DestroyIcon(h);
  FreeLibrary(module);
}

TEST_F(ViewerProgram, ShowsThePictureUnderItsOwnTitle) {
  picture_ = writePicture();
  ASSERT_FALSE(picture_.empty());
  start("\"" + picture_ + "\"");
  EXPECT_EQ(windowText(window_), viewerString(110));
  const std::vector<uint32_t> frame = waitForPicture();
  EXPECT_GT(colours(frame), 64u) << "the client area still shows no picture";
  EXPECT_EQ(closeAndWait(), 0u);
}

TEST_F(ViewerProgram, AKeyTurnsTheView) {
  picture_ = writePicture();
  ASSERT_FALSE(picture_.empty());
  start("\"" + picture_ + "\"");
  const std::vector<uint32_t> before = waitForPicture();
  ASSERT_GT(colours(before), 64u);
  // Held for a while, as a person holds it, then released.
  PostMessageA(window_, WM_KEYDOWN, VK_RIGHT, 1);
  Sleep(300);
  PostMessageA(window_, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
  std::vector<uint32_t> after;
  EXPECT_TRUE(waitFor([&] {
    after = capture(window_);
    return after.size() == before.size() && after != before;
  })) << "the view did not change";
  EXPECT_EQ(closeAndWait(), 0u);
}

TEST_F(ViewerProgram, AboutBoxNamesProductVersionAndCopyright) {
  start("");
  PostMessageA(window_, WM_SYSCOMMAND, 16, 0);  // the About item of the system menu
  HWND box = nullptr;
  ASSERT_TRUE(waitFor([&] {
    box = findWindow(process_.dwProcessId, [](HWND w) { return windowText(w) == "About..."; });
    return box != nullptr;
  })) << "no About box";
  bool named = false;
  for (const std::string& text : staticTexts(box)) {
    named = named || text == "ZEVO Viewer v1.003 - Copyright (C) 2026 the ZEVO team";
  }
  EXPECT_TRUE(named) << "the About box does not read the version block";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the About box did not close";
  EXPECT_EQ(closeAndWait(), 0u);
}

// The help dialog, titled, with its texts; opened by F1 as a key and by the caption's
// help button; closed by a click, Escape and Enter (its OK button).
TEST_F(ViewerProgram, HelpDialogShowsTheHelpTextsAndClosesOnAClickEscapeAndEnter) {
  start("");
  struct Way {
    const char* name;
    std::function<void()> open;
    std::function<void(HWND)> close;
  };
  const Way ways[] = {
      {"F1, then a click",
       [&] {
         PostMessageA(window_, WM_KEYDOWN, VK_F1, 1);
         PostMessageA(window_, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));
       },
       [](HWND dialog) { PostMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(20, 20)); }},
      {"the help button, then Escape", [&] { PostMessageA(window_, WM_SYSCOMMAND, SC_CONTEXTHELP, 0); },
       [](HWND dialog) {
         PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
         PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
       }},
      {"F1, then Enter",
       [&] {
         PostMessageA(window_, WM_KEYDOWN, VK_F1, 1);
         PostMessageA(window_, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));
       },
       [](HWND dialog) {
         PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 1);
         PostMessageA(dialog, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.open();
    HWND dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
      dialog = findWindow(process_.dwProcessId, [&](HWND w) { return w != window_ && GetWindow(w, GW_OWNER) == window_; });
      return dialog != nullptr;
    })) << "no help dialog";
    EXPECT_EQ(windowText(dialog), "ZEVO Help");
    EXPECT_EQ(windowText(GetDlgItem(dialog, 1032)), viewerString(57681) + viewerString(57682));
    EXPECT_EQ(windowText(GetDlgItem(dialog, 1033)), viewerString(57691) + viewerString(57692));
    way.close(dialog);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(dialog); })) << "the help dialog did not close";
  }
  EXPECT_EQ(closeAndWait(), 0u);
}

// Where the window manager keeps Alt+Space, the help dialog's button leads to the About box.
TEST_F(ViewerProgram, HelpDialogLeadsToTheAboutBox) {
  start("");
  PostMessageA(window_, WM_KEYDOWN, VK_F1, 1);
  PostMessageA(window_, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001u));
  HWND dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    dialog = findWindow(process_.dwProcessId, [&](HWND w) { return windowText(w) == "ZEVO Help"; });
    return dialog != nullptr;
  })) << "no help dialog";
  const HWND button = GetDlgItem(dialog, 1034);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(windowText(button), "&About ZEVO...");
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1034, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  HWND box = nullptr;
  ASSERT_TRUE(waitFor([&] {
    box = findWindow(process_.dwProcessId, [](HWND w) { return windowText(w) == "About..."; });
    return box != nullptr;
  })) << "no About box";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the About box did not close";
  EXPECT_TRUE(IsWindow(dialog));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindow(dialog); })) << "the help dialog did not close";
  EXPECT_EQ(closeAndWait(), 0u);
}

TEST_F(ViewerProgram, ClosingEndsWithZeroWhateverTheCommandLine) {
  struct Case {
    const char* name;
    std::string arguments;
    bool picture;
  };
  picture_ = writePicture();
  ASSERT_FALSE(picture_.empty());
  const Case cases[] = {{"a picture, turning", "-s \"" + picture_ + "\"", true},
                        {"no argument", "", false},
                        {"a file that does not exist", "\"" + picture_ + ".missing\"", false}};
  for (const Case& c : cases) {
    start(c.arguments);
    if (HasFatalFailure()) return;
    if (c.picture) {
      EXPECT_GT(colours(waitForPicture()), 64u) << c.name;
    } else {
      // No picture: the background and the one line that says why (its text smoothed),
      // drawn once the window has been painted. Until it has, the screen may still show
      // what was there before (the window of the case before), so the look is repeated
      // until the window shows what it should or the time is up.
      size_t shown = 0;
      EXPECT_TRUE(waitFor([&] {
        shown = colours(capture(window_));
        return shown > 2 && shown <= 32;
      }, 5000)) << c.name << ": the window does not say why it is empty";
      EXPECT_GT(shown, 2u) << c.name << ": the window does not say why it is empty";
      EXPECT_LE(shown, 32u) << c.name << ": an empty window shows a picture";
    }
    EXPECT_EQ(closeAndWait(), 0u) << c.name;
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
  }
}

}  // namespace
}  // namespace zevo
