#pragma once
// The results tree as the window's tree view shows it: an item model over the
// site tree, with the items' pictures, captions (in-place editing changes an
// item's text), and the items left out of the maps greyed with their reason.
// Besides the caption, columns show each item's address, last-modified stamp,
// change frequency and priority; each column gives a sort key (SortRole) so a
// sorting proxy orders them by meaning rather than by their text.
#include "SiteTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <string_view>
#include <vector>

namespace tessaly {

class TSiteTreeModel : public QAbstractItemModel, private TSiteTreeObserver {
    Q_OBJECT
  public:
    // The item's icon index, for views and tests.
    static constexpr int IconRole = Qt::UserRole + 1;
    // What a column sorts by: the caption column sorts in the tree's own
    // order, dates by their instant, frequencies from "always" to "never",
    // priorities by value.
    static constexpr int SortRole = Qt::UserRole + 2;

    enum Column : int { ColTitle, ColAddress, ColLastMod, ColChangeFreq, ColPriority, ColCount };

    // Follows tree from now until the model goes.
    explicit TSiteTreeModel(TSiteTree& tree, QObject* parent = nullptr);
    ~TSiteTreeModel() override;

    const TSiteTree& Tree() const { return m_Tree; }
    TSiteTree::Node* NodeFromIndex(const QModelIndex& index) const;
    // Sort keys: a W3C date-time stamp's instant in milliseconds since the
    // epoch (a stamp that does not read as one: the lowest value), and a
    // frequency's place from "always" to "never", unspecified last.
    static qint64 StampOrder(std::string_view stamp);
    static int FreqOrder(ChangeFreqType freq);

    // The node's index in column (the caption column by default).
    QModelIndex IndexOf(const TSiteTree::Node* node, int column = ColTitle) const;
    // Pictures for the three icon indexes (folder, page, image).
    void SetIcons(std::vector<QIcon> icons) { m_Icons = std::move(icons); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // An in-place edit of a caption was accepted.
    void ItemEdited(tessaly::TSiteTree::Node* node);

  private:
    const TSiteTree::Node* ParentNode(const QModelIndex& index) const;
    QModelIndex IndexOfParent(const TSiteTree::Node& parent) const;
    QVariant ColumnData(const TSiteTree::Node& node, int column, int role) const;

    // TSiteTreeObserver
    void AboutToAdd(const TSiteTree::Node& parent, int row) override;
    void Added() override;
    void AboutToRemove(const TSiteTree::Node& parent, int row) override;
    void Removed() override;
    void AboutToReset() override;
    void Reset() override;
    void Changed(const TSiteTree::Node& node) override;

    TSiteTree& m_Tree;
    std::vector<QIcon> m_Icons;
};

} // namespace tessaly
