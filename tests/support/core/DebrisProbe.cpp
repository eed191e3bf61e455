/*
 * Moves debris pieces between the per-stage state textures and plain Piece structs. Each stage
 * texture holds one RGBA float texel per piece. ReadPieces gathers the four texels of a piece into
 * its sixteen floats, and WritePieces scatters them back. Both bind a stage texture only for the
 * transfer and then rebind whatever was bound before.
 */
#include "support/core/DebrisProbe.h"

#include <cstring>
#include <stdexcept>

#include "ffgl/Plugin.h"

namespace lumentest {

FXBase* Fx(const Instance& instance) {
  // The instance handle is the plugin object, and the dynamic_cast gives null when that object is
  // not an FXBase.
  return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance.Handle()));
}

namespace {

constexpr int kN = fxbase::kDebrisPieces;

// A piece as its sixteen floats, stage by stage.
struct Floats {
  float v[16];
};
Floats ToFloats(const Piece& p) {
  Floats f;
  std::memcpy(f.v, &p, sizeof f.v);
  return f;
}
Piece FromFloats(const Floats& f) {
  Piece p;
  std::memcpy(&p, f.v, sizeof f.v);
  return p;
}

// Binds `texture` on unit 0 for the call and restores what was bound.
template <typename Call>
void WithTexture(GLuint texture, Call&& call) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  call();
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

}  // namespace

std::vector<Piece> ReadPieces(const fxbase::DebrisState& state) {
  // A Piece is copied to and from sixteen floats by memcpy, so its field order must match the
  // stage and channel order.
  static_assert(sizeof(Piece) == 16 * sizeof(float), "four stages of four floats");
  std::vector<Floats> all(kN);
  std::vector<float> texels(kN * 4);
  for (int s = 0; s < fxbase::DebrisState::kStageCount; ++s) {
    const ffglex::FFGLFBO& stage = state.Current(s);
    if (!stage.Exists()) throw std::runtime_error("ReadPieces: no debris state");
    WithTexture(stage.GetTextureHandle(),
                [&] { glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data()); });
    // Stage s fills floats 4s to 4s+3 of each piece. For piece 5, stage 1's texels[20] becomes
    // v[4], which is its life.
    for (int i = 0; i < kN; ++i)
      for (int c = 0; c < 4; ++c) all[i].v[4 * s + c] = texels[i * 4 + c];
  }
  std::vector<Piece> pieces;
  for (const Floats& f : all) pieces.push_back(FromFloats(f));
  return pieces;
}

void WritePieces(const fxbase::DebrisState& state, const std::vector<Piece>& pieces) {
  // The count is checked before any texture is written, so a wrong size leaves the state
  // untouched.
  if (pieces.size() != size_t(kN)) throw std::invalid_argument("WritePieces: 96 pieces");
  std::vector<float> texels(kN * 4);
  for (int s = 0; s < fxbase::DebrisState::kStageCount; ++s) {
    const ffglex::FFGLFBO& stage = state.Current(s);
    if (!stage.Exists()) throw std::runtime_error("WritePieces: no debris state");
    for (int i = 0; i < kN; ++i) {
      const Floats f = ToFloats(pieces[i]);
      for (int c = 0; c < 4; ++c) texels[i * 4 + c] = f.v[4 * s + c];
    }
    WithTexture(stage.GetTextureHandle(), [&] {
      // Replaces kN texels of row 0 at level 0, one per piece, from the gathered channel values of
      // this stage.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kN, 1, GL_RGBA, GL_FLOAT, texels.data());
    });
  }
}

int CountLiving(const std::vector<Piece>& pieces) {
  int n = 0;
  // A life of zero or below counts as dead, and so does NaN, because the comparison is false.
  for (const Piece& p : pieces) n += p.life > 0.f;
  return n;
}

}  // namespace lumentest
