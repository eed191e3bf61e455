/*
 * Counts what the plugin does while a plugin call is marked by EnterPlugin and LeavePlugin. It
 * catches GL calls in three ways: the GLEW function pointers are swapped for counting thunks, the
 * GL 1.1 entry points are defined here and forwarded to the next definition, and global operator
 * new is replaced. Every route goes through GLCallScope or CountAllocation. These count only while
 * gInside is set and no hooked GL call is already running, so work a GL call does inside itself is
 * never counted twice. Totals build up in gCounts until TakeCounts returns and clears them.
 */
#include "GLCallCounter.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <cstdlib>
#include <new>
#include <type_traits>

namespace lumenbench {

namespace {

// Set only between EnterPlugin and LeavePlugin; while it is false nothing is counted.
bool gInside = false;
// Number of GLCallScope objects alive. A hooked entry point reached from inside another hooked
// call, and any allocation made there, sees a depth above 0 and is not counted.
int gGLDepth = 0;
PluginCounts gCounts;

// One scope per hooked call: it counts at construction and keeps gGLDepth raised until the
// forwarded call returns.
struct GLCallScope {
  // `made` (optional) is the count that `n` objects made by this call add to.
  explicit GLCallScope(bool lookup, uint64_t PluginCounts::*made = nullptr, uint64_t n = 0) {
    // For example, a plugin call to glGenTextures(3, ids) adds one GL call and 3 textures made; a
    // nested hooked call made by the driver during it adds nothing.
    if (gInside && gGLDepth == 0) {
      ++gCounts.glCalls;
      if (lookup) ++gCounts.uniformLookups;
      if (made) gCounts.*made += n;
    }
    // Raised whether or not anything was counted, so the destructor's decrement always balances
    // it.
    ++gGLDepth;
  }
  ~GLCallScope() { --gGLDepth; }
};

// Hook<&__glewFoo> swaps the loader's pointer for a counting thunk.
template <auto* Slot, typename Fn = std::remove_pointer_t<decltype(Slot)>>
struct Hook;
// Deduces the return type and arguments from the slot's function-pointer type, so one thunk fits
// every signature.
template <auto* Slot, typename R, typename... A>
struct Hook<Slot, R(GLAPIENTRY*)(A...)> {
  // One saved driver pointer per slot, since each slot is its own instantiation.
  static inline R(GLAPIENTRY* original)(A...) = nullptr;
  static R GLAPIENTRY Thunk(A... a) {
    // Only the glGetUniformLocation slot also counts a uniform look-up; slots are told apart by
    // their addresses.
    GLCallScope scope(static_cast<void*>(Slot) == static_cast<void*>(&__glewGetUniformLocation));
    return original(a...);
  }
  static void Install() {
    // Skips a null slot (an entry point the loader did not resolve) and one that already holds the
    // thunk. Without the second check a repeated Install would save the thunk as the original, and
    // the thunk would then call itself.
    if (*Slot && *Slot != &Thunk) {
      original = *Slot;
      *Slot = &Thunk;
    }
  }
};

// Calls that make objects also count the names they make.
template <auto* Slot, uint64_t PluginCounts::*Made>
struct MakerHook {
  // Same as Hook, but the thunk also adds the number of names made to the given count.
  static inline void(GLAPIENTRY* original)(GLsizei, GLuint*) = nullptr;
  static void GLAPIENTRY Thunk(GLsizei n, GLuint* ids) {
    // A negative n adds nothing.
    GLCallScope scope(false, Made, n > 0 ? uint64_t(n) : 0);
    original(n, ids);
  }
  static void Install() {
    if (*Slot && *Slot != &Thunk) {
      original = *Slot;
      *Slot = &Thunk;
    }
  }
};

// glCreateProgram takes no name array, so it has its own counter that adds 1 program per call.
PFNGLCREATEPROGRAMPROC gCreateProgram = nullptr;
GLuint GLAPIENTRY CountingCreateProgram() {
  GLCallScope scope(false, &PluginCounts::programsMade, 1);
  return gCreateProgram();
}

// With RTLD_NEXT, dlsym returns the first definition of the symbol found after this object in
// lookup order. That is the library's entry point and not the definition in this file.
template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Each Install is a no-op for a slot already hooked. Calling this again after the loader has
// rewritten its pointers saves the new pointers and hooks them again.
void InstallGLHooks() {
  Hook<&__glewUseProgram>::Install();
  Hook<&__glewUniform1f>::Install();
  Hook<&__glewUniform1i>::Install();
  Hook<&__glewUniform2f>::Install();
  Hook<&__glewUniform4f>::Install();
  Hook<&__glewGetUniformLocation>::Install();
  Hook<&__glewBindFramebuffer>::Install();
  Hook<&__glewActiveTexture>::Install();
  Hook<&__glewBindVertexArray>::Install();
  Hook<&__glewClearBufferfv>::Install();
  MakerHook<&__glewGenFramebuffers, &PluginCounts::framebuffersMade>::Install();
  Hook<&__glewDeleteFramebuffers>::Install();
  Hook<&__glewFramebufferTexture2D>::Install();
  Hook<&__glewCheckFramebufferStatus>::Install();
  Hook<&__glewCreateShader>::Install();
  Hook<&__glewShaderSource>::Install();
  Hook<&__glewCompileShader>::Install();
  Hook<&__glewGetShaderiv>::Install();
  // The Install steps for glCreateProgram, written out because its signature differs from the
  // other hooks.
  if (__glewCreateProgram && __glewCreateProgram != &CountingCreateProgram) {
    gCreateProgram = __glewCreateProgram;
    __glewCreateProgram = &CountingCreateProgram;
  }
  Hook<&__glewAttachShader>::Install();
  Hook<&__glewLinkProgram>::Install();
  Hook<&__glewGetProgramiv>::Install();
  Hook<&__glewDetachShader>::Install();
  Hook<&__glewDeleteShader>::Install();
  Hook<&__glewDeleteProgram>::Install();
  Hook<&__glewIsProgram>::Install();
  Hook<&__glewGenVertexArrays>::Install();
  Hook<&__glewDeleteVertexArrays>::Install();
  Hook<&__glewGenBuffers>::Install();
  Hook<&__glewDeleteBuffers>::Install();
  Hook<&__glewBindBuffer>::Install();
  Hook<&__glewBufferData>::Install();
  Hook<&__glewEnableVertexAttribArray>::Install();
  Hook<&__glewVertexAttribPointer>::Install();
  Hook<&__glewBeginQuery>::Install();
  Hook<&__glewEndQuery>::Install();
  MakerHook<&__glewGenQueries, &PluginCounts::queryObjects>::Install();
  Hook<&__glewGetQueryObjectui64v>::Install();
  Hook<&__glewGetQueryObjectiv>::Install();
  Hook<&__glewQueryCounter>::Install();
  Hook<&__glewDeleteQueries>::Install();
}

void EnterPlugin() { gInside = true; }
void LeavePlugin() { gInside = false; }
// Copies the totals, then clears them, so each call returns only what was counted since the
// previous one.
PluginCounts TakeCounts() {
  PluginCounts c = gCounts;
  gCounts = PluginCounts();
  return c;
}

// Only allocations made by the plugin's own code count; those made during a hooked GL call belong
// to the library.
void CountAllocation() {
  if (gInside && gGLDepth == 0) ++gCounts.allocations;
}

}  // namespace lumenbench

// ---------------------------------------------------------------- GL 1.1
// The core 1.1 entry points are linked directly; definitions here take
// precedence for the plugin code linked into this program and forward to
// the driver.
#define LUMEN_INTERPOSE_COUNTED(ret, name, params, args, made, n)        \
  extern "C" ret GLAPIENTRY name params {                                \
    static auto next = lumenbench::Next<ret(GLAPIENTRY*) params>(#name); \
    lumenbench::GLCallScope scope(false, made, n);                       \
    return next args;                                                    \
  }
// Defines an uncounted forwarder. The driver's function is looked up once, on the first call, in
// the function-local static.
#define LUMEN_INTERPOSE(ret, name, params, args) \
  LUMEN_INTERPOSE_COUNTED(ret, name, params, args, nullptr, 0)

// Each line below defines a C entry point that counts one call when at depth 0. glGenTextures also
// counts the names it made, and glGetError counts one error check.
LUMEN_INTERPOSE(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
LUMEN_INTERPOSE(void, glGetIntegerv, (GLenum p, GLint* v), (p, v))
LUMEN_INTERPOSE(void, glBindTexture, (GLenum t, GLuint tex), (t, tex))
LUMEN_INTERPOSE(void, glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
LUMEN_INTERPOSE(void, glEnable, (GLenum cap), (cap))
LUMEN_INTERPOSE(void, glDisable, (GLenum cap), (cap))
LUMEN_INTERPOSE(void, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
LUMEN_INTERPOSE_COUNTED(void, glGenTextures, (GLsizei n, GLuint* t), (n, t),
                        &lumenbench::PluginCounts::texturesMade, n > 0 ? uint64_t(n) : 0)
LUMEN_INTERPOSE(void, glDeleteTextures, (GLsizei n, const GLuint* t), (n, t))
LUMEN_INTERPOSE_COUNTED(GLenum, glGetError, (), (), &lumenbench::PluginCounts::errorChecks, 1)
LUMEN_INTERPOSE(void, glGetTexLevelParameteriv, (GLenum t, GLint l, GLenum p, GLint* v),
                (t, l, p, v))
LUMEN_INTERPOSE(void, glTexImage2D,
                (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,
                 const void* p),
                (t, l, i, w, h, b, f, ty, p))

// ---------------------------------------------------------------- heap
void* operator new(std::size_t size) {
  // Counted before allocating; size 0 is raised to 1 so that new still returns a distinct non-null
  // pointer.
  lumenbench::CountAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  lumenbench::CountAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The deletes free with std::free to match the std::malloc in the replaced operator new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
