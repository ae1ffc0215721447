// The life of the two 32-bit caches (wall columns and flats) as one: made
// at renderer start-up, marked stale by a reset (memory kept), freed with
// their external pictures by a clear, and the lookup statistics that the
// "cachehit" and "resetcachehit" commands print and reset. All of it runs on
// the main thread, between frames.
#pragma once

#include <cstdint>
#include <string>

// Lookups and rebuilds of the wall-column cache and of the flat cache; only
// "resetcachehit" sets them back to 0.
extern int64_t columncachelookups;
extern int64_t columncachemisses;
extern int64_t flatcachelookups;
extern int64_t flatcachemisses;

void R_Init32Cache();
// R_Reset32Cache is declared with the frame's stages and R_Clear32Cache
// with the screen services.
void R_ShutDown32Cache();

void Cmd_cachehit(const std::string& parm, const std::string&);
void Cmd_resetcachehit(const std::string& parm, const std::string&);

// In debug builds, stops when the caches are used from another thread than
// the one that used them first.
void R_AssertCacheThread32();
