/*
 * Exercises the geometry, coordinate and ownership rules of Bitmap and SourceImage. The Bitmap
 * tests set depth, size, pixels and origin by hand and read back what is derived from them,
 * without an allocation. The SourceImage tests go through allocate() and free(), with ProbedImage
 * exposing the raw block and logging each release. Most of them keep a raw pointer to an image
 * beside a ComHolder that owns it, so the raw pointer may be used only while the holder lives.
 */
#include "imagefile/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagefile/source_image.h"

namespace zevo {
namespace {

ImageInfo infoFor(int32_t width, int32_t height, int32_t bits) {
  ImageInfo info = ImageInfo::prepared();
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biBitCount = static_cast<WORD>(bits);
  return info;
}

// Shows the raw block and records what each free() found.
class ProbedImage final : public SourceImage {
 public:
  // The start of the allocated block, which may lie a few bytes below pixels() because the pixel
  // rows are aligned within it.
  uint8_t* raw() const { return pixelMemory(); }
  // The pointer is recorded before the base class releases it, as it can no longer be read
  // afterwards. A null entry means that free() was called while no block was held.
  void free() override {
    freedBlocks.push_back(pixelMemory());
    SourceImage::free();
  }
  std::vector<uint8_t*> freedBlocks;

 protected:
  // Being protected, it rules out a ProbedImage on the stack or a plain delete from a test, so the
  // image has to end through its reference count.
  ~ProbedImage() override = default;
};

TEST(Bitmap, EmptyBitmapReportsNothing) {
  ComHolder<Bitmap> bitmap(new Bitmap());
  // Starting from -1 shows that size() really writes zeros and does not just leave its arguments
  // alone.
  int32_t width = -1, height = -1;
  bitmap->size(&width, &height);
  EXPECT_EQ(nullptr, bitmap->pixels());
  EXPECT_EQ(0, bitmap->bitsPerPixel());
  EXPECT_EQ(0, bitmap->stride());
  EXPECT_EQ(0, width);
  EXPECT_EQ(0, height);
}

// A row is its bits in whole bytes, rounded up to a multiple of four: 5 pixels at 24 bits take 15
// bytes and give 16, 1 pixel at 8 bits gives 4, and an empty row stays 0.
TEST(Bitmap, StrideRoundsRowsToFourBytes) {
  struct Case {
    int32_t width, bits, stride;
  };
  const Case cases[] = {{5, 24, 16}, {5, 16, 12}, {5, 8, 8}, {5, 32, 20}, {3, 24, 12}, {4, 24, 12}, {1, 8, 4}, {0, 24, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.stride, strideFor(c.width, c.bits)) << c.width << " at " << c.bits;
    ComHolder<Bitmap> bitmap(new Bitmap());
    bitmap->setBitsPerPixel(c.bits);
    bitmap->setSize(c.width, 2);
    EXPECT_EQ(c.stride, bitmap->stride());
  }
}

TEST(Bitmap, PixelAddressTruncatesCoordinates) {
  std::vector<uint8_t> memory(64);
  struct Case {
    int32_t bits, width;
    float x, y;
    ptrdiff_t offset;
  };
  // In the second case (1.5, 2.99) becomes column 1, row 2: 3 bytes into a row plus two rows of
  // stride 16. Rounding to nearest would land on column 2, row 3 instead.
  const Case cases[] = {{8, 8, 2.9f, 1.2f, 2 + 8}, {24, 5, 1.5f, 2.99f, 3 + 2 * 16}, {16, 5, 4.0f, 0.0f, 8},
                        {32, 2, 1.0f, 1.0f, 4 + 8}};
  for (const Case& c : cases) {
    ComHolder<Bitmap> bitmap(new Bitmap());
    bitmap->setPixels(memory.data());
    bitmap->setBitsPerPixel(c.bits);
    bitmap->setSize(c.width, 4);
    EXPECT_EQ(memory.data() + c.offset, bitmap->pixelAddress(c.x, c.y)) << c.bits << " bits at " << c.x << "," << c.y;
  }
}

// The origin is added on the way to the bitmap and subtracted on the way back, in place: 10.25 +
// 319.5 = 329.75. These values are exact in a float, so strict equality is fair here.
TEST(Bitmap, OriginConversionsAreInverse) {
  ComHolder<Bitmap> bitmap(new Bitmap());
  bitmap->setOrigin(319.5f, 239.5f);
  float x = 10.25f, y = -3.0f;
  EXPECT_EQ(0, bitmap->toBitmap(x, y));
  EXPECT_EQ(329.75f, x);
  EXPECT_EQ(236.5f, y);
  EXPECT_EQ(0, bitmap->fromBitmap(x, y));
  EXPECT_EQ(10.25f, x);
  EXPECT_EQ(-3.0f, y);
  float ox = 0, oy = 0;
  bitmap->origin(&ox, &oy);
  EXPECT_EQ(319.5f, ox);
  EXPECT_EQ(239.5f, oy);
}

TEST(SourceImage, AllocatesAlignedRowsInsideItsBlock) {
  for (int32_t width : {3, 5, 8, 1}) {
    SCOPED_TRACE(width);
    auto* image = new ProbedImage();
    ComHolder<BitmapAllocator> holder(image);
    const ImageInfo info = infoFor(width, 4, 24);
    ASSERT_EQ(S_OK, holder->allocate(&info));
    uint8_t* pixels = image->pixels();
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pixels) % 8);
    // Alignment may skip at most 7 bytes of the block, so the allocation has to leave room for
    // that besides the rows.
    EXPECT_LT(pixels - image->raw(), 8);
    EXPECT_EQ(strideFor(width, 24), image->stride());
    // Every byte of every row is there (AddressSanitizer would object otherwise).
    std::memset(pixels, 0x5A, static_cast<size_t>(image->stride()) * 4);
    EXPECT_EQ(24, image->bitsPerPixel());
  }
}

TEST(SourceImage, AllocateReleasesThePreviousBlockFirst) {
  auto* image = new ProbedImage();
  ComHolder<BitmapAllocator> holder(image);
  const ImageInfo small = infoFor(4, 4, 8), large = infoFor(16, 16, 32);
  ASSERT_EQ(S_OK, holder->allocate(&small));
  uint8_t* first = image->raw();
  ASSERT_EQ(S_OK, holder->allocate(&large));
  // Each allocate() calls free() first, even when nothing is held yet. The first call therefore
  // logs null and the second logs the block of the small picture.
  ASSERT_EQ(2u, image->freedBlocks.size());
  EXPECT_EQ(nullptr, image->freedBlocks[0]);
  EXPECT_EQ(first, image->freedBlocks[1]);
  EXPECT_EQ(32, image->bitsPerPixel());

  // A null header still releases the block.
  EXPECT_EQ(E_POINTER, holder->allocate(nullptr));
  EXPECT_EQ(nullptr, image->pixels());
  // Depth and size go back to zero together with the block, so the geometry never describes memory
  // that is gone.
  EXPECT_EQ(0, image->bitsPerPixel());
  int32_t width = -1, height = -1;
  image->size(&width, &height);
  EXPECT_EQ(0, width);
  EXPECT_EQ(0, height);
}

// The origin is set by the caller and does not depend on the block, so it must outlive a release,
// unlike depth and size.
TEST(SourceImage, FreeKeepsTheOrigin) {
  auto* image = new SourceImage();
  ComHolder<BitmapAllocator> holder(image);
  const ImageInfo info = infoFor(8, 8, 24);
  ASSERT_EQ(S_OK, holder->allocate(&info));
  image->setOrigin(3.5f, 3.5f);
  holder->free();
  float x = 0, y = 0;
  image->origin(&x, &y);
  EXPECT_EQ(3.5f, x);
  EXPECT_EQ(nullptr, image->pixels());
}

TEST(SourceImage, AnswersItsInterfacesAsOneObject) {
  ComHolder<Bitmap> bitmap(new SourceImage());
  ComHolder<LensModel> lens = queryOrThrow<LensModel>(bitmap.get());
  ComHolder<BitmapAllocator> allocator = queryOrThrow<BitmapAllocator>(lens.get());
  ComHolder<Bitmap> again = queryOrThrow<Bitmap>(allocator.get());
  EXPECT_EQ(bitmap.get(), again.get());
  // Pointers to different interfaces of one object may differ, so identity is judged by COM's
  // rule: asking any of them for IUnknown gives the same pointer.
  EXPECT_EQ(queryOrThrow<IUnknown>(lens.get()).get(), queryOrThrow<IUnknown>(allocator.get()).get());
  // Starts as a non-null value so that the check below proves a refused query clears the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, bitmap->QueryInterface(ids::ViewState, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_POINTER, bitmap->QueryInterface(Bitmap::iid, nullptr));
}

}  // namespace
}  // namespace zevo
