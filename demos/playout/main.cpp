// Vq8800play Demo: the playout demo program.
#include "demos/playout/Vq8800playDemoApp.h"

int main(int argc, char** argv) { return qn::demo::playout::RunPlayoutDemo(argc, argv); }
