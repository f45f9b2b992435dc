#include "DetailWindows.h"

#include "platform/Dialogs.h"
#include "storage/Trovel.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>

namespace {
DescriptionWindow *runningDescription = nullptr;

const QColor navy(0, 0, 128);

WindowSpec descriptionSpec()
{
    WindowSpec spec;
    spec.title = QStringLiteral("Trovella Review Page");
    spec.at = QRect(-1, -1, 230, 147);
    spec.systemMenu = true;
    return spec;
}
} // namespace

DescriptionWindow::DescriptionWindow(const QString &displayKey)
    : Window(descriptionSpec()), displayKey_(displayKey)
{
    using C = Ctl;
    FontSpec boldNavy;
    boldNavy.bold = true;
    boldNavy.color = navy;
    FontSpec bold;
    bold.bold = true;
    declare({
        ControlDecl(C::ACT_SORTKEY, QStringLiteral("?ACT:SORTKEY"), ControlKind::Text, {10, 5, -1, -1})
            .picture(QStringLiteral("s80")).font(boldNavy).bind(displayKey_),
        ControlDecl(0, QString(), ControlKind::Panel, {5, 20, 220, 105}),
        ControlDecl(C::TL_DESCRIPTION, QStringLiteral("?TL:DESCRIPTION"), ControlKind::TextBox,
                    {10, 25, 210, 95})
            .font(bold).limit(DESCRIPTIONLENGTH).bind(TL.DESCRIPTION),
        ControlDecl(C::OK, QStringLiteral("?OK"), ControlKind::Button, {100, 129, -1, -1})
            .text(QStringLiteral("OK")),
    });
    setBackgroundImage(logoImageName());

    // Typing or pasting past the limit is refused where it would overflow, with a beep
    // and a tip that says why, so nothing is cut off unseen when the entry is saved.
    QWidget *box = widget(C::TL_DESCRIPTION);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        connect(plain, &QPlainTextEdit::textChanged, this, &DescriptionWindow::keepWithinLimit);
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        connect(rich, &QTextEdit::textChanged, this, &DescriptionWindow::keepWithinLimit);
    runningDescription = this;
}

DescriptionWindow::~DescriptionWindow()
{
    if (runningDescription == this)
        runningDescription = nullptr;
}

DescriptionWindow *DescriptionWindow::running() { return runningDescription; }

void DescriptionWindow::keepWithinLimit()
{
    if (trimming_)
        return;
    QWidget *box = widget(Ctl::TL_DESCRIPTION);
    auto *plain = qobject_cast<QPlainTextEdit *>(box);
    auto *rich = qobject_cast<QTextEdit *>(box);
    if (!plain && !rich)
        return;
    QTextDocument *document = plain ? plain->document() : rich->document();
    // characterCount() counts the closing paragraph separator too.
    const int excess = document->characterCount() - 1 - DESCRIPTIONLENGTH;
    if (excess <= 0)
        return;
    trimming_ = true;
    QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
    const int end = cursor.position();
    // The characters just typed or pasted end at the cursor: drop the overflow of them.
    const int start = end >= excess ? end - excess : 0;
    cursor.setPosition(start);
    cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (plain)
        plain->setTextCursor(cursor);
    else
        rich->setTextCursor(cursor);
    trimming_ = false;
    TL.DESCRIPTION = document->toPlainText();
    Dialogs::service().sound(Sound::Default);
    QToolTip::showText(box->mapToGlobal(box->rect().center()),
                       QStringLiteral("The description holds at most %1 characters.")
                           .arg(DESCRIPTIONLENGTH),
                       box);
}

void DescriptionWindow::dispatch(Event event, int control)
{
    if (event == Event::Accepted && control == Ctl::OK)
        postClose();
}

void DESCRIPTIONWINDOW(const QString &displayKey)
{
    DescriptionWindow window(displayKey);
    window.run();
}
