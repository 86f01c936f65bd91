// The self-contained page of zvo pack --target html: one HTML file that holds the
// picture's JPEG (deciphered, base64 in a data: address), its lens and view parameters
// and the page's viewer (web/, inlined at build time). Its Content-Security-Policy
// allows the inline script and style by their hashes and data: and blob: images, and
// nothing else: the page reaches no network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvo/image_file_input.h"

namespace zvo::pack {

struct PageOptions {
  std::string title;
  bool autoTurn = false;  // the view starts turning by itself
};

std::string packPage(const LoadedImageFile& image, const PageOptions& options);

// Standard base64 with padding.
std::string base64(const uint8_t* bytes, size_t length);

}  // namespace zvo::pack
