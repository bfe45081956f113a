/*
 * Passes five values between two threads, each ping needing the partner's pong.
 */
#pragma once

#include <q7lib/arch/syscalls.h>

void ping(q7id_t partner);
void pong(q7id_t partner);
void pingpong_partner(void);
