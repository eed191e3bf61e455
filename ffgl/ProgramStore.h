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

namespace lumen {

struct ProgramEntry {
  void* context = nullptr;
  std::string sourceKey;
  GLuint program = 0;
  int useCount = 0;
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
  // still knows; its use count is raised. Null when there is none.
  ProgramEntry* AcquireExisting(void* context, const std::string& key);
  // Lists a freshly linked program with use count 1.
  ProgramEntry* Add(void* context, std::string key, GLuint program);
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
