// The kernel's port grant stood in for: preloaded (LD_PRELOAD) into a program
// run with KX_HARDWARE=direct where the test cannot have the ports, ioperm
// grants every request, so that the program gets past its port access. A
// port access that it then makes ends it (SIGSEGV): it serves the runs that
// reach no port, such as kxvalue without a saved level.
extern "C" int ioperm(unsigned long, unsigned long, int) { return 0; }
