// A verb of zvo run in-process as the tool runs it, with what it prints captured: the
// one way the tests of the tool, its verbs and the hostile-file tables call it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zvo/cli.h"

namespace zevo::testing {

struct VerbRun {
  int status = -1;
  std::string out, err;
};

inline VerbRun runVerb(const std::string& verb, const std::vector<std::string>& args) {
  for (const zvo::Verb& v : zvo::registeredVerbs()) {
    if (verb != v.name) continue;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    VerbRun r;
    r.status = v.run(args);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
  }
  ADD_FAILURE() << "no verb " << verb;
  return {};
}

}  // namespace zevo::testing
