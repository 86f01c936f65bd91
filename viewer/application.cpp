/*
 * Runs the viewer from command line to clean-up: runViewer answers the text-only options,
 * registers the window class, has createViewerWindow build the Application and pumps messages
 * until the loop ends. Creating the window is what opens the picture: onCreated finds the path and
 * hands it to openImage or openTour, and its -1 refuses the window. From then on the decoder calls
 * back through reportProgress and queryContinue while windowProc passes window messages to the
 * handlers. Failure lines go through tell, to standard error and into the window. sceneMutex_
 * guards the watched stream and the stall record, which the decoder's calls share with the code
 * that opens a picture.
 */
#include "viewer/application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "display/display_interfaces.h"
#include "display/display_surface.h"
#include "foundation/file_stream.h"
#include "imagefile/decoder_interfaces.h"
#include "imagefile/image_decoder.h"
#include "imagefile/progress_codes.h"
#include "picture/photo_file.h"
#include "render/accelerated_warp_renderer.h"
#include "viewer/about_box.h"
#include "viewer/auto_turn_navigation_controller.h"
#include "viewer/command_line_scan.h"
#include "viewer/help_box.h"
#include "viewer/photo_options.h"
#include "viewer/smooth_rest.h"
#include "viewer/usage_text.h"

namespace zevo {

namespace {

constexpr int kStringBufferLength = 256;
constexpr int kWidePathLength = 520;
// With these flags the system puts up no box of its own for a missing disk or a file that will not
// open; the call fails instead and the viewer tells the person itself.
constexpr UINT kErrorModeFlags = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;  // 0x8001

// The process-wide reference that keeps the Application alive until the loop ends.
Application* theApplication = nullptr;

// An identifier that cannot be loaded gives an empty string, which callers test for. Text beyond
// 255 characters is cut, since the buffer keeps one place for the terminator.
std::string loadString(HINSTANCE instance, UINT id) {
  char buffer[kStringBufferLength];
  const int length = LoadStringA(instance, id, buffer, kStringBufferLength);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

void printLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

Application* Application::make(const char* commandLine) {
  // The holders release the parts already built when a later constructor throws. They also let go
  // on return, so the parts live on by the references the Application holds.
  ComHolder<Navigator> navigator(new AutoTurnNavigationController(commandLine));
  ComHolder<WarpRenderer> renderer(new AcceleratedWarpRenderer());
  ComHolder<Bitmap> surface(static_cast<Bitmap*>(new DisplaySurface()));
  auto* decoder = new ImageDecoder();
  ComHolder<LensModel> source(static_cast<LensModel*>(decoder));
  const char* line = commandLine != nullptr ? commandLine : GetCommandLineA();
  decoder->setPhotoConverter(std::make_shared<PhotoFileConverter>(photoOptions(line)));
  decoder->setFirstScanAtOnce(lastWordOf(line, {"--first-scan"}) == 0);
  return new Application(commandLine, source.get(), surface.get(), renderer.get(), navigator.get());
}

// hasCommandLine_ is kept beside the text because commandLine_ is "" both for a null line and for
// an empty one: null means the process's own line, while an empty line stays empty and holds no
// path.
Application::Application(const char* commandLine, LensModel* source, Bitmap* target, WarpRenderer* renderer,
                         Navigator* navigator)
    : ViewerWindow(source, target, renderer, navigator),
      hasCommandLine_(commandLine != nullptr),
      commandLine_(commandLine != nullptr ? commandLine : "") {}

// ---- messages -----------------------------------------------------------------------------------

LRESULT Application::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETMINMAXINFO:
      return onGetMinMaxInfo(wParam, lParam);
    case WM_QUERYNEWPALETTE:
      return onQueryNewPalette(wParam, lParam);
    case WM_PALETTECHANGED:
      return onPaletteChanged(wParam, lParam);
    case WM_DISPLAYCHANGE:
      return onDisplayChange(wParam, lParam);
    case WM_SYSCOMMAND:
      return onSysCommand(wParam, lParam);
    case WM_LBUTTONDBLCLK:
      return onLeftButtonDoubleClick(wParam, lParam);
    case WM_DESTROY:
      return onDestroy(wParam, lParam);
    // wParam is the index of the scene whose load ended. The person may have moved on by the time
    // this is handled, so a message for any scene but the current one starts nothing.
    case MsgSceneEnded:
      if (tour_ && tour_->current == static_cast<int32_t>(wParam)) {
        UpdateWindow(getHandle());  // the frame is presented before the next decodes begin
        startDecodesAhead();
      }
      return 0;
    default:
      return ViewerWindow::windowProc(message, wParam, lParam);
  }
}

LRESULT Application::onCreated(WPARAM wParam, LPARAM lParam) {
  try {
    const HWND window = getHandle();
    // FALSE gives this window its own copy of the system menu, so the added item does not appear
    // elsewhere. An item text that cannot be loaded just leaves the item out.
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (menu != nullptr) {
      const std::string item = loadString(getInstance(), kAboutItemStringId);
      if (!item.empty()) AppendMenuA(menu, MF_STRING, kAboutCommand, item.c_str());
    }
    const char* line = hasCommandLine_ ? commandLine_.c_str() : GetCommandLineA();
    std::string path;
    if (!findImagePath(line, path)) {
      // Set by hand because tell does not touch the flag; with it set, a later reportFailure adds
      // no second line.
      failureReported_ = true;
      tell(kUsageLine);
      return -1;
    }
    // Stored before anything is opened, because reportFailure puts imagePath_ in front of its
    // reason.
    imagePath_ = path;
    startsFullScreen_ = hasFullScreenSwitch(line);
    smoothRest().choose(smoothChoiceOf(line));
    if (isTourFile(path)) {
      if (!openTour(path)) return -1;
    } else if (openImage(path) < 0) {
      return -1;
    }
    return ViewerWindow::onCreated(wParam, lParam);
  } catch (const CMemoryException&) {
    return -1;
  } catch (const CComError&) {
    return -1;
  }
}

HResult Application::openImage(const std::string& path) {
  WCHAR widePath[kWidePathLength];
  // The length -1 converts the terminator too, so 519 characters are the most that fit. An empty
  // path has to be tested separately: its conversion succeeds, with the terminator alone.
  if (path.empty() || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, kWidePathLength) == 0) {
    failureReported_ = true;
    const bool tooLong = !path.empty() && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    tell(path + (tooLong ? ": " + resultMessage(E_PATH_TOO_LONG) : ": the path cannot be used"));
    return tooLong ? E_PATH_TOO_LONG : E_FAIL;
  }
  ComHolder<FileOpen> file(new FileStream());
  // Clears any older error, so that an open that fails without setting one is not mistaken for a
  // missing file below.
  SetLastError(0);
  const HResult opened = file->open(widePath);
  if (opened < 0) {
    failureReported_ = true;
    // Read before any text is built or printed, as those calls may replace the thread's last
    // error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      tell(path + ": no such file");
    } else {
      tell(path + ": " + resultMessage(opened) + " (" + resultHex(opened) + ")");
    }
    return opened;
  }
  ComHolder<ByteStream> stream = queryOrThrow<ByteStream>(file.get());
  {
    // The stream is in place before load starts, so the decoder's first queryContinue finds it.
    // The lock ends before load because reportProgress and queryContinue take this mutex
    // themselves, and it cannot be locked twice by one thread.
    std::lock_guard<std::mutex> hold(sceneMutex_);
    watched_ = stream;
    stall_.progressed(GetTickCount());
  }
  const HResult started = load(stream.get());
  if (started < 0) reportFailure(started);
  return started;
}

void Application::reportFailure(HResult code) {
  // A photograph that could not be converted says why in words of its own.
  ComHolder<PhotoReport> photo = photoReport();
  const std::string photoError = photo ? photo->failureReason() : std::string();
  if (!photoError.empty()) return reportFailure(photoError);
  reportFailure(resultMessage(code) + " (" + resultHex(code) + ")");
}

void Application::reportFailure(const std::string& reason) {
  // The exchange lets just the first failure through, even when two threads report at once.
  // closing_ is tested first, so an abort during shutdown leaves the flag alone.
  if (closing_ || failureReported_.exchange(true)) return;
  tell(imagePath_ + ": " + reason);
}

void Application::tell(const std::string& line) {
  printLine(line);
  notice_.show(getHandle(), line);
}

void Application::showWaiting(bool waiting) {
  // Acts on a change of state alone, so the frequent calls from the decoder do not redraw the
  // notice each time. After a failure the waiting state is still recorded, but the failure line
  // stays on show.
  if (waiting_.exchange(waiting) == waiting || failureReported_) return;
  notice_.show(getHandle(), waiting ? kWaitingLine : std::string());
}

HResult Application::queryContinue() {
  bool stalled = false;
  bool known = false;
  {
    // The size is asked under the lock because a scene switch may replace watched_ meanwhile. The
    // notice is changed after the lock is released, and only if a size was read: `known` stays
    // false when it was not due or the read threw.
    std::lock_guard<std::mutex> hold(sceneMutex_);
    const DWORD now = GetTickCount();
    if (!closing_ && watched_ && stall_.lookDue(now)) {
      try {
        stalled = stall_.stalled(watched_->size(), now);
        known = true;
      } catch (const std::exception&) {
        // The size cannot be read: the decoder finds out for itself.
      }
    }
  }
  if (known) showWaiting(stalled);
  return ViewerWindow::queryContinue();
}

void Application::paintOver(HDC dc) {
  RECT client{};
  getClientRect(&client);
  // Drawn first, so that the notice lies over the hot spots where they meet.
  hotSpots_.draw(dc, frameGeometry(), client);
  notice_.draw(dc, client);
}

void Application::onPictureComplete(HResult shown) {
  // The renderer refuses pictures it cannot address; say so instead of an empty window.
  if (shown == E_FAIL) reportFailure(std::string(kPictureCannotBeShown) + " (" + resultHex(shown) + ")");
}

HResult Application::showView(float pan, float tilt, float roll, float zoom) {
  // The base sets the requested view first; getView below then reads what it really became, which
  // is what the band is checked against.
  const HResult set = ViewerWindow::showView(pan, tilt, roll, zoom);
  ComHolder<PhotoReport> photo = photoReport();
  LatitudeBand covered;
  const bool band = photo && photo->coveredBand(&covered) == S_OK;
  const float scale = getSource() != nullptr ? getSource()->getScale() : 0.0f;
  // Written as !(scale > 0) so that a NaN scale is turned away together with zero, before it is
  // used as a divisor.
  if (set < 0 || !band || !(scale > 0.0f)) return set;
  ViewAngles view;
  getView(&view);
  RECT client{};
  getClientRect(&client);
  // Half the vertical angle of view; the tilt turns downwards, latitudes up.
  const double halfHeight = std::atan((client.bottom - client.top) * 0.5 / (static_cast<double>(view.zoom) * scale));
  // A band at least as tall as the view leaves the tilt free (beyond it is background);
  // a narrower one stays wholly in the view.
  if (covered.top - covered.bottom >= 2.0 * halfHeight) return set;
  // For a band from -20 to 20 degrees and a half height of 45, the pitch may run from 20 - 45 =
  // -25 to -20 + 45 = 25; at 25 the view spans -20 to 70 and just holds the band. The test above
  // guarantees that the lower limit is below the upper one, which std::clamp requires.
  const double pitch = std::clamp<double>(-view.tilt, covered.top - halfHeight, covered.bottom + halfHeight);
  // Going from float to double and back is exact, so a tilt already within the limits compares
  // equal and the view is not set twice.
  if (static_cast<float>(-pitch) == view.tilt) return set;
  return ViewerWindow::showView(view.pan, static_cast<float>(-pitch), view.roll, view.zoom);
}

ComHolder<PhotoReport> Application::photoReport() {
  ComHolder<PhotoReport> report;
  void* out = nullptr;
  // QueryInterface hands over a reference of its own; adopt takes it without adding another. A
  // source that does not know the interface leaves the holder empty.
  if (getSource() != nullptr && getSource()->QueryInterface(PhotoReport::iid, &out) >= 0 && out != nullptr)
    report.adopt(static_cast<PhotoReport*>(out));
  return report;
}

HResult Application::reportProgress(int32_t code) {
  {
    std::lock_guard<std::mutex> hold(sceneMutex_);
    stall_.progressed(GetTickCount());
  }
  showWaiting(false);
  if (code < 0) reportFailure(code);
  // The base handles the report first, so that the arrival's view below is the one that lasts.
  const HResult reported = ViewerWindow::reportProgress(code);
  // A tour's scene entered by a link or the way back gets its view once its lens
  // scale is known (the tour's reports come under the window's lock).
  if (tour_ && tour_->arrival && progressFamily(code) == kProgressPalette) {
    // Copied and cleared before use, so one arrival is applied once, however many palette reports
    // follow.
    const SceneArrival arrival = *tour_->arrival;
    tour_->arrival.reset();
    applyArrival(arrival);
  }
  return reported;
}

LRESULT Application::onDestroying(WPARAM wParam, LPARAM lParam) {
  // Stopping the decoder ends its load with an abort, which is no failure to report.
  closing_ = true;
  if (tour_ && tour_->loads) tour_->loads->stopAll();
  return ViewerWindow::onDestroying(wParam, lParam);
}

LRESULT Application::onDestroy(WPARAM wParam, LPARAM lParam) {
  PostQuitMessage(0);
  return ViewerWindow::onDestroy(wParam, lParam);
}

LRESULT Application::onGetMinMaxInfo(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  if (info == nullptr) return 1;
  // Left unwritten here, the limits cannot hold a full-screen window down to 640 by 480.
  if (fullScreen_.active()) return 0;  // the monitor's size, not the window's limits
  info->ptMinTrackSize.x = kMinimumTrackSize;
  info->ptMinTrackSize.y = kMinimumTrackSize;
  info->ptMaxTrackSize.x = kMaximumTrackWidth;
  info->ptMaxTrackSize.y = kMaximumTrackHeight;
  return 0;
}

LRESULT Application::onKeyDown(WPARAM wParam, LPARAM lParam) {
  // Bit 30 says that the key was down already, which marks an automatic repeat. Without this test
  // a held F11 would flip in and out of full screen.
  const bool repeat = (lParam & (1 << 30)) != 0;
  if (tour_ && !repeat && tourKey(static_cast<UINT>(wParam))) {
    // Used by the tour; still a key to the navigation below.
  } else if (wParam == VK_F11 && !repeat) {
    setFullScreen(!isFullScreen());
  } else if (wParam == VK_ESCAPE) {
    setFullScreen(false);
  } else if (wParam == VK_F1) {
    // Where F1 comes as a key (on Windows; a frame drawn by another window manager has
    // no help button). Not a key of the navigation's: its release goes to the help box.
    if (!repeat) showHelp();
    return 0;
  } else if (wParam == 'Q' && !repeat) {
    smoothRest().toggle(isFullScreen(), pictureWidth());
    Bitmap* target = getTarget();
    // Before the surface has pixels there is nothing to redraw; the choice still counts for later
    // frames.
    if (target != nullptr && target->pixels() != nullptr) render();  // nearest now, smooth once it rests
  }
  // Still a key to the navigation, as every other key is: it ends automatic turning.
  return ViewerWindow::onKeyDown(wParam, lParam);
}

LRESULT Application::onLeftButtonDoubleClick(WPARAM, LPARAM) {
  setFullScreen(!isFullScreen());
  return 0;
}

bool Application::smoothWanted() { return smoothRest().wanted(isFullScreen(), pictureWidth()); }

bool Application::setFullScreen(bool on) {
  const HWND window = getHandle();
  if (window == nullptr) return false;
  return on ? fullScreen_.enter(window) : fullScreen_.leave(window);
}

LRESULT Application::onQueryNewPalette(WPARAM, LPARAM) { return realizePalette() >= 0 ? 1 : 0; }

LRESULT Application::onPaletteChanged(WPARAM wParam, LPARAM) {
  // This window's own change is skipped: realizing the palette in answer to it would send the
  // message again, without end.
  if (reinterpret_cast<HWND>(wParam) != getHandle()) realizePalette();
  return 0;
}

LRESULT Application::onDisplayChange(WPARAM, LPARAM) { return 0; }

LRESULT Application::onSysCommand(WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of wParam for itself, so they are masked off: 0x13 becomes
  // 0x10, which is kAboutCommand. An added command therefore has to be a multiple of 16.
  const UINT command = static_cast<UINT>(wParam) & ~0xFu;
  if (command == kAboutCommand) {
    showAbout();
    return ViewerWindow::windowProc(WM_SYSCOMMAND, wParam, lParam);
  }
  if (command == SC_CONTEXTHELP) {
    showHelp();
    // Not passed on, since the default handling would start the question-mark pointer instead.
    return 0;
  }
  return ViewerWindow::windowProc(WM_SYSCOMMAND, wParam, lParam);
}

HResult Application::showAbout() { return showAboutBox(getHandle(), getInstance()); }

INT_PTR Application::showHelp() { return showHelpBox(getHandle(), getInstance()); }

// ---- program ---------------------------------------------------------------------------------------

bool registerViewerClass(HINSTANCE instance) {
  installAllocationFailureHandler();
  // SetErrorMode returns the old mode only while setting a new one, hence two calls: the first
  // reads it, the second puts the old flags back with the viewer's added.
  const UINT previous = SetErrorMode(0);
  SetErrorMode(previous | kErrorModeFlags);
  char className[kStringBufferLength];
  if (LoadStringA(instance, kClassNameStringId, className, kStringBufferLength) <= 0) return false;
  WNDCLASSA wc{};
  wc.style = kViewerClassStyle;
  wc.lpfnWndProc = &DefWindowProcA;  // the objects install their own procedure
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kProgramIconId));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour given as a brush is passed as its number plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
  wc.lpszClassName = className;
  if (RegisterClassA(&wc) != 0) return true;
  // A second window of the same process (tests) finds the class registered already.
  WNDCLASSA existing{};
  // Any other reason for the refusal finds no such class and gives false.
  return GetClassInfoA(instance, className, &existing) != 0;
}

Application* createViewerWindow(HINSTANCE instance, const char* commandLine) {
  try {
    ComHolder<NativeWindow> application(static_cast<NativeWindow*>(Application::make(commandLine)));
    const std::string className = loadString(instance, kClassNameStringId);
    const std::string title = loadString(instance, kTitleStringId);
    if (className.empty() || title.empty()) {
      static_cast<Application*>(application.get())->shutdown();
      return nullptr;
    }
    const HResult hr = application->create(className.c_str(), title.c_str(), kViewerWindowStyle,
                                           kViewerWindowExStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    auto* app = static_cast<Application*>(application.get());
    if (hr < 0) {
      app->shutdown();  // breaks the window-navigation cycle
      return nullptr;
    }
    // Before the first frame is presented, so that it has the screen's size.
    if (app->startsFullScreen()) app->setFullScreen(true);
    // This reference is the caller's; the holder drops its own on return, which would otherwise
    // destroy the object.
    app->AddRef();
    return app;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int runViewer(HINSTANCE instance, const char* commandLine, int showCommand) {
  (void)showCommand;
  // WinMain's line has no program name; the scanners expect one.
  const std::string line = std::string("zevo ") + (commandLine != nullptr ? commandLine : "");
  if (hasWord(line.c_str(), "--help")) {
    std::fputs(helpText().c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (hasWord(line.c_str(), "--version")) {
    VersionStrings strings;
    // The result is not needed: fields that cannot be read keep their defaults, so a version is
    // printed either way.
    readVersionStrings(instance, strings);
    std::printf("%s %s\n", strings.productName.c_str(), strings.productVersion.c_str());
    std::fflush(stdout);
    return 0;
  }
  if (const std::string wrong = checkPhotoOptions(line.c_str()); !wrong.empty()) {
    printLine(wrong);
    return -1;
  }
  if (!registerViewerClass(instance)) return -1;
  // No line is passed on, so make and onCreated read the process's own; `line` serves just the
  // checks above.
  theApplication = createViewerWindow(instance);
  if (theApplication == nullptr) return -1;

  MSG msg;
  // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // A loop ended by an exception leaves the window and its threads: end them first.
  if (theApplication->getHandle() != nullptr) DestroyWindow(theApplication->getHandle());
  // Comes before Release, because the window and its navigation hold each other and dropping this
  // reference alone would not free them.
  theApplication->shutdown();
  theApplication->Release();
  theApplication = nullptr;
  return 0;
}

}  // namespace zevo
