/*
 * Builds the standard size types and offsetof from compiler built-ins, without a C library.
 */
#pragma once

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;

#ifndef NULL
#define NULL 0
#endif

#define offsetof(type, member) __builtin_offsetof(type, member)
