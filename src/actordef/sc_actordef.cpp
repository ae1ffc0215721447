/*
 * Sets up and frees what the actor definition parsers share; the alias pointer is nulled at
 * shut-down so that a later SC_Init makes a new list.
 */
#include "actordef/sc_actordef.h"
#include "actordef/sc_states.h"

#include "Base/d_pelkor_strings.h"
#include "actordef/deh_settings.h"
#include "actordef/sc_consts.h"
#include "actordef/sc_evaluate_actor.h"

TKStringList* soundaliases = nullptr;

void SC_Init() {
  if (!soundaliases) soundaliases = new TKStringList;
  SC_InitEvaluator();
  SC_InitConsts();
  SC_AddDefinitionCommands();
}

void SC_ShutDown() {
  SC_ShutDownEvaluator();
  SC_ShutDownConsts();
  delete soundaliases;
  soundaliases = nullptr;
  SC_ShutDownStateNames();
}
