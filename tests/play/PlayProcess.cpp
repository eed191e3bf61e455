/*
 * Runs test programs as child processes with stdin from /dev/null, captures their stdout and
 * stderr in temporary files, enforces a timeout, and reports how each child ended. RunProgram
 * merges the caller's variables into the inherited environment, spawns the child, polls waitpid
 * until it exits or the deadline passes, then reads and deletes the capture files. VirtualDisplay
 * starts an Xvfb server, learns its display number through a pipe, and terminates and reaps it on
 * destruction. Lines splits captured text into non-empty lines.
 */
#include "PlayProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace playtest {

namespace {

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, because the stream state is never
  // checked.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A new empty file of our own for the child's output.
std::string TempPath() {
  char pattern[] = "/tmp/lumen_play_test_XXXXXX";
  // mkstemp creates the file under a unique name; only the name is kept, and the spawn reopens it
  // with truncation.
  const int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  return pattern;
}

}  // namespace

std::string RunResult::Describe() const {
  // A timed-out child was killed with SIGKILL, so checking timedOut first keeps it from being
  // reported as a plain signal death.
  std::string s = timedOut ? "timed out"
                  : signal ? "killed by signal " + std::to_string(signal)
                           : "exit code " + std::to_string(exitCode);
  return s + "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
}

RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int timeoutSeconds,
                     const std::string& folder) {
  RunResult result;
  const std::string outPath = TempPath(), errPath = TempPath();

  std::vector<std::string> env;
  // Caller entries replace inherited ones by name: inherited PATH=/bin with {"PATH=/x"} drops
  // PATH=/bin and appends PATH=/x.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : environment)
      if (extra.substr(0, extra.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());

  std::vector<char*> args, envp;
  // These pointers point into argv and env, which outlive the spawn call; posix_spawn does not
  // search PATH, so argv[0] must be a path.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return result;
  }

  // Waiting with WNOHANG every 20 ms lets the deadline be checked; with a timeout of 0 a
  // still-running child is killed after the first check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child, so no zombie remains and status records the
      // SIGKILL.
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  // The capture files are deleted only after both have been read.
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

VirtualDisplay::~VirtualDisplay() {
  // pid_ is set only once Xvfb has spawned, so a failed Start leaves nothing to stop.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool VirtualDisplay::Start(std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string displayFd = std::to_string(fds[1]);
  // -displayfd: the server picks a free display and writes its number there.
  const char* const argv[] = {"Xvfb",      "-displayfd", displayFd.c_str(),
                              "-screen",   "0",          "1280x1024x24",
                              "-nolisten", "tcp",        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end stays open in the child because its descriptor number is passed on the command
  // line.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's copy of the write end lets read return 0 if Xvfb exits without writing,
  // instead of waiting out the deadline.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    *error = std::string("cannot start Xvfb (scripts/install-deps.sh installs it): ") +
             std::strerror(spawned);
    return false;
  }
  pid_ = pid;

  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Bytes are read one at a time until a newline, end of file or error: "99\n" gives number "99"
  // and name ":99".
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 200) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // pid_ is already set here, so the destructor still stops a server that never reported a
  // display.
  if (number.empty()) {
    *error = "Xvfb did not report a display";
    return false;
  }
  name_ = ":" + number;
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  // Blank lines are dropped: "a\n\nb\n" gives {"a", "b"}.
  while (std::getline(s, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace playtest
