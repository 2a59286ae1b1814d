#include "store/StatePreload.h"

#include "model/Preload.h"
#include "model/StartHeap.h"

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
    // The file's bytes and this thread's share of the records: tens of megabytes in a large state.
    heap::stretchThisThread(16 << 20);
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
