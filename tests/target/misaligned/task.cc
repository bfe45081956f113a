// A misaligned-access task: built once per case (CASE), it says at which
// address it will access memory, makes the access 2 bytes into a word
// array, and prints a FAIL line should it ever come back. The cases name the
// instruction (ldrd, ldm, swp) and where the array lies: on the stack, in
// the image's data or in its bss.
#include <q7/arch/arm/types.h>
#include <stdio.h>

extern "C" void load_pair(u32 address);
extern "C" void load_multiple(u32 address);
extern "C" void swap_word(u32 address);

enum { ldrd_stack, ldrd_data, ldrd_bss, swp_stack, ldm_stack, ldm_data, ldm_bss, swp_data };

u32 data_words[4] = {1, 2, 3, 4};
u32 bss_words[4];

// Per case: the array (none: the one on the stack) and the access.
struct bad_access {
	u32 *words;
	void (*access)(u32 address);
};
const bad_access cases[] = {{nullptr, load_pair},	{data_words, load_pair},  {bss_words, load_pair},
			    {nullptr, swap_word},	{nullptr, load_multiple}, {data_words, load_multiple},
			    {bss_words, load_multiple}, {data_words, swap_word}};

int main(void)
{
	u32 stack_words[4] = {5, 6, 7, 8};
	const bad_access &c = cases[CASE];
	u32 address = (u32)(unsigned long)(c.words ? c.words : stack_words) + 2;
	printf(TAG ": misaligned access at 0x%x.\n", address);
	c.access(address);
	printf("FAIL " TAG ": went on.\n");
	return 0;
}
