// The common GLSL library, the MIRA helpers and the assembled effect text,
// evaluated on the GPU (Mesa llvmpipe through a headless core context).
//
// Library functions are checked by compiling a small test program: a header
// with what the library needs, the fx-safe block, the switches, and the
// rewritten library + MIRA helpers + a test main that writes one expression
// per pixel column into a float target, which is read back.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EffectText.h"
#include "FfglText.h"
#include "FxText.h"
#include "fxbase/ShaderAssembly.h"
#include "host/HeadlessGL.h"

namespace {

using Vec4 = std::array<float, 4>;

// The effect's host parameters, in host order, with their defaults.
const std::pair<const char*, float> kLumenParams[] = {
    {"Direction", 0.0f},    {"Warmth", 0.65f},       {"Flow", 1.0f},        {"Strands", 70.0f},
    {"Reach", 0.65f},       {"Rainbow", 1.0f},       {"Glow", 0.8f},        {"Dark", 0.8f},
    {"Beams", 0.7f},        {"Wrap", 0.7f},          {"Height", 0.55f},     {"Stars", 0.5f},
    {"Volume_3D", 0.0f},    {"Mix", 1.0f},           {"Motion_Mode", 0.0f}, {"Motion", 1.0f},
    {"Motion_Sens", 0.6f},  {"Motion_Decay", 0.92f}, {"Studio_3D", 0.0f},   {"Debris", 0.35f},
    {"Collide", 1.0f},      {"Ground", 1.0f},        {"Material", 0.0f},    {"Edge_Smooth", 0.8f},
    {"Inertia", 1.0f},      {"Scope", 1.0f},         {"Mask_Source", 0.0f}, {"Luma_Key", 0.12f},
    {"Render_Scale", 0.0f},
};

// The parameters the library and the MIRA helpers read themselves.
const char* const kLibraryParams[] = {"Scope",   "Mask_Source", "Luma_Key",
                                      "Inertia", "Studio_3D",   "Motion_Mode",
                                      "Motion",  "Volume_3D",   "Mix"};

// Turns the embedded string_view texts into std::string so that they can be joined with `+`.
std::string Str(std::string_view v) { return std::string(v); }

// What the host's SDK puts in front of the effect's main text.
std::string SdkHeader() {
  // The SDK header text comes first, then one `uniform float` per host parameter in kLumenParams
  // order. The effect body reads these as plain uniforms, so a link fails if any of them is left
  // out.
  std::string h = Str(ffgltext::quickstart_fragment_header) +
                  Str(ffgltext::effect_fragment_header);
  for (const auto& p : kLumenParams) h += std::string("uniform float ") + p.first + ";\n";
  return h;
}

// The MIRA helpers come before the effect's own text, so the effect can call them without forward
// declarations.
std::string LumenBody() {
  return Str(effecttext::mira_helpers) +
         Str(effecttext::lumen_drifter);
}

fxbase::AssembledShaders AssembleLumen() {
  const std::string body = LumenBody();
  // The third flag is what OutputWrapper passes as `stdMotion`. PreAndStateVariantsLink sets the
  // last two flags to get `preSource` and `stateSource`; here they stay off, so only `mainText` is
  // used.
  return fxbase::AssembleFragmentShaders({body, true, true, false, false, false});
}

// ---------------------------------------------------------------- GL helpers

struct Texture {
  // 0 means "no texture": the destructor skips it, and a moved-from Texture is left at 0 so the
  // texture is deleted exactly once.
  GLuint id = 0;
  Texture() = default;
  // RGBA32F, rows bottom-up, nearest filtering so texel centres read exactly.
  Texture(int w, int h, const std::vector<float>& rgba, GLint filter = GL_NEAREST) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows go in bottom-up order, as GL expects, so texel (0, 0) is the bottom-left of the
    // picture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // With edge clamping, coordinates outside 0..1 read the border texels.
    // FieldAccessorsAndGradient relies on this: field( -3.0, 0.5 ).r gives the first texel, 1/32.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unbinding afterwards means building a texture never changes what a later draw has bound.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A 1 x 1 texture, so every uv reads the same colour, whatever the filtering.
  static Texture Solid(const Vec4& c) { return Texture(1, 1, {c[0], c[1], c[2], c[3]}); }
  ~Texture() {
    if (id) glDeleteTextures(1, &id);
  }
  // The move takes the id and zeroes the source, so only the new owner deletes the texture.
  Texture(Texture&& o) noexcept : id(std::exchange(o.id, 0)) {}
  Texture& operator=(Texture&& o) noexcept {
    // Swapping hands the target's old texture to the source, which deletes it when it dies. In
    // LumenRender::SetUp the target's old id is 0, so nothing is deleted.
    std::swap(id, o.id);
    return *this;
  }
};

// Holds the linked program, or 0 when compiling or linking failed. `log` collects the messages of
// both stages and of the link, so a failing test can print them.
struct Program {
  GLuint id = 0;
  std::string log;
  ~Program() {
    if (id) glDeleteProgram(id);
  }
};

// Returns the compiled shader, or 0 on failure. The info log is appended even on success, so
// warnings also reach the caller's log.
GLuint CompileStage(GLenum type, const std::string& source, std::string* log) {
  GLuint sh = glCreateShader(type);
  const char* text = source.c_str();
  const GLint len = static_cast<GLint>(source.size());
  glShaderSource(sh, 1, &text, &len);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  GLint n = 0;
  glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &n);
  // The reported length includes the terminating NUL, so a length of 1 or less means the log is
  // empty.
  if (n > 1) {
    std::vector<char> buf(static_cast<size_t>(n));
    glGetShaderInfoLog(sh, n, nullptr, buf.data());
    *log += buf.data();
  }
  if (!ok) {
    // A failed shader is deleted here, because the caller only gets 0 and could not delete it
    // itself.
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

// Compiles and links with the SDK's effect vertex shader; id 0 on failure.
std::unique_ptr<Program> Link(const std::string& fragment) {
  auto p = std::make_unique<Program>();
  GLuint vs = CompileStage(GL_VERTEX_SHADER, Str(ffgltext::effect_vertex), &p->log);
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, &p->log);
  // The link is only tried when both stages compiled. Otherwise `id` stays 0 and the log holds the
  // compile errors.
  if (vs && fs) {
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    GLint n = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &n);
    if (n > 1) {
      std::vector<char> buf(static_cast<size_t>(n));
      glGetProgramInfoLog(prog, n, nullptr, buf.data());
      p->log += buf.data();
    }
    if (ok)
      p->id = prog;
    else
      glDeleteProgram(prog);
  }
  // Once linked, the program no longer needs its shaders. In GL, deleting a shader that is still
  // attached only marks it, and it goes when the program is deleted.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return p;
}

// Names are looked up in each program when it is drawn. A name the program lacks gets location -1,
// and GL silently ignores setting a uniform at -1, so one Uniforms set can serve programs that use
// different parts of it.
struct Uniforms {
  std::map<std::string, float> floats;
  std::map<std::string, std::array<float, 2>> vec2s;
  std::map<std::string, GLuint> textures;  // sampler name -> texture
};

// Draws the full-screen quad with `prog` into a w x h GL_RGBA32F target and
// returns its pixels, rows bottom-up.
std::vector<Vec4> Render(GLuint prog, int w, int h, const Uniforms& u) {
  // Two triangles covering the clip square. Each vertex has four position floats (x, y, z, w) and
  // two texture coordinate floats, which matches the 6-float stride set below.
  static const float kQuad[] = {
      -1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1,  1, 0, 1, 1, 1,
      -1, -1, 0, 1, 0, 0, 1, 1,  0, 1, 1, 1, -1, 1, 0, 1, 0, 1,
  };
  GLuint vao = 0, vbo = 0, fbo = 0, color = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Attribute 0 takes the vec4 position; attribute 1 takes the uv found 4 floats into each vertex.
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<const void*>(4 * sizeof(float)));

  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  // A float target, so values outside 0..1, NaN markers and the -7 clear value all read back
  // unclamped.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  // An incomplete framebuffer would make the draw and the readback meaningless, so it is reported
  // right away.
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, w, h);
  glClearColor(-7, -7, -7, -7);  // a value no test expects: unwritten pixels show
  glClear(GL_COLOR_BUFFER_BIT);

  // Every sampler not named reads the (transparent) unit 0.
  Texture blank = Texture::Solid({0, 0, 0, 0});
  // Unit 0 holds the transparent texture before the program is bound. Sampler uniforms start at 0,
  // so every sampler that is not named reads it.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, blank.id);
  glUseProgram(prog);
  // Named textures take units 1, 2, ... in the map's order, which sorts by name, so they never
  // share unit 0 with the blank.
  int unit = 1;
  for (const auto& [name, tex] : u.textures) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
    glUniform1i(glGetUniformLocation(prog, name.c_str()), unit);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
  // glUniform calls act on the bound program, which is why they come after glUseProgram.
  for (const auto& [name, v] : u.floats) glUniform1f(glGetUniformLocation(prog, name.c_str()), v);
  for (const auto& [name, v] : u.vec2s)
    glUniform2f(glGetUniformLocation(prog, name.c_str()), v[0], v[1]);
  // A main program takes each pixel's position from its window position
  // over the area the pass fills: here the whole target, as the pipeline's.
  glUniform4f(glGetUniformLocation(prog, "fxDrawArea"), 0.f, 0.f, float(w), float(h));
  // Six vertices draw the two triangles of kQuad.
  glDrawArrays(GL_TRIANGLES, 0, 6);

  std::vector<Vec4> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  // Each RGBA float pixel is 16 bytes, so rows are always 4-aligned and `out` needs no row
  // padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
  // glGetError catches errors from any GL call made since the last check, including those in this
  // draw's setup.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &color);
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  // Units are unbound from the highest one used down to 0, so the next Render starts with no
  // leftover bindings. `blank` is deleted when this function returns.
  for (int i = unit - 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  return out;
}

// ---------------------------------------------------------------- library programs

// The test program: library header, fx-safe block, switches, then the
// rewritten library, MIRA helpers, `functions` and a main that writes
// exprs[k] (anything a vec4 can be built from) into pixel column k.
std::string LibraryProgram(const std::string& functions, const std::vector<std::string>& exprs) {
  // `nanValue` and `infValue` are uniforms so that NaN and infinity reach the shader at run time,
  // where the compiler cannot fold them away.
  std::string header =
      "#version 410 core\n"
      "out vec4 fragColor;\n"
      "uniform vec2 resolution;\n"
      "uniform float time;\n"
      "uniform float deltaTime;\n"
      "uniform int frame;\n"
      "uniform float bpm;\n"
      "uniform float phase;\n"
      "in vec2 i_uv;\n"
      "uniform sampler2D inputTexture;\n"
      "uniform float nanValue;\n"
      "uniform float infValue;\n";
  // The parameters the library and the MIRA helpers read are declared here, since no SDK header is
  // used in this program.
  for (const char* name : kLibraryParams) header += std::string("uniform float ") + name + ";\n";

  // Columns come from gl_FragCoord.x, where pixel centres fall at k + 0.5, so int() gives k. The
  // default -9 marks a column with no expression, which is different from the -7 that Render
  // clears to.
  std::string main =
      "void main()\n{\n\tint col = int( gl_FragCoord.x );\n\tvec4 r = vec4( -9.0 );\n";
  for (size_t k = 0; k < exprs.size(); ++k)
    main += "\tif( col == " + std::to_string(k) + " ) r = vec4( " + exprs[k] + " );\n";
  main += "\tfragColor = r;\n}\n";

  // Only the text handed to RewriteBuiltinCalls is rewritten: the access and volume libraries, the
  // MIRA helpers, the extra functions and main. The header, the fx-safe math block and the
  // switches from DefineBlock are left as they are.
  return header + "\n" + Str(fxtext::common_fx_safe_math) +
         fxbase::DefineBlock(true, true, true, false) +
         fxbase::RewriteBuiltinCalls("\n" + Str(fxtext::common_library_access) +
                                     Str(fxtext::common_library_volume) +
                                     Str(effecttext::mira_helpers) + functions +
                                     main);
}

Uniforms LibraryDefaults() {
  Uniforms u;
  // Uniforms not listed here keep GL's starting value of 0. Studio_3D, Motion_Mode and Motion are
  // therefore off unless a test sets them, and CellularNoiseOnAFeaturePoint relies on `time` being
  // 0.
  u.floats = {{"nanValue", std::numeric_limits<float>::quiet_NaN()},
              {"infValue", std::numeric_limits<float>::infinity()},
              {"time", 0.0f},
              {"Scope", 1.0f},
              {"Mask_Source", 0.0f},
              {"Luma_Key", 0.12f},
              {"Inertia", 1.0f},
              {"Volume_3D", 0.0f},
              {"Mix", 1.0f}};
  u.vec2s = {{"resolution", {320.0f, 180.0f}},
             {"maxUV", {1.0f, 1.0f}},
             {"fieldTexel", {1.0f / 64, 1.0f / 64}}};
  return u;
}

class GlslLibrary : public ::testing::Test {
 protected:
  // One headless context serves every test in the suite. The unique_ptr is released into a raw
  // static, which TearDownTestSuite deletes.
  static void SetUpTestSuite() { gl_ = ffglhost::HeadlessGL::Create({}, &error_).release(); }
  static void TearDownTestSuite() {
    delete gl_;
    gl_ = nullptr;
  }
  // A fatal assertion, so every test stops at once and reports the creation error when there is no
  // context.
  void SetUp() override { ASSERT_NE(gl_, nullptr) << "no headless GL context: " << error_; }

  // Evaluates each expression once (one pixel each) and returns the results.
  std::vector<Vec4> Eval(const std::vector<std::string>& exprs,
                         const Uniforms& u = LibraryDefaults(), const std::string& functions = "") {
    // Each call builds and links a fresh program; the unique_ptr deletes it when the call returns.
    auto prog = Link(LibraryProgram(functions, exprs));
    EXPECT_NE(prog->id, 0u) << prog->log;
    // On a link failure, returning one -9 vector per expression keeps the sizes equal. CheckTable
    // then reports each component instead of stopping at its size check.
    if (!prog->id) return std::vector<Vec4>(exprs.size(), Vec4{-9, -9, -9, -9});
    // One pixel per expression: a row exprs.size() wide and 1 high.
    return Render(prog->id, static_cast<int>(exprs.size()), 1, u);
  }

  static ffglhost::HeadlessGL* gl_;
  static std::string error_;
};

// Static members need a definition outside the class. The context starts null until SetUpTestSuite
// runs.
ffglhost::HeadlessGL* GlslLibrary::gl_ = nullptr;
std::string GlslLibrary::error_;

// One row of a table: the GLSL expression and the vec4 it must give.
struct Expect {
  std::string expr;
  Vec4 value;
};

// Evaluates a table of expressions and compares every component.
void CheckTable(const std::vector<Vec4>& got, const std::vector<Expect>& table, float tol) {
  // A fatal check, because the loop below indexes `got` by the table's positions.
  ASSERT_EQ(got.size(), table.size());
  for (size_t k = 0; k < table.size(); ++k)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got[k][c], table[k].value[c], tol) << table[k].expr << " component " << c;
}

std::vector<std::string> Exprs(const std::vector<Expect>& table) {
  std::vector<std::string> e;
  for (const auto& t : table) e.push_back(t.expr);
  return e;
}

// ---------------------------------------------------------------- tests

TEST_F(GlslLibrary, PremultipliedOutputHelpers) {
  // Worked rows: colour is clamped to alpha, so 0.9 at alpha 0.5 becomes 0.5. Negatives become 0
  // and alpha above 1 becomes 1. Any NaN or infinity zeroes all four components. outPM clamps the
  // colour and then multiplies by the clamped alpha: (2, 0.5, -1) at 0.5 gives (0.5, 0.25, 0,
  // 0.5). `over` gives front + back * (1 - front alpha) = (0.2, 0.4, 0, 1).
  const std::vector<Expect> table = {
      {"safePM( vec4( 2.0, 0.5, nanValue, 1.0 ) )", {0, 0, 0, 0}},
      {"safePM( vec4( 0.9, 0.2, 0.1, 0.5 ) )", {0.5f, 0.2f, 0.1f, 0.5f}},
      {"safePM( vec4( 0.5, infValue, 0.1, 1.0 ) )", {0, 0, 0, 0}},
      {"safePM( vec4( 0.5, 0.1, 0.1, -infValue ) )", {0, 0, 0, 0}},
      {"safePM( vec4( -0.5, 0.2, 0.3, 1.5 ) )", {0, 0.2f, 0.3f, 1}},
      {"outPM( vec3( 2.0, 0.5, -1.0 ), 0.5 )", {0.5f, 0.25f, 0, 0.5f}},
      {"outPM( vec3( 0.5 ), 3.0 )", {0.5f, 0.5f, 0.5f, 1}},
      {"over( vec4( 0.2, 0.0, 0.0, 0.5 ), vec4( 0.0, 0.8, 0.0, 1.0 ) )", {0.2f, 0.4f, 0, 1}},
  };
  CheckTable(Eval(Exprs(table)), table, 1e-6f);
}

TEST_F(GlslLibrary, RewrittenBuiltinsRunGuarded) {
  // Written with the plain names; the rewriting makes them the fx versions.
  const float pi = 3.14159265f;
  // smoothstep( 1.0, 0.0, 0.25 ) runs falling: t = 0.75, and 3t² - 2t³ = 0.84375. Equal edges act
  // as a step that is 1 at the edge. A negative base in pow and a negative root in sqrt give 0.
  // log of 0 or of a negative number gives log of 1e-30. A zero vector normalises to (0, 0, 1) for
  // vec3 and to zeros for vec2 and vec4.
  const std::vector<Expect> table = {
      {"smoothstep( 1.0, 0.0, 0.25 )", {0.84375f, 0.84375f, 0.84375f, 0.84375f}},  // falling ramp
      {"vec4( smoothstep( 1.0, 0.0, 0.0 ), smoothstep( 1.0, 0.0, 1.0 ), smoothstep( 1.0, 0.0, 2.0 "
       "), 0.0 )",
       {1, 0, 0, 0}},
      {"vec4( smoothstep( 0.5, 0.5, 0.4 ), smoothstep( 0.5, 0.5, 0.5 ), smoothstep( 0.5, 0.5, 0.6 "
       "), 0.0 )",
       {0, 1, 1, 0}},
      {"vec4( smoothstep( vec2( 0.0, 1.0 ), vec2( 1.0, 0.0 ), vec2( 0.25 ) ), 0.0, 0.0 )",
       {0.15625f, 0.84375f, 0, 0}},
      {"vec4( smoothstep( 0.0, 1.0, vec3( -1.0, 0.5, 2.0 ) ), 0.0 )", {0, 0.5f, 1, 0}},
      {"smoothstep( vec4( 1.0 ), vec4( 0.0 ), vec4( 0.0, 0.25, 0.5, 1.0 ) )",
       {1, 0.84375f, 0.5f, 0}},
      {"vec4( pow( -1.0, 2.0 ), pow( 4.0, 0.5 ), pow( 0.0, 0.0 ), 0.0 )", {0, 2, 1, 0}},
      {"vec4( pow( vec3( -8.0, 9.0, 2.0 ), vec3( 1.0 / 3.0, 0.5, 3.0 ) ), 0.0 )", {0, 3, 8, 0}},
      {"vec4( sqrt( -4.0 ), sqrt( vec2( -1.0, 9.0 ) ), sqrt( 0.0 ) )", {0, 0, 3, 0}},
      {"vec4( log( 0.0 ), log2( 0.0 ), log2( 8.0 ), log( -1.0 ) )",
       {std::log(1e-30f), std::log2(1e-30f), 3, std::log(1e-30f)}},
      {"vec4( log2( vec3( 0.0, 1.0, 4.0 ) ), 0.0 )", {std::log2(1e-30f), 0, 2, 0}},
      {"vec4( atan( 0.0, 0.0 ), atan( 1.0, -1.0 ), atan( 1.0 ), atan( 1e-21, -1e-21 ) )",
       {0, 0.75f * pi, 0.25f * pi, 0}},
      {"vec4( normalize( vec3( 0.0 ) ), 0.0 )", {0, 0, 1, 0}},
      {"vec4( normalize( vec2( 0.0 ) ), normalize( vec2( 0.0, 5.0 ) ) )", {0, 0, 0, 1}},
      {"normalize( vec4( 0.0 ) )", {0, 0, 0, 0}},
      {"vec4( normalize( vec3( 3.0, 0.0, 4.0 ) ), 0.0 )", {0.6f, 0, 0.8f, 0}},
      {"inversesqrt( 4.0 )", {0.5f, 0.5f, 0.5f, 0.5f}},
  };
  CheckTable(Eval(Exprs(table)), table, 2e-5f);
}

TEST_F(GlslLibrary, NoLongerCompilesWhereTheGuardedVersionHasNoOverload) {
  // normalize( float ) and log( vec2 ) are valid GLSL; after the rewriting
  // they call fx functions without such overloads.
  for (const char* expr : {"normalize( 2.0 )", "vec4( log( vec2( 1.0 ) ), 0.0, 0.0 )"}) {
    // These are valid GLSL before the rewriting. The link must fail, and the log must not be
    // empty, so that the reason shows.
    auto prog = Link(LibraryProgram("", {expr}));
    EXPECT_EQ(prog->id, 0u) << expr << " compiled";
    EXPECT_FALSE(prog->log.empty()) << expr;
  }
}

// The luma key rows show the ramp: at key 0.12, straight grey 0.08 gives 0, 0.12 gives 0.5 and
// 0.16 gives 1. A transparent texel gives 0 even at key 0. Mask_Source 2 and a Scope below one
// half give 1 everywhere.
TEST_F(GlslLibrary, MaskAtHonoursScopeAndSource) {
  // Texels (premultiplied): straight grey 0.08 at alpha 0.5, 0.12 opaque,
  // 0.16 at alpha 0.5, transparent, opaque white.
  Texture input(5, 1, {0.04f, 0.04f, 0.04f, 0.5f, 0.12f, 0.12f, 0.12f, 1.0f, 0.08f, 0.08f,
                       0.08f, 0.5f,  0.0f,  0.0f, 0.0f,  0.0f,  1.0f,  1.0f, 1.0f,  1.0f});
  std::vector<std::string> exprs;
  // The texel centre of texel i is (i + 0.5) / 5, so each column reads exactly one texel.
  for (int i = 0; i < 5; ++i)
    exprs.push_back("maskAt( vec2( " + std::to_string((i + 0.5) / 5) + ", 0.5 ) )");
  exprs.push_back("vec4( srcRGB( vec2( 0.7, 0.5 ) ), 1.0 )");  // transparent texel

  struct Setting {
    const char* what;
    float scope, source, key;
    std::array<float, 5> mask;
  };
  const Setting settings[] = {
      {"luma key 0.12", 1, 1, 0.12f, {0, 0.5f, 1, 0, 1}},
      {"luma key 0 on a transparent texel", 1, 1, 0.0f, {1, 1, 1, 0, 1}},
      {"alpha", 1, 0, 0.12f, {0.5f, 1, 0.5f, 0, 1}},
      {"source 2", 1, 2, 0.12f, {1, 1, 1, 1, 1}},
      {"full frame", 0, 1, 0.12f, {1, 1, 1, 1, 1}},
  };
  for (const auto& s : settings) {
    Uniforms u = LibraryDefaults();
    u.floats["Scope"] = s.scope;
    u.floats["Mask_Source"] = s.source;
    u.floats["Luma_Key"] = s.key;
    u.textures["inputTexture"] = input.id;
    const auto got = Eval(exprs, u);
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(got[i][0], s.mask[i], 1e-4f) << s.what << ", texel " << i;
    // srcRGB of a texel with zero alpha gives black instead of dividing by that zero alpha.
    EXPECT_EQ(got[5], (Vec4{0, 0, 0, 1})) << "srcRGB of a transparent texel";
  }
}

TEST_F(GlslLibrary, GradientHexAndGeometry) {
  const std::string abcd =
      "vec3( 1.0, 0.0, 0.0 ), vec3( 0.0, 1.0, 0.0 ), vec3( 0.0, 0.0, 1.0 ), vec3( 1.0, 1.0, 1.0 )";
  // grad4 clamps t to 0..1, so -1 gives the first colour and 2 the last. Its stops sit at 0, 1/3,
  // 2/3 and 1: 0.5 lies halfway between the second and third colours, giving (0, 0.5, 0.5), and
  // 1/6 lies halfway between the first and second. hex( 0xFF8000 ) gives bytes over 255.
  const std::vector<Expect> table = {
      {"vec4( grad4( -1.0, " + abcd + " ), 0.0 )", {1, 0, 0, 0}},
      {"vec4( grad4( 2.0, " + abcd + " ), 0.0 )", {1, 1, 1, 0}},
      {"vec4( grad4( 0.5, " + abcd + " ), 0.0 )", {0, 0.5f, 0.5f, 0}},
      {"vec4( grad4( 1.0 / 6.0, " + abcd + " ), 0.0 )", {0.5f, 0.5f, 0, 0}},
      {"vec4( hex( 0xFF8000 ), 0.0 )", {1, 128.0f / 255, 0, 0}},
      {"vec4( rot2( PI / 2.0 ) * vec2( 1.0, 0.0 ), 0.0, 0.0 )", {0, 1, 0, 0}},
      {"vec4( ASPECT(), PX(), toUV( toP( vec2( 0.25, 0.75 ) ) ) )", {320, 1, 0.25f, 0.75f}},
  };
  Uniforms u = LibraryDefaults();
  u.vec2s["resolution"] = {320.0f, 0.0f};  // ASPECT and PX stay finite
  CheckTable(Eval(Exprs(table), u), table, 1e-5f);
}

TEST_F(GlslLibrary, FieldAccessorsAndGradient) {
  // Mask field: r rises left to right (0 .. 1 over the picture under linear
  // filtering), b falls; the body physics field is constant.
  std::vector<float> ramp;
  // The r channel across 16 texels runs from 1/32 to 31/32, rising by about 1 over the picture, so
  // its gradient is 1 per uv. b falls at the same rate, and g is constant.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x)
      ramp.insert(ramp.end(), {(x + 0.5f) / 16, 0.5f, 1 - (x + 0.5f) / 16, 0.25f});
  Texture mask(16, 4, ramp, GL_LINEAR);
  Texture phys = Texture::Solid({0.3f, -0.2f, 0.01f, 0.004f});
  Texture motion = Texture::Solid({0.7f, 0.6f, 0.5f, 1.0f});
  Uniforms u = LibraryDefaults();
  u.textures["maskField"] = mask.id;
  u.textures["physField"] = phys.id;
  u.textures["motionField"] = motion.id;
  u.vec2s["fieldTexel"] = {1.0f / 16, 1.0f / 4};
  u.floats["Inertia"] = 2.0f;
  const float aspect = 320.0f / 180.0f;
  // bodyVel and inertiaD are physField's rg and ba. The P versions scale them: with Inertia 2 and
  // aspect 320/180, bodyVelP is (0.3 * 1.6 * aspect, -0.2 * 1.6) and inertiaP is (0.01 * aspect *
  // 2, 0.004 * 2).
  const std::vector<Expect> table = {
      {"vec4( fieldGrad( vec2( 0.5, 0.5 ), 0 ), fieldGrad( vec2( 0.4, 0.5 ), 2 ) )", {1, 0, -1, 0}},
      {"vec4( fieldGrad( vec2( 0.5, 0.5 ), 1 ), field( vec2( 0.5, 0.5 ) ).rb )",
       {0, 0, 0.5f, 0.5f}},
      {"vec4( field( vec2( -3.0, 0.5 ) ).r, field( vec2( 4.0, 0.5 ) ).r, 0.0, 0.0 )",
       {1.0f / 32, 31.0f / 32, 0, 0}},
      {"vec4( bodyVel( vec2( 0.5 ) ), inertiaD( vec2( 0.5 ) ) )", {0.3f, -0.2f, 0.01f, 0.004f}},
      {"vec4( bodyVelP( vec2( 0.5 ) ), inertiaP( vec2( 0.5 ) ) )",
       {0.3f * 1.6f * aspect, -0.2f * 1.6f, 0.01f * aspect * 2, 0.004f * 2}},
      {"motionAt( vec2( 0.5 ) )", {0.7f, 0.6f, 0.5f, 1.0f}},
  };
  CheckTable(Eval(Exprs(table), u), table, 1e-4f);
}

TEST_F(GlslLibrary, HashesAndNoisesStayInRange) {
  // Each function over 4096 scattered inputs: (min, max, any non-finite, -).
  const std::string functions = R"(
vec4 rangeOf( int which )
{
	float lo = 1e9;
	float hi = -1e9;
	float bad = 0.0;
	for( int i = 0; i < 4096; i++ )
	{
		vec2 p = vec2( float( i % 64 ), float( i / 64 ) ) * 1.37 - 40.0 + vec2( 0.113, -0.071 ) * float( i );
		float v;
		if( which == 0 ) v = fbm2( p );
		else if( which == 1 ) v = vnoise( p * 3.1 );
		else if( which == 2 ) v = hash21( p * 17.0 );
		else if( which == 3 ) v = hash11( p.x * 29.0 + p.y );
		else if( which == 4 ) { vec2 h = hash22( p * 7.0 ); v = ( i % 2 == 0 ) ? h.x : h.y; }
		else if( which == 5 ) { vec3 h = hash32( p * 5.0 ); v = ( i % 3 == 0 ) ? h.x : ( i % 3 == 1 ? h.y : h.z ); }
		else if( which == 6 ) v = snoise( vec3( p * 0.37, float( i ) * 0.01 ) );
		else v = fbm3( vec3( p * 0.21, 1.0 - float( i ) * 0.003 ) );
		if( isnan( v ) || isinf( v ) ) bad = 1.0;
		lo = min( lo, v );
		hi = max( hi, v );
	}
	return vec4( lo, hi, bad, 0.0 );
}
)";
  const char* names[] = {"fbm2",   "vnoise", "hash21", "hash11",
                         "hash22", "hash32", "snoise", "fbm3"};
  std::vector<std::string> exprs;
  // One column per function. Each column runs the whole 4096-step loop in a single fragment.
  for (int k = 0; k < 8; ++k) exprs.push_back("rangeOf( " + std::to_string(k) + " )");
  const auto got = Eval(exprs, LibraryDefaults(), functions);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(got[k][2], 0.0f) << "non-finite value";
    // The first six are expected in 0..1, snoise within about -1..1 and fbm3 within about 0..1.
    // The 0.05 margins allow for the approximate ranges.
    if (k <= 5) {  // 0..1 by construction
      EXPECT_GE(got[k][0], 0.0f);
      EXPECT_LE(got[k][1], 1.0f);
    } else if (k == 6) {  // about -1..1
      EXPECT_GE(got[k][0], -1.05f);
      EXPECT_LE(got[k][1], 1.05f);
    } else {  // about 0..1
      EXPECT_GE(got[k][0], -0.05f);
      EXPECT_LE(got[k][1], 1.05f);
    }
    EXPECT_GT(got[k][1] - got[k][0], 0.3f) << "suspiciously flat";
  }
}

TEST_F(GlslLibrary, ColourConversions) {
  // With saturation 0, hsv2rgb gives the value in every channel, whatever the hue. Pure blue at
  // 0.5 has hue 2/3. Luma uses the weights 0.299, 0.587 and 0.114, and contrastF( 0.75, 0.5 )
  // reaches 1.
  const std::vector<Expect> table = {
      {"vec4( rgb2hsv( vec3( 0.0 ) ), 0.0 )", {0, 0, 0, 0}},
      {"vec4( rgb2hsv( vec3( 1.0, 0.0, 0.0 ) ), 0.0 )", {0, 1, 1, 0}},
      {"vec4( rgb2hsv( vec3( 0.0, 0.0, 0.5 ) ), 0.0 )", {2.0f / 3, 1, 0.5f, 0}},
      {"vec4( rgb2hsv( vec3( 0.4 ) ), 0.0 )", {0, 0, 0.4f, 0}},
      {"vec4( hsv2rgb( vec3( 0.0, 0.0, 0.6 ) ), 0.0 )", {0.6f, 0.6f, 0.6f, 0}},
      {"vec4( hsv2rgb( vec3( 0.37, 0.0, 0.6 ) ), 0.0 )", {0.6f, 0.6f, 0.6f, 0}},
      {"vec4( hsv2rgb( vec3( 0.9, 0.0, 0.25 ) ), 0.0 )", {0.25f, 0.25f, 0.25f, 0}},
      {"vec4( hsv2rgb( vec3( 0.0, 1.0, 1.0 ) ), 0.0 )", {1, 0, 0, 0}},
      {"vec4( hueRGB( 1.5, 1.0 ), 0.0 )", {0, 1, 1, 0}},
      {"vec4( hsv2rgb( rgb2hsv( vec3( 0.2, 0.5, 0.8 ) ) ), 0.0 )", {0.2f, 0.5f, 0.8f, 0}},
      {"vec4( luma( vec3( 1.0, 0.0, 0.0 ) ), luma( vec3( 0.0, 1.0, 0.0 ) ), luma( vec3( 0.0, 0.0, "
       "1.0 ) ), "
       "contrastF( 0.75, 0.5 ) )",
       {0.299f, 0.587f, 0.114f, 1}},
  };
  CheckTable(Eval(Exprs(table)), table, 1e-5f);
}

TEST_F(GlslLibrary, CellularNoiseOnAFeaturePoint) {
  // The cell ids come from a uniform (time is 0) so that the compiler
  // cannot fold the feature point at compile time with other rounding.
  const std::string functions = R"(
vec4 onFeature( vec2 id )
{
	id += vec2( time );
	return vec4( vor( id + hash22( id ) ), 0.0, 0.0 );
}
)";
  const std::vector<std::string> exprs = {
      "onFeature( vec2( 3.0, -2.0 ) )",
      "onFeature( vec2( 41.0, 17.0 ) )",
      "onFeature( vec2( -120.0, 7.0 ) )",
      "vec4( vor( vec2( 0.3, 0.7 ) ), 0.0, 0.0 )",
  };
  const auto got = Eval(exprs, LibraryDefaults(), functions);
  // At a cell's own feature point, the nearest distance (x) is about 0 and the second distance (y)
  // is positive.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got[k][0], 0.0f, 1e-5f) << exprs[k];
    EXPECT_GT(got[k][1], 0.0f) << exprs[k];
  }
  // At an ordinary point, the nearest distance is positive and no larger than the second, which
  // stays below 9.
  EXPECT_GT(got[3][0], 0.0f);
  EXPECT_LE(got[3][0], got[3][1]);
  EXPECT_LT(got[3][1], 9.0f);
}

TEST_F(GlslLibrary, MemoryAccessors) {
  Texture echo[4] = {Texture::Solid({0.1f, 0, 0, 1}), Texture::Solid({0.2f, 0, 0, 1}),
                     Texture::Solid({0.3f, 0, 0, 1}), Texture::Solid({0.4f, 0, 0, 1})};
  // 4 x 2 texels, each holding its own (x, y).
  std::vector<float> cells;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) cells.insert(cells.end(), {float(x), float(y), 0.0f, 1.0f});
  Texture state(4, 2, cells, GL_LINEAR);
  Texture pre(4, 2, cells, GL_LINEAR);

  Uniforms u = LibraryDefaults();
  for (int i = 0; i < 4; ++i) u.textures["echoTex" + std::to_string(i)] = echo[i].id;
  u.textures["stateTex"] = state.id;
  u.textures["preTex"] = pre.id;
  // echoAt takes its index modulo-free: 7 and -1 both read the last echo texture. stateCell and
  // preCell read whole texels despite linear filtering. (0.55, 0.3) on 4 x 2 gives cell (2, 0)
  // because 0.55 * 4 = 2.2; (1, 1) and (7, -3) clamp to the last column.
  const std::vector<Expect> table = {
      {"echoAt( 0, vec2( 0.5 ) )", {0.1f, 0, 0, 1}},
      {"echoAt( 2, vec2( 0.5 ) )", {0.3f, 0, 0, 1}},
      {"echoAt( 7, vec2( 0.5 ) )", {0.4f, 0, 0, 1}},
      {"echoAt( -1, vec2( 0.5 ) )", {0.4f, 0, 0, 1}},
      {"stateCell( vec2( 1.0, 1.0 ) )", {3, 1, 0, 1}},
      {"stateCell( vec2( 0.0, 0.0 ) )", {0, 0, 0, 1}},
      {"stateCell( vec2( 0.55, 0.3 ) )", {2, 0, 0, 1}},
      {"stateCell( vec2( 7.0, -3.0 ) )", {3, 0, 0, 1}},
      {"preCell( vec2( 1.0, 1.0 ) )", {3, 1, 0, 1}},
      {"preCell( vec2( 0.3, 0.9 ) )", {1, 1, 0, 1}},
  };
  CheckTable(Eval(Exprs(table), u), table, 1e-6f);
}

TEST_F(GlslLibrary, VolumeLookKeepsFlatAndEmptyPicturesUnchanged) {
  // A flat field (every channel constant, large blur above 0.98), a field
  // with no performer, and a ramp field with real slopes.
  Texture flat = Texture::Solid({1, 1, 1, 0.5f});
  std::vector<float> ramp;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // v is 0 up to column 4 and 1 from column 12. Each row scales it from 0.5 up to about 0.97,
      // so the field has slopes in both x and y.
      const float v = std::min(1.0f, std::max(0.0f, (x - 4) / 8.0f)) * (0.5f + y / 32.0f);
      ramp.insert(ramp.end(), {v, v, v, 0.3f + 0.4f * v});
    }
  Texture slope(16, 16, ramp, GL_LINEAR);
  Texture empty = Texture::Solid({0, 0, 0, 0});
  Texture input = Texture::Solid({0.3f, 0.2f, 0.1f, 0.5f});
  const std::string hud = R"(
vec4 hudTest( vec4 hud )
{
	vec3 col = vec3( 0.2, 0.4, 0.6 );
	float alpha = 0.5;
	hudOver( col, alpha, hud );
	return vec4( col, alpha );
}
)";
  const std::vector<std::string> exprs = {
      "vec4( vol3D( vec3( 0.3, 0.6, 0.9 ), vec2( 0.5 ), 1.0 ), 0.0 )",
      "vec4( vol3D( vec3( 0.3, 0.6, 0.9 ), vec2( 0.5 ), 0.001 ), 0.0 )",
      "make3DPM( vec4( 0.12, 0.3, 0.06, 0.6 ), vec2( 0.5 ), 0.0, 0.0, 0.0 )",
      "vol3DPM( vec4( 0.12, 0.3, 0.06, 0.6 ), vec2( 0.5 ), 0.0 )",
      "hudTest( vec4( 0.1, 0.2, 0.3, 1.0 ) )",
      "hudTest( vec4( 0.0 ) )",
  };
  struct FieldCase {
    const char* what;
    GLuint field;
    // True where vol3D with amount 1 must hand back its colour unchanged: on a constant field and
    // on an empty one.
    bool volUnchanged;  // vol3D with amt 1 returns its colour
  };
  const FieldCase fields[] = {{"flat field", flat.id, true},
                              {"no performer", empty.id, true},
                              {"sloped field", slope.id, false}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.what);
    Uniforms u = LibraryDefaults();
    u.textures["maskField"] = f.field;
    u.textures["inputTexture"] = input.id;
    u.vec2s["fieldTexel"] = {1.0f / 16, 1.0f / 16};
    const auto got = Eval(exprs, u, hud);
    const Vec4 col{0.3f, 0.6f, 0.9f, 0};
    for (int c = 0; c < 3; ++c) {
      if (f.volUnchanged) {
        EXPECT_NEAR(got[0][c], col[c], 1e-5f) << "vol3D amt 1, component " << c;
      }
      // An amount of 0.001 must change nothing on any field, to 1e-7.
      EXPECT_NEAR(got[1][c], col[c], 1e-7f) << "vol3D amt 0.001, component " << c;
    }
    if (!f.volUnchanged) {
      EXPECT_GT(std::fabs(got[0][0] - col[0]) + std::fabs(got[0][2] - col[2]), 1e-3f)
          << "no relief";
    }
    const Vec4 fx{0.12f, 0.3f, 0.06f, 0.6f};
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(got[2][c], fx[c], 1e-5f) << "make3DPM with all factors 0, component " << c;
      EXPECT_NEAR(got[3][c], fx[c], 1e-5f) << "vol3DPM amt 0, component " << c;
    }
    // An opaque hud replaces colour and alpha; a fully transparent one leaves them as they were.
    EXPECT_EQ(got[4], (Vec4{0.1f, 0.2f, 0.3f, 1.0f})) << "opaque hud";
    EXPECT_EQ(got[5], (Vec4{0.2f, 0.4f, 0.6f, 0.5f})) << "transparent hud";
  }
}

TEST_F(GlslLibrary, FinishBlendsWithTheInputAndGuards) {
  // A premultiplied input: straight colour (0.4, 0.2, 0.1) at alpha 0.5.
  Texture input = Texture::Solid({0.2f, 0.1f, 0.05f, 0.5f});
  const std::vector<std::string> exprs = {
      "finish( vec3( 0.5, 0.25, 1.0 ), 0.5, vec2( 0.5 ) )",
      "finish( vec3( 2.0, 0.5, -1.0 ), 3.0, vec2( 0.5 ) )",
  };
  Uniforms u = LibraryDefaults();
  u.textures["inputTexture"] = input.id;

  // With Mix at 0, both calls must give the input exactly, whatever colour and alpha they pass.
  u.floats["Mix"] = 0.0f;
  auto got = Eval(exprs, u);
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got[k][c], (Vec4{0.2f, 0.1f, 0.05f, 0.5f})[c], 1e-6f) << "Mix 0: " << exprs[k];

  u.floats["Mix"] = 1.0f;
  got = Eval(exprs, u);
  for (int c = 0; c < 4; ++c) {
    // With Mix at 1, colour (0.5, 0.25, 1) at alpha 0.5 comes out premultiplied as (0.25, 0.125,
    // 0.5, 0.5).
    EXPECT_NEAR(got[0][c], (Vec4{0.25f, 0.125f, 0.5f, 0.5f})[c], 1e-6f) << "Mix 1, component " << c;
    // Colour (2, 0.5, -1) is clamped to (1, 0.5, 0) and alpha 3 to 1.
    EXPECT_NEAR(got[1][c], (Vec4{1, 0.5f, 0, 1})[c], 1e-6f)
        << "clamped colour and alpha, component " << c;
  }
}

// ---------------------------------------------------------------- the assembled effect

TEST_F(GlslLibrary, AssembledEffectTextLinks) {
  const auto out = AssembleLumen();
  // The SDK header supplies the declarations that the assembled main text uses.
  auto prog = Link(SdkHeader() + out.mainText);
  EXPECT_NE(prog->id, 0u) << prog->log;
}

TEST_F(GlslLibrary, PreAndStateVariantsLink) {
  const std::string body =
      "vec4 fxPre( vec2 uv ) { return vec4( pow( uv.x, 2.0 ), srcPM( uv ).a, maskAt( uv ), 1.0 ); "
      "}\n"
      "vec4 fxState( vec2 uv ) { return stateAt( uv ) * 0.5 + preAt( uv ); }\n"
      "void main() { fragColor = fxState( i_uv ); }\n";
  // Both pre and state variants are switched on. Each of the two generated texts must link on its
  // own with the same SDK header.
  const auto out = fxbase::AssembleFragmentShaders({body, true, true, false, true, true});
  for (const std::string* text : {&out.preSource, &out.stateSource}) {
    auto prog = Link(SdkHeader() + *text);
    EXPECT_NE(prog->id, 0u) << prog->log;
  }
}

// The framework main around a tiny effect body.
class OutputWrapper : public GlslLibrary {
 protected:
  static constexpr int kW = 8, kH = 4;

  // Starts from the host defaults with Inertia 1 and fxInertiaPre 0, then overlays `extra`.
  // Textures come only from `extra`, so any sampler it does not name reads transparent unit 0.
  std::vector<Vec4> RenderBody(const std::string& body, bool stdMotion, const Uniforms& extra) {
    const auto text = fxbase::AssembleFragmentShaders({body, true, stdMotion, false, false, false});
    auto prog = Link(SdkHeader() + text.mainText);
    EXPECT_NE(prog->id, 0u) << prog->log;
    if (!prog->id) return {};
    Uniforms u;
    for (const auto& p : kLumenParams) u.floats[p.first] = p.second;
    u.floats["Inertia"] = 1.0f;
    u.floats["fxInertiaPre"] = 0.0f;
    u.vec2s = {{"resolution", {float(kW), float(kH)}},
               {"maxUV", {1.0f, 1.0f}},
               {"fieldTexel", {1.0f / kW, 1.0f / kH}}};
    for (const auto& [k, v] : extra.floats) u.floats[k] = v;
    for (const auto& [k, v] : extra.vec2s) u.vec2s[k] = v;
    for (const auto& [k, v] : extra.textures) u.textures[k] = v;
    return Render(prog->id, kW, kH, u);
  }

  // Pixel centre of pixel i in uv.
  static std::array<float, 2> Centre(size_t i) {
    // Column i % kW and row i / kW, at the pixel centre. Pixel 9 gives (1.5 / 8, 1.5 / 4) =
    // (0.1875, 0.375).
    return {(float(i % kW) + 0.5f) / kW, (float(i / kW) + 0.5f) / kH};
  }
};

TEST_F(OutputWrapper, GenericInertiaShiftsTheEffectCoordinate) {
  const std::string body = "void main() { fragColor = vec4( i_uv, fxUV0 ); }\n";
  // A displacement that changes from texel to texel, 5 x 5 texels per
  // output pixel, so that the sunflower taps around a pixel centre (the
  // middle of a texel) read other values than the centre: a precomputed
  // mean (the pipeline binds it in the displacement's place at large
  // outputs) must be taken as it is there.
  constexpr int kTexW = 5 * kW, kTexH = 5 * kH;
  const auto tiled = [](int x, int y) -> std::array<float, 2> {
    return {(x + y) % 2 ? 0.01f : -0.006f, y % 2 ? 0.004f : -0.005f};
  };
  std::vector<float> tiledTexels;
  for (int y = 0; y < kTexH; ++y)
    for (int x = 0; x < kTexW; ++x) {
      const auto d = tiled(x, y);
      tiledTexels.insert(tiledTexels.end(), {d[0], d[1], 0.f, 0.f});
    }
  struct Case {
    const char* what;
    Vec4 phys;  // physField texel: ba is the spring displacement
    float inertia;
    float pre;  // fxInertiaPre: the displacement is the precomputed mean
    std::array<float, 2> shift;
  };
  // The limit keeps the direction: (0.03, 0.04) has length 0.05, and scaled to 0.02 it becomes
  // (0.012, 0.016). A displacement of 0.00325 comes through halved, as 0.001625.
  const Case cases[] = {
      {"Inertia 0", {0, 0, 0.01f, 0}, 0.0f, 0, {0, 0}},
      {"plain displacement", {0, 0, 0.01f, -0.004f}, 1.0f, 0, {0.01f, -0.004f}},
      {"doubled by Inertia 2", {0, 0, 0.01f, 0}, 2.0f, 0, {0.02f, 0}},
      {"limited to 0.02", {0, 0, 0.03f, 0.04f}, 1.0f, 0, {0.012f, 0.016f}},
      {"rest: below 0.0015 nothing", {0, 0, 0.001f, 0}, 1.0f, 0, {0, 0}},
      {"faded in between", {0, 0, 0.00325f, 0}, 1.0f, 0, {0.001625f, 0}},
      {"precomputed field", {0, 0, 0, 0}, 1.0f, 1, {0.01f, -0.004f}},
      {"precomputed field, read at the centre", {0, 0, 0, 0}, 1.0f, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the last case reads the tiled texture. There, a precomputed mean must be read at the
    // pixel centre alone, with no taps around it.
    const bool readTiles = c.pre > 0.5f && c.shift == std::array<float, 2>{0, 0};
    Texture phys = Texture::Solid(c.phys);
    // The pipeline's two-channel copy of physField's displacement, or
    // the precomputed mean in its place.
    Texture displacement = readTiles      ? Texture(kTexW, kTexH, tiledTexels)
                           : c.pre > 0.5f ? Texture::Solid({0.01f, -0.004f, 0, 0})
                                          : Texture::Solid({c.phys[2], c.phys[3], 0, 0});
    Uniforms u;
    u.floats = {{"Inertia", c.inertia}, {"fxInertiaPre", c.pre}};
    u.textures = {{"physField", phys.id}, {"fxDisplacement", displacement.id}};
    // The input fills only part of its texture: the coordinates are
    // texture coordinates, the displacement is in uv.
    const std::array<float, 2> maxUV{0.5f, 0.75f};
    // maxUV scales the results into the part of the texture the input fills. The shift itself
    // stays in uv.
    u.vec2s = {{"maxUV", maxUV}};
    const auto px = RenderBody(body, true, u);
    ASSERT_EQ(px.size(), size_t(kW * kH));
    for (size_t i = 0; i < px.size(); ++i) {
      const auto uv = Centre(i);
      auto shift = c.shift;
      // The middle texel of the pixel's 5 x 5 block, column * 5 + 2 and row * 5 + 2, lies under
      // the pixel centre.
      if (readTiles) shift = tiled(int(i % kW) * 5 + 2, int(i / kW) * 5 + 2);
      // For example, pixel 0 with the plain displacement: uv 0.0625 minus 0.01, times maxUV 0.5,
      // gives 0.02625.
      EXPECT_NEAR(px[i][0], (uv[0] - shift[0]) * maxUV[0], 1e-5f) << "pixel " << i;
      EXPECT_NEAR(px[i][1], (uv[1] - shift[1]) * maxUV[1], 1e-5f) << "pixel " << i;
      EXPECT_NEAR(px[i][2], uv[0] * maxUV[0], 1e-5f) << "fxUV0 stays put, pixel " << i;
      EXPECT_NEAR(px[i][3], uv[1] * maxUV[1], 1e-5f) << "fxUV0 stays put, pixel " << i;
    }
  }
}

TEST_F(OutputWrapper, StudioLookAndMotionReveal) {
  const std::string body = "void main() { fragColor = vec4( 0.1, 0.2, 0.3, 0.5 ); }\n";
  const Vec4 effect{0.1f, 0.2f, 0.3f, 0.5f};
  const Vec4 inputPx{0.4f, 0.3f, 0.2f, 1.0f};
  Texture input = Texture::Solid(inputPx);
  Texture still = Texture::Solid({0, 0, 0, 0});
  Texture moving = Texture::Solid({1, 0, 0, 0});
  struct Case {
    const char* what;
    bool stdMotion;
    float studio, mode, motion;
    GLuint reveal;
    int expect;  // 0 effect, 1 input, 2 something else (the 3D look), 3 half way between input and
                 // effect
  };
  // A revealField red of 1 marks motion, so the effect shows; 0 marks stillness, so the input
  // shows. With Motion at 0.5 the result is the average of effect and input. Values of 0.001 count
  // as off.
  const Case cases[] = {
      {"all off", true, 0.0f, 0, 1, still.id, 0},
      {"Studio_3D at 0.001 is off", true, 0.001f, 0, 1, still.id, 0},
      {"Studio_3D on", true, 1.0f, 0, 1, still.id, 2},
      {"reveal on, still picture", true, 0.0f, 1, 1, still.id, 1},
      {"reveal on, moving picture", true, 0.0f, 1, 1, moving.id, 0},
      {"reveal with Motion at 0.001 is off", true, 0.0f, 1, 0.001f, still.id, 0},
      {"reveal at Motion 0.5 lets half of the effect through", true, 0.0f, 1, 0.5f, still.id, 3},
      {"reveal not compiled in", false, 0.0f, 1, 1, still.id, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Uniforms u;
    u.floats = {
        {"Studio_3D", c.studio}, {"Motion_Mode", c.mode}, {"Motion", c.motion}, {"Inertia", 0.0f}};
    u.textures = {{"inputTexture", input.id}, {"revealField", c.reveal}};
    const auto px = RenderBody(body, c.stdMotion, u);
    ASSERT_EQ(px.size(), size_t(kW * kH));
    for (const auto& p : px) {
      if (c.expect == 2) {
        float diff = 0;
        for (int k = 0; k < 4; ++k) diff += std::fabs(p[k] - effect[k]);
        // The studio look only has to differ from the plain effect colour, by more than 1e-3
        // summed over the four components.
        EXPECT_GT(diff, 1e-3f);
      } else {
        for (int k = 0; k < 4; ++k) {
          const float want = c.expect == 0   ? effect[k]
                             : c.expect == 1 ? inputPx[k]
                                             : 0.5f * (effect[k] + inputPx[k]);
          EXPECT_NEAR(p[k], want, 1e-6f) << "component " << k;
        }
      }
    }
  }
}

// Renders the assembled effect at 96 x 54 over an input with an opaque
// disc "performer" (the mask field is the same disc).
class LumenRender : public GlslLibrary {
 protected:
  static constexpr int kW = 96, kH = 54;

  void SetUp() override {
    GlslLibrary::SetUp();
    if (HasFatalFailure()) return;
    prog_ = Link(SdkHeader() + AssembleLumen().mainText);
    ASSERT_NE(prog_->id, 0u) << prog_->log;
    std::vector<float> in, mask;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
        // Horizontal distance is stretched by 96/54, so the disc of radius 0.2 (in picture
        // heights) around (0.5, 0.55) is round on screen.
        const float d = std::hypot((u - 0.5f) * kW / kH, v - 0.55f);
        const float a = d < 0.2f ? 1.0f : 0.0f;
        // The input is premultiplied and fully transparent outside the disc. Its colour varies
        // with u and v, so a per-pixel comparison can catch a shift.
        in.insert(in.end(), {a * 0.8f, a * 0.5f * v, a * 0.3f * u, a});
        mask.insert(mask.end(), {a, a, a, a * 0.6f});
      }
    input_ = Texture(kW, kH, in, GL_LINEAR);
    mask_ = Texture(kW, kH, mask, GL_LINEAR);
    // The raw input values are kept so that MixZeroReturnsTheInput can compare each pixel against
    // them.
    inputPixels_ = in;
  }

  Uniforms Defaults() const {
    Uniforms u;
    for (const auto& p : kLumenParams) u.floats[p.first] = p.second;
    // The uniform `time` is fixed at 1.5 s, so every render of a setting draws the same frame.
    u.floats["time"] = 1.5f;
    u.floats["fxInertiaPre"] = 0.0f;
    u.vec2s = {{"resolution", {float(kW), float(kH)}},
               {"maxUV", {1.0f, 1.0f}},
               {"fieldTexel", {1.0f / kW, 1.0f / kH}}};
    u.textures = {{"inputTexture", input_.id}, {"maskField", mask_.id}};
    return u;
  }

  // Sum of alpha over columns [x0, x1) and rows [y0, y1) (pixels).
  static float AlphaSum(const std::vector<Vec4>& px, int x0, int x1, int y0, int y1) {
    float s = 0;
    // Pixels read back bottom-up, so row y starts at y * kW.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s += px[size_t(y) * kW + x][3];
    return s;
  }

  std::unique_ptr<Program> prog_;
  Texture input_, mask_;
  std::vector<float> inputPixels_;
};

TEST_F(LumenRender, OutputIsValidPremultipliedColour) {
  struct Setting {
    const char* what;
    std::map<std::string, float> floats;
  };
  const Setting settings[] = {
      {"defaults", {}},
      {"studio 3D, relief, motion reveal, both sides",
       {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Motion_Mode", 1.0f}, {"Direction", 2.0f}}},
      {"extremes",
       {{"Flow", 3.0f},
        {"Strands", 200.0f},
        {"Reach", 0.1f},
        {"Warmth", 0.0f},
        {"Rainbow", 0.0f},
        {"Height", 0.0f},
        {"Stars", 1.0f},
        {"Inertia", 2.0f}}},
  };
  Texture phys = Texture::Solid({0.3f, -0.2f, 0.01f, 0.004f});
  for (const auto& s : settings) {
    SCOPED_TRACE(s.what);
    Uniforms u = Defaults();
    u.textures["physField"] = phys.id;
    for (const auto& [k, v] : s.floats) u.floats[k] = v;
    const auto px = Render(prog_->id, kW, kH, u);
    float total = 0;
    for (const auto& p : px) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(std::isfinite(p[c]));
        ASSERT_GE(p[c], 0.0f);
        ASSERT_LE(p[c], 1.0f + 1e-6f);
      }
      // The output is premultiplied, so no colour channel may exceed alpha.
      for (int c = 0; c < 3; ++c) ASSERT_LE(p[c], p[3] + 1e-6f);
      total += p[3];
    }
    // The total alpha must exceed 3 % of the pixel count: 0.3 * 96 * 54 * 0.1 is about 155.5.
    EXPECT_GT(total, 0.3f * kW * kH * 0.1f) << "almost nothing drawn";
  }
}

TEST_F(LumenRender, MixZeroReturnsTheInput) {
  Uniforms u = Defaults();
  // Inertia 0 keeps the coordinates unshifted, so with Mix at 0 each pixel must equal the input
  // texel beneath it.
  u.floats["Mix"] = 0.0f;
  u.floats["Inertia"] = 0.0f;
  const auto px = Render(prog_->id, kW, kH, u);
  for (size_t i = 0; i < px.size(); ++i)
    for (int c = 0; c < 4; ++c)
      ASSERT_NEAR(px[i][c], inputPixels_[i * 4 + c], 1e-5f) << "pixel " << i;
}

TEST_F(LumenRender, DirectionPicksTheSideOfTheStreams) {
  // Regions beside the disc (columns 37..59, rows 19..40), in rows that
  // cross it, around and above the shoulder line, within the trace's reach.
  const int rows0 = 28, rows1 = 39;
  struct Setting {
    float direction;
    bool left, right;
  };
  // Direction 0 should fill only the right region, 1 only the left, and 2 both.
  for (const Setting s :
       {Setting{0, false, true}, Setting{1, true, false}, Setting{2, true, true}}) {
    SCOPED_TRACE("Direction " + std::to_string(s.direction));
    Uniforms u = Defaults();
    u.floats["Direction"] = s.direction;
    u.floats["Inertia"] = 0.0f;
    const auto px = Render(prog_->id, kW, kH, u);
    const float left = AlphaSum(px, 10, 30, rows0, rows1);
    const float right = AlphaSum(px, 66, 86, rows0, rows1);
    // Each region is 20 columns by 11 rows, 220 cells. More than 22 in summed alpha counts as
    // streams being there.
    const float cells = 20.0f * (rows1 - rows0);
    // Without streams only the odd star remains (about 1 % of 5 x 5 cells).
    EXPECT_EQ(left > 0.1f * cells, s.left) << "left " << left;
    EXPECT_EQ(right > 0.1f * cells, s.right) << "right " << right;
  }
}

}  // namespace
