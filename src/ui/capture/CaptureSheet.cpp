/*
 * Mirrors a shared capture model on screen: sheetView() reduces the model to a plain value, and
 * the widget compares that snapshot with the last one applied. A model change marks a refresh
 * dirty; when it runs, refresh() takes a new snapshot, apply() pushes the differences into the
 * child widgets, and relayout() places them by hand. Clicks and keys write to the model or call
 * its callbacks, so their effect on the view returns through the changed signal. While a tour's
 * practice sheet exists, geometry and input queries are answered by it and the sheet's own card is
 * hidden.
 */
#include "ui/capture/CaptureSheet.h"
#include "ui/parts/Hairline.h"

#include "model/Korean.h"
#include "model/Records.h"
#include "model/Text.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/SheetParts.h"
#include "ui/capture/TourSheet.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varno::capture {

using capture::MenuPanel;
using capture::SheetStyle;

namespace {

// The hint for a destination without folder chips. A personal destination also names the inbox
// folder that the text will land in.
QString emptyHintFor(bool team)
{
    if (team)
        return QStringLiteral("아직 팀 폴더가 없어요");
    // The particle is worked out from the inbox name because its Korean form depends on the final
    // sound of the word before it; a fixed suffix would break if the name changed.
    return QStringLiteral("아직 폴더가 없어요 · ") + kInboxName + Korean::directionParticle(kInboxName) +
           QStringLiteral(" 들어가요");
}

} // namespace

// An index outside the target list changes nothing, so the menu also stays open. The folder is
// cleared after the target is set, so a pick made under the previous destination does not carry
// over.
void chooseTargetAt(CaptureModel &model, int index)
{
    if (index < 0 || index >= model.targets().size())
        return;
    model.setTarget(model.targets().at(index).target);
    model.setFolder(std::nullopt);
    model.setMenuOpen(false);
}

// Reads the model without changing it. The result is compared with == to decide whether anything
// needs redrawing, so whatever the sheet displays from a snapshot has to be a field of SheetView;
// a value left out would not trigger an update.
SheetView sheetView(const CaptureModel &m)
{
    SheetView v;
    const std::optional<CaptureModel::Target> cur = m.current();
    // With a single destination there is nothing to choose between, so the chip and its key hint
    // stay away.
    if (m.targets().size() >= 2 && cur) {
        v.chip = true;
        v.chipName = cur->name;
        v.chipTeam = !cur->target.isMe();
    }
    const std::optional<QString> picked = m.picked();
    v.picked = picked;
    // Uses the shown text rather than the stored text. Spaces alone count as empty, and a picked
    // folder suppresses the placeholder even on an empty line.
    v.placeholder = !picked && Text::trimSpaces(m.shownText()).isEmpty();
    v.banner = m.added();
    v.failure = m.failure();
    // A failure and a success banner share one slot, and the failure wins.
    if (v.failure)
        v.banner.reset();
    v.chips = m.chipFolders();
    // An explicit pick lights its chip first; without one, the folder typed in the text does.
    v.onChip = picked ? picked : m.typedFolder();
    v.newTag = m.newTag();
    // The hint yields to the new-folder pill: a strip that already announces a folder to be
    // created is not described as empty.
    if (!v.newTag && v.chips.isEmpty())
        v.emptyHint = emptyHintFor(!m.target().isMe());
    v.tabHint = !v.chips.isEmpty();
    if (!m.drafts().isEmpty()) {
        v.draft = m.drafts().first().text;
        // Counts the drafts behind the one offered: three drafts give the first one's text and
        // olderDrafts = 2.
        v.olderDrafts = int(m.drafts().size()) - 1;
    }
    v.menu = m.menuOpen();
    // Rows are filled only while the menu is open, so a change of targets behind a closed menu
    // does not alter this part of the snapshot.
    if (v.menu)
        for (const CaptureModel::Target &t : m.targets())
            v.rows.append({t.name, !t.target.isMe(), t.target == m.target()});
    return v;
}

CaptureSheet::CaptureSheet(CaptureModel &model, bool inApp, QWidget *parent)
    : QWidget(parent), m_model(model), m_refresh(new kit::Refresh(this, [this] { refresh(); })), m_inApp(inApp)
{
    // Set before any layout runs, because the header gives this member no initial value and
    // cardRect() reads it.
    m_cardWidth = SheetStyle::width;
    setObjectName(inApp ? QStringLiteral("captureSheetInApp") : QStringLiteral("captureSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A press in the margin closes the sheet: not the second press of the one that opened it.
    kit::guardPresses(this);

    // A container for the children only. The paper, shadow and outline behind it are drawn by the
    // sheet's own paintEvent().
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("captureCard"));

    // Input row.
    m_inputRow = new QWidget(m_card);
    auto *row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(SheetStyle::rowLead, SheetStyle::rowTop, SheetStyle::rowTrail, SheetStyle::rowBottom);
    row->setSpacing(SheetStyle::rowGap);
    m_destBox = new QWidget(m_inputRow);
    auto *destRow = new QHBoxLayout(m_destBox);
    destRow->setContentsMargins(0, 0, 0, 0);
    destRow->setSpacing(SheetStyle::rowGap - 6); // the hint is pulled towards the chip
    m_dest = new capture::DestChip(m_destBox);
    m_hint = new capture::KeyHint(m_destBox);
    destRow->addWidget(m_dest, 0, Qt::AlignVCenter);
    destRow->addWidget(m_hint, 0, Qt::AlignVCenter);
    row->addWidget(m_destBox, 0, Qt::AlignVCenter);
    m_field = new CaptureField(m_inputRow);
    // The field is the only item with a stretch factor, so it takes the width left over by the
    // chip, the pill and the placeholder.
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    m_picked = new capture::PickedPill(m_inputRow);
    row->addWidget(m_picked, 0, Qt::AlignVCenter);
    m_placeholder = new QLabel(QStringLiteral("#폴더에 저장"), m_inputRow);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setFont(Font::sans(12, QFont::Normal));
    m_placeholder->setStyleSheet(QStringLiteral("color: %1").arg(T::dim3().name()));
    // Presses on the placeholder pass through to the row beneath instead of stopping at the label.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_placeholder, 0, Qt::AlignVCenter);

    // Folder strip: scrolls sideways without indicators when the chips do not fit.
    m_stripScroll = new QScrollArea(m_card);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Together with the fixed-size constraint on the strip's layout, this keeps the strip at its
    // natural width, which may exceed the viewport; a resizable widget would be fitted to the
    // viewport instead.
    m_stripScroll->setWidgetResizable(false);
    // A click on a chip sets the folder and leaves the keyboard in the field; a scroll area
    // takes the keyboard on a click anywhere inside it otherwise.
    m_stripScroll->setFocusPolicy(Qt::NoFocus);
    m_stripScroll->viewport()->setFocusPolicy(Qt::NoFocus);
    m_stripScroll->setAutoFillBackground(false);
    m_stripScroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below hands ownership to the scroll area.
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(SheetStyle::stripLead, SheetStyle::stripTop, SheetStyle::stripTrail,
                                      SheetStyle::stripBottom);
    m_stripLayout->setSpacing(SheetStyle::stripGap);
    m_stripLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_draft = new capture::DraftChip(m_strip);
    m_draft->hide();
    m_stripLayout->addWidget(m_draft, 0, Qt::AlignVCenter);
    m_folderLabel = new capture::FolderLabel(m_strip);
    m_stripLayout->addWidget(m_folderLabel, 0, Qt::AlignVCenter);
    m_newFolder = new capture::NewFolderPill(m_strip);
    m_stripLayout->addWidget(m_newFolder, 0, Qt::AlignVCenter);
    m_emptyHint = new QLabel(m_strip);
    m_emptyHint->setObjectName(QStringLiteral("captureEmptyHint"));
    m_emptyHint->setTextFormat(Qt::PlainText);
    m_emptyHint->setFont(Font::sans(11.5, QFont::Normal));
    m_emptyHint->setStyleSheet(QStringLiteral("color: %1").arg(T::dim2().name()));
    m_emptyHint->setContentsMargins(7, 0, 7, 0);
    m_emptyHint->setFixedHeight(SheetStyle::chipHeight);
    m_stripLayout->addWidget(m_emptyHint, 0, Qt::AlignVCenter);
    m_stripScroll->setWidget(m_strip);
    kit::setShownChildrenOnly(m_strip); // the empty-folder hint is out of the tree while hidden
    m_strip->setAutoFillBackground(false); // setWidget turns it on; the card paints the fill
    // Wheel events arrive at the viewport, not at the scroll area itself, so the filter has to sit
    // there.
    m_stripScroll->viewport()->installEventFilter(this);

    m_banner = new capture::Banner(m_card);
    m_banner->hide();

    auto *menu = new MenuPanel(this);
    menu->onChoose = [this](int index) { chooseTargetAt(m_model, index); };
    m_menu = menu;
    m_menu->hide();

    // Keys of the field.
    m_field->onSubmit = [this] {
        if (m_model.onSave)
            m_model.onSave();
    };
    // Escape works in two steps: with the menu open it shuts only the menu, and the next press
    // closes the sheet.
    m_field->onEscape = [this] {
        if (m_model.menuOpen())
            m_model.setMenuOpen(false);
        else if (m_model.onClose)
            m_model.onClose();
    };
    m_field->onTab = [this](bool back) {
        if (back)
            cycleTarget();
        else
            m_model.nextFolder();
    };
    m_field->onText = [this](const QString &t) { m_model.setText(t); };
    // A draft is recalled only into a blank line, so the up key cannot replace text already typed.
    m_field->onUp = [this] {
        if (Text::trimSpacesAndNewlines(m_model.text()).isEmpty())
            m_model.recallDraft();
    };
    m_field->makesFolder = [this](const QString &shown) { return m_model.newTagOf(shown).has_value(); };
    m_field->onShown = [this](const std::optional<QString> &s) { m_model.setComposing(s); };
    // Watches the field's moves and resizes so that the recorded input frame follows it.
    m_field->installEventFilter(this);

    connect(m_dest, &QAbstractButton::clicked, this, [this] { m_model.setMenuOpen(!m_model.menuOpen()); });
    connect(m_picked, &QAbstractButton::clicked, this, [this] { m_model.setFolder(std::nullopt); });
    connect(m_draft, &QAbstractButton::clicked, this, [this] { m_model.recallDraft(); });

    // The field's text and folders are pushed at once, as they are not part of SheetView and
    // apply() would not deliver them. The rest waits for the deferred refresh.
    connect(&m_model, &CaptureModel::changed, this, [this](CaptureModel::Field f) {
        switch (f) {
        case CaptureModel::Field::text:
            m_field->setText(m_model.text());
            break;
        case CaptureModel::Field::folders:
            m_field->setFolders(m_model.folders());
            break;
        case CaptureModel::Field::inAppMode:
            recordInputFrame();
            break;
        case CaptureModel::Field::tour:
            // The practice sheet stands in at once, so the keyboard goes to its input.
            syncTourSheet();
            break;
        default:
            break;
        }
        m_refresh->markDirty(); // a save changes several fields: one refresh for all
    });
    m_field->setFolders(m_model.folders());
    m_field->setText(m_model.text());
    // Run directly rather than marked dirty, so the sheet has a valid view and layout before the
    // constructor returns.
    refresh();
}

CaptureSheet::~CaptureSheet() = default;

// The margins are kept here as well as forwarded, because a practice sheet created later is given
// the stored value. updateGeometry() is needed since sizeHint() includes them.
void CaptureSheet::setMargins(const QMargins &m)
{
    m_margins = m;
    if (m_tourSheet)
        tourSheet()->setMargins(m);
    relayout();
    updateGeometry();
}

// Clamps to between 1 and the standard width: 0 becomes 1, and anything wider than the standard
// falls back to it. An unchanged result returns early, without a relayout or a shapeChanged
// signal.
void CaptureSheet::setCardWidth(int width)
{
    width = qBound(1, width, SheetStyle::width);
    if (width == m_cardWidth)
        return;
    m_cardWidth = width;
    relayout();
    updateGeometry();
}

void CaptureSheet::setShadow(bool on)
{
    m_shadow = on;
    if (m_tourSheet)
        tourSheet()->setShadow(on);
    update();
}

int CaptureSheet::inputRowHeight() const
{
    return SheetStyle::rowTop + SheetStyle::fieldHeight + SheetStyle::rowBottom;
}

// Decided from m_view, not from which widget is visible, so the height is already right while a
// fade is still running. apply() must therefore store the new view before it calls relayout().
int CaptureSheet::lowerHeight() const
{
    if (m_view.banner || m_view.failure)
        return m_banner->sizeHint().height();
    return SheetStyle::stripTop + SheetStyle::chipHeight + SheetStyle::stripBottom;
}

// The cast holds because syncTourSheet() stores nothing but a TourCaptureSheet here. The result is
// null when no practice sheet stands in.
TourCaptureSheet *CaptureSheet::tourSheet() const
{
    return static_cast<TourCaptureSheet *>(m_tourSheet.data());
}

CaptureField *CaptureSheet::field() const
{
    return m_tourSheet ? tourSheet()->field() : m_field;
}

QRegion CaptureSheet::shape() const
{
    QRegion r(cardRect());
    r += menuRect();
    if (m_tourSheet)
        r += tourSheet()->bubbleRect();
    return r;
}

QRect CaptureSheet::cardRect() const
{
    if (m_tourSheet)
        return tourSheet()->cardRect();
    return QRect(m_margins.left(), m_margins.top(), m_cardWidth, inputRowHeight() + lowerHeight());
}

// The menu widget is larger than its panel by MenuPanel::reach on each side. That rim is cut off
// here, so a press on it counts as outside the menu.
QRect CaptureSheet::menuRect() const
{
    if (m_tourSheet)
        return tourSheet()->menuRect();
    if (!m_menu->isVisible())
        return {};
    return m_menu->geometry().adjusted(MenuPanel::reach, MenuPanel::reach, -MenuPanel::reach, -MenuPanel::reach);
}

QSize CaptureSheet::sizeHint() const
{
    const QRect c = cardRect();
    return QSize(c.width() + m_margins.left() + m_margins.right(), c.height() + m_margins.top() + m_margins.bottom());
}

// Places the children by hand from the current view and margins; callers change those first. It
// emits shapeChanged even if the rectangles come out the same.
void CaptureSheet::relayout()
{
    if (m_tourSheet)
        tourSheet()->setGeometry(rect());
    // cardRect() would return the practice sheet's card during a tour, so the hidden card's own
    // rectangle is worked out here and is ready when the tour ends.
    const QRect c = m_tourSheet ? QRect(m_margins.left(), m_margins.top(), m_cardWidth,
                                        inputRowHeight() + lowerHeight())
                                : cardRect();
    m_card->setGeometry(c);
    m_inputRow->setGeometry(0, 0, c.width(), inputRowHeight());
    const QRect lower(0, inputRowHeight(), c.width(), lowerHeight());
    m_stripScroll->setGeometry(lower);
    m_banner->setGeometry(lower);
    const QSize ms = m_menu->sizeHint();
    // Shifted back by the panel's reach and widened by twice as much, so that the visible panel,
    // not its rim, lands at menuX and menuY.
    m_menu->setGeometry(c.left() + SheetStyle::menuX - MenuPanel::reach, c.top() + SheetStyle::menuY - MenuPanel::reach,
                        SheetStyle::menuWidth + 2 * MenuPanel::reach, ms.height());
    m_menu->raise();
    update();
    if (m_applied)
        queueReveal(); // a narrower card may hide what was in view
    Q_EMIT shapeChanged();
}

// Returns null when no chip matches, which happens for instance when the typed folder has no chip
// in the strip.
QWidget *CaptureSheet::chipWidget(const QString &name) const
{
    for (capture::FolderTag *t : m_chips)
        if (Text::equivalent(t->name(), name))
            return t;
    return nullptr;
}

QWidget *CaptureSheet::newFolderPill() const
{
    return m_newFolder;
}

QWidget *CaptureSheet::draftChip() const
{
    return m_draft;
}

// The widget that should stay in view. The new-folder pill takes precedence over a lit chip; null
// means the strip has nothing to keep visible.
QWidget *CaptureSheet::stripFocus() const
{
    if (m_view.newTag)
        return m_newFolder;
    return m_view.onChip ? chipWidget(*m_view.onChip) : nullptr;
}

// The flag folds several requests in one turn into a single scroll. Queuing with this sheet as
// context drops the call if the sheet is destroyed first.
void CaptureSheet::queueReveal()
{
    // Once the strip and its viewport have their new sizes.
    if (m_revealQueued || !stripFocus())
        return;
    m_revealQueued = true;
    QMetaObject::invokeMethod(this, [this] { revealInStrip(); }, Qt::QueuedConnection);
}

void CaptureSheet::revealInStrip()
{
    m_revealQueued = false;
    // Looked up again rather than captured when queued, since the chip may have been deleted or
    // another one lit in between.
    QWidget *w = stripFocus();
    // isHidden() tests the widget's own flag, so a chip still counts while the whole strip is
    // covered by the banner.
    if (!w || w->isHidden())
        return;
    // Applies pending layout changes now; the scroll below would otherwise use the chip's old
    // position.
    m_stripLayout->activate();
    m_stripScroll->ensureWidgetVisible(w, SheetStyle::stripLead, 0);
}

void CaptureSheet::rebuildChips(const QStringList &chips)
{
    // Chips are kept by name, so hover survives a change of the list.
    std::vector<capture::FolderTag *> next;
    std::map<QString, capture::FolderTag *> old;
    for (capture::FolderTag *t : m_chips)
        old.emplace(t->name(), t);
    for (const QString &name : chips) {
        auto it = old.find(name);
        capture::FolderTag *t;
        if (it != old.end()) {
            t = it->second;
            old.erase(it);
        } else {
            t = new capture::FolderTag(name, m_strip);
            // A toggle against the explicit pick, not against the lit state: a chip lit only by
            // typed text becomes picked on the first click, and a second click clears it.
            connect(t, &QAbstractButton::clicked, this, [this, t] {
                const std::optional<QString> p = m_model.picked();
                m_model.setFolder(p && Text::equivalent(*p, t->name()) ? std::nullopt : std::optional(t->name()));
            });
        }
        next.push_back(t);
    }
    // What is left in the map has no place in the new list. Deleting a chip also takes it out of
    // the layout.
    for (auto &[name, t] : old)
        delete t;
    // The kept chips are taken out before being inserted again, so their order follows the new
    // list. With the draft at 0 and the label at 1, two chips go to 2 and 3 and push the
    // new-folder pill to 4.
    for (capture::FolderTag *t : next)
        m_stripLayout->removeWidget(t);
    int at = m_stripLayout->indexOf(m_folderLabel) + 1;
    for (capture::FolderTag *t : next) {
        m_stripLayout->insertWidget(at++, t, 0, Qt::AlignVCenter);
        t->show();
    }
    m_chips = std::move(next);
}

void CaptureSheet::rebuildMenu(const QList<SheetView::Row> &rows)
{
    auto *menu = static_cast<capture::MenuPanel *>(m_menu);
    menu->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        menu->row(i)->set(rows.at(i).name, rows.at(i).team, rows.at(i).chosen);
    m_menu->adjustSize();
}

// Flushing first means a caller that has just changed the model does not read the previous view.
const SheetView &CaptureSheet::shown()
{
    m_refresh->flush();
    return m_view;
}

// Does nothing when the snapshot equals the applied one. The first application and those made
// while the sheet is hidden skip the animations.
void CaptureSheet::refresh()
{
    const SheetView v = sheetView(m_model);
    if (m_applied && v == m_view)
        return;
    apply(v, m_applied && isVisible());
}

void CaptureSheet::apply(const SheetView &v, bool animate)
{
    // A copy, because m_view is overwritten just below and the transitions further down need the
    // old state. m_view has to be new by then, as lowerHeight() and stripFocus() read it.
    const SheetView was = m_view;
    const bool first = !m_applied;
    m_view = v;
    m_applied = true;

    m_destBox->setVisible(v.chip);
    if (v.chip)
        m_dest->set(v.chipName, v.chipTeam);
    m_picked->setVisible(v.picked.has_value());
    if (v.picked)
        m_picked->setName(*v.picked);
    m_placeholder->setVisible(v.placeholder);

    if (first || v.chips != was.chips)
        rebuildChips(v.chips);
    // Runs even when the chip list is unchanged, since the lit folder can change alone and freshly
    // built chips need their state too.
    for (capture::FolderTag *t : m_chips)
        t->setOn(v.onChip && Text::equivalent(*v.onChip, t->name()));
    m_draft->setVisible(v.draft.has_value());
    if (v.draft)
        m_draft->set(*v.draft, v.olderDrafts);
    m_folderLabel->setTab(v.tabHint);
    m_newFolder->setVisible(v.newTag.has_value());
    if (v.newTag)
        m_newFolder->setName(*v.newTag);
    m_emptyHint->setVisible(v.emptyHint.has_value());
    if (v.emptyHint)
        m_emptyHint->setText(*v.emptyHint);
    m_strip->adjustSize();

    // Banner in place of the strip.
    if (v.failure)
        m_banner->setFailure(*v.failure);
    else if (v.banner)
        m_banner->set(v.banner->where_, v.banner->text);
    const bool bannerOn = v.banner || v.failure;
    const bool bannerWas = was.banner || was.failure;
    // Fades only when the slot switches between strip and banner. A banner that follows another
    // just has its content replaced.
    if (first || bannerOn != bannerWas) {
        if (bannerOn) {
            m_stripScroll->hide();
            if (animate)
                kit::Motion::fadeIn(m_banner, SheetStyle::bannerMs);
            else
                m_banner->show();
        } else {
            m_banner->hide();
            m_stripScroll->show();
            if (animate)
                kit::Motion::fadeIn(m_stripScroll, SheetStyle::bannerMs);
        }
    }

    if (first || v.rows != was.rows)
        rebuildMenu(v.rows);
    relayout();
    // What the strip announces, highlights or has picked is never left scrolled off the card;
    // once nothing is, the strip goes back to its start.
    if (stripFocus())
        queueReveal();
    else if (was.newTag || was.onChip)
        m_stripScroll->horizontalScrollBar()->setValue(0);
    // The menu is shown only without a practice sheet in place. On closing, it stays visible until
    // the fade ends, so the shape is announced both now and when the fade finishes.
    if (first || v.menu != was.menu) {
        const QPoint slide(0, -SheetStyle::menuSlide);
        if (v.menu && !m_tourSheet) {
            if (animate)
                kit::Motion::fadeIn(m_menu, SheetStyle::menuMs, slide);
            else
                m_menu->show();
            m_menu->raise();
        } else if (m_menu->isVisible()) {
            if (animate)
                kit::Motion::fadeOut(m_menu, SheetStyle::menuMs, slide, [self = QPointer<CaptureSheet>(this)] {
                    // The sheet may be gone by the time the fade ends, hence the guarded pointer.
                    if (self)
                        Q_EMIT self->shapeChanged();
                });
            else
                m_menu->hide();
        }
        Q_EMIT shapeChanged();
    }

    // Also covers a tour the model already carried when the sheet was built, for which no change
    // signal would arrive.
    syncTourSheet();
}

// Brings the practice sheet in line with the model: removes it when it is unwanted or its
// configuration differs, then creates one if needed. A changed configuration therefore passes
// through both steps. Calling it again with nothing changed keeps the existing one.
void CaptureSheet::syncTourSheet()
{
    // The floating sheet only: the in-window overlay never practises.
    const std::optional<TourSheetConfig> &cfg = m_model.tour();
    const bool want = cfg && !m_inApp;
    if (m_tourSheet && (!want || tourSheet()->config() != *cfg)) {
        const bool hadFocus = tourSheet()->field()->hasFocus();
        // Later: the close may come from a key the practice sheet's own input is handling.
        QWidget *old = m_tourSheet;
        // Cleared before the old sheet is hidden, so that field() and cardRect() already answer
        // for this sheet during the events that hiding sends.
        m_tourSheet = nullptr;
        old->hide();
        old->deleteLater();
        // The keyboard returns to the own field only when no replacement follows.
        if (hadFocus && !want)
            m_field->requestFocus();
    }
    if (want && !m_tourSheet) {
        // An active window counts as well, since during a replacement the own field does not hold
        // the focus.
        const bool focus = m_field->hasFocus() || (window() && window()->isActiveWindow());
        auto *sheet = new TourCaptureSheet(m_model, *cfg, SheetStyle::brown(), this);
        m_tourSheet = sheet;
        // The setters forward only to an existing practice sheet, so a new one is given the stored
        // margins and shadow before it is shown.
        tourSheet()->setMargins(m_margins);
        tourSheet()->setShadow(m_shadow);
        tourSheet()->setGeometry(rect());
        tourSheet()->field()->installEventFilter(this);
        connect(sheet, &TourCaptureSheet::shapeChanged, this, [this] {
            updateGeometry();
            Q_EMIT shapeChanged();
        });
        tourSheet()->show();
        if (focus)
            tourSheet()->field()->requestFocus();
        recordInputFrame();
    }
    m_card->setVisible(!m_tourSheet);
    if (m_tourSheet)
        m_menu->hide();
    update();
    Q_EMIT shapeChanged();
}

void CaptureSheet::cycleTarget()
{
    m_model.cycleTarget();
}

// Stores the live input's rectangle, relative to its window, in the model. A hidden field leaves
// the last recorded value untouched.
void CaptureSheet::recordInputFrame()
{
    // Only the sheet of the live mode records where the input is.
    if (m_model.inAppMode() != m_inApp)
        return;
    CaptureField *f = field();
    if (!f->isVisible())
        return;
    const QPoint at = f->mapTo(f->window(), QPoint(0, 0));
    m_model.inputFrame = QRect(at, f->size());
}

// Paints from the back forwards: shadow, paper, the tinted lower band, its hairline, then the
// outline. With a practice sheet in place nothing is drawn here.
void CaptureSheet::paintEvent(QPaintEvent *)
{
    if (m_tourSheet)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = cardRect();
    if (m_shadow)
        kit::Shapes::paintShadow(p, c, SheetStyle::radius, {QColor(0, 0, 0, 77), 24, QPointF(0, 22)});
    const QPainterPath shape = kit::Shapes::continuousRect(c, SheetStyle::radius);
    p.setPen(Qt::NoPen);
    p.setBrush(T::alpha(SheetStyle::paper(), 0.96));
    p.drawPath(shape);
    p.save();
    // The clip keeps the square-cornered band inside the rounded card. It is undone before the
    // outline is stroked, which would otherwise be clipped too.
    p.setClipPath(shape);
    const QRectF lower(c.left(), c.top() + inputRowHeight(), c.width(), lowerHeight());
    p.fillRect(lower, m_view.banner || m_view.failure ? SheetStyle::accent(0.07) : SheetStyle::ink(0.04));
    parts::fillHairline(p, QRectF(lower.left(), lower.top(), lower.width(), 0.5), SheetStyle::ink(0.08));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 153), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(c, SheetStyle::radius, 0.5));
}

// The children sit in no layout of the sheet itself, so a resize has to place them explicitly.
void CaptureSheet::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void CaptureSheet::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    recordInputFrame();
    queueReveal();
}

// Both branches accept the press, so it does not travel on to the parent widget.
void CaptureSheet::mousePressEvent(QMouseEvent *e)
{
    if (!cardRect().contains(e->position().toPoint()) && !menuRect().contains(e->position().toPoint())) {
        e->accept();
        Q_EMIT outsideClicked();
        return;
    }
    e->accept(); // a press on the card stays with the card
}

// Field events are only observed and still reach the field. A wheel event over the strip is
// consumed, so the scroll area does not handle it a second time.
bool CaptureSheet::eventFilter(QObject *o, QEvent *e)
{
    if ((o == m_field || (m_tourSheet && o == tourSheet()->field())) && (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show))
        recordInputFrame();
    if (o == m_stripScroll->viewport() && e->type() == QEvent::Wheel) {
        // A vertical wheel scrolls the chips sideways.
        auto *w = static_cast<QWheelEvent *>(e);
        QScrollBar *bar = m_stripScroll->horizontalScrollBar();
        const QPoint d = w->angleDelta();
        // A horizontal delta takes precedence over a vertical one. Half the angle is used: a delta
        // of -120 moves the bar 60 forward, and the bar itself clamps the value at its ends.
        bar->setValue(bar->value() - (d.x() != 0 ? d.x() : d.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace varno::capture
