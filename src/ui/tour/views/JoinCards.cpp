/*
 * Builds the joined card, the toast for a new member and the layer that flies a picture of a card
 * to a point. Names go through plainName before they are laid out, and the toast's wording comes
 * from toastSentence both for the accessible text and for the label, which is fitted to its width.
 * The card and the toast play their entrance on the first show, guarded by m_entered. The flight
 * keeps elapsed seconds as its changing state: the animation advances them, and paintEvent asks
 * flyFrame for the geometry of that moment.
 */
#include "ui/tour/views/JoinCards.h"
#include "model/Korean.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/TourKit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace varno::tourviews {

QString subjectParticle(const QString &name)
{
    return Korean::subjectParticle(name);
}

QString plainName(const QString &name) { return kit::PlainText::flatten(name).trimmed(); }

QString toastLine(const QString &mate, const QString &team)
{
    return kit::PlainText::wholeText(toastSentence(mate, team));
}

kit::PlainText::Sentence toastSentence(const QString &mate, const QString &team)
{
    // The particle depends on how the name ends, so it is chosen from the cleaned name, the one
    // the reader sees, and not from the raw input.
    const QString m = plainName(mate);
    return {{m, true}, {subjectParticle(m) + QLatin1Char(' ')}, {plainName(team), true}, {QStringLiteral("에 들어왔어요")}};
}

// ---- joined card

JoinedCard::JoinedCard(const QString &team, const QString &title, const QString &bodyText, std::function<void()> skip,
                       std::function<void()> tour, QWidget *parent)
    : QWidget(parent), m_skip(std::move(skip)), m_tour(std::move(tour))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(380);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(26, 26, 26, 20);
    col->setSpacing(0);
    auto *confirm = new QHBoxLayout;
    confirm->setSpacing(8);
    confirm->addWidget(new Strip(T::accent(), 6, 6, true, this));
    auto *line = textLabel(QString(), Font::sans(12, QFont::Medium), T::accent(), false, this);
    const kit::PlainText::NamedLine joined{QString(), plainName(team), QStringLiteral("에 참여했어요")};
    const QString text = joined.text();
    // The column is 380 - 2 * 26 = 328 wide; the dot (6) and the spacing (8) take 14, which leaves
    // 314 for the line. Changing the margins, dot or spacing means changing these numbers too.
    line->setText(kit::PlainText::elideName(joined, QFontMetricsF(line->font()), 328 - 14));
    // The label may hold a shortened name, so the accessible name carries the full sentence.
    line->setAccessibleName(text);
    confirm->addWidget(line, 1);
    col->addLayout(confirm);
    col->addSpacing(12);
    QFont tf = Font::sans(20, QFont::DemiBold);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    col->addWidget(wrapText(title, tf, T::ink(), this));
    col->addSpacing(6);
    col->addWidget(wrapText(bodyText, Font::sans(13), T::dim1(), this));
    col->addSpacing(22);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addStretch(1);
    // The callback is tested when clicked because calling an empty std::function throws.
    row->addWidget(quietButton(QStringLiteral("건너뛰기"), [this] {
        if (m_skip)
            m_skip();
    }, this));
    row->addWidget(new InkButton(QStringLiteral("둘러보기"), 36, 10, false, [this] {
        if (m_tour)
            m_tour();
    }, this));
    col->addLayout(row);
}

void JoinedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPaper(p, rect());
}

void JoinedCard::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // std::exchange returns the old flag and sets it in one step, so hiding and showing the card
    // again does not replay the entrance.
    if (!std::exchange(m_entered, true))
        sheetIn(this);
}

// ---- join toast

JoinToastView::JoinToastView(const QString &mate, const QString &team, QWidget *parent)
    : QWidget(parent), m_line(toastLine(mate, team))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(11);
    row->addWidget(new TourAvatar(plainName(mate), 30, 12, false, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // What the row leaves for text: 300 - 28 (side margins) - 30 (avatar) - 11 (spacing) = 231.
    const qreal room = cardWidth - 28 - 30 - 11;
    auto *first = textLabel(QString(), Font::sans(12.5, QFont::DemiBold), T::ink(), false, this);
    first->setText(kit::PlainText::fitNames(toastSentence(mate, team), first->font(), room));
    first->setAccessibleName(m_line);
    texts->addWidget(first);
    texts->addWidget(textLabel(QStringLiteral("이제 서로 지금 하는 일이 보여요"), Font::sans(12), T::sub(), false, this));
    row->addLayout(texts, 1);
    // A notification, heard as it comes up, like the window's toast.
    const QString said = m_line + QStringLiteral(" · 이제 서로 지금 하는 일이 보여요");
    // The lambda owns a copy of the text, since it is called after the constructor's locals are
    // gone.
    kit::setAccessible(this, kit::AccessibleControl{QAccessible::Notification, [said] { return said; }, {}, {}});
}

void JoinToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFA, 0xF9, 0xF6, 247));
    p.drawPath(kit::Shapes::continuousRect(r, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x14, 0x13, 0x0F, 46), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(r, 14, 0.5));
}

void JoinToastView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!std::exchange(m_entered, true)) {
        riseIn(this, -6, 300);
        // Sent inside the first-show guard, so the toast is announced once. The role and text were
        // set in the constructor and are ready when a screen reader reacts.
        if (QAccessible::isActive()) {
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }
}

// ---- fly-away

FlyFrame flyFrame(double t, QPointF origin, QSizeF size, QPointF target)
{
    const QPointF start(origin.x() + size.width() * 0.5, origin.y() + size.height() * 0.5);
    // The move and the shrink share m and take the whole 0.62 s; clamping holds the card still for
    // times outside that range.
    const qreal m = kit::Motion::cubic(0.6, 0, 0.3, 1).valueForProgress(std::clamp(t / 0.62, 0.0, 1.0));
    // The fade waits 0.12 s and lasts 0.5 s, so it ends together with the move. At t = 0.37 its
    // linear progress is 0.5, OutQuad makes that 0.75, and the opacity is 0.25.
    const qreal f = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::clamp((t - 0.12) / 0.5, 0.0, 1.0));
    FlyFrame fr;
    fr.center = start + (target - start) * m;
    fr.scale = 1 + (0.03 - 1) * m;
    fr.opacity = 1 - f;
    return fr;
}

FlyAwayView::FlyAwayView(QWidget *card, QPointF origin, QSizeF size, QPointF target, QWidget *parent)
    : QWidget(parent), m_origin(origin), m_target(target), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (card) {
        // Resizing first makes the card lay itself out at the size the flight starts from; after
        // the grab only the pixmap is needed.
        card->resize(size.toSize());
        m_picture = card->grab();
    }
    // The animated value is seconds and the duration is milliseconds. With the default linear
    // easing the value equals the time passed; the easing belongs to flyFrame, and a curve here
    // would apply it twice.
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(0.62);
    m_anim.setDuration(620);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_elapsed = v.toDouble();
        update();
    });
}

void FlyAwayView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (kit::Motion::reduceMotion()) {
        // Reduced motion skips to the end of the flight, where the card has faded out.
        m_elapsed = 0.62;
        return;
    }
    // A finished flight has a non-zero elapsed time, so showing the layer again does not restart
    // it.
    if (m_anim.state() != QAbstractAnimation::Running && m_elapsed == 0)
        m_anim.start();
}

void FlyAwayView::paintEvent(QPaintEvent *)
{
    const FlyFrame f = flyFrame(m_elapsed, m_origin, m_size, m_target);
    if (f.opacity <= 0 || m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(f.opacity);
    const QSizeF s = m_size * f.scale;
    // The picture is scaled about its centre, in this layer's own coordinates, so origin and
    // target must be given in them. The source rectangle is in the pixmap's pixels, which draws a
    // high-density grab whole.
    p.drawPixmap(QRectF(f.center.x() - s.width() / 2, f.center.y() - s.height() / 2, s.width(), s.height()),
                 m_picture, QRectF(m_picture.rect()));
}

} // namespace varno::tourviews
