#pragma once
// Quick capture's controller: the floating panel that hosts the sheet on the screen under the
// pointer, the dim behind it, the one model shared with the in-window overlay, the save into the
// store, the banner's timer and the "+1" flight to the tray item.
#include "app/Ports.h"
#include "ui/capture/CaptureFlight.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CaptureWindows.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class Store;

namespace varno::kit {
class FieldKeyHold;
}
namespace varno::capture {

class CaptureSheet;
class BurstFilter;
class ActivationWatch;
class StrayKeys;

struct PanelStyle {
    static constexpr int top = 110;                              // the card's top below the screen's top
    static constexpr int padTop = 40, padSide = 60, padBottom = 200; // room for the shadow and the menu
    static constexpr int bareTop = 24; // without translucency: room for the tour's prompt over the card
    static constexpr int dimMs = 180;
    static constexpr int dimLateMs = 150; // the dim comes at the latest this long after the panel
    static constexpr int addedMs = 1600;
    static constexpr int failureMs = 4000;
    // Where the desktop brings the key: how long the panel waits for the keyboard before it asks
    // again, and then before it closes (a panel the keys do not reach is no panel).
    static constexpr int keyboardAgainMs = 500, keyboardGiveUpMs = 1500;
};

class CapturePanel final : public QObject, public CapturePort
{
    Q_OBJECT
public:
    explicit CapturePanel(Store &store, QObject *parent = nullptr);
    ~CapturePanel() override;

    CaptureModel &model() { return m_model; }

    // CapturePort
    bool hasPanel() const override { return m_panel != nullptr; }
    void build() override;
    bool panelVisible() const override;
    void show() override;
    void showInApp() override;
    void showInAppByKey() override;
    void watchInAppOpener(QAction *opener) override;
    void hide() override;
    void hideByKey() override;
    bool inApp() const override { return m_inApp; }
    void preset(const CapturePreset &preset) override;
    void showTour(const TourSheetConfig &config) override;
    void launchFly() override;
    QRect inputRect() const override;

    // Escape drops the line; other closings (a click beside the card or into another program,
    // the key again, a command of the window) keep it as a draft, offered beside the empty field
    // of the next showing in either mode.
    void dismiss();

    // For tests and the benchmark.
    QWidget *panelWindow() const;
    QWidget *dimWindow() const;
    CaptureSheet *sheet() const { return m_sheet; }
    BurstFilter *burst() const { return m_burst; }
    FlyController &flights() { return m_fly; }
    StrayKeys *strayKeys() const { return m_stray; }
    // The desktop brings the capture key (Wayland): it comes late, after keys typed on at once.
    bool desktopBringsKey = false;
    // Shown when the guard holds back a Return: why it filed nothing, and how to file the line.
    static const QString &waitHint();
    // Shown when the line's start went to a field of the window before the chord.
    static const QString &crossedHint();
    // A line whose Return came before the key's command: it waits, unfiled, for another Return.
    static const QString &lateHint();

private:
    void showFloating(const std::optional<TourSheetConfig> &tour);
    void prepare();
    void save();
    void reloadTargets();
    void fail(const QString &reason);
    void closeFloating();
    void handKeys();
    void listenToHolder();
    void showDim();
    void keepLine();
    // Keys typed on into the panel after the key holder took it (the app could not answer),
    // which the holder kept for it: they join the line.
    void typedWhileTaken(const QString &text);
    // At a quit (or a session's save): the line in the field and the drafts go to the inbox.
    void keepUnfiled();
    void readKeysGiven();
    std::optional<CaptureModel::Draft> line() const;
    // The tour's sheet is closing: a line in it waits for its next showing.
    void keepTourLine();
    void carryOn(const CaptureModel::Draft &line, bool fromDraft);
    void checkKeyboard();
    void refusedReturn(const QString &hint = waitHint());
    void catchTypedOn(const std::optional<CaptureModel::Draft> &kept);
    void closeByKey();
    void watchChordInWindow();
    bool heldForTheCommand();

    Store &m_store;
    CaptureModel m_model;
    QPointer<CaptureWindow> m_panel;
    QPointer<QWidget> m_panelWidget; // the same window, safe to read while it is destroyed
    QPointer<DimWindow> m_dim;
    CaptureSheet *m_sheet = nullptr;
    QTimer m_addedTimer;
    QTimer m_dimLate;
    QTimer m_keyboardWatch;
    bool m_askedAgain = false;
    bool m_closingGuarded = false; // Escape stops the keys after it (the key hold's grab)
    bool m_listening = false;      // the key holder's takings and handed-back keys come here
    bool m_dimPending = false;
    FlyController m_fly;
    bool m_inApp = false;
    QPointer<QWidget> m_restoreTo;
    BurstFilter *m_burst = nullptr;   // owned by the panel window
    QStringList m_keptUnfiled; // lines already handed to the inbox by keepUnfiled
    QPointer<ActivationWatch> m_watch; // the server's view of the panel's keys; owned by the panel window
    kit::FieldKeyHold *m_inAppHold = nullptr; // keys typed before the window's field has the keyboard
    std::optional<CaptureModel::Draft> m_keptAtTaking; // the line as the holder took the panel
    // The tour's sheet closed with a line by anything but its Return or Escape (a click into
    // another program, taken off the screen while the app could not answer): its next showing
    // opens with it, and a capture outside the tour offers it as a draft.
    std::optional<QString> m_tourLine;
    bool m_tourClosed = false; // the last closing was the tour's sheet's: keys handed back after it are its line's
    bool m_cameBack = false; // this showing carries a line on from the other mode: it keeps its destination
    bool m_readingKeys = false;
    StrayKeys *m_stray = nullptr; // keys varno's window got and left before the key was heard
    bool m_lineGuarded = false;   // the guard took keys of this line for another program's
    bool m_headElsewhere = false; // a field of the window kept this line's start: its first Return waits
    QTimer m_closeAtPause;        // the key again came while the typing went on: closes at its pause
    // The line in the window's capture as the window saw the desktop's chord: what is typed after
    // it, before the key's command comes, begins the next line.
    std::optional<QString> m_textAtChord;
    QTimer m_chordInWindow;       // running: the chord seen, its command not come yet
    bool m_saveAfterChord = false; // a Return typed then waits for the command, or for none coming
};

// The floating panel as the application delegate's capture port.
std::unique_ptr<CapturePort> makeCapturePanel(Store &store);

// Where the dim goes on a screen: all of it below a panel along its top edge (the work area's
// top), so the tray stays clear, as the other desktop's dim stops under its menu bar.
QRect captureDimRect(const QRect &screen, const QRect &available);

} // namespace varno::capture
