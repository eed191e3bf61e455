/*
 * Runs the debris effect in two calls per frame. Prepare, before the main pass, makes sure the
 * programs, pooled effect target, tile targets and state exist. Run, afterwards, simulates,
 * captures the atlas, flips the state pair and draws. Programs go through CompileOnFirstUse, and
 * Release returns everything, so the next Prepare builds it anew.
 */
#include "fxbase/debris/Debris.h"

namespace fxbase {

namespace {
// Rows outside 0 to kDebrisMaterialCount - 1, such as -1, fall back to material 0.
const DebrisMaterial& MaterialOf(int row) {
  return kDebrisMaterials[row < 0 || row >= kDebrisMaterialCount ? 0 : row];
}
}  // namespace

bool Debris::ProgramsReady(const DebrisMaterial& material) const {
  return simulation_.Ready() && atlas_.Ready() && drawing_.Ready(material);
}

void Debris::ReleasePrograms() {
  simulation_.Release();
  drawing_.Release();
  atlas_.Release();
}

bool Debris::EnsurePrograms(const DebrisMaterial& material) {
  return onFirstUse_.Ensure([&] { return ProgramsReady(material); },
                            [&] { return CompilePrograms(material); });
}

bool Debris::CompilePrograms(const DebrisMaterial& material) {
  // The programs are tried in order: simulation, then drawing (its own text or drawingText_), then
  // atlas. The first failure stops the rest, and ready simulation and atlas programs are not
  // rebuilt.
  const bool compiled = (simulation_.Ready() || simulation_.Compile()) &&
                        (drawingText_.empty() ? drawing_.Compile(material)
                                              : drawing_.CompileWith(drawingText_, material)) &&
                        (atlas_.Ready() || atlas_.Compile());
  // Any failure releases all three programs, so ProgramsReady stays false and no partly compiled
  // set is kept.
  if (!compiled) ReleasePrograms();
  return compiled;
}

bool Debris::Prepare(const FrameContext& frame, int materialRow) {
  const Size want = frame.render;
  if (want.width <= 0 || want.height <= 0) return false;
  if (!EnsurePrograms(MaterialOf(materialRow))) return false;
  if (!AcquirePooledTarget(effect_, want.width, want.height)) return false;
  if (!drawing_.EnsureTiles(frame.viewport[2], frame.viewport[3])) return false;
  // The target and tiles are checked on every call because the render size and viewport can change
  // between frames; only the state step is skipped when nothing changed.
  if (want == size_ && state_.AllExist()) return true;
  // A later size change keeps the pieces and their pictures.
  if (!state_.AllExist() && !state_.Create()) return false;
  size_ = want;
  return true;
}

void Debris::Run(const FrameContext& frame, const FieldTargets& fields, bool haveMotionField,
                 const Settings& s) {
  const DebrisMaterial& material = MaterialOf(s.materialRow);
  // Without a successful Prepare nothing runs, and neither the frame counter nor the particle time
  // advances.
  if (!ProgramsReady(material) || !state_.AllExist() || effect_.Empty()) return;
  const float aspect = DebrisAspect(size_.width, size_.height);
  ++frameCounter_;
  ptime_ = AdvanceParticleTime(ptime_, s.dt);
  const GLuint effect = effect_.Texture();

  DebrisSimulation::Inputs in;
  in.effect = effect;
  in.physics = fields.physics.Phys().GetTextureHandle();
  in.mask = fields.smoothed.Current().GetTextureHandle();
  in.useMotion = haveMotionField && fields.motion.Current().Exists();
  // Without a motion field the mask texture is bound in its place so the input has a texture, and
  // useMotion is false.
  in.motion = in.useMotion ? fields.motion.Current().GetTextureHandle() : in.mask;
  DebrisSimulation::Settings sim;
  sim.dt = s.dt;
  sim.amount = s.amount;
  sim.inertia = s.inertia;
  sim.seed = DebrisSeed(frameCounter_);
  sim.aspect = aspect;
  sim.collide = s.collide;
  sim.ground = s.ground;
  simulation_.Run(frame, state_, in, sim, material);

  // The atlas runs after the simulation and before the flip because it reads the state members
  // just written; after the flip the drawing reads them as current.
  atlas_.Run(frame, state_, effect, aspect);
  state_.Flip();

  DebrisDrawing::Settings draw;
  draw.dt = s.dt;
  draw.aspect = aspect;
  draw.ptime = ptime_;
  DebrisDrawing::Effect picture;
  picture.texture = effect;
  picture.framebuffer = effect_.Framebuffer();
  picture.size = size_;
  drawing_.Run(frame, state_, picture, draw, material);
}

void Debris::Release() {
  ReleasePrograms();
  ReleasePooledTarget(effect_);
  state_.Release();
  size_ = Size();
  onFirstUse_.Forget();
}

}  // namespace fxbase
