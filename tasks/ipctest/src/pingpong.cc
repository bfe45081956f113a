// Ping-pong between two threads: five values out, five values back.
#include <pingpong.h>
#include <q7lib/arch/message.h>
#include <stdio.h>

#define PINGPONG_VALUES 5

void ping(q7id_t partner)
{
	printf("(%d) Sending to (%d)\n", self_tid(), partner);
	for (unsigned int i = 1; i <= PINGPONG_VALUES; i++)
		write_mr(i, i);
	q7_ipc(partner, TID_NONE, IPC_TAG_PING);
	printf("Message sent.\n");
}

void pong(q7id_t partner)
{
	unsigned int values[PINGPONG_VALUES];

	printf("(%d) Receiving from (%d)\n", self_tid(), partner);
	// Receive only: no send phase, so the tag argument goes nowhere.
	q7_ipc(TID_NONE, partner, 0);
	for (int i = 0; i < PINGPONG_VALUES; i++)
		values[i] = read_mr(i + 1);
	printf("Message received:\n");
	for (int i = 0; i < PINGPONG_VALUES; i++)
		printf(" %d,", values[i]);
	printf("\n");
}

void pingpong_partner(void)
{
	ping(2);
	pong(2);
}
