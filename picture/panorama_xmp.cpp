/*
 * Pulls panorama properties out of an XMP packet in one streaming expat pass, without building a
 * tree. The callbacks share one ParseState: startElement stores attributes at once and opens a
 * property element, characters gathers its text, and endElement stores that. Both routes end in
 * setProperty, which checks a value by its field's rule and writes straight into the caller's
 * metadata. After a failure the metadata can therefore hold values read before it, and fields the
 * packet does not mention keep what they held.
 */
#include "picture/panorama_xmp.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <expat.h>

namespace zevo {

namespace {

constexpr std::string_view kPanoramaNamespace = "http://ns.google.com/photos/1.0/panorama/";
constexpr char kNamespaceSeparator = '|';
// Longer element text than this is no number or projection name; it is not kept.
constexpr size_t kLongestValue = 256;

// Handed to the callbacks as expat's user data, so it must outlive the XML_Parse call. depth
// counts the open elements, the root being 1.
struct ParseState {
  XML_Parser parser = nullptr;
  PanoramaMetadata* out = nullptr;
  std::string error;
  int depth = 0;
  std::string property;  // the panorama property whose element is open, or empty
  int propertyDepth = 0;
  std::string text;
};

// True only when the whole text is one finite number. from_chars takes neither leading blanks nor
// a plus sign, so both are removed first: " +12.5 " gives 12.5, while "12px" stops at the p and is
// refused. It also reads "inf" and "nan", hence the isfinite test. value may change even when the
// result is false.
bool parseDouble(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Only values within [lowest, highest] are kept: arithmetic on them can then never
// overflow (a heading of 1.7e308 less one of -1.7e308 is infinite).
void setReal(std::optional<double>& target, std::string_view text, double lowest, double highest) {
  double value = 0;
  if (parseDouble(text, value) && value >= lowest && value <= highest) target = value;
}

// Goes through a double, so "4096.0" counts as 4096, while "4096.5" is dropped and target stays as
// it was. The bound is tested before the cast: a billion fits a 32-bit long, a larger double might
// not.
void setInteger(std::optional<long>& target, std::string_view text) {
  double value = 0;
  // Pixel counts beyond a billion are no picture's; whole numbers only.
  if (parseDouble(text, value) && value == std::floor(value) && std::fabs(value) <= 1e9) target = static_cast<long>(value);
}

// Stores one property given by its local name; unknown names are ignored.
void setProperty(PanoramaMetadata& m, std::string_view name, std::string_view value) {
  struct Integer {
    std::string_view name;
    std::optional<long> PanoramaMetadata::*field;
  };
  struct Real {
    std::string_view name;
    std::optional<double> PanoramaMetadata::*field;
    double lowest, highest;
  };
  static const Integer integers[] = {{"FullPanoWidthPixels", &PanoramaMetadata::fullWidth},
                                     {"FullPanoHeightPixels", &PanoramaMetadata::fullHeight},
                                     {"CroppedAreaImageWidthPixels", &PanoramaMetadata::croppedWidth},
                                     {"CroppedAreaImageHeightPixels", &PanoramaMetadata::croppedHeight},
                                     {"CroppedAreaLeftPixels", &PanoramaMetadata::croppedLeft},
                                     {"CroppedAreaTopPixels", &PanoramaMetadata::croppedTop}};
  static const Real reals[] = {{"PoseHeadingDegrees", &PanoramaMetadata::poseHeading, -kMostDegrees, kMostDegrees},
                               {"PosePitchDegrees", &PanoramaMetadata::posePitch, -kMostDegrees, kMostDegrees},
                               {"PoseRollDegrees", &PanoramaMetadata::poseRoll, -kMostDegrees, kMostDegrees},
                               {"InitialViewHeadingDegrees", &PanoramaMetadata::initialHeading, -kMostDegrees, kMostDegrees},
                               {"InitialViewPitchDegrees", &PanoramaMetadata::initialPitch, -kMostDegrees, kMostDegrees},
                               {"InitialHorizontalFOVDegrees", &PanoramaMetadata::initialFov, 0.0, kMostDegrees}};
  if (name == "ProjectionType") {
    std::string text(value);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    m.projectionType = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return;
  }
  for (const Integer& entry : integers)
    if (name == entry.name) return setInteger(m.*entry.field, value);
  for (const Real& entry : reals)
    if (name == entry.name) return setReal(m.*entry.field, value, entry.lowest, entry.highest);
}

// The local name of an expanded "namespace|local" name in the panorama namespace, or
// empty for any other name.
std::string_view panoramaName(const XML_Char* expanded) {
  const std::string_view name(expanded);
  // The last separator is the right one: an XML name cannot contain '|', a namespace could. The
  // returned view points into `expanded`, so it must be copied to outlive the callback.
  const size_t bar = name.rfind(kNamespaceSeparator);
  if (bar == std::string_view::npos || name.substr(0, bar) != kPanoramaNamespace) return {};
  return name.substr(bar + 1);
}

// The first reason stays even if expat delivers another callback after the stop. XML_FALSE makes
// the stop final, and XML_Parse then returns an error.
void fail(ParseState& state, const char* reason) {
  if (state.error.empty()) state.error = reason;
  XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  // Counted before the test, so level 64 passes and level 65 stops the parse.
  if (++state.depth > kDeepestXmpNesting) return fail(state, "XMP nested too deeply");
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
    const std::string_view local = panoramaName(a[0]);
    if (!local.empty()) setProperty(*state.out, local, a[1]);
  }
  const std::string_view local = panoramaName(name);
  if (!local.empty() && state.property.empty()) {
    state.property = local;
    state.propertyDepth = state.depth;
    state.text.clear();
  }
}

void XMLCALL endElement(void* data, const XML_Char*) {
  auto& state = *static_cast<ParseState*>(data);
  // The depth tells the property's own end tag from a child's, so that a child cannot close it
  // early.
  if (!state.property.empty() && state.depth == state.propertyDepth) {
    if (state.text.size() <= kLongestValue) setProperty(*state.out, state.property, state.text);
    state.property.clear();
  }
  --state.depth;
}

void XMLCALL characters(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  // Only the property element's own text, and no more of it than a value can be.
  if (state.property.empty() || state.depth != state.propertyDepth) return;
  // expat may deliver one text in several pieces. Text beyond 256 bytes is held at 257, which
  // marks it as too long: 200 bytes and then 100 would make 300, so the size becomes 257 and
  // endElement drops the value instead of storing a cut one.
  if (state.text.size() + static_cast<size_t>(length) <= kLongestValue + 1)
    state.text.append(text, static_cast<size_t>(length));
  else
    state.text.resize(kLongestValue + 1);
}

// expat calls this before it reads the declarations inside the document type, so the parse stops
// ahead of them.
void XMLCALL startDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  fail(*static_cast<ParseState*>(data), "XMP declares a document type");
}

void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
  fail(*static_cast<ParseState*>(data), "XMP declares an entity");
}

struct ParserHolder {
  XML_Parser parser;
  ~ParserHolder() {
    if (parser != nullptr) XML_ParserFree(parser);
  }
};

}  // namespace

bool readPanoramaXmp(std::string_view packet, PanoramaMetadata& out, std::string& error) {
  // Tested first, also because XML_Parse takes an int length: at most 1048576 bytes, the size
  // survives the cast below.
  if (packet.size() > kLargestXmpPacket) {
    error = "XMP of " + std::to_string(packet.size()) + " bytes is too large";
    return false;
  }
  ParserHolder holder{XML_ParserCreateNS(nullptr, kNamespaceSeparator)};
  if (holder.parser == nullptr) {
    error = "out of memory for the XMP parser";
    return false;
  }
  ParseState state;
  state.parser = holder.parser;
  state.out = &out;
  XML_SetUserData(holder.parser, &state);
  XML_SetElementHandler(holder.parser, startElement, endElement);
  XML_SetCharacterDataHandler(holder.parser, characters);
  XML_SetStartDoctypeDeclHandler(holder.parser, startDoctype);
  XML_SetEntityDeclHandler(holder.parser, entityDeclaration);
  XML_SetParamEntityParsing(holder.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // A packet may carry trailing padding and the xpacket processing instructions, which
  // expat takes as they are.
  const XML_Status status = XML_Parse(holder.parser, packet.data(), static_cast<int>(packet.size()), XML_TRUE);
  // Asked before the status: a stop from a callback also makes XML_Parse fail, and expat's own
  // message would only say that parsing was aborted.
  if (!state.error.empty()) {
    error = state.error;
    return false;
  }
  if (status != XML_STATUS_OK) {
    error = std::string("XMP is not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(holder.parser)) + ", line " +
            std::to_string(XML_GetCurrentLineNumber(holder.parser)) + ")";
    return false;
  }
  return true;
}

}  // namespace zevo
