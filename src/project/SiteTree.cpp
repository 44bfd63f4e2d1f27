#include "SiteTree.h"

namespace tessaly {

TSiteTree::TSiteTree() = default;

TSiteTree::~TSiteTree() = default;

TSiteTree::Node* TSiteTree::addItem(Node* parent, TDataRec data, int icon) {
    Node* p = parent ? parent : &root_;
    int row = int(p->children.size());
    if (!bulk_ && observer_)
        observer_->aboutToAdd(*p, row);
    auto node = std::make_unique<Node>();
    node->data = std::move(data);
    node->icon = icon;
    node->parent = p;
    node->row = row;
    Node* raw = node.get();
    p->children.push_back(std::move(node));
    ++count_;
    if (!bulk_ && observer_)
        observer_->added();
    return raw;
}

std::size_t TSiteTree::subtreeSize(const Node* node) const {
    std::size_t n = 1;
    for (const auto& c : node->children)
        n += subtreeSize(c.get());
    return n;
}

void TSiteTree::deleteNode(Node* node) {
    if (!node || node == &root_)
        return;
    Node* p = node->parent;
    int row = node->row;
    if (!bulk_ && observer_)
        observer_->aboutToRemove(*p, row);
    count_ -= subtreeSize(node);
    p->children.erase(p->children.begin() + row);
    for (std::size_t i = std::size_t(row); i < p->children.size(); ++i)
        p->children[i]->row = int(i);
    if (!bulk_ && observer_)
        observer_->removed();
}

void TSiteTree::deleteMarked() {
    std::vector<Node*> order;
    forEach([&](Node& n) { order.push_back(&n); });
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->data.DeleteMark)
            deleteNode(*it);
}

void TSiteTree::beginBulk() {
    if (bulk_)
        return;
    if (observer_)
        observer_->aboutToReset();
    bulk_ = true;
}

void TSiteTree::endBulk() {
    if (!bulk_)
        return;
    bulk_ = false;
    if (observer_)
        observer_->reset();
}

void TSiteTree::clear() {
    if (!bulk_ && observer_)
        observer_->aboutToReset();
    root_.children.clear();
    count_ = 0;
    if (!bulk_ && observer_)
        observer_->reset();
}

TSiteTree::Node* TSiteTree::firstItem() const {
    return root_.children.empty() ? nullptr : root_.children.front().get();
}

void TSiteTree::forEach(const std::function<void(Node&)>& fn) const {
    forEachWithLevel([&fn](Node& n, int) { fn(n); });
}

void TSiteTree::forEachWithLevel(const std::function<void(Node&, int)>& fn) const {
    // Iterative, so a deep tree cannot exhaust the stack.
    std::vector<std::pair<Node*, int>> stack;
    for (auto it = root_.children.rbegin(); it != root_.children.rend(); ++it)
        stack.emplace_back(it->get(), 0);
    while (!stack.empty()) {
        auto [n, level] = stack.back();
        stack.pop_back();
        fn(*n, level);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.emplace_back(it->get(), level + 1);
    }
}

void TSiteTree::itemChanged(Node* node) {
    if (node && observer_)
        observer_->changed(*node);
}

void TSiteTree::setLinkText(Node* node, const std::string& text) {
    node->data.LinkText = text;
    itemChanged(node);
}

} // namespace tessaly
