// zvo tour check TOUR.json: what would go wrong when the tour is shown.
#include <string>
#include <vector>

#include "tools/zvo/cli.h"
#include "tools/zvo/tour_report.h"

namespace zvo {
namespace {

const char kUsage[] =
    "usage: zvo tour check TOUR.json\n"
    "Reads a tour file (JSON: \"default\" with \"firstScene\", and \"scenes\" with their\n"
    "\"panorama\", view and \"hotSpots\") and reports, one line each: pictures that are\n"
    "missing or cannot be read, links to scenes that do not exist, scenes that no link\n"
    "reaches from the first, and hot spots where the picture has no pixels. Exits 1 when\n"
    "it finds any. (zvo info TOUR.json lists the scenes and their links.)";

// The positional words are the action followed by the tour's path, and the result of checkTour is
// the exit status. The words are held by reference, so the Arguments object has to outlive their
// use.
int runTour(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  if (!arguments.parse(args)) return arguments.exitStatus();
  const std::vector<std::string>& words = arguments.positional();
  // The empty test must come first, because words[0] does not exist when no word was given.
  if (words.empty() || words[0] != "check") return arguments.usageError("tour needs the action 'check'");
  // The count includes the action itself: "check a.json" makes two.
  if (words.size() != 2) return arguments.usageError("tour check needs exactly one TOUR.json");
  return checkTour(words[1]);
}

}  // namespace

ZVO_VERB("tour", "check a tour file: missing pictures, broken links, unreachable scenes", runTour);

}  // namespace zvo
