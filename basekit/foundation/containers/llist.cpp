/*
 * Keeps a doubly linked chain together with a cursor and the cursor's position number, which
 * moves, insertions and removals adjust in step. Searches walk with that same cursor, so Get by
 * position and IsItemInList, and the methods built on them, leave it somewhere new; Push and Pop
 * bring an earlier position back. Nodes come from the calling thread's pool when there is one,
 * otherwise straight from xAllocMem.
 */
#include "basekit/foundation/containers/llist.h"

#include <cstring>

#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"

namespace {

// The pool's callbacks use the same xAllocMem and xFreeMem as the paths without a pool, so both
// routes deal in the same kind of storage.
void* CreateNode() { return xAllocMem(sizeof(CNode)); }
void DestroyNode(void* node) { xFreeMem(node); }
void ZeroNode(void* node) { std::memset(node, 0, sizeof(CNode)); }

// The calling thread's node pool (made on its first node when create is set).
CObjPool* ThreadNodePool(bool create) {
    return xThreadNodePool(&SThreadGlobals::listNodePool, create, CreateNode, DestroyNode, ZeroNode, ZeroNode);
}

} // namespace

CNode* CLList::AllocNode() {
    if (CObjPool* pool = ThreadNodePool(true)) return static_cast<CNode*>(pool->Alloc());
    return static_cast<CNode*>(xAllocMem(sizeof(CNode)));
}

// A node goes to the pool of the thread that frees it.
void CLList::FreeNode(CNode* node) {
    if (!node) return;
    // Asks without creating: a thread that has no pool gives the node to xFreeMem instead of
    // making a pool just to receive it.
    if (CObjPool* pool = ThreadNodePool(false)) {
        pool->Free(node);
        return;
    }
    xFreeMem(node);
}

CLList::CLList() = default;

CLList::~CLList() { KillAll(); }

CLList& CLList::operator=(const CLList& other) {
    if (this == &other) return *this;
    count_ = other.count_;
    index_ = other.index_;
    head_ = other.head_;
    tail_ = other.tail_;
    cursor_ = other.cursor_;
    // The saved positions point into the chain that is now shared, so they are taken over with it.
    std::memcpy(saved_, other.saved_, sizeof saved_);
    savedDepth_ = other.savedDepth_;
    return *this;
}

short CLList::First() {
    cursor_ = head_;
    index_ = 0;
    return head_ ? 1 : 0;
}

short CLList::Last() {
    if (!tail_) {
        cursor_ = nullptr;
        index_ = 0;
        return 0;
    }
    cursor_ = tail_;
    index_ = count_ - 1;
    return 1;
}

short CLList::Next() {
    if (!cursor_) return 0;
    // Stepping past the tail leaves a null cursor and an index equal to the count; a further call
    // changes nothing, so the index cannot run on.
    cursor_ = cursor_->next;
    ++index_;
    return cursor_ ? 1 : 0;
}

short CLList::Prev() {
    if (!cursor_) return 0;
    cursor_ = cursor_->prev;
    --index_;
    return cursor_ ? 1 : 0;
}

void* CLList::Get(unsigned long i) {
    // Counts from the head on each call and moves the cursor. A position past the end leaves the
    // cursor null and answers null.
    First();
    while (cursor_ && static_cast<unsigned long>(index_) != i) Next();
    return cursor_ ? cursor_->data : nullptr;
}

CNode* CLList::NewNode(void* data, long isNode) {
    // A null node passed with the flag comes back as null, which the inserting methods answer with
    // 0, just as when no node could be allocated.
    if (isNode) return static_cast<CNode*>(data);
    CNode* node = AllocNode();
    if (!node) return nullptr;
    node->next = nullptr;
    node->prev = nullptr;
    node->data = data;
    return node;
}

// Makes node the only item of an empty list.
void CLList::LinkOnly(CNode* node) {
    node->next = nullptr;
    node->prev = nullptr;
    head_ = tail_ = cursor_ = node;
    index_ = 0;
    count_ = 1;
}

short CLList::InsertFirst(void* data, long isNode) {
    CNode* node = NewNode(data, isNode);
    if (!node) return 0;
    if (!head_) {
        LinkOnly(node);
        return 1;
    }
    node->prev = nullptr;
    node->next = head_;
    head_->prev = node;
    head_ = node;
    ++count_;
    // The cursor stays on its node, which now stands one place further from the head.
    ++index_;
    return 1;
}

short CLList::InsertLast(void* data, long isNode) {
    CNode* node = NewNode(data, isNode);
    if (!node) return 0;
    if (!tail_) {
        LinkOnly(node);
        return 1;
    }
    node->next = nullptr;
    node->prev = tail_;
    tail_->next = node;
    tail_ = node;
    ++count_;
    return 1;
}

short CLList::InsertAtCursor(void* data, long isNode, bool after) {
    // Tested before NewNode, so a refused insertion allocates nothing.
    if (head_ && !cursor_) return 0;  // callers position the cursor first
    CNode* node = NewNode(data, isNode);
    if (!node) return 0;
    if (!head_) {
        LinkOnly(node);
        return 1;
    }
    // The new node goes between left and right; a null neighbour means that end of the list, so
    // head_ or tail_ takes the link instead.
    CNode* left = after ? cursor_ : cursor_->prev;
    CNode* right = after ? cursor_->next : cursor_;
    node->prev = left;
    node->next = right;
    if (left) left->next = node;
    else head_ = node;
    if (right) right->prev = node;
    else tail_ = node;
    if (after) cursor_ = node;
    ++count_;
    // Right for both directions: inserting before pushes the cursor's node one place on, inserting
    // after moves the cursor to the next place. With the cursor at 2, either way it ends at 3.
    ++index_;
    return 1;
}

short CLList::InsertBefore(void* data, long isNode) { return InsertAtCursor(data, isNode, false); }

short CLList::InsertAfter(void* data, long isNode) { return InsertAtCursor(data, isNode, true); }

long CLList::IfNotInsertFirst(void* data) { return IsItemInList(data) ? 1 : InsertFirst(data, 0); }
long CLList::IfNotInsertLast(void* data) { return IsItemInList(data) ? 1 : InsertLast(data, 0); }
long CLList::IfNotInsertBefore(void* data) { return IsItemInList(data) ? 1 : InsertBefore(data, 0); }
long CLList::IfNotInsertAfter(void* data) { return IsItemInList(data) ? 1 : InsertAfter(data, 0); }

// The node after the removed one becomes current and inherits its index, so the index is left
// alone. Removing the tail of a longer list leaves the cursor null. The answer is 0 without a
// cursor, and also when the only node was removed.
short CLList::Delete(long freeNode) {
    if (!cursor_) return 0;
    CNode* node = cursor_;
    if (count_ == 1) {
        if (freeNode == 1) FreeNode(node);
        head_ = tail_ = cursor_ = nullptr;
        count_ = 0;
        index_ = 0;
        return 0;
    }
    if (node->prev) node->prev->next = node->next;
    else head_ = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail_ = node->prev;
    cursor_ = node->next;
    --count_;
    if (freeNode == 1) FreeNode(node);
    return 1;
}

CNode* CLList::RemoveNode() {
    if (!cursor_) return nullptr;
    CNode* node = cursor_;
    // The result is ignored because Delete answers 0 for the last node too. The node keeps its old
    // links until an insertion with the node flag rewrites them.
    Delete(0);
    return node;
}

short CLList::DeleteData() {
    if (!cursor_ || !cursor_->data) return 0;
    // Released as a single object of unknown type: storage only.
    ::operator delete(cursor_->data);
    // The node stays in the list with null data, so a second call finds nothing to release.
    cursor_->data = nullptr;
    return 1;
}

short CLList::DeleteItem(void* data) {
    if (!IsItemInList(data)) return 0;
    return Delete(1);
}

// Stops with the cursor on the first match, which DeleteItem relies on; without a match the cursor
// ends up null.
long CLList::IsItemInList(void* data) {
    for (First(); cursor_; Next()) {
        if (cursor_->data == data) return 1;
    }
    return 0;
}

void CLList::KillAll() {
    CNode* node = head_;
    if (node) {
        // Every node goes to the same place: the pool is looked up once.
        CObjPool* pool = ThreadNodePool(false);
        while (node) {
            // Read before the node is cleared, since clearing wipes the link.
            CNode* next = node->next;
            std::memset(node, 0, sizeof *node);
            if (pool) pool->Free(node);
            else xFreeMem(node);
            node = next;
        }
    }
    count_ = 0;
    index_ = 0;
    head_ = tail_ = cursor_ = nullptr;
}

void CLList::KillAllData() {
    // Each data pointer must come from an array allocation and occur once in the list, as every
    // node's data is released.
    for (CNode* node = head_; node; node = node->next) {
        // Released as an array of unknown type: storage only.
        if (node->data) delete[] static_cast<char*>(node->data);
        node->data = nullptr;
    }
    KillAll();
}

long CLList::Push() {
    if (savedDepth_ >= kMaxSaved) return 0;
    // Stores the bare node pointer, so the node must still be in the list when Pop makes it
    // current again.
    saved_[savedDepth_].index = index_;
    saved_[savedDepth_].node = cursor_;
    ++savedDepth_;
    return 1;
}

long CLList::Pop() {
    if (savedDepth_ < 1 || savedDepth_ > kMaxSaved) return 0;
    --savedDepth_;
    index_ = saved_[savedDepth_].index;
    cursor_ = saved_[savedDepth_].node;
    return 1;
}

long CLList::MoveFirst(long k) {
    // The run of k nodes from the cursor must exist, and must not already start at the head; past
    // this test, before cannot be null.
    if (k < 1 || !cursor_ || count_ - index_ < k || cursor_ == head_) return 0;
    CNode* first = cursor_;
    CNode* last = first;
    // With A B C D E, the cursor on C (index 2) and k = 2, three nodes remain, last becomes D, and
    // the list ends as C D A B E with the cursor on C at index 0.
    for (long i = 1; i < k; ++i) last = last->next;
    CNode* before = first->prev;
    CNode* after = last->next;
    if (!after) tail_ = before;
    before->next = after;
    if (after) after->prev = before;
    last->next = head_;
    head_->prev = last;
    first->prev = nullptr;
    head_ = first;
    cursor_ = head_;
    index_ = 0;
    return 1;
}
