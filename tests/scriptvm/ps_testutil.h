// Shared fixtures of the script compiler tests: the game's and the model
// scripts' keyword tables and a compiler set up with a small host unit.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scriptvm/ps_compiler.h"

namespace pstest {

// The game scripts' reserved words with their token codes.
inline const TPSKeyword kGameKeywords[] = {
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
// Taken from the array itself, so a new keyword needs no second edit. The compiler gets the table
// as a pointer and can't work out the length alone.
inline constexpr int kGameKeywordCount = int(sizeof(kGameKeywords) / sizeof(kGameKeywords[0]));

// The model scripts' table: MODEL stands for PROGRAM, no class words.
inline const TPSKeyword kModelKeywords[] = {
    {"AND", 31}, {"ARRAY", 32}, {"AS", 79}, {"BEGIN", 33}, {"CASE", 34}, {"CHR", 90}, {"CONST", 35},
    {"DIV", 36}, {"DO", 37}, {"DOWNTO", 38}, {"ELSE", 39}, {"END", 40}, {"EXCEPT", 83}, {"EXIT", 67},
    {"FINALLY", 84}, {"FOR", 42}, {"FORWARD", 86}, {"FUNCTION", 43}, {"GOTO", 89}, {"IF", 44},
    {"IN", 45}, {"IS", 80}, {"LABEL", 88}, {"MOD", 46}, {"MODEL", 51}, {"NIL", 97}, {"NOT", 47},
    {"OF", 48}, {"OR", 49}, {"ORD", 91}, {"OUT", 96}, {"PROCEDURE", 50}, {"RECORD", 53},
    {"REPEAT", 52}, {"SET", 54}, {"SHL", 55}, {"SHR", 56}, {"THEN", 58}, {"TO", 59}, {"TRY", 82},
    {"TYPE", 60}, {"UNIT", 81}, {"UNTIL", 61}, {"USES", 62}, {"VAR", 63}, {"WHILE", 64}, {"WITH", 65},
    {"XOR", 66},
};
// Passed together with kModelKeywords. Words that are in both tables carry the same token codes,
// so a code changed in one has to change in the other.
inline constexpr int kModelKeywordCount = int(sizeof(kModelKeywords) / sizeof(kModelKeywords[0]));

// The shared types and classes of the game's SYSTEM unit that the engine
// routine declarations refer to.
inline void DeclareGameBasics(TPSPascalCompiler& c) {
  // The root class, made without a parent. DeclareGameClasses finds it by this name and derives
  // its classes from it, so this function has to run first on the same compiler.
  TPSClass* obj = c.AddClass(nullptr, "!TOBJECT");
  obj->RegisterMethod("constructor Create");
  obj->RegisterMethod("procedure Free");
  // Each row is a new type name and the Pascal declaration behind it. No row builds on another
  // row, so their order is free, but the class declarations below use TActorArray and fixed_t by
  // name.
  const char* aliases[][2] = {
      {"TActorArray", "array of LongWord"}, {"TIntegerArray", "array of integer"},
      {"TInt64Array", "array of int64"}, {"TLongWordArray", "array of LongWord"},
      {"TSingleArray", "array of single"}, {"TFloatArray", "array of single"},
      {"TDoubleArray", "array of double"}, {"TExtendedArray", "array of extended"},
      {"float", "single"}, {"real", "double"}, {"fixed_t", "integer"}, {"angle_t", "longword"},
  };
  for (auto& a : aliases) c.AddTypeS(a[0], a[1]);
  c.DeclareDateTimeUtils();
}

// A small game-like host: !TActor / !TActors, geometry item and collection
// classes, variable stores, the overlay, and a few routines.
inline void DeclareGameClasses(TPSPascalCompiler& c) {
  // Depends on DeclareGameBasics having added the root class to this compiler.
  TPSClass* obj = c.FindClass("!TOBJECT");
  // All the classes are added before any member, because the members refer across them: an actor
  // has a !TSector property, and that type name has to be known when the property is registered.
  TPSClass* actor = c.AddClass(obj, "!TActor");
  TPSClass* actors = c.AddClass(obj, "!TActors");
  TPSClass* line = c.AddClass(obj, "!TLine");
  TPSClass* lines = c.AddClass(obj, "!TLines");
  TPSClass* sector = c.AddClass(obj, "!TSector");
  TPSClass* sectors = c.AddClass(obj, "!TSectors");
  actor->RegisterProperty("key", "LongWord", true);
  actor->RegisterProperty("Target", "!TActor", false);
  actor->RegisterProperty("X", "fixed_t", false);
  actor->RegisterProperty("Sector", "!TSector", true);
  actor->RegisterProperty("Health", "Integer", false);
  // The first type is that of the property's value, the ones after it are its indexes. This one is
  // an Integer looked up by a String, and Flag below is a Boolean looked up by a LongWord.
  actor->RegisterProperty("CustomParams", "Integer String", false);
  actor->RegisterProperty("Flag", "Boolean LongWord", false);
  actor->RegisterProperty("Name", "String", true);
  actor->RegisterMethod("procedure PlaySound(const snd: string);");
  actor->RegisterMethod("procedure Remove;");
  actor->RegisterMethod("procedure SetPosition(const x, y, z: fixed_t)");
  actors->RegisterProperty("Actor", "!TActor LongWord", true);
  // As the default property, it lets a script write Actors[key] for Actors.Actor[key]. Lines,
  // Sectors and MapStrings are set up the same way.
  actors->SetDefaultProperty("Actor");
  actors->RegisterMethod("function AllActors: TActorArray;");
  actors->RegisterMethod("function AllAtSector(const sec: Integer): TActorArray;");
  line->RegisterProperty("FrontSector", "!TSector", true);
  line->RegisterProperty("Tag", "Integer", false);
  lines->RegisterProperty("Line", "!TLine Integer", true);
  lines->SetDefaultProperty("Line");
  lines->RegisterProperty("Count", "Integer", true);
  sector->RegisterProperty("FloorHeight", "fixed_t", false);
  // An Integer value with two Integer indexes, the one property here that takes more than one.
  sector->RegisterProperty("Grid", "Integer Integer Integer", true);
  sector->RegisterMethod("procedure MoveZ(const dz: fixed_t);");
  sectors->RegisterProperty("Sector", "!TSector Integer", true);
  sectors->SetDefaultProperty("Sector");
  TPSClass* ms = c.AddClass(obj, "!TMapStrings");
  ms->RegisterMethod("Constructor Create");
  ms->RegisterProperty("value", "string string", false);
  ms->SetDefaultProperty("value");
  // The variables take the type of the collection classes, so they can only be added once those
  // classes exist. Scripts reach the collections through these names.
  c.AddUsedVariable("Actors", actors->type);
  c.AddUsedVariable("Lines", lines->type);
  c.AddUsedVariable("Sectors", sectors->type);
  c.AddUsedVariable("MapStrings", ms->type);
  c.AddHostFunction("procedure Writeln(Data: string)");
  c.AddHostFunction("function Format(const Fmt: string; const args: array of const): string;");
  // The heading is that of a procedure and names no result; the result type is given apart. A
  // script can so write TActor(key) and go on with a !TActor.
  c.AddFunctionWithResult("procedure TActor(const key: LongWord);", "!TActor");
  // AddConstant only makes the constant with its type, and the value is set afterwards by the
  // setter that fits: SetInt for this signed type, SetUInt for the unsigned one below. 2147483647
  // is the largest value a signed 32-bit integer holds.
  TPSConstant* k = c.AddConstant("MAXINT", c.BaseType(btS32));
  k->SetInt(2147483647);
  c.AddConstant("MF_SOLID", c.BaseType(btU32))->SetUInt(1);
}

// The directory comes from the ZORV_SCRIPTVM_DATA macro, which the build has to define as a
// string. A file that can't be opened gives an empty list and no error, the same as a file with
// comments only.
inline std::vector<std::string> ReadDataLines(const std::string& name) {
  std::ifstream f(std::string(ZORV_SCRIPTVM_DATA) + "/" + name);
  std::vector<std::string> out;
  std::string l;
  while (std::getline(f, l)) {
    // Data files saved with Windows line ends leave a carriage return after getline. It goes
    // before the test for empty lines, so that a line holding nothing else is skipped too.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Only a # in the first column makes a comment; a line with a blank before it is kept as data.
    if (l.empty() || l[0] == '#') continue;
    out.push_back(l);
  }
  return out;
}

// Messages of the last compilation in one text, for failure output.
inline std::string AllMessages(const TPSPascalCompiler& c) {
  // One line for each message, in the form Text() gives, and an empty string if the compiler had
  // nothing to say.
  std::string s;
  for (auto& m : c.Messages()) s += m.Text() + "\n";
  return s;
}

}  // namespace pstest
