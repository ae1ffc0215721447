// Dialogs: pages of text that an actor shows the player.
#pragma once

// The dialog action: shows the pages named by the state's parameters. Called
// like every action routine with the acting map object and none.
void A_Dialog(void* actor, void* extra);
