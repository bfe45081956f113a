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
	/* Constructors of C++ globals, which start-up calls in this order before
	 * main: the prioritised ones by priority, then the rest in link order. */
	.preinit_array : { __preinit_array_start = .; KEEP(*(.preinit_array)) __preinit_array_end = .; } :image
	.init_array : {
		__init_array_start = .;
		KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
		__init_array_end = .;
	} :image
	ASSERT(__preinit_array_end == __init_array_start, "start-up walks both arrays as one")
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
