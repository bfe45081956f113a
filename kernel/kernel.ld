/* The kernel: linked and loaded at physical 0, where the vectors must be,
 * and identity-mapped once the MMU is on. The boot images follow in
 * sections placed by the generated script pack-boot writes. */
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
	. = 0;
	.text : { KEEP(*(.vectors)) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.ARM.exidx : { *(.ARM.exidx*) }
	.data : { *(.data .data.*) }
	.bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
	. = ALIGN(4096);
	__kernel_end = .;
	/DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
