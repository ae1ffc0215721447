// Life of the text-lump parsers of actor definitions: the parser set-up
// creates the sound alias list, the actor expression evaluator and the named
// constants, and the shut-down frees them.
#pragma once

class TKStringList;

// Entries of a name, "=" and a value, both upper case.
extern TKStringList* soundaliases;

void SC_Init();
void SC_ShutDown();
