// GoogleTest glue for the host library: assertion helpers for the GL state
// and error checks, and a fixture with a headless GL context.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/FfglHost.h"

namespace lumentest {

// Success when the context state is back to what `check` recorded (and
// default otherwise); the failure message lists every violation.
::testing::AssertionResult StateClean(const ffglhost::GLStateCheck& check,
                                      const std::string& after = "");

// Success when the watch saw no GL error.
::testing::AssertionResult NoGLErrors(ffglhost::GLErrorWatch& watch,
                                      const std::string& during = "");

// Records the state on construction and adds a test failure (at the line of
// the declaration) when the state is not clean on destruction. Put one in a
// scope around each plugin call that touches GL:
//   { lumentest::ScopedStateCheck check("process"); plugin->ProcessOpenGL(...); }
class ScopedStateCheck {
 public:
  explicit ScopedStateCheck(std::string what, const char* file = __builtin_FILE(),
                            int line = __builtin_LINE());
  ~ScopedStateCheck();
  ScopedStateCheck(const ScopedStateCheck&) = delete;
  ScopedStateCheck& operator=(const ScopedStateCheck&) = delete;

 private:
  ffglhost::GLStateCheck check_;
  std::string what_;
  const char* file_;
  int line_;
};

// Fixture: a fresh headless 4.1+ core context per test, current on the test
// thread. SetUp fails the test when no context can be made.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<ffglhost::HeadlessGL> gl_;
};

}  // namespace lumentest
