#pragma once
// A height-balanced binary tree of untyped item pointers, ordered by a
// comparison callback. The caller owns the items; the tree owns only its
// nodes, which come from a per-thread pool while the object pools are on.
// Items that compare equal are all kept, each new one after those before it.
#include <cstdint>

#include "basekit/foundation/containers/stack.h"
#include "basekit/export.h"

// Negative when a sorts before b, 0 when equal, positive otherwise.
// Searching and inserting pass the key or new item as a, the stored item as b.
typedef long (*AvlCompareFunc)(void* a, void* b);

class BASEKIT_API CAvlBinaryTreeNode {
public:
    CAvlBinaryTreeNode() = default;

    void Init(AvlCompareFunc compare, void* value);
    void Init(AvlCompareFunc compare, void* value, CAvlBinaryTreeNode* left, CAvlBinaryTreeNode* right);
    void SetValue(void* value) { m_value = value; }

    // Inserts item into the subtree of this node; returns the subtree's new
    // root, or null (subtree unchanged) when no node could be had.
    CAvlBinaryTreeNode* Add(void* item);
    // Takes one node whose item equals key out of this subtree and returns
    // the subtree's new root (null when it became empty); removed is the
    // node taken out, not freed (null when nothing matched).
    CAvlBinaryTreeNode* RemoveNode(void* key, CAvlBinaryTreeNode*& removed);
    // A deep copy of this subtree; null when memory runs out.
    CAvlBinaryTreeNode* Duplicate();
    // Frees both subtrees, not this node.
    void DeleteTree();

    // Node storage (pooled per thread when the object pools are on).
    static CAvlBinaryTreeNode* AllocNode();
    static void FreeNode(CAvlBinaryTreeNode* node);

    void* m_value = nullptr;
    int32_t m_balance = 0;  // height of the right subtree minus that of the left
    CAvlBinaryTreeNode* m_left = nullptr;
    CAvlBinaryTreeNode* m_right = nullptr;
    AvlCompareFunc m_compare = nullptr;
};

class BASEKIT_API CAvlBinaryTree {
public:
    explicit CAvlBinaryTree(AvlCompareFunc compare);
    // Leaves the nodes alone: only DeleteTree frees them.
    ~CAvlBinaryTree();
    CAvlBinaryTree(const CAvlBinaryTree&) = delete;
    CAvlBinaryTree& operator=(const CAvlBinaryTree&) = delete;

    long AddItem(void* item);
    // 1 with the stored item that equals key; 0 leaves item untouched.
    long Find(void* key, void*& item);
    long Includes(void* key);
    // Removes one node whose item equals key; the item stays the caller's.
    long RemoveNode(void* key);
    void DeleteTree();
    // Replaces this tree by a node-for-node copy of other (same shape,
    // balances and item pointers); 0 when memory runs out (then empty).
    long Duplicate(CAvlBinaryTree* other);
    long IsEmpty() const { return m_root ? 0 : 1; }

    // In-order walk; the tree must not change while it runs.
    void FullTraversal_Init();
    long FullTraversal_Exists();
    void* FullTraversal_Get();
    void FullTraversal_Next();
    void FullTraversal_Exit();

    // Manual walk from the root.
    void Traversal_Init() { m_current = m_root; }
    void* Traversal_Get() const { return m_current ? m_current->m_value : nullptr; }
    long Traversal_GoLeft();
    long Traversal_GoRight();
    long Traversal_AbleToGoLeft();
    long Traversal_AbleToGoRight();

    const CAvlBinaryTreeNode* GetRoot() const { return m_root; }

private:
    void PushLeftEdge(CAvlBinaryTreeNode* node);

    CAvlBinaryTreeNode* m_root = nullptr;
    CAvlBinaryTreeNode* m_current = nullptr;
    AvlCompareFunc m_compare;
    CStack m_walk;
};
