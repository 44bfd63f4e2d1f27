#include "SiteTreeFilter.h"

#include <QMetaObject>
#include <algorithm>

namespace tessaly {

namespace {

// Appends text case-folded, as UTF-8. ASCII (most titles and addresses) is
// lowered a byte at a time; other text is folded as Qt folds it.
void AppendFolded(std::string& to, std::string_view text) {
    const std::size_t at = to.size();
    to.resize(at + text.size());
    char* out = to.data() + at;
    unsigned char high = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        high |= b;
        *out++ = char(unsigned(b - 'A') < 26u ? b + ('a' - 'A') : b);
    }
    if (high & 0x80) {
        to.resize(at);
        to += QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toStdString();
    }
}

// An item's title and address as the filter looks through them. The line
// break keeps a text from matching across the two.
void AppendItemText(std::string& to, const TDataRec& d) {
    AppendFolded(to, d.LinkText);
    to += '\n';
    AppendFolded(to, d.LinkURL);
}

// How many texts typed on the way are kept: enough for any word, few enough
// that their matches stay small beside the tree.
constexpr std::size_t kKeptTexts = 32;

} // namespace

TSiteTreeFilter::TSiteTreeFilter(TSiteTreeModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), m_Model(model) {
    // Connected before the proxy's own handlers, so that the rows the proxy
    // filters after a change are judged on the changed tree.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &TSiteTreeFilter::Forget);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TSiteTreeFilter::Forget);
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &TSiteTreeFilter::Forget);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, &TSiteTreeFilter::Forget);
    connect(&model, &QAbstractItemModel::dataChanged, this, &TSiteTreeFilter::CheckChanged);
    setSourceModel(&model);
    setSortRole(TSiteTreeModel::SortRole);
    // The folders above an item that came or changed may have to come or go
    // with it; the proxy itself looks only at the item.
    auto refilter = [this] {
        if (m_TreeChanged && !m_Needle.empty()) {
            m_TreeChanged = false;
            invalidateFilter();
        }
    };
    connect(&model, &QAbstractItemModel::rowsInserted, this, refilter);
    connect(&model, &QAbstractItemModel::dataChanged, this, refilter);
    // Deletions come an item at a time: the folders are looked at once,
    // when they are all done.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_Needle.empty() || m_RefilterQueued)
            return;
        m_RefilterQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_RefilterQueued = false;
                invalidateFilter();
            },
            Qt::QueuedConnection);
    });
}

void TSiteTreeFilter::SetFilterText(const QString& text) {
    if (text == m_Text)
        return;
    m_Text = text;
    m_Needle = text.toCaseFolded().toStdString();
    m_Marked = false;
    // The mappings go at once and are made again for the rows a view asks
    // for, instead of the proxy filtering again every row it has mapped.
    invalidate();
}

std::size_t TSiteTreeFilter::ShownCount() const {
    if (m_Needle.empty())
        return m_Model.Tree().Count();
    Mark();
    return m_ShownCount;
}

void TSiteTreeFilter::Forget() {
    m_TreeChanged = true;
    m_Indexed = false;
    m_Marked = false;
    m_Found.clear();
}

std::string_view TSiteTreeFilter::FoldedText(Slot slot) const {
    return std::string_view(m_Folded).substr(m_TextStart[slot],
                                             m_TextStart[slot + 1] - m_TextStart[slot]);
}

void TSiteTreeFilter::CheckChanged(const QModelIndex& from, const QModelIndex& to) {
    if (!m_Indexed) {
        m_TreeChanged = true;
        return;
    }
    // A priority or a date changes nothing the filter looks at.
    std::string folded;
    for (int row = from.row(); row <= to.row(); ++row) {
        const TSiteTree::Node* n = m_Model.NodeFromIndex(from.siblingAtRow(row));
        const std::size_t slot = SlotOf(row, from.parent());
        if (!n || slot == 0) {
            Forget();
            return;
        }
        folded.clear();
        AppendItemText(folded, n->Data);
        if (FoldedText(Slot(slot)) != folded) {
            Forget();
            return;
        }
    }
}

void TSiteTreeFilter::Index() const {
    if (m_Indexed)
        return;
    m_Nodes.clear();
    m_ParentSlot.clear();
    m_FirstChild.clear();
    m_Folded.clear();
    m_TextStart.clear();
    m_Found.clear();
    m_Marked = false;
    // Slot 0 is the tree's invisible root; a folder's children have
    // consecutive slots, so a row's slot is its folder's first plus the row.
    m_Nodes.reserve(m_Model.Tree().Count() + 1);
    m_ParentSlot.reserve(m_Nodes.capacity());
    m_TextStart.reserve(m_Nodes.capacity() + 1);
    m_Nodes.push_back(&m_Model.Tree().Root());
    m_ParentSlot.push_back(0);
    std::size_t bytes = 0;
    for (Slot at = 0; at < m_Nodes.size(); ++at) {
        const TSiteTree::Node* n = m_Nodes[at];
        if (n->Children.empty())
            continue;
        m_FirstChild.emplace(n, Slot(m_Nodes.size()));
        for (const auto& child : n->Children) {
            m_Nodes.push_back(child.get());
            m_ParentSlot.push_back(at);
            bytes += child->Data.LinkText.size() + 1 + child->Data.LinkURL.size();
        }
    }
    // Folded in one go, into room made once (folding beyond ASCII may take
    // more, rarely).
    m_Folded.reserve(bytes);
    m_TextStart.push_back(0);
    m_TextStart.push_back(0);
    for (Slot at = 1; at < m_Nodes.size(); ++at) {
        AppendItemText(m_Folded, m_Nodes[at]->Data);
        m_TextStart.push_back(m_Folded.size());
    }
    m_Indexed = true;
}

std::span<const TSiteTreeFilter::Slot> TSiteTreeFilter::Matches() const {
    Index();
    // Texts typed on the way that this one does not contain are no help.
    while (!m_Found.empty() && m_Needle.find(m_Found.back().Needle) == std::string::npos)
        m_Found.pop_back();
    m_FoundSlots.resize(m_Found.empty() ? 0 : m_Found.back().End);
    auto range = [&](const TFound& f) {
        return std::span<const Slot>(m_FoundSlots.data() + f.Begin, f.End - f.Begin);
    };
    if (!m_Found.empty() && m_Found.back().Needle == m_Needle)
        return range(m_Found.back());
    if (m_Found.size() == kKeptTexts)
        m_Found.erase(m_Found.begin());
    // An item that contains this text contains every text it contains, so
    // only the last one's matches are looked through.
    TFound found{m_Needle, m_FoundSlots.size(), 0};
    auto test = [&](Slot s) {
        if (FoldedText(s).find(m_Needle) != std::string_view::npos)
            m_FoundSlots.push_back(s);
    };
    if (m_Found.empty()) {
        for (Slot s = 1; s < m_Nodes.size(); ++s)
            test(s);
        found.End = m_FoundSlots.size();
    } else {
        const TFound& last = m_Found.back();
        // Room for every candidate first: they are read from the same vector.
        m_FoundSlots.reserve(m_FoundSlots.size() + (last.End - last.Begin));
        for (std::size_t i = last.Begin; i < last.End; ++i)
            test(m_FoundSlots[i]);
        found.End = m_FoundSlots.size();
        if (found.End - found.Begin == last.End - last.Begin) {
            // Every candidate matched: the same items as before.
            m_FoundSlots.resize(found.Begin);
            found.Begin = last.Begin;
            found.End = last.End;
        }
    }
    m_Found.push_back(std::move(found));
    return range(m_Found.back());
}

void TSiteTreeFilter::Mark() const {
    if (m_Marked && m_Indexed)
        return;
    const std::span<const Slot> matches = Matches();
    m_Shown.assign(m_Nodes.size(), 0);
    m_ShownCount = 0;
    m_Shown[0] = kShown; // the root, above everything
    for (Slot s : matches) {
        // The folders above a match show with it.
        for (Slot at = s; !(m_Shown[at] & kShown); at = m_ParentSlot[at]) {
            m_Shown[at] |= kShown;
            m_Shown[m_ParentSlot[at]] |= kShownBelow;
            ++m_ShownCount;
        }
    }
    m_Marked = true;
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
    std::string folded;
    AppendFolded(folded, text);
    return folded.find(needle) != std::string::npos;
}

std::size_t TSiteTreeFilter::SlotOf(int sourceRow, const QModelIndex& sourceParent) const {
    const TSiteTree::Node* parent =
        sourceParent.isValid() ? m_Model.NodeFromIndex(sourceParent) : &m_Model.Tree().Root();
    const auto first = m_FirstChild.find(parent);
    if (first == m_FirstChild.end() || sourceRow < 0)
        return 0;
    const std::size_t slot = std::size_t(first->second) + std::size_t(sourceRow);
    return slot < m_Nodes.size() && m_Nodes[slot]->Parent == parent ? slot : 0;
}

bool TSiteTreeFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_Needle.empty())
        return true;
    Mark();
    const std::size_t slot = SlotOf(sourceRow, sourceParent);
    return slot != 0 && (m_Shown[slot] & kShown);
}

bool TSiteTreeFilter::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return false;
    const QModelIndex source = mapToSource(parent);
    if (parent.isValid() && !source.isValid())
        return false;
    const TSiteTree::Node* node =
        source.isValid() ? m_Model.NodeFromIndex(source) : &m_Model.Tree().Root();
    if (m_Needle.empty() || node->Children.empty())
        return !node->Children.empty();
    Mark();
    if (!source.isValid())
        return (m_Shown[0] & kShownBelow) != 0;
    const std::size_t slot = SlotOf(source.row(), source.parent());
    return slot != 0 && (m_Shown[slot] & kShownBelow);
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
