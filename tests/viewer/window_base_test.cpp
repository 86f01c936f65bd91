// Window base: binding by the creation hook, the order of the private messages,
// attach and detach, the registry and posting from other threads, on the headless
// backend.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include "platform/backend/headless/headless.h"
#endif
#include "viewer/window_base.h"

namespace zevo {
namespace {

// Drives WindowBase with real window calls and checks what reaches the object bound to each
// window. RecordingWindow logs the messages its windowProc receives, and the tests compare that
// log, and the registry behind WindowBase::lookup, with what creation, attaching, detaching,
// destruction and posting should produce. The test class's own procedure is the system default, so
// a message can enter a log only through the binding. Tests often clear the log after setting up,
// so that positions in it count from the step under test.
const char* const kClassName = "ZevoWindowBaseTest";

HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)); }

// The static makes registration happen once per process, since registering the same class name
// again would fail, while SetUp runs before every test.
void registerTestClass() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hInstance = instance();
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
}

class RecordingWindow : public WindowBase {
 public:
  std::vector<UINT> messages;
  // The answer to MsgCreated: 0 accepts the window, and -1 makes attach return E_FAIL.
  LRESULT createdResult = 0;
  bool failSubclass = false;

  // Refuses before the base is called, so nothing has been bound when the error is returned.
  HResult subclass(HWND window) override {
    if (failSubclass) return E_FAIL;
    return WindowBase::subclass(window);
  }
  // Logs first and answers afterwards, so a refused message is on record too. MsgCreated ends here
  // with the chosen result; everything else goes on to WindowBase.
  LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back(message);
    if (message == MsgCreated) return createdResult;
    return WindowBase::windowProc(message, wParam, lParam);
  }
  // Finds the first occurrence. For a log of {A, B, A}, A gives 0 and a message that never came
  // gives 3, the log's size, which is what `saw` tests for.
  size_t indexOf(UINT message) const {
    for (size_t i = 0; i < messages.size(); ++i) {
      if (messages[i] == message) return i;
    }
    return messages.size();
  }
  bool saw(UINT message) const { return indexOf(message) < messages.size(); }

 protected:
  ~RecordingWindow() override = default;
};

class WindowBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    headless::use();  // on Windows these are the system's own windows
#endif
    // Must follow the choice of backend, because the class has to be registered with the one that
    // will create the windows.
    registerTestClass();
  }
  // The window belongs to the thread that calls this, which the test with an ended thread relies
  // on. Without WS_VISIBLE it stays hidden.
  static HResult createOn(RecordingWindow* window) {
    return window->create(kClassName, "test", WS_OVERLAPPED | WS_THICKFRAME, 0, 10, 10, 200, 150, nullptr,
                          nullptr, instance(), nullptr);
  }
};

TEST_F(WindowBaseTest, CreatedWindowSeesMsgCreatedBeforeCreateAndIsBoundEarly) {
  ComHolder<RecordingWindow> window(new RecordingWindow());
  ASSERT_EQ(createOn(window.get()), S_OK);
  const HWND handle = window->getHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(WindowBase::lookup(handle), window.get());
  // Bound in the hook: the object saw WM_NCCREATE although the class procedure is the
  // system's default.
  ASSERT_TRUE(window->saw(WM_NCCREATE));
  ASSERT_TRUE(window->saw(MsgCreated));
  EXPECT_LT(window->indexOf(WM_NCCREATE), window->indexOf(MsgCreated));
  // The +1 asks for direct succession: nothing may come between MsgCreated and WM_CREATE.
  EXPECT_EQ(window->indexOf(MsgCreated) + 1, window->indexOf(WM_CREATE));
  EXPECT_EQ(window->getInstance(), instance());

  window->messages.clear();
  // DestroyWindow sends its messages before it returns, so the log is complete here without a
  // message loop.
  ASSERT_TRUE(DestroyWindow(handle));
  ASSERT_TRUE(window->saw(MsgDestroying));
  EXPECT_EQ(window->indexOf(MsgDestroying) + 1, window->indexOf(WM_DESTROY));
  // Unbound after its WM_DESTROY handler: WM_NCDESTROY reaches only the old procedure.
  EXPECT_FALSE(window->saw(WM_NCDESTROY));
  EXPECT_EQ(window->getHandle(), nullptr);
  EXPECT_EQ(WindowBase::lookup(handle), nullptr);
  // Starts with nonzero values, so that a call leaving the rectangle untouched would be noticed.
  // The OR below is 0 only if all four sides are.
  RECT r{1, 2, 3, 4};
  window->getClientRect(&r);
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
  EXPECT_EQ(window->getInstance(), nullptr);
  EXPECT_EQ(window->postMessage(WM_USER, 0, 0), 0);
}

// Creation fails in two ways: the class is unknown, so no window comes into being, or the binding
// is refused while the window is being made. The plain window afterwards would be picked up by a
// creation hook still installed, and the registry would grow.
TEST_F(WindowBaseTest, CreationFailuresLeaveNoHookBehind) {
  ComHolder<RecordingWindow> unregistered(new RecordingWindow());
  EXPECT_EQ(unregistered->create("NoSuchClassHere", "x", 0, 0, 0, 0, 10, 10, nullptr, nullptr, instance(),
                                 nullptr),
            E_UNEXPECTED);
  ComHolder<RecordingWindow> refused(new RecordingWindow());
  refused->failSubclass = true;
  EXPECT_EQ(createOn(refused.get()), E_FAIL);  // a failed binding cancels the creation
  EXPECT_EQ(refused->getHandle(), nullptr);

  // A window made afterwards without WindowBase is bound to nobody.
  const int before = WindowBase::registeredCount();
  const HWND plain = CreateWindowExA(0, kClassName, "plain", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                     instance(), nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(WindowBase::registeredCount(), before);
  EXPECT_EQ(WindowBase::lookup(plain), nullptr);
  DestroyWindow(plain);
}

TEST_F(WindowBaseTest, AttachAndDetachAnExistingWindow) {
  const HWND plain = CreateWindowExA(0, kClassName, "plain", WS_OVERLAPPED, 0, 0, 120, 80, nullptr, nullptr,
                                     instance(), nullptr);
  ASSERT_NE(plain, nullptr);
  ComHolder<RecordingWindow> window(new RecordingWindow());
  // This window is long past its WM_CREATE, so the MsgCreated in the log comes from attach itself.
  ASSERT_EQ(window->attach(plain), S_OK);
  EXPECT_EQ(window->messages.front(), MsgCreated);
  EXPECT_EQ(WindowBase::lookup(plain), window.get());
  RECT r{};
  window->getClientRect(&r);
  EXPECT_GT(r.right, 0);

  ComHolder<RecordingWindow> second(new RecordingWindow());
  // A window has at most one object. The second is turned away and the first binding stays; being
  // bound to nothing, the second cannot detach or unsubclass either.
  EXPECT_EQ(second->attach(plain), E_UNEXPECTED);
  EXPECT_EQ(WindowBase::lookup(plain), window.get());
  EXPECT_EQ(second->detach(), E_UNEXPECTED);
  EXPECT_EQ(second->subclass(nullptr), E_HANDLE);
  EXPECT_EQ(second->unsubclass(), E_UNEXPECTED);

  window->messages.clear();
  ASSERT_EQ(window->detach(), S_OK);
  // Only MsgDestroying arrives, with no WM_DESTROY, because the window lives on.
  EXPECT_EQ(window->messages, std::vector<UINT>{MsgDestroying});
  EXPECT_EQ(WindowBase::lookup(plain), nullptr);
  // The window keeps working on its own procedure.
  EXPECT_TRUE(IsWindow(plain));
  SendMessageA(plain, WM_USER + 7, 0, 0);
  // Still the one entry from detach: the message just sent went past the object.
  EXPECT_EQ(window->messages.size(), 1u);
  DestroyWindow(plain);

  // A MsgCreated handler that fails makes attach fail.
  const HWND other = CreateWindowExA(0, kClassName, "plain", WS_OVERLAPPED, 0, 0, 60, 60, nullptr, nullptr,
                                     instance(), nullptr);
  ComHolder<RecordingWindow> failing(new RecordingWindow());
  // Has to be set before attach, which delivers MsgCreated while it runs.
  failing->createdResult = -1;
  EXPECT_EQ(failing->attach(other), E_FAIL);
  failing->unsubclass();
  DestroyWindow(other);
}

// At namespace scope because a window procedure is a plain function and cannot capture a test's
// locals.
std::atomic<int> classDestroys{0};
LRESULT CALLBACK countingClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) ++classDestroys;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Handles WM_DESTROY itself, as the viewer window does.
class DestroyHandlingWindow : public RecordingWindow {
 public:
  // Returns without calling the base, so this handler never passes WM_DESTROY on to default
  // processing. A count in countingClassProc must therefore come from elsewhere.
  LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) {
      messages.push_back(message);
      return 0;
    }
    return RecordingWindow::windowProc(message, wParam, lParam);
  }

 protected:
  ~DestroyHandlingWindow() override = default;
};

TEST_F(WindowBaseTest, DefaultProcessingOfDestroyHappensAfterUnbinding) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &countingClassProc;
  wc.hInstance = instance();
  wc.lpszClassName = "ZevoWindowBaseCounting";
  static const bool registered = RegisterClassA(&wc) != 0;
  ASSERT_TRUE(registered);
  ComHolder<DestroyHandlingWindow> window(new DestroyHandlingWindow());
  ASSERT_EQ(window->create("ZevoWindowBaseCounting", "t", WS_OVERLAPPED, 0, 0, 0, 100, 100, nullptr, nullptr,
                           instance(), nullptr),
            S_OK);
  // Reset just before the destruction, so that only this window is counted.
  classDestroys = 0;
  ASSERT_TRUE(DestroyWindow(window->getHandle()));
  EXPECT_EQ(classDestroys.load(), 1);  // the second sending reached the class's procedure
  EXPECT_EQ(window->messages.back(), UINT(WM_DESTROY));
}

// Detaching is for attached windows. One that the object created stays bound when detach refuses,
// and the test destroys it through the handle.
TEST_F(WindowBaseTest, DetachOfACreatedWindowFails) {
  ComHolder<RecordingWindow> window(new RecordingWindow());
  ASSERT_EQ(createOn(window.get()), S_OK);
  EXPECT_EQ(window->detach(), E_UNEXPECTED);
  DestroyWindow(window->getHandle());
}

// Removes the first of three entries, then the last, and checks after each step that the remaining
// handles still find their own objects.
TEST_F(WindowBaseTest, UnbindingTheFirstOfSeveralKeepsTheOthers) {
  ComHolder<RecordingWindow> windows[3] = {new RecordingWindow(), new RecordingWindow(), new RecordingWindow()};
  for (auto& w : windows) ASSERT_EQ(createOn(w.get()), S_OK);
  // Handles are read while the windows are bound, since getHandle turns null after destruction.
  const HWND second = windows[1]->getHandle();
  const HWND third = windows[2]->getHandle();
  DestroyWindow(windows[0]->getHandle());
  EXPECT_EQ(WindowBase::lookup(second), windows[1].get());
  EXPECT_EQ(WindowBase::lookup(third), windows[2].get());
  windows[2]->messages.clear();
  SendMessageA(third, WM_USER + 1, 0, 0);
  EXPECT_EQ(windows[2]->messages, std::vector<UINT>{WM_USER + 1});
  DestroyWindow(third);
  EXPECT_EQ(WindowBase::lookup(second), windows[1].get());
  DestroyWindow(second);
}

// Posted from this thread or another one, a message reaches the window procedure of the
// window, on the window's thread.
TEST_F(WindowBaseTest, PostMessageFromAnyThreadReachesTheWindowProcedure) {
  ComHolder<RecordingWindow> window(new RecordingWindow());
  ASSERT_EQ(createOn(window.get()), S_OK);
  const UINT fromOther = WM_USER + 42, fromOwn = WM_USER + 43;
  LRESULT posted = 0;
  // The owning thread sits in join and dispatches nothing meanwhile, so postMessage has to return
  // without waiting for the message to be handled.
  std::thread other([&] { posted = window->postMessage(fromOther, 5, 6); });
  other.join();
  EXPECT_EQ(posted, 1);
  EXPECT_NE(window->postMessage(fromOwn, 7, 8), 0);
  // Both messages are still queued at this point; clearing only drops what creation logged.
  window->messages.clear();
  const DWORD start = GetTickCount();
  MSG msg;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms.
  while ((!window->saw(fromOther) || !window->saw(fromOwn)) && GetTickCount() - start < 2000) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    DispatchMessageA(&msg);
  }
  EXPECT_TRUE(window->saw(fromOther)) << "the other thread's message did not reach the window procedure";
  EXPECT_TRUE(window->saw(fromOwn));
  DestroyWindow(window->getHandle());
}

// A window whose thread has ended takes no message: posting fails at once, it does not
// wait for a thread that will never take it.
TEST_F(WindowBaseTest, PostMessageToAWindowWhoseThreadEndedFailsOnce) {
  ComHolder<RecordingWindow> window(new RecordingWindow());
  HResult created = E_FAIL;
  // The system destroys a thread's windows when the thread ends, so after the join nobody is left
  // to take messages for this one.
  std::thread owner([&] { created = createOn(window.get()); });
  owner.join();
  ASSERT_EQ(created, S_OK);
  std::atomic<bool> returned{false};
  // Starts at -1, so that the expected 0 can only come from the call.
  LRESULT posted = -1;
  // Posts from a thread of its own, so that a call that blocks shows up as a timeout in the loop
  // below instead of hanging the test's thread.
  std::thread poster([&] {
    posted = window->postMessage(WM_USER + 44, 0, 0);
    returned = true;
  });
  const DWORD start = GetTickCount();
  while (!returned && GetTickCount() - start < 5000) Sleep(5);
  ASSERT_TRUE(returned) << "postMessage still waits for the ended thread";
  poster.join();
  EXPECT_EQ(posted, 0);
}

}  // namespace
}  // namespace zevo
