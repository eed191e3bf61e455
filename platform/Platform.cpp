#include "platform/Platform.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <EGL/egl.h>
#include <GL/glx.h>
#include <sys/stat.h>
#endif

namespace platform {

#if defined(_WIN32)
namespace {

// UTF-8 to UTF-16; text that is not valid UTF-8 is read in the system's ANSI
// code page instead.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  UINT codePage = CP_UTF8;
  int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) {
    codePage = CP_ACP;
    n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
  }
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(),
                      int(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const wchar_t* wide, size_t length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, int(length), text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace
#endif

void* CurrentGLContext() {
#if defined(_WIN32)
  return reinterpret_cast<void*>(wglGetCurrentContext());
#else
  EGLContext egl = eglGetCurrentContext();
  if (egl != EGL_NO_CONTEXT) return egl;
  return reinterpret_cast<void*>(glXGetCurrentContext());
#endif
}

bool GetEnvironment(const char* name, std::string* value) {
  if (!name || !*name) return false;
#if defined(_WIN32)
  // The CRT copy of the environment misses changes made through the Win32
  // call, so ask Windows itself, in UTF-16: the ANSI view loses every
  // character outside the code page (a user folder named in another script).
  const std::wstring wideName = Widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) {
    // Zero also answers an existing empty variable.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    if (value) value->clear();
    return true;
  }
  if (value) {
    std::wstring wide(needed, L'\0');
    DWORD got = GetEnvironmentVariableW(wideName.c_str(), wide.data(), needed);
    *value = Narrow(wide.data(), got < needed ? got : 0);
  }
  return true;
#else
  const char* v = std::getenv(name);
  if (!v) return false;
  if (value) value->assign(v);
  return true;
#endif
}

int64_t RealTimeNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 1e9;
}

void LocalTimeText(char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (size < 20) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &now) != 0) return;
#else
  if (!localtime_r(&now, &local)) return;
#endif
  if (std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0) out[0] = '\0';
}

std::string XdgDocumentsEntry(std::string_view text, std::string_view home) {
  static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  std::string found;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line.compare(i, kKey.size(), kKey) != 0) continue;
    i = line.find_first_not_of(" \t", i + kKey.size());
    if (i == std::string_view::npos || line[i] != '=') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string_view::npos || line[i] != '"') continue;
    // The quoted value, with backslash escapes as the shell reads them.
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    // Only "$HOME/..." and absolute paths are valid entries.
    static constexpr std::string_view kHome = "$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      if (home.empty()) continue;
      value.replace(0, kHome.size(), home);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = std::move(value);  // the shell that reads the file keeps the last one
  }
  return found;
}

bool DocumentsFolder(std::string* utf8Path) {
#if defined(_WIN32)
  // Asked once per process. Looked up at run time so the plugin does not
  // import shell32 (whose load pulls in much of the shell); from the system
  // folder only, never from the host's working directory.
  static std::once_flag once;
  static std::string folder;
  std::call_once(once, [] {
    using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) return;
    auto getFolderPath = reinterpret_cast<GetFolderPathFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    wchar_t path[MAX_PATH + 1] = {};
    const int kPersonalFolder = 5;  // CSIDL_PERSONAL, the user's documents
    if (getFolderPath && SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, 0, path)) &&
        path[0]) {
      folder = Narrow(path, wcslen(path));
    }
    FreeLibrary(shell);
  });
  if (folder.empty()) return false;
  if (utf8Path) *utf8Path = folder;
  return true;
#else
  std::string home;
  if (!GetEnvironment("HOME", &home)) home.clear();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string config;
  if (GetEnvironment("XDG_CONFIG_HOME", &config) && !config.empty()) {
    config += "/user-dirs.dirs";
  } else if (!home.empty()) {
    config = home + "/.config/user-dirs.dirs";
  }
  std::string entry;
  if (!config.empty()) {
    if (std::FILE* f = std::fopen(config.c_str(), "rb")) {
      std::string text;
      char chunk[4096];
      size_t n;
      // A user-dirs file is a few hundred bytes; a huge one is not read whole.
      while (text.size() < (1u << 20) && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
      }
      std::fclose(f);
      entry = XdgDocumentsEntry(text, home);
    }
  }
  if (entry.empty()) {
    if (home.empty()) return false;
    entry = home + "/Documents";
  }
  if (utf8Path) *utf8Path = std::move(entry);
  return true;
#endif
}

bool FileExists(const std::string& utf8Path) {
  if (utf8Path.empty()) return false;
#if defined(_WIN32)
  struct _stat64 status;
  return _wstat64(Widen(utf8Path).c_str(), &status) == 0;
#else
  struct stat status;
  return ::stat(utf8Path.c_str(), &status) == 0;
#endif
}

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
  if (utf8Path.empty() || !mode) return nullptr;
#if defined(_WIN32)
  const std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(Widen(utf8Path).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8Path.c_str(), mode);
#endif
}

void WriteLogLine(const char* message) {
  if (!message) return;
#if defined(_WIN32)
  OutputDebugStringA(message);
  OutputDebugStringA("\n");
#endif
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

bool LoaderGood() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) return false;
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  if (major < 4 || (major == 4 && minor < 1)) return false;
  // The entry points beyond 1.1 that the plugin calls.
  return glCreateShader && glShaderSource && glCompileShader && glCreateProgram && glLinkProgram &&
         glUseProgram && glGetUniformLocation && glUniform1f && glUniform1i && glUniform2f &&
         glUniform4f && glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D &&
         glCheckFramebufferStatus && glGenVertexArrays && glBindVertexArray && glGenBuffers &&
         glBufferData && glVertexAttribPointer && glEnableVertexAttribArray && glActiveTexture &&
         glDeleteProgram && glIsProgram && glGenQueries && glQueryCounter && glGetQueryObjectui64v;
}

}  // namespace

bool InitialiseGLLoaderOnce() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    // A GLEW built for GLX answers "no GLX display" under an EGL context after
    // it has already loaded the core entry points; that is fine as long as the
    // context is new enough and the entry points are there.
    const GLenum kNoGlxDisplay = 4;
    ok = (result == GLEW_OK || result == kNoGlxDisplay) && LoaderGood();
    // glewInit may leave GL_INVALID_ENUM behind on core contexts.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (!ok) {
      char line[160];
      std::snprintf(line, sizeof line, "GL loader initialisation failed (GLEW %u)",
                    unsigned(result));
      WriteLogLine(line);
    }
  });
  return ok;
}

}  // namespace platform
