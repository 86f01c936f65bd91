/*
 * Holds the list of verbs and gives them shared parsing and error lines. Static VerbRegistration
 * objects fill the list during start-up, and it is read through registeredVerbs(). A verb declares
 * its options on an Arguments object, then calls parse(), then reads values and positionals; an
 * option that is not yet declared when parse() runs is refused. Errors go to standard error and
 * come back as an exit status for the verb to return.
 */
#include "tools/zvo/cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zvo {

namespace {
// The list is a local static, built at the first call, so a registration in another file can add
// to it whatever order the files' static objects are constructed in.
std::vector<Verb>& verbs() {
  static std::vector<Verb> all;
  return all;
}
}  // namespace

// Verb stores the two pointers, not the text, so name and summary must live as long as the list,
// as string literals do.
VerbRegistration::VerbRegistration(const char* name, const char* summary, VerbFunction run) {
  verbs().push_back({name, summary, run});
}

const std::vector<Verb>& registeredVerbs() { return verbs(); }

Arguments& Arguments::option(const std::string& name) {
  declared_[name] = true;
  return *this;
}

Arguments& Arguments::flag(const std::string& name) {
  declared_[name] = false;
  return *this;
}

bool Arguments::parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n", usage_.c_str());
      exitStatus_ = kExitOk;
      return false;
    }
    // A lone "-" is too short to be an option and counts as positional; after "--" everything is
    // positional, even words with a leading dash.
    if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
      if (arg == "--") {
        positional_.insert(positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        break;
      }
      positional_.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only names with two dashes are split at '='. "--size=3" gives "--size" and "3", while "-o=x"
    // is looked up whole.
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    const auto found = declared_.find(name);
    if (found == declared_.end()) {
      exitStatus_ = usageError("unknown option " + name);
      return false;
    }
    if (!found->second) {
      if (inlineValue) {
        exitStatus_ = usageError("option " + name + " takes no value");
        return false;
      }
      values_[name] = "";
      continue;
    }
    if (inlineValue) {
      values_[name] = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it looks like, so a value may start with a minus, as in
      // "--view -10,0,0,1".
      values_[name] = args[++i];
    } else {
      exitStatus_ = usageError("option " + name + " needs a value");
      return false;
    }
  }
  return true;
}

bool Arguments::has(const std::string& name) const { return values_.count(name) != 0; }

std::optional<std::string> Arguments::value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::string Arguments::valueOr(const std::string& name, const std::string& fallback) const {
  return value(name).value_or(fallback);
}

int Arguments::usageError(const std::string& message) const {
  std::fprintf(stderr, "zvo: %s\n%s\n", message.c_str(), usage_.c_str());
  return kExitUsage;
}

int reportFailure(const std::string& file, zevo::HResult code) {
  std::fprintf(stderr, "%s: %s (%s)\n", file.c_str(), zevo::resultMessage(code).c_str(),
               zevo::resultHex(code).c_str());
  return kExitFailure;
}

int reportFailure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
  return kExitFailure;
}

bool parseNumbers(const std::string& text, size_t count, std::vector<double>& out) {
  out.clear();
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ',')) {
    char* end = nullptr;
    const double value = std::strtod(part.c_str(), &end);
    // strtod accepts "inf" and "nan", hence the isfinite test; the end pointer catches trailing
    // text such as "3x".
    if (part.empty() || end == nullptr || *end != '\0' || !std::isfinite(value)) return false;
    out.push_back(value);
  }
  // getline yields no empty part after a final comma: "1,2," gives two numbers, so the comma is
  // checked separately.
  return out.size() == count && (text.empty() || text.back() != ',');
}

}  // namespace zvo
