#pragma once
// The drag side of filing forms into the house file: the project tree puts
// the dragged node into the drag data in a form the house-file tree reads.
#include <QString>

class QMimeData;
class QTreeWidget;
class QWidget;

namespace plavoro {

// The drag data format of a tree node of the main window.
inline constexpr const char* kFormNodeMime = "application/x-plavoro-formnode";

// A token that tells the drag data of this window from any other's.
QString HouseDragToken(const void* window);

// A tree whose drags carry the dragged node as kFormNodeMime.
QTreeWidget* NewFormNodeTree(QWidget* parent, const QString& token);

// The node a drag carries; false when the data is not from a tree of the
// window with `token`.
struct DraggedNode {
    QString tree;      // object name of the source tree
    int data = 0;      // node data
    bool first = true; // the tree's first node
    int children = 0;  // number of child nodes
};
bool ReadDraggedNode(const QMimeData* mime, const QString& token, DraggedNode& out);
QMimeData* MakeDraggedNode(const QString& token, const DraggedNode& node);

} // namespace plavoro
