#include "fxbase/ShaderAssembly.h"

#include <algorithm>
#include <cmath>

#include "FxText.h"

namespace fxbase {
namespace {

constexpr std::string_view kMain = "void main()";

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

// One rewriting rule over the whole text, in a single left-to-right pass.
// The text is only rebuilt when the rule matches somewhere.
void RewriteCalls(std::string& text, std::string_view name, std::string_view replacement) {
  std::string out;
  size_t copied = 0;  // text[0, copied) is already in out
  size_t pos = text.find(name);
  while (pos != std::string::npos) {
    bool counts = pos == 0 || !IsWordChar(text[pos - 1]);
    size_t after = pos + name.size();
    if (counts) {
      size_t k = after;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      counts = k < text.size() && text[k] == '(';
    }
    if (counts) {
      if (out.empty()) out.reserve(text.size() + text.size() / 16);
      out.append(text, copied, pos - copied);
      out.append(replacement);
      copied = after;
      pos = text.find(name, after);
    } else {
      pos = text.find(name, pos + 1);
    }
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text.swap(out);
}

std::string Library() {
  std::string lib;
  lib.reserve(1 + fxtext::common_library_access.size() + fxtext::common_library_volume.size());
  lib += '\n';
  lib += fxtext::common_library_access;
  lib += fxtext::common_library_volume;
  return lib;
}

std::string FxSafeBlock() {
  std::string s = "\n";
  s += fxtext::common_fx_safe_math;
  return s;
}

// Pre or state variant: globals, fx-safe block, then the rewritten library,
// untouched body (entry renamed) and tail.
std::string Variant(std::string_view body, std::string_view globals, std::string_view tail) {
  std::string joined = Library();
  joined += RenameFirstMain(std::string(body), "fxUnusedMainKor");
  joined += '\n';
  joined += tail;
  std::string out(globals);
  out += FxSafeBlock();
  out += RewriteBuiltinCalls(std::move(joined));
  return out;
}

}  // namespace

bool DetectGenericInertia(std::string_view body) {
  return body.find("bodyVel") == std::string_view::npos &&
         body.find("inertia") == std::string_view::npos;
}

std::string RenameFirstMain(std::string text, std::string_view newName) {
  size_t pos = text.find(kMain);
  if (pos == std::string::npos) return text;
  std::string replacement = "void ";
  replacement += newName;
  replacement += "()";
  text.replace(pos, kMain.size(), replacement);
  return text;
}

std::string RedirectTexCoord(std::string text) {
  // Same length in and out, so the replacement is done in place.
  for (size_t pos = text.find("i_uv"); pos != std::string::npos; pos = text.find("i_uv", pos + 4))
    text.replace(pos, 4, "fxUV");
  return text;
}

std::string RewriteBuiltinCalls(std::string text) {
  static constexpr std::string_view kRules[][2] = {
      {"smoothstep", "fxSmoothstep"},
      {"normalize", "fxNormalize"},
      {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},
      {"atan", "fxAtan"},
      {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  for (const auto& rule : kRules) RewriteCalls(text, rule[0], rule[1]);
  return text;
}

std::string DefineBlock(bool genericInertia, bool make3D, bool stdMotion, bool brandKit) {
  std::string s;
  s += "#define FX_GENERIC_INERTIA ";
  s += genericInertia ? '1' : '0';
  s += "\n#define FX_MAKE_3D ";
  s += make3D ? '1' : '0';
  s += "\n#define FX_MOTION_REVEAL ";
  s += stdMotion ? '1' : '0';
  s += "\n#define FX_BRAND ";
  s += brandKit ? '1' : '0';
  return s;
}

std::string_view MainProgramDefines(MainProgramKind kind) {
  switch (kind) {
    case kMainLean:
      return "#define FX_LOOKS_OFF 1\n";
    case kMainLeanAlpha:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n";
    case kMainLeanAlphaBelowBand:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n"
             "#define FX_BELOW_BAND 1\n";
    case kMainLeanAlphaStill:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n"
             "#define FX_BODY_STILL 1\n";
    case kMainLeanAlphaBelowBandStill:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n"
             "#define FX_BELOW_BAND 1\n#define FX_BODY_STILL 1\n";
    case kMainLeanAlphaNoStream:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n"
             "#define FX_NO_STREAM 1\n";
    case kMainLeanAlphaNoStreamStill:
      return "#define FX_LOOKS_OFF 1\n#define FX_MASK_ALPHA 1\n#define FX_REVEAL_OFF 1\n"
             "#define FX_NO_STREAM 1\n#define FX_BODY_STILL 1\n";
    case kMainFull:
      break;
  }
  return {};
}

MainProgramKind MainProgramForTile(int tileClass, const bool (&ready)[kMainProgramKinds]) {
  // What each program assumes of its pixels, and what the class grants.
  constexpr unsigned kBelow = 1, kStill = 2, kNoStream = 4;
  struct Option {
    MainProgramKind kind;
    unsigned assumes;
  };
  // Most left out first: below the band nothing of the streams, the wrap
  // or the glow shows; without the streams the trace goes too.
  constexpr Option kOptions[] = {
      {kMainLeanAlphaBelowBandStill, kBelow | kStill},
      {kMainLeanAlphaBelowBand, kBelow},
      {kMainLeanAlphaNoStreamStill, kNoStream | kStill},
      {kMainLeanAlphaNoStream, kNoStream},
      {kMainLeanAlphaStill, kStill},
  };
  const unsigned grants = ((tileClass & kTileBelow) ? kBelow : 0u) |
                          ((tileClass & kTileMoving) ? 0u : kStill) |
                          ((tileClass & kTileStream) ? 0u : kNoStream);
  for (const Option& o : kOptions) {
    if ((o.assumes & ~grants) == 0 && ready[o.kind]) return o.kind;
  }
  return kMainLeanAlpha;
}

unsigned TileClassesOf(MainProgramKind kind, const bool (&ready)[kMainProgramKinds]) {
  unsigned classes = 0;
  for (int c = 0; c < kMainTileClasses; ++c) {
    if (MainProgramForTile(c, ready) == kind) classes |= 1u << c;
  }
  return classes;
}

int RowsBelowBand(int rows, float bandEdge, float inertia) {
  if (rows <= 0 || !std::isfinite(bandEdge) || !std::isfinite(inertia)) return 0;
  // The wrapper shifts only for Inertia > 0, and by at most 0.02 of the
  // height times Inertia. The margin is far above the rounding of the
  // pixel's coordinate and of the band's edge in the shader.
  const double shift = inertia > 0.f ? 0.02 * double(inertia) : 0.0;
  const double top = double(bandEdge) - shift - 1e-3;  // highest uv a pixel centre may have
  // Row r's centre lies at (r + 0.5) / rows.
  const double below = std::floor(top * double(rows) - 0.5) + 1.0;
  return int(std::clamp(below, 0.0, double(rows)));
}

MainProgramKind ChooseMainProgram(const MainProgramChoice& c) {
  // The same tests as the shader's, in the same float arithmetic.
  if (!(c.studio3D <= 0.001f && c.volume3D <= 0.001f)) return kMainFull;
  // maskAt keys on alpha unless Scope < 0.5 or int( Mask_Source + 0.5 ) is
  // 1 or 2; only the plain case 0 is taken here.
  const float rounded = c.maskSource + 0.5f;
  const bool alpha = c.scope >= 0.5f && rounded > -1.f && rounded < 1.f;
  const bool reveal = c.motionMode > 0.5f && c.motion > 0.001f;
  const bool revealUnknown = c.motionMode != c.motionMode || c.motion != c.motion;
  return alpha && !reveal && !revealUnknown ? kMainLeanAlpha : kMainLean;
}

AssembledShaders AssembleFragmentShaders(const AssemblyInput& in) {
  AssembledShaders out;
  out.genericInertia = DetectGenericInertia(in.fragmentBody);

  std::string joined = Library();
  joined += RedirectTexCoord(RenameFirstMain(std::string(in.fragmentBody), "fxMainKor"));
  joined += '\n';
  joined += fxtext::common_wrapper_main;

  out.mainText = DefineBlock(out.genericInertia, in.make3D, in.stdMotion, in.brandKit);
  out.mainText += '\n';
  out.mainText += fxtext::common_wrapper_globals;
  out.mainText += FxSafeBlock();
  out.mainText += RewriteBuiltinCalls(std::move(joined));

  if (in.preEnabled)
    out.preSource = Variant(in.fragmentBody, fxtext::common_pre_globals, fxtext::common_pre_tail);
  if (in.stateEnabled)
    out.stateSource =
        Variant(in.fragmentBody, fxtext::common_state_globals, fxtext::common_state_tail);
  return out;
}

}  // namespace fxbase
