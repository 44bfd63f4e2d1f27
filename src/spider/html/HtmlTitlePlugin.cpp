/*
 * Keeps the first title of each document: once one arrives, WantsContent turns false, so the
 * parser stops collecting titles until DocumentStart clears it.
 */
#include "HtmlTitlePlugin.h"

namespace tessaly::html {

bool THtmlTitlePlugin::WantsContent(THtmlContentKind kind) const {
    return m_Waiting && kind == THtmlContentKind::Title;
}

void THtmlTitlePlugin::DocumentStart() {
    m_Title.clear();
    m_Waiting = true;
}

void THtmlTitlePlugin::Content(THtmlContentKind kind, const std::u16string& text) {
    if (!m_Waiting || kind != THtmlContentKind::Title)
        return;
    m_Title = text;
    m_Waiting = false;
    if (OnTitle)
        OnTitle(*this);
}

} // namespace tessaly::html
