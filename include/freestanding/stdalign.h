#pragma once

// C++ has alignas and alignof as keywords; C17 spells them _Alignas and
// _Alignof.
#ifndef __cplusplus
#define alignas _Alignas
#define alignof _Alignof
#endif

#define __alignas_is_defined 1
#define __alignof_is_defined 1
