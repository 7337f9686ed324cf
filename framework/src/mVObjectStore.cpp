#include "framework/src/mVObjectStore.h"

#include "framework/src/mVHttpPolicy.h"
#include "framework/src/mVWaitGate.h"

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/HMACEngine.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HostEntry.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/SHA1Engine.h>
#include <Poco/Timespan.h>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mVObjectStore
{
namespace
{
// The longest wait for the store's host name to be looked up, and then for the connection.
constexpr int kConnectTimeoutMs = 15000;
// A store that takes no byte of the plan, or sends none of its answer, for this long is taken
// for gone: each send or receive waits at most this long.
constexpr int kIdleTimeoutMs = 60000;
// The whole PUT, connection to answer, in idle times: a plan is a few megabytes at most, sent
// in seconds on any real link. The save waits for it (the window answering meanwhile), so this
// is how long a store may hold the save.
constexpr int kPutDeadlineIdleTimes = 2;
// The store answers with its status and a line or two of text; only the status counts.
constexpr std::streamsize kMaxAnswerBytes = 4096;
constexpr const char* kEndpointVariable = "MOLVEX_OBJECT_STORE_ENDPOINT";

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool IsPlainName(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.-]+$"));
    return plain.match(text).hasMatch();
}

// The client context: the system's authorities, strict verification, TLS 1.2 or later, and a
// handler that rejects a certificate that fails (POCO's default asks on the console).
Poco::Net::Context::Ptr ClientContext()
{
    static std::once_flag once;
    static Poco::Net::Context::Ptr context;
    std::call_once(once,
                   []
                   {
                       Poco::Net::initializeSSL();
                       context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "",
                                                        Poco::Net::Context::VERIFY_STRICT, 9, true);
                       context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
                       Poco::Net::SSLManager::instance().initializeClient(
                           nullptr, new Poco::Net::RejectCertificateHandler(false), context);
                   });
    return context;
}

int IdleTimeoutMs()
{
    return mVHttpPolicy::CapTimeout(kIdleTimeoutMs);
}

// A failure of the PUT's own, worded for the debug output, with its cause.
struct PutFailure
{
    QString error;
    mVRestFailure::Kind kind;
};

// The system's resolver, asked as POCO's own connections ask it.
HostAddresses SystemResolve(const std::string& host)
{
    HostAddresses found;
    try
    {
        const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(host);
        for (const Poco::Net::IPAddress& address : entry.addresses())
            found.addresses.push_back(address.toString());
    }
    catch (const Poco::Exception& exception)
    {
        found.error = exception.displayText();
    }
    return found;
}

struct ResolverSlot
{
    std::mutex mutex;
    Resolver resolver;
};

ResolverSlot& TheResolverSlot()
{
    static ResolverSlot slot;
    return slot;
}

Resolver CurrentResolver()
{
    ResolverSlot& slot = TheResolverSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.resolver ? slot.resolver : Resolver(SystemResolve);
}

// One name lookup on a thread of its own, which the PUTs waiting for it can leave: the system's
// resolver cannot be interrupted, and a name server that does not answer holds it for as long
// as its own time-outs, or longer. While it runs it is the lookup of its host: a retry waits
// for it rather than leaving another thread behind per try. The thread shares nothing but this
// object and the list of running lookups, so a lookup that ends after every PUT has gone
// touches only what it owns, and frees it.
class NameLookup
{
public:
    enum class Outcome
    {
        Answered,
        Late, // its time passed first
        Left, // the PUT ended meanwhile (its deadline, or a call-off)
    };

    // The lookup of host still running, or a new one with resolver; throws std::system_error
    // when no thread can be started.
    static std::shared_ptr<NameLookup> Join(const Resolver& resolver, const std::string& host)
    {
        const std::shared_ptr<Running> running = TheRunning();
        const std::lock_guard<std::mutex> lock(running->mutex);
        std::shared_ptr<NameLookup>& lookup = running->byHost[host];
        if (lookup)
            return lookup;
        try
        {
            lookup = std::make_shared<NameLookup>();
            std::thread(
                [running, lookup, resolve = resolver, name = host]
                {
                    lookup->Answer(Ask(resolve, name));
                    const std::lock_guard<std::mutex> ended(running->mutex);
                    const auto entry = running->byHost.find(name);
                    if (entry != running->byHost.end() && entry->second == lookup)
                        running->byHost.erase(entry);
                })
                .detach();
        }
        catch (...)
        {
            running->byHost.erase(host);
            throw;
        }
        return lookup;
    }

    // Waits at most ms for the answer, which then lands in found, or until left is set by
    // Leave.
    Outcome Wait(int ms, const bool& left, HostAddresses& found)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return m_answered || left; }))
            return Outcome::Late;
        if (left)
            return Outcome::Left;
        found = m_found;
        return Outcome::Answered;
    }
    // Sets left and ends the wait that watches it now, from any thread.
    void Leave(bool& left)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        left = true;
        m_changed.notify_all();
    }

private:
    // The lookups running, by host. Shared with their threads, which may outlive every other
    // holder (the program's end included).
    struct Running
    {
        std::mutex mutex;
        std::map<std::string, std::shared_ptr<NameLookup>> byHost;
    };

    static std::shared_ptr<Running> TheRunning()
    {
        static const auto running = std::make_shared<Running>();
        return running;
    }

    static HostAddresses Ask(const Resolver& resolve, const std::string& host)
    {
        try
        {
            return resolve(host);
        }
        catch (const std::exception& exception)
        {
            return {{}, exception.what()};
        }
        catch (...)
        {
            // Nothing may leave a thread that no one joins.
            return {{}, "the resolver failed"};
        }
    }

    void Answer(HostAddresses found)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_found = std::move(found);
        m_answered = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answered = false;
    HostAddresses m_found;
};

// One PUT's wait for a name lookup that other PUTs may share: leaving it ends this wait only.
class LookupWait
{
public:
    explicit LookupWait(std::shared_ptr<NameLookup> lookup) : m_lookup(std::move(lookup)) {}

    NameLookup::Outcome Wait(int ms, HostAddresses& found)
    {
        return m_lookup->Wait(ms, m_left, found);
    }
    // Ends the wait now, from any thread.
    void Leave() { m_lookup->Leave(m_left); }

private:
    const std::shared_ptr<NameLookup> m_lookup;
    bool m_left = false; // guarded by the lookup's mutex
};

Poco::Timespan Milliseconds(int ms)
{
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
}

// Ends the connection once its time is up or the upload is called off, whatever it is
// blocked in (the name lookup, connecting, the TLS handshake, a read or a write): POCO's
// timeouts count each read or write on its own, so a peer sending a byte a second would never
// time out. The watch shuts the socket down through a descriptor of its own: POCO closes its
// descriptor on the failures it raises, and the number could then name another file before
// the watch ends.
class Deadline
{
public:
    enum class Ending
    {
        None,
        Late,      // the deadline passed
        CalledOff, // the window is closing, or the user gave the upload up
    };

    explicit Deadline(int ms) : m_watch([this, ms] { Watch(ms); }) {}
    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_watch.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // The wait for the name lookup to leave, guarded from before it waits.
    void Guard(const std::shared_ptr<LookupWait>& lookup)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lookup = lookup;
        if (m_ending != Ending::None)
            EndConnection();
    }
    // The connection to end, guarded from before it connects; once only. False when the
    // descriptor cannot be duplicated.
    bool Guard(poco_socket_t socket)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        if (m_ending != Ending::None)
            EndConnection();
        return m_socket >= 0;
    }
    // Ends the connection now, from any thread.
    void CallOff()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        End(Ending::CalledOff);
    }
    Ending Ended() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ending;
    }

private:
    void Watch(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
            return;
        End(Ending::Late);
    }
    // With the mutex held; the first ending is the one told.
    void End(Ending ending)
    {
        if (m_ending == Ending::None)
            m_ending = ending;
        EndConnection();
    }
    void EndConnection()
    {
        if (m_lookup)
            m_lookup->Leave();
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    Ending m_ending = Ending::None;
    int m_socket = -1;
    std::shared_ptr<LookupWait> m_lookup;
    std::thread m_watch; // last: it starts once the members above exist
};

// Runs work on a thread of its own while this thread's events go on (the window paints and
// answers, and its close may call the work off); returns once the work has ended.
void RunAside(const std::function<void()>& work)
{
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // Queued to this thread: a work that ends before the loop runs still quits it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    {
        const mVWaitGate gate;
        loop.exec();
    }
    thread->wait();
}

QByteArray HostHeader(const QUrl& url)
{
    const bool https = url.scheme() == QLatin1String("https");
    const int port = url.port(https ? 443 : 80);
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (port != (https ? 443 : 80))
        host += ':' + QByteArray::number(port);
    return host;
}

QByteArray PathOf(const QUrl& url)
{
    return url.path(QUrl::FullyEncoded).toUtf8();
}

// The address to connect to for host: an address itself, or the first its lookup gives (IPv4
// first, as POCO's own connections take it). The lookup ends with deadline.
Poco::Net::IPAddress AddressOf(const std::string& host, Deadline& deadline)
{
    Poco::Net::IPAddress address;
    if (Poco::Net::IPAddress::tryParse(host, address))
        return address;
    const auto lookup = std::make_shared<LookupWait>(NameLookup::Join(CurrentResolver(), host));
    deadline.Guard(lookup);
    const int limitMs = mVHttpPolicy::CapTimeout(kConnectTimeoutMs);
    HostAddresses found;
    switch (lookup->Wait(limitMs, found))
    {
    case NameLookup::Outcome::Answered:
        break;
    case NameLookup::Outcome::Late:
        throw PutFailure{
            QStringLiteral("the store's host name was not looked up within %1 ms").arg(limitMs),
            mVRestFailure::TimedOut};
    case NameLookup::Outcome::Left:
        // Put names the cause: the deadline, or the call-off.
        throw PutFailure{QStringLiteral("the wait for the store's host name was ended"),
                         mVRestFailure::Unreachable};
    }
    std::vector<Poco::Net::IPAddress> addresses;
    for (const std::string& text : found.addresses)
        if (Poco::Net::IPAddress::tryParse(text, address))
            addresses.push_back(address);
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const Poco::Net::IPAddress& each)
                          { return each.family() == Poco::Net::IPAddress::IPv4; });
    if (addresses.empty())
        throw PutFailure{QStringLiteral("the store's host name could not be looked up: %1")
                             .arg(found.error.empty() ? QStringLiteral("no address")
                                                      : QString::fromStdString(found.error)),
                         mVRestFailure::Unreachable};
    return addresses.front();
}

// The session over a connection made here, not by the session: the name is looked up and the
// socket exists, both guarded by deadline, before the first byte, so the lookup, connecting,
// the TLS handshake (which sends the URL's host name and verifies the peer against it) and the
// request all end with it.
std::unique_ptr<Poco::Net::HTTPClientSession> Connect(const QUrl& url, bool https,
                                                      Deadline& deadline)
{
    const std::string host = url.host().toStdString();
    const Poco::Net::SocketAddress address(AddressOf(host, deadline),
                                           static_cast<Poco::UInt16>(url.port(https ? 443 : 80)));
    Poco::Net::StreamSocket socket(address.family());
    if (!deadline.Guard(socket.impl()->sockfd()))
        throw Poco::IOException("the connection cannot be guarded");
    socket.connect(address, Milliseconds(mVHttpPolicy::CapTimeout(kConnectTimeoutMs)));
    // A send that moves part of its bytes returns only once its time-out passed, and the rest
    // then waits another: each send waits half the idle time, so that the idle time bounds
    // every stretch without a byte.
    socket.setSendTimeout(Milliseconds(IdleTimeoutMs() / 2));
    socket.setReceiveTimeout(Milliseconds(IdleTimeoutMs()));
    // The HTTP session runs over the TLS socket as over any other (POCO's HTTPS session takes
    // no socket that is connected already).
    if (https)
        socket = Poco::Net::SecureStreamSocket::attach(socket, host, ClientContext());
    return std::make_unique<Poco::Net::HTTPClientSession>(socket);
}
} // namespace

void SetResolver(Resolver resolver)
{
    ResolverSlot& slot = TheResolverSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.resolver = std::move(resolver);
}

QString Endpoint(const QString& bucket, const QString& region, QString& error)
{
    if (!IsPlainName(bucket) || !IsPlainName(region))
    {
        error = QStringLiteral("bucket or region is not a plain name");
        return {};
    }
    QString pattern = QString::fromLatin1(MOLVEX_OBJECT_STORE_ENDPOINT);
    const QString override = qEnvironmentVariable(kEndpointVariable);
    if (!override.isEmpty())
    {
        if (IsLoopbackHost(QUrl(override).host()))
            pattern = override;
        else
            error = QStringLiteral("the endpoint override names no loopback host; ignored");
    }
    pattern.replace(QLatin1String("{bucket}"), bucket).replace(QLatin1String("{region}"), region);
    while (pattern.endsWith(QLatin1Char('/')))
        pattern.chop(1);
    return pattern;
}

QByteArray StringToSign(const QByteArray& method, const QByteArray& path, const QByteArray& host,
                        const QByteArray& date, const QByteArray& contentSha1,
                        const QByteArray& sessionToken)
{
    return method + '\n' + path + '\n' + host + '\n' + date + '\n' + contentSha1 + '\n' +
           sessionToken;
}

QByteArray Signature(const QByteArray& key, const QByteArray& text)
{
    Poco::HMACEngine<Poco::SHA1Engine> hmac(key.toStdString());
    hmac.update(text.constData(), static_cast<unsigned>(text.size()));
    return QByteArray::fromStdString(Poco::DigestEngine::digestToHex(hmac.digest()));
}

QByteArray Sha1Hex(const QByteArray& bytes)
{
    Poco::SHA1Engine sha1;
    sha1.update(bytes.constData(), static_cast<unsigned>(bytes.size()));
    return QByteArray::fromStdString(Poco::DigestEngine::digestToHex(sha1.digest()));
}

QByteArray HttpDate(const QDateTime& utc)
{
    return QLocale::c()
        .toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

SignedRequest Sign(const Credentials& credentials, const QString& endpoint, const QString& fileKey,
                   const QByteArray& body, const QDateTime& utc)
{
    SignedRequest request;
    const QByteArray key = QUrl::toPercentEncoding(fileKey, "/");
    request.url = QUrl(endpoint + (key.startsWith('/') ? QString() : QStringLiteral("/")) +
                           QString::fromLatin1(key),
                       QUrl::StrictMode);
    const QByteArray date = HttpDate(utc);
    const QByteArray hash = Sha1Hex(body);
    const QByteArray token = credentials.sessionToken.toUtf8();
    const QByteArray signature = Signature(
        credentials.secretKey.toUtf8(),
        StringToSign("PUT", PathOf(request.url), HostHeader(request.url), date, hash, token));
    request.headers = {
        {"Date", date},
        {"X-Content-SHA1", hash},
        {"X-Session-Token", token},
        {"Authorization",
         "MV-HMAC-SHA1 Credential=" + credentials.secretId.toUtf8() + ", Signature=" + signature}};
    return request;
}

bool Put(const SignedRequest& request, const QByteArray& body, QString& error,
         mVRestFailure* failure)
{
    const auto note = [failure](mVRestFailure::Kind kind, int code = 0)
    {
        if (failure)
            *failure = {kind, code};
    };
    const QUrl& url = request.url;
    const bool https = url.scheme() == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() ||
        !(https || (url.scheme() == QLatin1String("http") && IsLoopbackHost(url.host()))))
    {
        error = QStringLiteral("the store's address is neither https nor a loopback http one");
        note(mVRestFailure::Address);
        return false;
    }
    // A shortened cap keeps the deadline after the idle time, as it is without one.
    const int deadlineMs = kPutDeadlineIdleTimes * IdleTimeoutMs();
    Deadline deadline(deadlineMs);
    const mVHttpPolicy::CallOffGuard calledOff([&deadline] { deadline.CallOff(); });
    // A connection ended here fails for that reason, whatever its socket raised then.
    const auto ended = [&]
    {
        switch (deadline.Ended())
        {
        case Deadline::Ending::None:
            return false;
        case Deadline::Ending::Late:
            error = QStringLiteral("the store did not finish the PUT within %1 ms").arg(deadlineMs);
            note(mVRestFailure::TimedOut);
            return true;
        case Deadline::Ending::CalledOff:
            error = QStringLiteral("the upload was called off");
            note(mVRestFailure::CalledOff);
            return true;
        }
        return false;
    };
    const auto idle = [&]
    {
        error = QStringLiteral("the store took or sent no bytes for %1 ms").arg(IdleTimeoutMs());
        note(mVRestFailure::TimedOut);
    };
    try
    {
        const auto session = Connect(url, https, deadline);
        Poco::Net::HTTPRequest put(Poco::Net::HTTPRequest::HTTP_PUT, PathOf(url).toStdString(),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
        put.set("Host", HostHeader(url).toStdString());
        for (const auto& [name, value] : request.headers)
            put.set(name.toStdString(), value.toStdString());
        put.setContentType("application/octet-stream");
        put.setContentLength(body.size());
        std::ostream& out = session->sendRequest(put);
        out.write(body.constData(), body.size());

        Poco::Net::HTTPResponse response;
        std::istream& answer = session->receiveResponse(response);
        // Read only so far: a store that answers without end would otherwise fill the memory.
        std::array<char, kMaxAnswerBytes + 1> head{};
        answer.read(head.data(), static_cast<std::streamsize>(head.size()));
        if (ended())
            return false;
        if (answer.gcount() > kMaxAnswerBytes)
        {
            error =
                QStringLiteral("the store's answer is longer than %1 bytes").arg(kMaxAnswerBytes);
            note(mVRestFailure::BadReply);
            return false;
        }
        const int status = static_cast<int>(response.getStatus());
        if (status < 200 || status >= 300)
        {
            error = QStringLiteral("the store answered HTTP %1 %2")
                        .arg(status)
                        .arg(QString::fromStdString(response.getReason()));
            note(mVRestFailure::Status, status);
            return false;
        }
        return true;
    }
    catch (const PutFailure& failed)
    {
        error = failed.error;
        note(failed.kind);
    }
    catch (const Poco::Net::SSLException& exception)
    {
        error = QString::fromStdString(exception.displayText());
        note(mVRestFailure::Secure);
    }
    catch (const Poco::TimeoutException&)
    {
        idle();
    }
    catch (const Poco::Exception& exception)
    {
        // A send that waited out its time-out fails as "would block": POCO raises a time-out
        // for a receive only.
        if (exception.code() == EAGAIN || exception.code() == EWOULDBLOCK)
        {
            idle();
        }
        else
        {
            // Refused, reset, an unknown host: the store could not be reached.
            error = QString::fromStdString(exception.displayText());
            note(mVRestFailure::Unreachable);
        }
    }
    catch (const std::exception& exception)
    {
        error = QString::fromLocal8Bit(exception.what());
        note(mVRestFailure::Unreachable);
    }
    ended();
    return false;
}

bool UploadFile(const Credentials& credentials, const QString& region, const QString& bucket,
                const QString& localFile, const QString& fileKey, const QDateTime& utc,
                QString& error, mVRestFailure* failure)
{
    const QString endpoint = Endpoint(bucket, region, error);
    if (endpoint.isEmpty())
    {
        // The bucket and region come with the credentials.
        if (failure)
            *failure = {mVRestFailure::BadReply, 0};
        return false;
    }
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("the local file cannot be read");
        return false;
    }
    const QByteArray body = file.readAll();
    const SignedRequest request = Sign(credentials, endpoint, fileKey, body, utc);
    bool stored = false;
    // *failure may be read by what runs here meanwhile (the server client's last failure): it
    // is written on this thread.
    mVRestFailure putFailure;
    RunAside([&] { stored = Put(request, body, error, &putFailure); });
    if (failure)
        *failure = putFailure;
    return stored;
}
} // namespace mVObjectStore
