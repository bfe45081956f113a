/* The output sections of the constructors of C++ globals, for every image's
 * link script, after the unwind index. crt0 calls each entry before main:
 * the pre-initialisation array, then the prioritised constructors by
 * priority, then the rest in link order. An image without any has two
 * empty sections and equal bounds. */
	.preinit_array : { __preinit_array_start = .; KEEP(*(.preinit_array)) __preinit_array_end = .; } :image
	.init_array : {
		__init_array_start = .;
		KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
		__init_array_end = .;
	} :image
	ASSERT(__preinit_array_end == __init_array_start, "start-up walks both arrays as one")
