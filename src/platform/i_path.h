// The one path resolver every file operation goes through.
//
// Names inside the engine are Windows-style: "DATA\LOGS\Zorv3D.log", in any
// case. On disk they are matched component by component without regard to
// case (ASCII folding), so "ZORV.ZVD", "zorv.zvd" and "Zorv.Zvd" find the same
// file. Folder listings are cached; a listing is read again when the folder
// changes (its modification time moves) or when a write through the engine
// invalidates it.
#pragma once

#include <string>
#include <string_view>

// Turns '\' into '/' and folds repeated separators; nothing else changes.
std::string I_NormalizeSeparators(std::string_view name);

// The path on disk for a name. Every leading component that exists is
// replaced by its real spelling; from the first component that does not
// exist the rest is kept as given (so the result can name a file or folder
// about to be created).
std::string I_ResolvePath(std::string_view name);

// True when the name matches an existing file or folder; `out` receives its
// real path.
bool I_ResolveExisting(std::string_view name, std::string& out);

// Forget the cached listing of the folder that holds `path` (call after
// creating, deleting or renaming an entry in it). An empty name forgets all.
void I_InvalidatePathCache(std::string_view path = {});
