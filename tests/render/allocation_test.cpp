// Renders allocate nothing once the mesh exists: the global allocation functions of
// this program count every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/render/render_fixtures.h"

namespace {
// Goes up on each attempt, failed ones included, and never comes down. Tests compare two readings,
// so allocations made before the first reading don't matter.
std::atomic<long> allocations{0};
// While set, every operator new in the program throws, so it may stay set only around the call
// under test.
std::atomic<bool> failAllocations{false};
}  // namespace

// The replacements pair malloc with free, which some compilers' new/delete pairing
// check cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  allocations.fetch_add(1);
  if (failAllocations.load()) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory; asking for one byte gives a
  // zero-size new a real pointer.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once and fails under the same
// flag.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zevo::test {
namespace {

TEST(AllocationTest, FramesAfterTheFirstAllocateNothing) {
  for (LensKind kind : {LensKind::TwoHemispheres, LensKind::Hemisphere}) {
    const bool two = kind == LensKind::TwoHemispheres;
    for (int32_t bits : {8, 16, 24}) {
      ComHolder<SourceImage> source = makeSource(256, two ? 512 : 256, bits, kind, 128);
      ComHolder<MemoryBitmap> target(new MemoryBitmap(320, 240, bits));
      for (int fast = 0; fast < 2; ++fast) {
        // A new renderer each pass starts without a mesh, which the check on the first render
        // relies on.
        ComHolder<WarpRenderer> renderer(fast ? static_cast<WarpRenderer*>(new AcceleratedWarpRenderer())
                                              : new WarpRenderer());
        renderer->setSourceAndTarget(source.get(), target.get());
        renderer->setScale(128);
        // Read after the set-up, so that creating the images and the renderer is not counted.
        const long first = allocations.load();
        ASSERT_EQ(renderer->render(), S_OK);
        EXPECT_GT(allocations.load() - first, 0) << "the first render allocates the mesh";
        const long before = allocations.load();
        // Pan runs from 0 to 2.8 and zoom from 0.5 to 1.9 while the target keeps its size, so the
        // mesh can be reused.
        for (int i = 0; i < 8; ++i) {
          renderer->setView(0.4f * static_cast<float>(i), 0.1f, 0.3f, 0.5f + 0.2f * static_cast<float>(i));
          ASSERT_EQ(renderer->render(), S_OK);
        }
        EXPECT_EQ(allocations.load() - before, 0) << bits << " bits, " << (fast ? "accelerated" : "plain");
      }
    }
  }
}

TEST(AllocationTest, MeshAllocationFailureLeavesAnEmptyGridAndTheNextRenderRetries) {
  ComHolder<SourceImage> source = makeSource(128, 256, 8, LensKind::TwoHemispheres, 64);
  ComHolder<MemoryBitmap> target(new MemoryBitmap(640, 480, 8));
  ComHolder<WarpRenderer> renderer(new WarpRenderer());
  renderer->setSourceAndTarget(source.get(), target.get());
  ASSERT_EQ(renderer->render(), S_OK);
  // With 32-pixel tiles, 644 = 20 * 32 + 4 needs a 21st column, while 480 still gives 15 rows.
  // Resized before the flag is set, so that only the render can fail.
  target->create(644, 480, 8);  // 21 tile columns: a new mesh
  // A marker value: a pixel drawn by the failed render would show as a changed byte.
  std::fill(target->memory().begin(), target->memory().end(), 0xEE);
  failAllocations.store(true);
  const HResult failed = renderer->render();
  // Cleared before the checks, since a failing expectation allocates its message and would throw.
  failAllocations.store(false);
  EXPECT_EQ(failed, E_OUTOFMEMORY);
  EXPECT_EQ(renderer->tileColumns(), 0);
  EXPECT_EQ(renderer->tileRows(), 0);
  EXPECT_EQ(renderer->tiles(), nullptr);
  EXPECT_TRUE(std::all_of(target->memory().begin(), target->memory().end(), [](uint8_t v) { return v == 0xEE; }));
  // Nothing is set again: the renderer must rebuild the mesh from its empty state.
  ASSERT_EQ(renderer->render(), S_OK);
  EXPECT_EQ(renderer->tileColumns(), 21);
  EXPECT_EQ(renderer->tileRows(), 15);
}

}  // namespace
}  // namespace zevo::test
