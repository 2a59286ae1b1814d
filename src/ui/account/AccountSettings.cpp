// The lower half of the account pane: reminder, update notice, accent colour and the footer.
#include "ui/account/AccountModel.h"
#include "ui/account/AccountPane.h"
#include "ui/account/UpdateLine.h"

#include "app/ElapsedReminder.h"
#include "model/Accent.h"
#include "model/Clock.h"
#include "platform/IdleTime.h"
#include "store/Store.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/parts/TeamControls.h"

#include <QHash>

namespace varno::account {

namespace {

// What a screen reader says for a swatch: the colour, not its code.
QString colourName(const QString &hex)
{
    // Keys are lower case and the lookup lowers its input, so #A2581F finds the same name as
    // #a2581f. A colour outside these four is read out with the general word for colour, so a new
    // accent choice needs an entry here to get a name of its own.
    static const QHash<QString, QString> names{{QStringLiteral("#a2581f"), QStringLiteral("갈색")},
                                               {QStringLiteral("#14130f"), QStringLiteral("검정")},
                                               {QStringLiteral("#3f7d5e"), QStringLiteral("초록")},
                                               {QStringLiteral("#5f5bb8"), QStringLiteral("보라")}};
    return names.value(hex.toLower(), QStringLiteral("색"));
}

QColor swatchColor(const QString &hex)
{
    // The shifts take the parsed value apart as 0xRRGGBB: #a2581f becomes red 162, green 88, blue
    // 31. Text that does not parse is painted in the theme's accent instead.
    const std::optional<quint32> v = parseAccent(hex);
    if (!v)
        return T::accent();
    return QColor((*v >> 16) & 0xFF, (*v >> 8) & 0xFF, *v & 0xFF);
}

// Two lines stacked: a 14 pt title and an 11 pt note.
QVBoxLayout *twoLines(QWidget *parent, QWidget *first, QWidget *second)
{
    // The layout starts without an owner, so the caller must add it to the row's box, which then
    // takes it over. The two widgets may be created without a parent because both are put under
    // the row here.
    auto *v = new QVBoxLayout;
    v->setSpacing(3);
    first->setParent(parent);
    second->setParent(parent);
    v->addWidget(first);
    v->addWidget(second);
    return v;
}

// A row whose whole area is one button.
class RowButton : public RuledRow {
public:
    RowButton(QColor rule, QMargins pad, std::function<void()> click, QWidget *parent)
        : RuledRow(rule, pad, parent), m_click(std::move(click))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Calling an empty std::function throws, so a row without a callback ignores the click.
        if (m_click)
            m_click();
    }

private:
    std::function<void()> m_click;
};

} // namespace

// Builds the rows once, top to bottom, since the order of the addWidget calls is the order on
// screen. Widgets whose look depends on state are kept in members; refreshSettings and
// refreshUpdates fill them later and use them without a null check, so this has to run before
// either. Clicks go out through m_intents, checkNow or exportNow and do not change the controls
// here.
void AccountPane::buildSettings(QVBoxLayout *col)
{
    const QColor rule = inkA(0.08);
    addGap(col, 38);
    QVBoxLayout *box = nullptr;
    section(col, QStringLiteral("떠오르는 생각"), &box);
    {
        auto *r = new RuledRow(rule, {0, 13, 0, 14}, m_column);
        r->box()->addLayout(twoLines(r, new LineText(QStringLiteral("쓰는 법 다시 보기"), sans(14), T::ink()),
                                     new Para(QStringLiteral("처음 켰을 때의 30초 안내를 한 번 더 합니다. 적은 것은 그대로 둡니다."),
                                              sans(11), T::dim2())),
                            1);
        auto *see = new theme::HoverText(QStringLiteral("보기"), 12, T::sub(), T::ink(), QFont::Normal, false, false,
                                         [] {
                                             // The hook is looked up at the click, not while
                                             // building, so it may be set or replaced after the
                                             // pane exists. Unset, the click does nothing instead
                                             // of calling an empty function.
                                             if (replayTourHook())
                                                 replayTourHook()();
                                         },
                                         r);
        see->setObjectName(QStringLiteral("replayTour"));
        r->box()->addWidget(see);
        box->addWidget(r);
    }
    {
        // The row and the switch inside it share this callback, so both take the same path. The
        // switch gets its new position from refreshSettings, not from this lambda.
        auto flip = [this] { m_intents.flipReminder(); };
        auto *r = new RowButton(rule, {0, 13, 0, 12}, flip, m_column);
        r->setObjectName(QStringLiteral("reminderRow"));
        r->box()->addLayout(
            twoLines(r, new LineText(QStringLiteral("한 가지 일을 오래 들고 있으면 알려주기"), sans(14), T::ink()),
                     new Para(QStringLiteral("시간만 봅니다. 어떤 앱을 쓰는지도, 창 제목도 보지 않습니다."), sans(11),
                              T::dim2(), 3.08)),
            1);
        m_watcher = new parts::TeamSwitch(m_store.s().watcherEnabled, 34, flip, r);
        m_watcher->setObjectName(QStringLiteral("reminder"));
        m_watcher->setAccessibleName(QStringLiteral("한 가지 일을 오래 들고 있으면 알려주기"));
        r->box()->addWidget(m_watcher);
        box->addWidget(r);
    }
    // The pills sit in one holder widget so that refreshSettings can hide the whole line, bottom
    // margin included, while the reminder is off. The note below has its own holder for the same
    // reason.
    m_minutes = new QWidget(m_column);
    {
        auto *h = new QHBoxLayout(m_minutes);
        h->setContentsMargins(0, 0, 0, 14);
        h->setSpacing(7);
        for (int minutes : ElapsedReminder::choices()) {
            auto *pill = new MinutesPill(ElapsedReminder::label(minutes), m_minutes);
            pill->setObjectName(QStringLiteral("minutes%1").arg(minutes));
            // The loop variable is captured by value: each pill must keep its own number after the
            // loop has moved on.
            connect(pill, &QAbstractButton::clicked, this, [this, minutes] { m_intents.remindAfter(minutes); });
            h->addWidget(pill);
            // The number is stored beside its pill because refreshSettings finds the selected one
            // by comparing minutes, not by label or position.
            m_pills.append({minutes, pill});
        }
        h->addStretch(1);
    }
    box->addWidget(m_minutes);
    m_minutesNote = new QWidget(m_column);
    {
        auto *h = new QHBoxLayout(m_minutesNote);
        h->setContentsMargins(0, 0, 0, 14);
        // Where the desktop cannot tell when the keyboard and mouse were last used, it says so.
        const bool blind = platform::idleKind() == platform::IdleKind::none;
        h->addWidget(new Para(blind ? platform::idleKindText(platform::IdleKind::none)
                                    : QStringLiteral("손을 대고 있던 시간만 셉니다 — 자리를 비운 동안은 흐르지 않습니다."), sans(11),
                              T::dim3(), 0, m_minutesNote));
    }
    box->addWidget(m_minutesNote);

    addGap(col, 38);
    // This call points box at the content of the new section, so rows added from here on land
    // under this title and no longer under the one above.
    section(col, QStringLiteral("새 버전"), &box);
    {
        auto *r = new RuledRow(rule, {0, 13, 0, 14}, m_column);
        m_updateTitle = new LineText(QString(), sans(14), T::ink());
        m_updateTitle->setObjectName(QStringLiteral("updateTitle"));
        m_updateLine = new Para(QString(), sans(11), T::dim2(), 3.08);
        m_updateLine->setObjectName(QStringLiteral("updateLine"));
        r->box()->addLayout(twoLines(r, m_updateTitle, m_updateLine), 1);
        // The lambda captures this and reads m_updates at the click, so a port handed over later
        // through setUpdates is the one that gets asked. Title and line stay empty until
        // refreshUpdates writes them.
        m_updateAction = new theme::HoverText(QStringLiteral("지금 확인"), 12, T::dim3(), T::ink(), QFont::Normal, false,
                                              false, [this] { checkNow(m_updates); }, r);
        m_updateAction->setObjectName(QStringLiteral("updateAction"));
        r->box()->addWidget(m_updateAction);
        // Shares its place in the row with m_updateAction: refreshUpdates shows one and hides the
        // other, depending on whether a newer version is pending. Both start the same checkNow.
        m_updateGet = new theme::HoverText(QStringLiteral("받기"), 12, T::accent(), T::ink(), QFont::Medium, false,
                                           false, [this] { checkNow(m_updates); }, r);
        m_updateGet->setObjectName(QStringLiteral("updateGet"));
        m_updateGet->setAccessibleName(QStringLiteral("받기"));
        r->box()->addWidget(m_updateGet);
        box->addWidget(r);
    }
    {
        // Here the intent also needs the port, again read at the click, so the current one is
        // passed even if it was set after the row was built.
        auto flip = [this] { m_intents.flipUpdateNotice(m_updates); };
        auto *r = new RowButton(rule, {0, 13, 0, 14}, flip, m_column);
        r->box()->addLayout(
            twoLines(r, new LineText(QStringLiteral("새 버전이 나오면 알려주기"), sans(14), T::ink()),
                     new Para(QStringLiteral("하루 한 번 varno 사이트에서 버전 번호가 적힌 파일 하나를 읽습니다. 올려보내는 것은 없습니다."),
                              sans(11), T::dim2(), 3.08)),
            1);
        m_notice = new parts::TeamSwitch(m_store.s().updateNoticeEnabled, 34, flip, r);
        m_notice->setObjectName(QStringLiteral("notice"));
        m_notice->setAccessibleName(QStringLiteral("새 버전이 나오면 알려주기"));
        r->box()->addWidget(m_notice);
        box->addWidget(r);
    }

    addGap(col, 38);
    col->addWidget(new LineText(QStringLiteral("색"), sans(15, QFont::DemiBold, -0.3), T::ink(), m_column));
    addGap(col, 4);
    col->addWidget(new LineText(QStringLiteral("지금 하는 일과 팀 현황의 내 표시에 쓰입니다."), sans(12), T::dim2(), m_column));
    addGap(col, 10); // the swatch's ring room takes the other 4
    {
        auto *h = row(0);
        for (const QString &hex : accentChoices()) {
            auto *sw = new Swatch(swatchColor(hex), m_column);
            // The # is cut off for the object name: #a2581f gives accenta2581f.
            sw->setObjectName(QStringLiteral("accent") + hex.mid(1));
            sw->setAccessibleName(colourName(hex));
            connect(sw, &QAbstractButton::clicked, this, [this, hex] { m_intents.chooseAccent(hex); });
            h->addWidget(sw);
            // The code is kept as text, and refreshSettings compares it exactly, case included,
            // with the accent in the value. A choice written differently from the stored accent
            // would not show as selected.
            m_swatches.append({hex, sw});
        }
        h->addStretch(1);
        col->addLayout(h);
    }
    addGap(col, 30);
    {
        auto *r = new RuledRow(inkA(0.10), {0, 16, 0, 0}, m_column);
        r->box()->setSpacing(18);
        r->box()->addWidget(new LineText(QStringLiteral("바꾸는 대로 저장됩니다 · 모든 카드와 메모는 이 컴퓨터에 남습니다"),
                                         sans(11), T::dim3(), r),
                            1);
        auto *out = new theme::HoverText(QStringLiteral("내보내기"), 12, T::sub(), T::ink(), QFont::Normal, false, false,
                                         [this] { exportNow(); }, r);
        out->setObjectName(QStringLiteral("export"));
        out->setAccessibleName(QStringLiteral("내보내기"));
        r->box()->addWidget(out);
        col->addWidget(r);
    }
}

// May be called with null, which leaves the pane without a port; refreshUpdates copes with that.
// The port is held by a QPointer, so it reads as null once the port is destroyed.
void AccountPane::setUpdates(UpdatePort *updates)
{
    m_updates = updates;
    if (updates)
        connect(updates, &UpdatePort::changed, this, &AccountPane::scheduleRefresh);
    // Needed besides the signal: the port may already hold a result, and no change need follow to
    // bring it on screen.
    scheduleRefresh();
}

// Copies the value into the controls built by buildSettings. The pills and their note are shown
// only while the reminder is on, and a minutes value that matches no pill leaves them all
// unselected.
void AccountPane::refreshSettings(const AccountValue &v)
{
    m_watcher->setOn(v.watcher);
    m_minutes->setVisible(v.watcher);
    m_minutesNote->setVisible(v.watcher);
    for (const auto &[minutes, pill] : std::as_const(m_pills))
        pill->setSelected(minutes == v.minutes);
    m_notice->setOn(v.notice);
    const QString &accent = v.accent;
    for (const auto &[hex, sw] : std::as_const(m_swatches))
        sw->setSelected(hex == accent);
    // The switches, the chosen pill and the links paint in the accent: repaint them when it changes.
    if (std::exchange(m_shownAccent, accent) != accent)
        for (QWidget *w : findChildren<QWidget *>())
            w->update();
}

void AccountPane::refreshUpdates(const AccountValue &v)
{
    // Without a port a default view stands in, so the code below needs no second path for that
    // case.
    const UpdateView u = m_updates ? m_updates->view() : UpdateView();
    // A pending version comes before everything else: even during a check or after a failed one
    // the row offers the download, and the early return keeps the check status from overwriting
    // its text.
    if (u.pendingVersion) {
        m_updateTitle->setText(QStringLiteral("새 버전 ") + *u.pendingVersion + QStringLiteral("이 나왔습니다"));
        m_updateLine->setText(QStringLiteral("지금 ") + u.current
                              + QStringLiteral(" · 누르면 앱이 받아서 스스로 바뀝니다. 적어둔 것은 그대로 있습니다."));
        m_updateAction->hide();
        m_updateGet->show();
        return;
    }
    m_updateGet->hide();
    m_updateAction->show();
    // "Up to date" only after a check that answered: without an updater, before the first check,
    // during one or after a failed or refused one, the pane cannot know.
    const bool known = m_updates && m_updates->hasUpdater() && u.lastCheck && !u.checking && !u.failed;
    m_updateTitle->setText(QStringLiteral("지금 ") + u.current + (known ? QStringLiteral(" — 최신입니다") : QString()));
    // The notice setting comes from the pane's value, the rest from the port's view; checkedLine
    // needs both to word the line. The current time is passed in as local time.
    UpdateFacts f;
    f.noticeEnabled = v.notice;
    f.checking = u.checking;
    f.failed = u.failed;
    f.failure = u.failure;
    f.lastCheck = u.lastCheck;
    m_updateLine->setText(checkedLine(f, Clock::now().toLocalTime()));
    const QString action = u.checking ? QStringLiteral("확인 중") : QStringLiteral("지금 확인");
    m_updateAction->setText(action);
    // The spoken name is set along with the text, or a screen reader would go on offering a check
    // while one is running.
    m_updateAction->setAccessibleName(action);
}

QWidget *makeAccountPane(parts::ScreenEnv &env, QWidget *parent)
{
    // The pane has to exist first because makeUpdatePort takes it as an argument, so it starts
    // with no port and gets one through setUpdates. An environment without updates leaves it that
    // way.
    auto *pane = new AccountPane(env, nullptr, parent);
    if (env.updates)
        pane->setUpdates(makeUpdatePort(*env.updates, pane));
    return pane;
}

} // namespace varno::account
