// Process-wide store of linked GL programs, shared between instances. A
// program is identified by the GL context it was linked in and by its exact
// source texts; a second request for the same pair gets the linked program
// and a use count instead of a new compile.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/DrawState.h"

namespace lumen {

struct ProgramEntry {
  // A program whose compile was started without waiting is listed at once,
  // so a second request for its sources shares it instead of compiling them
  // again; the first holder that needs it finishes it.
  enum class Link { kPending, kLinked, kFailed };

  void* context = nullptr;
  std::string sourceKey;
  GLuint program = 0;
  int useCount = 0;
  Link link = Link::kLinked;
  // While pending: the shader objects, in stage order (vertex, geometry,
  // fragment), deleted once the program is linked.
  GLuint shaders[3] = {0, 0, 0};
  // The draw states the program has been drawn with once in its context:
  // the driver's first-draw work for them is done.
  std::vector<ffglex::DrawState> warmed;
};

class ProgramStore {
 public:
  // Created on first use and never destroyed.
  static ProgramStore& Instance();

  // The key that identifies a set of sources.
  static std::string MakeSourceKey(std::string_view vertex, std::string_view geometry,
                                   std::string_view fragment,
                                   const std::vector<std::string>& feedbackVaryings);

  // First listed entry of this context with an equal key whose program GL
  // still knows and whose link did not fail; its use count is raised. Null
  // when there is none.
  ProgramEntry* AcquireExisting(void* context, const std::string& key);
  // Lists a program with use count 1: linked, or still compiling with its
  // shader objects (`shaders`, vertex, geometry, fragment; 0 for none).
  ProgramEntry* Add(void* context, std::string key, GLuint program);
  ProgramEntry* AddPending(void* context, std::string key, GLuint program,
                           const GLuint (&shaders)[3]);
  // Records the end of a pending compile.
  void SetLink(ProgramEntry* entry, ProgramEntry::Link link);

  // Whether the entry's program was drawn once with `state`, and the mark
  // that it was. A program shared by several instances is warmed once.
  bool IsWarm(const ProgramEntry* entry, const ffglex::DrawState& state) const;
  void MarkWarm(ProgramEntry* entry, const ffglex::DrawState& state);
  // Drops one use; the last use removes the entry and deletes the program in
  // the GL context that is current.
  void Release(ProgramEntry* entry);

  // Introspection for diagnostics and tests.
  struct EntryView {
    void* context;
    GLuint program;
    int useCount;
  };
  std::vector<EntryView> Entries() const;

 private:
  ProgramStore() = default;
  mutable std::mutex mutex_;
  std::vector<ProgramEntry*> entries_;
};

}  // namespace lumen
