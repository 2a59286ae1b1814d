#pragma once
// The first card of the tour: a greeting, a line of what comes next, start and skip, and in the
// personal tour an entry for an invite link or code.
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
namespace varno::text { class RuledField; }

namespace varno::tourviews {

struct WelcomeStyle {
    static constexpr int width = 440;
    static constexpr int padTop = 32, padSide = 32, padBottom = 26;
};

class WelcomeCard : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> start;
        std::function<void()> skip;
        std::function<void(const QString &)> submitCode; // the text exactly as typed
        // The code entry opened (true, by its button) or closed (false, by Escape).
        std::function<void(bool)> codeEntryChanged;
    };

    WelcomeCard(const QString &title, const QString &bodyText, const QString &button, bool personal,
                Callbacks cb, QWidget *parent = nullptr);

    // The tour's flags; the typed code survives closing and reopening the entry.
    void setCodeEntry(bool open, bool animated = false);
    void setCodeError(bool on);
    bool codeEntry() const { return m_codeEntry; }
    QString code() const;
    text::RuledField *codeField() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();
    Callbacks m_cb;
    bool m_personal;
    bool m_codeEntry = false;
    bool m_codeError = false;
    QWidget *m_invite = nullptr;
    QWidget *m_entry = nullptr;
    QLabel *m_error = nullptr;
    text::RuledField *m_field = nullptr;
};

} // namespace varno::tourviews
