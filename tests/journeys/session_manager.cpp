// A stand-in X session manager for the journeys: what a desktop's session does to its programs at
// logout, over XSMP. It prints SESSION_MANAGER=<address> first, then one line per event
// ("registered <id>", "save-yourself-done <0|1>", "closed"). Told by signals:
//   SIGUSR1  logout: asks every client to save as the session ends (SaveYourself: both,
//            shutdown, no interaction, not fast), as a desktop does when the user logs out
//   SIGUSR2  die: tells every client to end (Die), as the session does once all have saved
// Any client is let in (host-based check always yes): it only listens while a journey runs.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Clients that have registered, and so the ones that command() writes to. A connection is in g_ice
// from the end of its handshake, which can be earlier than its entry here.
std::vector<SmsConn> g_clients;
// Accepted connections, which main() polls for messages.
std::vector<IceConn> g_ice;
int g_serial = 0;

// Flushes after each line: stdout into a pipe is buffered in blocks, and a journey waiting for a
// line would otherwise not see it in time.
void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A client that brings an id from an earlier session keeps it; one without gets a new one, the
// first being varno-journey-1. previousId is allocated by the library and ours to free. Returning
// 1 accepts the registration, while 0 would tell the client that its previous id is not valid.
Status registerClient(SmsConn conn, SmPointer, char *previousId)
{
    std::string id = previousId ? previousId : "";
    if (previousId)
        std::free(previousId);
    if (id.empty())
        id = "varno-journey-" + std::to_string(++g_serial);
    // The reply function takes a char * that is not const, hence the writable copy with its own
    // terminator.
    std::vector<char> buf(id.begin(), id.end());
    buf.push_back('\0');
    SmsRegisterClientReply(conn, buf.data());
    g_clients.push_back(conn);
    say("registered " + id);
    return 1;
}

// Grants interaction at once, with no queue among clients, so interactDone() has nobody to pass
// the turn to.
void interactRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void interactDone(SmsConn, SmPointer, Bool) {}
// A client's own wish for a save is ignored; saves start only from command().
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// Phase 2 is granted straight away, without waiting for the other clients to finish their first
// phase.
void saveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
void saveYourselfDone(SmsConn, SmPointer, Bool success) { say(std::string("save-yourself-done ") + (success ? "1" : "0")); }

// Runs when a client says goodbye over the protocol. Both lists must drop the connection before it
// is freed, or command() and main() would go on using it.
void closeConnection(SmsConn conn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    // Fetched now because SmsCleanUp() below frees conn, and the ICE connection under it still has
    // to be closed afterwards.
    IceConn ice = SmsGetIceConnection(conn);
    for (size_t i = 0; i < g_clients.size(); ++i)
        if (g_clients[i] == conn)
            g_clients.erase(g_clients.begin() + long(i));
    for (size_t i = 0; i < g_ice.size(); ++i)
        if (g_ice[i] == ice)
            g_ice.erase(g_ice.begin() + long(i));
    SmsCleanUp(conn);
    // Without this, closing would first negotiate with the client about shutting down; this way
    // the connection closes immediately.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    say("closed");
}

// The properties and the array that holds them belong to the callback, so both are freed. Nothing
// is stored, which is why getProperties() answers with an empty list.
void setProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

// The library calls this for each client that opens the session protocol, while its messages are
// processed. The mask has to name each callback that is filled in, so a new handler needs both its
// field and its mask bit. Clearing the struct first leaves the data pointers null; the handlers
// ignore them.
Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *cb, char **)
{
    std::memset(cb, 0, sizeof *cb);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    cb->save_yourself_done.callback = saveYourselfDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

Bool anyHost(char *) { return True; }

// Sees the handshake through before returning, so g_ice holds only connections that were accepted.
// Signals and other clients wait meanwhile. A handshake that is refused or breaks off ends in the
// close below.
void accept(IceListenObj listen)
{
    IceAcceptStatus status;
    IceConn ice = IceAcceptConnection(listen, &status);
    if (!ice)
        return;
    IceConnectStatus c;
    while ((c = IceConnectionStatus(ice)) == IceConnectPending)
        if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
            break;
    if (IceConnectionStatus(ice) == IceConnectAccepted)
        g_ice.push_back(ice);
    else
        IceCloseConnection(ice);
}

void command(int sig)
{
    // Works on a copy, so a change to g_clients while the messages go out cannot upset the loop.
    const std::vector<SmsConn> now = g_clients;
    for (SmsConn conn : now) {
        if (sig == SIGUSR1)
            SmsSaveYourself(conn, SmSaveBoth, True, SmInteractStyleNone, False);
        else if (sig == SIGUSR2)
            SmsDie(conn);
    }
    // Printed once per signal after the messages are sent, even when no client is registered.
    say(sig == SIGUSR1 ? "asked to save" : "asked to die");
}

} // namespace

int main()
{
    char error[256] = {};
    if (!SmsInitialize("varno-journey", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listens = nullptr;
    if (!IceListenForConnections(&count, &listens, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // The check given to SmsInitialize() covers the session protocol; the ICE connection setup
    // that comes before it has its own, set per listening socket.
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listens[i], anyHost);
    sigset_t told;
    sigemptyset(&told);
    sigaddset(&told, SIGUSR1);
    sigaddset(&told, SIGUSR2);
    // Blocked signals wait to be read from the signalfd; unblocked, either one would end the
    // process by default. This must come before the address is printed, since a journey may send a
    // signal as soon as it has read that line.
    sigprocmask(SIG_BLOCK, &told, nullptr);
    const int signals = signalfd(-1, &told, SFD_CLOEXEC);
    char *ids = IceComposeNetworkIdList(count, listens);
    say(std::string("SESSION_MANAGER=") + ids);
    std::free(ids);

    for (;;) {
        // Rebuilt each round in a fixed order that the code below indexes by: signals at 0,
        // listeners from 1, clients from 1 + count. With two listeners the first client is fds[3].
        std::vector<pollfd> fds;
        fds.push_back({signals, POLLIN, 0});
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listens[i]), POLLIN, 0});
        // accept() and closeConnection() change g_ice during the round; this copy keeps its
        // positions in step with fds.
        const std::vector<IceConn> open = g_ice;
        for (IceConn ice : open)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        // Reads one signal per round. Another one still pending keeps the descriptor readable, so
        // the next poll returns at once.
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == ssize_t(sizeof info))
                command(int(info.ssi_signo));
        }
        for (int i = 0; i < count; ++i)
            if (fds[size_t(1 + i)].revents & POLLIN)
                accept(listens[i]);
        for (size_t i = 0; i < open.size(); ++i) {
            if (!(fds[size_t(1 + count) + i].revents & (POLLIN | POLLHUP)))
                continue;
            // Handling earlier in this round may already have dropped the connection, so it is
            // looked up in g_ice before it is used.
            bool still = false;
            for (IceConn ice : g_ice)
                still = still || ice == open[i];
            if (still && IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                for (size_t k = 0; k < g_ice.size(); ++k)
                    if (g_ice[k] == open[i])
                        g_ice.erase(g_ice.begin() + long(k));
                IceCloseConnection(open[i]);
                say("closed");
            }
        }
    }
}
