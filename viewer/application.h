// The viewer program's application layer: the Application is the program's own
// ViewerWindow. It creates its components, reads the image path from the command
// line, opens the image and starts decoding, puts the About item on the system menu
// and answers F1 and the caption's help button with the help dialog (which leads to the
// About box too).
//
// When something went wrong a person reads one line, on standard error and in the
// window (a WindowNotice): no image given, a file that does not exist or cannot be
// opened, a photo that cannot be converted, or the final failure of the decode
// ("FILE: header checksum does not match (0x80000081)").
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "imagefile/decoder_interfaces.h"
#include "platform/win32.h"
#include "viewer/full_screen.h"
#include "viewer/load_stall.h"
#include "viewer/hot_spot_layer.h"
#include "viewer/tour_state.h"
#include "viewer/resource_ids.h"
#include "viewer/viewer_window.h"
#include "viewer/window_notice.h"

namespace zevo {

// Resource identifiers of the program (zevo.rc uses the same, from resource_ids.h).
inline constexpr UINT kAboutItemStringId = IDS_ZEVO_ABOUT_ITEM;
inline constexpr UINT kTitleStringId = IDS_ZEVO_TITLE;
inline constexpr UINT kClassNameStringId = IDS_ZEVO_CLASS_NAME;
inline constexpr int kProgramIconId = IDI_ZEVO_PROGRAM;
inline constexpr UINT kAboutCommand = 16;

// CS_DBLCLKS: a double click toggles full screen.
inline constexpr DWORD kViewerClassStyle =
    CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW | CS_DBLCLKS;
inline constexpr DWORD kViewerWindowStyle = WS_VISIBLE | WS_SYSMENU | WS_THICKFRAME;
inline constexpr DWORD kViewerWindowExStyle = WS_EX_CONTEXTHELP;
inline constexpr LONG kMinimumTrackSize = 175;
inline constexpr LONG kMaximumTrackWidth = 640;
inline constexpr LONG kMaximumTrackHeight = 480;

// Shown in the window while a load has waited two seconds for data (UTF-8).
inline constexpr const char* kWaitingLine = "waiting for the rest of the picture\u2026";


class Application : public ViewerWindow {
 public:
  // Creates the components (navigation, renderer, display surface, decoder) and the
  // window part. `commandLine` null: the process's command line.
  static Application* make(const char* commandLine = nullptr);

  LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT onCreated(WPARAM wParam, LPARAM lParam) override;
  LRESULT onDestroy(WPARAM wParam, LPARAM lParam) override;
  LRESULT onDestroying(WPARAM wParam, LPARAM lParam) override;
  HResult reportProgress(int32_t code) override;
  // While the decoder waits for data: tells the window when the file stopped growing.
  HResult queryContinue() override;
  // The picture's default view, or in a tour the scene's own view.
  HResult resetView() override;

  virtual LRESULT onGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onQueryNewPalette(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onDisplayChange(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onPaletteChanged(WPARAM wParam, LPARAM lParam);
  virtual LRESULT onSysCommand(WPARAM wParam, LPARAM lParam);
  // F11 toggles full screen and Escape leaves it, Q turns smooth sampling at rest on
  // or off, F1 shows the help box; every other key goes on to the navigation.
  LRESULT onKeyDown(WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT onLeftButtonDoubleClick(WPARAM wParam, LPARAM lParam);
  // Ctrl+click prints the pointed direction in a tour file's words; in a tour a click
  // on a hot spot follows its link or opens its note, on a note's address opens it in
  // the browser; any other press goes to the navigation.
  LRESULT onLeftButtonDown(WPARAM wParam, LPARAM lParam) override;
  // The hot spot under the pointer gets its tooltip.
  LRESULT onMouseMove(WPARAM wParam, LPARAM lParam) override;

  // The tour shown, or null for a single picture.
  const TourState* tour() const { return tour_.get(); }
  const HotSpotLayer& hotSpots() const { return hotSpots_; }
  // The view, lens scale and centre of the frame now shown.
  FrameGeometry frameGeometry();
  // Follows hot spot `index` of the current scene (a link: the transition, then the
  // target scene; a note: its box). False when there is no such hot spot.
  bool activateHotSpot(int32_t index);
  // Back to the scene before, at the view it was left in; false when there is none.
  bool goBack();
  // Whether following a link plays its transition (on unless a measurement turns it
  // off to time the scene switch alone).
  void setTransitions(bool on) { transitions_ = on; }

  // Full screen on the window's monitor, or back to the window as it was. False when
  // nothing changed.
  bool setFullScreen(bool on);
  bool isFullScreen() const { return fullScreen_.active(); }
  // The command line asked for full screen (-f or /f); known after onCreated.
  bool startsFullScreen() const { return startsFullScreen_; }

  // Shows the About box (a message box owned by the window).
  HResult showAbout();
  // Shows help dialog 149 modally, owned by the window.
  INT_PTR showHelp();
  // The path taken from the command line ("" before onCreated or when none).
  const std::string& imagePath() const { return imagePath_; }
  // True once a failure line has been printed.
  bool failureReported() const { return failureReported_; }
  // The line the window shows ("" when none): the failure line, or kWaitingLine.
  std::string notice() const { return notice_.text(); }

 protected:
  Application(const char* commandLine, LensModel* source, Bitmap* target, WarpRenderer* renderer,
              Navigator* navigator);
  ~Application() override = default;
  void onPictureComplete(HResult shown) override;
  // By the command line (--smooth, --no-smooth) and the Q key, else in full screen
  // and for pictures wider than 1024.
  bool smoothWanted() override;
  void paintOver(HDC dc) override;
  // As the window's, and for a photo that covers only a band of latitudes narrower
  // than the view shows, the tilt kept where the whole band stays in view.
  HResult showView(float pan, float tilt, float roll, float zoom) override;

 private:
  // Converts the path, opens a FileStream on it and starts the decoder.
  HResult openImage(const std::string& path);
  void reportFailure(HResult code);
  void reportFailure(const std::string& reason);
  // A line for the person: on standard error and in the window until it closes.
  void tell(const std::string& line);
  // Shows or takes away kWaitingLine; a failure line stays.
  void showWaiting(bool waiting);
  // What the decoder tells of a photo it converted (null for a source without it).
  ComHolder<PhotoReport> photoReport();

  // A tour file: read, checked, and its first scene shown; false (and told) when
  // it is refused.
  bool openTour(const std::string& path);
  // Shows `scene`, entered as `arrival` says.
  bool showScene(int32_t scene, const SceneArrival& arrival);
  // Starts the decodes ahead of the scene shown once it has its first complete frame
  // (at once if it had one already), keeping this one, the one before and those.
  void startDecodesAhead();
  // The view `arrival` asks for, once the picture's lens scale is known.
  void applyArrival(const SceneArrival& arrival);
  // The zoom towards a hot spot and the fade before its link is followed.
  void playTransition(const HotSpot& spot);
  void setCaption();
  // Tab, Shift+Tab, Enter, Backspace and Escape in a tour; true when used.
  bool tourKey(UINT key);
  // The pointed direction as "yaw": ..., "pitch": ... on standard output and in a box.
  void tellDirection(int32_t x, int32_t y);

  // Guards watched_ and stall_: a tour's scene switch replaces the one and replays
  // reports into the other while a decoder asks them.
  std::mutex sceneMutex_;
  std::unique_ptr<TourState> tour_;
  // A tour's hot spots over the picture, and the box of a Ctrl+click (window thread).
  HotSpotLayer hotSpots_;
  bool transitions_ = true;
  bool hasCommandLine_;
  bool startsFullScreen_ = false;
  FullScreen fullScreen_;
  std::string commandLine_;
  std::string imagePath_;
  std::atomic<bool> failureReported_{false};
  std::atomic<bool> closing_{false};
  WindowNotice notice_;
  // The file being decoded, and whether its decoder waits for it (the decoder's thread).
  ComHolder<ByteStream> watched_;
  LoadStall stall_;
  std::atomic<bool> waiting_{false};
};

// True when `path` starts like a tour file (a JSON object) rather than a picture.
bool isTourFile(const std::string& path);

// Registers the viewer's window class for `instance` (after the allocation handler and
// the error mode). False when the class name cannot be loaded or the system refuses.
bool registerViewerClass(HINSTANCE instance);
// Creates the Application and its main window; null when either cannot be made. The
// result carries one reference, the caller's.
Application* createViewerWindow(HINSTANCE instance, const char* commandLine = nullptr);
// The whole program: --help and --version, class, window, message loop, clean-up.
int runViewer(HINSTANCE instance, const char* commandLine, int showCommand);

}  // namespace zevo
