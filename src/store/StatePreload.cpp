#include "store/StatePreload.h"

#include "model/Preload.h"

namespace varno {

namespace {

PreloadSlot<PreloadedState> &slot()
{
    static PreloadSlot<PreloadedState> s;
    return s;
}

PreloadedState readAndDecode(const QString &file)
{
    PreloadedState out;
    QByteArray bytes;
    out.status = fileops::readWhole(file, &bytes, &out.error);
    if (out.status == fileops::ReadStatus::Ok)
        out.decoded = decodeState(bytes);
    return out;
}

} // namespace

StatePreload::StatePreload(const QString &stateFile)
{
    slot().start(stateFile, [stateFile] { return readAndDecode(stateFile); });
}

StatePreload::~StatePreload()
{
    (void)slot().finish();
}

std::optional<PreloadedState> StatePreload::take(const QString &stateFile)
{
    return slot().take(stateFile);
}

} // namespace varno
