/* The C side of the constructor scenario: the record of what ran, in order,
 * and two constructors of its own, one with a priority, so that it runs
 * before every plain constructor whatever the link order. */
#include <stddef.h>

int ran[8];
size_t ran_count;

void record(int what)
{
	if (ran_count < sizeof ran / sizeof ran[0])
		ran[ran_count] = what;
	ran_count++;
}

__attribute__((constructor(101))) static void prioritised(void)
{
	record(2);
}

/* After ctors.cc's global: this source is linked after it. */
__attribute__((constructor)) static void plain(void)
{
	record(4);
}
