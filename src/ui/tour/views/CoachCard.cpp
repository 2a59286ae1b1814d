/*
 * Builds the dark coach card, its compact pill form and the orange button both use. The
 * constructors turn the content into a fixed stack of child widgets and keep no copy of it, so
 * changed content needs a new widget. Clicks go from the children to the callbacks handed in, each
 * of which may be empty and is tested at the click. Both forms play their entrance on the first
 * show only.
 */
#include "ui/tour/views/CoachCard.h"

#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/KeysArt.h"
#include "ui/tour/views/TourKit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <utility>
#include <QVBoxLayout>
#include <cmath>

namespace varno::tourviews {

namespace {
// The tracking is an absolute distance, not a percentage, so callers scale it by the font size
// themselves: -0.02 at size 21 gives -0.42.
QFont tracked(qreal size, QFont::Weight w, qreal tracking)
{
    QFont f = Font::sans(size, w);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}
} // namespace

OrangeButton::OrangeButton(const QString &text, qreal fontSize, int padH, int height, qreal radius, bool capsule,
                           std::function<void()> action, QWidget *parent)
    : parts::PlainButton(std::move(action), parent), m_font(fontSize), m_padH(padH), m_height(height),
      m_radius(radius), m_capsule(capsule)
{
    // The label has to be set before the size is fixed, because sizeHint() measures it. The size
    // is taken just this once.
    setLabelText(text);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QSize OrangeButton::sizeHint() const
{
    // Rounded up so the text never loses a fraction of a pixel: a label 60.3 wide with a padding
    // of 15 gives 61 + 30 = 91. The font must match the one in paintEvent().
    const qreal w = QFontMetricsF(Font::sans(m_font, QFont::DemiBold)).horizontalAdvance(labelText());
    return QSize(int(std::ceil(w)) + 2 * m_padH, m_height);
}

static QPainterPath buttonShape(const QRectF &r, bool capsule, qreal radius)
{
    return capsule ? kit::Shapes::capsule(r) : kit::Shapes::continuousRect(r, radius);
}

bool OrangeButton::hitButton(const QPoint &pos) const
{
    // Tests the centre of the pixel against the same outline that is painted, so clicks in the
    // cut-off corners miss the button.
    return buttonShape(rect(), m_capsule, m_radius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OrangeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Tone::orange());
    p.drawPath(buttonShape(rect(), m_capsule, m_radius));
    p.setPen(T::ink());
    p.setFont(Font::sans(m_font, QFont::DemiBold));
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, labelText());
}

// ---- coach card

QString CoachCard::shown(const QString &text) { return varno::platform::words::sentence(text); }

// Picks the hint by precedence: a key held by another program comes first, since pressing it would
// not reach the app, then a chord reported by the desktop, and the default wording only when that
// chord is empty.
QString CoachCard::keysHint(bool held)
{
    if (held)
        return QStringLiteral("Alt+Space 대신 여기를 눌러 열어요");
    // The key the desktop gave the app's action, where the person chose another in its settings.
    if (const QString chord = varno::platform::desktopCaptureChord(); !chord.isEmpty())
        return chord + QStringLiteral(" · 여기를 눌러도 돼요");
    return shown(QStringLiteral("option 누른 채로 space · 여기를 눌러도 돼요"));
}

CoachCard::CoachCard(const CoachContent &c, CoachProgress progress, Callbacks cb, QWidget *parent)
    : QWidget(parent), m_cb(std::move(cb))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(int(std::round(c.width)));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(0);
    col->addWidget(new TourDots(progress.total, progress.on, this));
    col->addSpacing(12);
    const qreal s = c.big ? 21 : 17;
    col->addWidget(wrapText(shown(c.title), tracked(s, QFont::DemiBold, -0.02 * s), Tone::cream(), this));
    if (!c.body.isEmpty()) {
        col->addSpacing(6);
        col->addWidget(wrapText(shown(c.body), Font::sans(13), Tone::with(Tone::cream(), 0.72), this));
    }
    // With the drawn keys, the skip link shares the hint's row. The button row below adds it only
    // when there are no keys, so a card never shows it twice; a card with neither keys nor a
    // button shows none.
    if (c.keys) {
        col->addSpacing(18);
        m_keys = new KeysArt(KeysArt::defaultUpper(), KeysArt::defaultDark(), [this] {
            if (m_cb.openSheet)
                m_cb.openSheet();
        }, this);
        col->addWidget(m_keys);
        col->addSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(textLabel(keysHint(c.keysHeld), Font::sans(11.5), Tone::with(Tone::cream(), 0.5), false, this));
        row->addStretch(1);
        if (c.skip)
            row->addWidget(skipLink(*c.skip));
        col->addLayout(row);
    }
    if (c.btn) {
        col->addSpacing(16);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new OrangeButton(shown(*c.btn), 12.5, 15, 32, 9, false, [this] {
            if (m_cb.action)
                m_cb.action();
        }, this), 0, Qt::AlignLeft);
        row->addStretch(1);
        // Without the drawn keys the skip link sits beside the button.
        if (c.skip && !c.keys)
            row->addWidget(skipLink(*c.skip), 0, Qt::AlignVCenter);
        col->addLayout(row);
    }
}

QWidget *CoachCard::skipLink(const QString &label)
{
    auto *skip = new theme::HoverText(shown(label), 12, Tone::with(Tone::cream(), 0.55), Tone::with(Tone::cream(), 0.9),
                                      QFont::Normal, false, false, [this] {
                                          if (m_cb.onSkip)
                                              m_cb.onSkip();
                                      }, this);
    skip->setObjectName(QStringLiteral("coachSkip"));
    skip->setAccessibleName(shown(label));
    skip->setFixedSize(skip->sizeHint());
    return skip;
}

void CoachCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintInk(p, rect());
}

void CoachCard::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // exchange() hands back the old flag while setting it, so a card hidden and shown again does
    // not rise a second time.
    if (!std::exchange(m_entered, true))
        riseIn(this, 10, 350);
}

// ---- coach pill

CoachPill::CoachPill(const QString &title, const QString &bodyText, std::optional<QString> btn, qreal width,
                     bool fit, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 6, 0);
    texts->addWidget(cardText(CoachCard::shown(title), Font::sans(12.5, QFont::DemiBold), Tone::cream(), !fit, this));
    if (!bodyText.isEmpty())
        texts->addWidget(
            cardText(CoachCard::shown(bodyText), Font::sans(11.5), Tone::with(Tone::cream(), 0.7), !fit, this));
    row->addLayout(texts, 1);
    // The button makes the pill at least 8 + 28 + 8 = 44 high, so the minimum of 40 below can
    // matter only to a pill without one. As a capsule, the button ignores the radius passed here.
    if (btn)
        row->addWidget(new OrangeButton(CoachCard::shown(*btn), 12, 12, 28, 14, true, [this] {
            if (m_action)
                m_action();
        }, this));
    setMinimumHeight(40);
    // A fitted pill is held at its layout's size hint and follows it when the content changes;
    // `width` is then unused. Otherwise the width is fixed and the height is left to the layout.
    if (fit)
        row->setSizeConstraint(QLayout::SetFixedSize);
    else
        setFixedWidth(int(std::round(width)));
}

void CoachPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintInk(p, rect());
}

void CoachPill::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!std::exchange(m_entered, true))
        riseIn(this, 10, 300);
}

} // namespace varno::tourviews
