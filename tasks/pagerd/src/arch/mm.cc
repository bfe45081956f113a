// The ARMv5 side of a fault: decoding the kernel's fault record (arch/mm.h),
// and the copy and clearing of whole frames through the pager's window.
#include <arch/mm.h>

#include <q7/abi/layout.h>
#include <string.h>

void set_generic_fault_params(fault_data *fault)
{
	classify_fault(fault);
}

#ifdef __arm__
// Twelve words per load-multiple and store-multiple, in every register a
// leaf may use besides the two pointers (r2-r12 and lr): 4096 bytes are 85
// such blocks and one of four words. Unrolled, the copy is 174 instructions
// with its push and pop, about 0.17 a word (the core takes about a cycle per
// word moved either way; what the unrolling saves is the loop's count and
// branch and the instructions' fetches).
static_assert(PAGE_SIZE == 85 * 48 + 16);

__attribute__((naked)) void copy_frame(void *to, const void *from)
{
	asm volatile("	push	{r4-r11, lr}\n"
		     "	.rept	85\n"
		     "	ldmia	r1!, {r2-r12, lr}\n"
		     "	stmia	r0!, {r2-r12, lr}\n"
		     "	.endr\n"
		     "	ldmia	r1!, {r2-r5}\n"
		     "	stmia	r0!, {r2-r5}\n"
		     "	pop	{r4-r11, pc}\n");
}

// The same blocks of zeros: twelve registers cleared, then 86 stores, 100
// instructions for the page with the push and pop, under 0.1 a word.
__attribute__((naked)) void clear_frame(void *page)
{
	asm volatile("	push	{r4-r11, lr}\n"
		     "	mov	r1, #0\n"
		     "	mov	r2, #0\n"
		     "	mov	r3, #0\n"
		     "	mov	r4, #0\n"
		     "	mov	r5, #0\n"
		     "	mov	r6, #0\n"
		     "	mov	r7, #0\n"
		     "	mov	r8, #0\n"
		     "	mov	r9, #0\n"
		     "	mov	r10, #0\n"
		     "	mov	r11, #0\n"
		     "	mov	r12, #0\n"
		     "	.rept	85\n"
		     "	stmia	r0!, {r1-r12}\n"
		     "	.endr\n"
		     "	stmia	r0!, {r1-r4}\n"
		     "	pop	{r4-r11, pc}\n");
}
#else
void copy_frame(void *to, const void *from)
{
	memcpy(to, from, PAGE_SIZE);
}

void clear_frame(void *page)
{
	memset(page, 0, PAGE_SIZE);
}
#endif
