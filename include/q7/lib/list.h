// Intrusive circular doubly linked list. Every user compiles its own copy.
#pragma once

#include <stddef.h>

struct list_head {
	list_head *next;
	list_head *prev;
};

// Values left in an unlinked entry, so a use after list_del faults on a
// recognisable address.
#define LIST_POISON_NEXT ((list_head *)0xdeadbee0)
#define LIST_POISON_PREV ((list_head *)0xdeadbee4)

static inline void INIT_LIST_HEAD(list_head *l)
{
	l->next = l;
	l->prev = l;
}

static inline void __list_link(list_head *n, list_head *prev, list_head *next)
{
	next->prev = n;
	n->next = next;
	n->prev = prev;
	prev->next = n;
}

// Insert right after head.
static inline void list_add(list_head *n, list_head *head)
{
	__list_link(n, head, head->next);
}

// Insert right before head, that is at the end of the list.
static inline void list_add_tail(list_head *n, list_head *head)
{
	__list_link(n, head->prev, head);
}

static inline void list_del(list_head *entry)
{
	entry->prev->next = entry->next;
	entry->next->prev = entry->prev;
	entry->next = LIST_POISON_NEXT;
	entry->prev = LIST_POISON_PREV;
}

static inline int list_empty(const list_head *head)
{
	return head->next == head;
}

// The record that embeds the node `ptr` as its `member`.
template <class T>
static inline T *list_entry(list_head *ptr, list_head T::*member)
{
	// Offset of the member inside T, without constructing a T.
	const size_t off = (size_t)(&(((T *)nullptr)->*member));
	return (T *)((char *)ptr - off);
}

// Typed walk: for (vm_area &v : list_entries(&task->vm_area_list, &vm_area::list)).
// The next link is taken before the body runs, so the body may unlink the
// current entry (but not the next one).
template <class T>
struct list_entries {
	list_head *head;
	list_head T::*member;

	struct iterator {
		list_head *cur;
		list_head *next;
		list_head T::*member;
		T &operator*() const { return *list_entry(cur, member); }
		iterator &operator++()
		{
			cur = next;
			next = cur->next;
			return *this;
		}
		bool operator!=(const iterator &o) const { return cur != o.cur; }
	};

	list_entries(list_head *h, list_head T::*m) : head(h), member(m) {}
	iterator begin() const { return {head->next, head->next->next, member}; }
	iterator end() const { return {head, head, member}; }
};
