#pragma once

// C++ has bool, true and false as keywords; C17 spells the type _Bool.
#ifndef __cplusplus
#define bool _Bool
#define true 1
#define false 0
#endif

#define __bool_true_false_are_defined 1
