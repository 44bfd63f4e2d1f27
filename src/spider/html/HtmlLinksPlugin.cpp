/*
 * Picks out the link attribute of each enabled tag kind and, while a page is parsed, hands every
 * link found to the OnLink handler and collects it in the caller's list. WantsTag makes the parser
 * deliver only tags with an enabled link attribute, so StartTag sees no others. The list is kept
 * free of duplicates through a set.
 */
#include "HtmlLinksPlugin.h"

#include "HtmlParserError.h"
#include "UnicodeText.h"

namespace tessaly::html {

// Unknown when the tag has no link attribute or its flag is off; for example IMG with Link_IMG_src
// false gives Unknown, so WantsTag refuses IMG.
THtmlAttrId THtmlLinksPlugin::LinkAttribute(THtmlTagId id) const {
    using T = THtmlTagId;
    using A = THtmlAttrId;
    switch (id) {
    case T::BASE:
        return BASE_href ? A::href : A::Unknown;
    case T::A:
        return Link_A_href ? A::href : A::Unknown;
    case T::APPLET:
        return Link_APPLET_code ? A::code : A::Unknown;
    case T::AREA:
        return Link_AREA_href ? A::href : A::Unknown;
    case T::BGSOUND:
        return Link_BGSOUND_src ? A::src : A::Unknown;
    case T::BODY:
        return Link_BODY_background ? A::background : A::Unknown;
    case T::FRAME:
        return Link_FRAME_src ? A::src : A::Unknown;
    case T::IFRAME:
        return Link_IFRAME_src ? A::src : A::Unknown;
    case T::IMG:
        return Link_IMG_src ? A::src : A::Unknown;
    case T::INPUT:
        return Link_INPUT_src ? A::src : A::Unknown;
    case T::LINK:
        return Link_LINK_href ? A::href : A::Unknown;
    case T::OBJECT:
        return Link_OBJECT_data ? A::data : A::Unknown;
    case T::SCRIPT:
        return Link_SCRIPT_src ? A::src : A::Unknown;
    case T::TABLE:
        return Link_TABLE_background ? A::background : A::Unknown;
    case T::TD:
        return Link_TD_background ? A::background : A::Unknown;
    case T::TH:
        return Link_TH_background ? A::background : A::Unknown;
    default:
        return A::Unknown;
    }
}

bool THtmlLinksPlugin::WantsTag(THtmlTagId id) const {
    return LinkAttribute(id) != THtmlAttrId::Unknown;
}

// The set is seeded with the entries already in the list so they are not added again; a null list
// turns collection off.
void THtmlLinksPlugin::SetLinkList(std::vector<std::u16string>* list) {
    m_LinkList = list;
    m_Listed.clear();
    if (m_LinkList)
        m_Listed.insert(m_LinkList->begin(), m_LinkList->end());
}

// Each document starts with an empty list and set, so deduplication never spans pages.
void THtmlLinksPlugin::DocumentStart() {
    m_Listed.clear();
    if (m_LinkList)
        m_LinkList->clear();
}

void THtmlLinksPlugin::StartTag(THtmlStartTag& tag) {
    THtmlAttrId attrId = LinkAttribute(tag.Id);
    if (attrId == THtmlAttrId::Unknown) {
        throw EHtmlParserError("Unrequested tag ('" + Utf16ToUtf8(tag.Name) +
                               "') encountered. This should not happen and might indicate a "
                               "bug in THtmlParser.");
    }
    THtmlAttribute* attr = tag.Find(attrId);
    if (!attr)
        return;
    // A BASE href only sets BaseUri; it is neither passed to OnLink nor listed.
    if (tag.Id == THtmlTagId::BASE) {
        BaseUri = attr->Value;
        return;
    }
    // The handler works on the tag's own value, so a change shows at once in
    // the tag it sees through CurrentTag().
    std::u16string& link = attr->Value;
    bool addToVector = true;
    bool show = true; // the parser shows every piece: it has no filters
    if (OnLink) {
        m_CurrentTag = &tag;
        // The guard clears m_CurrentTag when the block is left, even if OnLink throws, so
        // CurrentTag never outlives the tag.
        struct TClear {
            const THtmlStartTag*& Tag;
            ~TClear() { Tag = nullptr; }
        } clear{m_CurrentTag};
        OnLink(*this, link, addToVector, show);
    }
    // The handler may drop the link or rewrite it; the rewritten value is what is deduplicated. A
    // repeat is skipped, so each value is listed once, in first-seen order.
    if (m_LinkList && addToVector && m_Listed.insert(link).second)
        m_LinkList->push_back(link);
}

} // namespace tessaly::html
