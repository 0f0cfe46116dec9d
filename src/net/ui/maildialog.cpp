/*
 * Builds the mail dialog and its address book and drives one send from the OK button to the
 * result. okClicked runs on the user-interface thread: it checks the sender, the recipient and the
 * header fields, adds a new recipient to the address book, gets a password when a user is set,
 * switches to the progress page and tests whether the server can be reached. A reachable server
 * leads to startSend. Otherwise, when dial-up is configured, the Ja/nein row offers startDial.
 * Both hand their work to runOnWorker, whose thread sits in worker_. Reports and messages from the
 * worker come back queued, and the thread's finished signal calls finish. reject and the worker
 * share cancel_ and closeWhenDone_.
 */
#include "net/ui/maildialog.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "net/dialup.h"
#include "net/mailmessage.h"
#include "net/mailpassword.h"
#include "net/smtp.h"
#include "net/updatecheck.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace plavoro {

// Shown by OpenMailDialog when either the sender address or the mail server setting is empty; the
// dialog is then not built.
const char* const kMsgMailNotConfigured =
    "Absenderadresse bzw. Mailserver sind nicht konfiguriert.\n\nBitte stellen Sie diese in den "
    "Einstellungen - Internetservice ein!";
// Shown by okClicked when the INTERNET_EMAIL setting is empty. That check reads the store, not the
// read-only field.
const char* const kMsgMailNoSender = "E-Mail kann nicht gesendet werden:\nAbsender mu\xDF in den "
                                     "Einstellungen/Internetservice eingetragen werden!";
// Shown when the recipient field is blank after trimming.
const char* const kMsgMailNoRecipient = "Bitte Empf\xE4nger angeben";

namespace {

// For the UTF-8 literals of this file; texts from settings and the address book are CP1252 and go
// through FromCp1252 instead.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Sets the object name from a Latin-1 name and returns the same widget, so creating, naming and
// storing fit one expression.
template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Collects the messages of a worker; the dialog shows them afterwards on
// the user-interface thread.
class CollectingPrompter : public Prompter {
public:
    // Records the message under the lock and answers at once. An Ok-only message gets Ok and every
    // other kind gets No, so a question asked on the worker never waits for the user.
    Answer Ask(const Message& m) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(m);
        return m.buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }
    // Hands over the collected messages in their order under the same lock.
    std::vector<Message> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(messages_);
    }

private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

// A label that reports clicks ("Empfänger:" opens the address book).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    // The base class handles the release first; with no callback set, the click does nothing more.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (clicked)
            clicked();
    }
};

} // namespace

// ---- Address book ----

TcbMailAdr::TcbMailAdr(const std::string& bookFile, QWidget* parent)
    : QDialog(parent), file_(bookFile) {
    // Layout: the entry field and the add button on row 0, the sorted list across rows 1 to 4
    // beside the four buttons. The hidden rueckgabe_ only mirrors the chosen address in accept.
    setObjectName(QStringLiteral("TcbMailAdr"));
    setWindowTitle(U("E-Mail Adressen"));
    auto* l = new QGridLayout(this);
    neuadr_ = Named(new QLineEdit(this), "neuadr");
    l->addWidget(neuadr_, 0, 0);
    auto* add = Named(new QPushButton(U("hin&zufügen"), this), "hinzufuegen");
    l->addWidget(add, 0, 1);
    list_ = Named(new QListWidget(this), "AdrListe");
    // With sorting on, addItem puts new addresses in order, so accept saves the book in sorted
    // order.
    list_->setSortingEnabled(true);
    l->addWidget(list_, 1, 0, 4, 1);
    loeschen_ = Named(new QPushButton(U("&löschen"), this), "loeschen");
    bearbeiten_ = Named(new QPushButton(U("bea&rbeiten"), this), "bearbeiten");
    auto* ok = Named(new QPushButton(U("&ok"), this), "ok");
    auto* cancel = Named(new QPushButton(U("a&bbrechen"), this), "abbrechen");
    l->addWidget(loeschen_, 1, 1);
    l->addWidget(bearbeiten_, 2, 1);
    l->addWidget(ok, 3, 1);
    l->addWidget(cancel, 4, 1);
    rueckgabe_ = Named(new QLineEdit(this), "rueckgabe");
    rueckgabe_->hide();
    // Delete and edit stay disabled until an item is clicked.
    loeschen_->setEnabled(false);
    bearbeiten_->setEnabled(false);
    for (const std::string& a : LoadAddressBook(file_))
        list_->addItem(FromCp1252(a));
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(loeschen_, &QPushButton::clicked, this, [this] { remove(); });
    connect(bearbeiten_, &QPushButton::clicked, this, [this] { edit(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(list_, &QListWidget::itemClicked, this, [this] {
        loeschen_->setEnabled(true);
        bearbeiten_->setEnabled(true);
    });
    // A double click makes that item current and selected, then saves and returns it like "&ok".
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(420, 260);
}

void TcbMailAdr::add() {
    const QString t = neuadr_->text().trimmed();
    if (t.isEmpty() || !list_->findItems(t, Qt::MatchExactly).isEmpty())
        return;
    list_->addItem(t);
    neuadr_->clear();
}

// Deleting the item removes it from the list; with no current item the delete does nothing. The
// buttons then follow whether any item is still current.
void TcbMailAdr::remove() {
    delete list_->currentItem();
    loeschen_->setEnabled(list_->currentItem() != nullptr);
    bearbeiten_->setEnabled(list_->currentItem() != nullptr);
}

// Moves the address into the entry field and removes it from the list. It comes back only through
// add, so "&ok" before that saves the book without it.
void TcbMailAdr::edit() {
    QListWidgetItem* it = list_->currentItem();
    if (!it)
        return;
    neuadr_->setText(it->text());
    delete it;
    neuadr_->setFocus();
}

// Writes the whole list back on every accept, including a double click. The address is returned
// only when the current item is also selected; a current but unselected item gives an empty
// choice.
void TcbMailAdr::accept() {
    std::vector<std::string> all;
    for (int i = 0; i < list_->count(); ++i)
        all.push_back(ToCp1252(list_->item(i)->text()));
    SaveAddressBook(file_, all);
    QListWidgetItem* it = list_->currentItem();
    chosen_ = it && it->isSelected() ? ToCp1252(it->text()) : std::string();
    rueckgabe_->setText(FromCp1252(chosen_));
    QDialog::accept();
}

// Nothing is saved, so additions and deletions of this session are dropped; the empty choice
// leaves the recipient field as typed.
void TcbMailAdr::reject() {
    chosen_.clear();
    QDialog::reject();
}

// ---- Mail dialog ----

TcbMail::TcbMail(int kind, const std::string& projectName, const std::string& attachment,
                 const std::string& programFolder, const SettingsStore& store, Prompter& prompter,
                 QWidget* parent)
    : QDialog(parent), kind_(kind), attachment_(attachment), programFolder_(programFolder),
      store_(store), prompter_(prompter) {
    setObjectName(QStringLiteral("TcbMail"));
    const QString n = FromCp1252(projectName);
    QString caption, subject, text;
    // The kind picks caption, subject and body text. kMailPlain leaves subject and body empty and
    // shows the hint. Any other number warns and goes on with empty texts, without the hint.
    switch (kind) {
    case kMailProject:
        caption = U("Senden des Projektes \"") + n + U("\" via E-Mail an ...");
        subject = U("Orv-Plavoro-Projekt \"") + n + U("\"");
        text = U("In der Anlage erhalten Sie das Orv-Plavoro-Projekt \"") + n + U("\"");
        break;
    case kMailPdf:
        caption = U("Senden des Projektes \"") + n + U("\" als PDF-Datei via E-Mail an ...");
        subject = U("Orv-Plavoro-Projekt \"") + n + U("\" im PDF-Format");
        text =
            U("In der Anlage erhalten Sie das Orv-Plavoro-Projekt \"") + n + U("\" im PDF-Format");
        break;
    case kMailPlain:
        caption = U("E-Mail senden");
        break;
    default:
        prompter_.Tell(
            kCaptionAttention,
            "Interner Fehler\nEs wurde kein Format definiert - Funktionsaufruf ist falsch",
            Icon::Warning);
        caption = U("E-Mail versenden");
        break;
    }
    setWindowTitle(caption);

    auto* outer = new QVBoxLayout(this);
    pages_ = Named(new QStackedWidget(this), "pages");
    outer->addWidget(pages_, 1);

    // Page 0 is the form and page 1 the progress panel; okClicked switches by these indexes, so
    // the order of addWidget matters.
    auto* edit = new QWidget(pages_);
    auto* g = new QGridLayout(edit);
    g->addWidget(new QLabel(U("Absender:"), edit), 0, 0);
    absender_ = Named(new QLineEdit(edit), "absender");
    absender_->setReadOnly(true);
    absender_->setText(FromCp1252(store_.Get(Key::INTERNET_EMAIL)));
    g->addWidget(absender_, 0, 1);
    auto* label2 = Named(new ClickLabel(U("<u>Empfänger:</u>"), edit), "Label2");
    label2->setCursor(Qt::PointingHandCursor);
    label2->setToolTip(U("Adressbuch öffnen"));
    label2->clicked = [this] { openAddressBook(); };
    g->addWidget(label2, 1, 0);
    empfaenger_ = Named(new QComboBox(edit), "empfaenger");
    // Editable with NoInsert: a typed address does not become a list item here; okClicked writes
    // it to the address book instead.
    empfaenger_->setEditable(true);
    empfaenger_->setInsertPolicy(QComboBox::NoInsert);
    g->addWidget(empfaenger_, 1, 1);
    g->addWidget(new QLabel(U("Betreff:"), edit), 2, 0);
    betreff_ = Named(new QLineEdit(edit), "betreff");
    betreff_->setText(subject);
    g->addWidget(betreff_, 2, 1);
    hint_ = Named(new QLabel(edit), "hinweis");
    if (kind == kMailPlain)
        hint_->setText(U("Sie können hier eine kurze Nachricht eintragen ..."));
    g->addWidget(hint_, 3, 0, 1, 2);
    text_edit_ = Named(new QPlainTextEdit(edit), "text");
    text_edit_->setPlainText(text);
    g->addWidget(text_edit_, 4, 0, 1, 2);
    // The attachment row exists only when a path was given.
    if (!attachment_.empty()) {
        const QString name = FromCp1252(AttachmentName(attachment_));
        auto* row = new QHBoxLayout();
        auto* pic = Named(new QLabel(edit), "anhangbild");
        pic->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(24, 24));
        pic->setToolTip(U("Anhang: \"") + name + U("\""));
        auto* nameLabel = Named(new QLabel(name, edit), "anhang");
        row->addWidget(pic);
        row->addWidget(nameLabel, 1);
        g->addLayout(row, 5, 0, 1, 2);
    }
    pages_->addWidget(edit);

    auto* progress = new QWidget(pages_);
    auto* pl = new QVBoxLayout(progress);
    messg_ = Named(new QListWidget(progress), "messg");
    pl->addWidget(messg_, 1);
    vort_ = Named(new QProgressBar(progress), "vort");
    vort_->setRange(0, 100);
    vort_->setTextVisible(false);
    pl->addWidget(vort_);
    label5_ = Named(
        new QLabel(U("Soll nun versucht werden, eine DFÜ-Verbindung herzustellen?"), progress),
        "Label5");
    pl->addWidget(label5_);
    auto* yn = new QHBoxLayout();
    ja_ = Named(new QPushButton(U("&Ja"), progress), "ja");
    nein_ = Named(new QPushButton(U("&nein"), progress), "nein");
    yn->addStretch();
    yn->addWidget(ja_);
    yn->addWidget(nein_);
    pl->addLayout(yn);
    // The dial-up question stays hidden until okClicked finds the server unreachable with dial-up
    // configured.
    label5_->hide();
    ja_->hide();
    nein_->hide();
    pages_->addWidget(progress);

    auto* buttons = new QHBoxLayout();
    ok_ = Named(new QPushButton(U("&OK"), this), "ok");
    abbruch_ = Named(new QPushButton(U("&Abbruch"), this), "abbruch");
    ok_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(abbruch_);
    outer->addLayout(buttons);

    // Each 10 ms tick moves the gauge, one full rise and fall every 200 ticks.
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    connect(ok_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(abbruch_, &QPushButton::clicked, this, [this] { reject(); });
    connect(nein_, &QPushButton::clicked, this, [this] { reject(); });
    connect(ja_, &QPushButton::clicked, this, [this] { startDial(); });
    connect(empfaenger_, &QComboBox::editTextChanged, this,
            [this](const QString& t) { ok_->setEnabled(!t.trimmed().isEmpty()); });

    // The default test checks the host and port against the settings; both members are public and
    // can be replaced before OK is pressed.
    reachable = [this](std::string& error, const std::string& host, const std::string& port) {
        return HostReachable(error, host, port, store_);
    };
    // May be nullptr; startDial then reports a failed connection without dialling.
    dialUp = SystemDialUpService();
    reloadRecipients(std::string());
    empfaenger_->setEditText(QString());
    // OK starts disabled and is enabled by the editTextChanged connection once non-blank text is
    // typed.
    ok_->setEnabled(false);
    empfaenger_->setFocus();
    resize(520, 420);
    if (QScreen* sc = QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - rect().center());
}

// The worker uses this object's members, so the destructor waits for it before anything is
// destroyed. Resetting dial_ ends a connection still held.
TcbMail::~TcbMail() {
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    // A connection dialled for this mail does not outlive the dialog.
    dial_.reset();
}

int TcbMail::gauge() const {
    return vort_->value();
}

// Rebuilds the list from the file. With `select`, findText gives -1 for an address not in the
// list, and then no entry is current. Without `select`, the text typed before the refill is put
// back.
void TcbMail::reloadRecipients(const std::string& select) {
    const QString keep = empfaenger_->currentText();
    empfaenger_->clear();
    for (const std::string& a : LoadAddressBook(AddressBookPath(programFolder_)))
        empfaenger_->addItem(FromCp1252(a));
    if (!select.empty())
        empfaenger_->setCurrentIndex(empfaenger_->findText(FromCp1252(select)));
    else
        empfaenger_->setEditText(keep);
}

// Modal; an empty choice (cancelled, or no item selected) keeps the typed recipient.
void TcbMail::openAddressBook() {
    TcbMailAdr book(AddressBookPath(programFolder_), this);
    book.exec();
    reloadRecipients(book.chosen());
}

// m = counter % 200, mirrored above 100. For example, counter 150 gives m 150 and a gauge of 50,
// counter 100 gives 100, counter 199 gives 1 and counter 200 gives 0.
int MailGauge(int counter) {
    const int m = counter % 200;
    return m <= 100 ? m : 200 - m;
}

void TcbMail::tick() {
    // 20000 is a multiple of 200, so the wrap keeps the wave smooth: 19999 shows 1 and the next
    // tick shows 0.
    counter_ = (counter_ + 1) % 20000;
    vort_->setValue(MailGauge(counter_));
}

void TcbMail::report(const QString& line) {
    messg_->addItem(line);
    messg_->scrollToBottom();
}

// Checks come in this order: the sender from settings, a non-blank recipient, the plausibility
// check (which shows its own text), then the header-safe test of recipient, subject and sender.
// Each failure returns while the form is still shown. The message body is not header-checked.
void TcbMail::okClicked() {
    sender_ = store_.Get(Key::INTERNET_EMAIL);
    recipient_ = ToCp1252(empfaenger_->currentText().trimmed());
    if (sender_.empty()) {
        prompter_.Tell(kCaptionAttention, kMsgMailNoSender, Icon::Warning);
        return;
    }
    if (recipient_.empty()) {
        prompter_.Tell(kCaptionAttention, kMsgMailNoRecipient, Icon::Warning);
        return;
    }
    if (!IsPlausibleMailAddress(recipient_, prompter_))
        return;
    subject_ = ToCp1252(betreff_->text());
    text_ = ToCp1252(text_edit_->toPlainText());
    server_ = store_.Get(Key::INTERNET_MAILSERVER);
    if (!HeaderSafe(recipient_) || !HeaderSafe(subject_) || !HeaderSafe(sender_)) {
        prompter_.Tell(kCaptionError, kMsgMailHeaderBreak, Icon::Error);
        return;
    }
    // A new recipient goes into the address book.
    const std::string book = AddressBookPath(programFolder_);
    std::vector<std::string> all = LoadAddressBook(book);
    // The exact-match std::find adds an address only when the file lacks it, then selects it in
    // the refreshed list.
    if (std::find(all.begin(), all.end(), recipient_) == all.end()) {
        all.push_back(recipient_);
        SaveAddressBook(book, all);
        reloadRecipients(recipient_);
    }
    user_ = store_.Get(Key::INTERNET_MAILUSER);
    password_.clear();
    // A password is needed only with a configured user. An empty result from MailPassword stops
    // here, before the progress page is shown.
    if (!user_.empty()) {
        auto pw = MailPassword(user_, server_, prompter_);
        if (!pw)
            return;
        password_ = *pw;
    }

    // processEvents lets the progress page and first report paint before the reachability test
    // blocks this thread.
    pages_->setCurrentIndex(1);
    ok_->setEnabled(false);
    report(U("initialisiere Verbindung zum Mailserver ..."));
    timer_.start();
    QApplication::processEvents();
    const auto addr = SplitServer(server_);
    std::string error;
    // A server string that SplitServer cannot parse counts as unreachable.
    const bool up = addr && reachable(error, addr->host, std::to_string(addr->port));
    if (up) {
        report(U("Die Nachricht wird versendet ..."));
        startSend();
        return;
    }
    // Dial-up is offered only when the flag is set and an entry name exists. The gauge stops while
    // the Ja/nein answer is awaited.
    if (store_.GetFlag(Key::INTERNET_USEDFUE) && !store_.Get(Key::INTERNET_DFUE).empty()) {
        timer_.stop();
        report(U("Die Nachricht konnte nicht gesendet werden, da der Mailserver nicht erreicht "
                 "werden konnte!"));
        label5_->show();
        ja_->show();
        nein_->show();
        return;
    }
    report(U("Eine Verbindung zum Mailserver konnte nicht aufgebaut werden\r\nEine "
             "DFÜ-Verbindung wurde nicht eingestellt!\r\nIhr E-Mail konnte nicht gesendet werden"));
    finish();
}

// The finished signal arrives on the dialog's thread. wait() makes sure the thread has fully
// returned before it is deleted. After a cancel, reject runs again and, with worker_ now null,
// closes the dialog.
void TcbMail::runOnWorker(std::function<void()> fn) {
    worker_ = QThread::create(std::move(fn));
    connect(worker_, &QThread::finished, this, [this] {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
        finish();
        if (closeWhenDone_)
            reject();
    });
    worker_->start();
}

// Runs on the worker with values okClicked stored before the thread started. SendMail's messages
// are collected instead of shown, then replayed in order on the user-interface thread. A cancelled
// send returns before anything is replayed or reported.
bool TcbMail::sendNow() {
    SmtpRequest rq;
    rq.server = server_;
    rq.sender = sender_;
    rq.recipient = recipient_;
    rq.subject = subject_;
    rq.text = text_;
    rq.attachmentPath = attachment_;
    rq.user = user_;
    rq.password = password_;
    rq.extraCa = LoadCaFile(DeploymentValue(programFolder_, "MAILCAFILE"));
    rq.cancel = &cancel_;
    CollectingPrompter collected;
    const SmtpResult r = SendMail(rq, collected);
    if (r.cancelled)
        return false;
    std::vector<Message> messages = collected.Take();
    // Copies so the queued call uses the values of this send. The call is bound to `this` and is
    // dropped by Qt if the dialog is gone.
    const std::string user = user_, server = server_;
    QMetaObject::invokeMethod(
        this,
        [this, messages, r, user, server] {
            for (const Message& m : messages)
                prompter_.Ask(m);
            // A refused user name or password makes ForgetMailPassword run for this user and
            // server.
            if (r.authRejected)
                ForgetMailPassword(user, server);
            if (r.ok)
                report(U("Mail wurde erfolgreich versendet!"));
        },
        Qt::QueuedConnection);
    return r.ok;
}

// Whether this dial made the connection (connected and not reused) is read before the reset. The
// disconnect report appears only in that case.
void TcbMail::hangUpNow() {
    if (!dial_)
        return;
    const bool made = dial_->connected() && !dial_->reused();
    dial_.reset();
    if (made)
        QMetaObject::invokeMethod(
            this, [this] { report(U(" DFÜ-Verbindung wurde getrennt!")); }, Qt::QueuedConnection);
}

void TcbMail::startSend() {
    runOnWorker([this] {
        sendNow();
        hangUpNow();
    });
}

// Clears the earlier reports, hides the question and restarts the gauge. The entry name and
// service are read here, on the user-interface thread, before the worker starts.
void TcbMail::startDial() {
    messg_->clear();
    label5_->hide();
    ja_->hide();
    nein_->hide();
    timer_.start();
    const std::string entry = store_.Get(Key::INTERNET_DFUE);
    NmcliService* service = dialUp;
    runOnWorker([this, entry, service] {
        auto post = [this](const QString& line) {
            QMetaObject::invokeMethod(
                this, [this, line] { report(line); }, Qt::QueuedConnection);
        };
        post(U(" Verbindungsaufbau ..."));
        bool ok = false;
        if (service) {
            // Created on the worker; reject and the destructor touch dial_ only when no worker is
            // running.
            dial_ = std::make_unique<DialUpConnection>(*service, entry);
            dial_->Dial();
            ok = dial_->connected();
        }
        post(U(" Verbindungsaufbau über ") + FromCp1252(entry) +
             (ok ? U(" war erfolgreich!") : U(" fehlgeschlagen!")));
        // A failed dial or a cancel during dialling drops the connection and sends nothing.
        if (!ok || cancel_) {
            dial_.reset();
            return;
        }
        const auto addr = SplitServer(server_);
        std::string error;
        // Reachability is tested again over the new connection, this time on the worker.
        if (addr && reachable(error, addr->host, std::to_string(addr->port))) {
            post(U("Die Nachricht wird versendet ..."));
            sendNow();
            hangUpNow();
            return;
        }
        hangUpNow();
        post(U("Die Nachricht konnte nicht gesendet werden,"));
        post(U("da der Mailserver nicht erreicht werden konnte!"));
    });
}

// The dialog stays open to show the reports; only "&Beenden" (reject) closes it.
void TcbMail::finish() {
    timer_.stop();
    ok_->hide();
    abbruch_->setText(U("&Beenden"));
}

// The first press during a send sets cancel_ and disables the button, and later presses do
// nothing. The nein button also ends here.
void TcbMail::reject() {
    // A running send is asked to stop; the dialog closes once it has, so no
    // worker outlives the values it sends.
    if (worker_) {
        if (!cancel_) {
            cancel_ = true;
            closeWhenDone_ = true;
            abbruch_->setEnabled(false);
            report(U("Der Versand wird abgebrochen ..."));
        }
        return;
    }
    dial_.reset();
    QDialog::reject();
}

// The settings are checked before the dialog is built. The dialog lives on this stack frame, and
// its destructor waits for any worker.
void OpenMailDialog(int kind, const std::string& projectName, const std::string& attachment,
                    const std::string& programFolder, const SettingsStore& store,
                    Prompter& prompter, QWidget* parent) {
    if (store.Get(Key::INTERNET_EMAIL).empty() || store.Get(Key::INTERNET_MAILSERVER).empty()) {
        prompter.Tell(kCaptionAttention, kMsgMailNotConfigured, Icon::Warning);
        return;
    }
    TcbMail dlg(kind, projectName, attachment, programFolder, store, prompter, parent);
    dlg.exec();
}

} // namespace plavoro
