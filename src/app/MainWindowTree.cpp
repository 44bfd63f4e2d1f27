// The results tree's commands: status line, keys, context menu, ignore lists
// and deletion.
#include "MainWindow.h"

#include "FileRoutines.h"
#include "FilteredTreeView.h"
#include "ItemPropertiesDialog.h"
#include "Prompts.h"
#include "TextConv.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTreeView>
#include <unordered_set>

namespace tessaly {

QModelIndex TfrmSiteMapMain::ViewIndexOf(const TSiteTree::Node* node) const {
    // Maps a tree node to its index in the filtered view that tvMap shows.
    return m_Filter->IndexOf(node);
}

TSiteTree::Node* TfrmSiteMapMain::NodeAt(const QModelIndex& viewIndex) const {
    return m_Filter->NodeAt(viewIndex);
}

std::vector<TSiteTree::Node*> TfrmSiteMapMain::SelectedNodes() const {
    // Read by rows, not cells: a row is selected in every column, and each
    // item counts once.
    std::vector<TSiteTree::Node*> nodes;
    std::unordered_set<TSiteTree::Node*> seen;
    for (const QItemSelectionRange& range : tvMap->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (TSiteTree::Node* n = NodeAt(range.model()->index(row, 0, range.parent()));
                n && seen.insert(n).second)
                nodes.push_back(n);
    return nodes;
}

int TfrmSiteMapMain::SelectedCount() const {
    // Builds the full list just to count it.
    return int(SelectedNodes().size());
}

TSiteTree::Node* TfrmSiteMapMain::SelectedNode() const {
    const std::vector<TSiteTree::Node*> nodes = SelectedNodes();
    // The first node in selection order, or null when nothing is selected.
    return nodes.empty() ? nullptr : nodes.front();
}

void TfrmSiteMapMain::editFilterChange(const QString& text) {
    // Applies the filter text, then keeps the selected node in view if it is still there.
    ShowFilteredTree(*tvMap, *m_Filter, text);
    if (TSiteTree::Node* n = SelectedNode())
        tvMap->scrollTo(ViewIndexOf(n));
}

void TfrmSiteMapMain::tvMapChange() {
    const int selected = SelectedCount();
    // None selected clears the line; several show a fixed text.
    if (selected != 1) {
        lblLinkFileName->setText(selected > 1 ? kMultipleFilesSelected : "");
        return;
    }
    const TDataRec& d = SelectedNode()->Data;
    // Shortest form in the user's locale, so a priority of 0.5 shows as 0.5 with the locale's
    // decimal separator.
    QString pri = QLocale().toString(d.Priority, 'g', QLocale::FloatingPointShortest);
    QString line = Qs(d.Path()) + "  [Change Freq: " + ChangeFreqStatusWord(d.ChangeFreq) +
                   " Pri: " + pri + "]";
    if (d.LeftOut != TLeftOut::None)
        line += QString("  Left out of the site maps: ") + LeftOutReason(d.LeftOut);
    lblLinkFileName->setText(line);
}

bool TfrmSiteMapMain::eventFilter(QObject* watched, QEvent* e) {
    // About to type a filter: the items' texts are made ready now, so the
    // first key does not wait for them.
    if (watched == editFilter && e->type() == QEvent::FocusIn)
        m_Filter->Prepare();
    if (watched == tvMap && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // F2 renames the first selected item; both keys are consumed even when nothing is
        // selected.
        if (key->key() == Qt::Key_F2) {
            if (TSiteTree::Node* n = SelectedNode())
                tvMap->edit(ViewIndexOf(n));
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            DeleteSelectedItems();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TfrmSiteMapMain::tvMapNodeContextMenu(const QPoint& pos) {
    ContextNode = NodeAt(tvMap->indexAt(pos));
    if (!ContextNode)
        return;
    // The first item cannot be ignored or deleted; ignoring needs at most one selected item,
    // folders for the folder list and other items for the file list.
    bool first = ContextNode == m_Tree->FirstItem();
    int selected = SelectedCount();
    miAddIgnoreFolder->setEnabled(!first && ContextNode->Icon == iconFolder && selected <= 1);
    miIgnoreFile->setEnabled(!first && ContextNode->Icon != iconFolder && selected < 2);
    miDelete->setEnabled(!first);
    miRename->setEnabled(selected < 2);
    miProperties->setEnabled(true);
    pumResults->popup(tvMap->viewport()->mapToGlobal(pos));
}

void TfrmSiteMapMain::AddFolderToIgnoreList() {
    if (!ContextNode)
        return;
    // The node is removed from the tree at once, and the next search skips the folder through the
    // list.
    m_IgnoreFolderList.push_back(ContextNode->Data.FolderPath.Str());
    m_Profile.SetIgnoreFolders(JoinLines(m_IgnoreFolderList));
    TSiteTree::Node* n = ContextNode;
    // Cleared before the deletion so ContextNode never points at a deleted node.
    ContextNode = nullptr;
    RemoveItems([&] { m_Tree->DeleteNode(n); });
}

void TfrmSiteMapMain::AddFileToIgnoreList() {
    if (!ContextNode)
        return;
    // File entries are stored in lower case.
    m_IgnoreFileList.push_back(LowerCase(ContextNode->Data.Path()));
    m_Profile.SetIgnoreFiles(JoinLines(m_IgnoreFileList));
    TSiteTree::Node* n = ContextNode;
    ContextNode = nullptr;
    RemoveItems([&] { m_Tree->DeleteNode(n); });
}

void TfrmSiteMapMain::RemoveItems(const std::function<void()>& remove) {
    // Counts non-folder items; the drop across remove() is subtracted from FoundCount, so deleting
    // a folder holding 3 pages takes 40 to 37, never below 0.
    auto pages = [this] {
        int n = 0;
        m_Tree->ForEach([&n](TSiteTree::Node& item) { n += item.Icon != iconFolder; });
        return n;
    };
    const int before = pages();
    remove();
    FoundCount = std::max(0, FoundCount - (before - pages()));
    lblTotalFiles->setText(QString("Total Files Found: %1").arg(FoundCount));
    ResultsChanged();
}

void TfrmSiteMapMain::ResultsChanged() {
    m_ResultsEdited = true;
}

void TfrmSiteMapMain::DeleteSelectedItems() {
    if (m_Profile.ConfirmDelete() &&
        MessageDlg("Do you wish to remove the selected site map nodes from the tree?",
                   "Confirm Removal", PromptIcon::Question, Yes | No) != Yes)
        return;
    // Every selected node is marked, then DeleteMarked removes them all in one pass.
    for (TSiteTree::Node* n : SelectedNodes())
        n->Data.DeleteMark = true;
    ContextNode = nullptr;
    RemoveItems([this] { m_Tree->DeleteMarked(); });
}

void TfrmSiteMapMain::EditContextItem() {
    if (ContextNode)
        tvMap->edit(ViewIndexOf(ContextNode));
}

void TfrmSiteMapMain::ShowProperties(bool fromContextMenu) {
    if (fromContextMenu) {
        // From the context menu the dialog edits the clicked item, or every selected one when two
        // or more are selected.
        EditItemPropertiesFor(SelectedCount() < 2 ? ContextNode : nullptr);
        return;
    }
    if (SelectedCount() == 0)
        return;
    // Otherwise nothing happens without a selection.
    EditItemPropertiesFor(SelectedCount() <= 1 ? SelectedNode() : nullptr);
}

void TfrmSiteMapMain::EditItemPropertiesFor(TSiteTree::Node* item) {
    const std::vector<TSiteTree::Node*> selected = SelectedNodes();
    const std::string reason = LeftOutReasonOf(item, selected);
    // No item: the dialog edits every selected one.
    const bool several = item == nullptr;
    auto dialog = [this, &reason, several](const std::string& label, const std::string& text,
                                           const std::string& url, ChangeFreqType freq,
                                           double pri) {
        return TfrmSiteMapItemProp::EditSiteMapItem(this, label, text, url, freq, pri, reason,
                                                    several);
    };
    // After a confirmed edit the results count as edited, the status line is redrawn and written
    // output goes stale.
    if (EditItemProperties(*m_Tree, m_Profile, item, selected, dialog)) {
        ResultsChanged();
        tvMapChange();
        MarkOutputStale();
    }
}

} // namespace tessaly
