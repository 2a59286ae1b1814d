#include "ui/text/MemoEditor.h"

#include "model/Text.h"
#include "model/TextMerge.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/text/FormatItems.h"
#include "ui/text/MemoFocus.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QDebug>
#include <algorithm>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QVariantAnimation>

#include <functional>
#include <utility>

namespace varno::text {

namespace {
constexpr qreal kPillRadius = 22;
const kit::Shapes::Shadow kPillShadow{QColor(0x14, 0x13, 0x0F, 36), 12, QPointF(0, 8)};

// Paints a plain widget with `paint` in place of its own paint event.
void paintWith(QWidget *widget, std::function<void(QPainter &, const QWidget &)> paint)
{
    struct Filter : QObject {
        Filter(QObject *parent, std::function<void(QPainter &, const QWidget &)> f)
            : QObject(parent), paint(std::move(f))
        {
        }
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(o);
            QPainter p(w);
            paint(p, *w);
            return true;
        }
        std::function<void(QPainter &, const QWidget &)> paint;
    };
    widget->installEventFilter(new Filter(widget, std::move(paint)));
}
} // namespace

MemoEditor::MemoEditor(QString id, QString placeholder, QWidget *parent) : QObject(parent)
{
    m_view = new MemoTextView(parent);
    m_view->memoID = std::move(id);
    m_view->setPlaceholder(placeholder);
    m_view->installEventFilter(this);
    connect(m_view, &MemoTextView::edited, this, [this] {
        if (m_view->hasMarkedText())
            return;
        const QString before = m_lastReported;
        const QString typed = documentText(m_view->document());
        noteTyped(before, typed);
        if (stored && !m_pending) {
            // The store moved on since the editor last agreed with it (a change from elsewhere
            // still on its way here): the edit goes in by the merge, over that change.
            if (const std::optional<QString> s = stored()) {
                // In the form the editor holds: what the store would clean is no outside change.
                if (const QString theirs = Text::memoForm(*s); theirs != before) {
                    mergeIn(before, theirs);
                    return;
                }
            }
        }
        m_lastReported = typed;
        if (onChange)
            onChange(m_lastReported);
    });
    connect(&MemoFocus::shared(), &MemoFocus::activeChanged, this, [this] { applyPending(); });
    connect(m_view, &CaretTextView::compositionChanged, this, [this](bool c) {
        if (!c)
            applyPending();
    });
}

QString MemoEditor::text() const
{
    return documentText(m_view->document());
}

void MemoEditor::setText(const QString &given)
{
    // Compared and kept in the one form a memo has (the document's line feeds included), so
    // equal texts are never re-applied and the store's cleaning of the person's words is no change.
    const QString t = Text::memoForm(given);
    if (m_view->composing()) {
        // The input method owns the caret's surroundings until the syllable is done; the change
        // is merged then, against the text it was made on.
        if (t != text()) {
            if (!m_pending)
                m_pendingBase = m_lastReported;
            m_pending = t;
        }
        return;
    }
    if (text() == t) {
        // With a change waiting, this is the store echoing the person's own edit.
        if (!m_pending)
            m_lastReported = t;
        return;
    }
    m_pending.reset();
    if (m_view->firstResponder() || text() != m_lastReported) {
        mergeIn(m_lastReported, t);
        return;
    }
    m_view->setPlainTextQuietly(t);
    m_lastReported = t;
    // The styler and the layout already saw every new line; only the badge is global.
    m_view->afterReplace();
}

bool MemoEditor::eventFilter(QObject *o, QEvent *e)
{
    // The person leaving the memo ends what they typed "while at it"; the window going inactive
    // (another program, a floating card in front) does not.
    if (o == m_view && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            m_mineFrom = 0;
            m_mineTo = -1;
            // Held back since a second clash: what the person has now goes in by the merge over
            // the stored text, as any edit made away from it would.
            if (std::exchange(m_held, false)) {
                if (stored)
                    if (const std::optional<QString> s = stored())
                        mergeIn(m_lastReported, Text::memoForm(*s));
                if (onHoldEnded)
                    onHoldEnded();
            }
            m_told = false;
        }
    }
    return QObject::eventFilter(o, e);
}

namespace {
// The changed stretch between two texts: [from, a.size() - tail) in `a`, [from, b.size() - tail) in `b`.
struct Changed {
    qsizetype from = 0, tail = 0;
};
Changed changedBetween(const QString &a, const QString &b)
{
    Changed c;
    const qsizetype n = std::min(a.size(), b.size());
    while (c.from < n && a.at(c.from) == b.at(c.from))
        ++c.from;
    while (c.tail < n - c.from && a.at(a.size() - 1 - c.tail) == b.at(b.size() - 1 - c.tail))
        ++c.tail;
    return c;
}
} // namespace

void MemoEditor::noteTyped(const QString &before, const QString &after)
{
    if (before == after)
        return;
    const Changed c = changedBetween(before, after);
    const qsizetype from = c.from, to = after.size() - c.tail;
    if (m_mineTo < m_mineFrom) {
        m_mineFrom = from;
        m_mineTo = to;
        return;
    }
    // What lay after the edit moved with the text.
    const qsizetype delta = after.size() - before.size();
    if (m_mineFrom > from)
        m_mineFrom = std::max(from, m_mineFrom + delta);
    if (m_mineTo > from)
        m_mineTo = std::max(from, m_mineTo + delta);
    m_mineFrom = std::min(m_mineFrom, from);
    m_mineTo = std::max(m_mineTo, to);
}

bool MemoEditor::touchesMine(const QString &base, const QString &theirs) const
{
    if (m_mineTo < m_mineFrom)
        return false;
    const Changed c = changedBetween(base, theirs);
    const qsizetype removedTo = base.size() - c.tail;
    // Words only added leave the person's alone; the merge puts them in place.
    if (removedTo <= c.from)
        return false;
    return c.from < std::max(m_mineTo, m_mineFrom + 1) && removedTo > m_mineFrom;
}

void MemoEditor::mergeIn(const QString &base, const QString &theirs)
{
    const bool at = m_view->firstResponder();
    const bool touches = at && touchesMine(base, theirs);
    if (touches && !(holdAfterClash && m_told)) {
        // A change from elsewhere that takes away or rewrites what the person is typing (an
        // assistant's note replacing the memo): their words stay whole where they are, with the
        // caret, and the other text goes down the clash path (an inbox card and a toast).
        const QString mine = text();
        m_lastReported = mine;
        if (mine != theirs && onChange)
            onChange(mine);
        clashed(theirs);
        return;
    }
    // A change from elsewhere (an assistant's note, another window) while the memo is being
    // edited: it goes into the open text where it was made, the caret stays where it is, and
    // what the person typed stays too.
    const TextMerge merge = mergeText(base, text(), theirs);
    if (holdAfterClash && at && m_told && (touches || merge.clash)) {
        // Another clash after the one told (two people at the same words at once, each keeping
        // theirs): writing the person's words back each time would trade the two texts on the
        // server for good. The store keeps the other text; the person's words stay on screen
        // and go in by the merge when they leave the memo.
        if (!std::exchange(m_held, true))
            qInfo().noquote() << QStringLiteral("[varno] 메모의 같은 곳을 또 고친 글이 와서 메모를 떠날 때까지 저장을 미룹니다: ")
                                     + m_view->memoID;
        // Held from the team, not from the disk: the owner keeps every key of it.
        if (onHeld)
            onHeld(text());
        return;
    }
    if (!merge.edits.isEmpty()) {
        m_view->mergeQuietly(merge.edits);
        m_view->afterReplace();
    }
    const QString merged = text();
    // The person's stretch moves with the text the merge put before it, and grows by what it
    // put inside it, so their words after that still count as theirs.
    if (m_mineTo >= m_mineFrom) {
        const Changed c = changedBetween(m_lastReported, merged);
        const qsizetype delta = merged.size() - m_lastReported.size();
        if (c.from <= m_mineFrom) {
            m_mineFrom = std::max(c.from, m_mineFrom + delta);
            m_mineTo = std::max(m_mineFrom, m_mineTo + delta);
        } else if (c.from < m_mineTo) {
            m_mineTo = std::max(c.from, m_mineTo + delta);
        }
    }
    m_lastReported = merged;
    if (merged != theirs && onChange)
        onChange(merged); // what the store holds lacks this side's part
    // Stored first: the owner's answer may read the store again.
    if (merge.clash)
        clashed(theirs);
}

void MemoEditor::clashed(const QString &theirs)
{
    // One outside change, one clash: the same text met again (a refresh, the store answering
    // late) is that change still, and its words are in the inbox already. A memo that holds after
    // a clash tells one while the person is at it (see mergeIn).
    const bool again = m_told;
    m_told = m_told || m_view->firstResponder();
    if ((holdAfterClash && again) || !onClash || theirs == m_clashed)
        return;
    m_clashed = theirs;
    onClash(theirs);
}

void MemoEditor::applyPending()
{
    if (!m_pending || m_view->composing())
        return;
    const QString t = *m_pending;
    m_pending.reset();
    mergeIn(m_pendingBase, t);
}

MemoArea::MemoArea(const QString &id, const QString &placeholder, qreal minHeight, QWidget *parent)
    : QWidget(parent), m_id(id)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new QWidget(this);
    auto *hrow = new QHBoxLayout(m_header);
    hrow->setContentsMargins(0, 0, 0, 2);
    hrow->setSpacing(6);
    auto *glyph = new QWidget(m_header);
    glyph->setFixedSize(10, 8);
    glyph->setObjectName(QStringLiteral("doneGlyph"));
    paintWith(glyph, [](QPainter &p, const QWidget &w) {
        p.setRenderHint(QPainter::Antialiasing);
        // The tick of an 11 × 9 design box scaled into the frame.
        p.scale(w.width() / 11.0, w.height() / 9.0);
        QPen pen(T::dim2(), 1.4 * 11 / w.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath t;
        t.moveTo(1, 4.8);
        t.lineTo(4, 7.6);
        t.lineTo(10, 1.5);
        p.drawPath(t);
    });
    m_count = new QLabel(m_header);
    QFont cf = Font::sans(11);
    m_count->setFont(cf);
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, T::dim2());
    m_count->setPalette(pal);
    hrow->addWidget(glyph);
    hrow->addWidget(m_count);
    hrow->addStretch(1);
    col->addWidget(m_header);
    m_editor = new MemoEditor(id, placeholder, this);
    col->addWidget(m_editor->view());
    col->addStretch(1);
    setMinimumHeight(int(minHeight));
    // The view's outside-click monitor leaves presses here to us (they keep the memo edited).
    setProperty(MemoTextView::focusEndProperty, id);
    m_editor->onChange = [this](const QString &t) {
        refreshHeader();
        if (onChange)
            onChange(t);
    };
    refreshHeader();
    exposeChecklist();
}

void MemoArea::exposeChecklist()
{
    // The checklist's boxes are drawn in the memo's gutter, out of a screen reader's sight: each
    // is a check box beside the memo's text (which keeps Qt's editable-text interface), named by
    // its line and ticked by its press as by a click on the box.
    QPointer<MemoTextView> view = m_editor->view();
    const auto line = [view](const QString &key) -> std::optional<std::pair<QTextBlock, Memo::Marker>> {
        if (!view)
            return std::nullopt;
        const QTextBlock b = view->document()->findBlockByNumber(key.toInt());
        const Memo::Marker m = Memo::marker(b.text());
        if (!b.isValid() || m.kind != Memo::Kind::check)
            return std::nullopt;
        return std::pair{b, m};
    };
    kit::AccessibleRows rows;
    rows.coordinates = view->viewport();
    rows.keys = [view] {
        QStringList keys;
        if (view)
            for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next())
                if (Memo::marker(b.text()).kind == Memo::Kind::check)
                    keys << QString::number(b.blockNumber());
        return keys;
    };
    rows.item = [view, line](const QString &key) -> std::optional<kit::AccessibleItem> {
        const auto found = line(key);
        if (!found)
            return std::nullopt;
        const auto &[b, m] = *found;
        kit::AccessibleItem it;
        it.role = QAccessible::CheckBox;
        it.name = b.text().mid(m.length).trimmed();
        if (it.name.isEmpty())
            it.name = QStringLiteral("할 일"); // the hint an empty item shows
        it.rect = view->lineBoxOf(b).toAlignedRect();
        it.state.checkable = true;
        it.state.checked = m.checked;
        // The line pressed is the line read: one that changed meanwhile is left alone.
        it.press = [view, line, key, text = b.text()] {
            if (const auto now = line(key); now && now->first.text() == text)
                view->toggleTickOf(now->first);
        };
        return it;
    };
    // Still the plain container it was, not a list: the rows are only its boxes.
    kit::setAccessible(this, kit::AccessibleControl{QAccessible::Client, {}, {}, {}});
    kit::setAccessibleRows(this, std::move(rows));
    connect(view, &QTextEdit::textChanged, this, [this] { kit::accessibleRowsChanged(this); });
}

void MemoArea::setText(const QString &t)
{
    m_editor->setText(t);
    refreshHeader();
}

bool MemoArea::headerShown() const
{
    return !m_header->isHidden();
}

QString MemoArea::headerText() const
{
    return m_count->text();
}

void MemoArea::refreshHeader()
{
    const QString t = m_editor->text();
    const QStringView first = QStringView(t).left(t.indexOf(QLatin1Char('\n')) < 0 ? t.size() : t.indexOf(QLatin1Char('\n')));
    const auto prog = Memo::progress(t);
    const bool show = Memo::marker(first).kind == Memo::Kind::check && prog.has_value();
    m_header->setVisible(show);
    if (show)
        m_count->setText(QString::number(prog->done) + QStringLiteral(" / ") + QString::number(prog->total));
}

void MemoArea::mousePressEvent(QMouseEvent *e)
{
    // The space below the text puts the caret at the end of this memo.
    if (e->button() == Qt::LeftButton && e->position().y() > m_editor->view()->geometry().bottom()) {
        MemoFocus::shared().requestFocusEnd(m_id);
        e->accept(); // handled here: the panel behind must not see it as a click elsewhere
        return;
    }
    QWidget::mousePressEvent(e);
}

FloatPill::FloatPill(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int reach = int(std::ceil(kit::Shapes::shadowReach(kPillShadow)));
    auto *outer = new QHBoxLayout(this);
    // Room for the shadow around the pill (more below: the shadow falls 8 down), plus padding.
    const int top = qMax(0, reach - 8), bottom = reach + 8;
    outer->setContentsMargins(reach + 4, top + 4, reach + 4, bottom + 4);
    outer->setSpacing(2);
    m_row = outer;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRectF FloatPill::pillRect() const
{
    const QMargins m = m_row->contentsMargins();
    return QRectF(rect()).adjusted(m.left() - 4, m.top() - 4, -(m.right() - 4), -(m.bottom() - 4));
}

void FloatPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = pillRect();
    kit::Shapes::paintShadow(p, r, kPillRadius, kPillShadow);
    p.fillPath(kit::Shapes::continuousRect(r, kPillRadius), T::window());
    p.setPen(QPen(T::alpha(T::ink(), 0.12), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(r, kPillRadius, 0.5));
}

MemoToolButton::MemoToolButton(Label label, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(30);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
}

void MemoToolButton::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    auto *a = new QVariantAnimation(this);
    a->setDuration(120);
    a->setEasingCurve(kit::Motion::standard());
    a->setStartValue(m_onT);
    a->setEndValue(on ? 1.0 : 0.0);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_onT = v.toReal();
        update();
    });
    if (kit::Motion::reduceMotion() || !isVisible()) {
        m_onT = on ? 1.0 : 0.0;
        delete a;
        update();
        return;
    }
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void MemoToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal fill = qMax(0.07 * m_onT, m_hover && !m_on ? 0.05 : 0.0);
    if (fill > 0)
        p.fillPath(kit::Shapes::capsule(r), T::alpha(T::ink(), fill));
    const QColor fg = (m_on || m_hover) ? T::ink() : T::dim1();
    m_label(p, r, fg);
}

void MemoToolButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void MemoToolButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void MemoToolButton::mousePressEvent(QMouseEvent *e)
{
    m_pressed = e->button() == Qt::LeftButton;
    e->accept();
}

void MemoToolButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Any press that started here acts on release, wherever the pointer went.
    if (m_pressed && e->button() == Qt::LeftButton && m_action)
        m_action();
    m_pressed = false;
}

MemoToolPill::MemoToolPill(QWidget *parent) : FloatPill(parent)
{
    auto act = [](Memo::Kind k) {
        return [k] {
            if (MemoTextView *v = MemoFocus::shared().editor())
                v->toggleKind(k);
        };
    };
    auto add = [&](Memo::Kind k, MemoToolButton::Label label) {
        auto *b = new MemoToolButton(std::move(label), act(k), this);
        b->setObjectName(QStringLiteral("pill-%1").arg(int(k)));
        // Read by its format item's name, checked while the caret's line is of its kind.
        QString name;
        for (const QList<FormatItem> &g : FormatItem::groups())
            for (const FormatItem &i : g)
                if (i.kind() == k && name.isEmpty())
                    name = i.label;
        kit::setAccessible(b, {QAccessible::Button, [name] { return name; },
                               [b] {
                                   QAccessible::State s;
                                   s.checkable = true;
                                   s.checked = b->isOn();
                                   return s;
                               },
                               act(k)});
        row()->addWidget(b);
        m_buttons.push_back({k, b});
    };
    add(Memo::Kind::check, [](QPainter &p, const QRectF &r, const QColor &c) {
        const QRectF sq(r.center().x() - 6, r.center().y() - 6, 12, 12);
        p.setPen(QPen(c, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(sq, 3, 1.2, false));
    });
    add(Memo::Kind::bullet, [](QPainter &p, const QRectF &r, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(r.center().x() - 2.5, r.center().y() - 2.5, 5, 5));
    });
    add(Memo::Kind::num, [](QPainter &p, const QRectF &r, const QColor &c) {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPointSizeF(Brand::toPointSize(11.5));
        p.setFont(f);
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("1."));
    });
    auto *divider = new QWidget(this);
    divider->setFixedSize(13, 14);
    paintWith(divider, [](QPainter &p, const QWidget &) {
        p.fillRect(QRectF(6, 0, 0.5, 14), T::alpha(T::ink(), 0.14));
    });
    row()->addWidget(divider, 0, Qt::AlignVCenter);
    for (auto [k, level] : {std::pair{Memo::Kind::h1, 1}, {Memo::Kind::h2, 2}, {Memo::Kind::h3, 3}}) {
        add(k, [level](QPainter &p, const QRectF &r, const QColor &c) {
            const QFont big = Font::sans(13), small = Font::sans(9);
            const QFontMetricsF fb(big), fs(small);
            const QString n = QString::number(level);
            const qreal w = fb.horizontalAdvance(QStringLiteral("H")) + 0.5 + fs.horizontalAdvance(n);
            const qreal x = r.center().x() - w / 2;
            const qreal base = r.center().y() + (fb.capHeight()) / 2;
            p.setPen(c);
            p.setFont(big);
            p.drawText(QPointF(x, base), QStringLiteral("H"));
            p.setFont(small);
            p.drawText(QPointF(x + fb.horizontalAdvance(QStringLiteral("H")) + 0.5, base), n);
        });
    }
    connect(&MemoFocus::shared(), &MemoFocus::activeChanged, this, &MemoToolPill::refresh);
    connect(&MemoFocus::shared(), &MemoFocus::kindChanged, this, &MemoToolPill::refresh);
    refresh();
}

MemoToolButton *MemoToolPill::button(Memo::Kind k) const
{
    for (auto &[kind, b] : m_buttons)
        if (kind == k)
            return b;
    return nullptr;
}

void MemoToolPill::refresh()
{
    const MemoFocus &f = MemoFocus::shared();
    for (auto &[kind, b] : m_buttons)
        b->setOn(f.active().has_value() && f.kind() == kind);
}

} // namespace varno::text
