/* The pager: linked at the base of its window on physical memory, loaded at
 * physical_base (0x208000). Its 4 KiB initial stack lies in init.stack,
 * between the initialised and the zero-initialised data; the stack grows
 * down from _end_init. Preprocessed for the address. */
#include <q7/abi/layout.h>

OUTPUT_ARCH(arm)
ENTRY(_start)
/* Nothing refers to the stack array by name: pull it in from its archive. */
EXTERN(stack)

virtual_base = PAGER_WINDOW;
offset = virtual_base - physical_base;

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
#include "../../libs/c/crt/sys-userspace/arch-arm/init_arrays.ld.h"
	.data : { *(.data .data.*) } :image
	.init.stack : ALIGN(8) {
		_start_init = .;
		KEEP(*(init.stack))
		_end_init = .;
	} :image
	__stack = _end_init;
	.bss : { *(.bss .bss.*) *(COMMON) } :image
	_end = .;
	/DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
