/*
 * Presents a TSiteTree to Qt views as a five-column item model whose indexes carry the tree node
 * itself as their internal pointer. The model registers as the tree's observer and turns its
 * paired before and after notifications into Qt's begin and end calls for inserts, removals and
 * resets, and each item change into a dataChanged across the row. Only the title column is
 * editable, and edits go back through the tree. SortRole gives comparable values: addresses as
 * text, stamps as UTC milliseconds, frequencies as ranks and the tree's own row for titles. Items
 * left out of the site maps are drawn with the disabled text colour and explained in a tooltip.
 */
#include "SiteTreeModel.h"

#include "HttpDate.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <limits>
#include <string_view>

namespace tessaly {

TSiteTreeModel::TSiteTreeModel(TSiteTree& tree, QObject* parent)
    : QAbstractItemModel(parent), m_Tree(tree) {
    // The observer link is what lets the tree's changes reach the views; the destructor clears it,
    // so the tree does not call a destroyed model.
    m_Tree.SetObserver(this);
}

TSiteTreeModel::~TSiteTreeModel() {
    m_Tree.SetObserver(nullptr);
}

TSiteTree::Node* TSiteTreeModel::NodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TSiteTree::Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TSiteTreeModel::IndexOf(const TSiteTree::Node* node, int column) const {
    // The root has no index of its own: it is the invisible parent of the top rows, and an invalid
    // index stands for it.
    if (!node || node == &m_Tree.Root() || column < 0 || column >= ColCount)
        return {};
    // node->Row must be the node's position among its parent's children, because createIndex takes
    // it as given.
    return createIndex(node->Row, column, const_cast<TSiteTree::Node*>(node));
}

QModelIndex TSiteTreeModel::IndexOfParent(const TSiteTree::Node& parent) const {
    return IndexOf(&parent);
}

const TSiteTree::Node* TSiteTreeModel::ParentNode(const QModelIndex& index) const {
    // An invalid index means the root, so the top level is the root's children.
    return index.isValid() ? static_cast<const TSiteTree::Node*>(index.internalPointer())
                           : &m_Tree.Root();
}

QModelIndex TSiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TSiteTree::Node* p = ParentNode(parent);
    if (column < 0 || column >= ColCount || row < 0 || std::size_t(row) >= p->Children.size())
        return {};
    // The child's node, not the parent's, is stored, so NodeFromIndex gives the row's own node.
    return createIndex(row, column, p->Children[std::size_t(row)].get());
}

QModelIndex TSiteTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // A top-level node's parent is the root, for which IndexOf gives the invalid index Qt expects
    // for top-level items.
    return IndexOf(static_cast<TSiteTree::Node*>(child.internalPointer())->Parent);
}

int TSiteTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, so the other columns of a folder show no expander.
    if (parent.column() > 0)
        return 0;
    return int(ParentNode(parent)->Children.size());
}

int TSiteTreeModel::columnCount(const QModelIndex&) const {
    return ColCount;
}

namespace {

// The priority as the status line shows it (the locale's decimal mark).
QString PriorityText(double priority) {
    // FloatingPointShortest gives the shortest text that reads back as the same value, e.g. 0.8
    // rather than 0.80000000000000004.
    return QLocale().toString(priority, 'g', QLocale::FloatingPointShortest);
}

// Digits at s[at..at+n) as a number; -1 when they are not all digits.
int Digits(std::string_view s, std::size_t at, std::size_t n) {
    // A text too short for the field gives -1 rather than reading past its end.
    if (at + n > s.size())
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

} // namespace

// Stamps that cannot be read all give kUnknown, the smallest qint64, so they sort before every
// readable stamp.
qint64 TSiteTreeModel::StampOrder(std::string_view s) {
    constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
    // YYYY-MM-DD, then optionally Thh:mm[:ss[.fraction]] and Z or +hh:mm.
    const int year = Digits(s, 0, 4), month = Digits(s, 5, 2), day = Digits(s, 8, 2);
    // The day's digits are read only if the text has at least 10 characters, so s[4] and s[7] are
    // in range once the digit checks pass.
    if (year < 0 || month < 0 || day < 0 || s[4] != '-' || s[7] != '-')
        return kUnknown;
    int hour = 0, minute = 0;
    if (s.size() > 10) {
        // The minute's digits are read only if there are at least 16 characters, which makes s[13]
        // and the later start at 16 valid.
        hour = Digits(s, 11, 2);
        minute = Digits(s, 14, 2);
        if (s[10] != 'T' || hour < 0 || minute < 0 || s[13] != ':')
            return kUnknown;
    }
    TDateTime date = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, 0, date))
        return kUnknown;
    // Seconds and the fraction are added below, after the date and time have been encoded without
    // them.
    qint64 seconds = qint64(DateTimeToUnix(date));
    if (s.size() == 10)
        return seconds * 1000;
    std::size_t at = 16;
    int millis = 0;
    if (at < s.size() && s[at] == ':') {
        const int second = Digits(s, at + 1, 2);
        // Seconds do not go through the encoding, so their range is checked here.
        if (second < 0 || second > 59)
            return kUnknown;
        seconds += second;
        at += 3;
        if (at < s.size() && s[at] == '.') {
            std::size_t n = 0;
            // Only the first three fraction digits count, then it is padded to milliseconds: ".5"
            // gives 5, then 500; ".123456" gives 123.
            for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++n)
                if (n < 3)
                    millis = millis * 10 + (s[at] - '0');
            // A dot with no digits after it is rejected.
            if (n == 0)
                return kUnknown;
            for (; n < 3; ++n)
                millis *= 10;
        }
    }
    if (at == s.size()) // no zone: taken as UTC
        return seconds * 1000 + millis;
    if (s[at] == 'Z' && at + 1 == s.size())
        return seconds * 1000 + millis;
    const int zh = Digits(s, at + 1, 2), zm = Digits(s, at + 4, 2);
    if ((s[at] != '+' && s[at] != '-') || zh < 0 || zh > 23 || zm < 0 || zm > 59 ||
        s[at + 3] != ':' || at + 6 != s.size())
        return kUnknown;
    // With "+02:00" the offset is 7200 seconds; subtracting it turns a local 12:00 into 10:00 UTC,
    // and "-" adds it instead.
    const int offset = (zh * 3600 + zm * 60) * (s[at] == '-' ? -1 : 1);
    return (seconds - offset) * 1000 + millis;
}

int TSiteTreeModel::FreqOrder(ChangeFreqType freq) {
    // "Unspecified" after "never": it says nothing of how often.
    return freq == cfNothing ? int(cfNever) + 1 : int(freq);
}

// SortRole returns numbers for stamps and frequencies, so the sort compares values rather than the
// texts shown.
QVariant TSiteTreeModel::ColumnData(const TSiteTree::Node& n, int column, int role) const {
    const TDataRec& d = n.Data;
    if (role == SortRole) {
        switch (column) {
        case ColAddress:
            return QString::fromStdString(d.LinkURL);
        case ColLastMod:
            return StampOrder(d.LastMod);
        case ColChangeFreq:
            return FreqOrder(d.ChangeFreq);
        case ColPriority:
            return d.Priority;
        default:
            return {};
        }
    }
    // These two roles repeat the title column's handling, so a left-out item is greyed and
    // explained across the whole row.
    if (role == Qt::ToolTipRole && d.LeftOut != TLeftOut::None)
        return QString("Left out of the site maps: ") + LeftOutReason(d.LeftOut);
    if (role == Qt::ForegroundRole && d.LeftOut != TLeftOut::None)
        return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case ColAddress:
        return QString::fromStdString(d.LinkURL);
    case ColLastMod:
        // The stamp is shown as stored, so a text StampOrder cannot read is still shown as it was
        // written.
        return QString::fromUtf8(std::string_view(d.LastMod).data(), qsizetype(d.LastMod.size()));
    case ColChangeFreq:
        return QString(ChangeFreqStatusWord(d.ChangeFreq));
    case ColPriority:
        return PriorityText(d.Priority);
    default:
        return {};
    }
}

QVariant TSiteTreeModel::data(const QModelIndex& index, int role) const {
    const TSiteTree::Node* n = NodeFromIndex(index);
    if (!n)
        return {};
    if (index.column() != ColTitle)
        return ColumnData(*n, index.column(), role);
    switch (role) {
    case SortRole:
        // The caption column keeps the tree's own order (the writers' order).
        return n->Row;
    case Qt::DisplayRole: {
        // No screen is wider than this many characters; a longer text (a
        // title of megabytes) would only cost the view time to lay out.
        constexpr std::size_t kShown = 1000;
        const std::string& text = n->Data.LinkText;
        if (text.size() <= kShown)
            return QString::fromStdString(text);
        // If byte 1000 is inside a UTF-8 sequence, the cut steps back to that sequence's first
        // byte, so the sequence is dropped whole; e.g. a three-byte character starting at 999
        // makes the cut 999.
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        return QString::fromUtf8(text.data(), qsizetype(cut)) + QChar(0x2026);
    }
    case Qt::EditRole:
        // Editing gets the full title, so an edit does not lose the part cut from the display.
        return QString::fromStdString(n->Data.LinkText);
    case Qt::DecorationRole:
        // An Icon of -1 or beyond m_Icons shows no icon.
        if (n->Icon >= 0 && std::size_t(n->Icon) < m_Icons.size())
            return m_Icons[std::size_t(n->Icon)];
        return {};
    case IconRole:
        return n->Icon;
    case Qt::ForegroundRole:
        // Left out of the maps: drawn as the palette draws what is off.
        if (n->Data.LeftOut != TLeftOut::None)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole:
        if (n->Data.LeftOut != TLeftOut::None)
            return QString("Left out of the site maps: ") + LeftOutReason(n->Data.LeftOut);
        return {};
    default:
        return {};
    }
}

bool TSiteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TSiteTree::Node* n = NodeFromIndex(index);
    if (!n || role != Qt::EditRole || index.column() != ColTitle)
        return false;
    // The text goes through the tree rather than the node, and ItemEdited follows with the same
    // node.
    m_Tree.SetLinkText(n, value.toString().toStdString());
    emit ItemEdited(n);
    return true;
}

Qt::ItemFlags TSiteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColTitle)
        f |= Qt::ItemIsEditable;
    // Said of an item without subitems (most pages), it spares views a
    // persistent index per row when they ask whether it is open: on a large
    // tree, opening or closing every folder then touches the folders alone.
    // The flag is asked afresh each time, so an item that gains subitems
    // later loses it.
    if (NodeFromIndex(index)->Children.empty())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QVariant TSiteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    // The titles must stay in the order of the column numbers, since section indexes this array.
    static const char* const kTitles[ColCount] = {"Title", "Address", "Last Modified",
                                                  "Change Freq", "Priority"};
    if (section < 0 || section >= ColCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString(kTitles[section]);
    if (role == Qt::ToolTipRole && section == ColTitle)
        return QString("Sorting by this column shows the tree's own order, the order of the "
                       "site maps");
    return {};
}

void TSiteTreeModel::AboutToAdd(const TSiteTree::Node& parent, int row) {
    // Each notification covers one row, so a batch of removals arrives as single rows.
    beginInsertRows(IndexOfParent(parent), row, row);
}

// Must follow its AboutToAdd once the tree holds the new row; Removed and Reset pair the same way.
void TSiteTreeModel::Added() {
    endInsertRows();
}

void TSiteTreeModel::AboutToRemove(const TSiteTree::Node& parent, int row) {
    beginRemoveRows(IndexOfParent(parent), row, row);
}

void TSiteTreeModel::Removed() {
    endRemoveRows();
}

void TSiteTreeModel::AboutToReset() {
    beginResetModel();
}

void TSiteTreeModel::Reset() {
    endResetModel();
}

void TSiteTreeModel::Changed(const TSiteTree::Node& node) {
    // The range runs from the title to the last column, so every column of the row is asked again.
    emit dataChanged(IndexOf(&node, ColTitle), IndexOf(&node, ColCount - 1));
}

} // namespace tessaly
