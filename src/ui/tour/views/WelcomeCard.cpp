/*
 * Builds the tour's opening card and switches its invite code entry on and off. The constructor
 * creates all the widgets once, and sync() derives from three flags which of them are visible. The
 * flags change through setCodeEntry() and setCodeError(), which then fit the card's height. What
 * the user does leaves through the optional callbacks; the card does not judge the code itself but
 * waits for its owner to call setCodeError().
 */
#include "ui/tour/views/WelcomeCard.h"

#include "store/Store.h"
#include "ui/kit/Motion.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/TourKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace varno::tourviews {

namespace {
// The tracking is an absolute distance, not a share of the size: -0.78 at size 26 equals -0.03 em.
// RuledLook below takes em instead.
QFont tracked(qreal size, QFont::Weight w, qreal tracking)
{
    QFont f = Font::sans(size, w);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}
} // namespace

WelcomeCard::WelcomeCard(const QString &title, const QString &bodyText, const QString &button, bool personal,
                         Callbacks cb, QWidget *parent)
    : QWidget(parent), m_cb(std::move(cb)), m_personal(personal)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(WelcomeStyle::width);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(WelcomeStyle::padSide, WelcomeStyle::padTop, WelcomeStyle::padSide,
                            WelcomeStyle::padBottom);
    col->setSpacing(0);

    col->addWidget(wrapText(title, tracked(26, QFont::DemiBold, -0.78), T::ink(), this));
    col->addSpacing(10);
    col->addWidget(wrapText(bodyText, Font::sans(14), T::sub(), this));
    col->addSpacing(24);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *start = new InkButton(button, 38, 10, false, [this] {
        if (m_cb.start)
            m_cb.start();
    }, this);
    start->setGlyph(QStringLiteral("↩"));
    row->addWidget(start);
    row->addStretch(1);
    m_invite = quietButton(QStringLiteral("초대 코드로 참여"), [this] { setCodeEntry(true, true); }, this);
    row->addWidget(m_invite);
    row->addWidget(quietButton(QStringLiteral("건너뛰기"), [this] {
        if (m_cb.skip)
            m_cb.skip();
    }, this));
    col->addLayout(row);

    m_entry = new QWidget(this);
    auto *entry = new QVBoxLayout(m_entry);
    // The gap of 20 above the entry lies inside it, so it disappears along with the hidden entry.
    entry->setContentsMargins(0, 20, 0, 0);
    entry->setSpacing(0);
    entry->addWidget(new Strip(QColor(0x14, 0x13, 0x0F, 26), 0, 1, false, m_entry));
    entry->addSpacing(18);
    entry->addWidget(textLabel(QStringLiteral("받은 링크나 링크 끝 코드를 붙여넣으세요."), Font::sans(12), T::dim1(),
                               false, m_entry));
    entry->addSpacing(8);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    auto *ruled = new RuledBox(QColor(0x14, 0x13, 0x0F, 71), 1, m_entry);
    ruled->setFixedHeight(30);
    auto *ruledLay = new QVBoxLayout(ruled);
    ruledLay->setContentsMargins(0, 0, 0, 1);
    text::RuledLook look;
    // The field takes the focus as the entry opens: the example stays until something is typed.
    look.placeholder = QUrl(Store::kInviteSite).host() + QStringLiteral("/j/…");
    look.keepPlaceholder = true;
    look.size = 15;
    look.tracking = -0.02; // em
    m_field = new text::RuledField(look, ruled);
    m_field->setFrame(false);
    m_field->setAccessibleName(QStringLiteral("초대 코드"));
    ruledLay->addWidget(m_field);
    fieldRow->addWidget(ruled, 1);
    // The field's submit hook and the join word share this closure, so both hand over the same
    // untrimmed text.
    auto submit = [this] {
        if (m_cb.submitCode)
            m_cb.submitCode(m_field->text());
    };
    m_field->onSubmit = submit;
    // setCodeEntry() does not report a closing, so the callback has to be called here, after the
    // card has already closed.
    m_field->onEscape = [this] {
        setCodeEntry(false);
        if (m_cb.codeEntryChanged)
            m_cb.codeEntryChanged(false);
    };
    auto *join = new theme::HoverText(QStringLiteral("참여"), 13, T::accent(), T::ink(), QFont::Medium, false, false,
                                      submit, m_entry);
    join->setAccessibleName(QStringLiteral("참여"));
    join->setFixedSize(join->sizeHint());
    fieldRow->addWidget(join);
    entry->addLayout(fieldRow);
    m_error = textLabel(QStringLiteral("코드를 다시 확인해 주세요."), Font::sans(11.5), T::accent(), false, m_entry);
    m_error->setContentsMargins(0, 8, 0, 0);
    entry->addWidget(m_error);
    col->addWidget(m_entry);
    // Needs the invite button, the entry and the error label to exist, so it comes last.
    sync();
}

// The flag is stored before the callback runs. An owner that answers the callback by setting the
// same state again therefore stops at the equality check, without a loop or a second focus
// request.
void WelcomeCard::setCodeEntry(bool open, bool animated)
{
    // Opening is refused outside the personal tour, while closing is not.
    if (open && !m_personal)
        return;
    if (open == m_codeEntry)
        return;
    m_codeEntry = open;
    sync();
    if (open) {
        if (animated)
            kit::Motion::fadeIn(m_entry, 200);
        // Comes after sync(), since a field in a hidden entry could not hold the focus yet.
        m_field->requestFocus();
        // An opening without animation, the default for callers, is not reported back.
        if (animated && m_cb.codeEntryChanged)
            m_cb.codeEntryChanged(true);
    }
    adjustSize();
}

void WelcomeCard::setCodeError(bool on)
{
    // The flag is independent of the entry. The label sits inside the entry, so an error set while
    // it is closed appears on opening, and closing does not clear it.
    m_codeError = on;
    sync();
    adjustSize();
}

QString WelcomeCard::code() const { return m_field->text(); }

void WelcomeCard::sync()
{
    m_invite->setVisible(m_personal && !m_codeEntry);
    m_entry->setVisible(m_codeEntry);
    m_error->setVisible(m_codeError);
}

void WelcomeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPaper(p, rect());
}

} // namespace varno::tourviews
