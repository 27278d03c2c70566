// CgDemoVq8800: the overlay demo program.
#include "demos/overlay/OverlayDemo.h"

int main(int argc, char** argv) { return qn::demo::overlay::RunOverlayDemo(argc, argv); }
