// rand and srand: the linear congruential generator of the C standard's
// own example, whose 15 bits a call make RAND_MAX 32767.
#include <stdlib.h>

namespace {
unsigned long next = 1;
}

extern "C" {
int rand(void)
{
	next = next * 1103515245 + 12345;
	return (int)((unsigned int)(next / 65536) % 32768);
}

void srand(unsigned int seed)
{
	next = seed;
}
}
