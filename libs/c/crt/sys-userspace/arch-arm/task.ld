/* A test task: linked at 0x10000000, loaded at physical_base (set by the
 * build), stack top 0x20000000 (the page the pager maps below it). One
 * readable-writable-executable segment. */
OUTPUT_ARCH(arm)
ENTRY(_start)

virtual_base = 0x10000000;
offset = virtual_base - physical_base;
__stack = 0x20000000;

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
	.data : { *(.data .data.*) } :image
	.bss : { *(.bss .bss.*) *(COMMON) } :image
	_end = .;
	/DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
