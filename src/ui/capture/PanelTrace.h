#pragma once
// VARNO_TRACE_CAPTURE: the capture panel's way from shown to active, traced step by step.
class QString;
class QWidget;

namespace varno::capture {

// Traces what the X server and the toolkit say of the panel (`panel`, its sheet `sheet`): the
// window manager's reparenting and map, the first exposure and paint, the focus, the keys and the
// window manager's active window. Nothing without VARNO_TRACE_CAPTURE.
void tracePanel(QWidget *panel, QWidget *sheet);
// What the field held as the panel closed (percent-encoded, on one line): what a close kept as a
// draft or Escape dropped, so a check can account for every key typed.
void traceField(const char *what, const QString &text);

} // namespace varno::capture
