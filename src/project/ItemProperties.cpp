/*
 * Applies the item dialog's edit to the site tree. A single item gets its link text, address,
 * frequency and priority. With no item, each selected item gets frequency and priority only.
 * Either way, ApplyToSubitems can hand these values down to descendants. Every node that is
 * touched is passed to tree.ItemChanged. LeftOutReasonOf picks the reason the dialog shows for
 * items left out of the maps.
 */
#include "ItemProperties.h"

namespace tessaly {

void ApplyToSubitems(TSiteTree& tree, TSiteTree::Node* item, bool onlyIfDefault, double priority,
                     ChangeFreqType changeFreq, const TMapProfile& profile) {
    // Children are pushed in reverse so that the first child is popped first, which gives the same
    // depth-first order as recursion without using recursion.
    std::vector<TSiteTree::Node*> stack;
    for (auto it = item->Children.rbegin(); it != item->Children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TSiteTree::Node* d = stack.back();
        stack.pop_back();
        // Each value is checked on its own. A descendant that has the default frequency but
        // priority 0.8 gets the new frequency and keeps 0.8.
        if (!onlyIfDefault || d->Data.ChangeFreq == profile.DefFreq())
            d->Data.ChangeFreq = changeFreq;
        if (!onlyIfDefault || d->Data.Priority == profile.DefPri())
            d->Data.Priority = priority;
        tree.ItemChanged(d);
        for (auto it = d->Children.rbegin(); it != d->Children.rend(); ++it)
            stack.push_back(it->get());
    }
}

std::string LeftOutReasonOf(TSiteTree::Node* item, const std::vector<TSiteTree::Node*>& selected) {
    if (item)
        return LeftOutReason(item->Data.LeftOut);
    for (const TSiteTree::Node* n : selected)
        if (n->Data.LeftOut != TLeftOut::None)
            return LeftOutReason(n->Data.LeftOut);
    return {};
}

bool EditItemProperties(TSiteTree& tree, const TMapProfile& profile, TSiteTree::Node* item,
                        const std::vector<TSiteTree::Node*>& selected,
                        const EditSiteMapItemFn& dialog) {
    if (item) {
        TDataRec& d = item->Data;
        auto edit = dialog(d.Path(), d.LinkText, d.LinkURL, d.ChangeFreq, d.Priority);
        if (!edit)
            return false;
        // A crawled page's path is its address until the address is edited.
        if (d.FilePath.empty())
            d.FilePath = d.LinkURL;
        d.LinkText = edit->LinkText;
        d.LinkURL = edit->LinkURL;
        d.ChangeFreq = edit->ChangeFreq;
        d.Priority = edit->Priority;
        if (edit->IncludeInMaps)
            d.LeftOut = TLeftOut::None;
        // An address of a folder makes the item a folder item.
        if (d.LinkURL.size() > 1 && d.LinkURL.back() == '/')
            item->Icon = iconFolder;
        tree.ItemChanged(item);
        if (edit->ApplyToSubitems)
            ApplyToSubitems(tree, item, edit->OnlyIfDefault, edit->Priority, edit->ChangeFreq,
                            profile);
        return true;
    }
    if (selected.empty())
        return false;
    const TDataRec& first = selected.front()->Data;
    // The placeholder text fills the label, link text and address. The first selected item's
    // frequency and priority are what the dialog shows at the start.
    auto edit = dialog(kMultipleFilesSelected, kMultipleFilesSelected, kMultipleFilesSelected,
                       first.ChangeFreq, first.Priority);
    if (!edit)
        return false;
    for (TSiteTree::Node* n : selected) {
        n->Data.ChangeFreq = edit->ChangeFreq;
        n->Data.Priority = edit->Priority;
        if (edit->IncludeInMaps)
            n->Data.LeftOut = TLeftOut::None;
        tree.ItemChanged(n);
        if (edit->ApplyToSubitems)
            ApplyToSubitems(tree, n, edit->OnlyIfDefault, edit->Priority, edit->ChangeFreq,
                            profile);
    }
    return true;
}

} // namespace tessaly
