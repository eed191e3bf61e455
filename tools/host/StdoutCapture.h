// StdoutCapture: collects what is written to the process's standard output
// (file descriptor 1, so also output of a loaded plugin library) while it is
// active. A reader thread drains the pipe, so long output cannot block.
#pragma once

#include <string>
#include <thread>

namespace ffglhost {

class StdoutCapture {
 public:
  StdoutCapture();   // starts capturing; flushes stdout first
  ~StdoutCapture();  // stops, if Stop() was not called
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Flushes stdout, restores it and returns everything captured. Later calls
  // return the same text.
  const std::string& Stop();
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  int savedFd_ = -1;
  int readFd_ = -1;
  std::thread reader_;
  std::string text_;
};

}  // namespace ffglhost
