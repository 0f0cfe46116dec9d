/*
 * Builds the sunken grey heading panel, puts its label in a vertical layout and hands the label
 * back through the out-parameter, which must point somewhere.
 */
#include "appcore/ui/band.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace plavoro {

QFrame* Band(const QString& text, QLabel** label, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // Without auto-fill the Window colour set below would not be painted.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    panel->setPalette(pal);
    auto* l = new QLabel(text, panel);
    auto* lay = new QVBoxLayout(panel);
    lay->addWidget(l);
    *label = l;
    return panel;
}

} // namespace plavoro
