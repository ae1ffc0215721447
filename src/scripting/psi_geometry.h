// Map geometry for scripts: vertexes, sides, lines and sectors by index in
// the current level, and the conversions of indexes to the values of their
// script classes (index + 1, 0x7FFFFFFF for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TProcedureList;
struct classmember_t;

constexpr int32_t TEXTURE_INVALID = 0x7FFFFFFF;
constexpr uintptr_t GEOMETRY_INVALID = 0x7FFFFFFF;

// "" and "-" give 0 (no texture); an unknown name TEXTURE_INVALID.
int32_t PS_TextureNumForName(const std::string& name);
// "" for no texture and for TEXTURE_INVALID.
std::string PS_TextureNameForNum(int32_t number);
// "" outside the flat table.
std::string PS_GetFlatName(int32_t number);

uintptr_t PS_VertexObject(int32_t index);
uintptr_t PS_SideObject(int32_t index);
uintptr_t PS_LineObject(int32_t index);
uintptr_t PS_SectorObject(int32_t index);

// The geometry routines of the PS_GAME unit, in list order.
void PS_AddGeometryProcedures(TProcedureList& list);
void PS_GeometryClassMembers(std::vector<classmember_t>& vertex, std::vector<classmember_t>& vertexes,
                             std::vector<classmember_t>& side, std::vector<classmember_t>& sides,
                             std::vector<classmember_t>& line, std::vector<classmember_t>& lines,
                             std::vector<classmember_t>& sector, std::vector<classmember_t>& sectors);
