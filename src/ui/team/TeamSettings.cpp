#include "ui/team/TeamSettings.h"

#include "app/UIState.h"
#include "model/NameText.h"
#include "model/Text.h"
#include "model/TextMerge.h"
#include "store/Store.h"
#include "ui/doc/MergeClash.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamModel.h"
#include "ui/team/TeamPieces.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

const struct {
    int width = 320, padV = 18, padH = 20;
    int nameH = 30, descGap = 10, descMin = 44, descMax = 124, block = 14, listGap = 10, codeGap = 12, lineGap = 8;
} kStyle;

QLabel *plain(const QString &t, const QFont &f, const QColor &c)
{
    return parts::plainLabel(t, f, c);
}

// A block with a hairline across its top.
class RuledBlock : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width(), 0.5), parts::inkAt(0.10));
    }
};

// One person of the team: avatar, name, role.
class MemberLine : public QWidget
{
public:
    MemberLine(QString initial, QString name, QString role, bool me, QImage photo)
        : m_initial(std::move(initial)), m_name(std::move(name)), m_role(std::move(role)), m_me(me),
          m_photo(std::move(photo))
    {
        setFixedHeight(20);
        kit::setToolTip(this, oneLine(m_name, kPersonNameMax));
        // Read as the person and their role, as the line shows them.
        const QString said = oneLine(m_name, kPersonNameMax) + (m_role.isEmpty() ? QString() : u", "_s + m_role);
        kit::setAccessibleText(this, [said] { return said; });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintFace(p, QRectF(0, 0, 20, 20), m_initial, Font::sans(20 * 0.42, QFont::DemiBold),
                  m_me ? QColor(Qt::white) : T::sub(), m_me ? T::accent() : T::hover(), m_photo);
        const QFont rf = Font::sans(11);
        const qreal rw = QFontMetricsF(rf).horizontalAdvance(m_role);
        p.setFont(rf);
        p.setPen(T::dim3());
        p.drawText(QRectF(width() - rw - 1, 0, rw + 1, 20), Qt::AlignRight | Qt::AlignVCenter, m_role);
        p.setFont(Font::sans(13));
        p.setPen(T::ink());
        kit::PlainText::paint(&p, QRectF(29, 0, std::max<qreal>(0, width() - 29 - rw - 8), 20),
                              oneLine(m_name, kPersonNameMax));
    }

private:
    QString m_initial, m_name, m_role;
    bool m_me;
    QImage m_photo;
};

} // namespace

TeamSettings::TeamSettings(Store &store, varno::UIState &ui, std::function<void()> close, QWidget *parent)
    : parts::PopoverFrame(10, parent), m_store(store), m_ui(ui), m_close(std::move(close))
{
    setObjectName(u"teamSettings"_s);
    auto *card = new QWidget;
    card->setFixedWidth(kStyle.width);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(kStyle.padH, kStyle.padV, kStyle.padH, kStyle.padV);
    v->setSpacing(0);

    text::RuledLook look;
    look.placeholder = u"팀 이름"_s;
    look.size = 20;
    look.weight = QFont::Medium;
    look.tracking = -0.025;
    m_name = new text::RuledField(look);
    m_name->setFixedHeight(kStyle.nameH);
    // The name stops at the limit and says so right under the field: what is shown is what the
    // team receives, never a name cut without a word. Line breaks and direction overrides go.
    const QString limitText = u"팀 이름은 %1자까지 쓸 수 있어요"_s.arg(kTeamNameMax);
    m_nameLimit = plain(limitText, Font::sans(11), T::dim1());
    m_nameLimit->setObjectName(u"teamNameLimit"_s);
    kit::setAccessible(m_nameLimit, kit::AccessibleControl{QAccessible::Notification, [limitText] { return limitText; }, {}, {}});
    m_nameLimit->hide();
    m_name->onText = [this](const QString &t) {
        // The team's own name as it arrives is shown as it is, never cut and stored back.
        const QString c = m_filling ? t : capped(Text::dropControls(t), kTeamNameMax);
        if (c != t && !m_name->composing())
            m_name->setText(c);
        const bool atLimit = Text::graphemeCount(c) >= kTeamNameMax;
        if (m_nameLimit->isHidden() == atLimit) {
            m_nameLimit->setVisible(atLimit);
            adjustSize();
        }
        if (!m_team.isNull() && !m_filling)
            m_store.updateTeam(m_team, c, std::nullopt);
    };
    m_name->installEventFilter(this);
    v->addWidget(m_name);
    v->addWidget(m_nameLimit);
    v->addSpacing(kStyle.descGap);
    m_desc = new text::NoteEditor(13, 1.6, QColor(0x6B, 0x64, 0x55), false);
    m_desc->setPlaceholder(u"이 팀이 무엇을 하는지 한 줄"_s);
    m_desc->setAccessibleName(u"팀 설명"_s);
    m_desc->setMinimumHeight(kStyle.descMin);
    m_desc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto fit = [this] {
        // As tall as its text, never below the minimum; a long one (a team-mate's, synced to
        // everyone) scrolls inside the field and keeps the members and buttons below in reach.
        // Not yet shown, the field has not laid its text out: lay it out at the width it will have.
        if (!m_desc->isVisible())
            m_desc->document()->setTextWidth(kStyle.width - 2 * kStyle.padH);
        const int h = std::clamp(int(std::ceil(m_desc->document()->size().height())) + 4, kStyle.descMin, kStyle.descMax);
        if (m_desc->minimumHeight() != h || m_desc->maximumHeight() != h) {
            m_desc->setFixedHeight(h);
            adjustSize();
        }
    };
    connect(m_desc->document(), &QTextDocument::contentsChanged, this, fit);
    // Sized before its opener places it: a size that settled a turn later showed the card first
    // at another place, over the toggle under the resting pointer. The field's width is known.
    fit();
    QTimer::singleShot(0, this, fit);
    m_desc->onChange = [this](const QString &t) {
        if (!m_team.isNull())
            m_store.updateTeam(m_team, std::nullopt, t);
    };
    v->addWidget(m_desc);

    auto *members = new RuledBlock;
    auto *mv = new QVBoxLayout(members);
    mv->setContentsMargins(0, kStyle.block, 0, 0);
    mv->setSpacing(0);
    m_count = new QLabel;
    parts::microLabel(m_count, T::dim1(), 10);
    mv->addWidget(m_count);
    mv->addSpacing(kStyle.listGap);
    m_members = new QWidget;
    m_membersLayout = new QVBoxLayout(m_members);
    m_membersLayout->setContentsMargins(0, 0, 0, 0);
    m_membersLayout->setSpacing(kStyle.lineGap);
    mv->addWidget(m_members);
    mv->addSpacing(kStyle.codeGap);
    auto *code = new BoxButton([this] { copyCode(); });
    code->setObjectName(u"inviteCode"_s);
    // Named by what it does and the code it copies.
    kit::setAccessible(code, {QAccessible::Button,
                              [this] { return m_copyLabel->text() + (m_code->text().isEmpty() ? QString() : u" "_s + m_code->text()); },
                              {}, [this] { copyCode(); }});
    code->setAttribute(Qt::WA_StyledBackground, true);
    code->setStyleSheet(u"QAbstractButton{background:%1;border:none}"_s.arg(T::column().name()));
    auto *ch = new QHBoxLayout(code);
    ch->setContentsMargins(11, 9, 11, 9);
    ch->setSpacing(10);
    m_code = plain(QString(), parts::monoFont(11), T::sub());
    m_code->setAttribute(Qt::WA_TransparentForMouseEvents);
    ch->addWidget(m_code, 1);
    m_copyLabel = plain(u"초대 코드 복사"_s, Font::sans(11), T::accent());
    m_copyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ch->addWidget(m_copyLabel);
    mv->addWidget(code);
    v->addSpacing(kStyle.block);
    v->addWidget(members);

    m_footer = new RuledBlock;
    new QHBoxLayout(m_footer);
    m_footer->layout()->setContentsMargins(0, 12, 0, 0);
    static_cast<QHBoxLayout *>(m_footer->layout())->setSpacing(14);
    v->addSpacing(kStyle.block);
    v->addWidget(m_footer);
    cardLayout()->addWidget(card);
    rebuildFooter();
    refresh();
    // A description longer than its field opens at its beginning, not where filling it left the caret.
    m_desc->moveCursor(QTextCursor::Start);
    adjustSize();
}

void TeamSettings::rebuildFooter()
{
    auto *h = static_cast<QHBoxLayout *>(m_footer->layout());
    while (QLayoutItem *it = h->takeAt(0)) {
        if (it->widget())
            it->widget()->deleteLater();
        delete it;
    }
    if (m_asking) {
        // Leaving a local team cannot be undone, so it takes a second, deliberate press.
        h->addWidget(plain(u"이 팀에서 나갈까요?"_s, Font::sans(11), T::body()));
        h->addStretch(1);
        auto *yes = new theme::HoverText(u"나가기"_s, 12, T::accent(), T::ink(), QFont::Medium, false, false,
                                  [this] { confirmLeave(); });
        yes->setObjectName(u"confirmLeave"_s);
        h->addWidget(yes);
        h->addWidget(new theme::HoverText(u"취소"_s, 12, T::dim1(), T::ink(), QFont::Normal, false, false, [this] {
            m_asking = false;
            rebuildFooter();
        }));
    } else {
        h->addWidget(plain(u"바꾸는 대로 저장"_s, Font::sans(11), T::dim3()));
        h->addStretch(1);
        auto *leave = new theme::HoverText(u"팀 나가기"_s, 12, T::dim2(), T::ink(), QFont::Normal, false, false,
                                    [this] { this->leave(); });
        leave->setObjectName(u"leave"_s);
        h->addWidget(leave);
        h->addWidget(new theme::HoverText(u"닫기"_s, 12, T::dim1(), T::ink(), QFont::Normal, false, false, [this] {
            if (m_close)
                m_close();
        }));
    }
}

void TeamSettings::refresh()
{
    const std::optional<Team> team = m_store.activeTeam();
    m_team = team ? team->id : QUuid();
    // A field shows the team's text as it changes, a team-mate's too, even while it has focus:
    // only text the person typed that the store does not hold (a name cleared to be retyped, a
    // syllable still being composed) stays, and comes back to the stored one when focus leaves.
    // Typing is stored as it goes, so once stored it is no longer in the way.
    const QString name = team ? team->name : QString();
    if (m_name->text() == name) {
        m_nameSeen = name;
    } else if (!m_name->composing() && (!m_name->hasFocus() || m_name->text() == m_nameSeen)) {
        const int caret = m_name->cursorPosition();
        const bool atEnd = caret == m_name->text().size();
        m_filling = true;
        m_name->setFieldText(name);
        m_filling = false;
        m_name->setCursorPosition(atEnd ? int(name.size()) : std::min(caret, int(name.size())));
        m_nameSeen = name;
    }
    const QString desc = text::asDocumentText(team ? team->desc : QString());
    const QString shown = text::documentText(m_desc->document());
    if (shown == desc) {
        m_descSeen = desc;
    } else if (!m_desc->hasFocus()) {
        m_desc->setText(desc);
        m_descSeen = desc;
    } else if (!m_desc->composing()) {
        // The team's change joins what the person is typing, word by word, the caret in its place;
        // where both changed the same words the person's stay and the team's go to the inbox.
        const text::TextMerge merge = text::mergeText(m_descSeen, shown, desc);
        if (!merge.edits.isEmpty()) {
            m_desc->mergeQuietly(merge.edits);
            m_desc->restyle();
        }
        m_descSeen = desc;
        const QString merged = text::documentText(m_desc->document());
        if (merged != desc && !m_team.isNull())
            m_store.updateTeam(m_team, std::nullopt, merged);
        if (merge.clash)
            doc::keepTheirs(m_store, doc::ClashOf::TeamDesc, team ? team->name : QString(), desc);
    }
    m_code->setText(team ? kit::PlainText::flatten(team->inviteCode) : QString());
    m_count->setText(countText());
    rebuildMembers();
}

QString TeamSettings::countText() const
{
    const std::optional<Team> team = m_store.activeTeam();
    return u"멤버 "_s + QString::number((team ? team->members.size() : 0) + 1);
}

QStringList TeamSettings::memberNames() const
{
    QStringList out{m_store.s().userName};
    if (const std::optional<Team> team = m_store.activeTeam())
        for (const TeamMember &m : team->members)
            out << m.name;
    return out;
}

void TeamSettings::rebuildMembers()
{
    // Rebuilt only when what the lines show changed; sync rewrites members often.
    QStringList key{m_store.s().userName, QString::number(m_store.myPhoto().cacheKey())};
    const std::optional<Team> team = m_store.activeTeam();
    if (team)
        for (const TeamMember &m : team->members)
            key << m.id.toString() << m.name << QString::number(memberPhoto(m_store, m.userID).cacheKey());
    if (key == m_memberKey)
        return;
    m_memberKey = key;
    while (QLayoutItem *it = m_membersLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    m_membersLayout->addWidget(new MemberLine(initialOf(myName(m_store)), m_store.s().userName, u"나"_s, true,
                                              m_store.myPhoto()));
    if (team)
        for (const TeamMember &m : team->members)
            m_membersLayout->addWidget(
                new MemberLine(initialOf(m.name), m.name, QString(), false, memberPhoto(m_store, m.userID)));
    adjustSize();
}

void TeamSettings::settle()
{
    if (m_name->hasFocus())
        m_name->clearFocus();
}

void TeamSettings::copyCode()
{
    const std::optional<Team> team = m_store.activeTeam();
    QGuiApplication::clipboard()->setText(team ? team->inviteCode : QString());
    setCopied(true);
    QPointer<TeamSettings> self(this);
    QTimer::singleShot(1800, this, [self] {
        if (self)
            self->setCopied(false);
    });
}

void TeamSettings::setCopied(bool on)
{
    m_copied = on;
    m_copyLabel->setText(on ? u"복사됨"_s : u"초대 코드 복사"_s);
    m_copyLabel->setStyleSheet(
        u"color:%1;background:transparent;border:none"_s.arg((on ? T::dim1() : T::accent()).name()));
}

void TeamSettings::leave()
{
    if (m_team.isNull())
        return;
    m_asking = true;
    rebuildFooter();
}

void TeamSettings::confirmLeave()
{
    const QUuid id = m_team;
    if (id.isNull())
        return;
    Store *store = &m_store;
    varno::UIState *ui = &m_ui;
    auto go = [store, ui, id] {
        store->leaveTeam(id);
        ui->go(varno::Pane::now);
        ui->setNowDetail(false);
    };
    auto flush = flushBeforeLeave;
    if (m_close)
        m_close();
    if (flush)
        flush(go);
    else
        go();
}

bool TeamSettings::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_name && e->type() == QEvent::FocusOut) {
        // A cleared field was not stored (a blank name is refused): show the stored one again.
        QTimer::singleShot(0, this, [self = QPointer<TeamSettings>(this)] {
            if (self && !self->m_name->hasFocus()) {
                const std::optional<Team> t = self->m_store.activeTeam();
                self->m_filling = true;
                self->m_name->setFieldText(t ? t->name : QString());
                self->m_filling = false;
                self->m_nameSeen = self->m_name->text();
            }
        });
    }
    return parts::PopoverFrame::eventFilter(o, e);
}

} // namespace varno::teamui
