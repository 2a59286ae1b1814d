/*
 * Shows the account screen as one scrolled column and keeps it in step with the store, the team
 * sync and the update check. The fixed widgets are made once in the constructor; change signals
 * mark the pane dirty, and refresh() then takes one AccountValue and hands it to each part. Team
 * rows are instead thrown away and rebuilt when their data differs. Edits go the other way,
 * through AccountIntents to the store. The photo crop sheet sits on a dim in the window's overlay
 * layer, with m_crop pointing to it while it is open.
 */
#include "ui/account/AccountPane.h"

#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/account/AccountModel.h"
#include "model/Korean.h"
#include "ui/account/Export.h"
#include "ui/account/PhotoCropSheet.h"
#include "ui/account/TeamFlowAdapter.h"
#include "ui/account/UpdateLine.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/text/RuledField.h"
#include "model/Text.h"

#include "app/UIState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace varno::account {

namespace {

// maxWidth includes both side insets, so the content gets at most 620 − 2 × 36 = 548. rule() is a
// function, so the colour is worked out at each use.
struct Style {
    static constexpr int maxWidth = 620, side = 36, top = 34, bottom = 44;
    static constexpr int headerGap = 24, sectionGap = 38, footerGap = 34;
    static QColor rule() { return inkA(0.08); }
};

// Longest name, in user-perceived characters; the team server keeps no more.
constexpr int kNameMax = 40;

// The dim behind the crop sheet; a click on it cancels.
class Dim : public QWidget {
public:
    Dim(QWidget *parent, std::function<void()> click) : QWidget(parent), m_click(std::move(click))
    {
        setObjectName(QStringLiteral("cropDim"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), inkA(0.14));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release that the sheet ignores reaches this parent too; childAt() then finds the
        // sheet, and the click does not cancel. Only the bare dim counts.
        if (e->button() == Qt::LeftButton && childAt(e->pos()) == nullptr && m_click)
            m_click();
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The sheet stays centred over the pane.
        for (QWidget *sheet : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // Takes the larger of the two hints on each axis. A sheet 400 wide on a dim 800 wide
            // lands at x = 200; on one 300 wide it lands at −50 and overhangs both sides equally.
            // The event's own sizes are not read, which lets placeCrop() send one by hand.
            const QSize s = sheet->sizeHint().expandedTo(sheet->minimumSizeHint());
            sheet->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        }
    }

private:
    std::function<void()> m_click;
};

} // namespace

// One hook for the whole program, made on the first call and empty until somebody assigns it. The
// reference serves both to set and to call it; calling an empty std::function throws, so test it
// first.
std::function<void()> &replayTourHook()
{
    static std::function<void()> hook;
    return hook;
}

const QStringList &AccountPane::accentChoices()
{
    // Written in lower case because accountValue() lowers the stored accent; an entry in capitals
    // would not compare equal to it.
    static const QStringList c{QStringLiteral("#a2581f"), QStringLiteral("#14130f"), QStringLiteral("#3f7d5e"),
                               QStringLiteral("#5f5bb8")};
    return c;
}

// The watch is a connection to qApp, which outlives the pane. Left to itself Qt would cut it only
// in QObject's destructor, after QWidget's has deleted the children.
AccountPane::~AccountPane()
{
    // Children going away move the focus: the pane must not hear of it half destroyed.
    disconnect(m_focusWatch);
}

// `env.store` and `env.ui` are dereferenced here and must be set. The team sync and the update
// port may be null, and their uses check for that; without an overlay, overlayLayer() looks one
// up.
AccountPane::AccountPane(parts::ScreenEnv &env, UpdatePort *updates, QWidget *parent)
    : kit::ScrollArea(parent), m_store(*env.store), m_intents(*env.store, *env.ui), m_ui(*env.ui), m_team(env.team),
      m_updates(updates), m_overlay(env.overlay)
{
    setObjectName(QStringLiteral("accountPane"));
    // Made before any widget, since the focus watch and the change signals all go through it.
    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, T::window());
    setPalette(pal);
    viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, Style::top, 0, Style::bottom);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(Style::maxWidth);
    auto *col = new QVBoxLayout(m_column);
    col->setContentsMargins(Style::side, 0, Style::side, 0);
    col->setSpacing(0);
    // With stretches of 1, 100 and 1 the column takes nearly all the width until it meets its
    // maximum; what is left over is then shared equally by the two sides, which centres it.
    centre->addStretch(1);
    centre->addWidget(m_column, 100);
    centre->addStretch(1);
    // The column's width: never more than 620 with its insets, shrinking with the pane.
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *title = new LineText(QStringLiteral("계정"), sans(26, QFont::Medium, -0.78), T::ink(), m_column);
    col->addWidget(title);
    addGap(col, Style::headerGap);
    // The order of these calls is the order on the screen.
    buildHeader(col);
    addGap(col, Style::sectionGap);
    buildTeams(col);
    buildSettings(col);
    col->addStretch(1);
    // The scroll area takes ownership of the page here, which was made without a parent.
    setWidget(page);

    connect(&m_store, &Store::changed, this, &AccountPane::scheduleRefresh);
    connect(&m_store, &Store::myPhotoChanged, this, &AccountPane::scheduleRefresh);
    if (m_team)
        connect(m_team, &team::TeamSync::changed, this, &AccountPane::scheduleRefresh);
    if (m_updates)
        connect(m_updates, &UpdatePort::changed, this, &AccountPane::scheduleRefresh);
    // Comes last and runs directly: refresh() uses the widgets made above without null checks, and
    // the pane has its content as soon as it is constructed.
    refresh();
}

// Store, team and update signals and the buttons that ask about leaving a team all come through
// here, so none of them touches the widgets directly.
void AccountPane::scheduleRefresh()
{
    m_refresh->markDirty();
}

void AccountPane::refresh()
{
    // The one read of the store and the ports for this turn; everything below reads the value.
    const AccountValue v = accountValue(m_store.s(), m_store.myPhoto(), m_team ? m_team->email() : std::nullopt,
                                        m_askLeave);
    m_photo->set(v.initials, v.photo);
    // Never overwrite the name while it is being typed.
    if (!m_name->hasFocus())
        m_name->setFieldText(v.name);
    // Having an e-mail is what counts as signed in. These three widgets follow that one value, so
    // the two states can't mix; without a team sync the pane shows as signed out.
    m_signedIn->setVisible(v.email.has_value());
    m_signedOut->setVisible(!v.email.has_value());
    m_login->setVisible(!v.email.has_value());
    m_email->setText(v.email.value_or(QString()));
    refreshTeams(v);
    refreshSettings(v);
    refreshUpdates(v);
}

void AccountPane::buildHeader(QVBoxLayout *col)
{
    auto *header = row(16);
    m_photo = new PhotoButton(m_column);
    connect(m_photo, &QAbstractButton::clicked, this, [this] { pickPhoto(); });
    // The button reports the point in its own coordinates, while showPhotoMenu() expects the
    // pane's.
    m_photo->onMenu = [this](QPoint at) { showPhotoMenu(m_photo->mapTo(this, at)); };
    header->addWidget(m_photo, 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    text::RuledLook look;
    look.placeholder = QStringLiteral("이름");
    look.size = 19;
    look.weight = QFont::Medium;
    look.tracking = -0.025;
    m_name = new text::RuledField(look, m_column);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setAccessibleName(QStringLiteral("이름"));
    m_name->setFixedHeight(28);
    m_name->onText = [this](const QString &typed) {
        // Capped where the server caps names, so team-mates get the name this computer keeps.
        const QString t = Korean::cut(typed, kNameMax);
        // Text that an input method is still composing is left alone, as replacing it would break
        // the syllable being typed. The store gets the cut name either way: 41 characters show as
        // 41 until composing ends, but 40 are passed on.
        if (t != typed && !m_name->composing())
            m_name->setText(t);
        m_intents.rename(t); // a blank name is never stored
    };
    names->addWidget(m_name);
    // Leaving the field shows what is stored (a blank name is never stored, so an emptied field
    // would otherwise keep showing nothing).
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
        // Also matches a widget inside the field, where the focus may really sit. The focus has
        // already moved when this signal comes, so the next refresh finds the field without it and
        // may write the stored name.
        if (old && m_name && (old == m_name || m_name->isAncestorOf(old)))
            m_refresh->markDirty();
    });
    m_signedOut = new LineText(QStringLiteral("로그인 안 함 · 내 작업은 이 컴퓨터에만 저장돼요"), sans(12), T::dim2(),
                               m_column);
    m_signedOut->setObjectName(QStringLiteral("signedOut"));
    names->addWidget(m_signedOut);
    // Shares its place with m_signedOut: refresh() shows one and hides the other, and a hidden
    // widget takes no room in the layout.
    m_signedIn = new QWidget(m_column);
    auto *in = row(10);
    m_signedIn->setLayout(in);
    m_email = new LineText(QString(), sans(12), T::dim2(), m_signedIn);
    m_email->setObjectName(QStringLiteral("email"));
    in->addWidget(m_email, 0);
    auto *out = new theme::HoverText(QStringLiteral("로그아웃"), 12, T::dim2(), T::ink(), QFont::Normal, false, true,
                                     [this] {
                                         if (m_team)
                                             m_team->logout(teamUi(m_ui));
                                     },
                                     m_signedIn);
    out->setObjectName(QStringLiteral("logout"));
    out->setAccessibleName(QStringLiteral("로그아웃"));
    out->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    in->addWidget(out);
    in->addStretch(1);
    names->addWidget(m_signedIn);
    header->addLayout(names, 1);

    m_login = new PaintedButton(m_column);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setLabelText(QStringLiteral("로그인"));
    {
        // Must be the font the painter below uses, or the label no longer fits its capsule. The 26
        // is 13 on each side.
        const QFontMetricsF fm(sans(12, QFont::Medium));
        m_login->hint = QSize(int(std::ceil(fm.horizontalAdvance(m_login->labelText()) + 26)), 30);
        m_login->setFixedSize(m_login->hint);
    }
    m_login->painter = [this](QPainter &p, const QRectF &r, bool) {
        p.setPen(QPen(T::alpha(T::accent(), 0.6), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1 wide pen, so the outline isn't clipped at the widget's edge.
        p.drawPath(kit::Shapes::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
        p.setFont(sans(12, QFont::Medium));
        p.setPen(T::ink());
        p.drawText(r, Qt::AlignCenter, m_login->labelText());
    };
    connect(m_login, &QAbstractButton::clicked, this, [this] {
        if (m_team)
            m_team->startAccountLogin(teamUi(m_ui));
    });
    header->addWidget(m_login, 0, Qt::AlignVCenter);
    col->addLayout(header);
}

// Returns the whole section, heading included, and gives the layout for its rows through
// `content`, which is written unchecked and must not be null. The section's widget owns that
// layout.
QWidget *AccountPane::section(QVBoxLayout *col, const QString &title, QVBoxLayout **content)
{
    auto *w = new QWidget(m_column);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new LineText(title, sans(15, QFont::DemiBold, -0.3), T::ink(), w));
    addGap(v, 10);
    *content = new QVBoxLayout;
    (*content)->setSpacing(0);
    v->addLayout(*content);
    col->addWidget(w);
    return w;
}

void AccountPane::buildTeams(QVBoxLayout *col)
{
    // Only the heading and an empty box; refreshTeams() fills it.
    section(col, QStringLiteral("내 팀"), &m_teamsBox);
}

void AccountPane::refreshTeams(const AccountValue &v)
{
    // Rows stay as they are when only other things changed, such as the name or the photo. The
    // count matters on the first call: with no teams both lists are empty and equal, and without
    // that test the empty message and the two actions would never be made.
    if (v.teams == m_shownTeams && m_teamsBox->count() > 0)
        return;
    m_shownTeams = v.teams;
    // takeAt() frees neither the item nor its widget. The item is deleted here; the widget goes
    // later, because its own click handler may still be running.
    while (QLayoutItem *item = m_teamsBox->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QSet<QUuid> alive;
    for (const AccountTeamRow &t : v.teams) {
        alive.insert(t.id);
        auto *r = new RuledRow(Style::rule(), {0, 13, 0, 14}, m_column);
        r->setObjectName(QStringLiteral("team"));
        auto *names = new QVBoxLayout;
        names->setSpacing(3);
        // The handlers outlive this call, while `t` refers into a value that goes with the
        // refresh. They hold the id by copy.
        const QUuid id = t.id;
        auto *name = new theme::HoverText(t.name, 14, T::ink(), T::sub(), QFont::Medium, false, false, [this, id] {
            m_intents.openTeam(id);
        }, r);
        name->setObjectName(QStringLiteral("teamName"));
        name->setAccessibleName(t.name);
        name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        names->addWidget(name);
        names->addWidget(new LineText(t.counts, sans(11), T::dim2(), r));
        r->box()->addLayout(names, 1);
        // Leaving drops the team and its cards from this computer: it asks first.
        if (t.askLeave) {
            auto *ask = new LineText(t.remote ? QStringLiteral("팀 카드가 이 컴퓨터에서 사라져요")
                                              : QStringLiteral("이 팀과 카드가 지워져요"),
                                     sans(11), T::dim2(), r);
            r->box()->addWidget(ask);
            auto *keep = new theme::HoverText(QStringLiteral("취소"), 12, T::dim3(), T::ink(), QFont::Normal, false,
                                              false, [this, id] {
                                                  m_askLeave.remove(id);
                                                  scheduleRefresh();
                                              }, r);
            keep->setObjectName(QStringLiteral("keepTeam"));
            r->box()->addWidget(keep);
            auto *go = new theme::HoverText(QStringLiteral("나가기"), 12, T::accent(), T::ink(), QFont::Medium, false,
                                            false, [this, id] {
                                                // Forgotten before leaving, so a refresh that
                                                // leaveTeam() sets off does not ask again.
                                                m_askLeave.remove(id);
                                                m_intents.leaveTeam(id);
                                            }, r);
            go->setObjectName(QStringLiteral("confirmLeave"));
            r->box()->addWidget(go);
        } else {
            auto *leave = new theme::HoverText(QStringLiteral("나가기"), 12, T::dim3(), T::ink(), QFont::Normal, false,
                                               false, [this, id] {
                                                   // The first press leaves nothing. It marks the id,
                                                   // the next AccountValue carries askLeave for that
                                                   // team, the rows then differ from m_shownTeams, and
                                                   // the rebuilt row holds the question with its two
                                                   // answers.
                                                   m_askLeave.insert(id);
                                                   scheduleRefresh();
                                               }, r);
            leave->setObjectName(QStringLiteral("leaveTeam"));
            r->box()->addWidget(leave);
        }
        m_teamsBox->addWidget(r);
    }
    // Drops questions for teams that are gone, so a team that comes back later does not start with
    // one open.
    m_askLeave &= alive;
    if (v.teams.isEmpty()) {
        auto *r = new RuledRow(Style::rule(), {0, 13, 0, 14}, m_column);
        r->box()->addWidget(new LineText(QStringLiteral("아직 팀이 없습니다."), sans(13), T::dim3(), r), 1);
        m_teamsBox->addWidget(r);
    }
    // With no teams the empty message above already carries a hairline, so this row goes without
    // its padding and its rule. The constructor takes a plain colour, hence the setRule() after
    // it.
    auto *actions = new RuledRow(Style::rule(), {0, v.teams.isEmpty() ? 0 : 14, 0, 0}, m_column);
    if (v.teams.isEmpty())
        actions->setRule(std::nullopt);
    actions->box()->setSpacing(18);
    // Both actions only set the team flow in the navigation state; the pane opens no sheet for
    // them itself.
    auto *create = new theme::HoverText(QStringLiteral("팀 만들기"), 12, T::sub(), T::ink(), QFont::Normal, false,
                                        false, [this] { m_ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::create)); },
                                        actions);
    create->setObjectName(QStringLiteral("createTeam"));
    actions->box()->addWidget(create);
    auto *join = new theme::HoverText(QStringLiteral("초대 코드로 참여"), 12, T::sub(), T::ink(), QFont::Normal, false,
                                      false, [this] { m_ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::joinCode)); },
                                      actions);
    join->setObjectName(QStringLiteral("joinTeam"));
    actions->box()->addWidget(join);
    actions->box()->addStretch(1);
    m_teamsBox->addWidget(actions);
}

void AccountPane::showPhotoMenu(QPoint at)
{
    QList<std::pair<QString, std::function<void()>>> items;
    items.append({QStringLiteral("사진 바꾸기…"), [this] { pickPhoto(); }});
    // Removing is offered only while there is a photo to remove.
    if (!m_store.myPhoto().isNull())
        items.append({QStringLiteral("사진 지우기"), [this] { m_intents.removePhoto(); }});
    auto *menu = new LineMenu(this, items);
    // A clicked line already makes the menu delete itself, and onClose may come after that. The
    // guarded pointer is null by then.
    QPointer<LineMenu> self(menu);
    kit::OverlayLayer::Popover how;
    // Gives the click as an offset from the button's lower left corner. A click at (10, 20) on the
    // 56 high button becomes (10, −36), which is 36 above the lower edge and so the same point.
    how.offset = m_photo->mapFrom(this, at) - QPoint(0, m_photo->height());
    how.escapeYieldsToEditor = false;
    how.ignoreAnchor = false;
    how.onClose = [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    };
    kit::OverlayLayer::openPopover(menu, m_photo, how);
    menu->show();
}

void AccountPane::pickPhoto()
{
    if (const std::optional<QImage> image = m_intents.pickPhoto())
        showCrop(*image);
}

void AccountPane::showCrop(const QImage &image)
{
    // Keeps it to one crop sheet at a time, as m_crop can point to only one.
    closeCrop();
    // The dim lives in the window's layer and not in this pane, so its callbacks may come after
    // the pane has gone; each tests this pointer first.
    QPointer<AccountPane> self(this);
    auto *dim = new Dim(this, [self] {
        if (self)
            self->closeCrop();
    });
    m_crop = dim;
    auto *sheet = new PhotoCropSheet(
        image, [self] {
            // The zero timer lets the sheet's own handler return before the sheet is hidden. With
            // the pane as its context the timer is dropped if the pane goes first, so the inner
            // call needs no test.
            if (self)
                QTimer::singleShot(0, self, [self] { self->closeCrop(); });
        },
        [self, image](QRectF rect) {
            if (!self)
                return;
            // `image` was captured by copy, which for a QImage shares the pixels, so it is still
            // there however long the user takes. Saving comes before closing.
            self->m_intents.savePhoto(image, rect);
            QTimer::singleShot(0, self, [self] { self->closeCrop(); });
        },
        dim);
    sheet->adjustSize();
    // Over this pane only, in the window's layer.
    kit::OverlayLayer *layer = overlayLayer();
    kit::OverlayLayer::Options o;
    o.z = kit::OverlayLayer::ZPaneSheets;
    layer->add(dim, o);
    layer->placeIn(dim, this);
    kit::OverlayLayer::fadeIn(dim, 160);
    // Centres the sheet at once, without counting on a resize event after the dim has been placed.
    placeCrop();
}

PhotoCropSheet *AccountPane::cropSheet() const
{
    // Null while no crop is open.
    return m_crop ? m_crop->findChild<PhotoCropSheet *>() : nullptr;
}

void AccountPane::closeCrop()
{
    if (!m_crop)
        return;
    // m_crop is cleared first, so a second close, such as a timer already queued when the dim is
    // clicked, finds nothing to do. Deletion waits because the call may come from the dim's own
    // mouse handler, whose stored callback is still running.
    QWidget *dim = m_crop;
    m_crop = nullptr;
    dim->hide();
    dim->deleteLater();
}

kit::OverlayLayer *AccountPane::overlayLayer() const
{
    // on() takes a non-const widget, hence the cast.
    return m_overlay ? m_overlay.data() : kit::OverlayLayer::on(const_cast<AccountPane *>(this));
}

void AccountPane::placeCrop()
{
    if (!m_crop)
        return;
    // Both sizes are the same on purpose: Dim::resizeEvent() does the centring and ignores them.
    // sendEvent() delivers before it returns, so an event on the stack will do.
    QResizeEvent again(m_crop->size(), m_crop->size());
    QCoreApplication::sendEvent(m_crop, &again);
}

void AccountPane::resizeEvent(QResizeEvent *e)
{
    kit::ScrollArea::resizeEvent(e);
    // Does nothing while no sheet is open.
    placeCrop();
}

void AccountPane::exportNow()
{
    // The window and not the pane is the parent, so whatever is parented to it doesn't go when the
    // pane does.
    m_intents.exportAll(window());
}

} // namespace varno::account
