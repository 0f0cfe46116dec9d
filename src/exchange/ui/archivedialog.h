#pragma once
// "Projekt archivieren": the dialog TCbArchive that asks, offers the house
// file, blinks its wait text while a worker thread writes the archive PDF,
// saves and moves the project file, and ends on the user-interface thread.
#include "exchange/gfx/archive.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace plavoro {

class Projekt;
class Prompter;

class TCbArchive : public QDialog {
    Q_OBJECT
public:
    TCbArchive(Projekt& p, ArchiveJob job, Prompter& prompter, QWidget* parent = nullptr);
    ~TCbArchive() override;
    // Whether the last archiving worked (the dialog then ends with OK).
    const ArchiveResult& archiveResult() const { return result_; }
    bool working() const { return working_; }
    int ticks() const { return ticks_; }

protected:
    void reject() override;

private:
    void DoJa();
    void Tick();
    void Finished();
    void ShowQuestion(bool on);

    Projekt& p_;
    ArchiveJob job_;
    Prompter& prompter_;
    ArchiveResult result_;
    bool working_ = false;
    int ticks_ = 0;
    QLabel* question_;
    QCheckBox* houseFile_;
    QLabel* preparing_;
    QLabel* wait_;
    QLabel* convert_;
    QPushButton* ja_;
    QPushButton* nein_;
    QPushButton* ok_;
    QTimer timer_;
    struct Work;
    std::shared_ptr<Work> work_;
};

// The main window's command: archives the open project with TCbArchive.
// True when it was archived (the caller then closes it and refreshes).
bool ArchiveOpenProject(QWidget* parent, Projekt& p, Prompter& prompter);

// The archive job of the installation: archive and program folder, the
// rendering settings in use.
ArchiveJob CurrentArchiveJob();

} // namespace plavoro
