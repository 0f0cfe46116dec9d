#pragma once
// The start picture shown while the program comes up: borderless, on top,
// centred, with a thin progress bar; it closes itself when the bar is full or
// at a click, and never blocks the main window.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QProgressBar;

namespace plavoro {

class TCbSplashScreen : public QWidget {
    Q_OBJECT
public:
    // `fast`: PLUPDATE / AUTOUPDATE is off, the bar advances by 2 per tick.
    TCbSplashScreen(const QString& picturePath, bool fast, QWidget* parent = nullptr);
    int step() const { return step_; }
    QProgressBar* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void tick();

    QPixmap picture_;
    QProgressBar* bar_;
    QTimer timer_;
    int step_;
};

} // namespace plavoro
