// Text for dialogs and message boxes: FreeType glyphs from the sans font that
// fontconfig picks, anti-aliased over whatever is beneath.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/objects.h"
#include "platform/kernel/kernel.h"

namespace zevo::gdi {

// One face at one pixel size. FreeType is not thread-safe, so all use of the library
// and its faces holds textLock().
struct FontFace {
  // Null when no font file could be opened; the metrics below are then estimates, and drawText
  // paints no glyphs.
  FT_Face face = nullptr;
  int ascent = 0;
  int descent = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  int internalLeading = 0;
  bool bold = false;
};

namespace {

// Not recursive: a function that holds it must not call textWidth or CreateFontIndirectA, which
// take it themselves.
std::mutex& textLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

FT_Library library() {
  // Initialised once; a failure leaves null for the life of the process, and loadFace then builds
  // its fallback.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// The file of the system's sans font, regular or bold.
std::string fontFile(bool bold, int* index) {
  static std::map<bool, std::pair<std::string, int>> cache;
  auto found = cache.find(bold);
  if (found != cache.end()) {
    *index = found->second.second;
    return found->second.first;
  }
  std::string path;
  int faceIndex = 0;
  // One configuration for the process, given back at exit with the library's own state.
  static FcConfig* config = [] {
    FcConfig* c = FcInitLoadConfigAndFonts();
    std::atexit([] {
      if (config) FcConfigDestroy(config);
      FcFini();
    });
    return c;
  }();
  if (config) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // Fontconfig expects both substitutions before a match: the first applies the configured rules
    // for "sans-serif", the second fills in whatever the pattern leaves unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match) {
      FcChar8* file = nullptr;
      // The string belongs to the match pattern, so it is copied into path before that pattern is
      // destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  // A failed search is stored too, as an empty path, so it is not repeated for every size.
  cache[bold] = {path, faceIndex};
  *index = faceIndex;
  return path;
}

// Faces are shared by every font of the same size and weight and live for the process.
std::shared_ptr<FontFace> loadFace(int pixelHeight, bool bold) {
  static std::map<std::pair<int, bool>, std::shared_ptr<FontFace>> faces;
  auto key = std::make_pair(pixelHeight, bold);
  auto found = faces.find(key);
  if (found != faces.end()) return found->second;
  auto face = std::make_shared<FontFace>();
  int index = 0;
  std::string file = fontFile(bold, &index);
  if (library() && !file.empty() && FT_New_Face(library(), file.c_str(), index, &face->face) == 0) {
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixelHeight));
    const FT_Size_Metrics& m = face->face->size->metrics;
    // FreeType gives these in 1/64 pixel, and adding 63 before the shift rounds up: 800 (12.5
    // pixels) becomes 13. The descender is negative below the baseline, hence the sign change.
    face->ascent = static_cast<int>((m.ascender + 63) >> 6);
    face->descent = static_cast<int>((-m.descender + 63) >> 6);
    // The part of the cell height beyond the requested character height, kept from going negative.
    face->internalLeading = std::max(0, face->ascent + face->descent - pixelHeight);
    face->maxWidth = static_cast<int>((m.max_advance + 63) >> 6);
    face->bold = bold;
    // The average width of the Latin letters, as dialog units are measured.
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    long total = 0;
    for (const char* p = letters; *p; ++p)
      if (FT_Load_Char(face->face, static_cast<FT_ULong>(*p), FT_LOAD_DEFAULT) == 0)
        total += face->face->glyph->advance.x;
    // The sum covers 52 letters. Dividing by 26 gives twice the average, and adding 1 before
    // halving rounds it: 338 pixels give 13, then 14 / 2 = 7.
    face->averageWidth = static_cast<int>(((total >> 6) / 26 + 1) / 2);
  } else {
    // Without a usable font, text still gets plausible measurements: all ascent, no descent, and
    // letters half as wide as they are high.
    face->face = nullptr;
    face->ascent = pixelHeight;
    face->averageWidth = std::max(1, pixelHeight / 2);
    face->maxWidth = pixelHeight;
  }
  faces[key] = face;
  return face;
}

// A null or dead handle falls back to the default GUI font. The shared pointer keeps the face
// alive after the lock is dropped, even if the font is deleted meanwhile.
std::shared_ptr<FontFace> faceOf(HFONT font) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Font* f = find<Font>(font, Kind::Font);
  if (!f) f = find<Font>(defaultGuiFont(), Kind::Font);
  return f ? f->face : nullptr;
}

// The next code point of UTF-8 text; malformed bytes stand for themselves.
uint32_t nextCodePoint(const char*& p, const char* end) {
  // One byte is consumed before anything is checked, so the callers' loops advance even on bad
  // input. The lead byte tells how many continuation bytes follow: E2 82 AC has two and yields
  // 0x20AC.
  auto c = static_cast<uint8_t>(*p++);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t v = extra == 3 ? (c & 7) : extra == 2 ? (c & 15) : extra == 1 ? (c & 31) : c;
  for (int i = 0; i < extra; ++i) {
    if (p >= end || (static_cast<uint8_t>(*p) & 0xC0) != 0x80) return c;
    v = (v << 6) | (static_cast<uint8_t>(*p++) & 0x3F);
  }
  return v;
}

// A negative length means the text ends at its NUL; otherwise it is a count of bytes, not of
// characters.
int lengthOf(const char* text, int length) { return length < 0 ? static_cast<int>(std::strlen(text)) : length; }

}  // namespace

HFONT dcFont(HDC dc) {
  std::lock_guard<std::recursive_mutex> hold(gdiLock());
  Dc* d = find<Dc>(dc, Kind::Dc);
  return d ? reinterpret_cast<HFONT>(static_cast<Object*>(d->font)) : nullptr;
}

int textWidth(HFONT font, const char* text, int length) {
  auto face = faceOf(font);
  if (!face || !text) return 0;
  length = lengthOf(text, length);
  std::lock_guard<std::mutex> hold(textLock());
  // With no face each byte counts as one average letter, since nothing is decoded.
  if (!face->face) return face->averageWidth * length;
  long total = 0;
  for (const char *p = text, *end = text + length; p < end;) {
    uint32_t c = nextCodePoint(p, end);
    if (FT_Load_Char(face->face, c, FT_LOAD_DEFAULT) == 0) total += face->face->glyph->advance.x;
  }
  // Advances are summed in 1/64 pixel and rounded to the nearest pixel once, at the end.
  return static_cast<int>((total + 32) >> 6);
}

bool fontMetrics(HFONT font, TEXTMETRICA& tm) {
  auto face = faceOf(font);
  if (!face) return false;
  tm = TEXTMETRICA{};
  tm.tmAscent = face->ascent;
  tm.tmDescent = face->descent;
  tm.tmHeight = face->ascent + face->descent;
  tm.tmInternalLeading = face->internalLeading;
  tm.tmAveCharWidth = face->averageWidth;
  tm.tmMaxCharWidth = face->maxWidth;
  tm.tmWeight = face->bold ? FW_BOLD : FW_NORMAL;
  tm.tmFirstChar = 32;
  tm.tmLastChar = 255;
  tm.tmDefaultChar = '?';
  tm.tmBreakChar = ' ';
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  return true;
}

// Draws one line with its top at y and returns how far the pen moved. Glyphs hang from a common
// baseline and are clipped pixel by pixel, while the pen advances even for glyphs wholly outside
// the clip.
int drawText(Target& t, HFONT font, int x, int y, const char* text, int length, bool underlineFirst) {
  auto face = faceOf(font);
  if (!face || !text) return 0;
  length = lengthOf(text, length);
  const uint32_t colour = toXrgb(t.textColour);
  const int height = face->ascent + face->descent;
  int penX = x + t.origin.x;
  const int baseline = y + t.origin.y + face->ascent;
  // Must come before textLock is taken, because textWidth locks it too. The background is
  // therefore filled even when there is no face to draw with.
  if (t.bkMode == OPAQUE) fillRect(t, RECT{x, y, x + textWidth(font, text, length), y + height}, toXrgb(t.bkColour));
  std::lock_guard<std::mutex> hold(textLock());
  if (!face->face) return 0;
  bool first = true;
  for (const char *p = text, *end = text + length; p < end;) {
    uint32_t c = nextCodePoint(p, end);
    // A glyph that cannot be rendered takes no room and leaves first set, so the underline goes to
    // the first one that does render.
    if (FT_Load_Char(face->face, c, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face->face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // bitmap_top counts upwards from the baseline: with the baseline at 20 and a value of 9, the
    // first row lands on 11.
    const int left = penX + g->bitmap_left, top = baseline - g->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      int py = top + static_cast<int>(row);
      if (py < t.clip.top || py >= t.clip.bottom) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        int px = left + static_cast<int>(col);
        if (px < t.clip.left || px >= t.clip.right) continue;
        // Monochrome glyphs pack eight pixels to a byte, leftmost in the high bit, so column 10 is
        // bit 5 of byte 1. Other bitmaps are read as one coverage byte per pixel.
        int coverage = bm.pixel_mode == FT_PIXEL_MODE_MONO
                           ? (((bm.buffer[row * bm.pitch + (col >> 3)] >> (7 - (col & 7))) & 1) ? 255 : 0)
                           : bm.buffer[row * bm.pitch + col];
        blendPixel(t, px, py, colour, coverage);
      }
    }
    const int advance = static_cast<int>((g->advance.x + 32) >> 6);
    if (underlineFirst && first) {
      // The underline is one pixel high, just below the baseline, and as wide as the glyph's
      // advance.
      int py = baseline + 1;
      if (py >= t.clip.top && py < t.clip.bottom)
        for (int px = penX; px < penX + advance; ++px)
          if (px >= t.clip.left && px < t.clip.right) blendPixel(t, px, py, colour, 255);
    }
    first = false;
    penX += advance;
  }
  // Reports the line's box cut to the clip, so no change is announced outside the area that may be
  // painted.
  noteChanged(t, RECT{std::max(x + t.origin.x, t.clip.left), std::max(y + t.origin.y, t.clip.top),
                      std::min(penX, t.clip.right), std::min(y + t.origin.y + height, t.clip.bottom)});
  return penX - (x + t.origin.x);
}

}  // namespace zevo::gdi

using namespace zevo::gdi;

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* logical) {
  if (!logical) return nullptr;
  // Only the height and weight choose the face; the name and other fields of the LOGFONTA are kept
  // just for GetObjectA to return.
  const bool bold = logical->lfWeight >= FW_BOLD;
  // A negative height is the character height itself, and zero selects 11 pixels.
  int pixels = logical->lfHeight < 0 ? -logical->lfHeight : logical->lfHeight;
  if (pixels == 0) pixels = 11;
  std::shared_ptr<FontFace> face;
  {
    std::lock_guard<std::mutex> hold(textLock());
    face = loadFace(pixels, bold);
    // For a cell of 16 where the face comes out 19 high, 16 * 16 / 19 gives a character size of
    // 13. The fallback face has a height equal to pixels, so it needs no scaling.
    if (logical->lfHeight > 0 && face->face && face->ascent + face->descent > pixels) {
      // A positive height is the cell height: scale the character size to fit it.
      int character = std::max(1, pixels * pixels / (face->ascent + face->descent));
      face = loadFace(character, bold);
    }
  }
  auto* f = new Font();
  f->logical = *logical;
  f->face = face;
  registerObject(f);
  return reinterpret_cast<HFONT>(static_cast<Object*>(f));
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  Target t;
  if (!text || !beginDraw(dc, t)) return FALSE;
  drawText(t, t.font, x, y, text, count);
  // Reached only after beginDraw has succeeded, so the two calls stay paired.
  endDraw(t);
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  if (!size || !text || !isDc(dc)) return FALSE;
  HFONT font;
  {
    std::lock_guard<std::recursive_mutex> hold(gdiLock());
    font = reinterpret_cast<HFONT>(static_cast<Object*>(find<Dc>(dc, Kind::Dc)->font));
  }
  TEXTMETRICA tm;
  fontMetrics(font, tm);
  size->cx = textWidth(font, text, count);
  size->cy = tm.tmHeight;
  return TRUE;
}

// A DC with no font selected is measured with the default GUI font, through faceOf.
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
  if (!metrics || !isDc(dc)) return FALSE;
  HFONT font;
  {
    std::lock_guard<std::recursive_mutex> hold(gdiLock());
    font = reinterpret_cast<HFONT>(static_cast<Object*>(find<Dc>(dc, Kind::Dc)->font));
  }
  return fontMetrics(font, *metrics) ? TRUE : FALSE;
}
