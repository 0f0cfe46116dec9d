#pragma once
// The sunken grey band that heads the program's small dialogs.
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace plavoro {

// A panel with `text` in a label; `*label` receives the label.
QFrame* Band(const QString& text, QLabel** label, QWidget* parent);

} // namespace plavoro
