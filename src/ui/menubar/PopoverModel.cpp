/*
 * Computes the card's content from a const store, so building it changes nothing. popoverModel
 * flattens names and thoughts to one line but leaves the now title whole, using destinationOf for
 * each listed thought and memberDoing for each team member. popoverValue pairs that model with the
 * member photos.
 */
#include "ui/menubar/PopoverModel.h"
#include "store/NowActs.h"

#include "model/Korean.h"
#include "store/Store.h"
#include "ui/menubar/StatusModel.h"


namespace varno::menubar {

QString destinationOf(const QString &where)
{
    static const QString sep = QStringLiteral(" · ");
    // In "A · B · C" the last separator starts at 5 and is 3 long, so mid(8) gives "C".
    const qsizetype at = where.lastIndexOf(sep);
    return at < 0 ? where : where.mid(at + sep.size());
}

QString memberDoing(const Team &team, const TeamMember &member)
{
    // Names typed on different machines may differ in composition (NFD from one keyboard,
    // NFC from another); they are the same name.
    const QString who = member.name.normalized(QString::NormalizationForm_C);
    for (const TeamFolder &folder : team.folders)
        for (const TeamCard &card : folder.cards)
            if (card.doer && !card.doneAt && card.doer->normalized(QString::NormalizationForm_C) == who)
                return oneLine(card.text);
    if (!member.now.isEmpty())
        return oneLine(member.now);
    return kNothingPicked;
}

PopoverModel popoverModel(const Store &store, const std::optional<Pick> &pick, bool moreCloud,
                          const std::optional<QString> &pendingVersion)
{
    PopoverModel m;
    const AppState &s = store.s();
    if (pick) {
        m.picking = true;
        m.pickLabel = oneLine(pick->label);
        m.pickTitle = oneLine(pick->title);
    }
    if (s.now) {
        m.now.present = true;
        m.now.header = QStringLiteral("지금 작업 중");
        m.now.title = s.now->title; // wraps; never cut
        m.now.subject = nowKey(*s.now);
        m.now.scope = true;
        if (s.now->isTeam())
            if (const auto team = store.team(s.now->teamID))
                m.now.team = oneLine(team->name);
    } else {
        m.now.header = QStringLiteral("지금");
        m.now.title = QStringLiteral("아직 없음");
    }

    const QList<CloudItem> today = store.todayCloud();
    m.thoughtCount = int(today.size());
    m.thoughtsHeader = QStringLiteral("오늘 떠오른 생각 %1").arg(m.thoughtCount);
    // Five thoughts with moreCloud false list 3 rows under a header that still counts 5; three
    // thoughts are listed whole and get no toggle.
    const bool cut = today.size() >= 4 && !moreCloud;
    if (today.size() >= 4)
        m.toggle = moreCloud ? QStringLiteral("접기") : QStringLiteral("더보기");
    // Walks backwards to put the newest first, which relies on todayCloud being in oldest-first
    // order.
    for (auto it = today.crbegin(); it != today.crend(); ++it) {
        if (cut && m.thoughts.size() == 3)
            break;
        m.thoughts.append({it->id, oneLine(it->text), oneLine(destinationOf(it->where_))});
    }

    // Without an active team the section stays unset; a team with no members still gets one, with
    // an empty list for the hint.
    if (store.hasTeam())
        if (const auto team = store.activeTeam()) {
            PopoverModel::TeamSection t;
            t.name = oneLine(team->name);
            for (const TeamMember &mem : team->members)
                t.members.append({mem.id, mem.userID, Korean::initials(oneLine(mem.name)), oneLine(mem.name),
                                  memberDoing(*team, mem)});
            m.team = t;
        }

    if (pendingVersion)
        m.update = QStringLiteral("새 버전 ") + oneLine(*pendingVersion);
    return m;
}

PopoverValue popoverValue(const Store &store, const std::optional<Pick> &pick, bool moreCloud,
                          const std::optional<QString> &pendingVersion)
{
    return PopoverValue{popoverModel(store, pick, moreCloud, pendingVersion), store.memberPhotos()};
}

} // namespace varno::menubar
