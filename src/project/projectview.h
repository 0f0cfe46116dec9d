#pragma once
// What the main window shows of the open project: the nodes of the form tree,
// the rows of the form list, the recent-files list, and the checks of the
// in-place edits. Kept apart from the widgets so it is testable headless.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Projekt;

// Node data: -1 root, -2 group node, position * 100 + page for form and page nodes.
inline constexpr int kNodeRoot = -1;
inline constexpr int kNodeGroup = -2;

struct TreeNode {
    std::string caption; // CP1252
    int image = 0;
    int data = 0;
    std::vector<TreeNode> children;
};

struct ListRow {
    std::array<std::string, 7> columns; // Formular, !, Bemerkung, erstellt, von, geändert, von
    int image = 0;
    int data = 0;
};

// Fills a catalogue title used as a format with one text argument: the first
// "%s" takes the argument, "%%" gives "%"; any other "%" stays as it is.
std::string FormatTitle(std::string_view title, std::string_view argument);

// Caption of a form in the tree and the list.
std::string FormCaption(const Projekt& p, int position);

// The project tree: root (file path), "Stammdaten für <state>" with its pages,
// then the group nodes with their forms and pages.
TreeNode BuildProjectTree(const Projekt& p);
std::vector<ListRow> BuildProjectList(const Projekt& p);

// Puts `path` first in the list of recent projects (compared without regard
// to case); entries above an existing one move down by one.
void PushRecentFile(std::array<std::string, 5>& recent, const std::string& path);

// Checks a new form remark; returns the message to show when it is refused.
std::string CheckFormRemark(std::string_view text);

inline constexpr int kFormRemarkInputMax = 40;

extern const char* const kMsgRemarkIdent;
extern const char* const kMsgSaveChanged;
extern const char* const kMsgReadOnlyArchive; // a read-only project is not archived
extern const char* const kMsgSaveFailed;

} // namespace plavoro
