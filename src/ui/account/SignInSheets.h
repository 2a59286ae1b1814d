/*
 * Both sheets hold TeamSync through a QPointer and redraw themselves from it, so callers pass only
 * callbacks for leaving or changing the method. CodeBoxes is usable by itself: it reports through
 * two optional callbacks and exposes its field so the owner can focus it.
 */
#pragma once
// The first sheets of a sign-in: the login options and the e-mail one-time-code sheet.

#include "ui/account/SheetKit.h"

#include <QPointer>
#include <QTimer>

#include <functional>

namespace varno::text {
class RuledField;
}
namespace varno::team {
class TeamSync;
}

namespace varno::account {

class LoginOptionsSheet : public Paper {
    Q_OBJECT
public:
    LoginOptionsSheet(team::TeamSync &team, std::function<void()> email, std::function<void()> cancel,
                      QWidget *parent = nullptr);

private:
    void refresh();
    QPointer<team::TeamSync> m_team;
    LineText *m_title;
    Para *m_explain;
    MethodButton *m_method;
    ScopeRows *m_scope;
    theme::HoverText *m_leave;
};

// Six digit boxes over an invisible field that takes ASCII digits only.
class CodeBoxes : public QWidget {
    Q_OBJECT
public:
    explicit CodeBoxes(QWidget *parent = nullptr);
    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    text::RuledField *field() const { return m_field; }
    // Called on Enter and when enterCode() asks for it; both callbacks may be left empty.
    std::function<void()> submit;
    std::function<void()> escape;
    // 388 is the e-mail sheet's width of 420 less its two margins of 16.
    QSize sizeHint() const override { return {388, 42}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void typed(const QString &text);
    QString m_code;
    text::RuledField *m_field;
};

class EmailCodeSheet : public Paper {
    Q_OBJECT
public:
    EmailCodeSheet(team::TeamSync &team, QString title, std::function<void()> back, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setTitle(const kit::PlainText::Sentence &title); // its names give way
    // The text now in the field, not necessarily the address a code was sent to.
    QString address() const;
    const QString &code() const { return m_boxes->code(); }
    // Redraws the countdown now (the bar redraws itself once a second).
    void tick();

protected:
    void showEvent(QShowEvent *) override;

private:
    void refresh();
    void send();
    void verify();
    void resendClicked();
    bool codeStage() const;

    QPointer<team::TeamSync> m_team;
    std::function<void()> m_back;
    LineText *m_title;
    QWidget *m_emailStage;
    text::RuledField *m_address;
    PaintedButton *m_send;
    QWidget *m_codeStage;
    PaintedButton *m_sent;
    CodeBoxes *m_boxes;
    QWidget *m_bar;
    LineText *m_hint;
    PaintedButton *m_resend;
    QTimer m_timer;
    // Last counter values acted on; refresh() shakes or clears when TeamSync's differ.
    int m_shakeSeen = 0;
    int m_clearSeen = 0;
    // Stage at the previous refresh(), kept only to notice a switch and move the focus.
    bool m_wasCodeStage = false;
};

} // namespace varno::account
