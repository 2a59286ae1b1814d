#pragma once
// VARNO_TRACE_CAPTURE: the capture panel's way from shown to active, traced step by step.
class QWidget;

namespace varno::capture {

// Traces what the X server and the toolkit say of the panel (`panel`, its sheet `sheet`): the
// window manager's reparenting and map, the first exposure and paint, the focus, the keys and the
// window manager's active window. Nothing without VARNO_TRACE_CAPTURE.
void tracePanel(QWidget *panel, QWidget *sheet);

} // namespace varno::capture
