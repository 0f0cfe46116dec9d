#pragma once
// The law-link table "<state>.LID": places on form pages that open a topic of
// the state's building-regulation help.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

struct LawLink {
    std::string text; // 19 characters
    int context = 0;
    int form = 0;
    int page = 0;
    int x = 0, y = 0;
    int refWidth = 0;
};

class LawLinkTable {
public:
    // Replaces the table by the file "<databaseFolder>HILFE/<state>.LID"
    // (any case); a missing file leaves it empty.
    void LoadForState(const std::string& databaseFolder, std::string_view stateCode);
    void Parse(std::string_view bytes);
    void Clear() { links_.clear(); }
    const std::vector<LawLink>& links() const { return links_; }

    // The help context of the first link of (form, page) whose active area
    // (10 pixels left and right, 6 above and below the converted point) holds
    // the pixel point; `pixelWidth` is the page window's pixel width.
    std::optional<int> LinkAt(int form, int page, int px, int py, int pixelWidth) const;

private:
    void ParseUnguarded(std::string_view bytes);
    std::vector<LawLink> links_;
};

// The one table of the process, replaced whenever a project's state is set.
LawLinkTable& LawLinks();

// The state's help file "<databaseFolder>HILFE/<state>.HLP", or empty when missing.
std::string LawHelpFile(const std::string& databaseFolder, std::string_view stateCode);

} // namespace plavoro
