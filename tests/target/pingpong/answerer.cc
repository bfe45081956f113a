// Thread 2 of the ping-pong boot: takes thread 1's five values, then sends
// it 1 to 5 back.
#include <pingpong.h>

#define OPENER 1

int main(void)
{
	pong(OPENER);
	ping(OPENER);
	return 0;
}
