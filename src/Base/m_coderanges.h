// Where a code address lies: in the program's own executable, in the C++
// library (whose string and container code runs for the program and for the
// libraries alike), or in a sanitizer runtime. The allocation counters use it
// to tell the program's allocations from the libraries' own. Nothing here
// allocates, so the answers may be asked from inside an allocator.
#pragma once

// Reads the loaded files' executable ranges, once; later calls do nothing.
void CR_FindCodeRanges();
// Whether the ranges are read and the executable's own were found.
bool CR_Known();

bool CR_OwnCode(const void* address);
bool CR_RuntimeCode(const void* address);
// Code of the C++ library: in its own file, or instantiated in the
// executable and exported from it (the libraries' calls then reach the
// executable's copy, as they reach a counting allocator's operators); the
// program's own functions are not exported.
bool CR_CxxLibraryCode(const void* address);
