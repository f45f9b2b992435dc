// Taking what the user typed: a field is taken when it loses the focus, on Enter, and
// before any command, row or tab the user chooses; refused text stays in the field,
// marked, with its reason beside it, and holds back commands until it is mended or
// Escape brings the old value back. What each kind takes is its ControlType's take().
#include "WindowEngine.h"

#include "ui/controls/ControlType.h"
#include "core/Dialogs.h"
#include "core/Picture.h"
#include "WindowWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

namespace
{
const QString kRejectedStyle = QStringLiteral("border: 2px solid #d00000;");
} // namespace

bool WindowEngine::refusedFieldWaits()
{
    if (rejectedIds.empty())
        return false;
    Dialogs::service().sound(Sound::Exclamation);
    for (int rid : rejectedIds)
        if (Control *r = byIdent(rid); r && r->widget && r->widget->isVisible()) {
            r->widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    return true;
}

void WindowEngine::settleFocusedField()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !frame || focus->window() != frame)
        return;
    Control *c = controlOf(focus);
    if (c && c->type->holdsTypedText())
        commitField(*c, false);
}

bool WindowEngine::commitField(Control &c, bool enter)
{
    return c.type->take(*this, c, enter);
}

void WindowEngine::refuse(Control &c, const QString &text, const QString &reason, int code)
{
    const int id = c.id;
    c.rejected = true;
    c.rejectedText = text;
    rejectedIds.insert(id);
    QWidget *w = c.widget;
    if (w) {
        w->setStyleSheet(kRejectedStyle);
        w->setToolTip(reason);
        showReason(c, reason);
    }
    Dialogs::service().sound(Sound::Exclamation);
    keepFocus(id);
    fire(Event::Rejected, c.decl.number, 0, code);
}

// The reason stands just below the field (above it when the window ends there), in the
// same parent, and stays until the text is mended or Escape brings the old value back.
void WindowEngine::showReason(Control &c, const QString &text)
{
    QWidget *field = c.widget;
    QWidget *parent = field->parentWidget();
    if (!parent)
        return;
    if (!reason || reason->parentWidget() != parent) {
        delete reason.data();
        reason = new QLabel(parent);
        reason->setObjectName(QStringLiteral("refusalReason"));
        reason->setTextFormat(Qt::PlainText);
        reason->setStyleSheet(QStringLiteral(
            "color: #a00000; background: #fff4f4; border: 1px solid #d00000; padding: 1px 4px;"));
        reason->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    reason->setFont(font);
    reason->setText(text + QStringLiteral(" (Esc restores the value)"));
    reason->adjustSize();
    const QRect g = field->geometry();
    int x = qMin(g.x(), qMax(0, parent->width() - reason->width()));
    int y = g.bottom() + 2;
    if (y + reason->height() > parent->height())
        y = qMax(0, g.y() - reason->height() - 2);
    reason->move(x, y);
    reason->raise();
    reason->show();
    reasonFor = c.id;
}

void WindowEngine::clearRejected(Control &c)
{
    if (!c.rejected)
        return;
    c.rejected = false;
    c.rejectedText.clear();
    rejectedIds.erase(c.id);
    if (c.widget) {
        c.widget->setStyleSheet(QString());
        c.widget->setToolTip(c.decl.tipText);
    }
    if (reason && reasonFor == c.id) {
        reason->hide();
        reasonFor = 0;
    }
}

void WindowEngine::keepFocus(int id)
{
    // Queued: the focus is still moving when a field is left.
    QTimer::singleShot(0, this, [this, id] {
        Control *c = byIdent(id);
        if (!c || !c->rejected || !c->widget || !c->widget->isVisible() || !c->widget->isEnabled())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() != frame)
            return; // the user went to another window: do not pull the focus back
        if (focus == c->widget)
            return;
        refocusing = true;
        c->widget->setFocus(Qt::OtherFocusReason);
        refocusing = false;
    });
}

void WindowEngine::tieField(WindowWidgets::FieldHooks &hooks, int id)
{
    hooks.onFocusIn = [this, id](Qt::FocusReason r) { fieldFocusIn(id, r); };
    hooks.onFocusOut = [this, id](Qt::FocusReason r) { fieldFocusOut(id, r); };
    hooks.onEnter = [this, id] {
        Control *ctl = byIdent(id);
        return !ctl || commitField(*ctl, true);
    };
}

void WindowEngine::fieldFocusIn(int id, Qt::FocusReason reason)
{
    Control *c = byIdent(id);
    if (!c)
        return;
    c->type->focusGained(*c);
    if (refocusing || inSelect || suppress > 0 || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::PopupFocusReason)
        return;
    fire(Event::Selected, c->decl.number);
}

void WindowEngine::fieldFocusOut(int id, Qt::FocusReason reason)
{
    Control *c = byIdent(id);
    if (!c || suppress > 0 || reason == Qt::PopupFocusReason ||
        reason == Qt::ActiveWindowFocusReason)
        return;
    commitField(*c, false);
}

void WindowEngine::tellLimit(QWidget *field, int limit)
{
    Dialogs::service().sound(Sound::Default);
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                       QStringLiteral("At most %1 characters").arg(limit), field);
}

void WindowEngine::limitInput(int id, QLineEdit *edit, const Picture &pic)
{
    const int limit = pic.isValid() ? pic.inputWidth() : 0;
    if (limit <= 0)
        return;
    if (pic.isText()) {
        // Text keeps what fits of what is typed or pasted, as the description does.
        edit->setMaxLength(limit);
    } else {
        // A date, time or number cut short could read as another value: text that does
        // not fit is refused whole.
        edit->setValidator(new WindowWidgets::LengthValidator(limit, edit));
    }
    connect(edit, &QLineEdit::inputRejected, this, [this, id, limit] {
        Control *ctl = byIdent(id);
        if (ctl && ctl->widget && suppress == 0)
            tellLimit(ctl->widget, limit);
    });
}
