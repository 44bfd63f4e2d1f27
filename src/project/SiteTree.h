#pragma once
// The results tree: the one tree that the scan, the spider, the writers and
// the dialogs work on. Each node owns its site map item; tree order
// (depth-first, parents before children) is the order the writers use. A
// view follows it through an observer (the window's item model).
#include "DataRec.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class TSiteTreeObserver;

class TSiteTree {
  public:
    struct Node {
        TDataRec data;
        int icon = iconPage;
        int row = 0;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    TSiteTree();
    ~TSiteTree();
    TSiteTree(const TSiteTree&) = delete;
    TSiteTree& operator=(const TSiteTree&) = delete;

    // Appends an item under parent (nullptr: at the top level).
    Node* addItem(Node* parent, TDataRec data, int icon);
    // Deletes the node with its subitems, freeing their records.
    void deleteNode(Node* node);
    // Deletes every node whose item has DeleteMark set, walking from the last
    // item to the first so that subitems go before their parents.
    void deleteMarked();
    void clear();
    // Between these, items are added and deleted without telling the
    // observer item by item; it hears of one reset at the end. For bulk work
    // such as a search filling the tree.
    void beginBulk();
    void endBulk();

    // The first item in tree order (absolute index 0), or nullptr.
    Node* firstItem() const;
    bool isEmpty() const { return root_.children.empty(); }
    // Number of items in the whole tree.
    std::size_t count() const { return count_; }
    // Visits every item in tree order; the callback must not change the tree.
    void forEach(const std::function<void(Node&)>& fn) const;
    // The same, with each item's level (0 for a top item, one more per
    // generation).
    void forEachWithLevel(const std::function<void(Node&, int level)>& fn) const;

    // The invisible node above the top items.
    const Node& root() const { return root_; }
    // Changes an item's text (and so its caption) and tells the observer.
    void setLinkText(Node* node, const std::string& text);
    // Tells the observer an item's data changed.
    void itemChanged(Node* node);

    // The one observer, or nullptr.
    void setObserver(TSiteTreeObserver* observer) { observer_ = observer; }

  private:
    std::size_t subtreeSize(const Node* node) const;
    Node root_;
    std::size_t count_ = 0;
    bool bulk_ = false;
    TSiteTreeObserver* observer_ = nullptr;
};

// What a view needs to hear of the tree's changes, in the order an item
// model reports them. parent is the tree's root for top items.
class TSiteTreeObserver {
  public:
    virtual ~TSiteTreeObserver() = default;
    virtual void aboutToAdd(const TSiteTree::Node& parent, int row) = 0;
    virtual void added() = 0;
    virtual void aboutToRemove(const TSiteTree::Node& parent, int row) = 0;
    virtual void removed() = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
    virtual void changed(const TSiteTree::Node& node) = 0;
};

} // namespace tessaly
