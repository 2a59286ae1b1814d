/*
 * Answers every TeamBackend call without doing any of the work. Requests with a callback pass it
 * to a zero timer, so the answer arrives on a later turn of the event loop and the caller has
 * returned by then. Nearly all of those answers are failures carrying unavailableText(); signing
 * out and removing a channel complete normally. storedSession() and channel() have no callback and
 * answer at once.
 */
#include "team/UnavailableBackend.h"

#include <QTimer>

namespace varno::team {

namespace {

// Both arguments move into the timer's closure, so nothing refers back to the caller's stack. The
// calling thread needs a running event loop, or the answer never comes. No context object is tied
// to the timer: `done` still runs if whoever asked has gone, so it must guard what it captures. An
// empty `done` is skipped.
template <class Done, class Answer>
void later(Done done, Answer answer)
{
    QTimer::singleShot(0, [done = std::move(done), answer = std::move(answer)] {
        if (done)
            done(answer);
    });
}

// The change and close handlers are dropped, so they never fire. A caller learns that nothing will
// come from the failure given to subscribe().
class Channel final : public TeamChannel {
public:
    void onChange(const QString &, const QString &, std::function<void()>) override {}
    void onClosed(std::function<void()>) override {}
    void subscribe(std::function<void(Outcome)> done) override { later(std::move(done), Outcome::failure(unavailableText())); }
    void remove(std::function<void()> done) override
    {
        // Written out because later() passes one argument and this callback takes none.
        QTimer::singleShot(0, [done = std::move(done)] {
            if (done)
                done();
        });
    }
};

class Unavailable final : public TeamBackend {
public:
    void currentSession(std::function<void(Reply<AuthUser>)> done) override { later(std::move(done), Reply<AuthUser>::failure(unavailableText())); }
    std::optional<AuthUser> storedSession() const override { return std::nullopt; }
    void sendCode(const QString &, std::function<void(Outcome)> done) override { later(std::move(done), fail()); }
    void verifyCode(const QString &, const QString &, std::function<void(Reply<AuthUser>)> done) override
    {
        later(std::move(done), Reply<AuthUser>::failure(unavailableText()));
    }
    void sessionFromUrl(const QUrl &, std::function<void(Reply<AuthUser>)> done) override
    {
        later(std::move(done), Reply<AuthUser>::failure(unavailableText()));
    }
    // Succeeds, unlike the other requests: there is no session to end, so a sign-out can run to
    // its finish.
    void signOut(std::function<void(Outcome)> done) override { later(std::move(done), Outcome::success()); }
    void select(const Query &, std::function<void(Reply<QJsonArray>)> done) override
    {
        later(std::move(done), Reply<QJsonArray>::failure(unavailableText()));
    }
    void upsert(const QString &, const QJsonArray &, const QString &, std::function<void(Outcome)> done) override { later(std::move(done), fail()); }
    void insertNew(const QString &, const QJsonArray &, const QString &, std::function<void(Outcome)> done) override
    {
        later(std::move(done), fail());
    }
    void update(const QString &, const QJsonObject &, const QList<Filter> &, std::function<void(Outcome)> done) override
    {
        later(std::move(done), fail());
    }
    void updateRows(const QString &, const QJsonObject &, const QList<Filter> &,
                    std::function<void(Outcome, QJsonArray)> done) override
    {
        // The callback takes two arguments, so later() does not fit. The row list beside the
        // failure is empty.
        QTimer::singleShot(0, [done = std::move(done)] {
            if (done)
                done(fail(), {});
        });
    }
    void remove(const QString &, const QList<Filter> &, std::function<void(Outcome)> done) override { later(std::move(done), fail()); }
    void rpc(const QString &, const QJsonObject &, bool, std::function<void(Reply<QJsonValue>)> done) override
    {
        later(std::move(done), Reply<QJsonValue>::failure(unavailableText()));
    }
    // Gives a new channel on each call and never null, so callers can set handlers and subscribe
    // without a check.
    std::shared_ptr<TeamChannel> channel(const QString &) override { return std::make_shared<Channel>(); }
    void upload(const QString &, const QString &, const QByteArray &, const QString &, const QString &, bool,
                std::function<void(Outcome)> done) override
    {
        later(std::move(done), fail());
    }
    void removeObjects(const QString &, const QStringList &, std::function<void(Outcome)> done) override { later(std::move(done), fail()); }
    void download(const QString &, const QString &, std::function<void(Reply<QByteArray>)> done) override
    {
        later(std::move(done), Reply<QByteArray>::failure(unavailableText()));
    }

private:
    // Serves the requests that answer with a bare Outcome; a Reply<T> failure has to be built for
    // its own type.
    static Outcome fail() { return Outcome::failure(unavailableText()); }
};

} // namespace

QString unavailableText()
{
    return QStringLiteral("이 사본에는 팀 기능이 없습니다 · 네트워크 모듈(libvarno-net.so)을 열지 못했습니다");
}

std::unique_ptr<TeamBackend> makeUnavailableBackend()
{
    return std::make_unique<Unavailable>();
}

} // namespace varno::team
