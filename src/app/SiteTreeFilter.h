#pragma once
// The results tree as the view shows it: the item model narrowed to the items
// whose title or address contains a text (ignoring case), each with its
// ancestors so the tree keeps its shape, and sorted by any column. An empty
// text shows every item. Views hold this model's indexes: map them to nodes
// here, never through the item model beneath.
//
// A keystroke in a filter box must stay quick on a tree of 100,000 items, so
// the matching is not done row by row as the view asks: each item's title and
// address are kept case-folded in one buffer, a text that extends the one
// before is only looked for among the earlier matches, and the matches of the
// texts typed on the way are kept, so deleting back costs no search at all.
// A new text drops the mappings at once; the view maps again only the rows it
// shows.
#include "SiteTreeModel.h"

#include <QSortFilterProxyModel>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly {

class TSiteTreeFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TSiteTreeFilter(TSiteTreeModel& model, QObject* parent = nullptr);

    // Narrows the tree to the items that contain text; empty: all items.
    void SetFilterText(const QString& text);
    // Folds every item's title and address now, so that the first keystroke
    // does not wait for it (the tree's next change makes it stale again).
    void Prepare() const { Index(); }
    // How many items the filter lets through: the matches with the folders
    // above them (every item while the text is empty).
    std::size_t ShownCount() const;

    // The node a view index stands for (any column), or nullptr.
    TSiteTree::Node* NodeAt(const QModelIndex& viewIndex) const;
    // The node's view index in column; invalid while the filter hides it.
    QModelIndex IndexOf(const TSiteTree::Node* node, int column = 0) const;

    // Whether text (UTF-8) contains needle, which is already case-folded
    // (QString::toCaseFolded) and given as UTF-8, ignoring case.
    static bool ContainsFolded(std::string_view text, std::string_view needle);

    // Answered from the tree and the marks: the proxy's own answer maps (and
    // sorts) the folder's rows, which for every folder a view shows costs
    // more than the filtering itself.
    bool hasChildren(const QModelIndex& parent = {}) const override;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    using Slot = std::uint32_t;
    // The items found for one text: slots m_FoundSlots[Begin, End).
    struct TFound {
        std::string Needle;
        std::size_t Begin = 0, End = 0;
    };

    // Numbers the items so that a folder's children have consecutive slots,
    // and folds their texts into m_Folded; done again after any change.
    void Index() const;
    // The matches for m_Needle, from the kept ones where it can.
    std::span<const Slot> Matches() const;
    // The slots shown for m_Needle: the matches and the folders above them.
    void Mark() const;
    // The slot of a row of the item model; 0 (the root) when there is none.
    std::size_t SlotOf(int sourceRow, const QModelIndex& sourceParent) const;
    void Forget();
    // Forgets the folded texts when a changed item's title or address is no
    // longer what they hold.
    void CheckChanged(const QModelIndex& from, const QModelIndex& to);
    // The folded title and address of slot.
    std::string_view FoldedText(Slot slot) const;

    TSiteTreeModel& m_Model;
    QString m_Text;
    // m_Text case-folded, as UTF-8.
    std::string m_Needle;

    // Whether the tree changed since the folders were last looked at again.
    bool m_TreeChanged = false;
    // A look at the folders is queued for after the deletions under way.
    bool m_RefilterQueued = false;
    // What Index() makes; m_Indexed says whether it still holds.
    mutable bool m_Indexed = false;
    mutable std::vector<const TSiteTree::Node*> m_Nodes;
    mutable std::vector<Slot> m_ParentSlot;
    mutable std::unordered_map<const TSiteTree::Node*, Slot> m_FirstChild;
    // Each item's title, a line break and its address, case-folded; item i
    // is m_Folded[m_TextStart[i], m_TextStart[i + 1]).
    mutable std::string m_Folded;
    mutable std::vector<std::size_t> m_TextStart;
    // The texts typed on the way to m_Needle, each containing the one before,
    // and their matches one after another (a text that found what the one
    // before found shares its matches). Kept from key to key, so a keystroke
    // allocates nothing once the first has been typed.
    mutable std::vector<TFound> m_Found;
    mutable std::vector<Slot> m_FoundSlots;
    // Which slots show for m_Needle (kShown), which of them have a subitem
    // that shows (kShownBelow), and how many show.
    static constexpr char kShown = 1, kShownBelow = 2;
    mutable bool m_Marked = false;
    mutable std::vector<char> m_Shown;
    mutable std::size_t m_ShownCount = 0;
};

} // namespace tessaly
