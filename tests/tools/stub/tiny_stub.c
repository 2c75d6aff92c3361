/* The smallest Windows program: the stand-in setup stub of the build tests. */
int main(void) { return 0; }
