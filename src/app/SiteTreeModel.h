#pragma once
// The results tree as the window's tree view shows it: an item model over the
// site tree, with the items' pictures, captions (in-place editing changes an
// item's text), and the items left out of the maps greyed with their reason.
#include "SiteTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <vector>

namespace tessaly {

class TSiteTreeModel : public QAbstractItemModel, private TSiteTreeObserver {
    Q_OBJECT
  public:
    // The item's icon index, for views and tests.
    static constexpr int IconRole = Qt::UserRole + 1;

    // Follows tree from now until the model goes.
    explicit TSiteTreeModel(TSiteTree& tree, QObject* parent = nullptr);
    ~TSiteTreeModel() override;

    TSiteTree::Node* nodeFromIndex(const QModelIndex& index) const;
    QModelIndex indexOf(const TSiteTree::Node* node) const;
    // Pictures for the three icon indexes (folder, page, image).
    void setIcons(std::vector<QIcon> icons) { icons_ = std::move(icons); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // An in-place edit of a caption was accepted.
    void itemEdited(tessaly::TSiteTree::Node* node);

  private:
    const TSiteTree::Node* parentNode(const QModelIndex& index) const;
    QModelIndex indexOfParent(const TSiteTree::Node& parent) const;

    // TSiteTreeObserver
    void aboutToAdd(const TSiteTree::Node& parent, int row) override;
    void added() override;
    void aboutToRemove(const TSiteTree::Node& parent, int row) override;
    void removed() override;
    void aboutToReset() override;
    void reset() override;
    void changed(const TSiteTree::Node& node) override;

    TSiteTree& tree_;
    std::vector<QIcon> icons_;
};

} // namespace tessaly
