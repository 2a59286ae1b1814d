/*
 * Shows an update card in one of two forms: an offer with notes and answer buttons, or a progress
 * bar with a status line. The model's changed signal leads to refresh(), which builds new content,
 * drops the cached layout, updates the accessible texts and places the buttons again. layoutFor()
 * computes the geometry for one width, and sizing, button placement and painting all read that
 * same result. The text and the bar are painted by the card itself, while the two answers are
 * child widgets. Any change of content must reset m_layout before the geometry is read again.
 */
#include "ui/update/UpdateCard.h"

#include "ui/kit/Motion.h"
#include "ui/parts/NotifyParts.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace varno::updateui {

namespace {

const UpdateCardStyle &S = kUpdateCard;

QFont withTracking(QFont f, qreal tracking)
{
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QFont titleFont() { return withTracking(Font::sans(S.titleSize, QFont::Medium), S.titleTracking); }
QFont noteFont() { return withTracking(Font::sans(S.noteSize), S.noteTracking); }
QFont dotFont() { return Font::sans(S.noteSize); }
QFont fallbackFont() { return Font::sans(S.fallbackSize); }
QFont smallFont() { return Font::sans(S.footerSize); }
QFont monoFont() { return parts::monoFont(S.monoSize); }

qreal lineHeight(const QFont &f) { return QFontMetricsF(f).height(); }

// Wraps plain text at `width`; `spacing` between lines, `room` above the first and below the
// last. Returns the height of the whole box.
qreal wrap(QTextLayout &layout, qreal width, qreal spacing, qreal room)
{
    // Breaks between words where it can, and inside a word that is wider than the line, so a long
    // unbroken string stays within `width`.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = room;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (!first)
            y += spacing;
        first = false;
        // The width comes first: it is what lays the line out, and height() has no use before
        // that.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y + room;
}

} // namespace

// The geometry of one content at one width. The header fields are set in both forms; of the rest,
// layoutFor() fills either the offer part or the progress part and leaves the other at its
// defaults.
struct UpdateCardView::Layout {
    int width = 0;
    int height = 0;
    QRectF dot;
    QRectF title;
    QString titleText;
    QRectF version;
    // Offer.
    struct Note {
        // Held by pointer because a QTextLayout can be neither copied nor moved, while a Note has
        // to move into the vector.
        std::unique_ptr<QTextLayout> text;
        QPointF at;
        QRectF dot;
    };
    std::vector<Note> notes;
    std::unique_ptr<QTextLayout> fallback;
    QPointF fallbackAt;
    qreal answersY = 0;
    qreal answersH = 0;
    QRectF rule;
    QRectF footer;
    QString footerText;
    // Progress.
    QRectF track;
    QRectF status;
    QString statusText;
    QRectF percent;
};

UpdateCardView::UpdateCardView(update::UpdateCheck &model, parts::NotifyTone tone, std::function<void()> onLater,
                               std::function<void(bool)> onHover, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_tone(tone)
    , m_onLater(std::move(onLater))
    , m_onHover(std::move(onHover))
{
    setObjectName(QStringLiteral("updateCard"));
    setAttribute(Qt::WA_Hover);
    // The click just tells the model. The card changes its look when the model signals a change,
    // not here.
    m_accept = new parts::HighlightWord(QStringLiteral("받기"), tone, false, [this] { m_model.acceptOffer(); }, this);
    m_accept->setObjectName(QStringLiteral("updateAccept"));
    m_later = new parts::NotifyAnswer(QStringLiteral("나중에"), tone, false, false,
                                      [this] {
                                          if (m_onLater)
                                              m_onLater();
                                      },
                                      this);
    m_later->setObjectName(QStringLiteral("updateLater"));

    m_phaseIn.setDuration(S.phaseMs);
    m_phaseIn.setEasingCurve(kit::Motion::cubic(0.2, 0.8, 0.2, 1.0));
    m_phaseIn.setStartValue(0.0);
    m_phaseIn.setEndValue(1.0);
    // The fade touches nothing but the opacity used in paintEvent(). The buttons paint themselves,
    // so they do not fade with the body.
    connect(&m_phaseIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_bodyOpacity = v.toReal();
        update();
    });

    connect(&m_model, &update::UpdateCheck::changed, this, [this] { refresh(); });
    // Filled directly and not through refresh(), so the first content appears without a fade.
    m_content = updateCardContent(m_model.phase(), m_model.pending(), update::UpdateCheck::current(), m_model.failure(),
                                  m_model.started());
    describe();
    m_accept->setVisible(!m_content.progress && !m_content.failed);
    m_later->setVisible(!m_content.progress);
    // Stays last: the height depends on m_content and on the size hints of both buttons.
    resize(S.width, heightForWidth(S.width));
}

UpdateCardView::~UpdateCardView() = default;

bool UpdateCardView::refresh()
{
    UpdateCardContent next = updateCardContent(m_model.phase(), m_model.pending(), update::UpdateCheck::current(), m_model.failure(),
                                  m_model.started());
    // The model may signal a change that alters nothing on the card. Leaving here keeps the cached
    // layout and lets a running fade go on.
    if (next == m_content)
        return false;
    // Has to be read before m_content is overwritten in the next statement.
    const bool sectionChanged = next.progress != m_content.progress;
    m_content = std::move(next);
    // The cache is keyed by width alone. Without this reset, placeButtons() would get the old
    // geometry, for example when a second note arrives at an unchanged width.
    m_layout.reset();
    describe();
    m_accept->setVisible(!m_content.progress && !m_content.failed);
    m_later->setVisible(!m_content.progress);
    updateGeometry();
    // New content need not change the widget's size, and then no resize event would come to move
    // the buttons.
    placeButtons();
    // Only a switch between offer and progress fades in. A new percentage within the progress form
    // is repainted at once and does not disturb a fade under way.
    if (sectionChanged && isVisible() && !kit::Motion::reduceMotion()) {
        m_phaseIn.stop();
        m_bodyOpacity = 0;
        m_phaseIn.start();
    } else if (sectionChanged) {
        // The animation is stopped first; if still running, it would overwrite the full opacity
        // with its next value.
        m_phaseIn.stop();
        m_bodyOpacity = 1;
    }
    update();
    return true;
}

void UpdateCardView::describe()
{
    // The painted texts, for screen readers.
    setAccessibleName(m_content.version.isEmpty() ? m_content.title : m_content.title + QStringLiteral(" ") + m_content.version);
    QStringList parts;
    if (m_content.progress)
        parts << m_content.status << m_content.percent;
    else
        parts << (m_content.notes.isEmpty() ? QStringList{m_content.fallback} : m_content.notes) << m_content.footer;
    // An empty percentage or footer would otherwise leave a blank line in the description.
    parts.removeAll(QString());
    setAccessibleDescription(parts.join(QLatin1Char('\n')));
}

// Walks down the card with `y` as the running top edge, adding each block's gap and height, and
// caches the result. Callers hold a shared pointer, so their layout stays valid even if the cache
// is replaced meanwhile.
std::shared_ptr<UpdateCardView::Layout> UpdateCardView::layoutFor(int width) const
{
    if (m_layout && m_layout->width == width)
        return m_layout;
    auto l = std::make_shared<Layout>();
    l->width = width;
    // The floor of 40 keeps a positive width for wrapping when the widget is narrower than its own
    // padding.
    const qreal inner = qMax<qreal>(40, width - 2 * S.padH);
    const qreal x = S.padH;
    qreal y = S.padV;

    // Header: dot, title, spacer, version.
    const QFont tf = titleFont();
    const QFont mf = monoFont();
    const qreal versionW = m_content.version.isEmpty() ? 0 : QFontMetricsF(mf).horizontalAdvance(m_content.version);
    const qreal headH = std::max({qreal(S.dot), lineHeight(tf), m_content.version.isEmpty() ? qreal(0) : lineHeight(mf)});
    // Taken off are the dot, the gaps on both sides of the title and the smallest spacer; a
    // version costs one more gap and its own width. The version keeps its full width, so a long
    // title is what gets elided.
    qreal titleW = inner - S.dot - S.headerGap - S.headerGap - S.headerMinSpacer;
    if (!m_content.version.isEmpty())
        titleW -= S.headerGap + versionW;
    titleW = qMax<qreal>(0, titleW);
    l->titleText = QFontMetricsF(tf).elidedText(m_content.title, Qt::ElideRight, titleW);
    l->dot = QRectF(x, y + (headH - S.dot) / 2, S.dot, S.dot);
    l->title = QRectF(x + S.dot + S.headerGap, y, titleW, headH);
    if (!m_content.version.isEmpty())
        l->version = QRectF(x + inner - versionW, y, versionW, headH);
    y += headH;

    if (!m_content.progress) {
        if (m_content.notes.isEmpty()) {
            y += S.fallbackTop;
            l->fallback = std::make_unique<QTextLayout>(m_content.fallback, fallbackFont());
            l->fallbackAt = QPointF(x, y);
            y += wrap(*l->fallback, inner, 0, 0);
        } else {
            y += S.notesTop;
            const QFont nf = noteFont();
            const QFont df = dotFont();
            const qreal dotW = QFontMetricsF(df).horizontalAdvance(QStringLiteral("·"));
            bool first = true;
            for (const QString &note : m_content.notes) {
                if (!first)
                    y += S.notesGap;
                first = false;
                Layout::Note n;
                n.text = std::make_unique<QTextLayout>(note, nf);
                // The dot's column and its gap come off the wrapping width, so continuation lines
                // align under the text and not under the dot.
                const qreal h = wrap(*n.text, inner - dotW - S.noteDotGap, S.noteSpacing, S.noteRoom);
                n.at = QPointF(x + dotW + S.noteDotGap, y);
                // The dot sits on the first line's baseline.
                const qreal baseline = y + S.noteRoom + n.text->lineAt(0).ascent();
                // Top-aligned text has its baseline one ascent below the rectangle's top. With a
                // baseline at 65 and a dot font ascent of 12, the rectangle starts at 53.
                n.dot = QRectF(x, baseline - QFontMetricsF(df).ascent(), dotW, lineHeight(df));
                l->notes.push_back(std::move(n));
                y += h;
            }
        }
        y += S.answersTop;
        l->answersY = y;
        // The accept button counts even while hidden after a failure, so the row keeps the height
        // it has with both answers.
        l->answersH = qMax(m_accept->sizeHint().height(), m_later->sizeHint().height());
        y += l->answersH;
        y += S.ruleTop;
        const QFont ff = smallFont();
        l->footerText = QFontMetricsF(ff).elidedText(m_content.footer, Qt::ElideRight, inner);
        // Measured after eliding, so the rule above the footer is as wide as the visible text and
        // not as the card.
        const qreal footerW = QFontMetricsF(ff).horizontalAdvance(l->footerText);
        l->rule = QRectF(x, y, footerW, 0.5);
        y += S.footerTop;
        l->footer = QRectF(x, y, inner, lineHeight(ff));
        y += lineHeight(ff);
    } else {
        y += S.barTop;
        l->track = QRectF(x, y, inner, S.barHeight);
        y += S.barHeight + S.statusTop;
        const QFont sf = smallFont();
        const qreal percentW = m_content.percent.isEmpty() ? 0 : QFontMetricsF(mf).horizontalAdvance(m_content.percent);
        const qreal rowH = qMax(lineHeight(sf), m_content.percent.isEmpty() ? 0 : lineHeight(mf));
        // A percentage takes its width plus two gaps from the status. With an inner width of 300,
        // a gap of 8 and a percentage 30 wide, the status gets 254; without a percentage it gets
        // 292.
        const qreal statusW = inner - (percentW > 0 ? percentW + 2 * S.statusGap : S.statusGap);
        l->statusText = QFontMetricsF(sf).elidedText(m_content.status, Qt::ElideRight, statusW);
        l->status = QRectF(x, y, statusW, rowH);
        if (percentW > 0)
            l->percent = QRectF(x + inner - percentW, y, percentW, rowH);
        y += rowH;
    }
    y += S.padV;
    // Rounded up so that the bottom padding is not cut: 120.3 becomes 121.
    l->height = int(std::ceil(y));
    m_layout = l;
    return l;
}

int UpdateCardView::heightForWidth(int width) const
{
    // One width is cached at a time, so asking for two widths in turn computes the layout anew on
    // each change.
    return layoutFor(width)->height;
}

QSize UpdateCardView::sizeHint() const
{
    return QSize(S.width, heightForWidth(S.width));
}

void UpdateCardView::placeButtons()
{
    // A widget that has no width yet is laid out at the style's width.
    const std::shared_ptr<Layout> l = layoutFor(width() > 0 ? width() : S.width);
    // Both buttons are hidden during progress, and that form sets no answer row to place them in.
    if (m_content.progress)
        return;
    const QSize a = m_accept->sizeHint();
    const QSize b = m_later->sizeHint();
    const int y = int(l->answersY);
    const int h = int(l->answersH);
    m_accept->setGeometry(S.padH, y + (h - a.height()) / 2, a.width(), a.height());
    // After a failure the accept button is hidden, and the later button moves to the left edge in
    // its place.
    const int laterX = m_content.failed ? S.padH : S.padH + a.width() + S.answersGap;
    m_later->setGeometry(laterX, y + (h - b.height()) / 2, b.width(), b.height());
}

void UpdateCardView::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void UpdateCardView::enterEvent(QEnterEvent *)
{
    if (m_onHover)
        m_onHover(true);
}

void UpdateCardView::leaveEvent(QEvent *)
{
    if (m_onHover)
        m_onHover(false);
}

void UpdateCardView::paintEvent(QPaintEvent *)
{
    // Works from the layout's rectangles and elided strings; the width is the widget's real one,
    // which may differ from the style's.
    const std::shared_ptr<Layout> l = layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(m_tone.accentDot());
    p.drawEllipse(l->dot);
    p.setFont(titleFont());
    p.setPen(m_tone.ink());
    p.drawText(l->title, Qt::AlignLeft | Qt::AlignVCenter, l->titleText);
    if (!m_content.version.isEmpty()) {
        p.setFont(monoFont());
        p.setPen(m_tone.ink3());
        p.drawText(l->version, Qt::AlignRight | Qt::AlignVCenter, m_content.version);
    }

    // Set after the header is drawn, so the dot, title and version stay solid while the part below
    // fades in.
    p.setOpacity(m_bodyOpacity);
    if (!m_content.progress) {
        // The fallback exists only when there are no notes, so either this block or the loop below
        // draws something, not both.
        if (l->fallback) {
            // QTextLayout draws in its own font but takes its colour from the painter's pen, so
            // the pen is all that is set here.
            p.setPen(m_tone.ink2());
            l->fallback->draw(&p, l->fallbackAt);
        }
        for (const Layout::Note &n : l->notes) {
            p.setFont(dotFont());
            p.setPen(m_tone.ink3());
            p.drawText(n.dot, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("·"));
            p.setPen(m_tone.ink());
            n.text->draw(&p, n.at);
        }
        p.fillRect(l->rule, m_tone.hairline());
        p.setFont(smallFont());
        p.setPen(m_tone.ink3());
        p.drawText(l->footer, Qt::AlignLeft | Qt::AlignVCenter, l->footerText);
    } else {
        const qreal r = l->track.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(m_tone.sunken());
        p.drawRoundedRect(l->track, r, r);
        // The fill starts as a copy of the track and changes only its width, so both share the
        // left edge, height and corner radius.
        QRectF fill = l->track;
        fill.setWidth(updateBarFill(l->track.width(), m_content.fraction));
        p.setBrush(m_tone.accentDot());
        p.drawRoundedRect(fill, r, r);
        p.setFont(smallFont());
        p.setPen(m_tone.ink3());
        p.drawText(l->status, Qt::AlignLeft | Qt::AlignVCenter, l->statusText);
        if (!m_content.percent.isEmpty()) {
            // Only the font changes; the percentage keeps the pen set for the status.
            p.setFont(monoFont());
            p.drawText(l->percent, Qt::AlignRight | Qt::AlignVCenter, m_content.percent);
        }
    }
}

} // namespace varno::updateui
