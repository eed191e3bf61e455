// Fragment shader assembly: the text rules (call rewriting, texture
// coordinate redirect, entry renaming, inertia detection, switches) and how
// the main text and its pre/state variants are put together.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "EffectText.h"
#include "FxText.h"
#include "fxbase/ShaderAssembly.h"

using fxbase::AssembleFragmentShaders;
using fxbase::AssemblyInput;
using fxbase::DefineBlock;
using fxbase::DetectGenericInertia;
using fxbase::RedirectTexCoord;
using fxbase::RenameFirstMain;
using fxbase::RewriteBuiltinCalls;

namespace {

struct TextCase {
  const char* what;
  const char* in;
  const char* out;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.what; }

// Counts overlapping hits too, because each search resumes one byte past the previous hit rather
// than past the whole match; e.g. "aaa" holds "aa" twice. An empty needle matches at every
// position from 0 to the end, so it would give size + 1.
size_t Count(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// The MIRA helper block and lumen_drifter are joined with no separator, so the helper text must
// end in its own newline; its closing banner line, checked in LumenBodyIsTheMiraBlockThenItsMain,
// ends in '\n'.
std::string LumenBody() {
  return std::string(effecttext::mira_helpers) +
         std::string(effecttext::lumen_drifter);
}

// ---------------------------------------------------------------- rewriting

const TextCase kRewriteCases[] = {
    {"each of the seven names",
     "smoothstep(a,b,x) normalize(v) sqrt(x) pow(x,y) atan(y,x) log2(x) log(x)",
     "fxSmoothstep(a,b,x) fxNormalize(v) fxSqrt(x) fxPow(x,y) fxAtan(y,x) fxLog2(x) fxLog(x)"},
    {"name at the very start of the text", "sqrt(2.0)", "fxSqrt(2.0)"},
    {"blanks before the parenthesis are kept", "x = pow  (a, b);", "x = fxPow  (a, b);"},
    {"tabs before the parenthesis are kept", "x = log2\t\t(a);", "x = fxLog2\t\t(a);"},
    {"mixed blanks and tabs", "atan \t (y, x)", "fxAtan \t (y, x)"},
    {"newline before the parenthesis", "x = pow\n(a, b);", "x = pow\n(a, b);"},
    {"blank then newline before the parenthesis", "x = sqrt \n(a);", "x = sqrt \n(a);"},
    {"carriage return before the parenthesis", "x = sqrt\r\n(a);", "x = sqrt\r\n(a);"},
    {"name at the end of the text", "float pow", "float pow"},
    {"name and blanks at the end of the text", "x = sqrt  ", "x = sqrt  "},
    {"not followed by a call", "float sqrt = 1.0; pow + 1", "float sqrt = 1.0; pow + 1"},
    {"inversesqrt stays the built-in", "inversesqrt(x) + inversesqrt (y)",
     "inversesqrt(x) + inversesqrt (y)"},
    {"name that merely ends in a rule's name", "mysqrt(x) rpow(x) xlog(x) unnormalize(v)",
     "mysqrt(x) rpow(x) xlog(x) unnormalize(v)"},
    {"preceded by a dot", "s.pow(x) v.log(y)", "s.pow(x) v.log(y)"},
    {"preceded by an underscore", "_sqrt(x) my_pow(a,b)", "_sqrt(x) my_pow(a,b)"},
    {"preceded by a digit", "2sqrt(x)", "2sqrt(x)"},
    {"followed by a digit", "sqrt2(x) atan2(y,x) log10(x)", "sqrt2(x) atan2(y,x) log10(x)"},
    {"followed by a letter", "power(x) atanh(x) logic(x) sqrtf(x)",
     "power(x) atanh(x) logic(x) sqrtf(x)"},
    {"preceded by operators and parentheses", "-sqrt(x)*(pow(a,b))+!log(c)",
     "-fxSqrt(x)*(fxPow(a,b))+!fxLog(c)"},
    {"nested calls", "sqrt(sqrt(pow(pow(a,b),c)))", "fxSqrt(fxSqrt(fxPow(fxPow(a,b),c)))"},
    {"log2 is not touched again by the log rule", "log2(x) + log(x) + log2 (y)",
     "fxLog2(x) + fxLog(x) + fxLog2 (y)"},
    {"already guarded names stay", "fxLog2(x) fxLog(x) fxSqrt(x) fxPow(a,b) fxSmoothstep(a,b,x)",
     "fxLog2(x) fxLog(x) fxSqrt(x) fxPow(a,b) fxSmoothstep(a,b,x)"},
    {"calls in comments are rewritten too", "// smoothstep( 0.0, 1.0, x )",
     "// fxSmoothstep( 0.0, 1.0, x )"},
    {"adjacent occurrences", "sqrt(sqrt)(x)", "fxSqrt(sqrt)(x)"},
    {"repeated name without a call", "powpow(x)", "powpow(x)"},
    {"name right after a newline", "a;\npow(x,y)", "a;\nfxPow(x,y)"},
    {"empty text", "", ""},
};

// Together the kRewriteCases rows pin one rule. One of the seven names is renamed only when no
// letter, digit, underscore or dot comes before it. Only blanks or tabs, and never a newline or
// carriage return, may separate it from "(". Text inside comments is rewritten like any other.
class RewriteBuiltinCallsTest : public ::testing::TestWithParam<TextCase> {};

// The comparison is exact, so any byte added or dropped around a renamed call fails the case. For
// example, "pow  (a, b)" must keep both blanks.
TEST_P(RewriteBuiltinCallsTest, RewritesOnlyCallsThatStartAWord) {
  const TextCase& c = GetParam();
  EXPECT_EQ(RewriteBuiltinCalls(c.in), c.out);
}

// Each table row becomes its own test instance. A failure prints that row's label through the
// operator<< above.
INSTANTIATE_TEST_SUITE_P(Rules, RewriteBuiltinCallsTest, ::testing::ValuesIn(kRewriteCases));

TEST(RewriteBuiltinCalls, LongTextKeepsEveryByteOutsideTheNames) {
  // Many calls and near misses in one text: the result equals the text with
  // only the counted names swapped.
  std::string in, expected;
  // Each 59-byte line holds two real calls (pow with a blank before "(", and log2) and two near
  // misses (inversesqrt, and the dotted f.sqrt). The 20000 copies give about 1.18 million bytes
  // and 40000 renames.
  for (int i = 0; i < 20000; ++i) {
    in += "a = pow (b, c); d = inversesqrt(e); f.sqrt(g); h = log2(i)\n";
    expected += "a = fxPow (b, c); d = inversesqrt(e); f.sqrt(g); h = fxLog2(i)\n";
  }
  // One whole-string comparison shows that a long text neither loses nor shifts any byte between
  // the renamed names.
  EXPECT_EQ(RewriteBuiltinCalls(in), expected);
}

// ---------------------------------------------------------------- redirect

const TextCase kRedirectCases[] = {
    {"plain use", "texture( inputTexture, i_uv )", "texture( inputTexture, fxUV )"},
    {"every occurrence", "i_uv + i_uv / i_uv", "fxUV + fxUV / fxUV"},
    {"inside a longer identifier", "vec2 i_uv_dest = mi_uv;", "vec2 fxUV_dest = mfxUV;"},
    {"inside a comment", "// reads i_uv here", "// reads fxUV here"},
    {"back to back", "i_uvi_uv", "fxUVfxUV"},
    {"overlap with a prefix", "i_i_uv", "i_fxUV"},
    {"other case is left", "I_UV i_UV", "I_UV i_UV"},
    {"empty text", "", ""},
};

// The redirect cases require a plain, case-sensitive substring replace with no word-boundary
// check, so "mi_uv" becomes "mfxUV". The scan runs left to right: in "i_i_uv" no match starts at
// 0, and the one at 2 is replaced.
class RedirectTexCoordTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RedirectTexCoordTest, ReplacesEverySubstring) {
  const TextCase& c = GetParam();
  EXPECT_EQ(RedirectTexCoord(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(Rules, RedirectTexCoordTest, ::testing::ValuesIn(kRedirectCases));

// ---------------------------------------------------------------- entry point

const TextCase kRenameCases[] = {
    {"only the first main", "void main() { a(); }\nvoid main() { b(); }",
     "void fxMainKor() { a(); }\nvoid main() { b(); }"},
    {"main after other functions", "float f() { return 1.0; }\nvoid main()\n{\n}",
     "float f() { return 1.0; }\nvoid fxMainKor()\n{\n}"},
    {"blank before the parenthesis is not matched", "void main () {}", "void main () {}"},
    {"two blanks after void are not matched", "void  main() {}", "void  main() {}"},
    {"explicit void parameter is not matched", "void main(void) {}", "void main(void) {}"},
    {"no main", "float f() { return 1.0; }", "float f() { return 1.0; }"},
    {"in a comment it still counts", "// void main() here\nvoid main() {}",
     "// void fxMainKor() here\nvoid main() {}"},
};

// The rename matches only the exact text "void main()": one blank after void, none before "(", and
// an empty parameter list. The first such text wins even inside a comment, and later ones stay as
// they are.
class RenameFirstMainTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RenameFirstMainTest, RenamesTheFirstExactMatch) {
  const TextCase& c = GetParam();
  // The name passed here is the one the main-text assembly gives the body's entry point, as
  // MainTextIsTheExactConcatenation shows.
  EXPECT_EQ(RenameFirstMain(c.in, "fxMainKor"), c.out);
}

INSTANTIATE_TEST_SUITE_P(Rules, RenameFirstMainTest, ::testing::ValuesIn(kRenameCases));

TEST(RenameFirstMain, UsesTheGivenName) {
  // A second name shows that the argument, not a fixed string, decides the replacement. The pre
  // and state variants use this name (see PreAndStateVariants).
  EXPECT_EQ(RenameFirstMain("void main() {}", "fxUnusedMainKor"), "void fxUnusedMainKor() {}");
}

// ---------------------------------------------------------------- inertia

struct InertiaCase {
  const char* what;
  const char* body;
  // Expected result of DetectGenericInertia. It is true only when the body contains neither
  // "inertia" nor "bodyVel" as a case-sensitive substring, comments included. So "Inertia" and
  // "BodyVel" leave it true, while "inertiaP" makes it false.
  bool generic;
};

std::ostream& operator<<(std::ostream& os, const InertiaCase& c) { return os << c.what; }

const InertiaCase kInertiaCases[] = {
    {"empty body", "", true},
    {"plain body", "void main() { fragColor = vec4( 1.0 ); }", true},
    {"parameter Inertia with capital I", "void main() { float k = Inertia; }", true},
    {"inertia only in a comment", "// follows the inertia of the body\nvoid main() {}", false},
    {"inertia inside a longer name", "vec2 d = inertiaP( uv );", false},
    {"bodyVel call", "vec2 v = bodyVel( uv );", false},
    {"bodyVel inside a longer name", "vec2 v = bodyVelP( uv );", false},
    {"other case of bodyVel", "vec2 v = BodyVel( uv ); float bodyvel;", true},
};

class DetectGenericInertiaTest : public ::testing::TestWithParam<InertiaCase> {};

TEST_P(DetectGenericInertiaTest, CaseSensitiveSubstringSearch) {
  const InertiaCase& c = GetParam();
  EXPECT_EQ(DetectGenericInertia(c.body), c.generic);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DetectGenericInertiaTest, ::testing::ValuesIn(kInertiaCases));

// ---------------------------------------------------------------- switches

TEST(DefineBlock, FourLinesWithoutFinalNewline) {
  // The arguments map in order to FX_GENERIC_INERTIA, FX_MAKE_3D, FX_MOTION_REVEAL and FX_BRAND,
  // each written as 1 or 0. The third call, mixing 0 and 1, catches any swap. There is no trailing
  // newline, so the assembly must put "\n" before the next part.
  EXPECT_EQ(DefineBlock(true, true, true, false),
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL "
            "1\n#define FX_BRAND 0");
  EXPECT_EQ(DefineBlock(false, false, false, false),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL "
            "0\n#define FX_BRAND 0");
  EXPECT_EQ(DefineBlock(false, true, false, true),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL "
            "0\n#define FX_BRAND 1");
}

// ---------------------------------------------------------------- fixed texts

TEST(FixedTexts, FxSafeBlockHasOneDefinitionPerLineInOrder) {
  // One prefix per line of the fx-safe block, in order: 24 definitions in all. Only the start of
  // each line is compared, so the function bodies may change freely.
  const char* expected[] = {
      "float fxPow( float",
      "vec2 fxPow( vec2",
      "vec3 fxPow( vec3",
      "vec4 fxPow( vec4",
      "float fxSqrt( float",
      "vec2 fxSqrt( vec2",
      "vec3 fxSqrt( vec3",
      "vec4 fxSqrt( vec4",
      "float fxLog( float",
      "vec3 fxLog( vec3",
      "float fxLog2( float",
      "vec3 fxLog2( vec3",
      "float fxAtan( float y, float x )",
      "float fxAtan( float x )",
      "vec2 fxNormalize( vec2",
      "vec3 fxNormalize( vec3",
      "vec4 fxNormalize( vec4",
      "float fxSmoothstep( float a, float b, float x )",
      "vec2 fxSmoothstep( float a, float b, vec2 x )",
      "vec3 fxSmoothstep( float a, float b, vec3 x )",
      "vec4 fxSmoothstep( float a, float b, vec4 x )",
      "vec2 fxSmoothstep( vec2 a, vec2 b, vec2 x )",
      "vec3 fxSmoothstep( vec3 a, vec3 b, vec3 x )",
      "vec4 fxSmoothstep( vec4 a, vec4 b, vec4 x )",
  };
  std::string_view block = fxtext::common_fx_safe_math;
  ASSERT_FALSE(block.empty());
  ASSERT_EQ(block.back(), '\n');
  std::vector<std::string_view> lines;
  // The loop depends on the final newline asserted above: the last find lands on the last byte,
  // start becomes size, and no empty trailing line is pushed.
  for (size_t start = 0; start < block.size();) {
    size_t end = block.find('\n', start);
    lines.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  // The line count must equal the 24 expected prefixes, so an added or merged definition fails
  // here before the per-line checks.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, std::string_view(expected[i]).size()), expected[i])
        << "line " << i;
    // A line that ends in '}' holds a whole definition. A definition spread over two lines would
    // fail both this check and the count.
    EXPECT_EQ(lines[i].back(), '}') << "line " << i << " is not one whole definition";
  }
}

TEST(FixedTexts, GlobalsAndTails) {
  // The main text's globals are the only ones that declare fxInertiaPre and fxDrawArea. The pre
  // and state globals below lack them, and instead open with their FX_PRE or FX_STATE define.
  EXPECT_EQ(fxtext::common_wrapper_globals,
            "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
            "uniform float fxInertiaPre;\n"
            "// The whole area the main pass fills, in window pixels: x, y, width, height.\n"
            "uniform vec4 fxDrawArea;\n");
  EXPECT_EQ(fxtext::common_pre_globals,
            "#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n");
  EXPECT_EQ(fxtext::common_state_globals,
            "#define FX_STATE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n");
  // The pre tail clamps to [-65000, 65000]. The state tail clamps to [0, 65000]. Both read i_uv /
  // maxUV directly, which is why the variants keep i_uv unredirected.
  EXPECT_EQ(fxtext::common_pre_tail,
            "void main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( "
            "65000.0 ) ); }\n");
  EXPECT_EQ(fxtext::common_state_tail,
            "void main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 "
            ") ); }\n");
}

TEST(FixedTexts, LibraryOpensWithItsBanner) {
  std::string_view access = fxtext::common_library_access;
  const std::string_view banner =
      "// ---------------------------------------------------------------- KorFX common\n";
  // Only the banner prefix is pinned; the rest of the library text is free.
  EXPECT_EQ(access.substr(0, banner.size()), banner);
  // The effect body follows the library directly: it must start on a new line.
  EXPECT_EQ(fxtext::common_library_volume.back(), '\n');
}

TEST(FixedTexts, LumenBodyIsTheMiraBlockThenItsMain) {
  std::string_view mira = effecttext::mira_helpers;
  const std::string_view open =
      "// ---------------------------------------------------------------- MIRA helpers\n";
  const std::string_view close =
      "// ---------------------------------------------------------------- end MIRA helpers\n";
  EXPECT_EQ(mira.substr(0, open.size()), open);
  // This guard keeps the suffix offset below from going negative when the block is shorter than
  // its closing banner.
  ASSERT_GE(mira.size(), close.size());
  EXPECT_EQ(mira.substr(mira.size() - close.size()), close);
  const std::string body = LumenBody();
  // Exactly one "void main()" leaves the rename a single target. Having neither "bodyVel" nor
  // "inertia" makes DetectGenericInertia return true for this body, which
  // LumenDrifterSwitchesAndNoVariants expects.
  EXPECT_EQ(Count(body, "void main()"), 1u);
  EXPECT_EQ(body.find("bodyVel"), std::string::npos);
  EXPECT_EQ(body.find("inertia"), std::string::npos);
}

// ---------------------------------------------------------------- assembly

TEST(Assemble, MainTextIsTheExactConcatenation) {
  // The body has i_uv inside a comment and two mains. The comment shows that the redirect ignores
  // comments, and the second main shows that only the first is renamed.
  const std::string body =
      "// uses i_uv\nfloat k() { return pow( 2.0, 3.0 ); }\nvoid main() { fragColor = vec4( sqrt( "
      "i_uv.x ) ); }\n"
      "void main() {}\n";
  // FX_GENERIC_INERTIA is not an input flag; it comes from scanning the body, and here it is 1.
  // The first two flags show up as FX_MAKE_3D and FX_MOTION_REVEAL. The last two, both off here,
  // are what turn on the pre and state variants.
  AssemblyInput in{body, true, false, false, false, false};
  const auto out = AssembleFragmentShaders(in);

  // After the redirect and the rename, but before the call rewrite: pow and sqrt are still
  // built-in names here, because the expected text applies RewriteBuiltinCalls to the whole tail.
  const std::string prepared =
      "// uses fxUV\nfloat k() { return pow( 2.0, 3.0 ); }\nvoid fxMainKor() { fragColor = vec4( "
      "sqrt( fxUV.x ) ); }\n"
      "void main() {}\n";
  // The order is the define block, "\n" plus the wrapper globals, "\n" plus the fx-safe block,
  // then the rewritten tail. The fx-safe block sits outside the rewrite. If the rewrite reached
  // it, fxPow's body would call fxPow itself.
  const std::string expected =
      "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define "
      "FX_BRAND 0" +
      ("\n" + std::string(fxtext::common_wrapper_globals)) +
      ("\n" + std::string(fxtext::common_fx_safe_math)) +
      RewriteBuiltinCalls("\n" + std::string(fxtext::common_library_access) +
                          std::string(fxtext::common_library_volume) + prepared + "\n" +
                          std::string(fxtext::common_wrapper_main));
  EXPECT_EQ(out.mainText, expected);
  EXPECT_TRUE(out.genericInertia);
  // With both variant flags off, no pre or state text is built at all.
  EXPECT_TRUE(out.preSource.empty());
  EXPECT_TRUE(out.stateSource.empty());
  // The body's calls are rewritten, the fx-safe block's own calls are not.
  EXPECT_NE(out.mainText.find("return fxPow( 2.0, 3.0 );"), std::string::npos);
  EXPECT_NE(out.mainText.find("fragColor = vec4( fxSqrt( fxUV.x ) );"), std::string::npos);
  // These two bodies come from the fx-safe block. They show its built-in calls survive while the
  // effect's own calls are renamed.
  EXPECT_NE(out.mainText.find("{ return pow( max( b, 1e-30 ), e ); }"), std::string::npos);
  EXPECT_NE(out.mainText.find("{ return sqrt( max( x, 0.0 ) ); }"), std::string::npos);
}

TEST(Assemble, LumenDrifterSwitchesAndNoVariants) {
  const std::string body = LumenBody();
  // This adds the motion-reveal flag on top of the previous test, so both FX_MAKE_3D and
  // FX_MOTION_REVEAL read 1.
  AssemblyInput in{body, true, true, false, false, false};
  const auto out = AssembleFragmentShaders(in);
  EXPECT_TRUE(out.genericInertia);
  const std::string defines =
      "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define "
      "FX_BRAND 0\n";
  EXPECT_EQ(out.mainText.substr(0, defines.size()), defines);
  EXPECT_TRUE(out.preSource.empty());
  EXPECT_TRUE(out.stateSource.empty());

  // One renamed definition, one remaining main (the wrapper's), and exactly one call
  // "fxMainKor();". The definition itself does not count toward the call, since it reads
  // "fxMainKor()" followed by a blank or brace.
  EXPECT_EQ(Count(out.mainText, "void fxMainKor()"), 1u);
  EXPECT_EQ(Count(out.mainText, "void main()"), 1u);  // the wrapper's
  EXPECT_EQ(Count(out.mainText, "fxMainKor();"), 1u);

  // After the fx-safe block nothing is left for the rewriting to do, and
  // the effect's own text reads fxUV only.
  const std::string safe = "\n" + std::string(fxtext::common_fx_safe_math);
  const size_t safeAt = out.mainText.find(safe);
  ASSERT_NE(safeAt, std::string::npos);
  const std::string rest = out.mainText.substr(safeAt + safe.size());
  // Running the rewrite again over everything after the fx-safe block must change nothing. This
  // means no bare call of the seven names is left in the library, the body or the wrapper.
  EXPECT_EQ(RewriteBuiltinCalls(rest), rest);
  const size_t bodyAt =
      rest.find("// ---------------------------------------------------------------- MIRA helpers");
  // rfind takes the last "\nvoid main()", which is the wrapper's. The slice from the MIRA banner
  // up to it is therefore the effect's own text.
  const size_t wrapperAt = rest.rfind("\nvoid main()");
  ASSERT_NE(bodyAt, std::string::npos);
  ASSERT_NE(wrapperAt, std::string::npos);
  ASSERT_LT(bodyAt, wrapperAt);
  const std::string effectPart = rest.substr(bodyAt, wrapperAt - bodyAt);
  EXPECT_EQ(effectPart.find("i_uv"), std::string::npos);
  EXPECT_NE(effectPart.find("fxUV / maxUV"), std::string::npos);  // SETUP rides the displacement
}

TEST(Assemble, InertiaAwareBodyTurnsTheGenericInertiaOff) {
  AssemblyInput in{"// handles inertia itself\nvoid main() {}\n", false, true, false, false, false};
  const auto out = AssembleFragmentShaders(in);
  EXPECT_FALSE(out.genericInertia);
  // The body mentions inertia only in a comment, and that is enough to switch the generic path
  // off. The 29 bytes are exactly "#define FX_GENERIC_INERTIA 0\n".
  EXPECT_EQ(out.mainText.substr(0, 29), "#define FX_GENERIC_INERTIA 0\n");
}

TEST(Assemble, PreAndStateVariants) {
  const std::string body =
      "vec4 fxPre( vec2 uv ) { return vec4( pow( uv.x, 2.0 ) ); }\n"
      "vec4 fxState( vec2 uv ) { return texture( inputTexture, i_uv ); }\n"
      "void main() { fragColor = fxState( i_uv ); }\n";
  // In the variants the body's main becomes fxUnusedMainKor so that the tail's own main, which
  // calls fxPre or fxState, is the only main. Unlike the main text, i_uv is not redirected.
  const std::string rawBody =
      "vec4 fxPre( vec2 uv ) { return vec4( pow( uv.x, 2.0 ) ); }\n"
      "vec4 fxState( vec2 uv ) { return texture( inputTexture, i_uv ); }\n"
      "void fxUnusedMainKor() { fragColor = fxState( i_uv ); }\n";
  // The library carries a leading "\n" because the variant globals end in '\n' and the fx-safe
  // block also starts with one. Each part then begins on its own line.
  const std::string library = "\n" + std::string(fxtext::common_library_access) +
                              std::string(fxtext::common_library_volume);
  const std::string safe = "\n" + std::string(fxtext::common_fx_safe_math);

  AssemblyInput in{body, true, true, false, true, true};
  const auto out = AssembleFragmentShaders(in);
  // Each variant is its globals, the fx-safe block and then the rewritten library, raw body, "\n"
  // and tail. Neither variant has a define block or wrapper main.
  EXPECT_EQ(out.preSource,
            std::string(fxtext::common_pre_globals) + safe +
                RewriteBuiltinCalls(library + rawBody + "\n" +
                                    std::string(fxtext::common_pre_tail)));
  EXPECT_EQ(out.stateSource,
            std::string(fxtext::common_state_globals) + safe +
                RewriteBuiltinCalls(library + rawBody + "\n" +
                                    std::string(fxtext::common_state_tail)));
  // No define block and no wrapper in the variants; i_uv stays as written.
  EXPECT_EQ(out.preSource.find("FX_GENERIC_INERTIA"), std::string::npos);
  EXPECT_EQ(out.preSource.find("fxMainKor"), std::string::npos);
  EXPECT_NE(out.preSource.find("fragColor = fxState( i_uv );"), std::string::npos);
  EXPECT_NE(out.preSource.find("vec4( fxPow( uv.x, 2.0 ) )"), std::string::npos);
  // The main text is the same as without the variants.
  AssemblyInput plain = in;
  plain.preEnabled = plain.stateEnabled = false;
  // Turning the variants off must leave the main text byte for byte the same, so building them
  // cannot affect the main text.
  EXPECT_EQ(AssembleFragmentShaders(plain).mainText, out.mainText);

  AssemblyInput onlyState = in;
  onlyState.preEnabled = false;
  const auto stateOnly = AssembleFragmentShaders(onlyState);
  EXPECT_TRUE(stateOnly.preSource.empty());
  // The state variant does not depend on the pre flag: with pre off it is identical, and the pre
  // text is empty.
  EXPECT_EQ(stateOnly.stateSource, out.stateSource);
}

TEST(Assemble, BodyWithoutMainIsLeftAsItIs) {
  // A body with no main gives the rename nothing to do. It still compiles in this shape because
  // the wrapper supplies the only main.
  AssemblyInput in{"float f() { return 1.0; }", false, false, false, false, false};
  const auto out = AssembleFragmentShaders(in);
  EXPECT_EQ(out.mainText.find("void fxMainKor()"), std::string::npos);
  // The body has no trailing newline. The "\n" the assembly puts before the wrapper main is what
  // keeps "void main()" on its own line.
  EXPECT_NE(out.mainText.find("float f() { return 1.0; }\nvoid main()"), std::string::npos);
}

}  // namespace

// The program choice must follow the shader's own tests exactly: a lean
// program chosen where the full one would draw something else is a wrong
// picture, and the alpha program leaves out the luma key and the reveal.
TEST(ChooseMainProgram, LeanestProgramThatDrawsTheSamePicture) {
  using fxbase::ChooseMainProgram;
  using fxbase::MainProgramChoice;
  using fxbase::MainProgramKind;
  // The table below requires that a not-a-number looks value picks kMainFull. A not-a-number mask
  // source, scope or motion picks kMainLean. In other words, a value that cannot be compared never
  // leads to a leaner program.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    MainProgramChoice c;
    MainProgramKind want;
  };
  // studio3D, volume3D, scope, maskSource, motionMode, motion
  const Case cases[] = {
      {"defaults", {0.f, 0.f, 1.f, 0.f, 0.f, 1.f}, fxbase::kMainLeanAlpha},
      {"studio 3D on", {0.5f, 0.f, 1.f, 0.f, 0.f, 1.f}, fxbase::kMainFull},
      {"relief on", {0.f, 0.002f, 1.f, 0.f, 0.f, 1.f}, fxbase::kMainFull},
      {"looks at their threshold", {0.001f, 0.001f, 1.f, 0.f, 0.f, 1.f}, fxbase::kMainLeanAlpha},
      {"looks not a number", {nan, 0.f, 1.f, 0.f, 0.f, 1.f}, fxbase::kMainFull},
      {"luma key", {0.f, 0.f, 1.f, 1.f, 0.f, 1.f}, fxbase::kMainLean},
      {"mask source rounding to 1", {0.f, 0.f, 1.f, 0.5f, 0.f, 1.f}, fxbase::kMainLean},
      {"mask source just below", {0.f, 0.f, 1.f, 0.49f, 0.f, 1.f}, fxbase::kMainLeanAlpha},
      {"mask source not a number", {0.f, 0.f, 1.f, nan, 0.f, 1.f}, fxbase::kMainLean},
      {"full frame", {0.f, 0.f, 0.f, 0.f, 0.f, 1.f}, fxbase::kMainLean},
      {"scope just below person", {0.f, 0.f, 0.49f, 0.f, 0.f, 1.f}, fxbase::kMainLean},
      {"scope not a number", {0.f, 0.f, nan, 0.f, 0.f, 1.f}, fxbase::kMainLean},
      {"motion reveal", {0.f, 0.f, 1.f, 0.f, 1.f, 1.f}, fxbase::kMainLean},
      {"motion reveal at no strength", {0.f, 0.f, 1.f, 0.f, 1.f, 0.001f}, fxbase::kMainLeanAlpha},
      {"motion not a number", {0.f, 0.f, 1.f, 0.f, 1.f, nan}, fxbase::kMainLean},
      {"luma key with studio 3D", {1.f, 1.f, 1.f, 1.f, 1.f, 1.f}, fxbase::kMainFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked thresholds from the rows: 0.001 in either looks field still counts as off, while
    // 0.002 turns the full program on. A mask source of 0.5 rounds to the luma key, but 0.49 does
    // not. A scope below 1, such as 0.49 or 0, needs kMainLean. A motion mode of 1 needs kMainLean
    // only when the motion strength is above 0.001.
    EXPECT_EQ(ChooseMainProgram(c.c), c.want);
  }
  // Each lean program switches its steps off before the main text.
  EXPECT_EQ(fxbase::MainProgramDefines(fxbase::kMainFull), "");
  // kMainLean differs from the full program only by switching the looks off. kMainLeanAlpha is
  // checked only for containing its mask-alpha and reveal-off lines, not for being exactly them.
  EXPECT_EQ(fxbase::MainProgramDefines(fxbase::kMainLean), "#define FX_LOOKS_OFF 1\n");
  EXPECT_NE(fxbase::MainProgramDefines(fxbase::kMainLeanAlpha).find("#define FX_MASK_ALPHA 1\n"),
            std::string::npos);
  EXPECT_NE(fxbase::MainProgramDefines(fxbase::kMainLeanAlpha).find("#define FX_REVEAL_OFF 1\n"),
            std::string::npos);
}

TEST(RowsBelowBand, EveryRowItGivesLiesBelowTheBandAfterTheShift) {
  // The below-band program's rows: every pixel centre, shifted up by the
  // most the inertia can move it, must stay below the band's edge; the
  // next row up must be close to it (the split is worth having).
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int rows;
    float edge, inertia;
    // A non-negative want is compared exactly. A want of -1 instead checks the band rule below,
    // since the exact row count may vary with float rounding.
    int want;  // -1: check the rule only
  };
  const Case cases[] = {
      {"1080 rows, defaults", 1080, 0.37f, 1.f, -1},
      {"360 rows, inertia 2", 360, 0.37f, 2.f, -1},
      {"inertia off", 90, 0.5f, 0.f, -1},
      {"negative inertia shifts nothing", 90, 0.5f, -1.f, -1},
      {"edge at 0.82, 7 rows", 7, 0.82f, 1.f, -1},
      {"tall area", 100000, 0.37f, 1.f, -1},
      {"band below the picture", 1080, -0.18f, 1.f, 0},
      {"band at the bottom edge", 1080, 0.f, 0.f, 0},
      {"band above the picture: every row", 1080, 1.5f, 1.f, 1080},
      {"no rows", 0, 0.5f, 1.f, 0},
      {"negative rows", -5, 0.5f, 1.f, 0},
      {"edge not a number", 1080, nan, 1.f, 0},
      {"edge infinite", 1080, inf, 1.f, 0},
      {"inertia not a number", 1080, 0.37f, nan, 0},
      {"inertia infinite", 1080, 0.37f, inf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked case: 1080 rows, edge 0.37, inertia 1 give a shift of 0.02. The top row's centre must
    // satisfy (got - 0.5) / 1080 < 0.3495, so got is at most 377. The next-row check needs (got +
    // 0.5) / 1080 > about 0.3471, so got is at least 375.
    const int got = fxbase::RowsBelowBand(c.rows, c.edge, c.inertia);
    // The fixed-answer rows require 0 for no rows, negative rows, an edge at or below 0, or any
    // not-a-number or infinite edge or inertia. They require every row when the edge lies above 1.
    if (c.want >= 0) {
      EXPECT_EQ(got, c.want);
      continue;
    }
    // Every rule case must give at least one row and never more than the area has.
    ASSERT_GT(got, 0);
    ASSERT_LE(got, c.rows);
    // This mirrors the shift the rule assumes: 0.02 per unit of inertia. Zero or negative inertia
    // moves nothing, so the "inertia off" and "negative inertia" rows test the plain edge.
    const double shift = c.inertia > 0.f ? 0.02 * c.inertia : 0.0;
    const double topCentre = (got - 0.5) / c.rows;  // the highest row given
    EXPECT_LT(topCentre + shift, double(c.edge) - 5e-4);
    // Closeness is checked only when some rows were left out. When every row is given, no next row
    // exists.
    if (got < c.rows) {
      EXPECT_GT((got + 0.5) / c.rows + shift, double(c.edge) - 2e-3 - 1.0 / c.rows);
    }
  }
  // The program for those rows is the default one with the band switch.
  EXPECT_EQ(std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaBelowBand)),
            std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlpha)) +
                "#define FX_BELOW_BAND 1\n");
  // And their twins for where the body is still differ by that switch alone.
  EXPECT_EQ(std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaStill)),
            std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlpha)) +
                "#define FX_BODY_STILL 1\n");
  // Each twin's define text is its base's text plus exactly one line. The still switch is added
  // last, so the two-switch programs read base, then band or no-stream, then FX_BODY_STILL.
  EXPECT_EQ(std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaBelowBandStill)),
            std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaBelowBand)) +
                "#define FX_BODY_STILL 1\n");
  EXPECT_EQ(
      std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaNoStream)),
      std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlpha)) + "#define FX_NO_STREAM 1\n");
  EXPECT_EQ(std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaNoStreamStill)),
            std::string(fxbase::MainProgramDefines(fxbase::kMainLeanAlphaNoStream)) +
                "#define FX_BODY_STILL 1\n");
}

// Each tile class goes to a program that assumes nothing the class does not
// grant, the leanest of those compiled; every class goes to exactly one.
TEST(MainProgramForTile, LeanestProgramTheClassAllows) {
  using namespace fxbase;
  // A tile class combines these three bits. A still tile has no kMoving bit, so class 0 means
  // still, no stream and not below.
  constexpr int kMoving = kTileMoving, kStream = kTileStream, kBelow = kTileBelow;
  struct Case {
    const char* name;
    std::vector<MainProgramKind> compiled;  // besides kMainLeanAlpha
    int tileClass;
    MainProgramKind want;
  };
  // All twins compiled; the lean alpha program is always marked ready below, whatever a case
  // lists.
  const std::vector<MainProgramKind> all = {kMainLeanAlphaBelowBand, kMainLeanAlphaStill,
                                            kMainLeanAlphaBelowBandStill, kMainLeanAlphaNoStream,
                                            kMainLeanAlphaNoStreamStill};
  const Case cases[] = {
      {"moving stream above", all, kMoving | kStream, kMainLeanAlpha},
      {"still stream above", all, kStream, kMainLeanAlphaStill},
      {"moving, no stream", all, kMoving, kMainLeanAlphaNoStream},
      {"still, no stream", all, 0, kMainLeanAlphaNoStreamStill},
      {"below, moving", all, kBelow | kMoving | kStream, kMainLeanAlphaBelowBand},
      {"below, still", all, kBelow | kStream, kMainLeanAlphaBelowBandStill},
      {"below, still, no stream", all, kBelow, kMainLeanAlphaBelowBandStill},
      {"no twins compiled", {}, 0, kMainLeanAlpha},
      {"no band twins: below still",
       {kMainLeanAlphaStill, kMainLeanAlphaNoStreamStill},
       kBelow,
       kMainLeanAlphaNoStreamStill},
      {"no still twins: still no stream", {kMainLeanAlphaNoStream}, 0, kMainLeanAlphaNoStream},
      {"no stream twins: still no stream", {kMainLeanAlphaStill}, 0, kMainLeanAlphaStill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized by the number of program kinds and zeroed, so any program a case does not list counts
    // as not compiled.
    bool ready[kMainProgramKinds] = {};
    ready[kMainLeanAlpha] = true;
    for (MainProgramKind k : c.compiled) ready[k] = true;
    EXPECT_EQ(MainProgramForTile(c.tileClass, ready), c.want);
    unsigned covered = 0;
    for (int k = 0; k < kMainProgramKinds; ++k) {
      // TileClassesOf returns a mask of the tile classes a program draws, given what is compiled.
      const unsigned classes = TileClassesOf(MainProgramKind(k), ready);
      // A class claimed by two programs would be drawn twice.
      EXPECT_EQ(covered & classes, 0u) << "class drawn twice, program " << k;
      if (!ready[k]) {
        EXPECT_EQ(classes, 0u) << "program " << k << " is not compiled";
      }
      covered |= classes;
    }
    // All eight bits of 0xff, one per combination of the three tile bits, must be claimed.
    // Together with the overlap check, each class goes to exactly one compiled program.
    EXPECT_EQ(covered, 0xffu);
  }
}
