#pragma once
// What a keystroke in the results tree's filter box does to the view: the
// filter takes the new text and the folders open to show what it lets
// through.
#include "SiteTreeFilter.h"

#include <QTreeView>

namespace tessaly {

// Up to this many items shown, every folder opens (as after a search). A
// larger tree would take the view longer to lay out than a keystroke may
// take, so only its top level opens, and the user opens the rest.
inline constexpr std::size_t kOpenEveryFolderUpTo = 2000;

// Narrows view, whose model is filter, to the items containing text (empty:
// every item) and opens its folders as above.
void ShowFilteredTree(QTreeView& view, TSiteTreeFilter& filter, const QString& text);

} // namespace tessaly
