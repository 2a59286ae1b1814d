// What the capture panel keeps of a line that is not filed: the tour sheet's line for its next
// showing, a draft, the one inbox card a quit leaves, and the keys typed while it was taken off.
#include "ui/capture/CapturePanel.h"

#include "model/Text.h"
#include "store/Store.h"
#include "ui/capture/PanelTrace.h"

namespace varno::capture {

void CapturePanel::keepTourLine()
{
    if (!m_model.tour())
        return;
    const QString text = m_model.text();
    if (Text::trimSpacesAndNewlines(text).isEmpty()) {
        m_tourLine.reset(); // dropped by Escape, or filed
        return;
    }
    m_tourLine = text;
    traceField("tour sheet closed, its line kept for its next showing", text);
}

std::optional<CaptureModel::Draft> CapturePanel::line() const
{
    if (m_model.tour() || Text::trimSpacesAndNewlines(m_model.text()).isEmpty())
        return std::nullopt;
    return CaptureModel::Draft{m_model.text(), m_model.target(), m_model.folder()};
}

void CapturePanel::keepUnfiled()
{
    QStringList lines;
    for (const CaptureModel::Draft &d : m_model.drafts())
        lines << d.text;
    if (const std::optional<CaptureModel::Draft> l = line(); l && !lines.contains(l->text))
        lines << l->text;
    // The tour's sheet: the line in it, or the one it kept at its last closing.
    const QString tourLine = m_model.tour() && panelVisible() ? m_model.text() : m_tourLine.value_or(QString());
    if (!Text::trimSpacesAndNewlines(tourLine).isEmpty() && !lines.contains(tourLine))
        lines << tourLine;
    // A session's save and the quit after it keep a line once.
    lines.removeIf([this](const QString &t) { return m_keptUnfiled.contains(t); });
    if (lines.isEmpty())
        return;
    if (m_store.keepInInbox(QStringLiteral("담기 창에 남아 있던 글"), lines.join(u"\n\n")))
        m_keptUnfiled += lines;
}

void CapturePanel::keepLine()
{
    if (const std::optional<CaptureModel::Draft> d = line())
        m_model.keepDraft(*d);
}

void CapturePanel::typedWhileTaken(const QString &text)
{
    if (panelVisible() || m_inApp) { // not closed yet, or opened by a menu's choice: the line's end
        traceField("keys typed while taken: the open line's end", text);
        m_model.setText(m_model.text() + text);
        return;
    }
    if (m_tourClosed) {
        m_tourLine = m_tourLine.value_or(QString()) + text;
        traceField("keys typed while taken: the tour sheet's kept line", *m_tourLine);
        return;
    }
    CaptureModel::Draft d = m_keptAtTaking.value_or(CaptureModel::Draft{QString(), m_model.target(), std::nullopt});
    const QString was = d.text;
    d.text += text;
    m_model.replaceDraft(was, d);
    m_keptAtTaking = d;
    traceField("keys typed while taken: the draft", d.text);
}

void CapturePanel::carryOn(const CaptureModel::Draft &d, bool fromDraft)
{
    // The same showing in the other mode, or shown again while up: the line stays in the field,
    // where it was going.
    bool known = false;
    for (const CaptureModel::Target &t : m_model.targets())
        known = known || t.target == d.target;
    if (known && !d.target.isMe()) {
        m_model.setTarget(d.target);
        m_model.setFolders(m_store.captureFolders(d.target));
    }
    m_model.setText(d.text);
    m_model.setFromDraft(fromDraft); // a draft brought back stays one in the other mode
    if (known)
        m_model.setFolder(d.folder);
    m_cameBack = true;
}

} // namespace varno::capture
