// AUTOLOAD lumps: texts naming further pack files (or folders of packs) that
// are added to the pack file system at start-up.
#pragma once

#include <string>
#include <vector>

// Every AUTOLOAD lump in directory order; each of its names goes to
// PAK_AddFile. Names that are absolute or climb with ".." are refused with a
// warning: data never reaches outside the program's folders.
void W_AutoLoadPakFiles();

// The names of an AUTOLOAD text, as the text tokenizer (TScriptEngine) reads
// them: tokens separated by blanks, line breaks, '(', ')', ',', '{' and '}';
// "//" starts a comment to the end of the line; a quoted text is one token.
std::vector<std::string> W_AutoLoadTokens(const std::string& text);
