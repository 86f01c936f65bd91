// Choosing and starting the backend, and the defaults for the slots it leaves empty.
#include "platform/backend/backend.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zevo::backend {
namespace {

std::atomic<const EventSink*> sink{nullptr};
std::atomic<int> repeatDelay{500};
std::atomic<int> repeatInterval{33};
std::mutex chooseLock;
Operations* chosen = nullptr;
bool headlessChosen = false;
bool stopped = false;
// How long the pump thread waits for input before it looks whether it must stop.
constexpr int kPumpWaitMs = 50;

// Fills every empty slot with one that does nothing.
void fillDefaults(Operations& ops) {
  if (!ops.start) ops.start = [](const EventSink*) { return true; };
  if (!ops.stop) ops.stop = [] {};
  if (!ops.waitInput) ops.waitInput = [](int) {};
  if (!ops.screenSize) ops.screenSize = [] { return SIZE{1024, 768}; };
  if (!ops.openWindow) ops.openWindow = [](HWND, RECT, const char*, unsigned) {};
  if (!ops.closeWindow) ops.closeWindow = [](HWND) {};
  if (!ops.showWindow) ops.showWindow = [](HWND, bool) {};
  if (!ops.setGeometry) ops.setGeometry = [](HWND, RECT) {};
  if (!ops.display) ops.display = [](int, RECT*, RECT*) { return false; };
  if (!ops.setFrame) ops.setFrame = [](HWND, unsigned) {};
  if (!ops.setTitle) ops.setTitle = [](HWND, const char*) {};
  if (!ops.setIcon) ops.setIcon = [](HWND, const Image*) {};
  if (!ops.setSizeLimits) ops.setSizeLimits = [](HWND, SIZE, SIZE) {};
  if (!ops.present) ops.present = [](HWND, const uint32_t*, int, int) {};
  if (!ops.setCursor) ops.setCursor = [](const Image*) {};
  if (!ops.confinePointer) ops.confinePointer = [](HWND, const RECT*, const RECT*) {};
}

// The pump thread of a threaded backend: it starts the backend, waits for input until
// asked to stop, then stops the backend.
struct Pump {
  std::thread thread;
  std::atomic<bool> stopping{false};
};
Pump pump;

// Starts a threaded backend on the pump thread; true when the backend started.
bool startThreaded(Operations& ops) {
  struct Start {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
  };
  auto start = std::make_shared<Start>();
  Operations* table = &ops;
  pump.stopping = false;
  pump.thread = std::thread([start, table] {
    bool ok = table->start(sink);
    {
      std::lock_guard<std::mutex> hold(start->lock);
      start->ok = ok;
      start->finished = true;
      start->done.notify_all();
    }
    if (!ok) return;
    while (!pump.stopping) table->waitInput(kPumpWaitMs);
    table->stop();
  });
  bool ok = false;
  {
    std::unique_lock<std::mutex> hold(start->lock);
    start->done.wait(hold, [&] { return start->finished; });
    ok = start->ok;
  }
  if (!ok) pump.thread.join();
  return ok;
}

bool tryStart(Operations ops) {
  fillDefaults(ops);
  auto table = std::make_unique<Operations>(ops);
  const bool ok = table->threaded ? startThreaded(*table) : table->start(sink);
  if (!ok) return false;
  chosen = table.release();  // in use until the process ends
  if (chosen->threaded) std::atexit(stop);
  return true;
}

}  // namespace

void setEventSink(const EventSink* s) { sink = s; }
const EventSink* eventSink() { return sink.load(); }
void setKeyRepeat(int delayMs, int intervalMs) {
  repeatDelay = delayMs;
  repeatInterval = intervalMs;
}
void keyRepeat(int& delayMs, int& intervalMs) {
  delayMs = repeatDelay;
  intervalMs = repeatInterval;
}

const Operations& current() {
  {
    std::lock_guard<std::mutex> hold(chooseLock);
    if (chosen) return *chosen;
    const char* wanted = std::getenv("ZEVO_BACKEND");
    const std::string name = wanted ? wanted : "";
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (name == "headless") {
      tryStart(headlessOperations());
      headlessChosen = true;
      return *chosen;
    }
    if ((name == "sdl" || display) && tryStart(sdlOperations())) return *chosen;
  }
  // A program with windows nobody can see would wait for input that never comes.
  std::fprintf(stderr, "%s: cannot open a display (set DISPLAY, or ZEVO_BACKEND=headless for no window)\n",
               kProgramClass);
  std::fflush(stderr);
  std::exit(1);
}

void stop() {
  {
    std::lock_guard<std::mutex> hold(chooseLock);
    if (!chosen || stopped) return;
    stopped = true;
    if (!chosen->threaded) {
      chosen->stop();
      return;
    }
  }
  // The pump thread may need the lock while it delivers its last events.
  pump.stopping = true;
  // Called on the pump thread itself (the process ending from an event handler), the
  // loop ends after this event and stops the backend; joining would wait for ourselves.
  if (std::this_thread::get_id() == pump.thread.get_id()) {
    pump.thread.detach();
    return;
  }
  pump.thread.join();
}

bool useHeadless() {
  {
    std::lock_guard<std::mutex> hold(chooseLock);
    if (!chosen) {
      tryStart(headlessOperations());
      headlessChosen = true;
    }
  }
  return headlessChosen;
}

bool headlessActive() {
  std::lock_guard<std::mutex> hold(chooseLock);
  return chosen && headlessChosen;
}

}  // namespace zevo::backend
