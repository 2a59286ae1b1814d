/*
 * Derives what the tour's views show from the stored mode, step and tip index, and holds the fixed
 * texts of the closing tips. Small builders make the tips, and the modes arrange them in tables of
 * their own. currentTip() and progress() read the same table, so the tip shown and the count move
 * together as the index grows. Nothing here changes the tour's state; that is done through the
 * setters in the class.
 */
#include "ui/tour/Tour.h"

#include "model/Text.h"

namespace varno::tour {

QString tourModeName(TourMode mode)
{
    switch (mode) {
    case TourMode::personal: return QStringLiteral("personal");
    case TourMode::invited: return QStringLiteral("invited");
    case TourMode::joined: return QStringLiteral("joined");
    case TourMode::creator: return QStringLiteral("creator");
    }
    return {};
}

Tour::Tour(QObject *parent) : QObject(parent) {}

QString Tour::targetName(Target target)
{
    switch (target) {
    case Target::title: return QStringLiteral("title");
    case Target::memo: return QStringLiteral("memo");
    case Target::works: return QStringLiteral("works");
    case Target::team: return QStringLiteral("team");
    case Target::teamworks: return QStringLiteral("teamworks");
    }
    return {};
}

namespace {

Tour::Tip titleTip()
{
    return {Tour::Target::title, QStringLiteral("지금 하는 일을 눌러보세요."),
            QStringLiteral("옆에 패널이 열리고, 하면서 떠오르는 걸 메모할 수 있어요."), std::nullopt, false, false};
}
Tour::Tip memoTip()
{
    return {Tour::Target::memo, QStringLiteral("오른쪽에 메모를 적어요 →"), QString(), QStringLiteral("다음"), true,
            false};
}
Tour::Tip worksTip()
{
    return {Tour::Target::works, QStringLiteral("↑ \"할 일\"을 눌러보세요"), QStringLiteral("구름에 적은 게 여기 모여요."),
            std::nullopt, true, true};
}
Tour::Tip teamTip()
{
    return {Tour::Target::team, QStringLiteral("↑ \"팀 현황\"을 눌러보세요"), QStringLiteral("팀원이 지금 하는 일이 보여요."),
            std::nullopt, true, true};
}
Tour::Tip teamworksTip()
{
    return {Tour::Target::teamworks, QStringLiteral("↑ \"팀 작업들\"을 눌러보세요"),
            QStringLiteral("팀으로 보낸 일만 여기 모여요. 팀원 모두 같은 목록을 봐요."), std::nullopt, true, true};
}

} // namespace

const QList<Tour::Tip> &Tour::tips(TourMode mode)
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid for callers.
    static const QList<Tip> personal{titleTip(), memoTip(), worksTip()};
    static const QList<Tip> invited{titleTip(), memoTip(), teamTip(), teamworksTip()};
    static const QList<Tip> joined{teamworksTip(), teamTip()};
    static const QList<Tip> creator{teamTip(), teamworksTip()};
    switch (mode) {
    case TourMode::personal: return personal;
    case TourMode::invited: return invited;
    case TourMode::joined: return joined;
    case TourMode::creator: return creator;
    }
    return personal;
}

std::optional<Tour::Tip> Tour::currentTip() const
{
    const auto &table = tips(m_mode);
    if (m_step != TourStep::appTips || m_tip < 0 || m_tip >= table.size())
        return std::nullopt;
    return table.at(m_tip);
}

Tour::Progress Tour::progress() const
{
    // One place more than there are tips: the three personal tips give a total of 4, so index 3,
    // just past the last tip, still falls inside the count.
    if (m_step == TourStep::appTips)
        return {int(tips(m_mode).size()) + 1, m_tip};
    if (m_mode == TourMode::joined)
        return {1, 0};
    const auto s = m_step;
    // A sheet opened from the folder step belongs to that step, so this test must come before the
    // next one, which takes any sheet. Opened from folder it gives place 2, from elsewhere place
    // 0.
    if (s == TourStep::folder || s == TourStep::folderSaved || (s == TourStep::sheet && m_prev == TourStep::folder))
        return {3, 2};
    if (s == TourStep::invite || s == TourStep::keys || s == TourStep::sheet || s == TourStep::saved)
        return {3, 0};
    return {3, 1};
}

} // namespace varno::tour
