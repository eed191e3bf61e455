/*
 * Keeps the process-wide list of shared GL programs behind one mutex. A shader first asks
 * AcquireExisting for a program of its context and source key; failing that, it lists its own with
 * Add or AddPending at use count 1, later records the link result with SetLink, and finally drops
 * its use with Release, the last of which deletes the GL objects. Entries are separate heap
 * objects addressed by pointer, so a holder's pointer stays valid while the list grows or shrinks.
 */
#include "ffgl/ProgramStore.h"

#include <algorithm>
#include <iterator>

namespace lumen {

ProgramStore& ProgramStore::Instance() {
  // Lives until the library is unloaded; its destructor frees memory only.
  static ProgramStore store;
  return store;
}

// The '\1' after each stage and the '\2' after each varying keep stage boundaries in the key. For
// example, vertex "A", empty geometry and fragment "X" give "A\1\1X\1", while geometry "X" with an
// empty fragment gives "A\1X\1\1".
std::string ProgramStore::MakeSourceKey(std::string_view vertex, std::string_view geometry,
                                        std::string_view fragment,
                                        const std::vector<std::string>& feedbackVaryings) {
  std::string key;
  key.reserve(vertex.size() + geometry.size() + fragment.size() + 3);
  key.append(vertex);
  key.push_back('\1');
  key.append(geometry);
  key.push_back('\1');
  key.append(fragment);
  key.push_back('\1');
  for (const std::string& v : feedbackVaryings) {
    key.append(v);
    key.push_back('\2');
  }
  return key;
}

// Pending entries are handed out too, so a second requester shares a compile still in flight;
// failed ones are passed over so the same sources can be compiled afresh.
ProgramEntry* ProgramStore::AcquireExisting(void* context, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (ProgramEntry* e : entries_) {
    if (e->context != context || e->sourceKey != key) continue;
    if (e->link == ProgramEntry::Link::kFailed) continue;
    // A handle from a destroyed context may have been reused; never hand it out.
    if (!glIsProgram(e->program)) continue;
    ++e->useCount;
    return e;
  }
  return nullptr;
}

ProgramEntry* ProgramStore::Add(void* context, std::string key, GLuint program) {
  // The entry is built before the lock is taken, so the lock is held only for the push.
  auto* e = new ProgramEntry{context, std::move(key), program, 1};
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(e);
  return e;
}

ProgramEntry* ProgramStore::AddPending(void* context, std::string key, GLuint program,
                                       const GLuint (&shaders)[3]) {
  auto* e = new ProgramEntry{context, std::move(key), program, 1};
  e->link = ProgramEntry::Link::kPending;
  std::copy(std::begin(shaders), std::end(shaders), e->shaders);
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(e);
  return e;
}

void ProgramStore::SetLink(ProgramEntry* entry, ProgramEntry::Link link) {
  std::lock_guard<std::mutex> lock(mutex_);
  entry->link = link;
}

bool ProgramStore::IsWarm(const ProgramEntry* entry, const ffglex::DrawState& state) const {
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(entry->warmed.begin(), entry->warmed.end(), state) != entry->warmed.end();
}

void ProgramStore::MarkWarm(ProgramEntry* entry, const ffglex::DrawState& state) {
  if (!entry) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(entry->warmed.begin(), entry->warmed.end(), state) == entry->warmed.end()) {
    entry->warmed.push_back(state);
  }
}

void ProgramStore::Release(ProgramEntry* entry) {
  if (!entry) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The last use unlists the entry while still under the lock, so no other caller can acquire it
    // while its GL objects are deleted below.
    if (--entry->useCount > 0) return;
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it != entries_.end()) entries_.erase(it);
  }
  // Deletion happens in whatever context is current; the glIs checks skip names that context does
  // not know.
  for (GLuint shader : entry->shaders) {
    if (shader && glIsShader(shader)) glDeleteShader(shader);
  }
  if (glIsProgram(entry->program)) glDeleteProgram(entry->program);
  delete entry;
}

std::vector<ProgramStore::EntryView> ProgramStore::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<EntryView> out;
  out.reserve(entries_.size());
  // Copies the fields under the lock, so the result stays valid after entries are released.
  for (const ProgramEntry* e : entries_) out.push_back({e->context, e->program, e->useCount});
  return out;
}

}  // namespace lumen
