// The debris drawing pass on its own, fed with a state written by the test:
// the tiled pass draws what a plain loop over all 96 pieces draws (for every
// shape, with many overlapping pieces in front, behind, near the floor and
// at the end of their life); the composite is valid premultiplied colour;
// without living pieces it is the effect picture stretched over the
// viewport; a piece lies over the effect only when it flies at the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/ScreenQuad.h"
#include "fxbase/debris/DebrisDrawing.h"
#include "fxbase/debris/DebrisState.h"
#include "support/core/DebrisProbe.h"
#include "support/render_fixture.h"

using ffglhost::HostFramebuffer;
using lumentest::Image;
using lumentest::Piece;

namespace {

constexpr float kByte = 1.f / 255.f;

// A framebuffer with the texture as its colour, as the debris effect target
// has one.
struct TextureFbo {
  GLuint fbo = 0;
  explicit TextureFbo(GLuint texture) {
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  }
  ~TextureFbo() { glDeleteFramebuffers(1, &fbo); }
  TextureFbo(const TextureFbo&) = delete;
  TextureFbo& operator=(const TextureFbo&) = delete;
};

// The plain loop of the drawing: every piece for every pixel, from the same
// library as the tiled pass.
constexpr const char* kPlainLoop = R"(#version 410 core
out vec4 fragColor;
void main()
{
	vec2 uv = debrisPixelUV();
	vec2 P = vec2( uv.x * aspect, uv.y );
	DebrisLayers L = debrisLayers();
	debrisLight( L, uv );
	for( int i = 0; i < 96; ++i )
	{
		DebrisPiece p = debrisPiece( i );
		if( uv.y < 0.08 )
			debrisShadow( p, P, L );
		if( debrisInReach( p, P ) )
			debrisDraw( p, uv, P, L );
	}
	fragColor = debrisComposite( texture( fxTex, uv ), L );
}
)";

// A small deterministic generator, so every run draws the same pieces.
struct Lcg {
  uint32_t s;
  float Next() {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1u << 24);
  }
  float In(float a, float b) { return a + (b - a) * Next(); }
};

// 96 pieces of the material: most alive, crowded around a few centres so
// they overlap, some in flight toward or away from the camera, some on or
// near the floor, some dying, a few dead on the floor.
std::vector<Piece> ManyPieces(const fxbase::DebrisMaterial& m, uint32_t seed,
                              float sizeScale = 1.f) {
  Lcg r{seed};
  std::vector<Piece> pieces(fxbase::kDebrisPieces);
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& p = pieces[i];
    const int group = int(i % 4);
    const float cx[4] = {0.3f, 0.55f, 0.7f, 0.45f}, cy[4] = {0.6f, 0.4f, 0.75f, 0.05f};
    p.x = cx[group] + r.In(-0.15f, 0.15f);
    p.y = std::max(0.f, cy[group] + r.In(-0.12f, 0.12f));
    const float speed = i % 7 == 0 ? 0.f : r.In(0.f, 1.5f);
    const float heading = r.In(0.f, 6.283f);
    p.vx = speed * std::cos(heading);
    p.vy = speed * std::sin(heading);
    p.life = i % 11 == 5 ? 0.f : r.In(0.02f, 1.f);
    p.grav = m.g;
    p.ang = r.In(-3.f, 3.f);
    p.spin = r.In(-5.f, 5.f);
    p.size = sizeScale * r.In(0.4f * m.sizeMin, 2.f * m.sizeMax);
    p.seed = r.In(0.f, 97.f);
    p.spawned = 0.f;
    p.lifeScale = r.In(0.6f, 1.4f);
    p.z = i % 5 == 0 ? r.In(-1.1f, -0.06f) : r.In(-0.04f, 3.f);
    p.vz = r.In(-1.f, 1.f);
    p.tilt = r.In(-3.f, 3.f);
    p.tspd = r.In(-2.f, 2.f);
  }
  return pieces;
}

// A colourful, partly transparent picture: valid premultiplied colour.
Image EffectPicture(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      const float a =
          std::clamp(1.4f - 2.4f * std::fabs(u - 0.45f) + 0.3f * std::sin(9.f * v), 0.f, 1.f);
      image.Fill(x, y, x + 1, y + 1, 0.5f + 0.5f * std::sin(7.f * u),
                 0.5f + 0.5f * std::cos(5.f * v), 0.5f + 0.5f * std::sin(3.f * (u + v)), a);
    }
  return image;
}

// The picture as an 8-bit texture holds it.
Image AsStored(const Image& image) {
  const std::vector<uint8_t> bytes = image.ToRgba8();
  Image out(image.width, image.height);
  for (size_t i = 0; i < bytes.size(); ++i) out.px[i] = bytes[i] / 255.f;
  return out;
}

// Pixels with a channel more than two 8-bit steps apart.
int ChangedPixels(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 4; ++c)
        if (std::fabs(a.At(x, y)[c] - b.At(x, y)[c]) > 2.f * kByte) {
          ++n;
          break;
        }
  return n;
}

// Empty when every value is finite, within 0..1 and colour is at most alpha.
std::string Invalid(const Image& out) { return lumentest::InvalidPremultiplied(out, 0.f, 1e-6f); }

class DebrisDrawingPass : public lumentest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quad_.Initialise());
    ASSERT_TRUE(state_.Create());
    // Every atlas tile gets a picture of its own: stripes in a tile colour.
    std::vector<uint8_t> atlas(size_t(fxbase::DebrisState::kAtlasWidth) *
                               fxbase::DebrisState::kAtlasHeight * 4);
    for (int y = 0; y < fxbase::DebrisState::kAtlasHeight; ++y)
      for (int x = 0; x < fxbase::DebrisState::kAtlasWidth; ++x) {
        const int tile = (y / 32) * 12 + x / 32;
        uint8_t* p = &atlas[(size_t(y) * fxbase::DebrisState::kAtlasWidth + x) * 4];
        const uint8_t a = (x + y) % 9 == 0 ? 128 : 255;
        p[0] = uint8_t((tile * 53 % 256) * a / 255);
        p[1] = uint8_t(((tile * 97 + x) % 256) * a / 255);
        p[2] = uint8_t(((tile * 31 + 2 * y) % 256) * a / 255);
        p[3] = a;
      }
    glBindTexture(GL_TEXTURE_2D, state_.Current(fxbase::DebrisState::kAtlas).GetTextureHandle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, fxbase::DebrisState::kAtlasWidth,
                    fxbase::DebrisState::kAtlasHeight, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    state_.Release();
    quad_.Release();
    GLTest::TearDown();
  }

  // Draws with `drawing` into the region (x, y, w, h) of `fb` from the effect
  // picture `effect` (and its framebuffer `effectFbo`, which lets the drawing
  // blit it); reads the region back.
  Image Draw(fxbase::DebrisDrawing& drawing, const ffglhost::HostTexture& effect,
             HostFramebuffer& fb, int x, int y, int w, int h, const fxbase::DebrisMaterial& m,
             float ptime, GLuint effectFbo = 0) {
    fb.Bind();
    glViewport(x, y, w, h);
    fxbase::FrameContext frame;
    frame.hostDrawFbo = frame.hostReadFbo = fb.Fbo();
    frame.viewport[0] = x, frame.viewport[1] = y, frame.viewport[2] = w, frame.viewport[3] = h;
    frame.quad = &quad_;
    EXPECT_TRUE(drawing.EnsureTiles(w, h));
    fxbase::DebrisDrawing::Settings s;
    s.dt = 1.f / 60.f;
    s.aspect = float(effect.Width()) / float(effect.Height());
    s.ptime = ptime;
    {
      lumentest::ScopedStateCheck check("debris drawing");
      fxbase::DebrisDrawing::Effect picture;
      picture.texture = effect.Handle();
      picture.framebuffer = effectFbo;
      picture.size = {effect.Width(), effect.Height()};
      drawing.Run(frame, state_, picture, s, m);
    }
    return lumentest::ReadImage(fb, x, y, w, h);
  }

  ffglex::FFGLScreenQuad quad_;
  fxbase::DebrisState state_;
};

TEST_F(DebrisDrawingPass, TiledPassDrawsWhatThePlainLoopDraws) {
  constexpr int rw = 160, rh = 90;  // effect picture (render size)
  const auto effect = lumentest::MakeTexture(EffectPicture(rw, rh));
  const TextureFbo effectFbo(effect->Handle());
  // Viewports inside the host framebuffer: whole tiles, and tiles cut by the
  // right and top edges; at the render size the tiled pass blits the
  // picture where no piece reaches.
  struct Viewport {
    int x, y, w, h;
  };
  const Viewport viewports[] = {{6, 3, 200, 112}, {5, 2, 203, 109}, {4, 3, rw, rh}};
  fxbase::DebrisDrawing tiled, plain;

  for (const Viewport& vp : viewports) {
    const Image bare = lumentest::Stretch(AsStored(EffectPicture(rw, rh)), vp.w, vp.h);
    HostFramebuffer fbTiled(vp.w + 12, vp.h + 8, GL_RGBA32F),
        fbPlain(vp.w + 12, vp.h + 8, GL_RGBA32F);
    for (int row = 0; row < fxbase::kDebrisMaterialCount; ++row) {
      const fxbase::DebrisMaterial& m = fxbase::kDebrisMaterials[row];
      ASSERT_TRUE(tiled.Compile(m));
      ASSERT_TRUE(plain.CompileWith(kPlainLoop, m));
      // The material's sizes at two times; then pieces six times as big,
      // whose shapes span several tiles, so bounds that are too tight show.
      struct Run {
        float ptime, sizeScale;
      };
      for (const Run run : {Run{0.4f, 1.f}, Run{2.71f, 1.f}, Run{1.3f, 6.f}}) {
        const float ptime = run.ptime;
        lumentest::WritePieces(state_, ManyPieces(m, 17u + uint32_t(row), run.sizeScale));
        SCOPED_TRACE("viewport " + std::to_string(vp.w) + " x " + std::to_string(vp.h) +
                     ", material row " + std::to_string(row) + ", ptime " + std::to_string(ptime) +
                     ", size x" + std::to_string(run.sizeScale));
        const Image a =
            Draw(tiled, *effect, fbTiled, vp.x, vp.y, vp.w, vp.h, m, ptime, effectFbo.fbo);
        Draw(plain, *effect, fbPlain, vp.x, vp.y, vp.w, vp.h, m, ptime);
        // Equal up to the floor shadows the tile list leaves out (below 1e-5),
        // and nothing lands outside the viewport.
        EXPECT_LE(
            lumentest::MaxAbsDiff(lumentest::ReadImage(fbTiled), lumentest::ReadImage(fbPlain)),
            2e-5f);
        EXPECT_EQ(Invalid(a), "");
        // The pieces show: many pixels differ from the bare effect picture.
        EXPECT_GT(ChangedPixels(a, bare), vp.w * vp.h / 200);
      }
    }
  }
  tiled.Release();
  plain.Release();
}

TEST_F(DebrisDrawingPass, WithoutLivingPiecesTheOutputIsTheEffectPicture) {
  // Dead pieces (on the floor too, where a living one would cast a shadow)
  // leave nothing: at the render size the output is the effect picture
  // itself, at another viewport size it is the picture stretched.
  constexpr int rw = 160, rh = 90;
  const Image picture = AsStored(EffectPicture(rw, rh));
  const auto effect = lumentest::MakeTexture(picture);
  const TextureFbo effectFbo(effect->Handle());
  fxbase::DebrisDrawing drawing;
  for (int row = 0; row < fxbase::kDebrisMaterialCount; ++row) {
    const fxbase::DebrisMaterial& m = fxbase::kDebrisMaterials[row];
    ASSERT_TRUE(drawing.Compile(m));
    std::vector<Piece> pieces = ManyPieces(m, 5u);
    for (Piece& p : pieces) p.life = 0.f;
    lumentest::WritePieces(state_, pieces);
    SCOPED_TRACE("material row " + std::to_string(row));
    HostFramebuffer same(rw, rh, GL_RGBA32F), wide(250, 100, GL_RGBA32F);
    // Composited by the bare pass, and blitted from the picture's framebuffer.
    EXPECT_LE(lumentest::MaxAbsDiff(Draw(drawing, *effect, same, 0, 0, rw, rh, m, 1.f), picture),
              1e-6f);
    same.Clear(0.f, 0.f, 0.f, 0.f);
    EXPECT_LE(lumentest::MaxAbsDiff(
                  Draw(drawing, *effect, same, 0, 0, rw, rh, m, 1.f, effectFbo.fbo), picture),
              1e-6f);
    // Both sides filter 8-bit values: a step of rounding apart at most.
    EXPECT_LE(lumentest::MaxAbsDiff(Draw(drawing, *effect, wide, 10, 5, 230, 90, m, 1.f),
                                    lumentest::Stretch(picture, 230, 90)),
              2 * kByte);
  }
  drawing.Release();
}

TEST_F(DebrisDrawingPass, OnlyPiecesFlyingAtTheCameraLieOverTheEffect) {
  // The effect is opaque on the left half and transparent on the right. A
  // chunk at z = -0.5 over the opaque half shows; chunks at z = -0.04, 0 and
  // 1 there are hidden; at z = 0 over the transparent half a chunk shows.
  constexpr int w = 160, h = 90;
  Image picture(w, h);
  picture.Fill(0, 0, w / 2, h, 0.2f, 0.4f, 0.6f, 1.f);
  const auto effect = lumentest::MakeTexture(picture);
  fxbase::DebrisDrawing drawing;
  const fxbase::DebrisMaterial& chunk = fxbase::kDebrisMaterials[0];
  ASSERT_TRUE(drawing.Compile(chunk));
  struct Case {
    float x, z;
    bool shows;
  };
  const Case cases[] = {{0.25f, -0.5f, true}, {0.25f, -0.04f, false}, {0.25f, 0.f, false},
                        {0.25f, 1.f, false},  {0.75f, 0.f, true},     {0.75f, 1.f, true}};
  HostFramebuffer fb(w, h, GL_RGBA32F);
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + ", z " + std::to_string(c.z));
    std::vector<Piece> pieces(fxbase::kDebrisPieces);
    Piece& p = pieces[40];
    p.x = c.x, p.y = 0.5f, p.life = 0.8f, p.size = 0.1f, p.seed = 3.f, p.lifeScale = 1.f, p.z = c.z;
    lumentest::WritePieces(state_, pieces);
    const Image out = Draw(drawing, *effect, fb, 0, 0, w, h, chunk, 0.f);
    EXPECT_EQ(Invalid(out), "");
    const int changed = ChangedPixels(out, picture);
    if (c.shows) {
      EXPECT_GT(changed, 50);
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
  drawing.Release();
}

}  // namespace
