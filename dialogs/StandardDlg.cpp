/*
 * A dialog frame: ClientArea stacked above a fixed-height row with OK and Cancel. OK calls
 * whatever FOKHandler holds, while Cancel and Esc both trigger CancelAction. Each registered edit
 * shares one TExitEdit entry with its focus proxy. The line edit's signals set or clear the
 * entry's Edited flag. The entry's handler runs when the widget loses focus to another control, or
 * through CommitActiveEdit. showEvent fixes the dialog at the size it opens with.
 */
#include "dialogs/StandardDlg.h"

#include "globals/CVGlobal.h"

#include <QAction>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TStandardDialog::TStandardDialog(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle("Standard Dialog");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);

    ClientArea = new QWidget(this);
    // Stretch 1 gives all the extra height to ClientArea, while the button row stays 32 pixels
    // high.
    layout->addWidget(ClientArea, 1);

    ButtonPanel = new QFrame(this);
    ButtonPanel->setFrameShape(QFrame::NoFrame);
    ButtonPanel->setFixedHeight(32);
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 7, 0, 0);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    OKButton = new QPushButton("&OK", ButtonPanel);
    OKButton->setFixedSize(75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", ButtonPanel);
    CancelButton->setFixedSize(75, 25);
    // An auto-default button becomes the default while it has focus; turning this off keeps Enter
    // on OK.
    CancelButton->setAutoDefault(false);
    buttons->addWidget(OKButton, 0, Qt::AlignTop);
    buttons->addWidget(CancelButton, 0, Qt::AlignTop);
    layout->addWidget(ButtonPanel);

    CancelAction = new QAction("&Cancel", this);
    CancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(CancelAction);
    connect(CancelAction, &QAction::triggered, this, [this] { GuardEvent(this, [this] { CancelActionExecute(); }); });
    // The Cancel button, Esc and reject all end in CancelActionExecute.
    connect(CancelButton, &QPushButton::clicked, CancelAction, &QAction::trigger);
    FOKHandler = [this] { OKButtonClick(); };
    // FOKHandler is read at click time, so SetOKHandler can replace it later without reconnecting.
    connect(OKButton, &QPushButton::clicked, this, [this] { GuardEvent(this, [this] { FOKHandler(); }); });

    // The client size plus the 6-pixel margins on each side.
    resize(242 + 12, 158 + 12);
}

void TStandardDialog::OKButtonClick() { done(mrOk); }

void TStandardDialog::CancelActionExecute() { done(mrCancel); }

void TStandardDialog::SetExitHandler(QLineEdit* Edit, std::function<void()> Handler)
{
    auto entry = std::make_shared<TExitEdit>();
    entry->Handler = std::move(Handler);
    // Text the program sets is not the user's: only textEdited reports the user's, and a later text
    // the program sets in its place ends the edit.
    connect(Edit, &QLineEdit::textEdited, this, [entry](const QString& Text) {
        entry->UserText = Text;
        entry->Edited = true;
    });
    connect(Edit, &QLineEdit::textChanged, this, [entry](const QString& Text) {
        if (Text != entry->UserText)
            entry->Edited = false;
    });
    FExitHandlers[Edit] = entry;
    Edit->installEventFilter(this);
    // A spin box passes its focus to itself: leaving it is leaving the edit.
    if (QWidget* proxy = Edit->focusProxy()) {
        FExitHandlers[proxy] = entry;
        proxy->installEventFilter(this);
    }
}

void TStandardDialog::RunExitHandler(QObject* FocusWidget, bool Guarded)
{
    auto it = FExitHandlers.find(FocusWidget);
    if (it == FExitHandlers.end() || !it->second->Handler || !it->second->Edited)
        return;
    // The local copy keeps the entry alive while its handler runs. Edited is cleared first, so a
    // handler that sets text or moves focus does not run it a second time.
    const std::shared_ptr<TExitEdit> entry = it->second;
    entry->Edited = false;
    if (Guarded)
        GuardEvent(this, entry->Handler);
    else
        entry->Handler();
}

void TStandardDialog::SetFieldOrder(std::initializer_list<QWidget*> Fields)
{
    QWidget* previous = nullptr;
    for (QWidget* field : Fields) {
        if (previous)
            setTabOrder(previous, field);
        previous = field;
    }
    if (previous)
        setTabOrder(previous, OKButton);
    // OK always precedes Cancel, even when Fields is empty.
    setTabOrder(OKButton, CancelButton);
}

// The focused widget may be a spin box standing as the edit's proxy; both are keys in
// FExitHandlers.
void TStandardDialog::CommitActiveEdit() { RunExitHandler(focusWidget(), false); }

bool TStandardDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // Leaving an edit for another control runs its exit handler; the window merely losing activation
    // (a message box over it) does not.
    if (Event->type() == QEvent::FocusOut) {
        auto reason = static_cast<QFocusEvent*>(Event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            RunExitHandler(Watched, true);
    }
    return QDialog::eventFilter(Watched, Event);
}

QSize TStandardDialog::ShownSize() const { return size().expandedTo(minimumSizeHint()); }

void TStandardDialog::showEvent(QShowEvent* Event)
{
    // The dialog is fixed at this size, grown where the controls' minimum size hint asks for more.
    setFixedSize(ShownSize());
    QDialog::showEvent(Event);
}
