/*
 * Maps a snapshot of the tour to the tip that should show and gives the numbers for drawing and
 * placing it. inputOf() copies the tour's state, view() picks kind, texts and width from the tip's
 * index and target, and the ring and placement functions answer for that same target. The
 * functions keep no state, so a caller can compare two Views to tell whether a card must be
 * rebuilt.
 */
#include "ui/tour/TourTipsModel.h"

#include "model/Korean.h"
#include "model/Text.h"
#include "ui/kit/PlainText.h"
#include "ui/tour/TourCoach.h"

#include <algorithm>

namespace varno::tour::tourtips {

namespace {

struct Style {
    static constexpr qreal cardWidth = 320;
    static constexpr qreal memoWidth = 300;
    static constexpr qreal rowWidth = 196;
    static constexpr qreal closingWidth = 380;
    static constexpr qreal edge = 12;         // nearest a card comes to the layer's edges
    static constexpr qreal closingBottom = 28;
    static constexpr int titleWhole = 18;     // longest title quoted whole
    static constexpr int titleCut = 17;
};

const QString kClosingTitle = QStringLiteral("준비 끝. 이제 자유롭게 써보세요.");
const QString kClosingButton = QStringLiteral("시작하기");

// The clamp used by every card that must stay inside the layer: at least `lo`, at most `hi`,
// and `lo` wins when the layer is too small for both.
qreal within(qreal v, qreal lo, qreal hi)
{
    // In a layer 300 wide, a 320 card has an upper limit of 300 - 320 - 12 = -32; raising that to
    // `lo` puts the card at 12, so its left edge stays in view.
    return std::min(std::max(v, lo), std::max(hi, lo));
}

} // namespace

Ring ringFor(Tour::Target target)
{
    switch (target) {
    case Tour::Target::title: return {10, QMarginsF(10, 4, 10, 4)};
    case Tour::Target::memo: return {8, QMarginsF(8, 6, 8, 6)};
    case Tour::Target::works:
    case Tour::Target::team:
    case Tour::Target::teamworks: return {0, QMarginsF()};
    }
    return {};
}

// A title control at (100, 50) of 200 by 30 gets a ring at (90, 46) of 220 by 38; sidebar rows
// keep their own rectangle.
QRectF ringRect(Tour::Target target, const QRectF &control)
{
    return control.marginsAdded(ringFor(target).grow);
}

QString titleTip(const std::optional<QString> &nowTitle, const QString &fallback)
{
    if (!nowTitle || nowTitle->isEmpty())
        return fallback;
    // Quoted on one line; counted and cut in whole user-perceived characters.
    const QString full = Text::nfc(kit::PlainText::flatten(*nowTitle));
    // A title of 18 characters stays whole; one of 19 becomes 17 plus the ellipsis, again 18.
    const QString shown = Text::graphemeCount(full) <= Style::titleWhole
                              ? full
                              : Korean::cut(full, Style::titleCut) + QStringLiteral("…");
    // The particle follows the full title's ending, even when the quoted text is cut.
    return QStringLiteral("‘") + shown + QStringLiteral("’") + Korean::objectParticle(full)
           + QStringLiteral(" 눌러보세요.");
}

Input inputOf(const Tour &tour, const std::optional<QString> &nowTitle)
{
    Input in;
    in.active = tour.active();
    in.step = tour.step();
    in.mode = tour.mode();
    in.tip = tour.tip();
    in.progress = tour.progress();
    in.nowTitle = nowTitle;
    return in;
}

View view(const Input &in)
{
    View v;
    if (!in.active || in.step != TourStep::appTips)
        return v;
    v.identity = in.tip;
    const QList<Tour::Tip> &table = Tour::tips(in.mode);
    if (in.tip < 0)
        return v;
    // An index past the last tip means all are done. The target stays empty, which marks the pill
    // as pointing at nothing.
    if (in.tip >= table.size()) {
        v.kind = View::Kind::closing;
        v.title = kClosingTitle;
        v.btn = kClosingButton;
        v.width = Style::closingWidth;
        v.fit = true;
        return v;
    }
    const Tour::Tip &tip = table.at(in.tip);
    v.target = tip.target;
    v.body = tip.body;
    v.btn = tip.btn;
    switch (tip.target) {
    case Tour::Target::title:
        v.kind = View::Kind::card;
        v.title = titleTip(in.nowTitle, tip.title);
        v.width = Style::cardWidth;
        // Only the card carries progress; pills keep the default, so a change in progress alone
        // does not make a pill's View differ.
        v.progress = in.progress;
        break;
    case Tour::Target::memo:
        v.kind = View::Kind::pill;
        v.title = tip.title;
        v.width = Style::memoWidth;
        break;
    case Tour::Target::works:
    case Tour::Target::team:
    case Tour::Target::teamworks:
        v.kind = View::Kind::pill;
        v.title = tip.title;
        v.width = Style::rowWidth;
        break;
    }
    return v;
}

QPointF placeFor(Tour::Target target, const QRectF &r, const QSizeF &layer)
{
    const qreal W = layer.width();
    const qreal H = layer.height();
    const qreal e = Style::edge;
    switch (target) {
    case Tour::Target::title:
        // In a 1200 by 800 layer, a control with left 500 and bottom 200 puts the card at (460,
        // 318). With bottom 600 the sum is 718, held to 800 - 170 = 630.
        return {within(r.left() - 40, e, W - Style::cardWidth - e), within(r.bottom() + 118, e, H - 170)};
    case Tour::Target::memo:
        return {within(r.left() - 256, e, W - Style::memoWidth - e), within(r.top() + 150, e, H - 60)};
    case Tour::Target::works:
    case Tour::Target::team:
    case Tour::Target::teamworks:
        // Hangs just under the left end of the sidebar row, wherever that is.
        return {r.left() + 10, r.bottom() + 5};
    }
    return {};
}

QPointF placeClosing(const QSizeF &pill, const QSizeF &layer)
{
    // A 380 by 52 pill in a 1200 by 800 layer lands at (410, 720).
    return {(layer.width() - pill.width()) / 2, layer.height() - Style::closingBottom - pill.height()};
}

} // namespace varno::tour::tourtips
