/*
 * Builds the resume prompt and shows it as a floating card. ResumePanel::show reads the current
 * tone, makes a new ResumeView from the prompt and hands it to the controller, which returns the
 * card that carries the accessible name and the hover callback. The view keeps its own copy of the
 * prompt, and its buttons call the prompt's callbacks from there. The static text helpers turn the
 * prompt's raw fields into what is shown and need no widget. The view's height follows from its
 * width, because the title and the memo wrap.
 */
#include "ui/now/ResumePanel.h"

#include "model/Clock.h"
#include "model/Dates.h"
#include "ui/kit/Accessible.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/parts/NotifyParts.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QPainter>

namespace varno::now {

using parts::flattened;
using parts::OneLine;
using parts::tracked;
using parts::WrapText;

namespace {
constexpr struct {
    QMargins insets{19, 17, 19, 17};
    qreal head = 15.5;
    qreal folder = 10.5;
    qreal title = 17;
    qreal memo = 13;
} kStyle;

// A round mark of fixed size. Its colour is set once, which is enough because a new view is made
// for each showing.
class Dot : public QWidget
{
public:
    explicit Dot(QColor c) : m_c(c) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_c);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_c;
};
} // namespace

// Picks the wording by the number of days between the two times. Zero and below share the first
// text, so a lastActive later than now still reads sensibly; 1 has its own wording, and 3 gives
// the counted form with "3" in front.
QString ResumeView::headline(const QDateTime &lastActive, const QDateTime &now)
{
    const qint64 days = Dates::calendarDays(lastActive, now);
    if (days <= 0)
        return QStringLiteral("아까 여기까지 했어요");
    if (days == 1)
        return QStringLiteral("어제 여기까지 했어요");
    return QString::number(days) + QStringLiteral("일 전에 하고 있었어요");
}

// Turns the line break characters into one kind, then trims and keeps lines until three are found.
// For example "  a\r\n\r\n\tb \nc\nd" gives "a\nb\nc": the blank line does not count and d is left
// out. Empty or blank text gives an empty string, which the view takes as no memo.
QString ResumeView::memo(const QString &context)
{
    QStringList kept;
    QString s = context;
    // Goes before the single characters so that a pair becomes one break, not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar sep : {QChar(0x0D), QChar(0x2028), QChar(0x2029), QChar(0x85), QChar(0x0B), QChar(0x0C)})
        s.replace(sep, QLatin1Char('\n'));
    for (const QString &line : s.split(QLatin1Char('\n'))) {
        // a and b close in from both ends; when they meet, the line held nothing but spaces and
        // tabs. Spaces inside a line stay.
        int a = 0, b = int(line.size());
        while (a < b && (line[a] == QLatin1Char(' ') || line[a] == QLatin1Char('\t')))
            ++a;
        while (b > a && (line[b - 1] == QLatin1Char(' ') || line[b - 1] == QLatin1Char('\t')))
            --b;
        if (a == b)
            continue;
        kept << line.mid(a, b - a);
        if (kept.size() == 3)
            break;
    }
    return kept.join(QLatin1Char('\n'));
}

QString ResumeView::folderShown(const QString &folder)
{
    // Matches the dash exactly; a longer name that contains one is shown as it is.
    return folder.isEmpty() || folder == QStringLiteral("—") ? QString() : folder;
}

ResumeView::ResumeView(ResumePrompt prompt, parts::NotifyTone t, QWidget *parent)
    : QWidget(parent), m_prompt(std::move(prompt))
{
    // Tells an outer layout to ask heightForWidth instead of using one fixed height for whatever
    // width the view gets.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(kStyle.insets);
    col->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(9);
    head->addWidget(new Dot(t.accentDot()));
    head->addWidget(new OneLine(headline(m_prompt.lastActive, Clock::now()),
                                tracked(Font::sans(kStyle.head, QFont::Medium), -0.31), t.ink()));
    // The stretch pushes the folder label and the close button to the right edge; the 8 pixels
    // keep a gap from the headline when the stretch has shrunk to nothing.
    head->addStretch(1);
    head->addSpacing(8);
    const QString folder = folderShown(m_prompt.folder);
    if (!folder.isEmpty()) {
        auto *f = new OneLine(folder, parts::monoFont(kStyle.folder), t.ink3());
        // Limits a long folder name so that it cannot take the headline's room.
        f->setMaximumWidth(120);
        head->addWidget(f);
    }
    // The callbacks here and below are looked up in m_prompt when pressed, and one that was not
    // set does nothing.
    auto *close = new parts::NotifyClose(t, [this] {
        if (m_prompt.close)
            m_prompt.close();
    });
    head->addWidget(close);
    col->addLayout(head);
    col->addSpacing(11);

    auto *title = new WrapText(m_prompt.title, tracked(Font::sans(kStyle.title, QFont::Medium), -0.425), t.ink());
    col->addWidget(title);
    const QString m = memo(m_prompt.context);
    // Without a memo its spacing is left out too, so the title is followed directly by the gap
    // above the answers.
    if (!m.isEmpty()) {
        col->addSpacing(9);
        auto *memo = new WrapText(m, Font::sans(kStyle.memo), t.ink2());
        memo->setLineBox(2.99, 1.495, 1.495);
        col->addWidget(memo);
    }
    col->addSpacing(17);
    auto *answers = new QHBoxLayout;
    answers->setSpacing(16);
    answers->addWidget(new parts::HighlightWord(QStringLiteral("이어서 하기"), t, false, [this] {
                           if (m_prompt.resume)
                               m_prompt.resume();
                       }),
                       0, Qt::AlignBottom);
    answers->addWidget(new parts::NotifyAnswer(QStringLiteral("다른 일 하기"), t, false, false, [this] {
                           if (m_prompt.switchTask)
                               m_prompt.switchTask();
                       }),
                       0, Qt::AlignBottom);
    answers->addStretch(1);
    col->addLayout(answers);
}

// Falls back to the plain size hint if nothing in the layout depends on the width.
int ResumeView::heightForWidth(int w) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
}

// The height is worked out for the card's fixed width, so the hint already allows for wrapped
// lines.
QSize ResumeView::sizeHint() const
{
    return QSize(parts::kFloatingCard.width, heightForWidth(parts::kFloatingCard.width));
}

ResumePanel::ResumePanel() : m_controller(std::make_unique<parts::FloatingPanelController>()) {}

// Defined here because the header only forward-declares the controller, and deleting it through
// unique_ptr needs the full type.
ResumePanel::~ResumePanel() = default;

void ResumePanel::show(const ResumePrompt &prompt)
{
    // Read at each showing and used for both view and card, so the two match and a changed theme
    // is picked up by the next card.
    const parts::NotifyTone tone = parts::NotifyTone::current();
    auto *view = new ResumeView(prompt, tone);
    parts::FloatingCard *card = m_controller->show(view, tone);
    card->setObjectName(QStringLiteral("resumeCard"));
    // It comes up by itself after an absence: a notification a screen reader speaks as it
    // shows, named by its headline as the card reads.
    card->setAccessibleName(ResumeView::headline(prompt.lastActive, Clock::now()));
    kit::setAccessible(card, kit::AccessibleControl{QAccessible::Notification, {}, {}, {}});
    // Copied out of the prompt, which is a reference and may be gone by the time the pointer
    // enters the card.
    const auto hover = prompt.hover;
    card->onHover = [hover](bool inside) {
        if (hover)
            hover(inside);
    };
}

void ResumePanel::hide(bool animated)
{
    m_controller->hide(animated);
}

bool ResumePanel::visible() const
{
    return m_controller->visible();
}

std::unique_ptr<ResumePort> makeResumePanel()
{
    return std::make_unique<ResumePanel>();
}

} // namespace varno::now
