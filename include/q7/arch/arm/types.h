// Fixed-width types shared by the kernel and the tasks (ARMv5, ILP32).
#pragma once

#include <q7/abi/layout.h> // the page size

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef signed char s8;
typedef short s16;
typedef int s32;
typedef long long s64;

static_assert(sizeof(u32) == 4 && sizeof(u64) == 8);
static_assert(sizeof(void *) == 4, "the system is built for a 32-bit address space");
