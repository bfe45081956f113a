/* A task the pager starts: linked at the task image base, loaded at
 * physical_base (set by the build); its stack pointer starts at the top of
 * the stack the pager maps below TASK_STACK_TOP. One readable-writable-
 * executable segment. Preprocessed for the addresses. */
#include <q7/abi/layout.h>

OUTPUT_ARCH(arm)
ENTRY(_start)

virtual_base = TASK_IMAGE_BASE;
offset = virtual_base - physical_base;
__stack = TASK_STACK_TOP;

PHDRS
{
	image PT_LOAD FLAGS(7);
}

SECTIONS
{
	. = virtual_base;
	_start_text = .;
	.text : AT(physical_base) { *(.text.head) *(.text .text.*) } :image
	.rodata : { *(.rodata .rodata.*) } :image
	.ARM.exidx : { *(.ARM.exidx*) } :image
#include "init_arrays.ld.h"
	.data : { *(.data .data.*) } :image
	.bss : { *(.bss .bss.*) *(COMMON) } :image
	_end = .;
	/DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
