// The kernel's boot data: the page map of physical memory and the boot
// descriptor listing the images the kernel loaded.
#include <kdata.h>
#include <vm_area.h>

#include <q7lib/arch/syscalls.h>
#include <stdio.h>

struct initdata initdata;
u8 bootdesc_memory[BOOTDESC_BUFFER_SIZE];

int initialisation_failed(int result)
{
	printf("FATAL: Inittask failed during initialisation. exiting.\n");
	return result;
}

void print_pfn_range(int pfn, int size)
{
	printf("Used: 0x%x - 0x%x\n", pfn * 4096, (pfn + size) * 4096);
}

void print_page_map(page_bitmap *map)
{
	printf("Pages start at address 0x%x\n", map->pfn_start * 4096);
	printf("Pages end at address 0x%x\n", map->pfn_end * 4096);
	printf("The used page areas are:\n");

	// Word by word: a word all used inside a run, or all free outside one,
	// changes nothing but the count, and only the few words where a run
	// begins or ends are read bit by bit. Outside a run the free words are
	// passed over up to the next one in use.
	int used = 0, run_start = -1;
	for (int w = 0; w < PAGE_MAP_WORDS; w++) {
		if (run_start < 0)
			w = (int)(next_used_word(&map->map[w], &map->map[PAGE_MAP_WORDS]) - map->map);
		if (w == PAGE_MAP_WORDS)
			break;
		u32 bits = map->map[w];
		if (bits == ~0u)
			used += 32;
		else if (bits)
			used += __builtin_popcount(bits);
		if (bits == (run_start >= 0 ? ~0u : 0u))
			continue;
		for (int f = w * 32; f < w * 32 + 32; f++) {
			if (frame_used(map, f)) {
				if (run_start < 0)
					run_start = f;
			} else if (run_start >= 0) {
				print_pfn_range(run_start, f - run_start);
				run_start = -1;
			}
		}
	}
	if (run_start >= 0)
		print_pfn_range(run_start, PAGE_MAP_FRAMES - run_start);
	printf("Total of %d pages. %d Kbytes.\n", used, used * 4);
}

// The pager reads no frame past the map's last and reaches memory through
// a window of the same size, so memory past that frame cannot be used.
static int check_page_map(const page_bitmap *map)
{
	if (map->pfn_end <= PAGE_MAP_FRAMES)
		return 0;
	printf("Page map ends at frame %u, past the %d frames it describes.\n", map->pfn_end,
	       PAGE_MAP_FRAMES);
	return -22;
}

// Everything later steps read from the descriptor must lie inside the bytes
// the kernel said it holds, and every image the pager maps must be memory.
static int check_bootdesc(const struct bootdesc *bd, int size, const page_bitmap *map)
{
	int total = bd->total_images;
	// The size is at least the head's, checked before the read.
	int room = (size - (int)sizeof(bootdesc)) / (int)sizeof(svc_image);
	if (total < 1 || total > room) {
		printf("Boot descriptor of %d bytes cannot hold %d images.\n", size, total);
		return -22;
	}
	// Image 0 is the pager itself, which is never read from the descriptor.
	for (int i = 1; i < total; i++) {
		u32 start = bd->images[i].phys_start, end = bd->images[i].phys_end;
		// The file pager maps whole frames, and frame 0 holds the kernel's
		// vectors, so no task image can begin there.
		if (end < start || start < PAGE_SIZE || (start & PAGE_MASK) ||
		    end > map->pfn_end * PAGE_SIZE) {
			printf("Boot image %d at 0x%x - 0x%x is not a page-aligned range of memory.\n", i,
			       start, end);
			return -22;
		}
		// Frames the map marks free go to the page allocator, which would
		// hand the image's bytes out for other uses while its task runs.
		for (u32 f = start >> PAGE_SHIFT; f < (end + PAGE_SIZE - 1) >> PAGE_SHIFT; f++) {
			if (!frame_used(map, f)) {
				printf("Boot image %d at 0x%x - 0x%x lies in frames the page map marks "
				       "free.\n",
				       i, start, end);
				return -22;
			}
		}
	}
	return 0;
}

int request_initdata(struct initdata *initdata)
{
	int err = q7_kread(KDATA_PAGE_MAP, &initdata->page_map);
	if (err < 0) {
		printf("Q7_kdata_read() call failed. Could not completeKDATA_PAGE_MAP request.\n");
		return initialisation_failed(err);
	}
	print_page_map(&initdata->page_map);
	if ((err = check_page_map(&initdata->page_map)))
		return initialisation_failed(err);

	int bootdesc_size;
	err = q7_kread(KDATA_BOOTDESC_SIZE, &bootdesc_size);
	if (err < 0) {
		printf("Q7_kdata_read() call failed. Could not completeKDATA_BOOTDESC_SIZE request.\n");
		return initialisation_failed(err);
	}
	if (bootdesc_size > BOOTDESC_BUFFER_SIZE) {
		printf("Insufficient preallocated memory for bootdesc. Size too big.\n");
		// The read worked, but the descriptor cannot be taken: an invalid argument.
		return initialisation_failed(-22);
	}
	// Tested before the read, since the kernel copies as many bytes as the
	// size says: a negative one passes the test above and would run the copy
	// far past the buffer.
	if (bootdesc_size < (int)sizeof(bootdesc)) {
		printf("Boot descriptor of %d bytes is shorter than its %d-byte head.\n", bootdesc_size,
		       (int)sizeof(bootdesc));
		return initialisation_failed(-22);
	}

	initdata->bootdesc = (struct bootdesc *)bootdesc_memory;
	err = q7_kread(KDATA_BOOTDESC, initdata->bootdesc);
	if (err < 0) {
		printf("Q7_kdata_read() call failed. Could not completeKDATA_BOOTDESC request.\n");
		return initialisation_failed(err);
	}
	if ((err = check_bootdesc(initdata->bootdesc, bootdesc_size, &initdata->page_map)))
		return initialisation_failed(err);
	return 0;
}
