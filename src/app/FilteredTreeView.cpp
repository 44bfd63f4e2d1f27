#include "FilteredTreeView.h"

namespace tessaly {

void ShowFilteredTree(QTreeView& view, TSiteTreeFilter& filter, const QString& text) {
    // Closed first, the view has no rows to lay out again while the filter
    // drops its mappings; then it lays out only the rows that open.
    view.collapseAll();
    filter.SetFilterText(text);
    if (filter.ShownCount() <= kOpenEveryFolderUpTo) {
        view.expandAll();
        return;
    }
    for (int row = 0; row < filter.rowCount(); ++row)
        view.expand(filter.index(row, 0));
}

} // namespace tessaly
