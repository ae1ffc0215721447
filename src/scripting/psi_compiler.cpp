/*
 * Gives the script compiler the engine's vocabulary and takes scripts from source text to a loaded
 * executor. CompileScript preprocesses and compiles the source, Uses declares each unit and notes
 * its name, and the names are stored in front of the image. LoadData reads that header back,
 * registers the same units with the executor, loads the image and binds the engine's objects.
 * Compiler and executor draw on the same procedure lists, so a unit's name is the link between a
 * declared routine and its code. Each run goes inside a TScriptCall, and nested runs share one
 * statement count.
 */
#include "scripting/psi_compiler.h"

#include <cmath>
#include <limits>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "actordef/info_flags.h"
#include "actordef/sc_states.h"
#include "play/p_mobj.h"
#include "Base/sc_tokens.h"
#include "resources/w_pak.h"
#include "scripting/psi_dll.h"
#include "scripting/psi_proclists.h"
#include "scriptvm/ps_image.h"
#include "scriptvm/ps_wrapper.h"

namespace {

// The words are in upper case because IsIdentifier compares them with an upper-cased name. A new
// word goes in at its alphabetical place.
const TPSKeyword reservedwords[] = {
    {"AND", 31}, {"ARRAY", 32}, {"AS", 79}, {"BEGIN", 33}, {"CASE", 34}, {"CHR", 90}, {"CLASS", 68},
    {"CONST", 35}, {"CONSTRUCTOR", 69}, {"DESTRUCTOR", 70}, {"DIV", 36}, {"DO", 37}, {"DOWNTO", 38},
    {"ELSE", 39}, {"END", 40}, {"EVENT", 41}, {"EXCEPT", 83}, {"EXIT", 67}, {"EXPORT", 87},
    {"EXTERNAL", 85}, {"FINALIZATION", 95}, {"FINALLY", 84}, {"FOR", 42}, {"FORWARD", 86},
    {"FUNCTION", 43}, {"GOTO", 89}, {"IF", 44}, {"IMPLEMENTATION", 93}, {"IN", 45}, {"INHERITED", 71},
    {"INITIALIZATION", 94}, {"INTERFACE", 92}, {"IS", 80}, {"LABEL", 88}, {"MOD", 46}, {"NIL", 97},
    {"NOT", 47}, {"OF", 48}, {"OR", 49}, {"ORD", 91}, {"OUT", 96}, {"OVERRIDE", 78}, {"PRIVATE", 72},
    {"PROCEDURE", 50}, {"PROGRAM", 51}, {"PROPERTY", 76}, {"PROTECTED", 75}, {"PUBLIC", 73},
    {"PUBLISHED", 74}, {"RECORD", 53}, {"REPEAT", 52}, {"SET", 54}, {"SHL", 55}, {"SHR", 56},
    {"TASK", 57}, {"THEN", 58}, {"TO", 59}, {"TRY", 82}, {"TYPE", 60}, {"UNIT", 81}, {"UNTIL", 61},
    {"USES", 62}, {"VAR", 63}, {"VIRTUAL", 77}, {"WHILE", 64}, {"WITH", 65}, {"XOR", 66},
};

// Raised by the constructor and lowered by the destructor of THektCompiler; any value but 0 makes
// a further constructor call fail.
int livecompilers = 0;

// The object behind "!TOBJECT": scripts may create and free it, and Free
// never frees an engine object.
struct TRTLObject {};
// One static object serves every script: Create hands out its address and Free does nothing, so
// two created objects are the same pointer.
TRTLObject rtlobject;

// The value has 64 bits so that INT32_MIN and unsigned values such as 0xFFFFFFFF fit the same
// table.
struct intconst_t {
  const char* name;
  int64_t value;
};

// The first twelve map-object types.
const char* const mobjtypenames[] = {
    "MT_PLAYER", "MT_SMOKE", "MT_PUFF", "MT_BLOOD", "MT_TFOG", "MT_IFOG", "MT_TELEPORTMAN", "MT_MISC71", "MT_PUSH",
    "MT_PULL", "MT_DOGS", "MT_NONE",
};

// Each row is an enumeration whose values are the positions in the row, so it_redcard is 0,
// it_yellowskull 5 and NUMCARDS 6. Inserting a name shifts all the names after it in its row, and
// the closing count with them.
const std::vector<std::vector<const char*>>& EnumRows() {
  static const std::vector<std::vector<const char*>> rows = {
      {"sk_baby", "sk_easy", "sk_medium", "sk_hard", "sk_nightmare"},
      {"it_redcard", "it_bluecard", "it_yellowcard", "it_redskull", "it_blueskull", "it_yellowskull", "NUMCARDS"},
      {"wp_fist", "wp_pistol", "wp_shockgun", "wp_nervegun", "wp_freezegun", "wp_flamegun", "wp_grenades",
       "wp_boomerang", "wp_missile", "wp_trackingmissile", "wp_redcard", "wp_bluecard", "wp_yellowcard", "NUMWEAPONS"},
      {"mrs_normal", "mrs_translucent", "mrs_add", "mrs_subtract", "NUMMOBJRENDERSTYLES"},
      {"gender_Default", "gender_Male", "gender_Female", "gender_Plural", "gender_Team", "gender_Neutral",
       "NUMGENDERS"},
      {"am_bullet", "am_shockgunammo", "am_nervegunammo", "am_freezegunammo", "am_flamegunammo", "am_grenades",
       "am_disk", "am_misl", "am_trackingmisl", "NUMAMMO"},
      {"pw_invulnerability", "pw_strength", "pw_invisibility", "pw_ironfeet", "pw_allmap", "pw_infrared",
       "pw_jetpack", "NUMPOWERS"},
  };
  return rows;
}

// Declared as signed integers. The "invalid" names share INT32_MAX, the value ACTOR_INVALID has
// for the actor routines, and ONFLOATZ is one less, so it stays distinct from ONCEILINGZ. FRACUNIT
// is 1.0 in 16.16 fixed point.
const intconst_t intconsts[] = {
    {"ONFLOORZ", INT32_MIN}, {"FLOORZ", INT32_MIN}, {"ONCEILINGZ", INT32_MAX}, {"CEILINGZ", INT32_MAX},
    {"ONFLOATZ", 2147483646}, {"FLOATZ", 2147483646}, {"TICRATE", 35}, {"FRACUNIT", 65536},
    {"ACTOR_INVALID", INT32_MAX}, {"PLAYER_INVALID", INT32_MAX}, {"MOBJTYPE_INVALID", INT32_MAX},
    {"STATE_INVALID", INT32_MAX}, {"EDITORNUMBER_INVALID", INT32_MAX}, {"EDITORNUMBER_UNKNOWN", -1},
    {"TEXTURE_INVALID", INT32_MAX}, {"FLAT_INVALID", INT32_MAX}, {"SECTOR_INVALID", INT32_MAX},
    {"LINE_INVALID", INT32_MAX}, {"SIDE_INVALID", INT32_MAX}, {"VERTEX_INVALID", INT32_MAX},
    {"LIGHTLEVEL_INVALID", INT32_MAX},
};

// Declared as longwords, since an angle uses the whole unsigned range: ANG90 is a quarter of 2^32,
// and ANG180 (0x80000000) no longer fits a signed integer. Shifting an angle right by
// ANGLETOFINESHIFT leaves 13 bits, which gives the 8192 FINEANGLES.
const intconst_t wordconsts[] = {
    {"ANGLETOFINESHIFT", 19}, {"ANGLETOFINEUNIT", 0x80000}, {"FINEANGLES", 8192}, {"FINEMASK", 8191},
    {"DIR256ANGLES", 256}, {"DIR256TOANGLEUNIT", 0x1000000}, {"DIR256TOANGLESHIFT", 24},
    {"ANG1", 0xB60B60}, {"ANG5", 0x38E38E3}, {"ANG30", 0x15555555}, {"ANG45", 0x20000000},
    {"ANG60", 0x2AAAAAAB}, {"ANG90", 0x40000000}, {"ANG120", 0x55555555}, {"ANG180", 0x80000000},
    {"ANG240", 0xAAAAAAAB}, {"ANG270", 0xC0000000}, {"ANG300", 0xD5555556}, {"ANG315", 0xE0000000},
    {"ANG355", 0xFC71C713}, {"ANGLE_MAX", 0xFFFFFFFF}, {"SLOPEBITS", 11}, {"SLOPERANGE", 2048}, {"DBITS", 5},
    {"DRANGE", 32},
};

// Mostly pairs of a mask and a shift, where (value & mask) >> shift gives the field. With
// gen_FloorTarget 0x380 and FloorTargetShift 7, the value 0x6280 gives 0x280 >> 7 = 5. A mask and
// its shift have to change together.
const intconst_t genconsts[] = {
    {"DAMAGE_MASK", 0x180}, {"DAMAGE_SHIFT", 7}, {"SECRET_MASK", 0x200}, {"SECRET_SHIFT", 9},
    {"FRICTION_MASK", 0x400}, {"FRICTION_SHIFT", 10}, {"PUSH_MASK", 0x800}, {"PUSH_SHIFT", 11},
    {"CGENFLOORBASE", 0x6000}, {"CGENCEILINGBASE", 0x4000}, {"CGENDOORBASE", 0x3C00}, {"CGENLOCKEDBASE", 0x3800},
    {"CGENLIFTBASE", 0x3400}, {"CGENSTAIRSBASE", 0x3000}, {"CGENCRUSHERBASE", 0x2F80},
    {"TriggerType", 7}, {"TriggerTypeShift", 0},
    {"gen_FloorCrush", 0x1000}, {"gen_FloorChange", 0xC00}, {"gen_FloorTarget", 0x380},
    {"gen_FloorDirection", 0x40}, {"gen_FloorModel", 0x20}, {"gen_FloorSpeed", 0x18},
    {"FloorCrushShift", 12}, {"FloorChangeShift", 10}, {"FloorTargetShift", 7}, {"FloorDirectionShift", 6},
    {"FloorModelShift", 5}, {"FloorSpeedShift", 3},
    {"CeilingCrush", 0x1000}, {"CeilingChange", 0xC00}, {"CeilingTarget", 0x380}, {"CeilingDirection", 0x40},
    {"CeilingModel", 0x20}, {"CeilingSpeed", 0x18},
    {"CeilingCrushShift", 12}, {"CeilingChangeShift", 10}, {"CeilingTargetShift", 7},
    {"CeilingDirectionShift", 6}, {"CeilingModelShift", 5}, {"CeilingSpeedShift", 3},
    {"LiftTarget", 0x300}, {"LiftDelay", 0xC0}, {"LiftMonster", 0x20}, {"LiftSpeed", 0x18},
    {"LiftTargetShift", 8}, {"LiftDelayShift", 6}, {"LiftMonsterShift", 5}, {"LiftSpeedShift", 3},
    {"StairIgnore", 0x200}, {"StairDirection", 0x100}, {"StairStep", 0xC0}, {"StairMonster", 0x20},
    {"StairSpeed", 0x18},
    {"StairIgnoreShift", 9}, {"StairDirectionShift", 8}, {"StairStepShift", 6}, {"StairMonsterShift", 5},
    {"StairSpeedShift", 3},
    {"CrusherSilent", 0x40}, {"CrusherMonster", 0x20}, {"CrusherSpeed", 0x18},
    {"CrusherSilentShift", 6}, {"CrusherMonsterShift", 5}, {"CrusherSpeedShift", 3},
    {"DoorDelay", 0x300}, {"DoorMonster", 0x80}, {"DoorKind", 0x60}, {"DoorSpeed", 0x18},
    {"DoorDelayShift", 8}, {"DoorMonsterShift", 7}, {"DoorKindShift", 5}, {"DoorSpeedShift", 3},
    {"LockedNKeys", 0x200}, {"LockedKey", 0x1C0}, {"LockedKind", 0x20}, {"LockedSpeed", 0x18},
    {"LockedNKeysShift", 9}, {"LockedKeyShift", 6}, {"LockedKindShift", 5}, {"LockedSpeedShift", 3},
};

// The quiet NaN with the sign bit set: exponent all ones, mantissa
// 0xC000000000000000.
long double NegativeQuietNaN() { return std::copysign(std::numeric_limits<long double>::quiet_NaN(), -1.0L); }

// A name the script language can spell as an identifier: a letter or '_'
// then letters, digits and '_', and no reserved word.
bool IsIdentifier(const std::string& name) {
  // Plain ASCII ranges keep the answer independent of the locale.
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  // Compared without regard to case, so a state named "Repeat" is turned down like "REPEAT".
  const std::string up = UpperCaseText(name);
  for (const TPSKeyword& k : reservedwords)
    if (up == k.word) return false;
  return true;
}

}  // namespace

const TPSKeyword* PS_ReservedWords() { return reservedwords; }
// PS_ReservedWords gives a bare pointer without a length, so a caller needs this count to walk the
// table.
int PS_ReservedWordCount() { return int(sizeof(reservedwords) / sizeof(reservedwords[0])); }

// ---- the compiler ---------------------------------------------------------------

THektCompiler::THektCompiler() : TPSPascalCompiler(reservedwords, PS_ReservedWordCount()) {
  // Tested before the count is raised, so the compiler that is already alive stays the only one
  // counted.
  if (livecompilers != 0) I_Error("THektCompiler.CreateHektCompiler(): Compiler is already active!");
  livecompilers++;
  OnUses = [this](TPSPascalCompiler&, const std::string& unit) { return Uses(unit); };
  EnableDllSupport();
  allowNoBegin = true;
  // Include files come from the packs, where the last entry of that name is taken. An empty text
  // counts as not found, so including an empty entry fails.
  preproc_.OnNeedFile = [](TPSPreProcessor&, const std::string&, const std::string& name, std::string& text) {
    text = PAK_GetLastEntryText(name);
    return !text.empty();
  };
}

THektCompiler::~THektCompiler() { livecompilers--; }

// The order matters: types, classes and routines are declared before the constants, so that
// addstate can hold each state name against them. Among the constants the earlier declaration
// wins, because addint passes over a name that exists.
void THektCompiler::DeclareSystemUnit() {
  // The name has to match the class that TPSHektRuntimeClassImporter adds, where Create and Free
  // get their code.
  TPSClass* obj = AddClass(nullptr, "!TOBJECT");
  if (obj) {
    obj->RegisterMethod("constructor Create");
    obj->RegisterMethod("procedure Free");
  }
  // Pairs of a new name and the type text it stands for. fixed_t is signed while angle_t is
  // unsigned, in line with the longword angle constants.
  const char* aliases[][2] = {
      {"TActorArray", "array of LongWord"}, {"TIntegerArray", "array of integer"},
      {"TInt64Array", "array of int64"},    {"TLongWordArray", "array of LongWord"},
      {"TSingleArray", "array of single"},  {"TFloatArray", "array of single"},
      {"TDoubleArray", "array of double"},  {"TExtendedArray", "array of extended"},
      {"float", "single"},                  {"real", "double"},
      {"fixed_t", "integer"},               {"angle_t", "longword"},
  };
  for (auto& a : aliases) AddTypeS(a[0], a[1]);
  DeclareDateTimeUtils();
  PS_RegisterVariablesCompiler(*this);
  PS_RegisterGameClassesCompiler(*this);
  PS_RegisterOverlayCompiler(*this);
  if (TProcedureList* sys = PS_FindProcedureList("SYSTEM")) sys->DeclareInCompiler(*this);

  TPSType* ext = BaseType(btExtended);
  TPSType* integer = BaseType(btS32);
  TPSType* longword = BaseType(btU32);
  // A name that is already a constant keeps its first value without an error. The order of the
  // loops below therefore decides which table wins when two share a name.
  auto addint = [&](const std::string& name, int64_t v, TPSType* t) {
    if (FindConstant(name)) return;
    if (TPSConstant* k = AddConstant(name, t)) k->SetInt(v);
  };
  auto addext = [&](const char* name, long double v) {
    if (TPSConstant* k = AddConstant(name, ext)) k->SetExtended(v);
  };
  // State names come from the definitions too: a spelling the language has
  // no identifier for (Actor::Label, a name with other characters) or one
  // already declared otherwise is left out rather than failing the script.
  auto addstate = [&](const std::string& name, int64_t v) {
    // A clash with another constant is not tested here; addint deals with it.
    if (!IsIdentifier(name) || FindType(name) || FindClass(name) || FindRegProc(name)) return;
    addint(name, v, integer);
  };
  addext("NaN", NegativeQuietNaN());
  addext("Infinity", std::numeric_limits<long double>::infinity());
  addext("NegInfinity", -std::numeric_limits<long double>::infinity());
  addint("MAXINT", INT32_MAX, integer);
  addint("alLeft", 0, integer);
  addint("alRight", 1, integer);
  addint("alCenter", 2, integer);
  // A flag constant is a flag number as PS_ActorFlagWord takes it, not a bit mask. The bases are
  // the starts of its ranges: the fourth name of the third list becomes 96 + 3 = 99. A list of
  // more than 32 names would run into the next range, except the first, which has a gap up to 64.
  const int64_t flagbase[NUMFLAGLISTS] = {0, 64, 96, 128, 160};
  for (int l = 0; l < NUMFLAGLISTS; l++)
    for (int i = 0; i < mobjflaglists[l].count; i++) addint(mobjflaglists[l].names[i], flagbase[l] + i, longword);
  if (statenames)
    for (int32_t i = 0; i < statenames->Count(); i++) {
      // The index of the entry is the state number, and one entry can hold several names separated
      // by commas. If entry 7 is "S_ONE, S_TWO", both constants get the value 7.
      const std::string& entry = statenames->Strings(i);
      size_t start = 0;
      // The last piece has no comma after it, so comma becomes the entry's size and start ends one
      // past it, which stops the loop. An empty entry passes through once and adds nothing.
      while (start <= entry.size()) {
        size_t comma = entry.find(',', start);
        if (comma == std::string::npos) comma = entry.size();
        std::string name = entry.substr(start, comma - start);
        // Blanks around a name are cut off; a piece of nothing but blanks finds no first character
        // and is skipped.
        size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        if (a != std::string::npos) addstate(name.substr(a, b - a + 1), i);
        start = comma + 1;
      }
    }
  // The 12 is the length of mobjtypenames, and the position is the value, so the table must keep
  // the order of the types.
  for (int i = 0; i < 12; i++) addint(mobjtypenames[i], i, integer);
  addint("MAXPLAYERS", 4, integer);
  for (const auto& row : EnumRows())
    for (size_t i = 0; i < row.size(); i++) addint(row[i], int64_t(i), integer);
  for (const intconst_t& k : intconsts) addint(k.name, k.value, integer);
  addext("D_PI", 3.141592657L);
  // Half a turn is 2^31 in angle units and pi in radians, so ANG90 (2^30) times this factor gives
  // pi / 2, about 1.5708.
  addext("ANGLE_T_TO_RAD", 3.141592657L / 2147483648.0L);
  for (const intconst_t& k : wordconsts) addint(k.name, k.value, longword);
  for (const intconst_t& k : genconsts) addint(k.name, k.value, integer);
}

// Expects the unit name in upper case, since the two special names are compared exactly. Each unit
// declared is added to usedunits_, which CompileScript writes into the header; a unit missing from
// that list would compile but have no routines registered at load.
bool THektCompiler::Uses(const std::string& unit) {
  if (unit == "SYSTEM") {
    DeclareSystemUnit();
    usedunits_.push_back("SYSTEM");
    return true;
  }
  if (unit == "ALL") {
    for (TProcedureList* l : PS_ProcedureLists()) {
      // Upper-cased because the name goes back through Uses, which compares it and records it for
      // the header.
      const std::string name = UpperCaseText(l->UnitName());
      // SYSTEM has its own branch above, which declares far more than its procedure list.
      if (name != "SYSTEM") Uses(name);
    }
    usedunits_.push_back("ALL");
    return true;
  }
  TProcedureList* list = PS_FindProcedureList(unit);
  if (!list) {
    MakeError(TPSErrorCode::UnknownIdentifier, "");
    return false;
  }
  list->DeclareInCompiler(*this);
  usedunits_.push_back(unit);
  return true;
}

bool THektCompiler::CompileScript(const std::string& source, std::string& compiled) {
  // The setup up to PreProcess is done anew on each call, because the preprocessor is a member
  // that outlives a single compilation.
  PS_ResetProcedureLists();
  preproc_.Clear();
  preproc_.Define(UpperCaseText(kScriptProduct));
  if (devparm) preproc_.Define("DEVPARM");
  // Each pairing is defined with its names in either order, so a script may test whichever
  // spelling it likes.
  for (const char* s : {"HEKT_OR_MALVIC", "HEKT_OR_SORVAN", "HEKT_OR_TARROW", "MALVIC_OR_HEKT", "SORVAN_OR_HEKT",
                        "TARROW_OR_HEKT"})
    preproc_.Define(s);
  if (I_ProgramName() == "GLZorv3D") preproc_.Define("OPENGL");
  // The compiler sees only the preprocessed text. This turns a position in it back into the file,
  // row and column of the source; false means the position has no counterpart there.
  OnWriteLine = [this](TPSPascalCompiler&, int pos, std::string& file, int& p, int& row, int& col) {
    TPSLineInfo info;
    if (!preproc_.MapPosition(pos, info)) return false;
    file = info.fileName;
    p = info.pos;
    row = info.row;
    col = info.col;
    return true;
  };
  preproc_.OnProcessDirective = [](TPSPreProcessor&, bool, const std::string&, const std::string&, bool&) {};
  preproc_.OnProcessUnknownDirective = [](TPSPreProcessor&, bool, const std::string&, const std::string&, bool&) {};
  preproc_.SetMainFile("", source);
  std::string text;
  const bool preprocessed = preproc_.PreProcess(text);
  // Emptied before Compile, whose calls to Uses fill it again. After a failed preprocessing it
  // stays empty, and the header then names no units.
  usedunits_.clear();
  bool ok = false;
  std::string image;
  if (preprocessed) {
    ok = Compile(text);
    if (ok && Program()) image = PS_WriteImage(*Program());
    // A program that compiled but could not be written as an image counts as a failure too.
    ok = ok && !image.empty();
  } else {
    // Compile did not run, so messages left from an earlier script are dropped and the
    // preprocessor's error stands alone.
    MutableMessages().clear();
    AddMessage(preproc_.Error());
  }
  // Each message took its place in the source text from the line handler
  // when it was made: mapping it again would treat a source position as one
  // of the preprocessed text.
  compiled = PS_WrapCompiledScript(kScriptProduct, usedunits_, image);
  // The wrapper is built in both cases, so a caller has to go by this result and not by whether
  // compiled is empty.
  return ok;
}

// ---- the executor --------------------------------------------------------------

THektExec::THektExec(TPSRuntimeClassImporter* importer) : TPSExec(importer) {
  allowNilObjectCalls = true;
  // Installed in the constructor so that the handlers are in place before the first LoadData,
  // whatever the script imports.
  PS_InstallDllSupport(*this);
}

// The library table is keyed by the executor's address. An entry left behind would be taken over
// by a later executor created at the same address.
THektExec::~THektExec() { PS_ReleaseExecDlls(*this); }

namespace {
// Executors get the address of this counter, so it lives at file scope and outlasts each
// TScriptCall.
uint64_t scriptstatements = 0;  // of the outermost call that runs
int scriptcalls = 0;            // calls running, nested in one another
}  // namespace

// The old value of the flag is saved before the body sets it. A nested call saves true, so the
// flag gets its first value back only when the outermost call ends.
TScriptCall::TScriptCall(TPSExec& exec) : keepbodies_(p_keepplayerbodies) {
  // Only the outermost call sets the count to 0. If it has used 300 statements when it starts
  // another script, that script goes on from 300 under the same budget.
  if (scriptcalls++ == 0) scriptstatements = 0;
  p_keepplayerbodies = true;
  // A negative setting becomes 0 here; a plain cast would turn it into a huge unsigned limit.
  exec.maxSteps = maxscriptstatements > 0 ? uint64_t(maxscriptstatements) : 0;
  exec.sharedSteps = &scriptstatements;
  exec.stopCheck = [] { return I_StopSignal() != 0; };
}

// Calls must end in the reverse order of their start, as local objects do, or a nested one would
// restore the flag too late.
TScriptCall::~TScriptCall() {
  scriptcalls--;
  p_keepplayerbodies = keepbodies_;
}

std::string PS_RunLimitWarning(const char* caller, const THektExec& exec, TPSExecErrorCode code, int procno,
                               const std::string& entry) {
  if (code != TPSExecErrorCode::StepLimit) return "";
  const TPSProc* p = exec.GetProcNo(procno);
  // An unknown or external procedure gives way to the entry's name; if the chosen name is empty,
  // the text speaks of the main block.
  const std::string where = p && !p->isExternal ? p->name : entry;
  const std::string place = where.empty() ? std::string("its main block") : "procedure '" + where + "'";
  return FormatText("%s: Script \"%s\" ended in %s after its budget of %d statements (setting maxscriptstatements)\r\n",
                    caller, exec.scriptname, place, int64_t(maxscriptstatements));
}

void THektExec::Clear() {
  PS_ReleaseExecDlls(*this);
  TPSExec::Clear();
}

// The general reason is set first, so each early return leaves a usable LoadFailure; load replaces
// it with the executor's own text or clears it.
bool THektExec::LoadData(const std::string& data) {
  failure_ = "Invalid compiled script data";
  // Too short to hold even the four letters of the wrapper's mark.
  if (data.size() < 4) return false;
  std::vector<std::string> units;
  std::string image, product;
  // The libraries of the previous program go first, so the new one starts with an empty table and
  // resolves its imports afresh.
  auto load = [this](const std::string& bytes) {
    PS_ReleaseExecDlls(*this);
    const bool ok = TPSExec::LoadData(bytes);
    failure_ = ok ? "" : LoadErrorText();
    return ok;
  };
  switch (PS_UnwrapCompiledScript(data, kScriptProduct, units, image, product)) {
    case TPSUnwrapResult::Plain:
      // Plain data has no header to name its units. It also skips the link calls at the end, so
      // the engine's script objects are not bound.
      RegisterRTLUnit(*this, "SYSTEM");
      return load(data);
    case TPSUnwrapResult::WrongProduct:
      I_Warning(FormatText("THektExec.LoadData(): Can not load \"%s\" compiled script while playing \"%s\"\r\n",
                           product, kScriptProduct));
      return false;
    case TPSUnwrapResult::Wrapped:
      break;
    default:
      return false;
  }
  // Units are registered before the image is loaded, so that its routines can be found by name. An
  // unknown unit only warns here, and the load itself decides whether the script is usable.
  for (const std::string& u : units) RegisterRTLUnit(*this, u);
  if (!load(image)) return false;
  // Binding comes last because the script's global variables exist only once the image is loaded.
  PS_LinkVariableGlobals(*this);
  PS_LinkGameGlobals(*this);
  PS_LinkOverlayGlobal(*this);
  return true;
}

// A list with the given name is looked for before the special name "ALL". Unlike the compiler's
// Uses, "ALL" includes the SYSTEM list here.
bool RegisterRTLUnit(TPSExec& exec, const std::string& unit) {
  if (TProcedureList* l = PS_FindProcedureList(unit)) {
    l->RegisterInExec(exec);
    return true;
  }
  if (unit == "ALL") {
    for (TProcedureList* l : PS_ProcedureLists()) l->RegisterInExec(exec);
    return true;
  }
  I_Warning(FormatText("RegisterRTLUnit(): Unknown RTL unit %s\r\n", unit));
  return false;
}

// ---- the class importer --------------------------------------------------------

TPSHektRuntimeClassImporter::TPSHektRuntimeClassImporter() {
  // The run-time half of what DeclareSystemUnit declares: the same class name and methods, then
  // the same three groups of engine classes. A change on one side needs its match on the other.
  TPSRuntimeClass* obj = Add("!TOBJECT");
  obj->RegisterConstructor("Create", [](TPSExec&, TPSCallArgs&) { return uintptr_t(&rtlobject); });
  obj->RegisterMethod("Free", [](TPSExec&, uintptr_t, TPSCallArgs&) {});
  PS_RegisterVariablesRuntime(*this);
  PS_RegisterGameClassesRuntime(*this);
  PS_RegisterOverlayRuntime(*this);
}
