#include "picture/demo_scene.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry.h"

namespace zevo {

namespace {

constexpr double kDegree = kPiD / 180.0;

constexpr double kEyeHeight = 1.6;       // above the ground
constexpr double kPillarDistance = 6.0;  // from the viewpoint
constexpr double kPillarRadius = 0.4;
constexpr double kPillarTop = 1.0;  // above the eye
// Box width over box height. Strokes are measured in letter heights, so u has to be multiplied by
// this before it is compared with them.
constexpr double kLetterAspect = 0.7;
// In letter heights: half the width of a stroke and of its dark outline.
constexpr double kStroke = 0.07;
constexpr double kOutline = 0.10;

struct Segment {
  double x0, y0, x1, y1;
};
struct Glyph {
  char letter;
  std::vector<Segment> segments;
};

// Strokes in letter heights around the box centre (x across, y up), kept inside the box.
const std::vector<Glyph>& glyphs() {
  // The outermost centre lines leave room for the stroke: 0.26 + 0.07 = 0.33 stays within half the
  // box width, 0.35, and 0.42 + 0.07 = 0.49 within half its height, 0.5.
  constexpr double l = -0.26, r = 0.26, b = -0.42, t = 0.42;
  static const std::vector<Glyph> all = {
      {'N', {{l, b, l, t}, {l, t, r, b}, {r, b, r, t}}},
      {'E', {{l, b, l, t}, {l, t, r, t}, {l, 0.0, 0.16, 0.0}, {l, b, r, b}}},
      {'S', {{r, t - 0.12, r - 0.1, t}, {r - 0.1, t, l + 0.1, t}, {l + 0.1, t, l, t - 0.1}, {l, t - 0.1, l, 0.1},
             {l, 0.1, l + 0.1, 0.0}, {l + 0.1, 0.0, r - 0.1, 0.0}, {r - 0.1, 0.0, r, -0.1}, {r, -0.1, r, b + 0.1},
             {r, b + 0.1, r - 0.1, b}, {r - 0.1, b, l + 0.1, b}, {l + 0.1, b, l, b + 0.12}}},
      {'W', {{l, t, -0.13, b}, {-0.13, b, 0.0, 0.18}, {0.0, 0.18, 0.13, b}, {0.13, b, r, t}}},
  };
  return all;
}

const Glyph* glyphFor(char letter) {
  for (const Glyph& g : glyphs())
    if (g.letter == letter) return &g;
  return nullptr;
}

// Drops the point onto the segment's line and holds the foot between the two ends, which gives
// strokes round caps and closes the corners where segments meet. A segment of no length counts as
// its start point.
double segmentDistance(const Segment& s, double x, double y) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double length2 = dx * dx + dy * dy;
  double k = length2 > 0.0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / length2 : 0.0;
  k = std::clamp(k, 0.0, 1.0);
  const double ex = x - (s.x0 + k * dx), ey = y - (s.y0 + k * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Distance in letter heights from a box point to the nearest centre line; u = 0.5 becomes 0.35 on
// the way. A letter without a glyph gives 1e9, which passes neither the stroke nor the outline
// test.
double strokeDistance(char letter, double u, double v) {
  const Glyph* glyph = glyphFor(letter);
  if (glyph == nullptr) return 1e9;
  double best = 1e9;
  for (const Segment& s : glyph->segments) best = std::min(best, segmentDistance(s, u * kLetterAspect, v));
  return best;
}

// The tangent frame of a letter's box: centre direction c, right r, up w.
struct LetterFrame {
  Direction c, r, w;
  double halfHeight;  // tangent-plane units of half the box height
};

// The index counts quarter turns eastwards from north. r stays horizontal and w follows from the
// cross product, so all three are unit vectors at right angles. A box 18 degrees high gives
// halfHeight = tan 9 degrees, about 0.158.
LetterFrame letterFrame(int index) {
  const double azimuth = index * 90.0 * kDegree;
  const double elevation = kDemoLetterElevation * kDegree;
  LetterFrame f;
  f.c = {std::cos(elevation) * std::sin(azimuth), std::sin(elevation), std::cos(elevation) * std::cos(azimuth)};
  f.r = {std::cos(azimuth), 0.0, -std::sin(azimuth)};
  // w = c x r
  f.w = {f.c.y * f.r.z - f.c.z * f.r.y, f.c.z * f.r.x - f.c.x * f.r.z, f.c.x * f.r.y - f.c.y * f.r.x};
  f.halfHeight = std::tan(kDemoLetterHeight * 0.5 * kDegree);
  return f;
}

double dotD(const Direction& a, const Direction& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Colour mix(Colour a, Colour b, double t) {
  const float k = static_cast<float>(std::clamp(t, 0.0, 1.0));
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k};
}

Colour scaled(Colour c, double k) {
  const float f = static_cast<float>(k);
  return {c.r * f, c.g * f, c.b * f};
}

// Shares its azimuth of 45 degrees with the first pillar, so that pillar shows the viewer its
// shaded side and the one opposite, at 225 degrees, its fully lit side.
const Direction& sunDirection() {
  static const Direction sun = [] {
    const double azimuth = 45.0 * kDegree, elevation = 40.0 * kDegree;
    return Direction{std::cos(elevation) * std::sin(azimuth), std::sin(elevation), std::cos(elevation) * std::cos(azimuth)};
  }();
  return sun;
}

Colour skyColour(const Direction& d) {
  const double elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
  // The square root makes the blue deepen quickly near the horizon: at 22.5 degrees, a quarter of
  // the way up, the mix is already half done.
  Colour sky = mix({200, 222, 245}, {30, 80, 180}, std::sqrt(std::max(0.0, elevation / (kPiD / 2))));
  // Comparing cosines first spares the acos for directions more than 10 degrees from the sun.
  static const double glowCosine = std::cos(10.0 * kDegree);
  const double sunCosine = dotD(d, sunDirection());
  if (sunCosine < glowCosine) return sky;
  const double toSun = std::acos(std::clamp(sunCosine, -1.0, 1.0)) / kDegree;
  if (toSun < 3.0) return {255, 250, 215};
  // The glow weighs 0.8 at the disc's edge, 3 degrees out, and falls evenly to 0 at 10 degrees; at
  // 6.5 degrees it is 0.4.
  if (toSun < 10.0) sky = mix(sky, {255, 240, 190}, (10.0 - toSun) / 7.0 * 0.8);
  return sky;
}

// Needs d.y below zero; the caller sends level and rising directions to skyColour, so the division
// never meets a zero.
Colour groundColour(const Direction& d) {
  const double t = -kEyeHeight / d.y;
  const double px = d.x * t, pz = d.z * t;
  const double distance = std::sqrt(px * px + pz * pz);
  Colour ground{150, 135, 105};
  // Distance to the nearest whole coordinate, which puts a grid line at every unit.
  const double fx = std::fabs(px - std::round(px)), fz = std::fabs(pz - std::round(pz));
  // Lines have full strength up to a distance of 12 and are gone at 28, before they get too thin
  // for the pixels.
  const double fade = std::clamp((28.0 - distance) / 16.0, 0.0, 1.0);
  if ((std::fabs(px) < 0.06 || std::fabs(pz) < 0.06) && distance < 40.0) {
    ground = mix(ground, {240, 240, 235}, fade);  // the north-south and east-west lines
  } else if (std::min(fx, fz) < 0.03) {
    ground = mix(ground, {85, 75, 55}, fade);
  }
  // Haze towards the horizon.
  return mix(ground, {200, 215, 230}, std::clamp((distance - 20.0) / 200.0, 0.0, 0.85));
}

// Writes out only on a hit, so the caller may go on using its colour after false.
bool pillarColour(const Direction& d, Colour& out) {
  static const Colour colours[4] = {{255, 140, 0}, {140, 60, 220}, {0, 160, 200}, {230, 60, 120}};
  const double horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  // Pillars reach from the ground to kPillarTop over the eye, at least
  // kPillarDistance - kPillarRadius away.
  const double closest = kPillarDistance - kPillarRadius;
  // Rejects most directions before the loop: only slopes from -1.6 / 5.6 to 1.0 / 5.6 can meet a
  // pillar. The first test also keeps vertical directions away from the divisions by horizontal.
  if (horizontal < 1e-9 || d.y > horizontal * kPillarTop / closest || d.y < -horizontal * kEyeHeight / closest) return false;
  const double hx = d.x / horizontal, hz = d.z / horizontal;
  double nearest = 1e30;
  bool hit = false;
  for (int i = 0; i < 4; ++i) {
    const double azimuth = (45.0 + 90.0 * i) * kDegree;
    const double cx = kPillarDistance * std::sin(azimuth), cz = kPillarDistance * std::cos(azimuth);
    // Horizontal ray (hx, hz) * s against the circle around (cx, cz).
    const double along = hx * cx + hz * cz;
    // The pillar lies behind the viewer; without this the line extended backwards would hit it
    // too.
    if (along <= 0.0) continue;
    // Squared distance by which the ray passes the pillar's axis.
    const double miss2 = cx * cx + cz * cz - along * along;
    if (miss2 > kPillarRadius * kPillarRadius) continue;
    // The nearer of the two crossings. A ray aimed straight at the axis has along = 6 and miss2 =
    // 0, so s = 5.6.
    const double s = along - std::sqrt(kPillarRadius * kPillarRadius - miss2);
    // s is measured along the ground; dividing by horizontal turns it into a length along d, and
    // d.y then gives the height relative to the eye.
    const double height = s / horizontal * d.y;
    if (height < -kEyeHeight || height > kPillarTop || s >= nearest) continue;
    nearest = s;
    hit = true;
    const double nx = (hx * s - cx) / kPillarRadius, nz = (hz * s - cz) / kPillarRadius;
    const Direction& sun = sunDirection();
    const double sunHorizontal = std::sqrt(sun.x * sun.x + sun.z * sun.z);
    // Only the horizontal part of the sunlight counts, scaled to unit length, so light runs from 0
    // to 1 and the colour's factor from 0.55 to 1.
    const double light = std::max(0.0, (nx * sun.x + nz * sun.z) / sunHorizontal);
    out = scaled(colours[i], 0.55 + 0.45 * light);
  }
  return hit;
}

// Takes an index from 0 to 3 and does not check it. The frames are built once, on the first call.
const LetterFrame& cachedFrame(int index) {
  static const LetterFrame frames[4] = {letterFrame(0), letterFrame(1), letterFrame(2), letterFrame(3)};
  return frames[index];
}

bool letterColour(const Direction& d, Colour& out) {
  // The boxes and outlines lie between about 2 and 22 degrees above the horizon.
  if (d.y < 0.0 || d.y > 0.4) return false;
  for (int i = 0; i < 4; ++i) {
    const LetterFrame& f = cachedFrame(i);
    const double t = dotD(d, f.c);
    // Skips boxes whose centre is more than 60 degrees away. It also keeps t positive for the
    // divisions below, which would otherwise mirror the letter onto the opposite side.
    if (t < 0.5) continue;
    // Dividing by t carries the direction onto the tangent plane; dividing by the box size then
    // makes the box run from -0.5 to 0.5.
    const double u = dotD(d, f.r) / t / (2.0 * f.halfHeight * kLetterAspect);
    const double v = dotD(d, f.w) / t / (2.0 * f.halfHeight);
    if (std::fabs(u) > 0.5 || std::fabs(v) > 0.5) continue;
    const double distance = strokeDistance(kDemoLetters[i], u, v);
    if (distance <= kStroke) {
      out = demoLetterColour(kDemoLetters[i]);
      return true;
    }
    if (distance <= kOutline) {
      out = {20, 20, 20};
      return true;
    }
  }
  return false;
}

}  // namespace

Colour demoLetterColour(char letter) {
  switch (letter) {
    case 'N': return {225, 30, 30};
    case 'E': return {250, 205, 0};
    case 'S': return {230, 40, 230};
    case 'W': return {0, 175, 70};
    default: return {0, 0, 0};
  }
}

Direction demoLetterDirection(char letter, double u, double v) {
  int index = 0;
  while (index < 4 && kDemoLetters[index] != letter) ++index;
  // The remainder keeps the index in range: a letter not in kDemoLetters gets the frame of 'N'.
  const LetterFrame& f = cachedFrame(index % 4);
  const double a = u * 2.0 * f.halfHeight * kLetterAspect, b = v * 2.0 * f.halfHeight;
  Direction d{f.c.x + a * f.r.x + b * f.w.x, f.c.y + a * f.r.y + b * f.w.y, f.c.z + a * f.r.z + b * f.w.z};
  const double length = std::sqrt(dotD(d, d));
  return {d.x / length, d.y / length, d.z / length};
}

bool demoLetterStroke(char letter, double u, double v) { return strokeDistance(letter, u, v) <= kStroke; }

// Pillars must come before sky and ground because they stand across the horizon and cover parts of
// both.
Colour demoDirectionColour(const Direction& direction) {
  const double length = std::sqrt(dotD(direction, direction));
  const Direction d{direction.x / length, direction.y / length, direction.z / length};
  Colour c;
  if (letterColour(d, c)) return c;
  if (pillarColour(d, c)) return c;
  if (d.y >= 0.0) return skyColour(d);
  return groundColour(d);
}

FisheyeImage makeDemoPicture(LensKind kind, int32_t width) {
  FisheyeImage picture = makeFisheyeImage(kind, width, fullCircleScale(width));
  fillFromDirections(picture, 2, [](const Direction& d) { return demoDirectionColour(d); });
  if (kind == LensKind::Hemisphere) {
    // Behind the lens the viewer shows the picture's corner: keep it a quiet grey.
    clearOutsideCircle(picture, picture.lensScale + 2.0, {40, 40, 40});
  }
  return picture;
}

// Names must match exactly, case included; anything else gives no value.
std::optional<LensKind> demoKindFromName(const std::string& name) {
  if (name == "two") return LensKind::TwoHemispheres;
  if (name == "one") return LensKind::Hemisphere;
  if (name == "mirrored") return LensKind::MirroredHemisphere;
  return std::nullopt;
}

}  // namespace zevo
