// Vq8800play Demo: the playout demo program.
#include "demos/playout/PlayoutDemo.h"

int main(int argc, char** argv) { return qn::demo::playout::RunPlayoutDemo(argc, argv); }
