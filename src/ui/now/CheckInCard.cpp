/*
 * Turns a CheckInModel into the card's visible face and sends clicks back through the model's
 * callbacks. The model's changed signal runs sync(), which either replaces the whole face through
 * build() or adjusts the live widgets of the ask face and the selected row. Those widgets are
 * remembered in guarded pointers and in m_rows, which must be reset before another face fills
 * them. A replaced face is announced with contentChanged, each frame of an animated question fold
 * with folding, and a fold without animation with both.
 */
#include "ui/now/CheckInCard.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/PlainText.h"

#include "platform/PlatformWords.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/parts/NotifyParts.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace varno::now {

using parts::flattened;
using parts::OneLine;
using parts::tracked;
using parts::WrapText;

namespace {
// Margins run left, top, right, bottom. The resting face has 15 instead of 19 on the right, where
// its close button sits.
constexpr struct {
    QMargins faceInsets{19, 17, 19, 18};
    QMargins restingInsets{19, 17, 15, 18};
    qreal caption = 10;
    qreal captionTrack = 1.6;
    qreal since = 10.5;
    qreal task = 21;
    qreal taskTrack = -0.735;
    qreal question = 15.5;
    qreal note = 12.5;
    qreal rowName = 14.5;
    qreal rowFolder = 9.5;
    qreal listCaption = 9.5;
    qreal heading = 17;
    int foldMs = 180;
} kStyle;

using parts::NotifyTone;

// A null entry becomes a stretch, so {dot, caption, nullptr, since} pushes since to the right
// edge. The stretch counts as a layout item, which matters to callers that insert or address items
// by index. The row takes over the widgets as its children.
QWidget *hbox(std::initializer_list<QWidget *> items, int spacing, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *i : items) {
        if (i)
            l->addWidget(i);
        else
            l->addStretch(1);
    }
    return w;
}

// A plain text button in one font and colour.
class TextButton : public parts::PlainButton
{
public:
    TextButton(QString text, QFont font, QColor color, std::function<void()> action)
        : PlainButton(std::move(action)), m_text(std::move(text)), m_font(std::move(font)), m_color(color)
    {
        // Reads the member, as the parameter has been moved from. The text is only painted, so a
        // screen reader needs it as a name.
        setAccessibleName(m_text);
        setCursor(Qt::PointingHandCursor);
        // Fixed both ways, so a row's spare width goes to its stretch and the clickable area stays
        // as large as the words.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_font);
        // Rounded up with one unit to spare, so a fractional width cannot cut the last glyph: an
        // advance of 41.3 gives 43.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
};

// A hairline across its width; with `body`, the block under it starts 12 below.
class Separated : public QWidget
{
public:
    // The gap is the layout's top margin, so the line painted at y 0 stays clear of the body. With
    // a gap of 0 the body starts at the line itself.
    Separated(QWidget *body, QColor line, int gap) : m_line(line)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, gap, 0, 0);
        l->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 0.5), m_line);
    }

private:
    QColor m_line;
};

// The bottom tray: sunken, a hairline on top, clipped to the card's rounded bottom.
class Tray : public QWidget
{
public:
    explicit Tray(NotifyTone tone) : m_tone(tone) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is the content widget right under the window.
        QWidget *card = this;
        // Climbs until the parent is the window. The rounded clip below is right only while the
        // card is a direct child of its window; one more container in between would become the
        // shape that is clipped to.
        while (card->parentWidget() && !card->parentWidget()->isWindow())
            card = card->parentWidget();
        // The card's rectangle in the tray's own coordinates. A tray lying 200 below the card's
        // top gets a rectangle starting at y -200, so the top corners fall outside it and only the
        // bottom ones shape the fill.
        const QRectF cardRect = QRectF(card->rect()).translated(-mapTo(card, QPoint(0, 0)));
        p.setClipPath(kit::Shapes::continuousRect(cardRect, parts::kFloatingCard.radius));
        p.fillRect(rect(), m_tone.sunken());
        p.fillRect(QRectF(0, 0, width(), 0.5), m_tone.hairline());
    }

private:
    NotifyTone m_tone;
};

QFont mono(qreal size, qreal track = 0)
{
    return tracked(parts::monoFont(size), track);
}

OneLine *caption(const QString &s, const QColor &c)
{
    return new OneLine(s, mono(kStyle.caption, kStyle.captionTrack), c);
}

} // namespace

// The model is held by reference and must outlive the card. The sync() at the end builds the first
// face before a caller can connect to the signals, so its contentChanged goes unheard and the
// first size has to be read from sizeHint().
CheckInCard::CheckInCard(CheckInModel &model, NotifyTone tone, QWidget *parent)
    : QWidget(parent), m_model(model), m_tone(tone), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    connect(&m_model, &CheckInModel::changed, this, &CheckInCard::sync);
    sync();
}

int CheckInCard::heightForWidth(int w) const
{
    // Faces without wrapping text have no height-for-width of their own.
    return m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(w) : m_layout->totalSizeHint().height();
}

// The width is fixed by the floating card's style; only the height depends on the face, measured
// at that same width so wrapped text is counted.
QSize CheckInCard::sizeHint() const
{
    return QSize(parts::kFloatingCard.width, heightForWidth(parts::kFloatingCard.width));
}

// Runs on each change of the model and may be called at any time. Picks are compared on the two
// list faces only, the item and its title on the ask face only, so a change in data a face does
// not show leaves it standing.
void CheckInCard::sync()
{
    const Stage s = m_model.stage();
    const bool listStage = s == Stage::picking || s == Stage::next;
    // The ask face is about one item: another (or the same renamed) is another face.
    const bool otherItem = s == Stage::ask && (m_model.item() != m_shownItem || m_model.title() != m_shownTitle);
    if (!m_built || s != m_shown || (listStage && m_model.picks() != m_shownPicks) || otherItem
        || (s == Stage::ask && m_model.showBackoff() != bool(m_backoff) && !m_model.pressedKeep())) {
        // The change may come from a click on a button inside this very face, so the face is
        // deleted later, once that handler has returned. Until then it is still a child of the
        // card, hence it leaves the layout and is hidden at once.
        if (m_face) {
            m_layout->removeWidget(m_face);
            m_face->hide();
            m_face->deleteLater();
        }
        // These are plain pointers to rows owned by the old face. They are dropped before build(),
        // which appends the new ones.
        m_rows.clear();
        m_shown = s;
        m_built = true;
        // What the new face is built from; the next sync() compares the model with these copies.
        m_shownPicks = m_model.picks();
        m_shownItem = m_model.item();
        m_shownTitle = m_model.title();
        m_face = build(s);
        m_layout->addWidget(m_face);
        m_face->show();
        Q_EMIT contentChanged();
        return;
    }
    // In place: the flags of the ask face and the selected row.
    if (s == Stage::ask) {
        // A pressed keep answer holds the face as it is: the other two answers dim, all three stop
        // taking clicks, the dot stops pulsing, the offer goes and the question folds away.
        const bool keep = m_model.pressedKeep();
        if (m_keep)
            m_keep->setOn(keep);
        if (m_switch) {
            m_switch->setPressed(m_model.pressedSwitch());
            m_switch->setDimmed(keep);
        }
        if (m_finish)
            m_finish->setDimmed(keep);
        for (QWidget *w : {static_cast<QWidget *>(m_keep.data()), static_cast<QWidget *>(m_switch.data()),
                           static_cast<QWidget *>(m_finish.data())})
            if (w)
                w->setEnabled(!keep);
        if (m_askDot)
            m_askDot->setLook(7, m_tone.accentDot(), false, !keep && !kit::Motion::reduceMotion());
        if (m_backoff)
            m_backoff->setVisible(m_model.showBackoff() && !keep);
        // The cast also yields null when there is no such label, so no separate check is needed.
        if (auto *since = qobject_cast<OneLine *>(m_since.data()))
            since->setText(m_model.since());
        foldQuestion(keep, true);
    }
    // Relies on m_rows having the order of the picks. When sel moves from 0 to 1, row 0 is
    // switched off and row 1 on, while the others return early. A sel outside the list leaves no
    // row selected; on faces without rows the loop does nothing.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == m_model.sel());
}

// Forgets the live parts of the previous face before building. That face is only scheduled for
// deletion, so the guarded pointers have not become null by themselves and sync() would go on
// updating hidden widgets. A new question starts unfolded, which m_folded has to match.
QWidget *CheckInCard::build(Stage s)
{
    m_askDot = nullptr;
    m_question = nullptr;
    m_keep = nullptr;
    m_switch = m_finish = nullptr;
    m_backoff = nullptr;
    m_since = nullptr;
    m_folded = false;
    switch (s) {
    case Stage::ask: return askView();
    case Stage::picking: return pickingView();
    case Stage::started: return startedView();
    case Stage::done: return doneView();
    case Stage::next: return nextView();
    case Stage::resting: return restingView();
    }
    // Reached only by a value outside the enum; sync() puts the result into the layout, so it must
    // be a widget.
    return new QWidget;
}

namespace {
constexpr int kTaskLines = 3;

// The title of the item the card talks about; wraps and grows the card, up to a few lines: a
// longer one is cut with "…", so the answers below stay on the screen.
WrapText *taskText(const QString &title, bool struck, const NotifyTone &tone)
{
    auto *t = new WrapText(title, tracked(Font::sans(kStyle.task, QFont::DemiBold), kStyle.taskTrack),
                           struck ? tone.ink2() : tone.ink());
    // Sets the same title again, this time with the line limit.
    t->setText(kit::PlainText::Sentence{{title, true}}, kTaskLines);
    t->setLineBox(0.42, 0.21, 0.21);
    if (struck) {
        QColor c = tone.ink();
        c.setAlphaF(0.3f);
        t->setStrike(c);
    }
    return t;
}

// The widget has no parent until a caller adds it to a layout, which then owns it.
QWidget *column(QMargins insets, int spacing = 0)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(insets);
    l->setSpacing(spacing);
    return w;
}

// Unchecked cast: valid only for widgets made by column(). The rows from hbox() have a horizontal
// layout and need their own cast.
QVBoxLayout *lay(QWidget *w)
{
    return static_cast<QVBoxLayout *>(w->layout());
}
} // namespace

// Builds the face from top to bottom and records the widgets that sync() later changes in place.
// It can also be built with keep already pressed, so each part takes that state from the start.
QWidget *CheckInCard::askView()
{
    const NotifyTone &t = m_tone;
    const bool keep = m_model.pressedKeep();
    QWidget *face = column(kStyle.faceInsets);
    auto *dot = new parts::PulseDot(7, t.accentDot(), false, !keep && !kit::Motion::reduceMotion());
    m_askDot = dot;
    auto *since = new OneLine(m_model.since(), mono(kStyle.since), t.ink3());
    since->setAlignment(Qt::AlignRight);
    m_since = since;
    QWidget *head = hbox({dot, caption(QStringLiteral("지금 하는 일"), t.accent()), nullptr, since}, 9);
    // Items 0 to 2 are the dot, the caption and the stretch; the extra 8 goes in front of the
    // since text and keeps a long caption away from it.
    static_cast<QHBoxLayout *>(head->layout())->insertSpacing(3, 8);
    lay(face)->addWidget(head);
    lay(face)->addSpacing(10);
    // Title and question share a column of their own, so the spacing of 4 between them disappears
    // together with the hidden question.
    QWidget *texts = column({}, 4);
    lay(texts)->addWidget(taskText(m_model.title(), false, t));
    auto *question = new OneLine(QStringLiteral("계속하고 있나요?"), tracked(Font::sans(kStyle.question, QFont::Medium), -0.31),
                                 t.ink2());
    m_question = question;
    lay(texts)->addWidget(question);
    lay(face)->addWidget(texts);
    lay(face)->addSpacing(17);
    const auto &cb = m_model.callbacks;
    // The answers are about the item the face asks after.
    const QString item = m_model.item();
    // The callback is looked up when the answer is clicked, not when the face is built, so
    // callbacks replaced in the model take effect without a rebuild. The same holds for the two
    // answers below.
    auto *keepW = kit::acting(new parts::HighlightWord(QStringLiteral("네, 그대로"), t, keep),
                              kit::ItemAct(item, [this](const QString &drawn) { CheckInModel::call(m_model.callbacks.onKeep, drawn); }));
    auto *sw = kit::acting(new parts::NotifyAnswer(QStringLiteral("다른 일로"), t, m_model.pressedSwitch(), keep),
                           kit::ItemAct(item, [this](const QString &drawn) { CheckInModel::call(m_model.callbacks.onSwitch, drawn); }));
    auto *fin = kit::acting(new parts::NotifyAnswer(QStringLiteral("끝났어요"), t, false, keep),
                            kit::ItemAct(item, [this](const QString &drawn) { CheckInModel::call(m_model.callbacks.onFinish, drawn); }));
    Q_UNUSED(cb);
    m_keep = keepW;
    m_switch = sw;
    m_finish = fin;
    for (QWidget *w : {static_cast<QWidget *>(keepW), static_cast<QWidget *>(sw), static_cast<QWidget *>(fin)})
        w->setEnabled(!keep);
    QWidget *answers = hbox({keepW, sw, fin, nullptr}, 16);
    static_cast<QHBoxLayout *>(answers->layout())->setAlignment(Qt::AlignBottom);
    // Covers the three answers and leaves out item 3, the stretch. They then share a bottom edge
    // even when their heights differ; a further answer would need a higher bound.
    for (int i = 0; i < 3; ++i)
        answers->layout()->itemAt(i)->setAlignment(Qt::AlignBottom);
    lay(face)->addWidget(answers);
    // The offer to stop asking, after two keep-going answers.
    auto *text = new WrapText(QStringLiteral("세 번째 확인이에요. 오늘은 그만 물어볼까요?"), Font::sans(kStyle.note), t.ink2());
    auto *stop = new TextButton(QStringLiteral("그만"), Font::sans(kStyle.note, QFont::Medium), t.accent(),
                                [this] { CheckInModel::call(m_model.callbacks.onStopToday); });
    QWidget *offerRow = hbox({text, stop}, 12);
    // The text may wrap; the button stays beside its first line instead of being centred against
    // the whole block.
    static_cast<QHBoxLayout *>(offerRow->layout())->setAlignment(stop, Qt::AlignTop);
    auto *offer = new Separated(offerRow, t.hairline(), 12);
    // The 14 above the offer is a margin inside the box, not spacing in the face, so hiding the
    // box removes the gap too.
    QWidget *offerBox = column(QMargins(0, 14, 0, 0));
    lay(offerBox)->addWidget(offer);
    m_backoff = offerBox;
    offerBox->setVisible(m_model.showBackoff() && !keep);
    lay(face)->addWidget(offerBox);
    // Does nothing unless keep is pressed. If it is, the question is hidden without animation and
    // both signals go out while the face is not yet in the card's layout; sync() emits
    // contentChanged again once it is.
    foldQuestion(keep, false);
    return face;
}

// Returns early when there is no question or the wanted state is already set, so sync() can call
// it on each change. m_folded is set at the start rather than at the end, which keeps a repeated
// call from starting a second animation in the same direction.
void CheckInCard::foldQuestion(bool folded, bool animated)
{
    if (!m_question || folded == m_folded)
        return;
    m_folded = folded;
    QWidget *q = m_question;
    const int full = q->sizeHint().height();
    // The height changes in one step here, so contentChanged and folding are both emitted; the
    // animated path emits folding alone.
    if (!animated || kit::Motion::reduceMotion()) {
        q->setMaximumHeight(folded ? 0 : QWIDGETSIZE_MAX);
        q->setVisible(!folded);
        Q_EMIT contentChanged();
        Q_EMIT folding();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(q);
    q->setGraphicsEffect(effect);
    auto *anim = new QVariantAnimation(q);
    anim->setDuration(kStyle.foldMs);
    anim->setEasingCurve(kit::Motion::standard());
    // One value drives both opacity and height. With a full height of 20, the value 0.5 gives half
    // opacity and a maximum height of 10.
    anim->setStartValue(folded ? 1.0 : 0.0);
    anim->setEndValue(folded ? 0.0 : 1.0);
    // An unfold starts from a hidden widget, which would show nothing of the animation. Its
    // maximum height is still 0 from the finished fold, so it does not jump open.
    q->setVisible(true);
    // A new face deletes the question, possibly in the middle of a fold. The animation is its
    // child and the connections end with it; the card is checked separately before its signal is
    // emitted.
    QPointer<QWidget> guard(q);
    QPointer<CheckInCard> self(this);
    connect(anim, &QVariantAnimation::valueChanged, q, [guard, self, effect, full](const QVariant &v) {
        if (!guard)
            return;
        effect->setOpacity(v.toReal());
        guard->setMaximumHeight(int(std::round(full * v.toReal())));
        if (self)
            Q_EMIT self->folding();
    });
    connect(anim, &QVariantAnimation::finished, q, [guard, self, folded] {
        if (!guard)
            return;
        // Removing the effect also deletes it, so the question is painted directly again. Lifting
        // the height limit after an unfold lets the layout size it freely, instead of holding it
        // at the height measured when the animation began.
        guard->setGraphicsEffect(nullptr);
        guard->setVisible(!folded);
        guard->setMaximumHeight(folded ? 0 : QWIDGETSIZE_MAX);
        // The card takes the height of what it shows once the question has gone.
        if (self)
            Q_EMIT self->folding();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The caption or the empty message, and the rows' text, line up at 20 from the left: 8 from the
// block plus 12 from the inner box, or from the row's own painting. Without picks the block holds
// just the message and m_rows stays empty.
QWidget *CheckInCard::rowsBlock(const QString &title)
{
    const NotifyTone &t = m_tone;
    QWidget *block = column(QMargins(8, 0, 8, 8));
    auto *cap = new OneLine(title, mono(kStyle.listCaption, 1.33), t.ink3());
    cap->setContentsMargins(0, 0, 0, 0);
    QWidget *capBox = column(QMargins(12, 10, 12, 6));
    lay(capBox)->addWidget(cap);
    lay(block)->addWidget(capBox);
    const QList<Pick> &picks = m_model.picks();
    if (picks.isEmpty()) {
        auto *empty = new OneLine(QStringLiteral("적어둔 일이 없어요 · ") + platform::words::shortcut(QStringLiteral("⌥Space")),
                                  Font::sans(13.5), t.ink3());
        QWidget *box = column(QMargins(12, 4, 12, 10));
        lay(box)->addWidget(empty);
        lay(block)->addWidget(box);
        return block;
    }
    for (int i = 0; i < picks.size(); ++i) {
        // The row starts the card it shows, or nothing once the offer changed under it.
        auto *row = kit::acting(new CheckInRow(picks[i], i == m_model.sel(), t, {}),
                                kit::ItemAct(picks[i].id.toString(QUuid::WithoutBraces), [this, i](const QString &drawn) {
                                       // onChoose takes a position, so the drawn id must still be
                                       // found there. If the offer went from [A, B] to [B, A], a
                                       // click on A's row finds B at 0 and starts nothing; a list
                                       // that became shorter is caught by the bounds check.
                                       const QList<Pick> &now = m_model.picks();
                                       if (i < now.size() && now.at(i).id.toString(QUuid::WithoutBraces) == drawn)
                                           CheckInModel::call(m_model.callbacks.onChoose, i);
                                   }));
        // Appended in the order of the picks, since sync() matches rows to the selection by index.
        m_rows.append(row);
        lay(block)->addWidget(row);
    }
    return block;
}

// The labels vary by face but the actions do not: main always rests and side always opens
// everything. An empty main or hint leaves that part out, while side is always there.
QWidget *CheckInCard::tray(const QString &main, const QString &side, const QString &hint)
{
    const NotifyTone &t = m_tone;
    auto *tray = new Tray(t);
    auto *l = new QHBoxLayout(tray);
    l->setContentsMargins(19, 12, 19, 13);
    l->setSpacing(12);
    if (!main.isEmpty())
        l->addWidget(new TextButton(main, Font::sans(13, QFont::Medium), t.ink(), [this] { CheckInModel::call(m_model.callbacks.onRest); }));
    l->addWidget(new TextButton(side, Font::sans(13), t.ink2(), [this] { CheckInModel::call(m_model.callbacks.onOpenAll); }));
    l->addStretch(1);
    if (!hint.isEmpty())
        l->addWidget(new OneLine(hint, mono(10), t.ink3()));
    return tray;
}

// The key hints on this face are plain labels; the card handles no keys itself.
QWidget *CheckInCard::pickingView()
{
    const NotifyTone &t = m_tone;
    // No insets on the face itself, so the line and the tray reach both edges; the heading gets
    // its margins from its own column.
    QWidget *face = column({});
    QWidget *top = column(QMargins(19, 16, 19, 14));
    QWidget *head = hbox({caption(QStringLiteral("내려놓는 중"), t.ink3()), nullptr,
                          new OneLine(QStringLiteral("esc 취소"), Font::sans(12), t.ink3())},
                         9);
    lay(top)->addWidget(head);
    lay(top)->addSpacing(7);
    auto *title = new OneLine(m_model.title(), Font::sans(15), t.ink2());
    QColor strike = t.ink();
    strike.setAlphaF(0.25f);
    title->setStrike(strike);
    lay(top)->addWidget(title);
    lay(face)->addWidget(top);
    // An empty body and no gap leave just the line. The fixed height gives the otherwise empty
    // widget a size and keeps it from growing.
    auto *line = new Separated(new QWidget, t.hairline(), 0);
    line->setFixedHeight(1);
    lay(face)->addWidget(line);
    lay(face)->addWidget(rowsBlock(QStringLiteral("이제 무엇을 할까요")));
    lay(face)->addWidget(tray(QString(), QStringLiteral("전부 보기 →"), QStringLiteral("↑↓ 이동 · ⏎ 시작")));
    return face;
}

namespace {
// The finished state has a still dot in the ink colour; otherwise the dot takes the accent and
// pulses unless motion is reduced. No pointer to the parts is kept, so the since text stays as it
// was built.
QWidget *head(const QString &label, bool quiet, const QString &since, bool doneDot, const NotifyTone &t)
{
    QWidget *dot;
    if (doneDot)
        dot = new parts::PulseDot(7, t.ink(), false, false);
    else
        dot = new parts::PulseDot(7, t.accentDot(), false, !kit::Motion::reduceMotion());
    QWidget *row = hbox({dot, caption(label, quiet ? t.ink3() : t.accent()), nullptr}, 9);
    // Index 3 is the end of the row at this point, so the 8 lands between the stretch and the
    // since text added next.
    static_cast<QHBoxLayout *>(row->layout())->insertSpacing(3, 8);
    if (!since.isEmpty()) {
        auto *s = new OneLine(since, tracked(parts::monoFont(kStyle.since), 0), t.ink3());
        row->layout()->addWidget(s);
    }
    return row;
}
} // namespace

// The time text is a fixed phrase, not the model's since(), and undo is the one action offered.
QWidget *CheckInCard::startedView()
{
    const NotifyTone &t = m_tone;
    QWidget *face = column(kStyle.faceInsets);
    lay(face)->addWidget(head(QStringLiteral("지금 하는 일"), false, QStringLiteral("방금 시작"), false, t));
    lay(face)->addSpacing(10);
    lay(face)->addWidget(taskText(m_model.title(), false, t));
    lay(face)->addSpacing(13);
    auto *note = new WrapText(QStringLiteral("방금 바꿨어요."), Font::sans(kStyle.note), t.ink2());
    auto *undo = new TextButton(QStringLiteral("되돌리기"), Font::sans(kStyle.note, QFont::Medium), t.accent(),
                                [this] { CheckInModel::call(m_model.callbacks.onUndo); });
    lay(face)->addWidget(new Separated(hbox({note, undo}, 10), t.hairline(), 12));
    return face;
}

// Shows the title struck through and places the item in the day's count: an ordinal of 3 reads "오늘
// 끝낸 3번째 일입니다." An empty since() simply drops the time from the head.
QWidget *CheckInCard::doneView()
{
    const NotifyTone &t = m_tone;
    QWidget *face = column(kStyle.faceInsets);
    lay(face)->addWidget(head(QStringLiteral("끝났어요"), true, m_model.since(), true, t));
    lay(face)->addSpacing(10);
    lay(face)->addWidget(taskText(m_model.title(), true, t));
    lay(face)->addSpacing(13);
    auto *note = new WrapText(QStringLiteral("오늘 끝낸 ") + QString::number(m_model.doneOrdinal()) + QStringLiteral("번째 일입니다."),
                              Font::sans(kStyle.note), t.ink2());
    auto *undo = new TextButton(QStringLiteral("되돌리기"), Font::sans(kStyle.note, QFont::Medium), t.accent(),
                                [this] { CheckInModel::call(m_model.callbacks.onUndo); });
    lay(face)->addWidget(new Separated(hbox({note, undo}, 10), t.hairline(), 12));
    return face;
}

// Shares the rows and the tray with the picking face, but offers a rest in place of the key hint.
QWidget *CheckInCard::nextView()
{
    const NotifyTone &t = m_tone;
    QWidget *face = column({});
    QWidget *top = column(QMargins(19, 16, 19, 13));
    // A way to close it on the card itself, as every layer has (Escape is the other).
    auto *close = new parts::NotifyClose(t, [this] { CheckInModel::call(m_model.callbacks.onCancel); });
    lay(top)->addWidget(hbox({caption(QStringLiteral("방금 끝냈어요"), t.ink3()), nullptr, close}, 12));
    lay(top)->addSpacing(7);
    lay(top)->addWidget(new OneLine(QStringLiteral("다음은 무엇을 할까요?"), tracked(Font::sans(kStyle.heading, QFont::Medium), -0.425), t.ink()));
    lay(face)->addWidget(top);
    lay(face)->addWidget(rowsBlock(QStringLiteral("고를 만한 것")));
    lay(face)->addWidget(tray(QStringLiteral("잠깐 쉬기"), QStringLiteral("전부 보기 →"), QString()));
    return face;
}

QWidget *CheckInCard::restingView()
{
    const NotifyTone &t = m_tone;
    QWidget *face = column(kStyle.restingInsets);
    auto *close = new parts::NotifyClose(t, [this] { CheckInModel::call(m_model.callbacks.onCancel); });
    lay(face)->addWidget(hbox({new OneLine(QStringLiteral("지금은 쉬는 중입니다."), tracked(Font::sans(kStyle.heading, QFont::Medium), -0.425), t.ink()),
                               nullptr, close},
                              12));
    lay(face)->addSpacing(14);
    auto *again = new parts::HighlightWord(QStringLiteral("다시 시작하기"), t, false,
                                           [this] { CheckInModel::call(m_model.callbacks.onPickAgain); });
    // Without the alignment the column would stretch the word across the whole width of the card.
    lay(face)->addWidget(again, 0, Qt::AlignLeft);
    return face;
}

// ---- rows

CheckInRow::CheckInRow(Pick pick, bool selected, NotifyTone tone, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_pick(std::move(pick)), m_selected(selected), m_tone(tone)
{
    setAccessibleName(m_pick.name);
    setCursor(Qt::PointingHandCursor);
    // The row takes the full width of the list while its height stays that of sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row of a list, as the main picker's are: the highlighted one is read out as selected,
    // and as focused while the card has the keyboard (the one Return starts).
    kit::setAccessible(this, {QAccessible::ListItem, [this] { return m_pick.name; }, [this] { return readerState(); },
                              [this] { click(); }});
}

// Reported focus follows the selection, not Qt's keyboard focus, and only while the window is
// active. It is worked out on each request, so it reflects the current selection.
QAccessible::State CheckInRow::readerState() const
{
    QAccessible::State s = parts::selectedState(m_selected);
    s.focusable = true;
    s.focused = m_selected && window()->isActiveWindow();
    return s;
}

// An unchanged value returns early, so sync() can call this on each row without repaints or
// repeated announcements. m_selected has to be set before the events go out, as a reader answers
// them by asking for readerState().
void CheckInRow::setSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    update();
    if (!QAccessible::isActive())
        return;
    // These bits name the flags that changed, not their new values, so both are set when the row
    // is deselected as well.
    QAccessible::State changed;
    changed.selected = true;
    changed.focused = true;
    QAccessibleStateChangeEvent state(this, changed);
    QAccessible::updateAccessibility(&state);
    if (on && window()->isActiveWindow()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QSize CheckInRow::sizeHint() const
{
    const QFontMetricsF fm(Font::sans(kStyle.rowName, QFont::Medium));
    return QSize(300, int(std::ceil(fm.height() + 18)));
}

// Takes from the width the insets (24), the folder, the Return mark with its gap of 10, and 10
// before the folder. At width 300 with a folder of 40 and a mark of 11, a selected row leaves 300
// - 24 - 61 - 10 = 205 for the name, an unselected one 226. Fonts and gaps must match
// paintEvent(), or the name would run into the folder. A very narrow row is held at 0.
QString CheckInRow::shownName() const
{
    const QFont name = tracked(Font::sans(kStyle.rowName, m_selected ? QFont::Medium : QFont::Normal), -0.29);
    const QFontMetricsF fm(name), folderFm(parts::monoFont(kStyle.rowFolder)), markFm(parts::monoFont(11));
    qreal right = folderFm.horizontalAdvance(shownFolder());
    if (m_selected)
        right += 10 + markFm.horizontalAdvance(QStringLiteral("⏎"));
    const qreal room = width() - 24 - right - 10;
    return kit::PlainText::elide(m_pick.name, fm, qMax<qreal>(0, room));
}

// A row 300 wide allows (300 - 24) * 0.4 = 110.4. shownName() subtracts the width of this elided
// text, not of the full folder name.
QString CheckInRow::shownFolder() const
{
    // The folder's name takes at most two fifths of the row: the card's own name keeps the rest.
    return kit::PlainText::elide(m_pick.folder, QFontMetricsF(parts::monoFont(kStyle.rowFolder)), (width() - 24) * 0.4);
}

// Draws the background first, then the contents from the right edge inwards: the mark if selected,
// the folder, then the name. The selected look takes precedence over the hover tint.
void CheckInRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPainterPath shape = kit::Shapes::continuousRect(r, 9);
    if (m_selected)
        p.fillPath(shape, m_tone.rowBG());
    else if (hovered())
        p.fillPath(shape, m_tone.sunken());
    if (m_selected) {
        p.setPen(QPen(m_tone.rowRing(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(r, 9, 0.5));
    }
    const QRectF in = r.adjusted(12, 9, -12, -9);
    qreal right = in.right();
    if (m_selected) {
        const QFont mark = parts::monoFont(11);
        const qreal w = QFontMetricsF(mark).horizontalAdvance(QStringLiteral("⏎"));
        p.setFont(mark);
        p.setPen(m_tone.accent());
        p.drawText(QRectF(right - w, in.top(), w, in.height()), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("⏎"));
        // Moves the right edge in, so the folder shifts left to make room for the mark.
        right -= w + 10;
    }
    const QFont folder = parts::monoFont(kStyle.rowFolder);
    const QString folderText = shownFolder();
    const qreal fw = QFontMetricsF(folder).horizontalAdvance(folderText);
    p.setFont(folder);
    p.setPen(m_selected ? m_tone.accent() : m_tone.ink3());
    // Starts exactly one text width before the edge; the extra unit only keeps rounding from
    // clipping the last glyph.
    p.drawText(QRectF(right - fw, in.top(), fw + 1, in.height()), Qt::AlignVCenter | Qt::AlignLeft, folderText);
    p.setFont(tracked(Font::sans(kStyle.rowName, m_selected ? QFont::Medium : QFont::Normal), -0.29));
    p.setPen(m_tone.ink());
    // The rectangle spans the whole inner row, folder included. Only the eliding in shownName()
    // keeps the two texts apart.
    p.drawText(QRectF(in.left(), in.top(), in.width(), in.height()), Qt::AlignVCenter | Qt::AlignLeft, shownName());
}

} // namespace varno::now
