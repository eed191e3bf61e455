// Pass timing (FX_PASS_TIMES, read when the library is loaded): every 30th
// process call prints the eight stage averages to standard error, also while
// the host times the call with its own elapsed-time query around it.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <regex>
#include <string>

#include "support/render_fixture.h"

namespace {

using ffglhost::HostFramebuffer;

// Standard error (file descriptor 2, so also the plugin's) goes to a
// temporary file while this lives; Take() answers what arrived since the
// last call.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    if (file_ && saved_ >= 0) dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
    if (file_) std::fclose(file_);
  }
  std::string Take() {
    std::fflush(stderr);
    std::string text;
    if (!file_) return text;
    std::fseek(file_, long(read_), SEEK_SET);
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    read_ += text.size();
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  size_t read_ = 0;
};

class PassTiming : public lumentest::RenderTest {
 protected:
  static void SetUpTestSuite() {
    // Before the library is loaded (each test's SetUp loads it).
#ifdef _WIN32
    _putenv_s("FX_PASS_TIMES", "1");
#else
    setenv("FX_PASS_TIMES", "1", 1);
#endif
    RenderTest::SetUpTestSuite();
  }
};

TEST_F(PassTiming, LineEveryThirtiethCallInsideTheHostsElapsedTimeQuery) {
  const std::regex line(
      R"(^passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) )"
      R"(state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3})\n$)");
  HostFramebuffer fb(96, 54);
  auto input = lumentest::MakeTexture(lumentest::PerformerBlock(96, 54, 36, 0, 60, 45));
  auto instance = Instantiate(96, 54);
  GLuint hostQuery = 0;
  glGenQueries(1, &hostQuery);
  StderrCapture capture;
  for (int call = 1; call <= 60; ++call) {
    SCOPED_TRACE("process call " + std::to_string(call));
    // The host's own timer, open around the whole call.
    glBeginQuery(GL_TIME_ELAPSED, hostQuery);
    EXPECT_TRUE(instance->Frame(input.get(), fb).ok());
    glEndQuery(GL_TIME_ELAPSED);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLuint64 hostNs = 0;
    glGetQueryObjectui64v(hostQuery, GL_QUERY_RESULT, &hostNs);

    const std::string printed = capture.Take();
    if (call % 30 != 0) {
      EXPECT_EQ(printed, "");
      continue;
    }
    std::smatch stages;
    ASSERT_TRUE(std::regex_match(printed, stages, line)) << printed;
    // The frame does its work in "stab", "fields" and "main"; the empty
    // stages and "blit" (direct route) measure next to nothing.
    double sum = 0.0;
    for (int i = 1; i <= 8; ++i) sum += std::stod(stages[size_t(i)]);
    EXPECT_GT(sum, 0.0);
    for (int empty : {3, 4, 5, 7, 8}) {
      EXPECT_LT(std::stod(stages[size_t(empty)]), 0.05 * sum) << printed;
    }
  }
  glDeleteQueries(1, &hostQuery);
}

}  // namespace
