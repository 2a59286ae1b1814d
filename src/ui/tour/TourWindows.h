#pragma once
// The tour on screen: one floating panel per kind of card (welcome, coach, join, mate, toast),
// the dim behind the join cards and the welcome card's flight. It draws whatever the controller's
// state says on every render pass and feeds the cards' buttons back to the controller. The join
// sheets belong to the account screens; the composition root hands in their builders.

#include "ui/tour/TourCoach.h"
#include "ui/tour/TourController.h"
#include "ui/tour/TourPanel.h"
#include "ui/kit/ItemAct.h"
#include "ui/tour/TourRender.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varno::tour {

class TourWindows final : public QObject {
    Q_OBJECT
public:
    struct JoinSheets {
        // The e-mail sign-in sheet titled `title`; `back` leaves it.
        std::function<QWidget *(const kit::PlainText::Sentence &title, std::function<void()> back)> login;
        std::function<QWidget *(const std::optional<team::InvitePreview> &preview, const QString &teamName,
                                std::function<void()> email, std::function<void()> later)>
            signIn;
        std::function<QWidget *(const tourrender::JoinConfirmValue &value, std::function<void()> decline,
                                kit::ItemAct join)>
            confirm;
    };
    struct Deps {
        TourController *controller = nullptr;
        Store *store = nullptr;
        StatusItemPort *status = nullptr;
        TourTeam *team = nullptr;
        JoinSheets sheets;
        // Whether a tray shows the item; without one the saved card opens the pick itself.
        std::function<bool()> trayShown;
        // Whether another program holds the capture key; then the cards that ask for it open the sheet.
        std::function<bool()> hotKeyHeld;
    };

    explicit TourWindows(Deps deps, QObject *parent = nullptr);

    // Quick capture's "+1" flight, which travels over the cards: kept above them at every restack.
    std::function<QWidget *()> flight;
    ~TourWindows() override;

    // One pass over every panel; the controller calls it through onRender.
    void render();
    // The welcome card leaves for the tray item (with a compositor; otherwise it just goes).
    void flyAway();

    TourPanel &welcome() { return *welcome_; }
    TourPanel &coach() { return *coach_; }
    TourPanel &join() { return *join_; }
    TourPanel &mate() { return *mate_; }
    TourPanel &toast() { return *toast_; }
    TourDim *dim() const { return dim_; }
    QWidget *flyPanel() const { return fly_; }
    bool aside() const { return aside_; }
    // Names of the windows raised by the last restack, bottom first.
    const QStringList &lastRaise() const { return lastRaise_; }

    // Another application came to the front (true) or ours did (false).
    void setAside(bool aside);

private:
    struct Geo;
    Geo geo() const;
    QString teamName() const;
    QWidget *welcomeCard();
    bool renderToast(const Geo &g);
    bool renderWelcome(const Geo &g);
    bool renderJoin(const Geo &g);
    bool renderCoach(const Geo &g);
    bool renderMate(const Geo &g);
    void hideDim();
    void restack();
    void syncWelcome();
    void coachAction(CoachAction action);
    void coachSkip();
    // A sheet or dialog of the application is up: the always-on-top cards step out of its way.
    bool windowBusy() const;
    bool windowHasOpen() const;
    void holdEscape();
    bool isOwn(const QObject *o) const;
    QPointF clearOfWindow(const QRectF &card, const Geo &g);
    QPoint flyTarget(const Geo &g) const;
    bool eventFilter(QObject *o, QEvent *e) override;

    Deps d_;
    std::unique_ptr<TourPanel> welcome_, coach_, join_, mate_, toast_;
    QPointer<TourDim> dim_;
    QPointer<QWidget> fly_;
    bool aside_ = false;
    QStringList lastRaise_;
    bool coachOverWindow_ = false; // the coach card's place lies over the window
    QPointer<QWidget> escapeOn_;   // the window whose Escape puts the creator's card away
    struct ClearCache {
        QRectF card, bounds;
        std::vector<QRectF> avoid;
        QPointF at;
    };
    std::optional<ClearCache> clearCache_;
};

} // namespace varno::tour
