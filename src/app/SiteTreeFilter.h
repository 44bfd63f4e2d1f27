#pragma once
// The results tree as the view shows it: the item model narrowed to the items
// whose title or address contains a text (ignoring case), each with its
// ancestors so the tree keeps its shape, and sorted by any column. An empty
// text shows every item. Views hold this model's indexes: map them to nodes
// here, never through the item model beneath.
#include "SiteTreeModel.h"

#include <QSortFilterProxyModel>
#include <string>
#include <string_view>

namespace tessaly {

class TSiteTreeFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TSiteTreeFilter(TSiteTreeModel& model, QObject* parent = nullptr);

    // Narrows the tree to the items that contain text; empty: all items.
    void SetFilterText(const QString& text);

    // The node a view index stands for (any column), or nullptr.
    TSiteTree::Node* NodeAt(const QModelIndex& viewIndex) const;
    // The node's view index in column; invalid while the filter hides it.
    QModelIndex IndexOf(const TSiteTree::Node* node, int column = 0) const;

    // Whether text (UTF-8) contains needle, which is already case-folded
    // (QString::toCaseFolded) and given as UTF-8, ignoring case.
    static bool ContainsFolded(std::string_view text, std::string_view needle);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    TSiteTreeModel& m_Model;
    QString m_Text;
    // m_Text case-folded, as UTF-8.
    std::string m_Folded;
};

} // namespace tessaly
