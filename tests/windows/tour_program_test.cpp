// A tour as Windows programs show it: zvo.exe packs a tour of three scenes (the demo
// picture, a one-hemisphere picture in a folder below the tour, a panorama photograph)
// into one program, which is started with a temporary folder of its own. The viewer's
// window must show each scene under its title, as zvo.exe renders that scene's view;
// Tab and Enter follow a link to the next scene; once the window is closed, or the
// viewer ended from outside, the launcher ends with 0 and nothing is left in the
// temporary folder. The viewer opened on the tour file itself shows the first scene the
// same way, follows a link and goes back (Backspace). The picture folder and the temporary
// folder are named with a letter beyond ASCII ("Zoë"), as many people's folders are: the
// tour's JSON is UTF-8, the file functions take the ANSI code page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imagefile/jpeg_encoder.h"
#include "picture/rgb_image.h"
#include "platform/win32.h"
#include "tests/viewer/viewer_fixtures.h"
#include "tests/windows/program_windows.h"

namespace zevo {
namespace {

namespace fs = std::filesystem;
using zevo::testing::capture;
using zevo::testing::className;
using zevo::testing::findWindow;
using zevo::testing::fullPath;
using zevo::testing::kPatienceMs;
using zevo::testing::pressKey;
using zevo::testing::waitFor;
using zevo::testing::windowText;

const std::string& viewerPath() {
  static const std::string path = fullPath(ZEVO_VIEWER_EXE);
  return path;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 2:1 panorama photograph: red across, blue in squares, no XMP (a 2:1 photo is taken
// as an equirectangular panorama).
std::vector<uint8_t> panoramaPhoto() {
  const int width = 512, height = 256;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = 150;
      p[2] = ((x / 32 + y / 32) & 1) != 0 ? 220 : 30;
    }
  }
  return encodeJpeg(pixels.data(), width, height, width * 3, 3, 90, false);
}

// How much of a captured frame shows a reference frame: the share of pixels whose every
// channel is within 16 levels of it (hot spots and their rings cover a few).
double likeness(const std::vector<uint32_t>& frame, const RgbImage& reference) {
  const size_t count = static_cast<size_t>(reference.width) * reference.height;
  if (frame.size() != count || count == 0) return 0.0;
  size_t alike = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = reference.pixels.data() + i * reference.channels;
    const uint32_t shown = frame[i];
    const int red = static_cast<int>(shown >> 16 & 0xFF), green = static_cast<int>(shown >> 8 & 0xFF),
              blue = static_cast<int>(shown & 0xFF);
    if (std::abs(red - r[0]) <= 24 && std::abs(green - r[1]) <= 24 && std::abs(blue - r[2]) <= 24) ++alike;
  }
  return static_cast<double>(alike) / static_cast<double>(count);
}

constexpr double kShown = 0.85;  // a frame that shows a scene is at least this much like it
constexpr double kOther = 0.5;   // and at most this much like any other scene

struct SceneSeen {
  const char* title;
  const wchar_t* file;  // the picture zvo.exe renders the reference from
};
const SceneSeen kScenes[] = {{"Hall", L"hall.zvo"}, {"Yard", L"Zo\u00EB/yard.zvo"}, {"Court", L"court.zvo"}};

class TourProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("zevo-tour-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_ / "tour" / L"Zo\u00EB");
    fs::create_directories(tmp());
    fs::create_directories(folder_ / "references");
    ASSERT_EQ(zvo("demo --width 256 -o " + quoted(tour(L"hall.zvo"))), 0u);
    zevo::testing::PictureOptions yard;
    yard.width = 256;
    yard.kind = LensKind::Hemisphere;
    yard.logoDelay = 100;  // seconds: no logo during the test
    writeBytes(tour(kScenes[1].file), zevo::testing::pictureFile(yard));
    writeBytes(tour(L"court.jpg"), panoramaPhoto());
    const std::string json = R"({"default": {"firstScene": "hall"}, "scenes": {
      "hall": {"title": "Hall", "panorama": "hall.zvo",
               "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "text": "To the yard", "sceneId": "yard"}]},
      "yard": {"title": "Yard", "panorama": "Zo\u00EB/yard.zvo",
               "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "text": "To the court", "sceneId": "court"}]},
      "court": {"title": "Court", "panorama": "court.jpg",
                "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "hall"}]}}})";
    writeBytes(tour(L"tour.json"), std::vector<uint8_t>(json.begin(), json.end()));
    // The photograph as the viewer opens it, for its reference frame.
    ASSERT_EQ(zvo("make " + quoted(tour(L"court.jpg")) + " -o " + quoted(folder_ / "references" / "court.zvo")), 0u);
  }

  void TearDown() override {
    if (window_ != nullptr && IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
    for (PROCESS_INFORMATION* process : {&launcher_, &viewer_}) {
      if (process->hProcess == nullptr) continue;
      if (WaitForSingleObject(process->hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process->hProcess, 99);
      CloseHandle(process->hProcess);
      CloseHandle(process->hThread);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path tour(const wchar_t* name) const { return folder_ / "tour" / name; }
  // The launcher's temporary folder, named as a person's often is: with a space and a
  // letter beyond ASCII.
  fs::path tmp() const { return folder_ / L"Temp Zo\u00EB"; }
  static std::string quoted(const fs::path& path) { return "\"" + ansi(path) + "\""; }

  // Runs zvo.exe with `arguments` to its end; its exit code.
  static DWORD zvo(const std::string& arguments) {
    PROCESS_INFORMATION process{};
    if (!start(fullPath(ZEVO_ZVO_EXE), arguments, process)) return 0xDEAD;
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  static bool start(const std::string& program, const std::string& arguments, PROCESS_INFORMATION& process) {
    std::string line = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    if (!started) ADD_FAILURE() << "cannot start " << line << ": error " << GetLastError();
    return started != FALSE;
  }

  // Every scene's view as zvo.exe renders it, at the size of the window's client area.
  void renderReferences() {
    RECT client{};
    GetClientRect(window_, &client);
    ASSERT_EQ(client.right % 4, 0) << "the client area is " << client.right << " wide, which zvo render cannot draw";
    const std::string size = std::to_string(client.right) + "x" + std::to_string(client.bottom);
    for (const SceneSeen& scene : kScenes) {
      const fs::path picture = fs::exists(tour(scene.file)) ? tour(scene.file) : folder_ / "references" / scene.file;
      const fs::path png = folder_ / "references" / (std::string(scene.title) + ".png");
      ASSERT_EQ(zvo("render " + quoted(picture) + " --size " + size + " -o " + quoted(png)), 0u) << scene.title;
      RgbImage reference;
      ASSERT_EQ(readPicture(png.string(), reference), S_OK) << png;
      references_.push_back(std::move(reference));
    }
  }

  // Waits until the window is titled with scene `index` and shows its view.
  void expectScene(size_t index) {
    const std::string caption = std::string(kScenes[index].title) + " - " + programTitle();
    EXPECT_TRUE(waitFor([&] { return windowText(window_) == caption; })) << "the caption reads " << windowText(window_);
    std::vector<uint32_t> frame;
    EXPECT_TRUE(waitFor([&] {
      frame = capture(window_);
      return likeness(frame, references_[index]) >= kShown;
    })) << kScenes[index].title << " is not shown: the frame is " << likeness(frame, references_[index])
        << " like it";
    for (size_t other = 0; other < references_.size(); ++other) {
      if (other == index) continue;
      EXPECT_LT(likeness(frame, references_[other]), kOther) << kScenes[other].title;
    }
  }

  // Yellow pixels within 20 pixels of the view's centre, where each scene's hot spot is:
  // the ring of the hot spot that has the focus.
  size_t ringAtTheCentre() {
    RECT client{};
    GetClientRect(window_, &client);
    const std::vector<uint32_t> frame = capture(window_);
    size_t yellow = 0;
    for (int y = client.bottom / 2 - 20; y < client.bottom / 2 + 20; ++y) {
      for (int x = client.right / 2 - 20; x < client.right / 2 + 20; ++x) {
        const size_t at = static_cast<size_t>(y) * client.right + x;
        if (y < 0 || x < 0 || at >= frame.size()) continue;
        const uint32_t p = frame[at];
        yellow += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 170 && (p & 0xFF) < 90 ? 1 : 0;
      }
    }
    return yellow;
  }

  // Moves to the scene's one hot spot and follows it.
  void followTheLink() {
    EXPECT_EQ(ringAtTheCentre(), 0u) << "a hot spot is ringed before Tab";
    pressKey(window_, VK_TAB);
    EXPECT_TRUE(waitFor([&] { return ringAtTheCentre() > 20; })) << "Tab ringed no hot spot";
    pressKey(window_, VK_RETURN);
  }

  static const std::string& programTitle() {
    static const std::string title = zevo::testing::programString(viewerPath(), 110);
    return title;
  }

  // The viewer's window showing the tour (its caption names the first scene).
  HWND findViewerWindow(DWORD process) {
    const std::string windowClass = zevo::testing::programString(viewerPath(), 111);
    const std::string caption = std::string(kScenes[0].title) + " - " + programTitle();
    HWND found = nullptr;
    waitFor([&] {
      found = findWindow(process, [&](HWND w) { return className(w) == windowClass && windowText(w) == caption; });
      return found != nullptr;
    });
    return found;
  }

  // Packs the tour with zvo.exe and starts the program with the temporary folder of its
  // own; waits for the viewer's window.
  void startPackedTour() {
    const fs::path packed = folder_ / "tour.exe";
    ASSERT_EQ(zvo("pack --target windows --image " + quoted(tour(L"tour.json")) + " -o " + quoted(packed)), 0u);
    const std::string tmp = ansi(this->tmp());
    ASSERT_NE(tmp.find('\xEB'), std::string::npos) << "the ANSI code page is not Windows Latin 1";
    const std::string oldTmp = variable("TMP"), oldTemp = variable("TEMP");
    SetEnvironmentVariableA("TMP", tmp.c_str());
    SetEnvironmentVariableA("TEMP", tmp.c_str());
    const bool started = start(packed.string(), "", launcher_);
    SetEnvironmentVariableA("TMP", oldTmp.empty() ? nullptr : oldTmp.c_str());
    SetEnvironmentVariableA("TEMP", oldTemp.empty() ? nullptr : oldTemp.c_str());
    ASSERT_TRUE(started);
    window_ = findViewerWindow(0);
    ASSERT_NE(window_, nullptr) << "no viewer window titled with the first scene";
  }

  // The launcher ends with 0 once its viewer has ended, and has removed every file.
  void expectTheLauncherEndsAndLeavesNothing() {
    ASSERT_EQ(WaitForSingleObject(launcher_.hProcess, kPatienceMs), WAIT_OBJECT_0) << "the launcher did not end";
    DWORD code = 0xDEAD;
    GetExitCodeProcess(launcher_.hProcess, &code);
    EXPECT_EQ(code, 0u);
    const std::vector<std::string> left = leftInTmp();
    EXPECT_TRUE(left.empty()) << left.size() << " files left in the temporary folder, the first " << left.front();
  }

  // A path as the ANSI functions take it.
  static std::string ansi(const fs::path& path) {
    const std::wstring wide = path.wstring();
    std::string out(wide.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }

  static std::string variable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(value, n) : std::string();
  }

  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp())) left.push_back(ansi(entry.path().filename()));
    return left;
  }

  fs::path folder_;
  std::vector<RgbImage> references_;
  PROCESS_INFORMATION launcher_{};
  PROCESS_INFORMATION viewer_{};
  HWND window_ = nullptr;
};

TEST_F(TourProgram, APackedTourShowsItsScenesFollowsItsLinksAndLeavesNothing) {
  startPackedTour();
  ASSERT_FALSE(HasFatalFailure());
  // The viewer, each of the three pictures and the tour, each in a file of its own.
  EXPECT_EQ(leftInTmp().size(), 5u);
  renderReferences();
  ASSERT_FALSE(HasFatalFailure());
  expectScene(0);
  for (size_t next : {1u, 2u, 0u}) {
    SCOPED_TRACE(kScenes[next].title);
    followTheLink();
    expectScene(next);
  }
  PostMessageA(window_, WM_CLOSE, 0, 0);
  expectTheLauncherEndsAndLeavesNothing();
}

// A viewer that does not end by itself (ended from outside, as by a crash): the launcher
// still removes every file it made.
TEST_F(TourProgram, AViewerEndedFromOutsideLeavesNothingEither) {
  startPackedTour();
  ASSERT_FALSE(HasFatalFailure());
  DWORD viewer = 0;
  GetWindowThreadProcessId(window_, &viewer);
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, viewer);
  ASSERT_NE(process, nullptr) << "cannot open the viewer's process: error " << GetLastError();
  EXPECT_TRUE(TerminateProcess(process, 3));
  CloseHandle(process);
  expectTheLauncherEndsAndLeavesNothing();
}

TEST_F(TourProgram, TheViewerOpensATourFile) {
  ASSERT_TRUE(start(viewerPath(), quoted(tour(L"tour.json")), viewer_));
  window_ = findViewerWindow(viewer_.dwProcessId);
  ASSERT_NE(window_, nullptr) << "no viewer window titled with the first scene";
  renderReferences();
  ASSERT_FALSE(HasFatalFailure());
  expectScene(0);
  followTheLink();
  expectScene(1);
  pressKey(window_, VK_BACK);  // the way back
  expectScene(0);
  PostMessageA(window_, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(viewer_.hProcess, kPatienceMs), WAIT_OBJECT_0) << "the viewer did not end";
  DWORD code = 0xDEAD;
  GetExitCodeProcess(viewer_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace zevo
