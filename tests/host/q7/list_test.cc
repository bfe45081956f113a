// The intrusive list of include/q7/lib/list.h, through a table of operation
// sequences: after each, the list is walked both ways through records whose
// node is not their first member, every link is checked against its
// neighbour's, and every entry taken out carries the poison values.
#include <q7/lib/list.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct item {
	char id; // before the node, so list_entry must subtract its offset
	list_head link;
};

struct list_case {
	const char *what;
	const char *ops;   // "a1" list_add item 1, "t1" list_add_tail, "d1" list_del
	const char *order; // the ids from head->next on
};

const list_case CASES[] = {
	{"nothing added", "", ""},
	{"one added", "a1", "1"},
	{"list_add puts each first", "a1 a2 a3", "321"},
	{"list_add_tail puts each last", "t1 t2 t3", "123"},
	{"both ends mixed", "t1 a2 t3 a4", "4213"},
	{"the only entry deleted", "a1 d1", ""},
	{"the first deleted", "t1 t2 t3 d1", "23"},
	{"a middle one deleted", "t1 t2 t3 d2", "13"},
	{"the last deleted", "t1 t2 t3 d3", "12"},
	{"deleted and added again", "t1 t2 d1 t1", "21"},
	{"all deleted, middle first", "t1 t2 t3 d2 d1 d3", ""},
	{"added after the list emptied", "t1 d1 a2 t3", "23"},
};

void PrintTo(const list_case &c, std::ostream *os)
{
	*os << '"' << c.ops << '"';
}

struct list_table : ::testing::TestWithParam<list_case> {
	list_head head;
	item items[10];

	void SetUp() override
	{
		INIT_LIST_HEAD(&head);
		for (int i = 0; i < 10; i++)
			items[i] = {(char)('0' + i), {nullptr, nullptr}};
	}

	// Whether l is the head or a node of the fixture's items: a broken list
	// must fail the test, not send it through a wild pointer.
	bool known(const list_head *l) const
	{
		if (l == &head)
			return true;
		for (const item &i : items)
			if (l == &i.link)
				return true;
		return false;
	}
	bool sound(const list_head *l) const
	{
		return known(l->next) && known(l->prev) && l->next->prev == l && l->prev->next == l;
	}

	// The ids by the typed walk from the front, and by prev links from the
	// back (reversed); "broken" at the first link its neighbour disowns.
	std::string forward()
	{
		std::string s;
		if (!sound(&head))
			return " broken";
		for (item &i : list_entries(&head, &item::link)) {
			if (!sound(&i.link) || s.size() > 10)
				return s + " broken";
			s += i.id;
		}
		return s;
	}
	std::string backward()
	{
		std::string s;
		for (list_head *l = head.prev; l != &head; l = l->prev) {
			if (!sound(l) || s.size() > 10)
				return " broken";
			s.insert(s.begin(), list_entry(l, &item::link)->id);
		}
		return s;
	}
};

TEST_P(list_table, links_both_ways_and_poisons_what_it_takes_out)
{
	const list_case &c = GetParam();
	std::vector<bool> deleted(10);
	for (const char *p = c.ops; *p; p++) {
		if (*p == ' ')
			continue;
		char op = *p++;
		item &it = items[*p - '0'];
		if (op == 'a')
			list_add(&it.link, &head);
		else if (op == 't')
			list_add_tail(&it.link, &head);
		else
			list_del(&it.link);
		deleted[*p - '0'] = op == 'd';
	}
	EXPECT_EQ(forward(), c.order);
	EXPECT_EQ(backward(), c.order);
	EXPECT_EQ(list_empty(&head), !*c.order);
	for (int i = 0; i < 10; i++) {
		if (!deleted[i])
			continue;
		EXPECT_EQ(items[i].link.next, LIST_POISON_NEXT) << "item " << i;
		EXPECT_EQ(items[i].link.prev, LIST_POISON_PREV) << "item " << i;
	}
}

INSTANTIATE_TEST_SUITE_P(list, list_table, ::testing::ValuesIn(CASES),
			 [](const ::testing::TestParamInfo<list_case> &i) {
				 std::string n;
				 for (const char *p = i.param.what; *p; p++)
					 n += isalnum((unsigned char)*p) ? *p : '_';
				 return n;
			 });

// The typed walk takes the next link before its body runs: the body may
// unlink the entry it is on, and the walk still visits every other one.
TEST_F(list_table, the_walk_survives_deleting_the_current_entry)
{
	for (int i = 1; i <= 5; i++)
		list_add_tail(&items[i].link, &head);
	std::string seen;
	for (item &i : list_entries(&head, &item::link)) {
		seen += i.id;
		if (i.id % 2)
			list_del(&i.link);
	}
	EXPECT_EQ(seen, "12345");
	EXPECT_EQ(forward(), "24");
	EXPECT_EQ(backward(), "24");
}

} // namespace
