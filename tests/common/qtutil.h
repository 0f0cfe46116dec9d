#pragma once
// Helpers for widget tests: answering the program's message boxes the way a
// user would, through the active modal widget.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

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

// Runs `act` once on the next active modal widget of type T, polled from the
// event loop; with `objectName`, only on a widget of that name.
template <typename T>
void WhenModal(std::function<void(T*)> act, const QString& objectName = QString()) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, objectName] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || (!objectName.isEmpty() && w->objectName() != objectName))
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}
template <typename T> void WhenModal(const QString& objectName, std::function<void(T*)> act) {
    WhenModal<T>(std::move(act), objectName);
}

// The item of `t` (at any depth) whose Qt::UserRole data is `data`.
inline QTreeWidgetItem* FindData(QTreeWidget* t, int data) {
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        stack << t->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* it = stack.takeFirst();
        if (it->data(0, Qt::UserRole).toInt() == data)
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            stack << it->child(i);
    }
    return nullptr;
}

} // namespace plavoro::test
