#pragma once
// The framework's typed list of item pointers: a doubly linked chain with a
// count, head, tail and one cursor. With its delete-items flag set the list
// owns its items and deletes them when it is emptied or destroyed; otherwise
// the items stay the caller's.
#include <cstddef>

#include "basekit/export.h"

template <typename T>
class BASEKIT_API BList {
public:
    struct Node {
        T* item;
        Node* next;
        Node* prev;
    };

    explicit BList(bool deleteItems = false) : deleteItems_(deleteItems) {}
    ~BList() { RemoveAll(deleteItems_); }
    BList(const BList&) = delete;
    BList& operator=(const BList&) = delete;

    void SetDeleteItems(bool deleteItems) { deleteItems_ = deleteItems; }
    bool GetDeleteItems() const { return deleteItems_; }

    long GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    Node* GetHead() const { return head_; }
    Node* GetTail() const { return tail_; }

    // Both put the item into the list and answer 1.
    long InsertFirst(T* item) {
        Node* node = new Node{item, head_, nullptr};
        if (head_) head_->prev = node; else tail_ = node;
        head_ = node;
        ++count_;
        return 1;
    }
    long InsertLast(T* item) {
        Node* node = new Node{item, nullptr, tail_};
        if (tail_) tail_->next = node; else head_ = node;
        tail_ = node;
        ++count_;
        return 1;
    }

    // The item at a zero-based position; null outside the list.
    T* GetAt(long index) const {
        if (index < 0 || index >= count_) return nullptr;
        Node* node = head_;
        while (index-- > 0) node = node->next;
        return node->item;
    }

    // Takes the first node holding the item out of the list (the item is
    // deleted only when the flag is set); false when it is not in the list.
    bool Remove(T* item, bool deleteItem = false) {
        for (Node* node = head_; node; node = node->next) {
            if (node->item != item) continue;
            Unlink(node);
            if (deleteItem) delete item;
            return true;
        }
        return false;
    }

    // Removes every node, deleting the items when the flag is set.
    void RemoveAll(bool deleteItems) {
        Node* node = head_;
        head_ = tail_ = current_ = nullptr;
        count_ = 0;
        while (node) {
            Node* next = node->next;
            if (deleteItems) delete node->item;
            delete node;
            node = next;
        }
    }
    // Empties the list; owned items are deleted.
    void RemoveAll() { RemoveAll(deleteItems_); }

    // The cursor: First and Next answer the item they move to, null at the end.
    T* First() {
        current_ = head_;
        return current_ ? current_->item : nullptr;
    }
    T* Next() {
        if (current_) current_ = current_->next;
        return current_ ? current_->item : nullptr;
    }
    T* GetCurrent() const { return current_ ? current_->item : nullptr; }

    // Range-for over the items, head to tail.
    class Iterator {
    public:
        explicit Iterator(Node* node) : node_(node) {}
        T* operator*() const { return node_->item; }
        Iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node_ != other.node_; }

    private:
        Node* node_;
    };
    Iterator begin() const { return Iterator(head_); }
    Iterator end() const { return Iterator(nullptr); }

private:
    void Unlink(Node* node) {
        (node->prev ? node->prev->next : head_) = node->next;
        (node->next ? node->next->prev : tail_) = node->prev;
        if (current_ == node) current_ = node->next;
        delete node;
        --count_;
    }

    long count_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* current_ = nullptr;
    bool deleteItems_;
};
