/*
 * Keeps the plug-in's link and the parser's list in step: SetHtmlParser detaches from the old
 * parser before attaching to the new one, and destruction detaches.
 */
#include "HtmlParserPlugin.h"

#include "HtmlParser.h"

namespace tessaly::html {

THtmlParserPlugin::~THtmlParserPlugin() {
    SetHtmlParser(nullptr);
}

void THtmlParserPlugin::SetHtmlParser(THtmlParser* parser) {
    if (parser == m_Parser)
        return;
    if (m_Parser)
        m_Parser->Detach(this);
    m_Parser = parser;
    if (m_Parser)
        m_Parser->Attach(this);
}

} // namespace tessaly::html
