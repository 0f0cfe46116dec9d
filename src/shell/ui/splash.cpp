/*
 * Splash window that shows a picture read from a file and fills a progress bar. A 30 ms timer adds
 * step_ to the bar each tick and closes the window at 100; a click closes it at once. Since it
 * deletes itself on close, callers must not keep its pointer.
 */
#include "shell/ui/splash.h"

#include "platform/fsname.h"
#include "platform/gfx/fsimage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace plavoro {

TCbSplashScreen::TCbSplashScreen(const QString& picturePath, bool fast, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(QPixmap::fromImage(ReadImageFile(PathFromQt(picturePath)))), step_(fast ? 2 : 1) {
    setObjectName(QStringLiteral("TCbSplashScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(541, 401);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setGeometry(8, 401 - 14, 260, 6);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = s->availableGeometry();
        move(r.center() - QPoint(541 / 2, 401 / 2));
    }
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, &TCbSplashScreen::tick);
    timer_.start();
}

void TCbSplashScreen::tick() {
    // With step 1 the bar fills in 100 ticks, about 3 seconds; with step 2 in 50 ticks, about 1.5
    // seconds.
    bar_->setValue(std::min(100, bar_->value() + step_));
    if (bar_->value() >= 100) {
        timer_.stop();
        close();
    }
}

void TCbSplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull())
        p.drawPixmap(rect(), picture_);
    else
        p.fillRect(rect(), Qt::white);
}

void TCbSplashScreen::mousePressEvent(QMouseEvent*) {
    timer_.stop();
    close();
}

} // namespace plavoro
