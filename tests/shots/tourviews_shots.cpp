// The tour's cards on a desktop-like backdrop, each in its own shadow margin.
#include "shots/ShotRegistry.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/JoinCards.h"
#include "ui/tour/views/KeysArt.h"
#include "ui/tour/views/MateScreen.h"
#include "ui/tour/views/TourKit.h"
#include "ui/tour/views/WelcomeCard.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace varno;

namespace {

using namespace varno::tourviews;

// A greyish desktop so light and dark cards both read.
class Desk : public QWidget
{
public:
    // The layout makes the content a child of the desk, which then deletes it. The alignment keeps
    // the content at its own size in the top left corner, so spare room shows as backdrop and does
    // not stretch the card.
    explicit Desk(QWidget *content, QColor bg = QColor(0x9A, 0xA3, 0xAE)) : m_bg(bg)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(20, 20, 20, 20);
        l->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_bg); }

private:
    QColor m_bg;
};

// Runs a local event loop for the given time, so animations and layout requests are served
// meanwhile. The timer is tied to the loop object and cannot fire after it is gone.
void settle(int ms = 450)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The host becomes a child of the desk, which lives on the stack and is destroyed on return.
// Callers therefore build a new card for each picture, and a pointer kept for the after function
// is used only during this call.
void shoot(shots::Context &ctx, QWidget *card, kit::Shapes::Shadow shadow, const QString &name,
           std::function<void()> after = {})
{
    auto *host = new ShadowHost(card, shadow, 14);
    Desk desk(host);
    // The size is only a start. The desk is shown first so that the change in after() and its
    // animation run on a visible card.
    ctx.show(&desk, 10, 10);
    if (after)
        after();
    settle();
    // Measured after the wait, so a card that has grown gets a desk to match. A host that asks for
    // 460 by 300 needs 500 by 340 with the margins of 20; the short wait below lets the new layout
    // take hold.
    desk.adjustSize();
    desk.resize(desk.sizeHint());
    settle(50);
    ctx.save(&desk, name);
}

} // namespace

VARNO_SHOTS(tourviews)
{
    // Left empty, as nothing is pressed in these pictures.
    const WelcomeCard::Callbacks none;
    const QString title = QStringLiteral("반가워요. 바로 써 볼까요?");
    const QString body = QStringLiteral("30초 동안 생각을 담고, 지금 할 일 하나를 고르고, 폴더에 나눠 넣어 봐요.");
    shoot(ctx, new WelcomeCard(title, body, QStringLiteral("30초 둘러보기"), true, none), Shadows::paper(),
          "welcome_closed");
    {
        auto *w = new WelcomeCard(title, body, QStringLiteral("30초 둘러보기"), true, none);
        shoot(ctx, w, Shadows::paper(), "welcome_code", [w] { w->setCodeEntry(true); });
    }
    {
        auto *w = new WelcomeCard(title, body, QStringLiteral("30초 둘러보기"), true, none);
        shoot(ctx, w, Shadows::paper(), "welcome_code_error", [w] {
            // The code entry is opened before its field is filled and the error raised, so the
            // field is in use by then.
            w->setCodeEntry(true);
            w->codeField()->setText(QStringLiteral("varno.app/j/zz"));
            w->setCodeError(true);
        });
    }
    shoot(ctx,
          new WelcomeCard(QStringLiteral("디자인 팀을 만들었어요"), QStringLiteral("초대 링크를 보내면 팀원이 바로 들어와요."),
                          QStringLiteral("시작하기"), false, none),
          Shadows::paper(), "welcome_creator");

    CoachCard::Callbacks cb;
    // The three coach cards vary the optional texts: this one offers the skip line and no button,
    // the next a button and no skip line, the last neither. The last two also have an empty body.
    shoot(ctx,
          new CoachCard({QStringLiteral("option + space를 눌러 보세요"), QStringLiteral("어느 앱에서든 떠오른 생각을 바로 담을 수 있어요."),
                         true, true, std::nullopt, 420, QStringLiteral("이 단계 건너뛰기")},
                        {5, 0}, cb),
          Shadows::coach(), "coach_keys");
    shoot(ctx,
          new CoachCard({QStringLiteral("메뉴 막대의 점을 눌러 하나를 고르세요"), QString(), false, false,
                         QStringLiteral("팝오버 열기"), 420, std::nullopt},
                        {5, 2}, cb),
          Shadows::coach(), "coach_button");
    shoot(ctx, new CoachCard({QStringLiteral("잘했어요"), QString(), false, false, std::nullopt, 420, std::nullopt}, {5, 4}, cb),
          Shadows::coach(), "coach_title_only");

    shoot(ctx, new CoachPill(QStringLiteral("지금 하는 일이에요"), QString(), std::nullopt, 260, false, {}), Shadows::pill(),
          "pill_plain");
    shoot(ctx,
          new CoachPill(QStringLiteral("메모를 남겨 보세요"), QStringLiteral("고른 일 아래에 생각을 이어 적을 수 있어요."),
                        QStringLiteral("다음"), 300, false, {}),
          Shadows::pill(), "pill_button");
    shoot(ctx, new CoachPill(QStringLiteral("끝! 이제 직접 써 보세요"), QString(), QStringLiteral("마치기"), 0, true, {}),
          Shadows::pill(), "pill_fit");

    shoot(ctx,
          new JoinedCard(QStringLiteral("디자인"), QStringLiteral("30초만 둘러볼까요?"),
                         QStringLiteral("팀원이 지금 하는 일이 어떻게 보이는지 같이 봐요."), {}, {}),
          Shadows::paper(), "joined");
    shoot(ctx, new JoinToastView(QStringLiteral("한결"), QStringLiteral("디자인")), Shadows::toast(), "toast");
    // The name ends in U+202E, the right-to-left override, which could turn the text after it
    // around if it were joined on as it is. The picture shows how the toast copes with that and
    // with the length.
    shoot(ctx, new JoinToastView(QStringLiteral("아주 긴 이름을 가진 팀원 한 명이 왔어요\u202E"), QStringLiteral("디자인")),
          Shadows::toast(), "toast_long");

    {
        MateValue v;
        v.team = QStringLiteral("디자인");
        v.hasTeam = true;
        v.userName = QStringLiteral("지우");
        v.ownNow = QStringLiteral("온보딩 문구 다듬기");
        // The second member has a name and empty strings after it, so a row with nothing to show
        // stands beside a filled one.
        v.members = {{"m1", QStringLiteral("한결"), QStringLiteral("9월 출시"), QStringLiteral("스토어 스크린샷 교체")},
                     {"m2", QStringLiteral("민서"), QString(), QString()}};
        shoot(ctx, new MateScreen(v), Shadows::toast(), "mate");
        // The same value is reused, so this picture keeps the team and members of the one before
        // and adds the flash and the notice to them.
        v.meFlash = true;
        v.notice = QStringLiteral("방금 고른 일이 한결의 화면에도 떠요. 팀원들은 이렇게 서로를 봐요.");
        shoot(ctx, new MateScreen(v), Shadows::toast(), "mate_flash_notice");
        shoot(ctx, new MateScreen(MateValue{}), Shadows::toast(), "mate_no_team");
    }
    {
        // A fixed time for both drawings makes the picture independent of when it is taken, so no
        // wait is needed before saving.
        auto *keys = new KeysArt(KeysArt::defaultUpper(), KeysArt::defaultDark());
        keys->setFixedTime(0.0); // at rest
        auto *pressed = new KeysArt(KeysArt::defaultUpper(), KeysArt::defaultDark());
        pressed->setFixedTime(1.8 * 0.8); // fully down
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->addWidget(keys);
        l->addWidget(pressed);
        // Built without shoot(), since the keys have no card shadow and stand on the ink colour.
        // The desk takes the box, and with it both drawings.
        Desk desk(box, T::ink());
        ctx.show(&desk, 440, 280);
        ctx.save(&desk, "keys_rest_pressed");
    }
    {
        // Declared before the screen, so it is destroyed after it. The flying view is a child of
        // the screen and holds a pointer to this card.
        WelcomeCard card(title, body, QStringLiteral("30초 둘러보기"), true, none);
        // The card is never shown by itself, so without this its size would still be Qt's default
        // for an unshown window and not that of its content.
        card.adjustSize();
        QWidget screen;
        screen.setAutoFillBackground(true);
        QPalette pal = screen.palette();
        pal.setColor(QPalette::Window, QColor(0x9A, 0xA3, 0xAE));
        screen.setPalette(pal);
        auto *fly = new FlyAwayView(&card, QPointF(100, 200), QSizeF(card.size()), QPointF(900, 10), &screen);
        fly->resize(1000, 600);
        ctx.show(&screen, 1000, 600);
        // Long enough for the flight to be under way, so the card is caught between its start at
        // (100, 200) and its goal at (900, 10).
        settle(200);
        ctx.save(&screen, "flyaway_midway");
    }
}
