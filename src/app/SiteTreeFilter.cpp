#include "SiteTreeFilter.h"

#include <algorithm>

namespace tessaly {

namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

TSiteTreeFilter::TSiteTreeFilter(TSiteTreeModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), m_Model(model) {
    setSourceModel(&model);
    // A match deep in the tree keeps the folders above it.
    setRecursiveFilteringEnabled(true);
    setSortRole(TSiteTreeModel::SortRole);
}

void TSiteTreeFilter::SetFilterText(const QString& text) {
    if (text == m_Text)
        return;
    m_Text = text;
    m_Folded = text.toCaseFolded().toStdString();
    invalidateFilter();
}

TSiteTree::Node* TSiteTreeFilter::NodeAt(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid() || viewIndex.model() != this)
        return nullptr;
    return m_Model.NodeFromIndex(mapToSource(viewIndex));
}

QModelIndex TSiteTreeFilter::IndexOf(const TSiteTree::Node* node, int column) const {
    return mapFromSource(m_Model.IndexOf(node, column));
}

bool TSiteTreeFilter::ContainsFolded(std::string_view text, std::string_view needle) {
    if (needle.empty())
        return true;
    // Most titles and addresses are ASCII: compared byte by byte, without a
    // copy. An ASCII text cannot contain a needle that is not ASCII.
    if (IsAscii(text)) {
        if (!IsAscii(needle))
            return false;
        return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                           [](char t, char n) { return AsciiLower(t) == n; }) != text.end();
    }
    const QString folded = QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded();
    return folded.contains(QString::fromUtf8(needle.data(), qsizetype(needle.size())));
}

bool TSiteTreeFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_Folded.empty())
        return true;
    const TSiteTree::Node* n = m_Model.NodeFromIndex(m_Model.index(sourceRow, 0, sourceParent));
    return n && (ContainsFolded(n->Data.LinkText, m_Folded) ||
                 ContainsFolded(n->Data.LinkURL, m_Folded));
}

bool TSiteTreeFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const TSiteTree::Node* a = m_Model.NodeFromIndex(left);
    const TSiteTree::Node* b = m_Model.NodeFromIndex(right);
    if (!a || !b)
        return false;
    // Compared on the items themselves: the view's text of a column would
    // cost a conversion per comparison. Ties keep the tree's order.
    const TDataRec& x = a->Data;
    const TDataRec& y = b->Data;
    auto ordered = [&](const auto& u, const auto& v) { return u != v ? u < v : a->Row < b->Row; };
    switch (left.column()) {
    case TSiteTreeModel::ColAddress:
        return ordered(std::string_view(x.LinkURL), std::string_view(y.LinkURL));
    case TSiteTreeModel::ColLastMod:
        return ordered(TSiteTreeModel::StampOrder(x.LastMod),
                       TSiteTreeModel::StampOrder(y.LastMod));
    case TSiteTreeModel::ColChangeFreq:
        return ordered(TSiteTreeModel::FreqOrder(x.ChangeFreq),
                       TSiteTreeModel::FreqOrder(y.ChangeFreq));
    case TSiteTreeModel::ColPriority:
        return ordered(x.Priority, y.Priority);
    default:
        return a->Row < b->Row;
    }
}

} // namespace tessaly
