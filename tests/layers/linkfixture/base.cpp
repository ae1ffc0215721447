// A library of the lowest engine layer that calls a routine of the game
// layer: the one upward reference of the fixture.
int G_Upward();
int B_Down() { return 2; }
int B_CallsUp() { return G_Upward(); }
