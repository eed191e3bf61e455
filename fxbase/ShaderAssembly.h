// Assembly of an effect's fragment shader texts from the effect's own GLSL,
// the common library and the framework wrapper. Pure text work: no GL.
#pragma once

#include <string>
#include <string_view>

namespace fxbase {

struct AssemblyInput {
  std::string_view fragmentBody;  // the effect's GLSL with its own `void main()`
  bool make3D = false;            // compile the studio 3D step into the wrapper
  bool stdMotion = false;         // compile the motion reveal into the wrapper
  bool brandKit = false;          // compile the brand overlay (never used here)
  bool preEnabled = false;        // also assemble the pre-pass text
  bool stateEnabled = false;      // also assemble the effect-memory text
};

struct AssembledShaders {
  std::string mainText;     // the main fragment text (without the host's header)
  std::string preSource;    // empty unless preEnabled
  std::string stateSource;  // empty unless stateEnabled
  bool genericInertia = false;
};

// Builds the main text and, when enabled, the pre and state variants.
AssembledShaders AssembleFragmentShaders(const AssemblyInput& in);

// The main programs compiled from one main text. A renderer that runs both
// sides of a branch (a software one, or a GPU whose neighbouring pixels
// disagree) pays for every switched-off step of a program, so each lean
// program leaves out steps that its frames cannot use.
enum MainProgramKind {
  kMainFull = 0,       // everything
  kMainLean = 1,       // without the studio 3D look and the relief
  kMainLeanAlpha = 2,  // lean, the person keyed on alpha, no motion reveal
  // kMainLeanAlpha for the rows below the effect's band (FX_BELOW_BAND):
  // drawn beside it, never chosen for a whole frame.
  kMainLeanAlphaBelowBand = 3,
  // kMainLeanAlpha and its twin below the band without the inertia taps
  // (FX_BODY_STILL), for the part of the pass where the body's
  // displacement is too small to shift the picture: drawn beside them.
  kMainLeanAlphaStill = 4,
  kMainLeanAlphaBelowBandStill = 5,
  // kMainLeanAlpha and its still twin for where the effect's sideways
  // trace cannot meet the body on a side whose streams are kept
  // (FX_NO_STREAM): drawn beside them.
  kMainLeanAlphaNoStream = 6,
  kMainLeanAlphaNoStreamStill = 7,
};
constexpr int kMainProgramKinds = 8;
// The classes of the main pass's tiles (MainTiles): bit flags.
enum MainTileClass {
  kTileMoving = 1,  // the body's displacement may shift the tile's picture
  kTileStream = 2,  // the sideways trace may meet the body on a kept side
  kTileBelow = 4,   // every row of the tile lies below the effect's band
};
constexpr int kMainTileClasses = 8;
// The program that draws tiles of class `tileClass`: the one that leaves out
// the most of what cannot show there among those `ready` (by kind), the
// plain kMainLeanAlpha at worst.
MainProgramKind MainProgramForTile(int tileClass, const bool (&ready)[kMainProgramKinds]);
// The classes (bit c: class c) that program `kind` draws.
unsigned TileClassesOf(MainProgramKind kind, const bool (&ready)[kMainProgramKinds]);
// The lines that turn the main text into the program of this kind.
std::string_view MainProgramDefines(MainProgramKind kind);
// The parameters the choice depends on, as the main program sees them.
struct MainProgramChoice {
  float studio3D = 0.f, volume3D = 0.f;
  float scope = 1.f, maskSource = 0.f;
  float motionMode = 0.f, motion = 1.f;
};
// The leanest program that computes the same picture for these values as the
// full one; values the programs would read differently (NaN) get the full
// or the plain lean program.
MainProgramKind ChooseMainProgram(const MainProgramChoice& c);

// How many rows, counted from the bottom of a main pass `rows` high, lie at
// or below `bandEdge` (uv height) for every pixel, after the generic inertia
// has shifted the picture by up to 0.02 x `inertia` of its height: the rows a
// program compiled with FX_BELOW_BAND may draw. Conservative by a margin
// that covers the shader's rounding; 0 for values that are not finite.
int RowsBelowBand(int rows, float bandEdge, float inertia);

// The single steps, exposed for tests.

// True when the body mentions neither "bodyVel" nor "inertia" (case-sensitive,
// comments included): the framework then applies its generic inertia.
bool DetectGenericInertia(std::string_view body);

// Replaces the first "void main()" by "void <newName>()"; later ones stay.
std::string RenameFirstMain(std::string text, std::string_view newName);

// Replaces every "i_uv" by "fxUV", also inside longer names and comments.
std::string RedirectTexCoord(std::string text);

// Turns calls of smoothstep, normalize, sqrt, pow, atan, log2 and log (in
// this order, one pass each) into calls of the guarded fx versions. A name
// counts when it starts a word (not after a letter, digit, '.' or '_') and
// is followed, after blanks or tabs only, by '('.
std::string RewriteBuiltinCalls(std::string text);

// The four FX_ switch lines, joined by newlines, without a final newline.
std::string DefineBlock(bool genericInertia, bool make3D, bool stdMotion, bool brandKit);

}  // namespace fxbase
