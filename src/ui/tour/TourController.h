#pragma once
// The guided tour's state machine. It moves Tour.step and drives the other screens only
// through their ports, so every transition runs headless: the windows of the tour hang on
// `onRender` and read the controller's state when it fires.

#include "ui/tour/Tour.h"

#include "app/Ports.h"
#include "store/Scheduler.h"
#include "store/Store.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace varno {
class UIState;
}
namespace varno::team {
class TeamSync;
}
namespace varno::tour {


// What the tour uses of team sync; `TeamSync` behind it in the app, a fake in tests.
class TourTeam {
public:
    virtual ~TourTeam() = default;
    virtual std::optional<QString> email() const = 0;
    virtual bool busy() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual void setError(const std::optional<QString> &error) = 0;
    virtual void setRememberedInvite(const QString &code) = 0;
    virtual void resetLogin() = 0;
    virtual void preview(const QString &code, std::function<void(std::optional<team::InvitePreview>)> done) = 0;
    // Whether the last preview that came back empty was refused because no team has the code
    // (not for want of a connection).
    virtual bool previewUnknown() const { return false; }
    virtual void joinTeam(const QString &code, std::function<void(std::optional<Team>)> done) = 0;
    // `then` runs after a later sign-in; `done(true)` when already signed in (then is not kept).
    virtual void whenSignedIn(const QString &code, std::function<void()> then, std::function<void(bool)> done) = 0;
    // Set by the controller.
    std::function<void()> onChanged;
    std::function<void(const QString &name, const QString &team)> onMemberJoined;
};

std::unique_ptr<TourTeam> tourTeamOver(team::TeamSync &sync);

// The guided sheet's model inside quick capture.
class TourSheetModel {
public:
    virtual ~TourSheetModel() = default;
    virtual QString text() const = 0;
    virtual QStringList folders() const = 0;
    virtual Store::CaptureTarget target() const = 0;
    virtual void setShake(bool on) = 0;
    // The line went where it belongs (a card): the sheet's closing keeps nothing of it.
    virtual void clearLine() {}
};

// A name that came from a link, a preview or another member: one line, no control or
// direction-override characters, at most `graphemes` user-perceived characters.
QString tourPlainName(const QString &text, int graphemes = 40);

class TourController final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Tour *tour = nullptr;
        Store *store = nullptr;
        UIState *ui = nullptr;
        StatusItemPort *status = nullptr;
        CapturePort *capture = nullptr;
        TourSheetModel *sheet = nullptr; // may be null: saves then do nothing
        TourTeam *team = nullptr;
        Scheduler *scheduler = nullptr;
    };
    explicit TourController(Deps deps, QObject *parent = nullptr);
    ~TourController() override;

    // ---- hooks set by the application
    std::function<void(Pane)> openWorkspace = [](Pane) {};
    std::function<QWidget *()> appWindow = []() -> QWidget * { return nullptr; };
    std::function<void()> activate = [] {};
    std::function<void(const QString &)> copyText; // the clipboard; none: QGuiApplication's
    std::function<bool()> hotKeyHeld;              // another program holds the capture key
    // Set by the tour's windows: draw the current step, and the welcome card's flight.
    std::function<void()> onRender;
    std::function<void()> onFlyAway;

    // ---- lifecycle and the personal path
    bool ownsDesktop() const;
    void reset(TourMode mode);
    void start();
    void skip();
    void complete();
    void openSheet();
    void save();
    void sheetClosed();
    bool statusClicked();
    void pickNow();
    void openApp();
    void next(); // coach "다음" at pinned
    // Return or keypad Enter seen by the welcome card's key monitor; true when it started the
    // tour and the key is used up. Only the welcome card's own keyboard, and never mid-composition.
    bool returnPressed(bool welcomeHasKeyboard, bool composing);
    void render();
    void setNeedsRender();
    int renders() const { return renders_; }

    // ---- invitations, creator and join
    void beginInvite(const QString &link, bool demo);
    bool openIfMember();
    // Joins the invitation `code` while it is the one on offer; nothing otherwise.
    void confirmJoin(const QString &code);
    void loginToJoin();
    void loginBack();
    void joinLater();
    void tourAfterJoin();
    void beginCreator(const QUuid &id, bool copied);
    void toFolder(); // coach "팀 할 일 먼저 만들기" at invite, once copied
    void copyInvite();
    void memberJoined(const QString &name, const QString &teamName);
    // The server knows no team by the invitation's code: said at once, not after a sign-in.
    void inviteUnknown();

    const QString &inviteCode() const { return inviteCode_; }
    const QString &inviteTeam() const { return inviteTeam_; }
    bool demo() const { return demo_; }
    // The join toast's own texts, apart from the tour's team-mate.
    const QString &toastName() const { return toastName_; }
    const std::optional<QString> &toastTeam() const { return toastTeam_; }
    // Changes whenever the toast must be drawn anew.
    QString toastSignature() const;
    bool joinPending() const { return joinWork_ != 0; }

    Tour &tour() { return *d_.tour; }

private:
    void later(double seconds, std::function<void(TourController &)> body);
    Scheduler::Handle delay(double seconds, std::function<void(TourController &)> body);
    void cancelTimers();
    void scheduleMateArrival(const QUuid &team); // 12 s later, not among `timers_`
    void hideTourSheet();
    void advanceTipLater();
    void showToast(const QString &name, const std::optional<QString> &teamName, bool ownTeam);
    QString ownName() const;
    void setOnboarded();
    void endIfTeamGone();

    Deps d_;
    QList<Scheduler::Handle> timers_;
    bool renderQueued_ = false;
    int renders_ = 0;
    std::optional<bool> pillHidden_;
    std::optional<bool> pillHighlight_;
    QString inviteCode_;
    QString inviteTeam_ = QStringLiteral("Quorvelle");
    Scheduler::Handle joinWork_ = 0;
    Scheduler::Handle flashOff_ = 0;
    Scheduler::Handle toastOff_ = 0;
    bool demo_ = false;
    bool teamHeld_ = false; // the tour's team was in the store: its leaving ends the tour
    QString toastName_;
    std::optional<QString> toastTeam_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace varno::tour
