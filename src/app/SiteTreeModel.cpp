#include "SiteTreeModel.h"

#include <QGuiApplication>
#include <QPalette>
#include <QString>

namespace tessaly {

TSiteTreeModel::TSiteTreeModel(TSiteTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    tree_.setObserver(this);
}

TSiteTreeModel::~TSiteTreeModel() {
    tree_.setObserver(nullptr);
}

TSiteTree::Node* TSiteTreeModel::nodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TSiteTree::Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TSiteTreeModel::indexOf(const TSiteTree::Node* node) const {
    if (!node || node == &tree_.root())
        return {};
    return createIndex(node->row, 0, const_cast<TSiteTree::Node*>(node));
}

QModelIndex TSiteTreeModel::indexOfParent(const TSiteTree::Node& parent) const {
    return indexOf(&parent);
}

const TSiteTree::Node* TSiteTreeModel::parentNode(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const TSiteTree::Node*>(index.internalPointer())
                           : &tree_.root();
}

QModelIndex TSiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TSiteTree::Node* p = parentNode(parent);
    if (column != 0 || row < 0 || std::size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[std::size_t(row)].get());
}

QModelIndex TSiteTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return indexOf(static_cast<TSiteTree::Node*>(child.internalPointer())->parent);
}

int TSiteTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return int(parentNode(parent)->children.size());
}

int TSiteTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TSiteTreeModel::data(const QModelIndex& index, int role) const {
    const TSiteTree::Node* n = nodeFromIndex(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // No screen is wider than this many characters; a longer text (a
        // title of megabytes) would only cost the view time to lay out.
        constexpr std::size_t kShown = 1000;
        const std::string& text = n->data.LinkText;
        if (text.size() <= kShown)
            return QString::fromStdString(text);
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        return QString::fromUtf8(text.data(), qsizetype(cut)) + QChar(0x2026);
    }
    case Qt::EditRole:
        return QString::fromStdString(n->data.LinkText);
    case Qt::DecorationRole:
        if (n->icon >= 0 && std::size_t(n->icon) < icons_.size())
            return icons_[std::size_t(n->icon)];
        return {};
    case IconRole:
        return n->icon;
    case Qt::ForegroundRole:
        // Left out of the maps: drawn as the palette draws what is off.
        if (n->data.LeftOut != TLeftOut::None)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole:
        if (n->data.LeftOut != TLeftOut::None)
            return QString("Left out of the site maps: ") + LeftOutReason(n->data.LeftOut);
        return {};
    default:
        return {};
    }
}

bool TSiteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TSiteTree::Node* n = nodeFromIndex(index);
    if (!n || role != Qt::EditRole)
        return false;
    tree_.setLinkText(n, value.toString().toStdString());
    emit itemEdited(n);
    return true;
}

Qt::ItemFlags TSiteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TSiteTreeModel::aboutToAdd(const TSiteTree::Node& parent, int row) {
    beginInsertRows(indexOfParent(parent), row, row);
}

void TSiteTreeModel::added() {
    endInsertRows();
}

void TSiteTreeModel::aboutToRemove(const TSiteTree::Node& parent, int row) {
    beginRemoveRows(indexOfParent(parent), row, row);
}

void TSiteTreeModel::removed() {
    endRemoveRows();
}

void TSiteTreeModel::aboutToReset() {
    beginResetModel();
}

void TSiteTreeModel::reset() {
    endResetModel();
}

void TSiteTreeModel::changed(const TSiteTree::Node& node) {
    QModelIndex i = indexOf(&node);
    emit dataChanged(i, i);
}

} // namespace tessaly
