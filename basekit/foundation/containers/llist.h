#pragma once
// The foundation's general list: a doubly linked list of untyped data
// pointers with one built-in cursor. The list never owns its data except
// through DeleteData and KillAllData.

#include "basekit/export.h"

struct BASEKIT_API CNode {
    CNode* next;
    CNode* prev;
    void* data;
};

class BASEKIT_API CLList {
public:
    static constexpr int kMaxSaved = 32;

    CLList();
    ~CLList();
    // Shares the node chain: both lists then refer to the same nodes, and
    // only one of them may free them. There is no deep copy.
    CLList& operator=(const CLList& other);
    CLList(const CLList&) = delete;

    long GetNumNodes() const { return count_; }
    long GetCurrNodeNr() const { return index_; }

    short First();
    short Last();
    short Next();
    short Prev();
    short Exists() const { return cursor_ ? 1 : 0; }
    void* Get() const { return cursor_ ? cursor_->data : nullptr; }
    void* Get(unsigned long i);

    // With a non-zero node flag the data pointer is a node taken out with
    // RemoveNode; it is linked as it is.
    short InsertFirst(void* data, long isNode = 0);
    short InsertLast(void* data, long isNode = 0);
    short InsertBefore(void* data, long isNode = 0);
    short InsertAfter(void* data, long isNode = 0);
    long IfNotInsertFirst(void* data);
    long IfNotInsertLast(void* data);
    long IfNotInsertBefore(void* data);
    long IfNotInsertAfter(void* data);

    short Delete(long freeNode = 1);
    CNode* RemoveNode();
    short DeleteData();
    short DeleteItem(void* data);
    long IsItemInList(void* data);
    short ItemExists(void* data) { return static_cast<short>(IsItemInList(data)); }

    void KillAll();
    void KillAllData();

    long Push();
    long Pop();
    long MoveFirst(long k);

    // Node storage (pooled per thread when the object pools are on).
    static CNode* AllocNode();
    static void FreeNode(CNode* node);

private:
    CNode* NewNode(void* data, long isNode);
    void LinkOnly(CNode* node);
    // Links a new node before or after the cursor; after moves the cursor
    // onto it.
    short InsertAtCursor(void* data, long isNode, bool after);

    long count_ = 0;
    long index_ = 0;
    CNode* head_ = nullptr;
    CNode* tail_ = nullptr;
    CNode* cursor_ = nullptr;
    struct Saved {
        long index;
        CNode* node;
    } saved_[kMaxSaved] = {};
    long savedDepth_ = 0;
};
