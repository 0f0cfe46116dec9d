#pragma once
// The print preview: a frame over the whole screen that shows one page of
// the open form on a sheet, the margins around it and the page drawn between
// them as it goes onto paper; with a button bar to close, turn pages and
// print.
#include "print/margins.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace plavoro {

class Projekt;
class Prompter;
class SettingsStore;
class TPrevWindow;

// The page view between the margins of the sheet.
class TAnzeigeSeite : public QWidget {
    Q_OBJECT
public:
    explicit TAnzeigeSeite(TPrevWindow& frame);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TPrevWindow& frame_;
};

// The button bar at the frame's left edge.
class TPrevToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPrevToolWindow(TPrevWindow& frame);
    QToolButton* closeButton;
    QToolButton* nextButton;
    QToolButton* prevButton;
    QToolButton* printButton;
};

class TPrevWindow : public QWidget {
    Q_OBJECT
public:
    // Commands of the frame.
    enum Command { kClose = 305, kPrint = 331, kPrevPage = 334, kNextPage = 335 };

    TPrevWindow(Projekt& p, int formPos, int page, const SettingsStore& store, Prompter& prompter,
                QWidget* parent = nullptr);

    void command(int id);
    int page() const { return page_; }
    int pageCount() const;
    bool landscape() const { return landscape_; }
    const PreviewGeometry& geometryOfSheet() const { return geo_; }
    TAnzeigeSeite* pageView() const { return view_; }
    TPrevToolWindow* toolBar() const { return bar_; }
    Projekt& project() const { return p_; }
    int formPosition() const { return pos_; }
    // Lays out the sheet and the page view for the current page.
    void layoutSheet();

    // Called when the preview closes (the form page window's command 18875).
    std::function<void()> onClose;

    // The caption: "Orv-Plavoro - <project> - <form title> - Seite <n>".
    static QString Caption(const Projekt* p, int formPos, int page);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    Projekt& p_;
    int pos_;
    int page_;
    const SettingsStore& store_;
    Prompter& prompter_;
    bool landscape_ = false;
    PreviewGeometry geo_;
    TAnzeigeSeite* view_;
    TPrevToolWindow* bar_;
    bool closing_ = false;
};

// Opens the preview of the form at `formPos`, page `page`, not modal; the
// caller keeps the returned window (and destroys an older one first).
TPrevWindow* OpenPreview(Projekt& p, int formPos, int page, const SettingsStore& store,
                         Prompter& prompter);

} // namespace plavoro
