#include "ui/now/TimelineRows.h"

#include "model/Dates.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

namespace varno::now {

namespace {
constexpr struct {
    int rowPad = 10;
    qreal title = 14, time = 11, state = 11, undo = 11;
    qreal dividerLabel = 10;
    int dividerH = 22;
    qreal faded = 0.55;
    int dotTop = 14;
    qreal dot = 7;
    // The now row.
    int nowTimeTop = 34, nowContentTop = 28, labelH = 18, titleGap = 8;
    int memoTop = 14, memoMax = 60, actionsTop = 24, actionsMax = 40, actionsGap = 16, actionsLineGap = 6;
    qreal dotCentre = 41.5;
} kStyle;

const QString kUndo = QStringLiteral("되돌리기");
const QString kTip = QStringLiteral("누르면 적어둔 것을 봅니다");

QFont timeFont(QFont::Weight w = QFont::Normal)
{
    return parts::monoFont(kStyle.time, w);
}
} // namespace

// ---- past entries

PastList::PastList(QWidget *parent) : QWidget(parent)
{
    kit::setAccessibleRows(this, {[this] {
                                      // The rows shown through the pane's scrolling, found by
                                      // their tops; a row's key is its index.
                                      QStringList keys;
                                      const QRect shown = visibleRegion().boundingRect();
                                      if (shown.isEmpty() || m_rows.empty())
                                          return keys;
                                      auto it = std::upper_bound(m_rows.begin(), m_rows.end(), shown.top(),
                                                                 [](int v, const Row &r) { return v < r.y; });
                                      if (it != m_rows.begin())
                                          --it;
                                      for (; it != m_rows.end() && it->y <= shown.bottom(); ++it)
                                          if (it->y + it->h > shown.top())
                                              keys.append(QString::number(it - m_rows.begin()));
                                      return keys;
                                  },
                                  [this](const QString &key) { return accessibleRow(key.toInt()); }});
    setAccessibleName(QStringLiteral("오늘"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PastList::entryHeight()
{
    return 2 * kStyle.rowPad + int(std::ceil(parts::naturalLine(kStyle.title)));
}

int PastList::dividerHeight()
{
    return kStyle.dividerH;
}

void PastList::setContent(const Store::HistoryViews &h, bool yesterdayOpen, const std::optional<QUuid> &undoID)
{
    m_yest = yesterday(h, yesterdayOpen);
    m_rows.clear();
    int y = 0;
    auto add = [&](Row r, int height) {
        r.y = y;
        r.h = height;
        y += height;
        m_rows.push_back(std::move(r));
    };
    if (m_yest.shown) {
        add({Row::Kind::yesterdayDivider, {}, false, false}, dividerHeight());
        for (const HistoryItem &e : m_yest.rows)
            add({Row::Kind::entry, e, true, undoID && *undoID == e.id}, entryHeight());
        y += 12;
    }
    add({Row::Kind::todayDivider, {}, false, false}, dividerHeight());
    for (const HistoryItem &e : h.today)
        add({Row::Kind::entry, e, false, undoID && *undoID == e.id}, entryHeight());
    m_entries.clear();
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[size_t(i)].kind == Row::Kind::entry)
            m_entries.push_back(i);
    if (y != m_height) {
        m_height = y;
        setFixedHeight(y);
        updateGeometry();
    }
    update();
    kit::accessibleRowsChanged(this);
}

// A row as a screen reader has it: an entry opens its memo and holds its "되돌리기"; yesterday's
// divider holds the fold's toggle.
std::optional<kit::AccessibleItem> PastList::accessibleRow(int i) const
{
    if (i < 0 || i >= int(m_rows.size()))
        return std::nullopt;
    const Row &r = m_rows[size_t(i)];
    QPointer<PastList> self(const_cast<PastList *>(this));
    kit::AccessibleItem item;
    item.rect = QRect(0, r.y, width(), r.h);
    if (r.kind != Row::Kind::entry) {
        const bool yest = r.kind == Row::Kind::yesterdayDivider;
        item.role = QAccessible::Heading;
        item.name = yest ? QStringLiteral("어제 ") + m_yest.date : QStringLiteral("오늘");
        if (yest && !m_yest.toggle.isEmpty()) {
            kit::AccessibleItem toggle;
            toggle.role = QAccessible::Button;
            toggle.name = m_yest.toggle;
            toggle.rect = toggleRect();
            toggle.state.expandable = true;
            toggle.state.expanded = m_yest.hidden == 0;
            toggle.state.collapsed = m_yest.hidden > 0;
            toggle.press = [self] {
                if (self && self->onToggle)
                    self->onToggle();
            };
            item.links.push_back(std::move(toggle));
        }
        return item;
    }
    const QUuid id = r.item.id;
    item.name = Dates::string(r.item.endedAt, QStringLiteral("HH:mm"), false) + QLatin1Char(' ')
        + parts::flattened(r.item.title) + (r.item.state == HistoryState::paused ? QStringLiteral(" 중단") : QString());
    item.description = kTip;
    // Looked up again when pressed: the rows may have moved in between.
    auto find = [self, id]() -> const Row * {
        if (!self)
            return nullptr;
        for (const Row &row : self->m_rows)
            if (row.kind == Row::Kind::entry && row.item.id == id)
                return &row;
        return nullptr;
    };
    item.press = [self, find] {
        if (const Row *row = find(); row && self->onOpen)
            self->onOpen(row->item);
    };
    if (r.undo) {
        kit::AccessibleItem undo;
        undo.role = QAccessible::Link;
        undo.name = kUndo;
        undo.rect = undoRect(id);
        undo.press = [self, find] {
            if (const Row *row = find(); row && self->onUndo)
                self->onUndo(row->item);
        };
        item.links.push_back(std::move(undo));
    }
    return item;
}

QSize PastList::sizeHint() const
{
    return QSize(400, m_height);
}

const PastList::Row *PastList::rowAt(int y) const
{
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y, [](int v, const Row &r) { return v < r.y; });
    if (it == m_rows.begin())
        return nullptr;
    --it;
    return y < it->y + it->h ? &*it : nullptr;
}

QRect PastList::rowRect(const QUuid &id) const
{
    for (const Row &r : m_rows)
        if (r.kind == Row::Kind::entry && r.item.id == id)
            return QRect(0, r.y, width(), r.h);
    return {};
}

QRect PastList::undoRect(const QUuid &id) const
{
    for (const Row &r : m_rows) {
        if (r.kind == Row::Kind::entry && r.item.id == id && r.undo) {
            const QFontMetricsF fm(Font::sans(kStyle.undo));
            const int w = int(std::ceil(fm.horizontalAdvance(kUndo)));
            return QRect(width() - w, r.y, w, r.h);
        }
    }
    return {};
}

QRect PastList::toggleRect() const
{
    if (m_yest.toggle.isEmpty() || m_rows.empty() || m_rows.front().kind != Row::Kind::yesterdayDivider)
        return {};
    const QFontMetricsF fm(Font::sans(11.5));
    const int w = int(std::ceil(fm.horizontalAdvance(m_yest.toggle))) + 4 + 9;
    return QRect(width() - w, m_rows.front().y, w, m_rows.front().h);
}

void PastList::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect clip = e->rect();
    const QFont time = timeFont();
    const QFontMetricsF timeFm(time);
    const QFont title = Font::sans(kStyle.title);
    const QFontMetricsF titleFm(title);
    const QFont undo = Font::sans(kStyle.undo);
    const QFontMetricsF undoFm(undo);
    for (const Row &r : m_rows) {
        if (r.y + r.h < clip.top() || r.y > clip.bottom())
            continue;
        const QRectF row(0, r.y, width(), r.h);
        if (r.kind != Row::Kind::entry) {
            const bool yest = r.kind == Row::Kind::yesterdayDivider;
            const QFont label = parts::tracked(parts::monoFont(kStyle.dividerLabel), 1);
            p.setFont(label);
            p.setPen(yest ? T::dim3() : T::accent());
            p.drawText(QRectF(0, row.top(), Grid::time, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                       yest ? QStringLiteral("어제") : QStringLiteral("오늘"));
            qreal right = width();
            if (yest) {
                if (!m_yest.toggle.isEmpty()) {
                    const QRect t = toggleRect();
                    const bool over = t.contains(m_mouse);
                    const QColor c = over ? T::ink() : T::dim1();
                    p.setFont(Font::sans(11.5));
                    p.setPen(c);
                    p.drawText(QRectF(t.left(), row.top(), t.width() - 13, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                               m_yest.toggle);
                    const QRectF caret(t.right() - 9, row.center().y() - 3, 9, 6);
                    p.save();
                    if (m_yest.toggle == QStringLiteral("접기")) {
                        p.translate(caret.center());
                        p.rotate(180);
                        p.translate(-caret.center());
                    }
                    theme::Icons::paintCaretDown(p, caret, c, 1.4);
                    p.restore();
                    right = t.left() - 14;
                }
                const QFont dateFont = Font::sans(11);
                const qreal dw = QFontMetricsF(dateFont).horizontalAdvance(m_yest.date);
                p.setFont(dateFont);
                p.setPen(T::dim3());
                p.drawText(QRectF(right - dw, row.top(), dw + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, m_yest.date);
                right -= dw + 14;
            }
            const QColor line = yest ? parts::inkAt(0.08) : parts::accentWash(0.25);
            p.fillRect(QRectF(Grid::content, row.center().y() - 0.25, qMax<qreal>(0, right - Grid::content), 0.5), line);
            continue;
        }
        p.save();
        if (r.faded)
            p.setOpacity(kStyle.faded);
        const bool done = r.item.state == HistoryState::done;
        const qreal base = row.top() + kStyle.rowPad + (parts::naturalLine(kStyle.title) - titleFm.height()) / 2 + titleFm.ascent();
        p.setFont(time);
        p.setPen(T::dim2());
        const QString hm = Dates::string(r.item.endedAt, QStringLiteral("HH:mm"), false);
        p.drawText(QPointF(Grid::time - timeFm.horizontalAdvance(hm), base), hm);
        parts::Rail::paint(p, QRectF(Grid::time + Grid::gap, row.top(), Grid::rail, row.height()), 0);
        const QRectF dot(Grid::railCentre - kStyle.dot / 2, row.top() + kStyle.dotTop, kStyle.dot, kStyle.dot);
        p.setPen(Qt::NoPen);
        if (done) {
            p.setBrush(T::dim5());
            p.drawEllipse(dot);
        } else {
            p.setBrush(T::window());
            p.drawEllipse(dot);
            p.setPen(QPen(parts::inkAt(0.3), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        qreal right = width();
        if (r.undo) {
            const QRect u = undoRect(r.item.id);
            p.setFont(undo);
            p.setPen(u.contains(m_mouse) ? T::ink() : T::dim1());
            p.drawText(QPointF(u.left(), base), kUndo);
            right = u.left() - 8;
        }
        const QString state = done ? QString() : QStringLiteral("중단");
        const QFont stateFont = Font::sans(kStyle.state);
        const qreal stateW = state.isEmpty() ? 0 : QFontMetricsF(stateFont).horizontalAdvance(state) + 8;
        const QString text = titleFm.elidedText(parts::flattened(r.item.title), Qt::ElideRight,
                                                qMax<qreal>(0, right - Grid::content - stateW));
        const qreal tw = titleFm.horizontalAdvance(text);
        p.setFont(title);
        p.setPen(done ? T::dim1() : T::sub());
        p.drawText(QPointF(Grid::content, base), text);
        if (done)
            p.fillRect(QRectF(Grid::content, base - titleFm.ascent() * 0.32, tw, 1), parts::inkAt(0.25));
        if (!state.isEmpty()) {
            p.setFont(stateFont);
            p.setPen(T::dim3());
            p.drawText(QPointF(Grid::content + tw + 8, base), state);
        }
        p.restore();
    }
}

// The row whose look follows the pointer at `p` (the fold's toggle, an entry's "되돌리기"), or
// an empty rectangle.
QRect PastList::hotRow(QPoint p) const
{
    const Row *r = rowAt(p.y());
    if (!r)
        return {};
    const QRect row(0, r->y, width(), r->h);
    if (r->kind == Row::Kind::yesterdayDivider && toggleRect().contains(p))
        return row;
    if (r->kind == Row::Kind::entry && r->undo && undoRect(r->item.id).contains(p))
        return row;
    return {};
}

void PastList::moveMouse(QPoint to)
{
    const QRect was = hotRow(m_mouse);
    m_mouse = to;
    const QRect now = hotRow(m_mouse);
    // Only those rows repaint, and only when the pointer crossed a link's edge.
    if (was != now) {
        update(was);
        update(now);
    }
}

void PastList::mouseMoveEvent(QMouseEvent *e)
{
    moveMouse(e->position().toPoint());
    const Row *r = rowAt(m_mouse.y());
    const bool clickable = (r && r->kind == Row::Kind::entry) || toggleRect().contains(m_mouse);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PastList::leaveEvent(QEvent *)
{
    moveMouse(QPoint(-1, -1));
}

void PastList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    if (toggleRect().contains(pos)) {
        if (onToggle)
            onToggle();
        return;
    }
    const Row *r = rowAt(pos.y());
    if (!r || r->kind != Row::Kind::entry)
        return;
    const HistoryItem item = r->item;
    if (r->undo && undoRect(item.id).contains(pos)) {
        if (onUndo)
            onUndo(item);
        return;
    }
    if (onOpen)
        onOpen(item);
}

bool PastList::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const Row *r = rowAt(he->pos().y());
        if (r && r->kind == Row::Kind::entry)
            QToolTip::showText(he->globalPos(), kTip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

// ---- the now row

namespace {
// The now title: large, wrapping, scaled about its top-left corner while finishing, so the
// lines never re-wrap during the morph.
class NowTitle : public parts::PlainButton
{
public:
    explicit NowTitle(std::function<void()> action) : PlainButton(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("nowTitle"));
    }
    void set(const QString &text, qreal size, qreal t)
    {
        m_text = text;
        m_size = size;
        m_t = t;
        setAccessibleName(text);
        update();
    }
    QFont font() const { return parts::tracked(Font::sans(m_size, QFont::Medium), -0.038 * m_size); }
    int heightFor(int w) const
    {
        QTextLayout l(m_text.isEmpty() ? QStringLiteral(" ") : m_text, font());
        return int(std::ceil(lay(l, w) - 0.04 * m_size));
    }
    qreal scale() const { return 1 - m_t * (1 - kNow.pastTitle / m_size); }
    // The width the text itself takes at `w`: what the tour's ring hugs.
    int textWidth(int w) const
    {
        QTextLayout l(m_text.isEmpty() ? QStringLiteral(" ") : m_text, font());
        lay(l, w);
        qreal most = 0;
        for (int i = 0; i < l.lineCount(); ++i)
            most = qMax(most, l.lineAt(i).naturalTextWidth());
        return qMin(w, int(std::ceil(most)));
    }

protected:
    qreal lay(QTextLayout &l, qreal w) const
    {
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        l.setTextOption(o);
        l.beginLayout();
        qreal y = -0.02 * m_size;
        while (true) {
            QTextLine line = l.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax<qreal>(1, w));
            line.setPosition(QPointF(0, y));
            y += line.height() * 0.96;
        }
        l.endLayout();
        return y + 0.02 * m_size;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QTextLayout l(m_text, font());
        lay(l, width());
        p.scale(scale(), scale());
        p.setPen(theme::mix(T::ink(), T::dim1(), m_t));
        l.draw(&p, QPointF(0, 0));
        if (m_t > 0) {
            const QColor strike = parts::inkAt(0.28 * m_t);
            for (int i = 0; i < l.lineCount(); ++i) {
                const QTextLine line = l.lineAt(i);
                p.fillRect(QRectF(0, line.y() + line.ascent() * 0.66, line.naturalTextWidth(), m_size / 14.0), strike);
            }
        }
    }

private:
    QString m_text;
    qreal m_size = 34;
    qreal m_t = 0;
};
} // namespace

NowRow::NowRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nowRow"));
    // Not Fixed: a fixed row is capped at its size hint (the height at 600 wide), which a
    // narrow column's wrapped title and actions exceed.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    m_dot = new parts::PulseDot(11, T::accent(), true, true, this);
    m_label = new parts::OneLine(QString(), parts::microFont(10), T::accent(), this);
    m_chip = new parts::ScopeChip(std::nullopt, false, this);
    m_title = new NowTitle([this] {
        if (onOpen)
            onOpen();
    });
    m_title->setParent(this);
    m_note = new parts::NoteLine({kMemoPlaceholder}, true, [this] {
        if (onOpen)
            onOpen();
    }, this);
    m_note->setObjectName(QStringLiteral("nowMemo"));
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("nowActions"));
    auto *aside = new theme::HoverText(QStringLiteral("나중에 하기"), 13, T::sub(), T::ink(), QFont::Normal, false, false,
                                       [this] {
                                           if (onSetAside)
                                               onSetAside();
                                       },
                                       m_actions);
    aside->setAccessibleName(QStringLiteral("나중에 하기"));
    auto *fin = new parts::UnderlinedAction(QStringLiteral("끝냈어요"), [this] {
        if (onFinish)
            onFinish();
    }, m_actions);
    m_aside = aside;
    m_fin = fin;
}

bool NowRow::actionsWrap(int contentW) const
{
    return m_aside->sizeHint().width() + kStyle.actionsGap + m_fin->sizeHint().width() > contentW;
}

int NowRow::actionsHeight(int contentW) const
{
    // One line as a rule; in a column too narrow for both, "끝냈어요" goes under "나중에 하기".
    const int line = qMax(m_aside->sizeHint().height(), m_fin->sizeHint().height());
    return actionsWrap(contentW) ? qMax(kStyle.actionsMax, 2 * line + kStyle.actionsLineGap) : kStyle.actionsMax;
}

void NowRow::placeActions(int contentW)
{
    const QSize a = m_aside->sizeHint(), f = m_fin->sizeHint();
    const int line = qMax(a.height(), f.height());
    m_aside->setGeometry(0, (line - a.height()) / 2, a.width(), a.height());
    if (actionsWrap(contentW))
        m_fin->setGeometry(0, line + kStyle.actionsLineGap + (line - f.height()) / 2, f.width(), f.height());
    else
        m_fin->setGeometry(a.width() + kStyle.actionsGap, (line - f.height()) / 2, f.width(), f.height());
}

void NowRow::setItem(const NowItem &item, const std::optional<QString> &team, qreal titleSize)
{
    m_item = item;
    m_titleSize = titleSize;
    m_label->setText(nowLabel(item));
    m_chip->setTeam(team);
    const NotePreview note = notePreview(item.context);
    m_note->setLines(note.lines, note.placeholder);
    static_cast<NowTitle *>(m_title)->set(item.title, titleSize, m_t);
    updateGeometry();
    place();
    update();
}

void NowRow::setProgress(qreal t)
{
    if (t == m_t)
        return;
    m_t = t;
    static_cast<NowTitle *>(m_title)->set(m_item.title, m_titleSize, t);
    updateGeometry();
    place();
    update();
}

int NowRow::titleHeight(int width) const
{
    return static_cast<NowTitle *>(m_title)->heightFor(qMax(1, width - Grid::content));
}

int NowRow::heightForWidth(int w) const
{
    const qreal k = 1 - m_t;
    const int note = qMin(kStyle.memoMax, m_note->sizeHint().height());
    const qreal h = kStyle.nowContentTop + kStyle.labelH + kStyle.titleGap + titleHeight(w) + k * (kStyle.memoTop + note)
        + k * (kStyle.actionsTop + actionsHeight(qMax(1, w - Grid::content)));
    return int(std::ceil(h));
}

QSize NowRow::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

QRectF NowRow::titleRect() const
{
    const qreal s = titleScale();
    return QRectF(m_title->pos(), QSizeF(m_title->width() * s, m_title->height() * s));
}

qreal NowRow::titleScale() const
{
    return static_cast<NowTitle *>(m_title)->scale();
}

QWidget *NowRow::memoView() const
{
    return m_note;
}

QWidget *NowRow::actionsView() const
{
    return m_actions;
}

void NowRow::place()
{
    const qreal k = 1 - m_t;
    const int x = Grid::content;
    const int w = qMax(1, width() - x);
    const qreal dotSize = 11 - 4 * m_t;
    const bool running = m_t <= 0;
    m_dot->setLook(dotSize, running ? T::accent() : theme::mix(T::accent(), T::dim5(), qMin<qreal>(1, m_t * 2)), running,
                   running && !kit::Motion::reduceMotion());
    const QSize ds = m_dot->sizeHint();
    m_dot->setGeometry(QRectF(Grid::railCentre - ds.width() / 2.0, kStyle.dotCentre - ds.height() / 2.0, ds.width(), ds.height())
                           .toAlignedRect());
    int y = kStyle.nowContentTop;
    const QSize chip = m_chip->sizeHint();
    const int labelW = qMax(0, qMin(m_label->sizeHint().width(), w - chip.width() - 8));
    m_label->setGeometry(x, y, labelW, kStyle.labelH);
    m_chip->setGeometry(x + labelW + 8, y, chip.width(), chip.height());
    y += kStyle.labelH + kStyle.titleGap;
    const int th = titleHeight(width());
    m_title->setGeometry(x, y, w, th);
    if (kit::AnchorRegistry *anchors = kit::AnchorRegistry::of(this))
        anchors->set(QStringLiteral("title"), m_title, QRect(0, 0, static_cast<NowTitle *>(m_title)->textWidth(w), th));
    y += th;
    y += int(std::round(k * kStyle.memoTop));
    const int note = qMin(kStyle.memoMax, m_note->sizeHint().height());
    m_note->setGeometry(x, y, w, int(std::round(k * note)));
    m_note->setVisible(k > 0);
    y += int(std::round(k * note));
    y += int(std::round(k * kStyle.actionsTop));
    placeActions(w);
    m_actions->setGeometry(x, y, w, int(std::round(k * actionsHeight(w))));
    m_actions->setVisible(k > 0);
    if (onTitleWidth && w != m_lastTitleW) {
        m_lastTitleW = w;
        onTitleWidth(w);
    }
}

void NowRow::resizeEvent(QResizeEvent *)
{
    place();
}

void NowRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    parts::Rail::paint(p, QRectF(Grid::time + Grid::gap, 0, Grid::rail, height()), 1 - m_t);
    const QFont f = timeFont(QFont::DemiBold);
    const QFontMetricsF fm(f);
    const QString hm = Dates::string(m_item.at, QStringLiteral("HH:mm"), false);
    p.setFont(f);
    p.setPen(theme::mix(T::accent(), T::dim2(), m_t));
    p.drawText(QPointF(Grid::time - fm.horizontalAdvance(hm), kStyle.nowTimeTop + fm.ascent()), hm);
}

} // namespace varno::now
