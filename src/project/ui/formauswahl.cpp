/*
 * Provides the project's form-selection dialog with its helper dialogs and widgets.
 * TCbFormularAuswahl shows the offered catalogue sets in a tree and the project's chosen forms in
 * a list. Forms move from tree to list by double click, by drag and drop through TSelTree and
 * TSelList, by the user-form dialog or by the search dialog TSuchenDLG; each change is recorded in
 * auswahl_ and mirrored in the hidden workTree_. Confirming runs auswahl_.Apply on a worker thread
 * while the project's prompter is swapped for a QueuedPrompter, whose collected messages are
 * replayed on the dialog's thread once workerFinished arrives. ChooseForms runs the dialog modally
 * and reports whether the selection changed.
 */
#include "project/ui/formauswahl.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/feldpos.h"
#include "platform/cp1252.h"
#include "project/projekt.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plavoro {

namespace {

// Item-data roles of the catalogue tree: the node's own data, then set and form number stored
// separately, so a double click or a drag can pass all three without decoding.
constexpr int kDataRole = Qt::UserRole;
constexpr int kSatzRole = Qt::UserRole + 1;
constexpr int kNummerRole = Qt::UserRole + 2;

const char* const kSelCaption = "A C H T U N G !";

// The button never becomes default through focus, so Return only triggers the button a dialog
// marks default explicitly.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- QueuedPrompter ----

Answer QueuedPrompter::Ask(const Message& m) {
    // Ask can be called from the worker thread while Take runs on the dialog's thread, so both
    // hold the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(m);
    // Nobody is asked while messages are queued: messages with only an Ok button count as
    // acknowledged, and every other question is answered No.
    return m.buttons == Buttons::Ok ? Answer::Ok : Answer::No;
}

std::vector<Message> QueuedPrompter::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands over the queued messages in order and leaves the queue empty, so a second Take returns
    // nothing.
    return std::exchange(messages_, {});
}

// ---- TSelTree / TSelList ----

TSelTree::TSelTree(QWidget* parent) : QTreeWidget(parent) {}

QStringList TSelTree::mimeTypes() const {
    return {QString::fromLatin1(kFormNodeMime)};
}

// Only the first dragged item is encoded, as Latin-1 text "data satz nummer"; e.g. a child with
// data 207 under set 2 gives "207 2 7". An empty drag yields null, so no drag starts.
QMimeData* TSelTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    if (items.isEmpty())
        return nullptr;
    const QTreeWidgetItem* it = items.first();
    auto* m = new QMimeData;
    m->setData(kFormNodeMime, QStringLiteral("%1 %2 %3")
                                  .arg(it->data(0, kDataRole).toInt())
                                  .arg(it->data(0, kSatzRole).toInt())
                                  .arg(it->data(0, kNummerRole).toInt())
                                  .toLatin1());
    return m;
}

TSelList::TSelList(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Drops on an item view arrive at its viewport, which must accept them as well as the widget
    // itself.
    viewport()->setAcceptDrops(true);
}

void TSelList::dragEnterEvent(QDragEnterEvent* e) {
    // Only the form-node format written by TSelTree is accepted, both on entering and while
    // moving.
    if (e->mimeData()->hasFormat(kFormNodeMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSelList::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasFormat(kFormNodeMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TSelList::dropEvent(QDropEvent* e) {
    QStringList parts =
        QString::fromLatin1(e->mimeData()->data(kFormNodeMime)).split(' ', Qt::SkipEmptyParts);
    // Anything but exactly three numbers is refused; negative values survive the split because
    // only spaces separate the parts.
    if (parts.size() != 3) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The callback gets data, set and number in the order mimeData wrote them; with no callback
    // set the drop is accepted but has no effect.
    if (dropped)
        dropped(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

// ---- TCbUserForm ----

TCbUserForm::TCbUserForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TCbUserForm"));
    setWindowTitle(QStringLiteral("Benutzerdefiniertes Formular"));
    seitenanz_ = new QSpinBox(this);
    seitenanz_->setObjectName(QStringLiteral("seitenanz"));
    // The page count stays within 1..kMaxUserFormPages and starts at 1.
    seitenanz_->setRange(1, kMaxUserFormPages);
    seitenanz_->setValue(1);
    cbquer_ = new QCheckBox(QStringLiteral("Querformat"), this);
    cbquer_->setObjectName(QStringLiteral("cbquer"));
    auto* ok = Button(QStringLiteral("OK"), "ok", this);
    ok->setDefault(true);
    auto* cancel = Button(QStringLiteral("Abbruch"), "cancel", this);
    auto* grid = new QGridLayout(this);
    auto* l = new QLabel(QStringLiteral("Seitenanzahl:"), this);
    l->setBuddy(seitenanz_);
    grid->addWidget(l, 0, 0);
    grid->addWidget(seitenanz_, 0, 1);
    grid->addWidget(cbquer_, 1, 0, 1, 2);
    grid->addWidget(ok, 2, 0);
    grid->addWidget(cancel, 2, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Read after exec returns Accepted; together with landscape it feeds auswahl_.AddUserForm.
int TCbUserForm::pages() const {
    return seitenanz_->value();
}

bool TCbUserForm::landscape() const {
    return cbquer_->isChecked();
}

// ---- TSuchenDLG ----

TSuchenDLG::TSuchenDLG(const Katalog& katalog, const SettingsStore* store, const QString& word,
                       QWidget* parent)
    : QDialog(parent), katalog_(katalog) {
    setObjectName(QStringLiteral("TSuchenDLG"));
    setWindowTitle(QStringLiteral("Formulare suchen"));
    such_ = new QLineEdit(word, this);
    such_->setObjectName(QStringLiteral("SuchString"));
    again_ = Button(QStringLiteral("Erneut Suchen"), "SuchBtn", this);
    ergList_ = new QTreeWidget(this);
    ergList_->setObjectName(QStringLiteral("ErgList"));
    ergList_->setRootIsDecorated(false);
    ergList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ergList_->setHeaderLabels({QStringLiteral("Formularname"), QStringLiteral("Formularsatz")});
    ergList_->setColumnWidth(0, 265);
    ergList_->setColumnWidth(1, 190);
    // Hidden three-column grid kept parallel to ergList_: row i holds set, index and title of hit
    // i, and selectedHits reads them back.
    berFrm_ = new QTableWidget(0, 3, this);
    berFrm_->setObjectName(QStringLiteral("BerFrm"));
    berFrm_->hide();
    okay_ = Button(QStringLiteral("&Übernehmen"), "OkayBtn", this);
    auto* cancel = Button(QStringLiteral("Abbruch"), "AbbruchBtn", this);
    auto* label = new QLabel(QStringLiteral("Suchen nach:"), this);
    label->setBuddy(such_);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(such_, 1);
    top->addWidget(again_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okay_);
    bottom->addWidget(cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(ergList_, 1);
    v->addLayout(bottom);
    resize(500, 360);

    connect(again_, &QPushButton::clicked, this, &TSuchenDLG::Search);
    connect(okay_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ergList_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    // Activation: the offered general sets, then search at once when there is a word.
    offered_ = OfferedSets(store);
    // OK stays disabled until a search finds hits; until then Return triggers the search button.
    okay_->setEnabled(false);
    again_->setDefault(true);
    // A word handed in from the selection dialog is searched at once; an empty one waits for the
    // user.
    if (!word.isEmpty())
        Search();
}

void TSuchenDLG::Search() {
    // Each search replaces hits_ and clears both the visible list and the hidden grid, so their
    // rows stay aligned with hits_.
    hits_ = SearchForms(katalog_, offered_, ToCp1252(such_->text()));
    ergList_->clear();
    berFrm_->setRowCount(0);
    for (const SearchHit& h : hits_) {
        auto* it = new QTreeWidgetItem(ergList_);
        it->setText(0, FromCp1252(h.title));
        it->setText(1, FromCp1252(h.setText));
        int r = berFrm_->rowCount();
        berFrm_->insertRow(r);
        berFrm_->setItem(r, 0, new QTableWidgetItem(QString::number(h.satz)));
        berFrm_->setItem(r, 1, new QTableWidgetItem(QString::number(h.index)));
        berFrm_->setItem(r, 2, new QTableWidgetItem(FromCp1252(h.title)));
    }
    // With hits OK becomes the default, so Return takes the selection; without hits Return
    // searches again.
    bool any = !hits_.empty();
    okay_->setEnabled(any);
    okay_->setDefault(any);
    again_->setDefault(!any);
}

// Returns the selected rows in list order, skipping rows beyond hits_; set and index come from the
// hidden grid row, not from the copied hit.
std::vector<SearchHit> TSuchenDLG::selectedHits() const {
    std::vector<SearchHit> out;
    for (int i = 0; i < ergList_->topLevelItemCount(); ++i)
        if (ergList_->topLevelItem(i)->isSelected() && i < static_cast<int>(hits_.size())) {
            // The hidden grid holds what the row stands for.
            SearchHit h = hits_[static_cast<size_t>(i)];
            h.satz = berFrm_->item(i, 0)->text().toInt();
            h.index = berFrm_->item(i, 1)->text().toInt();
            out.push_back(h);
        }
    return out;
}

// ---- TCbFormularAuswahl ----

TCbFormularAuswahl::TCbFormularAuswahl(Projekt& project, Prompter& prompter,
                                       const SettingsStore* store, QWidget* parent)
    : QDialog(parent), project_(project), prompter_(prompter), store_(store) {
    setObjectName(QStringLiteral("TCbFormularAuswahl"));
    auto* label1 = new QLabel(QStringLiteral("Auswählbare Formulare"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("Ausgewählte Formulare"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    selTree_ = new TSelTree(this);
    selTree_->setObjectName(QStringLiteral("SelTree"));
    selTree_->setHeaderHidden(true);
    selTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    selTree_->setDragEnabled(true);
    selTree_->setDragDropMode(QAbstractItemView::DragOnly);
    selList_ = new TSelList(this);
    selList_->setObjectName(QStringLiteral("SelList"));
    selList_->setHeaderHidden(true);
    selList_->setRootIsDecorated(false);
    selList_->setColumnCount(1);
    selList_->setColumnWidth(0, 320);
    // Drops onto the chosen list take the same path as double clicks in the tree.
    selList_->dropped = [this](int data, int satz, int nummer) { AddNodeData(data, satz, nummer); };
    // Hidden tree whose three top-level items, created in Activate, collect the titles of current,
    // removed and added forms; later code reaches them by index.
    workTree_ = new QTreeWidget(this);
    workTree_->setObjectName(QStringLiteral("WorkTree"));
    workTree_->hide();
    such_ = new QLineEdit(this);
    such_->setObjectName(QStringLiteral("such"));
    const QString hint =
        QStringLiteral("Geben Sie hier einen Suchbegriff für das gewünschte Formular ein ...");
    such_->setToolTip(hint);
    such_->setPlaceholderText(hint);
    // The filter lets Return in the search field start a search instead of pressing OK.
    such_->installEventFilter(this);
    auto* suchBtn = Button(QStringLiteral("suchen"), "SuchBtn", this);
    ok_ = Button(QStringLiteral("OK"), "ok", this);
    ok_->setDefault(true);
    del_ = Button(QStringLiteral("&Löschen"), "del", this);
    del_->setEnabled(false);
    cancel_ = Button(QStringLiteral("Abbruch"), "cancel", this);

    // Wait panel shown over the dialog while Confirm's worker runs; tick makes its bar bounce.
    panel2_ = new QFrame(this);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    panel2_->setFrameShape(QFrame::Panel);
    panel2_->setFrameShadow(QFrame::Raised);
    panel2_->setAutoFillBackground(true);
    auto* pl = new QVBoxLayout(panel2_);
    pl->addWidget(
        new QLabel(QStringLiteral("bitte warten - Formulare werden aufbereitet ...."), panel2_));
    bar_ = new QProgressBar(panel2_);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    pl->addWidget(bar_);
    panel2_->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label2, 0, 1);
    grid->addWidget(selTree_, 1, 0);
    grid->addWidget(selList_, 1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok_, del_, cancel_})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    auto* search = new QHBoxLayout;
    search->addWidget(such_, 1);
    search->addWidget(suchBtn);
    grid->addLayout(search, 2, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    resize(1017, 425);

    // Every 15 ms tick moves the bar by step_.
    timer1_.setInterval(15);
    connect(&timer1_, &QTimer::timeout, this, &TCbFormularAuswahl::tick);
    // Queued, so the slot runs on the dialog's thread even though the worker thread emits the
    // signal.
    connect(this, &TCbFormularAuswahl::workerFinished, this, &TCbFormularAuswahl::onWorkerFinished,
            Qt::QueuedConnection);
    connect(selTree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it) { AddNode(it); });
    connect(selList_, &QTreeWidget::itemSelectionChanged, this,
            [this] { del_->setEnabled(!selList_->selectedItems().isEmpty()); });
    connect(del_, &QPushButton::clicked, this, &TCbFormularAuswahl::RemoveSelected);
    connect(suchBtn, &QPushButton::clicked, this, &TCbFormularAuswahl::RunSearch);
    connect(ok_, &QPushButton::clicked, this, &TCbFormularAuswahl::Confirm);
    connect(cancel_, &QPushButton::clicked, this, &TCbFormularAuswahl::reject);
    // Fills tree and list once at construction; Activate also resets auswahl_ from the project.
    Activate();
}

// A worker still running is joined before the members go away, and the project gets its own
// prompter back instead of pointing at queued_.
TCbFormularAuswahl::~TCbFormularAuswahl() {
    if (worker_.joinable()) {
        worker_.join();
        project_.prompter = keptPrompter_;
    }
}

void TCbFormularAuswahl::Activate() {
    setWindowTitle(QStringLiteral("Formularauswahl - ") + FromCp1252(StateName(project_.land)));
    offered_ = OfferedSets(store_);
    selTree_->clear();
    // Set roots carry negative data and their set is -1 - data, e.g. data -3 gives set 2; the
    // user-form root gets kSetUser and number 0, other roots number -1, which AddNodeData rejects.
    for (const CatalogueNode& root : BuildCatalogueTree(project_.katalog, offered_)) {
        auto* r = new QTreeWidgetItem(selTree_, QStringList(FromCp1252(root.text)));
        r->setData(0, kDataRole, root.data);
        r->setData(0, kSatzRole, root.data == kUserFormNode ? kSetUser : -1 - root.data);
        r->setData(0, kNummerRole, root.data == kUserFormNode ? 0 : -1);
        for (const CatalogueNode& c : root.children) {
            auto* it = new QTreeWidgetItem(r, QStringList(FromCp1252(c.text)));
            it->setData(0, kDataRole, c.data);
            // Form numbers reach 499, so set and number are kept apart as well.
            it->setData(0, kSatzRole, -1 - root.data);
            // A child's number is its data less set times 100, e.g. data 207 under set 2 gives
            // number 7.
            it->setData(0, kNummerRole, c.data - (-1 - root.data) * 100);
        }
    }
    if (selTree_->topLevelItemCount() > 0)
        selTree_->topLevelItem(0)->setExpanded(true);

    // auswahl_ and selList_ are filled in the same order, so list row i stands for entry i;
    // RemoveSelected depends on this.
    auswahl_.Init(project_);
    selList_->clear();
    workTree_->clear();
    // Creation order fixes the indexes used later: 0 current, 1 removed, 2 added.
    auto* current =
        new QTreeWidgetItem(workTree_, QStringList(QStringLiteral("aktuelle Formulare")));
    new QTreeWidgetItem(workTree_, QStringList(QStringLiteral("zu löschende Formulare")));
    new QTreeWidgetItem(workTree_, QStringList(QStringLiteral("hinzugefügte Formulare")));
    for (int i = 0; i < static_cast<int>(auswahl_.entries().size()); ++i) {
        addListItem(FromCp1252(auswahl_.ListText(i)), i);
        new QTreeWidgetItem(current, QStringList(FromCp1252(auswahl_.Title(i))));
    }
    del_->setEnabled(false);
}

void TCbFormularAuswahl::addListItem(const QString& text, int) {
    auto* it = new QTreeWidgetItem(selList_, QStringList(text));
    selList_->scrollToItem(it);
}

void TCbFormularAuswahl::AddNode(QTreeWidgetItem* node) {
    if (!node)
        return;
    AddNodeData(node->data(0, kDataRole).toInt(), node->data(0, kSatzRole).toInt(),
                node->data(0, kNummerRole).toInt());
}

void TCbFormularAuswahl::AddNodeData(int data, int satz, int nummer) {
    // The selection must not change while the worker holds the project.
    if (working())
        return;
    // The user-form node asks for page count and orientation first; cancelling adds nothing.
    if (data == kUserFormNode) {
        TCbUserForm dlg(this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (!auswahl_.AddUserForm(dlg.pages(), dlg.landscape())) {
            prompter_.Tell(kSelCaption, selmsg::kTooManyForms, Icon::Warning);
            return;
        }
        // The new entry is the last one, so its index is size - 1.
        int i = static_cast<int>(auswahl_.entries().size()) - 1;
        addListItem(FromCp1252(kTitleUserForm), i);
        new QTreeWidgetItem(workTree_->topLevelItem(2), QStringList(FromCp1252(kTitleUserForm)));
        return;
    }
    // Roots of the sets carry negative data.
    if (data < 0 || satz < 0 || nummer <= 0)
        return;
    // Only form leaves reach this point, since set roots fail the check above through their number
    // -1.
    AddForm(satz, nummer);
}

bool TCbFormularAuswahl::AddForm(int satz, int nummer) {
    std::string title = PlainTitle(project_.katalog.FormTitle(satz, nummer));
    int32_t ident = -1;
    // A survey kind other than 0 needs an identifier before the form can be added.
    if (int kind = SurveyKind(project_.katalog.FormTitle(satz, nummer)); kind != 0) {
        // Without a reserveIdent hook the form is added with ident -1; with one, a result of -1
        // cancels the add without a message.
        if (const auto& reserve = SelectionHooks().reserveIdent) {
            ident = reserve(project_, kind);
            if (ident == -1)
                return false;
        }
    }
    // Add fails when the selection is full; the warning is shown and neither list nor hidden tree
    // changes.
    if (!auswahl_.Add(satz, nummer, ident)) {
        prompter_.Tell(kSelCaption, selmsg::kTooManyForms, Icon::Warning);
        return false;
    }
    int i = static_cast<int>(auswahl_.entries().size()) - 1;
    addListItem(FromCp1252(auswahl_.ListText(i)), i);
    // The plain title goes under the hidden tree's added node, index 2.
    new QTreeWidgetItem(workTree_->topLevelItem(2), QStringList(FromCp1252(title)));
    return true;
}

void TCbFormularAuswahl::RemoveSelected() {
    QTreeWidgetItem* cur = selList_->currentItem();
    // Only a current item that is also selected counts; otherwise -1 is passed and CheckRemove
    // answers NoSelection.
    int index = cur && cur->isSelected() ? selList_->indexOfTopLevelItem(cur) : -1;
    // Master-data forms cannot be removed; only the Ask result goes on to the question.
    switch (auswahl_.CheckRemove(index)) {
    case RemoveResult::NoSelection:
        prompter_.Tell(kSelCaption, selmsg::kNoSelection, Icon::Information);
        return;
    case RemoveResult::MasterData:
        prompter_.Tell(kSelCaption, selmsg::kNoDeleteStamm, Icon::Warning);
        return;
    case RemoveResult::Ask:
        break;
    }
    // The title is fetched before Remove, because removal shifts the later entries down.
    std::string title = auswahl_.Title(index);
    std::string text = selmsg::kDeleteQuestion;
    // The first "%s" of the question text is replaced by the form title.
    text.replace(text.find("%s"), 2, title);
    // No and Cancel both leave the selection unchanged.
    if (prompter_.Ask(Message{kSelCaption, text, Icon::Question, Buttons::YesNoCancel}) !=
        Answer::Yes)
        return;
    // Entry and list row go at the same index, keeping the two parallel.
    auswahl_.Remove(index);
    delete selList_->takeTopLevelItem(index);
    new QTreeWidgetItem(workTree_->topLevelItem(1), QStringList(FromCp1252(title)));
    del_->setEnabled(!selList_->selectedItems().isEmpty());
}

void TCbFormularAuswahl::RunSearch() {
    if (working())
        return;
    TSuchenDLG dlg(project_.katalog, store_, such_->text(), this);
    // The application title shows the search dialog's title while it runs and is restored
    // afterwards.
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return;
    // Hits carry 0-based indexes and form numbers are 1-based, so index 4 adds number 5; each hit
    // goes through AddForm, so a full selection warns once per remaining hit.
    for (const SearchHit& h : dlg.selectedHits())
        AddForm(h.satz, h.index + 1);
}

bool TCbFormularAuswahl::eventFilter(QObject* o, QEvent* e) {
    if (o == such_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Return in the search word searches instead of confirming.
            RunSearch();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TCbFormularAuswahl::Confirm() {
    if (working())
        return;
    // Every control is disabled so nothing can change the selection while the worker holds the
    // project.
    for (QWidget* w : {static_cast<QWidget*>(selTree_), static_cast<QWidget*>(selList_),
                       static_cast<QWidget*>(such_), static_cast<QWidget*>(ok_),
                       static_cast<QWidget*>(del_), static_cast<QWidget*>(cancel_)})
        w->setEnabled(false);
    // The 400 by 80 panel is centred on the dialog's current size.
    panel2_->setGeometry(width() / 2 - 200, height() / 2 - 40, 400, 80);
    panel2_->show();
    panel2_->raise();
    bar_->setValue(0);
    // The bar starts at 0 and climbs by 2 per tick.
    step_ = 2;
    timer1_.start();
    // Messages of the work are held back and shown on this thread afterwards.
    std::string folder =
        project_.formSetFolder.empty() ? App().formSetFolder : project_.formSetFolder;
    FormSpecSource source = ScanSource(folder, project_.land, &queued_);
    auto identAssigned = SelectionHooks().identAssigned;
    // The project's prompter is saved and replaced by queued_ before the thread starts;
    // onWorkerFinished or the destructor puts it back.
    keptPrompter_ = project_.prompter;
    project_.prompter = &queued_;
    // The dialog stays modal and its controls are disabled, so nothing else
    // touches the project until workerFinished has been handled here.
    worker_ = std::thread([this, source, identAssigned] {
        bool ok = auswahl_.Apply(project_, source, identAssigned);
        // The result reaches onWorkerFinished through the queued connection.
        emit workerFinished(ok);
    });
}

void TCbFormularAuswahl::tick() {
    // The value bounces between 0 and 100: from 98 with step 2 it reaches 100, the step turns to
    // -2 and the next ticks count down; at 0 it turns upward again.
    int v = bar_->value() + step_;
    if (v >= 100 || v <= 0) {
        step_ = -step_;
        v = std::clamp(v, 0, 100);
    }
    bar_->setValue(v);
}

void TCbFormularAuswahl::onWorkerFinished(bool) {
    // A second finish signal, or one arriving after the thread was already joined, finds nothing
    // to join and is ignored.
    if (!worker_.joinable())
        return;
    worker_.join();
    project_.prompter = keptPrompter_;
    timer1_.stop();
    panel2_->hide();
    // Queued messages are replayed in order through the real prompter; their answers are ignored
    // because the work is done.
    for (const Message& m : queued_.Take())
        prompter_.Ask(m);
    // The dialog is accepted whether Apply succeeded or not.
    accept();
}

// The Abbruch button and the Escape key both end here, so both are blocked while the worker runs.
void TCbFormularAuswahl::reject() {
    // The project is being changed; leaving now would leave it half done.
    if (working())
        return;
    QDialog::reject();
}

// Runs the selection modally under its own application title; true only when the dialog was
// accepted and auswahl reports a change.
bool ChooseForms(QWidget* parent, Projekt& project, Prompter& prompter) {
    // The settings store may be null; it is passed on as it is.
    TCbFormularAuswahl dlg(project, prompter, ProcessSettingsOrNull(), parent);
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    return r == QDialog::Accepted && dlg.auswahl().changed();
}

} // namespace plavoro
