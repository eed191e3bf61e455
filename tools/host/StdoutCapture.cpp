/*
 * Redirects file descriptor 1 into a pipe while the object is active, with a reader thread
 * appending everything that arrives to text_. Stop flushes, puts the saved descriptor back, which
 * closes the pipe's last write end so the reader sees end of file, and joins the reader before
 * handing out text_. If creating the pipe or duplicating fails, the object stays inactive and
 * output keeps going to the real stdout.
 */
#include "host/StdoutCapture.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define FFGLHOST_DUP _dup
#define FFGLHOST_DUP2 _dup2
#define FFGLHOST_CLOSE _close
#define FFGLHOST_READ(fd, buffer, size) _read(fd, buffer, static_cast<unsigned>(size))
#else
#include <unistd.h>
#define FFGLHOST_DUP dup
#define FFGLHOST_DUP2 dup2
#define FFGLHOST_CLOSE close
#define FFGLHOST_READ(fd, buffer, size) read(fd, buffer, size)
#endif

namespace ffglhost {

namespace {

bool MakePipe(int fds[2]) {
#ifdef _WIN32
  // Binary mode keeps captured bytes free of newline translation.
  return _pipe(fds, 1 << 16, _O_BINARY) == 0;
#else
  return pipe(fds) == 0;
#endif
}

// Flushes both the C++ and C buffers, so earlier output reaches the real stdout and captured
// output is not left buffered when fd 1 is restored.
void FlushStdout() {
  std::cout.flush();
  std::fflush(stdout);
}

}  // namespace

StdoutCapture::StdoutCapture() {
  FlushStdout();
  const int out = 1;
  int fds[2];
  if (!MakePipe(fds)) return;
  savedFd_ = FFGLHOST_DUP(out);
  if (savedFd_ < 0 || FFGLHOST_DUP2(fds[1], out) < 0) {
    FFGLHOST_CLOSE(fds[0]);
    FFGLHOST_CLOSE(fds[1]);
    if (savedFd_ >= 0) FFGLHOST_CLOSE(savedFd_);
    savedFd_ = -1;
    return;
  }
  // fd 1 is now the only write end: restoring it later closes the pipe and
  // ends the reader.
  FFGLHOST_CLOSE(fds[1]);
  readFd_ = fds[0];
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const auto n = FFGLHOST_READ(readFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      text_.append(buffer, static_cast<size_t>(n));
    }
  });
  active_ = true;
}

StdoutCapture::~StdoutCapture() { Stop(); }

const std::string& StdoutCapture::Stop() {
  if (!active_) return text_;
  active_ = false;
  FlushStdout();
  FFGLHOST_DUP2(savedFd_, 1);
  FFGLHOST_CLOSE(savedFd_);
  savedFd_ = -1;
  // text_ is unlocked, so it is only safe to return after the reader has ended.
  if (reader_.joinable()) reader_.join();
  FFGLHOST_CLOSE(readFd_);
  readFd_ = -1;
  return text_;
}

}  // namespace ffglhost
