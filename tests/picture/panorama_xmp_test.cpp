// The photo-sphere properties read from XMP packets as cameras and stitchers write
// them, and hostile packets refused with a reason.
#include <gtest/gtest.h>

#include <string>

#include "picture/panorama_xmp.h"

namespace zevo {
namespace {

// Wraps a description in the packet markers and RDF elements found around real XMP. The three
// escaped bytes are the UTF-8 byte order mark. The description is inserted as it stands, so it
// must be well-formed by itself for the packet to parse.
std::string packet(const std::string& description) {
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         description + "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// Declares the GPano prefix. It has to stand inside the start tag of the element that uses the
// prefix, since XML properties are told apart by namespace and not by prefix.
constexpr const char* kGPano = "xmlns:GPano='http://ns.google.com/photos/1.0/panorama/'";

TEST(PanoramaXmp, ReadsPropertiesWrittenAsAttributes) {
  // The values cover a leading minus, a leading plus and fractions. 350.5 and 15.25 have exact
  // binary forms, so comparing them for equality below is sound.
  const std::string xmp = packet(std::string("<rdf:Description rdf:about='' ") + kGPano +
                                 " GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='8000'"
                                 " GPano:FullPanoHeightPixels='4000' GPano:CroppedAreaImageWidthPixels='8000'"
                                 " GPano:CroppedAreaImageHeightPixels='2000' GPano:CroppedAreaLeftPixels='0'"
                                 " GPano:CroppedAreaTopPixels='1000' GPano:PoseHeadingDegrees='350.5'"
                                 " GPano:PosePitchDegrees='-2' GPano:PoseRollDegrees='+10'"
                                 " GPano:InitialViewHeadingDegrees='90' GPano:InitialViewPitchDegrees='15.25'"
                                 " GPano:InitialHorizontalFOVDegrees='75'/>");
  PanoramaMetadata m;
  std::string error;
  ASSERT_TRUE(readPanoramaXmp(xmp, m, error)) << error;
  EXPECT_TRUE(m.isEquirectangular());
  EXPECT_EQ(m.fullWidth, 8000);
  EXPECT_EQ(m.fullHeight, 4000);
  EXPECT_EQ(m.croppedWidth, 8000);
  EXPECT_EQ(m.croppedHeight, 2000);
  EXPECT_EQ(m.croppedLeft, 0);
  EXPECT_EQ(m.croppedTop, 1000);
  EXPECT_EQ(m.poseHeading, 350.5);
  EXPECT_EQ(m.posePitch, -2.0);
  EXPECT_EQ(m.poseRoll, 10.0);
  EXPECT_EQ(m.initialHeading, 90.0);
  EXPECT_EQ(m.initialPitch, 15.25);
  EXPECT_EQ(m.initialFov, 75.0);
}

TEST(PanoramaXmp, ReadsPropertiesWrittenAsElementsUnderAnyPrefix) {
  // Here the prefix is p, bound to the same namespace. Spaces and line breaks around a value must
  // be trimmed, and a negative crop offset is accepted as written.
  const std::string xmp = packet(
      "<rdf:Description rdf:about='' xmlns:p='http://ns.google.com/photos/1.0/panorama/'>"
      "<p:ProjectionType>\n  equirectangular \n</p:ProjectionType>"
      "<p:CroppedAreaTopPixels>-250</p:CroppedAreaTopPixels>"
      "<p:InitialViewHeadingDegrees> 180.0 </p:InitialViewHeadingDegrees>"
      "</rdf:Description>");
  PanoramaMetadata m;
  std::string error;
  ASSERT_TRUE(readPanoramaXmp(xmp, m, error)) << error;
  EXPECT_TRUE(m.isEquirectangular());
  EXPECT_EQ(m.croppedTop, -250);
  EXPECT_EQ(m.initialHeading, 180.0);
}

TEST(PanoramaXmp, IgnoresOtherNamespacesAndMalformedValues) {
  // Each value is malformed in its own way: a fraction or a huge exponent for a pixel count, not a
  // number, text after the digits, infinity, and hexadecimal. The foreign ProjectionType has the
  // right local name in the wrong namespace.
  const std::string xmp = packet(
      std::string("<rdf:Description rdf:about='' ") + kGPano +
      " xmlns:other='http://example.org/other/' other:ProjectionType='equirectangular'"
      " GPano:FullPanoWidthPixels='12.5' GPano:FullPanoHeightPixels='1e300' GPano:PoseRollDegrees='nan'"
      " GPano:PosePitchDegrees='5 degrees' GPano:InitialViewPitchDegrees='inf'"
      " GPano:CroppedAreaLeftPixels='0x10'/>");
  PanoramaMetadata m;
  std::string error;
  // Malformed values do not fail the packet: the call still returns true and leaves out just those
  // properties.
  ASSERT_TRUE(readPanoramaXmp(xmp, m, error)) << error;
  EXPECT_EQ(m.projectionType, "");
  EXPECT_FALSE(m.fullWidth);
  EXPECT_FALSE(m.fullHeight);
  EXPECT_FALSE(m.poseRoll);
  EXPECT_FALSE(m.posePitch);
  EXPECT_FALSE(m.initialPitch);
  EXPECT_FALSE(m.croppedLeft);
}

// Angles beyond a full turn are dropped as malformed, so that no arithmetic on them
// overflows; a full turn itself is kept, and so is an angle of view of 0.
TEST(PanoramaXmp, AnglesBeyondAFullTurnAreDropped) {
  // The limit is inclusive and applies to both signs: -360 and 359.9 are kept, while -360.5 and
  // 400 are dropped. An angle of view must also not be negative, so -1 is dropped.
  const std::string xmp = packet(
      std::string("<rdf:Description rdf:about='' ") + kGPano +
      " GPano:InitialViewHeadingDegrees='1.7e308' GPano:PoseHeadingDegrees='-360' GPano:PosePitchDegrees='-360.5'"
      " GPano:PoseRollDegrees='400' GPano:InitialViewPitchDegrees='359.9' GPano:InitialHorizontalFOVDegrees='-1'/>");
  PanoramaMetadata m;
  std::string error;
  ASSERT_TRUE(readPanoramaXmp(xmp, m, error)) << error;
  EXPECT_FALSE(m.initialHeading);
  EXPECT_EQ(m.poseHeading, -360.0);
  EXPECT_FALSE(m.posePitch);
  EXPECT_FALSE(m.poseRoll);
  EXPECT_EQ(m.initialPitch, 359.9);
  EXPECT_FALSE(m.initialFov);
  PanoramaMetadata zero;
  ASSERT_TRUE(readPanoramaXmp(packet(std::string("<rdf:Description rdf:about='' ") + kGPano +
                                     " GPano:InitialHorizontalFOVDegrees='0'/>"),
                              zero, error));
  EXPECT_EQ(zero.initialFov, 0.0);
}

TEST(PanoramaXmp, NoPanoramaPropertiesLeavesEverythingEmpty) {
  PanoramaMetadata m;
  std::string error;
  // Finding no panorama properties is not an error, so the call returns true and reports nothing
  // found.
  ASSERT_TRUE(readPanoramaXmp(packet("<rdf:Description rdf:about=''/>"), m, error)) << error;
  EXPECT_FALSE(m.isEquirectangular());
  EXPECT_FALSE(m.fullWidth);
}

struct HostileCase {
  const char* name;
  std::string xmp;
  // A part of the message that must appear in the error, not the whole text.
  const char* reason;
};

// Every element is closed again, so nested(2) gives <a><a></a></a>. The text is well-formed at any
// depth and can be refused for its depth alone.
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(PanoramaXmp, RefusesHostilePacketsWithAReason) {
  // The first and fourth cases take their size from the reader's own limits, and the wrapper from
  // packet() carries them past: it adds two enclosing elements and some text of its own. The
  // document type cases do without packet(), because a DOCTYPE has to come before the root
  // element.
  const HostileCase cases[] = {
      {"deep nesting", packet(nested(kDeepestXmpNesting)), "nested too deeply"},
      {"entity expansion",
       "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
       "<x>&b;&b;&b;&b;</x>",
       "document type"},
      {"external entity", "<?xml version='1.0'?><!DOCTYPE x SYSTEM 'file:///etc/passwd'><x/>", "document type"},
      {"megabytes of text", packet(std::string(kLargestXmpPacket, ' ')), "too large"},
      {"not XML", "GPano:ProjectionType=equirectangular", "not well-formed"},
      {"unclosed element", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF>", "not well-formed"},
  };
  for (const HostileCase& c : cases) {
    PanoramaMetadata m;
    std::string error;
    EXPECT_FALSE(readPanoramaXmp(c.xmp, m, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PanoramaXmp, LongTextInAPropertyIsNotKept) {
  // The last "e" of the run and the text after it spell "equirectangular", so a reader that kept
  // just the tail of a long value would find a valid projection. The property must be dropped as a
  // whole while the packet itself is accepted.
  const std::string xmp = packet(std::string("<rdf:Description ") + kGPano + "><GPano:ProjectionType>" +
                                 std::string(100000, 'e') + "quirectangular</GPano:ProjectionType></rdf:Description>");
  PanoramaMetadata m;
  std::string error;
  ASSERT_TRUE(readPanoramaXmp(xmp, m, error)) << error;
  EXPECT_EQ(m.projectionType, "");
}

}  // namespace
}  // namespace zevo
