// Thread 1 of the ping-pong boot: ipctest's own partner routine, which
// sends 1 to 5 to thread 2 and then takes five values from it.
#include <pingpong.h>

int main(void)
{
	pingpong_partner();
	return 0;
}
