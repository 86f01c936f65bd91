// Monitors: the backend's displays, found by window, rectangle or point. A monitor's
// handle is its display's index + 1.
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/user/user_private.h"

namespace zevo::user {
namespace {

// Picks the display that suits a rectangle, point or window and describes it to callers. The
// public functions reduce their argument to a rectangle, and monitorOf scores it against a display
// list read afresh from the backend on each call. Nothing is cached, so a handle is just a
// position in that list and is checked again when GetMonitorInfoA receives it.
struct Display {
  RECT bounds;
  RECT work;
};

std::vector<Display> displays() {
  std::vector<Display> out;
  const backend::Operations& ops = screen();
  for (int i = 0; i < 64; ++i) {
    Display d{};
    if (!ops.display(i, &d.bounds, &d.work)) break;
    out.push_back(d);
  }
  // The list is never empty: with no display reported, the whole screen stands in as one.
  // monitorOf relies on this when it returns handleOf(0) or the nearest.
  if (out.empty()) {
    const SIZE s = gdi::screenSize();
    out.push_back(Display{RECT{0, 0, s.cx, s.cy}, RECT{0, 0, s.cx, s.cy}});
  }
  return out;
}

HMONITOR handleOf(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<UINT_PTR>(index + 1)); }

long long area(const RECT& r) {
  return isEmpty(r) ? 0 : static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
long long distance2(const RECT& a, const RECT& b) {
  // Widened before subtracting so that far coordinates cannot overflow. A display spanning 0 to
  // 800 and a probe spanning 1000 to 1001 give 200; overlapping spans give two negatives, so 0
  // wins.
  const long long dx = std::max<long long>({0, static_cast<long long>(b.left) - a.right, static_cast<long long>(a.left) - b.right});
  const long long dy = std::max<long long>({0, static_cast<long long>(b.top) - a.bottom, static_cast<long long>(a.top) - b.bottom});
  return dx * dx + dy * dy;
}

HMONITOR monitorOf(const RECT& r, DWORD flags) {
  const std::vector<Display> all = displays();
  long long best = 0;
  // all.size() means no overlap found yet.
  size_t found = all.size();
  // An empty rectangle (a point) counts as inside the display that contains it.
  const RECT probe = isEmpty(r) ? RECT{r.left, r.top, r.left + 1, r.top + 1} : r;
  for (size_t i = 0; i < all.size(); ++i) {
    const long long a = area(intersect(all[i].bounds, probe));
    // On a tie the earlier display stays.
    if (a > best) best = a, found = i;
  }
  if (found < all.size()) return handleOf(found);
  if (flags == MONITOR_DEFAULTTOPRIMARY) return handleOf(0);
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  long long nearest = LLONG_MAX;
  for (size_t i = 0; i < all.size(); ++i) {
    const long long d = distance2(all[i].bounds, probe);
    if (d < nearest) nearest = d, found = i;
  }
  return handleOf(found);
}

}  // namespace
}  // namespace zevo::user

using namespace zevo::user;

HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return nullptr;
  return monitorOf(*rect, flags);
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags) {
  return monitorOf(RECT{point.x, point.y, point.x, point.y}, flags);
}

HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags) {
  RECT r{};
  if (!GetWindowRect(window, &r)) return nullptr;
  return monitorOf(r, flags);
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (!info || info->cbSize != sizeof(MONITORINFO)) return FALSE;
  const UINT_PTR index = reinterpret_cast<UINT_PTR>(monitor);
  const std::vector<Display> all = displays();
  // Zero is the null handle; a handle past the end may come from a longer, earlier list.
  if (index == 0 || index > all.size()) return FALSE;
  info->rcMonitor = all[index - 1].bounds;
  info->rcWork = all[index - 1].work;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}
