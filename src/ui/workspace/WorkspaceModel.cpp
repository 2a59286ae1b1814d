/*
 * Computes the titles, counts, flags and lists shown by the workspace's bars, sidebar, now card,
 * profile row and shortcuts pane, from the store and navigation state passed in. Nothing is kept
 * between calls but constant tables, so callers ask again after a change and compare or apply the
 * result. The floating button is decided in two steps: fabInputs() gathers the state and showFab()
 * judges plain flags. Key names and some device wording go through the platform layer.
 */
#include "ui/workspace/WorkspaceModel.h"

#include "app/UIState.h"
#include "model/AppState.h"
#include "model/Dates.h"
#include "model/Korean.h"
#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"
#include "store/Store.h"
#include "ui/kit/PlainText.h"

#include <QFontMetricsF>

#include <optional>

namespace varno::workspace {

QString paneTitle(Pane pane)
{
    // Without a default case a compiler can warn when a pane is added to the enum but not here;
    // the return after the switch covers a value outside the list.
    switch (pane) {
    case Pane::now: return QStringLiteral("지금 하는 일");
    case Pane::works: return QStringLiteral("할 일");
    case Pane::archive: return QStringLiteral("끝난 일");
    case Pane::account: return QStringLiteral("계정 설정");
    case Pane::shortcuts: return QStringLiteral("단축키");
    case Pane::team: return QStringLiteral("팀 현황");
    case Pane::teamhome: return QStringLiteral("팀 작업들");
    }
    return {};
}

QString paneHint(Pane pane, const QString &userName)
{
    switch (pane) {
    case Pane::now: return QStringLiteral("내가 지금 어디에 있는지");
    case Pane::works: return QStringLiteral("그 일에 대해 내가 들고 있던 것들");
    case Pane::archive: return QStringLiteral("끝낸 것과 안 하기로 한 것");
    case Pane::account: return userName;
    case Pane::shortcuts: return {};
    case Pane::team: return QStringLiteral("각자 지금 하는 일만");
    case Pane::teamhome: return QStringLiteral("팀 전체");
    }
    return {};
}

QString stageHint(const AppState &s)
{
    // Goes by s.now alone. Unlike nowCardModel() it does not look at resting, so a resting item
    // still counts as chosen here.
    return s.now ? QStringLiteral("지금 선택한 하나") : QStringLiteral("아직 없음");
}

FabInputs fabInputs(const AppState &s, const UIState &ui)
{
    // Copies the state into plain values, so showFab() can be called without a UIState or an
    // AppState.
    FabInputs in;
    in.onboarded = s.onboarded;
    in.captureOpen = ui.captureOpen();
    in.panel = ui.panel().has_value();
    in.teamDoc = ui.teamDoc().has_value();
    in.teamFlow = ui.teamFlow().has_value();
    in.openNote = ui.openNote().has_value();
    in.archiveDoc = ui.archiveDoc().has_value();
    in.pastDoc = ui.pastDoc().has_value();
    in.cardDoc = ui.cardDoc().has_value();
    in.nowDetail = ui.nowDetail();
    in.hasNow = s.now.has_value();
    in.pane = ui.pane();
    return in;
}

bool showFab(const FabInputs &in)
{
    // One open surface is enough to hide the button, and so is an unfinished onboarding.
    if (!in.onboarded || in.captureOpen || in.panel || in.teamDoc || in.teamFlow || in.openNote || in.archiveDoc ||
        in.pastDoc || in.cardDoc)
        return false;
    // An open detail hides the button only while there is a now item to show in it.
    if (in.nowDetail && in.hasNow)
        return false;
    return in.pane != Pane::account;
}

BarModel barModel(Pane pane, bool collapsed, const AppState &s, bool noteOpen, const std::function<int()> &staleCount,
                  const QDateTime &now)
{
    BarModel m;
    if (collapsed) {
        m.kind = BarModel::Kind::chrome;
        m.title = paneTitle(pane);
        if (pane == Pane::now) {
            m.nowChrome = true;
            m.stage = stageHint(s);
            m.date = Dates::string(now, QStringLiteral("M월 d일 EEE"), true);
        }
        return m;
    }
    // The unfolded now pane has no bar: the model goes back with Kind::none and empty texts.
    if (pane == Pane::now)
        return m;
    m.kind = BarModel::Kind::paneBar;
    m.title = paneTitle(pane);
    m.hint = paneHint(pane, s.userName);
    // An empty function is allowed and leaves the count at 0. A negative count is raised to 0,
    // which also means no pill.
    if (pane == Pane::works && !noteOpen && staleCount)
        m.review = qMax(0, staleCount());
    return m;
}

SidebarModel sidebarModel(const Store &store, Pane pane, const QSet<QUuid> &collapsedTeams)
{
    const AppState &s = store.s();
    SidebarModel m;
    // Inbox items and filed cards together, widened to 64 bits before adding. Three in the inbox
    // and four filed show "7"; a sum of 0 gives an empty string, so the row has no count.
    const qint64 works = qint64(s.inbox.size()) + store.totalFiled();
    m.works = {QStringLiteral("할 일"), works > 0 ? QString::number(works) : QString(), false, pane == Pane::works};
    m.archive = {QStringLiteral("끝난 일"), QString(), false, pane == Pane::archive};

    if (store.hasTeam()) {
        m.teamsArea = SidebarModel::Teams::sections;
        // Fetched once for the whole loop. When it is empty, no section is marked active and no
        // team row is selected.
        const std::optional<Team> active = store.activeTeam();
        for (qsizetype i = 0; i < s.teams.size(); ++i) {
            const Team &t = s.teams.at(i);
            TeamSectionModel sec;
            sec.id = t.id;
            sec.name = t.name;
            sec.first = i == 0;
            sec.active = active && active->id == t.id;
            // The set holds the folded teams, so a team it has never seen starts expanded.
            sec.expanded = !collapsedTeams.contains(t.id);
            // One more than the members list holds: two listed members give "3명".
            sec.members = QString::number(t.members.size() + 1) + QStringLiteral("명");
            // The pane alone does not say which team it shows, so the active flag is needed too;
            // without it the row would light up under every team.
            sec.status = {QStringLiteral("팀 현황"), QString(), false, sec.active && pane == Pane::team};
            sec.works = {QStringLiteral("팀 작업들"), QString(), false, sec.active && pane == Pane::teamhome};
            // Requests to the user outrank the open count, which is then not worked out.
            const qint64 asks = store.teamAskCount(t);
            // With 2 requests and 5 open the row shows "요청 2" in the accent colour; with 0 and 5
            // it shows a dim "5"; with neither the count stays empty.
            if (asks > 0) {
                sec.works.count = QStringLiteral("요청 ") + QString::number(asks);
                sec.works.accent = true;
            } else if (const qint64 open = Store::teamOpenCount(t); open > 0) {
                sec.works.count = QString::number(open);
            }
            m.teams.append(sec);
        }
    } else if (s.teamSignedOut) {
        // Reached when the store has no team. Without the signed-out flag teamsArea keeps its
        // default, none.
        m.teamsArea = SidebarModel::Teams::signIn;
    }
    return m;
}

NowCardModel nowCardModel(const Store &store, Pane pane)
{
    const AppState &s = store.s();
    NowCardModel m;
    // Set before the early return, so the card knows it is on the now pane even without an item.
    m.onNow = pane == Pane::now;
    // While resting the card reads as if nothing were chosen.
    if (!s.now || s.resting.value_or(false))
        return m;
    m.item = true;
    m.title = s.now->title;
    // Stays in place when the item names a team the store does not find; the card then reads as
    // personal and team stays false.
    m.origin = QStringLiteral("개인");
    if (s.now->isTeam()) {
        if (const std::optional<Team> team = store.team(s.now->teamID)) {
            m.team = true;
            m.origin = team->name;
        }
    }
    return m;
}

QString profileStatus(const std::optional<QString> &email, bool hasTeam)
{
    // An e-mail outranks the team: with both present, the address is shown.
    if (email)
        return *email;
    if (hasTeam)
        return QStringLiteral("혼자 쓰는 중");
    return platform::words::sentence(QStringLiteral("로그인 없이 · 이 Mac에 저장"));
}

QString profileStatusFitted(const QString &status, const QFontMetricsF &metrics, qreal room)
{
    static const QString sep = QStringLiteral(" · ");
    QString shown = status;
    // Drops one clause from the end per round until the text fits: "A · B · C" becomes "A · B",
    // then "A". A round either shortens the text or returns, so the loop ends.
    while (metrics.horizontalAdvance(shown) > room) {
        const qsizetype cut = shown.lastIndexOf(sep);
        // Covers both no separator (-1) and one at the very start (0), where cutting would leave
        // nothing to show.
        if (cut <= 0)
            return kit::PlainText::elide(shown, metrics, room);
        shown.truncate(cut);
    }
    return shown;
}

QString profileInitial(const QString &userName)
{
    return Korean::initials(userName);
}

QList<MenuEntry> profileMenuEntries(bool signedIn)
{
    QList<MenuEntry> out = {
        {QStringLiteral("단축키"), platform::words::sentence(QStringLiteral("⌘ /")), MenuEntry::Act::shortcuts},
        {QStringLiteral("계정 설정"), QString(), MenuEntry::Act::account},
        {QStringLiteral("팀 만들기"), QString(), MenuEntry::Act::create},
        {QStringLiteral("초대 코드로 참여"), QString(), MenuEntry::Act::join},
    };
    // The session entry comes last in both cases, with a rule before it; the trailing note belongs
    // to the login entry.
    if (signedIn)
        out.append({QStringLiteral("로그아웃"), QString(), MenuEntry::Act::logout, true});
    else
        out.append({QStringLiteral("로그인"), QStringLiteral("팀 쓸 때 필요"), MenuEntry::Act::login, true});
    return out;
}

QString keyCapText(const QString &cap)
{
    return platform::words::keyCap(cap);
}

QList<ShortcutGroup> shortcutGroups()
{
    struct Raw {
        const char16_t *group;
        const char16_t *description;
        std::initializer_list<const char16_t *> caps;
    };
    // Table order is display order, for the groups and for the rows inside them.
    static const Raw raw[] = {
        {u"어디서나", u"담아두기 열기", {u"⌥", u"Space"}},
        {u"어디서나", u"할 일 고르기 (↑↓ ↩로 시작)", {u"⌘", u"K"}},
        {u"어디서나", u"지금 하는 일 끝내기", {u"⌘", u"↩"}},
        {u"어디서나", u"열린 패널 닫기", {u"esc"}},
        {u"이동", u"지금 하는 일", {u"⌘", u"1"}},
        {u"이동", u"할 일", {u"⌘", u"2"}},
        {u"이동", u"끝난 일", {u"⌘", u"3"}},
        {u"이동", u"팀 현황", {u"⌘", u"4"}},
        {u"이동", u"팀 작업들", {u"⌘", u"5"}},
        {u"이동", u"사이드바 접기 / 펼치기", {u"⌘", u"\\"}},
        {u"담아두기 창에서", u"저장", {u"↩"}},
        {u"담아두기 창에서", u"다음 폴더 고르기", {u"Tab"}},
        {u"담아두기 창에서", u"담을 곳 바꾸기 (내 작업 / 팀)", {u"Shift", u"Tab"}},
        {u"담아두기 창에서", u"폴더 직접 쓰기", {u"#", u"폴더 이름"}},
        {u"담아두기 창에서", u"닫기", {u"esc"}},
        {u"메모에서", u"체크박스", {u"[", u"]", u"Space"}},
        {u"메모에서", u"목록", {u"-", u"Space"}},
        {u"메모에서", u"번호 목록", {u"1", u".", u"Space"}},
        {u"메모에서", u"제목", {u"#", u"Space"}},
        {u"앱", u"단축키 보기", {u"⌘", u"/"}},
        {u"앱", u"계정 설정", {u"⌘", u","}},
    };
    QList<ShortcutGroup> out;
    // Where Alt+Space is out of reach, capture opens with the desktop's own chord (GNOME's
    // binding) or else only in the window, with Ctrl+N: then it is no key of "어디서나" and
    // stands first among the app's own. The window's keys live as long as the table: a braced
    // list made inside the loop's condition would be gone before the loop read it.
    static constexpr const char16_t *windowKey[] = {u"⌘", u"N"};
    std::optional<ShortcutRow> windowCapture;
    for (const Raw &r : raw) {
        const QString group = QString::fromUtf16(r.group);
        // A group opens where the title differs from the one before, so rows of one group must
        // stand together in the table; a title that came back later would open a second group of
        // the same name.
        if (out.isEmpty() || out.last().title != group)
            out.append({group, {}});
        ShortcutRow row{QString::fromUtf16(r.description), {}};
        // The capture row is known by its first cap alone, so another row starting with "⌥" would
        // be treated as capture too. The string view makes this compare characters and not
        // pointers. Caps must not be empty, as the first one is read unchecked.
        const bool captureRow = *r.caps.begin() == std::u16string_view(u"⌥");
        const QString desktop = captureRow ? platform::desktopCaptureChord() : QString();
        if (!desktop.isEmpty()) {
            // The desktop's chord is split at the plus signs and shown as it comes, without
            // keyCapText(): "Super+Space" would give the caps "Super" and "Space".
            row.caps = desktop.split(QLatin1Char('+'));
        } else if (captureRow && platform::hotKeyHeld()) {
            row.description += QStringLiteral(" (varno 창에서)");
            for (const char16_t *c : windowKey)
                row.caps.append(keyCapText(QString::fromUtf16(c)));
            // Held back until the loop is done, because the group it belongs to has not been
            // opened yet.
            windowCapture = row;
            continue;
        } else {
            for (const char16_t *c : r.caps)
                row.caps.append(keyCapText(QString::fromUtf16(c)));
        }
        out.last().rows.append(row);
    }
    // The last group is now "앱", as it closes the table; a group added after it would receive this
    // row instead.
    if (windowCapture)
        out.last().rows.prepend(*windowCapture);
    return out;
}

} // namespace varno::workspace
