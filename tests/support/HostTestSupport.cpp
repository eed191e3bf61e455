/*
 * Turns the host library's GL state and error checks into GoogleTest results, and provides a
 * fixture that gives each test a headless GL context. StateClean and NoGLErrors build failure
 * messages from the problem lists, and ScopedStateCheck records the state at construction and
 * reports through StateClean when it leaves scope.
 */
#include "support/HostTestSupport.h"

#include <utility>

namespace lumentest {

::testing::AssertionResult StateClean(const ffglhost::GLStateCheck& check,
                                      const std::string& after) {
  const std::vector<std::string> problems = check.Verify();
  if (problems.empty()) return ::testing::AssertionSuccess();
  // The label is added only when non-empty, giving for example "GL state not restored after
  // process:" followed by the joined problems, one per line.
  return ::testing::AssertionFailure()
         << "GL state not restored" << (after.empty() ? "" : " after " + after) << ":\n"
         << ffglhost::JoinLines(problems);
}

::testing::AssertionResult NoGLErrors(ffglhost::GLErrorWatch& watch, const std::string& during) {
  const std::vector<std::string> errors = watch.Errors();
  if (errors.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "GL errors raised" << (during.empty() ? "" : " during " + during) << ":\n"
         << ffglhost::JoinLines(errors);
}

ScopedStateCheck::ScopedStateCheck(std::string what, const char* file, int line)
    : what_(std::move(what)), file_(file), line_(line) {}

ScopedStateCheck::~ScopedStateCheck() {
  const ::testing::AssertionResult result = StateClean(check_, what_);
  // A destructor cannot stop the test, so the failure is non-fatal and points at the line where
  // the check was declared.
  if (!result) ADD_FAILURE_AT(file_, line_) << result.message();
}

void GLTest::SetUp() {
  std::string error;
  gl_ = ffglhost::HeadlessGL::Create({}, &error);
  // On failure ASSERT_TRUE leaves SetUp with a fatal failure, so GoogleTest does not run the test
  // body.
  ASSERT_TRUE(gl_) << "no headless GL context: " << error;
}

void GLTest::TearDown() { gl_.reset(); }

}  // namespace lumentest
