// A C++ program with new and delete in every form, built with
// EXIT_ON_RETURN: its return from main ends it with status 0.
#include <new>
#include <stdint.h>
#include <verdict.h>

namespace {

// Up in the constructor and down in the destructor, so it reads 1000 after the build and 0 once
// each node is deleted.
int alive;

struct node {
	int value;
	node *next;
	explicit node(int v, node *n) : value(v), next(n) { alive++; }
	~node() { alive--; }
};

// Stricter than new's usual alignment, so since C++17 both new forms call the align_val_t
// overloads.
struct alignas(64) line {
	char bytes[64];
};

} // namespace

int main()
{
	verdicts v = {"HEAPCXX", 0};
	node *list = nullptr;
	for (int i = 0; i < 1000; i++)
		list = new node(i, list);
	int sum = 0;
	for (node *n = list; n; n = n->next)
		sum += n->value;
	// The values 0 to 999 add up to 499500; a broken link or overwritten node would upset the sum.
	v.check(alive == 1000 && sum == 999 * 1000 / 2, "new built a list of %d nodes", alive);
	while (list) {
		// Read before the delete, since the node's memory is gone afterwards.
		node *next = list->next;
		delete list;
		list = next;
	}
	v.check(alive == 0, "delete ran every destructor");

	int *numbers = new int[5000];
	for (int i = 0; i < 5000; i++)
		numbers[i] = i * 3;
	bool kept = true;
	for (int i = 0; i < 5000; i++)
		kept = kept && numbers[i] == i * 3;
	delete[] numbers;
	v.check(kept, "an array of 5000 ints from new[] held its values");

	line *lines = new line[7];
	line *one = new line;
	// The OR has its low six bits clear only if both addresses do.
	v.check(((uintptr_t)lines | (uintptr_t)one) % 64 == 0, "aligned new gives 64-byte aligned lines");
	delete[] lines;
	delete one;

	char *huge = new (std::nothrow) char[0x40000000];
	v.check(huge == nullptr, "a nothrow new larger than the heap gives null");
	v.done();
	return 0;
}
