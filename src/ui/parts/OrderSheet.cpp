/*
 * Shows a list of named, counted rows in a popover and lets the user reorder, rename and add to
 * it, while the owner carries the changes out through callbacks. setRows() brings the list in and
 * rebuild() matches it by name to the row widgets, so names must be distinct. Moves by key are
 * shown at once, whereas a drag calls move as it passes over rows and waits for setRows(); the
 * drop itself moves nothing. A rename stays open until it is accepted, cancelled or its row
 * disappears, and it shares one refusal line with the add field.
 */
#include "ui/parts/OrderSheet.h"
#include "ui/parts/OrderRow.h"
#include "ui/parts/Hairline.h"

#include "model/Text.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/RowScroll.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/PendingEdits.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QDateTime>
#include <QTimer>
#include <cmath>

namespace varno::parts {

// beginDrag() stores the row's name under this type and ownDrag() looks for the type alone; which
// row is moving is read from m_dragging, not from the data.
const QString OrderSheet::kMime = QStringLiteral("application/x-varno-order-row");

namespace {

using SheetStyle = OrderStyle;

text::RuledField *makeField(const QString &placeholder, QWidget *parent)
{
    text::RuledLook look;
    look.placeholder = placeholder;
    look.size = SheetStyle::nameSize;
    auto *f = new text::RuledField(look, parent);
    // One line box, rounded up; OrderRowView::placeEditor() reads this height back to centre the
    // field in its row.
    f->setFixedHeight(int(std::ceil(text::NoteEditor::lineBox(SheetStyle::nameSize))));
    return f;
}

// Said under the rows when a paste was longer than a name field takes.
QString pasteCutLine(qsizetype kept, qsizetype offered)
{
    // The first arg() fills %L1, so the offered length goes in before the kept one: 80 kept of 200
    // reads as 200, then 80. The L formats the digits by the default locale.
    return QStringLiteral("붙여 넣은 %L1자 중 앞의 %L2자만 담았어요").arg(offered).arg(kept);
}

// A line of the row menu without an icon: the menus' one line at the menu's width.
MenuLine::Look rowMenuLook()
{
    MenuLine::Look l;
    l.hintWidth = SheetStyle::menuWidth - 12;
    l.fit = MenuLine::Fit::Full;
    return l;
}

// The "만들기" button of the add field.
class MakeButton : public PlainButton
{
public:
    MakeButton(std::function<void()> action, std::function<bool()> enabled, QWidget *parent)
        : PlainButton(std::move(action), parent), m_enabled(std::move(enabled))
    {
        setLabelText(QStringLiteral("만들기"));
        setObjectName(QStringLiteral("orderMake"));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(11.5, QFont::DemiBold));
        return QSize(int(std::ceil(fm.horizontalAdvance(labelText()) + 20)), 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Asked afresh at each paint and not stored, so whoever changes the text has to call
        // update(); the add field's onText does.
        const bool on = m_enabled();
        p.fillPath(kit::Shapes::capsule(QRectF(rect())), on ? accentWash(0.14) : inkAt(0.05));
        p.setFont(Font::sans(11.5, QFont::DemiBold));
        p.setPen(on ? tintText() : T::dim3());
        p.drawText(rect(), Qt::AlignCenter, labelText());
    }

private:
    std::function<bool()> m_enabled;
};

// The add row: "+" and the label, ink under the pointer.
class AddRow : public PlainButton
{
public:
    AddRow(const QString &label, std::function<void()> action, QWidget *parent) : PlainButton(std::move(action), parent)
    {
        setLabelText(label);
        setObjectName(QStringLiteral("orderAdd"));
        setFixedHeight(SheetStyle::rowH);
    }
    QSize sizeHint() const override { return QSize(SheetStyle::width - 2 * SheetStyle::inset, SheetStyle::rowH); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered())
            p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), SheetStyle::rowRadius), inkAt(SheetStyle::hoverWash));
        const QColor c = hovered() ? T::ink() : T::sub();
        p.setPen(c);
        p.setFont(Font::sans(14));
        p.drawText(QRectF(SheetStyle::lead, 0, 8, height()), Qt::AlignCenter, QStringLiteral("+"));
        p.setFont(Font::sans(SheetStyle::nameSize));
        p.drawText(QRectF(SheetStyle::lead + 8 + SheetStyle::gap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   labelText());
    }
};

// A widget that paints itself with a function (the divider, the add field's box).
class Painted : public QWidget
{
public:
    Painted(std::function<void(QPainter &, const QRectF &)> paint, QWidget *parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_paint;
};

// A notification already shown, shown again for assistive technology.
void reannounce(QWidget *w)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent hidden(w, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(w, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace

OrderSheet::OrderSheet(Texts texts, QWidget *parent)
    : PopoverFrame(SheetStyle::radius, parent), m_texts(std::move(texts)), m_blur(new theme::EditingBlurWatcher(this))
{
    setObjectName(QStringLiteral("orderSheet"));
    setAcceptDrops(true);
    // Lets a click or setFocus() give the sheet itself the keyboard without making it a Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    QVBoxLayout *card = cardLayout();
    auto *body = new QWidget(this);
    body->setFixedWidth(SheetStyle::width);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(SheetStyle::inset, SheetStyle::inset, SheetStyle::inset, SheetStyle::inset);
    v->setSpacing(0);

    auto *head = new QWidget(body);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(9, 6, 9, 6);
    hl->setSpacing(8);
    auto *title = new OneLine(m_texts.title, Font::sans(12, QFont::DemiBold), T::ink(), head);
    auto *hint = new OneLine(m_texts.hint, Font::sans(11), T::dim3(), head);
    hl->addWidget(title, 0, Qt::AlignBottom);
    hl->addWidget(hint, 1, Qt::AlignBottom);
    v->addWidget(head);

    m_rowScroll = new RowScroll(QStringLiteral("orderRows"), [] { return 2 * SheetStyle::rowH; }, body);
    auto *page = new QWidget(m_rowScroll);
    page->setAutoFillBackground(false);
    m_rowBox = new QVBoxLayout(page);
    m_rowBox->setSpacing(0);
    m_rowBox->setContentsMargins(0, 0, 0, 0);
    m_rowScroll->setWidget(page);
    // The one stretch in this column: when sizeHint() caps the height, the rows give way and the
    // heading, refusal line and add area keep theirs.
    v->addWidget(m_rowScroll, 1);

    // A 0.5 hairline with 6 above and below, 4 in from the sides.
    auto *rule = new Painted([](QPainter &p, const QRectF &r) {
        fillHairline(p, QRectF(4, 6, r.width() - 8, 0.5), inkAt(0.08));
    }, body);
    rule->setFixedHeight(13);
    rule->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(rule);

    m_refusal = new OneLine(QString(), Font::sans(11.5), tintText(), body);
    m_refusal->setObjectName(QStringLiteral("orderRefusal"));
    m_refusal->setContentsMargins(SheetStyle::lead + 8 + SheetStyle::gap, 0, SheetStyle::trail, 4);
    m_refusal->hide();
    // Said as it comes up, as a toast is: the only word that the name was not taken.
    kit::setAccessible(m_refusal, kit::AccessibleControl{QAccessible::Notification, {}, {}, {}});
    v->addWidget(m_refusal);

    m_addArea = new QWidget(body);
    m_addArea->setObjectName(QStringLiteral("orderAddArea"));
    auto *al = new QVBoxLayout(m_addArea);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(0);
    v->addWidget(m_addArea);
    card->addWidget(body);
    buildAddArea();

    // startRename() and cancelRename() switch the watcher on and off; in between, leaving the
    // field takes the typed name as Return does.
    m_blur->commit = [this] {
        if (m_renaming)
            commitRename(*m_renaming);
    };
}

OrderSheet::~OrderSheet()
{
    // openMenu() makes the menu without the sheet as its parent, and its lines call back into the
    // sheet, so it is put away here.
    closeMenu();
}

text::RuledField *OrderSheet::renameField() const
{
    return m_renameField;
}

text::RuledField *OrderSheet::addField() const
{
    return m_addField;
}

QWidget *OrderSheet::rowWidget(const QString &name) const
{
    // The casts hold because rebuild() puts nothing but OrderRowView into this layout; null means
    // that no row has the name.
    for (int i = 0; i < m_rowBox->count(); ++i)
        if (auto *r = static_cast<OrderRowView *>(m_rowBox->itemAt(i)->widget()); r && r->name() == name)
            return r;
    return nullptr;
}

void OrderSheet::setRows(const QList<Row> &rows)
{
    // The list may be sent again freely: an equal one causes no layout and leaves an open rename
    // alone.
    if (rows == m_rows)
        return;
    m_rows = rows;
    rebuild();
}

// Rows are reused by name, so one that stays keeps its focus, hover and open editor wherever it
// lands. From A, B, C to C, A, D: C and A are put back, D is made, and B is deleted.
void OrderSheet::rebuild()
{
    QHash<QString, OrderRowView *> old;
    while (QLayoutItem *it = m_rowBox->takeAt(0)) {
        if (auto *r = static_cast<OrderRowView *>(it->widget()))
            old.insert(r->name(), r);
        // Frees the layout's item; the row widget lives on in old.
        delete it;
    }
    for (const Row &row : std::as_const(m_rows)) {
        OrderRowView *r = old.take(row.name);
        if (!r) {
            r = new OrderRowView(this, row.name, row.count);
            if (rename)
                kit::setToolTip(r, QStringLiteral("두 번 누르면 이름을 바꿉니다"));
        }
        r->setCount(row.count);
        m_rowBox->addWidget(r);
        r->show();
    }
    // take() has left just the rows that are no longer listed. deleteLater(), because the call may
    // have come from a handler of one of them, such as its rename.
    for (OrderRowView *gone : std::as_const(old))
        gone->deleteLater();
    if (m_renaming && !rowWidget(*m_renaming))
        cancelRename();
    m_rowScroll->widget()->adjustSize();
    m_rowScroll->updateGeometry();
    adjustSize();
    updateGeometry();
    // A row moved by the keyboard stays in view under its focus.
    if (auto *focused = qobject_cast<QWidget *>(QApplication::focusWidget());
        focused && focused->objectName() == QLatin1String("orderRow") && isAncestorOf(focused)) {
        // Lays the rows out now; without it the moved row would still have its old place and the
        // view would scroll there.
        m_rowBox->activate();
        m_rowScroll->ensureWidgetVisible(focused, 0, 0);
    }
}

QSize OrderSheet::sizeHint() const
{
    QSize s = PopoverFrame::sizeHint();
    // A room of 0 sets no limit. With a wish of 520 and a minimum of 200, room 400 gives 400 and
    // room 150 gives 200.
    if (room)
        s.setHeight(std::max(minimumSizeHint().height(), std::min(s.height(), room())));
    return s;
}

QSize OrderSheet::minimumSizeHint() const
{
    return PopoverFrame::minimumSizeHint();
}

void OrderSheet::refuse(const QString &why)
{
    // isHidden() and not isVisible(): the line counts as up by its own state, even while the sheet
    // is not on screen.
    const bool shown = !m_refusal->isHidden();
    // A screen reader hears a notification as it shows: one already up that is refused again,
    // for the same or another reason, leaves and comes back to be heard again.
    const bool again = shown && !why.isEmpty();
    // Typing comes through here with an empty reason; with the line already down it ends here,
    // with no new layout.
    if (why == m_refusal->text() && shown == !why.isEmpty()) {
        if (again)
            reannounce(m_refusal);
        return;
    }
    m_refusal->setText(why);
    m_refusal->setAccessibleName(why);
    m_refusal->setVisible(!why.isEmpty());
    if (again)
        reannounce(m_refusal);
    adjustSize();
    // The line takes its height from the rows' view: a refused rename keeps its editor in sight,
    // now and once the sheet has been placed again.
    if (!why.isEmpty() && m_renaming) {
        keepRenameInView();
        QTimer::singleShot(0, this, [this] { keepRenameInView(); });
    }
}

void OrderSheet::keepRenameInView()
{
    QWidget *row = m_renaming ? rowWidget(*m_renaming) : nullptr;
    if (!row)
        return;
    if (layout())
        layout()->activate();
    m_rowScroll->ensureWidgetVisible(row, 0, 0);
}

QString OrderSheet::refusal() const
{
    // Unlike the test in refuse(), this is empty while the sheet itself is hidden.
    return m_refusal->isVisible() ? m_refusal->text() : QString();
}

void OrderSheet::buildAddArea()
{
    auto *al = static_cast<QVBoxLayout *>(m_addArea->layout());
    // The closed field gives up the keyboard now, so the next Escape reaches the sheet.
    if (m_addField && m_addField->hasFocus())
        setFocus();
    while (QLayoutItem *it = al->takeAt(0)) {
        if (it->widget()) {
            // Hidden now and deleted later, since the click or Escape being handled can belong to
            // the very widget that is replaced.
            it->widget()->hide();
            it->widget()->deleteLater();
        }
        delete it;
    }
    if (!m_adding) {
        auto *row = new AddRow(m_texts.addLabel, [this] {
            // Emptied before the field is made, which takes its first text from m_addText; an
            // owner can call setAddText() and then setAdding(true) to open it filled.
            setAddText(QString());
            setAdding(true);
        }, m_addArea);
        al->addWidget(row);
        m_addField = nullptr;
    } else {
        auto *row = new Painted([](QPainter &p, const QRectF &r) { paintOrderEditBox(p, r); }, m_addArea);
        row->setObjectName(QStringLiteral("orderAddField"));
        row->setFixedHeight(SheetStyle::addH);
        auto *hl = new QHBoxLayout(row);
        hl->setContentsMargins(6, 0, 6, 0);
        hl->setSpacing(9);
        auto *plus = new OneLine(QStringLiteral("+"), Font::sans(14), T::accent(), row);
        plus->setFixedWidth(8);
        hl->addWidget(plus);
        m_addField = makeField(m_texts.placeholder, row);
        m_addField->setObjectName(QStringLiteral("orderAddEdit"));
        m_addField->setFieldText(m_addText);
        m_addField->onText = [this](const QString &t) {
            // m_addText is what the owner reads through addText() and what the button's test
            // trims, so it is set before the button repaints. A refusal was about the old text and
            // goes.
            m_addText = t;
            refuse(QString());
            if (QWidget *b = m_addArea->findChild<QWidget *>(QStringLiteral("orderMake")))
                b->update();
        };
        m_addField->onPasteCut = [this](qsizetype kept, qsizetype offered) { refuse(pasteCutLine(kept, offered)); };
        m_addField->onSubmit = [this] {
            if (commit)
                commit();
        };
        m_addField->onEscape = [this] {
            setAddText(QString());
            setAdding(false);
        };
        hl->addWidget(m_addField, 1);
        auto *make = new MakeButton([this] {
            if (commit)
                commit();
        }, [this] { return !Text::trimSpaces(m_addText).isEmpty(); }, row);
        hl->addWidget(make);
        al->addWidget(row);
        m_addField->requestFocus();
    }
    adjustSize();
}

void OrderSheet::setAdding(bool on)
{
    if (on == m_adding)
        return;
    m_adding = on;
    refuse(QString());
    buildAddArea();
}

QString OrderSheet::addText() const
{
    return m_addText;
}

void OrderSheet::setAddText(const QString &t)
{
    m_addText = t;
    if (m_addField)
        m_addField->setFieldText(t);
}

void OrderSheet::startRename(const QString &name)
{
    if (!rename)
        return;
    auto *row = static_cast<OrderRowView *>(rowWidget(name));
    if (!row)
        return;
    // One rename at a time: what was typed in an earlier one is dropped, not committed.
    if (m_renaming)
        cancelRename();
    setAdding(false);
    m_renaming = name;
    m_renameText = name;
    m_renameField = makeField(name, row);
    m_renameField->setObjectName(QStringLiteral("orderRenameEdit"));
    m_renameField->setFieldText(name);
    m_renameField->onText = [this](const QString &t) {
        m_renameText = t;
        refuse(QString());
    };
    m_renameField->onPasteCut = [this](qsizetype kept, qsizetype offered) { refuse(pasteCutLine(kept, offered)); };
    m_renameField->onSubmit = [this, name] { commitRename(name); };
    m_renameField->onEscape = [this] { cancelRename(); };
    // A quit with the rename still open takes the name typed, as leaving the field would; the
    // field's own flush, registered first, has finished its syllable by then.
    text::PendingEdits::watch(m_renameField, [this, name] { commitRename(name); });
    row->setEditor(m_renameField);
    m_rowScroll->ensureWidgetVisible(row, 0, 0);
    m_renameField->requestFocus();
    m_blur->setEditing(true);
}

void OrderSheet::commitRename(const QString &name)
{
    // A call for a rename since closed or replaced ends here, as from a field that is waiting to
    // be deleted.
    if (!m_renaming || *m_renaming != name)
        return;
    const QString to = Text::trimSpaces(m_renameText);
    // An empty or unchanged name is not sent to the owner and just closes the editor: "Work" typed
    // as "  Work " trims to the old name.
    if (!to.isEmpty() && to != name && rename && !rename(name, to)) {
        // Refused (a name in use, a reserved name): the typed name stays for the user to fix.
        if (m_renameField)
            m_renameField->requestFocus();
        return;
    }
    // If rename() has already led to setRows(), rebuild() may have closed the editor, and this
    // call finds nothing left to do.
    cancelRename();
}

void OrderSheet::cancelRename()
{
    // Off first: the focus moves below, which the watcher would otherwise take for leaving the
    // field and commit the name.
    m_blur->setEditing(false);
    if (m_renaming)
        refuse(QString());
    const std::optional<QString> was = m_renaming;
    // Reset before the widgets change, so a commit set off by the focus moving finds no open
    // rename; was keeps the name to find the row by.
    m_renaming.reset();
    m_renameText.clear();
    auto *row = was ? static_cast<OrderRowView *>(rowWidget(*was)) : nullptr;
    if (row)
        row->setEditor(nullptr);
    if (m_renameField) {
        // The keyboard goes back to the row it renamed, so the next key moves on from there.
        if (m_renameField->hasFocus())
            row ? row->setFocus(Qt::OtherFocusReason) : setFocus();
        m_renameField->hide();
        m_renameField->deleteLater();
    }
    m_renameField = nullptr;
}

void OrderSheet::closeMenu()
{
    if (m_menu) {
        m_menu->hide();
        m_menu->deleteLater();
    }
    m_menu = nullptr;
}

void OrderSheet::openMenu(const QString &name, const QPoint &globalPos)
{
    closeMenu();
    QList<MenuItem> items;
    if (rename)
        items << MenuItem{QStringLiteral("이름 바꾸기"), [this, name] { startRename(name); }, false};
    if (menu)
        items << menu(name);
    if (items.isEmpty())
        return;
    auto *frame = new PopoverFrame(9);
    frame->setObjectName(QStringLiteral("orderMenu"));
    auto *box = new QWidget(frame);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(0);
    QPointer<QWidget> self(frame);
    for (const MenuItem &it : std::as_const(items)) {
        auto run = [this, self, action = it.action] {
            // The menu goes first, so a rename started by the action opens with no menu over it.
            closeMenu();
            if (action)
                action();
        };
        QWidget *line = it.trash ? static_cast<QWidget *>(new MenuIconLine(it.title, run, box))
                                 : static_cast<QWidget *>(new MenuLine(it.title, rowMenuLook(), run, box));
        line->setObjectName(QStringLiteral("orderMenuLine"));
        v->addWidget(line);
    }
    box->setFixedWidth(SheetStyle::menuWidth);
    frame->cardLayout()->addWidget(box);
    frame->adjustSize();
    m_menu = frame;
    const QMargins m = popoverShadowMargins();
    // At the clicked point of the row, one level above the sheet: Escape closes it alone, on the
    // layer's one path, before the window's rule closes the sheet.
    QWidget *row = rowWidget(name);
    QWidget *anchor = row ? row : this;
    const QPoint local = anchor->mapFromGlobal(globalPos);
    kit::OverlayLayer::Popover how;
    how.offset = QPoint(-m.left(), -m.top());
    how.sub = QRect(local, QSize(1, 1)).translated(0, -anchor->height());
    how.escapeYieldsToEditor = false;
    how.ignoreAnchor = false;
    how.onClose = [this] { closeMenu(); };
    kit::OverlayLayer::openPopover(frame, anchor, how);
    frame->show();
}

// by is -1 or 1; an unknown name or a step past either end does nothing. In A, B, C, moving B by 1
// gives i = 1 and j = 2, calls move("B", "C") and shows A, C, B. i and j are places in the list as
// it was, so move must not send new rows before it returns.
void OrderSheet::moveRow(const QString &name, int by)
{
    qsizetype i = 0;
    while (i < m_rows.size() && m_rows.at(i).name != name)
        ++i;
    const qsizetype j = i + by;
    if (i == m_rows.size() || j < 0 || j >= m_rows.size() || !move)
        return;
    move(name, m_rows.at(j).name);
    // Shown at once: a held key's next move starts from here, not from rows the caller has yet
    // to send back (which then match and change nothing).
    m_rows.move(i, j);
    rebuild();
}

void OrderSheet::showEvent(QShowEvent *e)
{
    PopoverFrame::showEvent(e);
    QWidget *had = QApplication::focusWidget();
    // isAncestorOf() does not count the sheet itself, hence the second test. Only a focus outside
    // is remembered, for hideEvent() to give back.
    if (had && !isAncestorOf(had) && had != this)
        m_returnFocus = had;
    if (!had || !isAncestorOf(had))
        setFocus(Qt::PopupFocusReason);
}

void OrderSheet::hideEvent(QHideEvent *e)
{
    QWidget *focus = QApplication::focusWidget();
    // Given back only if the sheet still has the keyboard: a user who has moved on elsewhere is
    // not pulled back.
    if (focus && (focus == this || isAncestorOf(focus)) && m_returnFocus && m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    PopoverFrame::hideEvent(e);
}

void OrderSheet::keyPressEvent(QKeyEvent *e)
{
    // The arrows from the sheet itself reach its first or last row.
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && !m_rows.isEmpty()
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QString &to = e->key() == Qt::Key_Down ? m_rows.first().name : m_rows.last().name;
        if (QWidget *row = rowWidget(to)) {
            row->setFocus(Qt::TabFocusReason);
            m_rowScroll->ensureWidgetVisible(row, 0, 0);
            return;
        }
    }
    PopoverFrame::keyPressEvent(e);
}

bool OrderSheet::focusNextPrevChild(bool next)
{
    // Tab goes through the rows in the order they are shown, whatever order they were made in.
    QWidget *focus = QApplication::focusWidget();
    if (m_rows.isEmpty() || !focus || (focus != this && focus->objectName() != QLatin1String("orderRow")))
        return PopoverFrame::focusNextPrevChild(next);
    if (focus == this) {
        focusRow(next ? m_rows.first().name : m_rows.last().name, 0);
        return true;
    }
    const QString name = static_cast<OrderRowView *>(focus)->name();
    // At the last shown row, or at the first on the way back, the step is handed to the base
    // class.
    const bool edge = next ? m_rows.last().name == name : m_rows.first().name == name;
    if (edge)
        return PopoverFrame::focusNextPrevChild(next);
    focusRow(name, next ? 1 : -1);
    return true;
}

void OrderSheet::focusRow(const QString &name, int by)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).name != name)
            continue;
        if (i + by < 0 || i + by >= m_rows.size())
            return;
        if (QWidget *row = rowWidget(m_rows.at(i + by).name)) {
            row->setFocus(Qt::TabFocusReason);
            m_rowScroll->ensureWidgetVisible(row, 0, 0);
        }
        return;
    }
}

// ---- drags

bool OrderSheet::ownDrag(const QMimeData *mime, QObject *source) const
{
    if (!mime || !mime->hasFormat(kMime) || !m_dragging)
        return false;
    // The source is the dragged row, whose parents lead up to this sheet; a row of another sheet
    // carries the same type but is turned away here.
    for (auto *o = source; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

std::optional<QString> OrderSheet::rowAt(const QPoint &pos) const
{
    // Rows scrolled out of view lie under the heading or the add row: never theirs.
    QWidget *port = m_rowScroll->viewport();
    if (!port->rect().contains(port->mapFrom(this, pos)))
        return std::nullopt;
    for (int i = 0; i < m_rowBox->count(); ++i) {
        auto *r = static_cast<OrderRowView *>(m_rowBox->itemAt(i)->widget());
        // Row geometry is in the page's coordinates, so mapping the point to the page takes in how
        // far the view is scrolled.
        if (r && r->geometry().contains(r->parentWidget()->mapFrom(this, pos)))
            return r->name();
    }
    return std::nullopt;
}

void OrderSheet::dragStart(const QString &name)
{
    m_dragging = name;
    // Starts on its own row, so dragOver() has nothing to report until the pointer reaches
    // another.
    m_over = name;
    for (QWidget *w : findChildren<OrderRowView *>())
        w->update();
}

// Acts when the row under the pointer changes, not on each pointer move. Dragging A over B calls
// move("A", "B"); once the owner's new order puts A under the pointer, m_over becomes A and
// nothing moves until another row is reached. m_rows is left alone: the new order comes back
// through setRows().
void OrderSheet::dragOver(const std::optional<QString> &row)
{
    if (row == m_over)
        return;
    m_over = row;
    if (m_dragging && row && *row != *m_dragging && move)
        move(*m_dragging, *row);
}

// Runs twice after a drop, from dropEvent() and again from beginDrag(); the second run finds
// everything cleared.
void OrderSheet::dragEnd()
{
    m_dragging.reset();
    m_over.reset();
    m_dragAt = QPoint(-1, -1);
    if (m_edgeTimer)
        m_edgeTimer->stop();
    for (QWidget *w : findChildren<OrderRowView *>())
        w->update();
}

void OrderSheet::beginDrag(OrderRowView *row)
{
    const QString name = row->name();
    // Before exec(), which returns when the drag is over: ownDrag() needs m_dragging, and the
    // picture grabbed below shows the row in its drag tint.
    dragStart(name);
    auto *drag = new QDrag(row);
    auto *mime = new QMimeData;
    mime->setData(kMime, name.toUtf8());
    mime->setText(name);
    drag->setMimeData(mime);
    drag->setPixmap(row->grab());
    // exec() runs an event loop in which the sheet can be destroyed.
    QPointer<OrderSheet> self(this);
    drag->exec(Qt::MoveAction);
    // However it ended (a drop, Escape, a release elsewhere), the row loses its tint.
    if (self)
        self->dragEnd();
}

void OrderSheet::dragEnterEvent(QDragEnterEvent *e)
{
    if (ownDrag(e->mimeData(), e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void OrderSheet::dragMoveEvent(QDragMoveEvent *e)
{
    if (!ownDrag(e->mimeData(), e->source())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    m_dragAt = e->position().toPoint();
    // Scrolls before asking for the row, so the answer fits the list as it now stands. The point
    // is kept for the timer, which goes on while the pointer rests.
    edgeScroll();
    dragOver(rowAt(m_dragAt));
}

// Near the rows' upper or lower edge the list scrolls, so a row can travel past the view: at a
// pace set by the clock, from two rows a second at the zone's inner side to six at the edge, so
// that the hand's own small moves there neither speed it up nor stop it.
void OrderSheet::edgeScroll()
{
    QWidget *port = m_rowScroll->viewport();
    const int y = m_dragging && m_dragAt.x() >= 0 ? port->mapFrom(this, m_dragAt).y() : -1;
    const int zone = SheetStyle::rowH / 2;
    int dir = 0;
    qreal depth = 0;
    if (y >= 0 && y < zone) {
        dir = -1;
        depth = qreal(zone - y) / zone;
    } else if (y < port->height() && y > port->height() - zone) {
        dir = 1;
        depth = qreal(y - (port->height() - zone)) / zone;
    }
    QScrollBar *bar = m_rowScroll->verticalScrollBar();
    // In neither zone, or with nothing left to scroll that way, the timer has no work.
    if (dir == 0 || (dir < 0 ? bar->value() == bar->minimum() : bar->value() == bar->maximum())) {
        if (m_edgeTimer)
            m_edgeTimer->stop();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_edgeTimer) {
        m_edgeTimer = new QTimer(this);
        m_edgeTimer->setInterval(30);
        connect(m_edgeTimer, &QTimer::timeout, this, [this] {
            // Rows pass under a resting pointer, so the row there is looked up again after each
            // tick.
            edgeScroll();
            if (m_dragging && m_dragAt.x() >= 0)
                dragOver(rowAt(m_dragAt));
        });
    }
    // The first call just starts the clock, so that idle time before the zone is not counted as
    // scrolling.
    if (!m_edgeTimer->isActive()) {
        m_edgeTimer->start();
        m_edgeLast = now;
        m_edgeCarry = 0;
        return;
    }
    const qreal rowsPerSecond = 2 + 4 * std::clamp(depth, 0.0, 1.0);
    // At y = 4 in the 16 deep zone, depth is 0.75 and the pace 5 rows or 160 pixels a second; 30
    // ms bring 4.8 pixels, of which 4 are scrolled and 0.8 carried on. Without the carry, calls in
    // quick succession would lose their fractions and slow the list.
    m_edgeCarry += rowsPerSecond * SheetStyle::rowH * qreal(now - m_edgeLast) / 1000;
    m_edgeLast = now;
    const int step = int(m_edgeCarry);
    if (step <= 0)
        return;
    m_edgeCarry -= step;
    bar->setValue(bar->value() + dir * step);
}

void OrderSheet::dragLeaveEvent(QDragLeaveEvent *)
{
    // m_dragging stays, since the drag can come back in; forgetting m_over makes the row it
    // returns to count as new.
    m_over.reset();
    m_dragAt = QPoint(-1, -1);
    if (m_edgeTimer)
        m_edgeTimer->stop();
}

void OrderSheet::dropEvent(QDropEvent *e)
{
    if (!ownDrag(e->mimeData(), e->source())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    dragEnd();
}

} // namespace varno::parts
