/*
 * Keeps the results tree's nodes in pool slots, with each node's Row equal to its index in its
 * parent's Children. Adding and deleting tell the observer before and after each change unless
 * bulk mode is on; then BeginBulk and EndBulk send one reset pair around the whole batch. Walks
 * are iterative and parents-first, which DeleteMarked relies on to delete subitems before their
 * parents.
 */
#include "SiteTree.h"

#include <new>

namespace tessaly {

TSiteTree::TSiteTree() = default;

TSiteTree::~TSiteTree() = default;

TSiteTree::Node* TSiteTree::AddItem(Node* parent, TDataRec data, int icon) {
    // The new node's row is its parent's current child count, so it goes at the end; the observer
    // hears that row before the node exists.
    Node* p = parent ? parent : &m_Root;
    int row = int(p->Children.size());
    if (!m_Bulk && m_Observer)
        m_Observer->AboutToAdd(*p, row);
    // The node is built in place in a pool slot; its unique_ptr only runs the destructor and
    // leaves the slot to the pool.
    std::unique_ptr<Node, NodeRelease> node(new (m_Pool.Allocate()) Node());
    node->Data = std::move(data);
    node->Icon = icon;
    node->Parent = p;
    node->Row = row;
    Node* raw = node.get();
    p->Children.push_back(std::move(node));
    ++m_Count;
    if (!m_Bulk && m_Observer)
        m_Observer->Added();
    return raw;
}

void TSiteTree::DeleteNode(Node* node) {
    if (!node || node == &m_Root)
        return;
    Node* p = node->Parent;
    int row = node->Row;
    if (!m_Bulk && m_Observer)
        m_Observer->AboutToRemove(*p, row);
    // The slots of the node and its subitems are given out again, and
    // counted off the tree.
    std::vector<Node*> slots;
    // The pointers are gathered before the erase below, which destroys the whole subtree through
    // the children's owners; the slots go back to the pool only after that.
    std::vector<Node*> pending{node};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        slots.push_back(n);
        for (const auto& c : n->Children)
            pending.push_back(c.get());
    }
    // Counted off before the erase, while the gathered size is still the subtree's.
    m_Count -= slots.size();
    p->Children.erase(p->Children.begin() + row);
    for (Node* n : slots)
        m_Pool.Free(n);
    // Later siblings move up one place, so each Row is renumbered to its new index.
    for (std::size_t i = std::size_t(row); i < p->Children.size(); ++i)
        p->Children[i]->Row = int(i);
    if (!m_Bulk && m_Observer)
        m_Observer->Removed();
}

void TSiteTree::DeleteMarked() {
    std::vector<Node*> order;
    ForEach([&](Node& n) { order.push_back(&n); });
    // Parents-first order puts every descendant after its ancestor, so walking backward deletes a
    // marked subitem before a marked parent destroys it, and no pointer left in order is reached
    // after its node is gone.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->Data.DeleteMark)
            DeleteNode(*it);
}

void TSiteTree::BeginBulk() {
    // Not counted: a second BeginBulk is ignored, and the first EndBulk ends bulk mode.
    if (m_Bulk)
        return;
    if (m_Observer)
        m_Observer->AboutToReset();
    m_Bulk = true;
}

void TSiteTree::EndBulk() {
    if (!m_Bulk)
        return;
    m_Bulk = false;
    if (m_Observer)
        m_Observer->Reset();
}

void TSiteTree::clear() {
    if (!m_Bulk && m_Observer)
        m_Observer->AboutToReset();
    // Destroys every node before the pool lets go of their memory.
    m_Root.Children.clear();
    m_Pool.Release();
    m_Count = 0;
    if (!m_Bulk && m_Observer)
        m_Observer->Reset();
}

TSiteTree::Node* TSiteTree::FirstItem() const {
    return m_Root.Children.empty() ? nullptr : m_Root.Children.front().get();
}

void TSiteTree::ForEach(const std::function<void(Node&)>& fn) const {
    ForEachWithLevel([&fn](Node& n, int) { fn(n); });
}

void TSiteTree::ForEachWithLevel(const std::function<void(Node&, int)>& fn) const {
    // Iterative, so a deep tree cannot exhaust the stack.
    std::vector<std::pair<Node*, int>> stack;
    // Children go on the stack last-first, so the first child is popped first and the walk stays
    // parents-first.
    for (auto it = m_Root.Children.rbegin(); it != m_Root.Children.rend(); ++it)
        stack.emplace_back(it->get(), 0);
    while (!stack.empty()) {
        auto [n, level] = stack.back();
        stack.pop_back();
        fn(*n, level);
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            stack.emplace_back(it->get(), level + 1);
    }
}

void TSiteTree::ItemChanged(Node* node) {
    // Unlike adding and deleting, this is sent even in bulk mode.
    if (node && m_Observer)
        m_Observer->Changed(*node);
}

void TSiteTree::SetLinkText(Node* node, const std::string& text) {
    // node must not be null: it is used before ItemChanged's check.
    node->Data.LinkText = text;
    ItemChanged(node);
}

} // namespace tessaly
