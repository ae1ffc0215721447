#include "game/zorv_dialog.h"

// The dialog pages need the menu system and the text writer; until they join
// the action shows nothing.
void A_Dialog(void*, void*) {}
