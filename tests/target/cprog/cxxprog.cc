// The C program's C++ sibling: the same C runtime from C++, and a global
// object that its constructor builds before main: a sorted index of the
// words of a text, which main then searches and prints.
#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <q7lib/arch/syscalls.h>
#include <stdlib.h>
#include <string.h>
#include <verdict.h>

namespace {

const char poem[] = "the quick brown fox jumps over the lazy dog 42 times, then 0x2a more";

// The words of a text, each a copy of its letters and digits, sorted.
struct word_index {
	static constexpr size_t MAX = 24;
	char store[sizeof poem];
	const char *words[MAX];
	size_t count = 0;
	bool built = false;

	explicit word_index(const char *text)
	{
		char *out = store;
		for (const char *p = text; *p && count < MAX;) {
			while (*p && !isalnum((unsigned char)*p))
				p++;
			if (!*p)
				break;
			words[count++] = out;
			while (isalnum((unsigned char)*p))
				*out++ = *p++;
			*out++ = '\0';
		}
		qsort(words, count, sizeof words[0], [](const void *a, const void *b) {
			return strcmp(*(const char *const *)a, *(const char *const *)b);
		});
		built = true;
	}

	bool has(const char *word) const
	{
		return bsearch(&word, words, count, sizeof words[0], [](const void *key, const void *w) {
			       return strcmp(*(const char *const *)key, *(const char *const *)w);
		       }) != nullptr;
	}
};

word_index dictionary(poem);

} // namespace

int main(void)
{
	verdicts v = {"CXXPROG", 0};
	printf("Going to wait till pager finishes dumping.\n");
	const int taken = q7_ipc(PAGER_TID, TID_NONE, IPC_TAG_SYNC);
	printf("Pager synced with us.\n");
	v.check(taken == 0, "the pager took the sync message (%d)", taken);

	v.check(dictionary.built && dictionary.count == 14,
		"the global index was built before main: %u words", (unsigned)dictionary.count);
	bool sorted = true;
	for (size_t i = 1; i < dictionary.count; i++)
		sorted = sorted && strcmp(dictionary.words[i - 1], dictionary.words[i]) <= 0;
	v.check(sorted && strcmp(dictionary.words[0], "0x2a") == 0, "its words are sorted, \"%s\" first",
		dictionary.words[0]);
	v.check(dictionary.has("fox") && dictionary.has("the") && !dictionary.has("cat"),
		"it has \"fox\" and \"the\", not \"cat\"");

	// Both numbers of the text, each in its own notation.
	long sum = 0;
	for (size_t i = 0; i < dictionary.count; i++) {
		char *end;
		errno = 0;
		const long n = strtol(dictionary.words[i], &end, 0);
		if (*end == '\0' && errno == 0)
			sum += n;
	}
	char line[48];
	const int len =
		snprintf(line, sizeof line, "%s %" PRId32 " %s", "twice", (int32_t)sum, "is the answer");
	v.check(sum == 84 && len == 22 && strcmp(line, "twice 84 is the answer") == 0, "%s", line);
	v.done();
	return 0;
}
