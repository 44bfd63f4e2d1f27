#pragma once
// The results tree: the one tree that the scan, the spider, the writers and
// the dialogs work on. Each node owns its site map item; tree order
// (depth-first, parents before children) is the order the writers use. A
// view follows it through an observer (the window's item model).
#include "DataRec.h"
#include "NodePool.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class TSiteTreeObserver;

class TSiteTree {
  public:
    struct Node;
    // A node's slot belongs to its tree's pool: letting go of a node
    // destroys it there, and the tree gives the slot out again.
    struct NodeRelease {
        void operator()(Node* node) const noexcept;
    };
    struct Node {
        TDataRec Data;
        int Icon = iconPage;
        int Row = 0;
        Node* Parent = nullptr;
        std::vector<std::unique_ptr<Node, NodeRelease>> Children;
    };

    TSiteTree();
    ~TSiteTree();
    TSiteTree(const TSiteTree&) = delete;
    TSiteTree& operator=(const TSiteTree&) = delete;

    // Appends an item under parent (nullptr: at the top level).
    Node* AddItem(Node* parent, TDataRec data, int icon);
    // Deletes the node with its subitems, freeing their records.
    void DeleteNode(Node* node);
    // Deletes every node whose item has DeleteMark set, walking from the last
    // item to the first so that subitems go before their parents.
    void DeleteMarked();
    void clear();
    // Between these, items are added and deleted without telling the
    // observer item by item; it hears of one reset at the end. For bulk work
    // such as a search filling the tree.
    void BeginBulk();
    void EndBulk();

    // The first item in tree order (absolute index 0), or nullptr.
    Node* FirstItem() const;
    bool IsEmpty() const { return m_Root.Children.empty(); }
    // Number of items in the whole tree.
    std::size_t Count() const { return m_Count; }
    // Visits every item in tree order; the callback must not change the tree.
    void ForEach(const std::function<void(Node&)>& fn) const;
    // The same, with each item's level (0 for a top item, one more per
    // generation).
    void ForEachWithLevel(const std::function<void(Node&, int level)>& fn) const;

    // The invisible node above the top items.
    const Node& Root() const { return m_Root; }
    // Changes an item's text (and so its caption) and tells the observer.
    void SetLinkText(Node* node, const std::string& text);
    // Tells the observer an item's data changed.
    void ItemChanged(Node* node);

    // The one observer, or nullptr.
    void SetObserver(TSiteTreeObserver* observer) { m_Observer = observer; }

  private:
    // Before m_Root, which holds every node, so that it goes after them.
    TNodePool m_Pool{sizeof(Node)};
    Node m_Root;
    std::size_t m_Count = 0;
    bool m_Bulk = false;
    TSiteTreeObserver* m_Observer = nullptr;
};

inline void TSiteTree::NodeRelease::operator()(Node* node) const noexcept {
    node->~Node();
}

// What a view needs to hear of the tree's changes, in the order an item
// model reports them. parent is the tree's root for top items.
class TSiteTreeObserver {
  public:
    virtual ~TSiteTreeObserver() = default;
    virtual void AboutToAdd(const TSiteTree::Node& parent, int row) = 0;
    virtual void Added() = 0;
    virtual void AboutToRemove(const TSiteTree::Node& parent, int row) = 0;
    virtual void Removed() = 0;
    virtual void AboutToReset() = 0;
    virtual void Reset() = 0;
    virtual void Changed(const TSiteTree::Node& node) = 0;
};

} // namespace tessaly
