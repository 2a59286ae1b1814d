#include "store/StatePreload.h"

#include <future>
#include <mutex>

namespace varno {

namespace {

struct Slot {
    std::mutex lock;
    QString file;
    std::future<PreloadedState> result;
};

Slot &slot()
{
    static Slot s;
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
    Slot &s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.result.valid())
        return;
    s.file = stateFile;
    s.result = std::async(std::launch::async, readAndDecode, stateFile);
}

StatePreload::~StatePreload()
{
    Slot &s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.result.valid())
        s.result.wait();
    s.result = {};
    s.file.clear();
}

std::optional<PreloadedState> StatePreload::take(const QString &stateFile)
{
    Slot &s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.result.valid() || s.file != stateFile)
        return std::nullopt;
    s.file.clear();
    return s.result.get();
}

} // namespace varno
