// The fixed identifiers of the system's own interfaces, in one place so that they
// stay distinct. IUnknown keeps its standard value (foundation/component.h).
#pragma once

#include "foundation/component.h"

namespace zevo::ids {

// Streams and loading.
inline constexpr InterfaceId ByteStream = InterfaceId::own(0x01);
inline constexpr InterfaceId StreamAppend = InterfaceId::own(0x02);
inline constexpr InterfaceId MemoryBlock = InterfaceId::own(0x03);
inline constexpr InterfaceId MemoryBlockAlloc = InterfaceId::own(0x04);
inline constexpr InterfaceId FileOpen = InterfaceId::own(0x05);
inline constexpr InterfaceId BinaryReader = InterfaceId::own(0x06);
inline constexpr InterfaceId LoadObserver = InterfaceId::own(0x07);
inline constexpr InterfaceId DataWait = InterfaceId::own(0x08);

// Pictures and decoding.
inline constexpr InterfaceId Bitmap = InterfaceId::own(0x20);
inline constexpr InterfaceId LensModel = InterfaceId::own(0x21);
inline constexpr InterfaceId BitmapAllocator = InterfaceId::own(0x22);
inline constexpr InterfaceId DecoderControl = InterfaceId::own(0x23);
// ImageLoader answers two ids: the viewer window asks one, the navigation the other.
inline constexpr InterfaceId ImageLoader = InterfaceId::own(0x24);
inline constexpr InterfaceId ImageLoaderForNavigation = InterfaceId::own(0x25);
inline constexpr InterfaceId PictureRefinement = InterfaceId::own(0x26);
inline constexpr InterfaceId PhotoReport = InterfaceId::own(0x27);

// Rendering. ViewState answers two ids with the same interface.
inline constexpr InterfaceId ViewState = InterfaceId::own(0x40);
inline constexpr InterfaceId ViewStateAlt = InterfaceId::own(0x41);
inline constexpr InterfaceId WarpRenderer = InterfaceId::own(0x42);

// Display.
inline constexpr InterfaceId DibSection = InterfaceId::own(0x60);
inline constexpr InterfaceId DibInfo = InterfaceId::own(0x61);
inline constexpr InterfaceId DisplaySurface = InterfaceId::own(0x62);

// Viewer.
inline constexpr InterfaceId NativeWindow = InterfaceId::own(0x80);
inline constexpr InterfaceId ViewerHost = InterfaceId::own(0x81);
inline constexpr InterfaceId Navigator = InterfaceId::own(0x82);

}  // namespace zevo::ids
