/* The kernel: linked and loaded at physical 0, where the vectors must be,
 * and identity-mapped once the MMU is on. The boot images follow in
 * sections placed by the generated script pack-boot writes. */
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
	. = 0;
	.text : { KEEP(*(.vectors)) *(.text .text.*) }
	/* Code the tasks run in user mode: a page of its own, the kernel maps it. */
	. = ALIGN(4096);
	.user_text : { __user_text = .; KEEP(*(.user_text)) . = ALIGN(4096); }
	.rodata : { *(.rodata .rodata.*) }
	.ARM.exidx : { *(.ARM.exidx*) }
	.data : { *(.data .data.*) }
	.bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
	. = ALIGN(4096);
	__kernel_end = .;
	/DISCARD/ : { *(.comment) *(.ARM.attributes) *(.note*) }
}
