// Win32 GDI services provided by our own layer: device contexts, DIB sections,
// palettes, BitBlt, stock objects and device capabilities.
#pragma once

#include "platform/win32_types.h"

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// ---- Colours ------------------------------------------------------------------------
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFF

// ---- Objects ------------------------------------------------------------------------
#define GDI_ERROR 0xFFFFFFFF
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15
#define DEFAULT_GUI_FONT 17

// Stock brushes, the default palette (the 20 static colours) and the dialog font.
HGDIOBJ WINAPI GetStockObject(int object);
// Fails (FALSE) for an invalid handle and for a bitmap or palette that is selected into
// a DC; deleting a stock object does nothing and succeeds.
BOOL WINAPI DeleteObject(HGDIOBJ object);
// Bitmaps, brushes and fonts. A bitmap can be selected into one memory DC at a time
// (null otherwise); the result is the object previously selected, null on failure.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};
// BITMAP or DIBSECTION of a bitmap; LOGPALETTE's entry count (a WORD) of a palette.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID out);

HBRUSH WINAPI CreateSolidBrush(COLORREF colour);

// ---- Device contexts ------------------------------------------------------------------
// A memory DC starts with a 1 x 1 monochrome bitmap selected, as on Win32. The screen DC
// (GetDC(NULL)) and window DCs report the display's depth.
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);

#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define DT_RASDISPLAY 1

// BITSPIXEL is 32 unless the environment variable ZEVO_DISPLAY_BPP asks for 8, 16 or
// 24 (read at each call). An 8-bit display has RC_PALETTE, SIZEPALETTE 256 and
// NUMRESERVED 20. Every DC, memory DCs included, reports the display's capabilities.
// LOGPIXELSX/Y are 96.
int WINAPI GetDeviceCaps(HDC dc, int index);

// ---- DIB sections ---------------------------------------------------------------------
// BI_RGB sections of 1, 4, 8 (with the description's colour table: biClrUsed entries,
// or 2^bits when 0), 16 (5-5-5), 24 and 32 bits; rows bottom-up for a positive
// biHeight, top-down for a negative one, each a multiple of 4 bytes. The pixels are
// zero at creation. Sections cannot be backed by a file mapping (section must be null).
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);
// Reads and replaces the colour table of the section selected into a memory DC.
UINT WINAPI GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
UINT WINAPI SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);

// ---- Blits ----------------------------------------------------------------------------
#define SRCCOPY 0x00CC0020
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// SRCCOPY from a memory DC to a window DC or to a memory DC with a 16, 24 or 32-bit
// section, converting each source depth (through the section's colour table for 8 bits
// and less) to the destination; BLACKNESS and WHITENESS need no source. Clipped to both
// bitmaps and to the destination DC's clip rectangle (the paint rectangle inside
// BeginPaint). The palette selected into the destination DC does not change the colours.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);

// ---- Palettes -------------------------------------------------------------------------
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
typedef LOGPALETTE* LPLOGPALETTE;

// 1 to 1024 entries; palVersion must be 0x300.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// Returns the previous palette of the DC (every DC starts with DEFAULT_PALETTE), null
// for an invalid DC or palette.
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// The number of entries mapped into the system palette: the palette's size on an 8-bit
// display, 0 on deeper ones; GDI_ERROR for an invalid DC.
UINT WINAPI RealizePalette(HDC dc);
// Copies up to count entries from start; returns how many were copied, or the palette's
// size when entries is null.
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
UINT WINAPI SetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                              const PALETTEENTRY* entries);

// ---- Text -----------------------------------------------------------------------------
#define TRANSPARENT 1
#define OPAQUE 2
#define FW_NORMAL 400
#define FW_BOLD 700
#define LF_FACESIZE 32
#define DEFAULT_CHARSET 1
#define ANSI_CHARSET 0

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTA* LPLOGFONTA;

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;

// Any face maps to the system's sans font (found by fontconfig), bold for weights of
// FW_BOLD and more. A negative lfHeight is the character height in pixels, a positive
// one the cell height. Text is UTF-8.
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
int WINAPI SetBkMode(HDC dc, int mode);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
