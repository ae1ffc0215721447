// The state and map-object tables written as source text: assignments to
// the table rows, or a constant array of the types, with the enumeration,
// flag and action names where a value has one.
#pragma once

#include <cstdint>
#include <string>

struct mobjinfo_t;

// Assignments of types first..last-1 and states sfirst..slast-1.
std::string Info_ExportMobjAssignments(int32_t first, int32_t last);
std::string Info_ExportStateAssignments(int32_t first, int32_t last);
// The constant array of `count` rows starting at `rows`.
std::string Info_ExportMobjConst(const mobjinfo_t* rows, int32_t count);

// Value texts.
std::string Info_StateText(int32_t n);
std::string Info_TypeIndexText(int32_t n);
std::string Info_SoundText(int32_t n);
std::string Info_SpriteText(int32_t n);
std::string Info_FixedText(int32_t v);
// A flag word of list 0..4 of the map-object lists, or the state list (5).
std::string Info_FlagsText(uint32_t word, int list);
std::string Info_QuotedText(const std::string& s);

// Registers the four export commands.
void Info_AddExportCommands();
