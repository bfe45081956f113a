// Fixed-width types shared by the kernel and the tasks (ARMv5, ILP32).
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef signed char s8;
typedef short s16;
typedef int s32;
typedef long long s64;

// Pages are 4 KB; a page frame number is an address shifted right by 12.
#define PAGE_SIZE	4096u
#define PAGE_SHIFT	12
#define PAGE_MASK	0xfffu

static_assert(sizeof(u32) == 4 && sizeof(u64) == 8);
static_assert(sizeof(void *) == 4, "the system is built for a 32-bit address space");
