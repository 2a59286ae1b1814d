/*
 * Drives the guided tour: it answers the hooks of the status item, the capture sheet, the team and
 * other screens by changing the step and fields of Tour, and files what the user types in the
 * store. Each change of Tour queues one render, which sets the pill and calls onRender. The usual
 * path runs from welcome through keys, sheet, saved, picking, pinned, folder and folderSaved to
 * appTips, with prev remembering where the sheet was opened. Step timers are kept in a list so
 * that a reset or an ending can cancel them; before a new run or an end, an open sheet is put away
 * first.
 */
#include "ui/tour/TourController.h"

#include "app/UIState.h"
#include "model/Korean.h"
#include "model/Text.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/InviteCode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

namespace varno::tour {

namespace {

const QString kInbox = QStringLiteral("모아둔 일");
const QString kDefaultTeam = QStringLiteral("Quorvelle");

} // namespace

// Makes a name fit one line: flattened, trimmed, inner runs of white space reduced to one space,
// then cut. The ellipsis is added on top of the cut and just when something was cut off, so a name
// that fits comes back without it.
QString tourPlainName(const QString &text, int graphemes)
{
    const QString flat = Text::trimSpacesAndNewlines(kit::PlainText::flatten(text)).simplified();
    const QString cut = Korean::cut(flat, graphemes);
    return cut == flat ? flat : cut + QStringLiteral("…");
}

TourController::TourController(Deps deps, QObject *parent) : QObject(parent), d_(deps)
{
    // The sheet is not among the required parts, so the methods that use it test it first.
    Q_ASSERT(d_.tour && d_.store && d_.ui && d_.status && d_.capture && d_.team && d_.scheduler);
    // The hooks below are stored in objects that may outlive this controller. The guarded pointer
    // turns null on destruction, and a late call then does nothing.
    QPointer<TourController> self = this;

    d_.team->onChanged = [self] {
        if (self)
            self->setNeedsRender();
    };
    d_.team->onMemberJoined = [self](const QString &name, const QString &teamName) {
        if (self)
            self->memberJoined(name, teamName);
    };

    Tour &t = *d_.tour;
    t.onInvite = [self](const QString &link) {
        if (self)
            self->beginInvite(link, false);
    };
    t.onTeamCreated = [self](const QUuid &id) {
        if (self)
            self->beginCreator(id, false);
    };
    t.onInviteCopied = [self](const QUuid &id) {
        if (self)
            self->beginCreator(id, true);
    };
    t.onReplay = [self] {
        if (!self)
            return;
        // reset() comes first because putting an open sheet away sets the step back to prev;
        // welcome has to be written after that.
        self->reset(TourMode::personal);
        self->d_.tour->setStep(TourStep::welcome);
        self->activate();
    };
    t.onNextTip = [self] {
        if (self)
            self->d_.tour->setTip(self->d_.tour->tip() + 1);
    };
    t.onFinish = [self] {
        if (self)
            self->complete();
    };

    d_.status->tourClick = [self] { return self ? self->statusClicked() : false; };
    d_.status->onPopoverOpen = [self](bool) {
        if (self)
            self->setNeedsRender();
    };
    d_.capture->onTourSave = [self] {
        if (self)
            self->save();
    };
    d_.capture->onTourClose = [self] {
        if (self)
            self->sheetClosed();
    };

    connect(d_.tour, &Tour::changed, this, &TourController::setNeedsRender);
    connect(d_.store, &Store::changed, this, [this] {
        // Runs on any store change, ahead of the test below, because it may end the tour; it then
        // queues the render itself.
        endIfTeamGone();
        if (d_.tour->active() || d_.tour->toast())
            setNeedsRender();
    });
    connect(d_.ui, &UIState::changed, this, [this](UIState::Field field) {
        // A tip exists at appTips alone, so at other steps these changes are ignored. The title
        // tip moves on when the detail opens, a click tip when its own pane is shown; opening the
        // team pane during the works tip changes nothing.
        const auto tip = d_.tour->currentTip();
        if (!tip)
            return;
        if (field == UIState::Field::nowDetail) {
            if (d_.ui->nowDetail() && d_.tour->active() && tip->target == Tour::Target::title)
                advanceTipLater();
        } else if (field == UIState::Field::pane && tip->click) {
            const Pane p = d_.ui->pane();
            if ((tip->target == Tour::Target::works && p == Pane::works)
                || (tip->target == Tour::Target::team && p == Pane::team)
                || (tip->target == Tour::Target::teamworks && p == Pane::teamhome))
                advanceTipLater();
        }
    });
}

TourController::~TourController()
{
    *alive_ = false;
    cancelTimers();
    // These three handles are not in timers_, so cancelTimers() does not reach them. Zero means
    // that nothing is pending.
    for (auto h : {joinWork_, flashOff_, toastOff_})
        if (h)
            d_.scheduler->cancel(h);
}

// ---- plumbing

Scheduler::Handle TourController::delay(double seconds, std::function<void(TourController &)> body)
{
    QPointer<TourController> self = this;
    return d_.scheduler->after(seconds, [self, body = std::move(body)] {
        if (self)
            body(*self);
    });
}

// For steps that belong to the current run: the handle is kept so cancelTimers() can stop it. Work
// started with delay() directly is not in the list and survives a reset.
void TourController::later(double seconds, std::function<void(TourController &)> body)
{
    timers_.append(delay(seconds, std::move(body)));
}

void TourController::cancelTimers()
{
    for (auto h : std::as_const(timers_))
        d_.scheduler->cancel(h);
    timers_.clear();
}

// Joins a burst of changes into one render on the scheduler's next turn. It uses delay(), not
// later(): if cancelTimers() dropped the queued call, renderQueued_ would stay true and block the
// renders after it.
void TourController::setNeedsRender()
{
    if (renderQueued_)
        return;
    renderQueued_ = true;
    delay(0, [](TourController &c) {
        // Cleared before rendering, so a change made during the render can queue another one.
        c.renderQueued_ = false;
        c.render();
    });
}

void TourController::render()
{
    ++renders_;
    const Tour &t = *d_.tour;
    // The pill is hidden during the opening scene, except for a creator, whose tour goes from
    // welcome straight to the invite card.
    const bool hidden = t.active() && (t.step() == TourStep::welcome || t.step() == TourStep::leaving)
        && t.mode() != TourMode::creator;
    const bool highlight = t.active() && t.step() == TourStep::saved;
    if (pillHidden_ != hidden) {
        pillHidden_ = hidden;
        d_.status->setPillHidden(hidden);
    }
    if (pillHighlight_ != highlight) {
        pillHighlight_ = highlight;
        d_.status->setPillHighlight(highlight);
    }
    if (onRender)
        onRender();
}

QString TourController::ownName() const
{
    return Text::trimSpaces(d_.store->s().userName);
}

void TourController::setOnboarded()
{
    d_.store->markOnboarded();
}

// A reset or an ending while the guided sheet is up: the old sheet must not save into the
// new run, so it goes first (its close handler sees no sheet step any more).
void TourController::hideTourSheet()
{
    if (d_.tour->step() != TourStep::sheet)
        return;
    // What the sheet holds is the user's: it is filed as a card, not dropped with the sheet.
    if (d_.sheet) {
        // Filed as typed, under the target chosen in the sheet. The text is not parsed here, so a
        // #folder at its end stays part of the title.
        const QString held = Text::trimSpacesAndNewlines(d_.sheet->text());
        if (!held.isEmpty())
            d_.store->captureV3(held, d_.sheet->target(), std::nullopt);
        d_.sheet->clearLine();
    }
    d_.tour->setStep(d_.tour->prev());
    d_.capture->hide();
}

void TourController::advanceTipLater()
{
    // Several announcements of one opening must move one tip, not one each.
    const int tip = d_.tour->tip();
    // Two announcements at tip 1 both remember 1. The first callback moves to 2; the second finds
    // 2 and stops. The mode is compared as well, so a callback left from another mode's run moves
    // nothing.
    const TourMode mode = d_.tour->mode();
    delay(0, [tip, mode](TourController &c) {
        Tour &t = *c.d_.tour;
        if (t.active() && t.step() == TourStep::appTips && t.mode() == mode && t.tip() == tip)
            t.setTip(tip + 1);
    });
}

// ---- lifecycle

bool TourController::ownsDesktop() const
{
    return d_.tour->active() && d_.tour->step() != TourStep::appTips;
}

// Clears the last run and makes the tour active. The sheet goes before the fields change, since
// its text is filed from the old state. The step is left to the caller, who must set it
// afterwards.
void TourController::reset(TourMode mode)
{
    cancelTimers();
    hideTourSheet();
    d_.status->setPick(std::nullopt);
    Tour &t = *d_.tour;
    t.setMode(mode);
    t.setTip(0);
    t.setCopied(false);
    t.setMateIn(false);
    t.setMeFlash(false);
    t.setCodeEntry(false);
    t.setCodeError(false);
    t.setLast(std::nullopt);
    t.setRefused(std::nullopt);
    t.setSuggest(std::nullopt);
    t.setTeamID(std::nullopt);
    t.setInvitePreview(std::nullopt);
    demo_ = false;
    teamHeld_ = false;
    // The second name is used when the user has the first one, so the two people on screen do not
    // share a name.
    t.mate = ownName() == QStringLiteral("한결") ? QStringLiteral("새봄") : QStringLiteral("한결");
    t.setActive(true);
}

void TourController::start()
{
    Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::welcome)
        return;
    if (t.mode() == TourMode::creator) {
        t.setStep(TourStep::invite);
        return;
    }
    if (onFlyAway)
        onFlyAway();
    // The leaving scene lasts 0.68 seconds. The change to keys is a listed timer, so skipping in
    // between cancels it and the step does not move after the end.
    t.setStep(TourStep::leaving);
    later(0.68, [](TourController &c) { c.d_.tour->setStep(TourStep::keys); });
}

void TourController::complete()
{
    cancelTimers();
    hideTourSheet();
    d_.status->setPick(std::nullopt);
    Tour &t = *d_.tour;
    // An invited tour with a team leaves two marks, "personal" and "team:" with the id in upper
    // case without braces. A creator's or joined tour leaves the team mark alone, if it has a
    // team.
    if (t.mode() == TourMode::personal || t.mode() == TourMode::invited)
        d_.store->markTour(QStringLiteral("personal"));
    if (t.teamID())
        d_.store->markTour(QStringLiteral("team:") + t.teamID()->toString(QUuid::WithoutBraces).toUpper());
    setOnboarded();
    t.setActive(false);
    render();
}

void TourController::skip()
{
    // The pending join is outside timers_, so complete() would leave it running.
    if (joinWork_) {
        d_.scheduler->cancel(joinWork_);
        joinWork_ = 0;
    }
    const TourMode mode = d_.tour->mode();
    complete();
    openWorkspace(mode == TourMode::personal ? Pane::now : Pane::team);
}

// True means the tour deals with the click, even if just by ignoring it during the opening, join
// and login steps; false leaves it alone. At saved, the click opens the popover with the line just
// stored as the pick.
bool TourController::statusClicked()
{
    Tour &t = *d_.tour;
    if (!t.active())
        return false;
    switch (t.step()) {
    case TourStep::welcome:
    case TourStep::leaving:
    case TourStep::joinSheet:
    case TourStep::joinedChoice:
    case TourStep::login:
        return true;
    case TourStep::picking:
        // The locked popover may have closed some other way; bring it back so the step can end.
        if (!d_.status->popoverOpen())
            d_.status->showPopover(true);
        return true;
    case TourStep::saved: {
        t.setStep(TourStep::picking);
        QString title;
        if (t.suggest())
            title = t.suggest()->text;
        else if (t.last())
            title = t.last()->title;
        QPointer<TourController> self = this;
        d_.status->setPick(StatusPick{QStringLiteral("방금 담아둔 것"), title, [self] {
                                          if (self)
                                              self->pickNow();
                                      }});
        d_.status->showPopover(true);
        return true;
    }
    default:
        return false;
    }
}

void TourController::openSheet()
{
    Tour &t = *d_.tour;
    if (!t.active())
        return;
    switch (t.step()) {
    case TourStep::keys:
    case TourStep::saved:
    case TourStep::pinned:
    case TourStep::folder:
    case TourStep::folderSaved:
    case TourStep::invite:
        break;
    default:
        return;
    }
    // prev must be written while step still holds the old value: saving and closing both go back
    // by it, and folderStep below reads it.
    t.setPrev(t.step());
    t.setStep(TourStep::sheet);
    // Without a team in the store, the sheet gets the default team name and no team folders.
    const auto team = d_.store->team(t.teamID());
    TourSheetConfig cfg;
    cfg.folderStep = t.prev() == TourStep::folder;
    cfg.team = t.mode() != TourMode::personal;
    cfg.teamName = team ? team->name : kDefaultTeam;
    cfg.hotKeyHeld = hotKeyHeld && hotKeyHeld();
    if (team)
        for (const auto &f : team->folders)
            cfg.teamFolders.append(f.name);
    d_.capture->showTour(cfg);
}

void TourController::save()
{
    Tour &t = *d_.tour;
    // A sheet left over from an earlier run must not move this one.
    if (!t.active() || t.step() != TourStep::sheet || !d_.sheet)
        return;
    const QStringList folders = d_.sheet->folders();
    const Store::CaptureTarget target = d_.sheet->target();
    auto [title, folder] = TourParse::parse(d_.sheet->text(), folders);
    // A line with no title, such as an empty one, saves nothing: the sheet shakes for 0.45 seconds
    // and stays open at the same step.
    if (title.isEmpty()) {
        d_.sheet->setShake(true);
        later(0.45, [](TourController &c) {
            if (c.d_.sheet)
                c.d_.sheet->setShake(false);
        });
        return;
    }
    // False in a personal tour even when the line goes to one of the user's teams; savedTeam, set
    // further down, records that case.
    const bool toTeam = target.teamID.has_value() && t.mode() != TourMode::personal;
    bool isNew = false;
    std::optional<QString> refused;
    if (folder && !folders.contains(*folder)) {
        // A false result can mean two things, so the store is asked again. If it lists the folder
        // by now, the sheet's list was behind and the name is kept; if not, the name was refused
        // and the card is filed without it.
        const bool made = target.teamID ? d_.store->addTeamFolder(*target.teamID, *folder)
                                        : d_.store->addFolder(*folder, QString(), false);
        if (made) {
            isNew = true;
        } else if (!d_.store->captureFolders(target).contains(*folder)) {
            // Refused: the card goes where the store puts a card without a folder.
            refused = folder;
            folder.reset();
        }
    }
    d_.store->captureV3(title, target, folder);
    // The first save becomes the suggestion offered at the picking step. For a private line, the
    // first card of its folder supplies the id; a team line keeps no id, and pickNow() then starts
    // from the text.
    if (t.prev() == TourStep::keys) {
        const QString folderName = folder.value_or(kInbox);
        std::optional<QUuid> id;
        if (!target.teamID) {
            const auto cards = d_.store->cards(folderName);
            if (!cards.isEmpty())
                id = cards.first().id;
        }
        t.setSuggest(Tour::Suggest{id, title, folderName});
    }
    t.setLast(Tour::Saved{title, folder, isNew, toTeam});
    const std::optional<Team> savedTo = target.teamID ? d_.store->team(target.teamID) : std::nullopt;
    t.setSavedTeam(savedTo ? std::optional<QString>(savedTo->name) : std::nullopt);
    t.setRefused(t.prev() == TourStep::folder ? refused : std::nullopt);
    d_.capture->launchFly();
    switch (t.prev()) {
    case TourStep::folder:
        // A private line without a folder repeats the step: "milk" stays at folder, while "milk"
        // with an accepted #shop moves to folderSaved. A line sent to the team moves on either
        // way, even if its folder was refused.
        t.setStep(folder || toTeam ? TourStep::folderSaved : TourStep::folder);
        break;
    case TourStep::keys: t.setStep(TourStep::saved); break;
    default: t.setStep(t.prev()); break;
    }
    d_.sheet->clearLine();
    // The step has left sheet by now, so sheetClosed() finds nothing to undo when the sheet goes.
    d_.capture->hide();
}

void TourController::endIfTeamGone()
{
    Tour &t = *d_.tour;
    // teamHeld_ keeps a tour that has no team yet from being ended here. Unlike complete(), this
    // ending marks neither the tour nor onboarding as done.
    if (!teamHeld_ || !t.active() || d_.store->team(t.teamID()))
        return;
    // The team was left or removed: nothing the cards say about it holds any more.
    teamHeld_ = false;
    if (joinWork_) {
        d_.scheduler->cancel(joinWork_);
        joinWork_ = 0;
    }
    cancelTimers();
    hideTourSheet();
    d_.status->setPick(std::nullopt);
    if (t.toast() && !toastTeam_)
        t.setToast(false);
    t.setActive(false);
    setNeedsRender();
}

void TourController::sheetClosed()
{
    if (d_.tour->step() == TourStep::sheet)
        d_.tour->setStep(d_.tour->prev());
}

void TourController::pickNow()
{
    Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::picking)
        return;
    const auto suggest = t.suggest();
    // The card is looked up afresh because it may have gone since the save. If it has, or there
    // was no id, the work is started from the remembered text and folder; with no suggestion
    // nothing is started, but the step still moves on.
    std::optional<Card> card;
    if (suggest && suggest->id)
        card = d_.store->card(*suggest->id);
    if (card) {
        d_.store->startCard(*card, suggest->folder);
    } else if (suggest) {
        d_.store->startNow(suggest->text, suggest->folder, QString(), std::nullopt, false);
    }
    // Closed before the pick goes, so the card is not rebuilt under the button being pressed. The
    // second press of a double click lands on the fading card, whose press opens the window: the
    // kit's press rule refuses it there.
    d_.status->closePopover();
    d_.status->setPick(std::nullopt);
    t.setStep(TourStep::pinned);
    // The flash begins 0.7 seconds after the pick and lasts 1.9. Both timers are listed, so a
    // reset cancels them.
    if (t.mode() == TourMode::invited) {
        later(0.7, [](TourController &c) { c.d_.tour->setMeFlash(true); });
        later(2.6, [](TourController &c) { c.d_.tour->setMeFlash(false); });
    }
}

// Takes Return just when it starts the tour. While a code is being entered or a syllable composed,
// the key belongs to the text input, and false leaves it there.
bool TourController::returnPressed(bool welcomeHasKeyboard, bool composing)
{
    const Tour &t = *d_.tour;
    if (!t.active() || t.step() != TourStep::welcome || t.codeEntry() || !welcomeHasKeyboard || composing)
        return false;
    start();
    return true;
}

void TourController::next()
{
    if (d_.tour->active() && d_.tour->step() == TourStep::pinned)
        d_.tour->setStep(TourStep::folder);
}

void TourController::openApp()
{
    // The folder card's skip link comes here too: without it that link would do nothing.
    const TourStep step = d_.tour->step();
    if (!d_.tour->active() || (step != TourStep::folderSaved && step != TourStep::folder))
        return;
    // Onboarding counts as done here, before the tips, so leaving during them does not undo it.
    // The index goes to 0 before the step changes, so the first tip shown is the first in the
    // table.
    setOnboarded();
    d_.tour->setTip(0);
    d_.tour->setStep(TourStep::appTips);
    openWorkspace(Pane::now);
}

} // namespace varno::tour
