#pragma once
// A local path held as its folder's shared copy and the part after it (a
// file's name; nothing for the folder itself). The items of one folder then
// keep their folder's path once between them, and a short name needs no heap
// block of its own: on a large site that is most of a path's cost per item.
#include "SharedText.h"

#include <string>
#include <string_view>

namespace tessaly {

class TPathText {
  public:
    TPathText() = default;
    // The whole path, kept as it is.
    TPathText& operator=(std::string path) {
        m_Folder = TSharedText();
        m_Rest = std::move(path);
        return *this;
    }
    // folder + name, sharing folder's copy.
    void Assign(const TSharedText& folder, std::string_view name) {
        m_Folder = folder;
        // A fresh string: assigned in place, a short name would keep the
        // heap block a whole path held before.
        std::string(name).swap(m_Rest);
    }

    std::string Str() const { return m_Folder.Str() + m_Rest; }
    bool empty() const { return m_Rest.empty() && m_Folder.Str().empty(); }
    void clear() { *this = std::string(); }

  private:
    TSharedText m_Folder;
    std::string m_Rest;
};

} // namespace tessaly
