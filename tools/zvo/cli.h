// The shared frame of the zvo command: a registry of verbs (each verb lives in its own
// verb_*.cpp and registers itself), a small argument parser, and the one-line error
// reports that every verb prints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result_codes.h"

namespace zvo {

// Exit statuses of every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using VerbFunction = int (*)(const std::vector<std::string>& args);

struct Verb {
  const char* name;
  const char* summary;
  VerbFunction run;
};

// Registers a verb at start-up; use ZVO_VERB in the verb's file.
struct VerbRegistration {
  VerbRegistration(const char* name, const char* summary, VerbFunction run);
};
const std::vector<Verb>& registeredVerbs();

#define ZVO_VERB(name, summary, function) \
  static const ::zvo::VerbRegistration zvoVerbRegistration_##function(name, summary, function)

// Parses "--name value", "--name=value", "-o value", flags and positional arguments.
// Options are declared first; anything undeclared is a usage error.
class Arguments {
 public:
  // `usage` is printed for --help and after a usage error.
  explicit Arguments(std::string usage) : usage_(std::move(usage)) {}
  Arguments& option(const std::string& name);  // takes a value, e.g. "--size" or "-o"
  Arguments& flag(const std::string& name);    // no value, e.g. "--json"

  // False after a usage error (already reported) or --help (already printed); the
  // verb then returns exitStatus().
  bool parse(const std::vector<std::string>& args);
  int exitStatus() const { return exitStatus_; }

  bool has(const std::string& name) const;
  std::optional<std::string> value(const std::string& name) const;
  std::string valueOr(const std::string& name, const std::string& fallback) const;
  const std::vector<std::string>& positional() const { return positional_; }

  // Prints "zvo: <message>" and the usage; returns kExitUsage.
  int usageError(const std::string& message) const;
  const std::string& usage() const { return usage_; }

 private:
  std::string usage_;
  std::map<std::string, bool> declared_;  // name -> takes a value
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  int exitStatus_ = kExitOk;
};

// "<file>: <reason> (0x80000081)" on standard error; returns kExitFailure.
int reportFailure(const std::string& file, zevo::HResult code);
// "<file>: <reason>" on standard error; returns kExitFailure.
int reportFailure(const std::string& file, const std::string& reason);

// Parses "a,b,c" into exactly `count` finite numbers; false when malformed.
bool parseNumbers(const std::string& text, size_t count, std::vector<double>& out);

}  // namespace zvo
