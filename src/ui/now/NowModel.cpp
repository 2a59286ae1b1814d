/*
 * Computes what the now pane shows from the store, the navigation state and measured sizes, and
 * changes none of them. NowView feeds the results into its timeline, document panel and picker.
 * The pieces depend on each other: the width from panelWidth, used while panelOpen holds, is the
 * room popPlacement keeps free for the panel.
 */
#include "ui/now/NowModel.h"

#include "model/Dates.h"
#include "model/Memo.h"

#include <algorithm>

namespace varno::now {

qreal panelWidth(qreal avail)
{
    const qreal w = qBound(kNow.panelMin, avail * kNow.panelShare, kNow.panelMax);
    // A pane 560 wide gives 300 and leaves 260 for the column, under 268, so the panel shrinks to
    // 292. At 500 it stops at 280 and the column gets 220.
    if (avail - w >= kNow.columnKeep)
        return w;
    return std::max(kNow.panelFloor, avail - kNow.columnKeep);
}

qreal titleSize(qreal titleW)
{
    if (titleW <= 0)
        return kNow.titleMax;
    return qBound(kNow.titleMin, titleW * kNow.titleShare, kNow.titleMax);
}

QString stageHint(const AppState &s)
{
    return s.now ? QStringLiteral("지금 선택한 하나") : QStringLiteral("아직 없음");
}

PopPlace popPlacement(const QRectF &r, const QSizeF &size, qreal natural, qreal panelW)
{
    const qreal H = size.height(), W = size.width();
    const qreal h = natural > 0 ? natural : kNow.popDefaultH;
    const qreal below = H - r.bottom() - 12;
    PopPlace p;
    // Below is preferred, then above, each at full height. If neither fits, the roomier side wins
    // and the list is shortened, though never under 150.
    if (h <= below) {
        p.above = false;
        p.y = r.bottom() + 8;
        p.listMax = 300;
    } else {
        const qreal up = r.top() - 8;
        if (h <= up) {
            p.above = true;
            p.y = up - h;
            p.listMax = 300;
        } else if (up <= below) {
            // In a pane 600 high with the anchor at 250 to 270 and a natural height of 356, there
            // is 318 below and 242 above: it opens below at 278 with a list of 262.
            p.above = false;
            p.y = r.bottom() + 8;
            p.listMax = qMax<qreal>(150, below - 56);
        } else {
            p.above = true;
            p.listMax = qMax<qreal>(150, up - 56);
            p.y = qMax<qreal>(8, up - qMin(p.listMax + 56, h));
        }
    }
    const qreal room = W - panelW;
    // The right edge stays 12 short of the panel, but the left margin of 12 wins when the pane is
    // too narrow for both.
    p.x = qMax<qreal>(12, qMin(r.left() - 12, room - 12 - kNow.popW));
    return p;
}

std::optional<DocChoice> docChoice(const Store &store, const UIState &ui)
{
    // A request whose entry or card has left the store falls through to the next rule instead of
    // ending the search.
    if (const auto &past = ui.pastDoc()) {
        for (const HistoryItem &h : store.s().history)
            if (h.id == past->id)
                return DocChoice{DocChoice::Kind::past, h.id};
    }
    if (const auto &ref = ui.cardDoc()) {
        if (store.card(ref->id))
            return DocChoice{DocChoice::Kind::card, ref->id};
    }
    if (ui.nowDetail() && store.s().now)
        return DocChoice{DocChoice::Kind::now, {}};
    return std::nullopt;
}

bool panelOpen(const Store &store, const UIState &ui)
{
    return (ui.nowDetail() && store.s().now) || ui.pastDoc() || ui.cardDoc();
}

AskNext askNext(const QList<HistoryItem> &today)
{
    // An empty day also gets the set-aside wording.
    if (!today.isEmpty() && today.last().state == HistoryState::done)
        return {QStringLiteral("하나 끝냈어요."), QStringLiteral("다음 일은 나중에 골라도 됩니다.")};
    return {QStringLiteral("나중에 하기로 했어요."), QStringLiteral("다음 일은 천천히 골라도 됩니다.")};
}

Yesterday yesterday(const Store::HistoryViews &h, bool open)
{
    Yesterday y;
    if (h.yesterday.isEmpty())
        return y;
    y.shown = true;
    y.date = Dates::string(h.yesterday.first().endedAt, QStringLiteral("M월 d일"), true);
    // Until something is finished today, yesterday's last entry stays in view while folded.
    const bool peek = std::none_of(h.today.cbegin(), h.today.cend(),
                                   [](const HistoryItem &e) { return e.state == HistoryState::done; });
    const int n = int(h.yesterday.size());
    // Counts what folding hides, even while open, so the toggle can offer to fold again. With
    // three entries and nothing finished today it is 2 and the last one shows; a single entry
    // gives 0 and no toggle.
    y.hidden = peek ? n - 1 : n;
    if (open)
        y.rows = h.yesterday;
    else if (peek)
        y.rows = {h.yesterday.last()};
    if (y.hidden >= 1)
        y.toggle = open ? QStringLiteral("접기") : QString::number(y.hidden) + QStringLiteral("개 더");
    return y;
}

std::optional<HistoryItem> resumeEntry(const QList<HistoryItem> &yesterday)
{
    for (auto it = yesterday.crbegin(); it != yesterday.crend(); ++it)
        if (it->state == HistoryState::paused)
            return *it;
    return std::nullopt;
}

QString emptyDayText(const AppState &s, qint64 totalFiled)
{
    if (s.inbox.isEmpty() && totalFiled == 0)
        return QStringLiteral("떠오르는 생각도, 폴더도 비어 있어요.");
    return QStringLiteral("아직 시작한 일이 없습니다.");
}

bool restVisible(const AppState &s, qint64 totalFiled, bool finishing)
{
    return s.now && !finishing && (!s.inbox.isEmpty() || totalFiled > 0);
}

QString nowLabel(const NowItem &item)
{
    return QStringLiteral("지금 하는 일 · ") + item.folderLabel();
}

std::optional<QString> scopeTeam(const Store &store, const NowItem &item)
{
    if (!item.isTeam())
        return std::nullopt;
    if (const std::optional<Team> t = store.team(item.teamID))
        return t->name;
    return std::nullopt;
}

NotePreview notePreview(const QString &memo)
{
    const QStringList lines = Memo::preview(memo, 2);
    // A memo whose preview is just the placeholder sentence is treated like an empty one.
    if (lines.isEmpty() || lines == QStringList{kMemoPlaceholder})
        return {{kMemoPlaceholder}, true};
    return {lines, false};
}

} // namespace varno::now
