// A library of the game layer: its call of the lower layer is downward.
int B_Down();
int G_Upward() { return 1; }
int G_CallsDown() { return B_Down(); }
