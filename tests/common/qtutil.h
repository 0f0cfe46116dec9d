#pragma once
// Helpers for widget tests: answering the program's message boxes the way a
// user would, through the active modal widget.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace plavoro::test {

struct SeenBox {
    QString caption;
    QString text;
};

// Watches for modal message boxes and answers each with the button chosen by
// `choose` (called with the box); records every box it answered. Lives until
// destroyed.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<QMessageBox::StandardButton(QMessageBox*)> choose)
        : choose_(std::move(choose)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // Answers every box with the same button (Yes where offered, else OK).
    static std::unique_ptr<BoxAnswerer> Always(QMessageBox::StandardButton b) {
        return std::make_unique<BoxAnswerer>([b](QMessageBox* box) {
            if (box->button(b))
                return b;
            return box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        });
    }
    const QList<SeenBox>& seen() const { return seen_; }

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen_.push_back({box->windowTitle(), box->text()});
        QMessageBox::StandardButton b = choose_(box);
        if (QAbstractButton* btn = box->button(b))
            btn->click();
        else
            box->reject();
    }

    std::function<QMessageBox::StandardButton(QMessageBox*)> choose_;
    QTimer timer_;
    QList<SeenBox> seen_;
};

} // namespace plavoro::test
