/*
 * Passes the tour's reads and edits on to quick capture's model; once that model is gone, reads
 * give an empty line, no folders and the `me` target, and edits do nothing.
 */
#include "root/TourSheetAdapter.h"

#include "ui/capture/CaptureModel.h"

namespace varno {

TourSheetAdapter::TourSheetAdapter(capture::CaptureModel *model, const Store *store) : m_model(model), m_store(store) {}

QString TourSheetAdapter::text() const
{
    return m_model ? m_model->text() : QString();
}

QStringList TourSheetAdapter::folders() const
{
    // Without the model there is no destination to ask the store about, so the list is empty even
    // when a store is set.
    if (!m_model)
        return {};
    if (m_store)
        return m_store->captureFolders(m_model->target());
    return m_model->folders();
}

Store::CaptureTarget TourSheetAdapter::target() const
{
    return m_model ? m_model->target() : Store::CaptureTarget::me();
}

void TourSheetAdapter::setShake(bool on)
{
    if (m_model)
        m_model->setShake(on);
}

void TourSheetAdapter::clearLine()
{
    if (m_model) {
        m_model->setText(QString());
        m_model->setComposing(std::nullopt);
    }
}

} // namespace varno
