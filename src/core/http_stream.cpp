#include "core/http_stream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QTimer>

#include <curl/curl.h>

#include <cstring>
#include <limits>

namespace korvane {

namespace {

constexpr long kMaxRedirects = 5;

// Each multi handle keeps the connections of its finished transfers for the next ones to
// the same server (matched by libcurl on host, port, TLS settings and authorities).
class CurlMulti;

// What the system's language asks of a server, as Qt's own client says it.
QByteArray acceptLanguage() {
    QString name = QLocale::system().name();
    if (name == QLatin1String("C")) name = QStringLiteral("en");
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    return name.toLatin1() + ",*";
}

// A request libcurl makes as itself: a POST, or a GET or HEAD without a body. Any other is
// written with its own verb (a GET with a body, as some services take, among them).
bool isLibraryVerb(const HttpRequest& r) {
    return r.verb == "POST" || ((r.verb == "GET" || r.verb == "HEAD") && r.body.isEmpty());
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool validRequest(const HttpRequest& r) {
    if (!r.url.isValid() || r.url.host().isEmpty()) return false;
    if (r.url.scheme() != QLatin1String("http") && r.url.scheme() != QLatin1String("https"))
        return false;
    if (!httpfields::isToken(r.verb)) return false;
    for (const auto& [name, value] : r.headers) {
        if (!httpfields::isToken(name) || !httpfields::isFieldValue(value)) return false;
    }
    return true;
}

// The system's authorities and the extra ones, as one PEM bundle: libcurl takes a bundle in
// place of its own, never besides it. Built once per key and contents.
QByteArray authoritiesWith(const HttpRequest& r) {
    struct Bundle {
        QByteArray extra;
        QByteArray all;
    };
    static QHash<QString, Bundle> bundles;
    QByteArray extra;
    for (const QSslCertificate& c : r.extraCa) extra += c.toPem();
    auto it = bundles.find(r.caKey);
    if (it != bundles.end() && it->extra == extra) return it->all;
    static const QByteArray system = [] {
        QByteArray pem;
        for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates()) pem += c.toPem();
        return pem;
    }();
    Bundle b{extra, system + extra};
    bundles.insert(r.caKey, b);
    return b.all;
}

}  // namespace

// One easy handle and what its callbacks need. It outlives its stream while libcurl still
// holds it; its callbacks then only end it.
struct HttpStream::Transfer : std::enable_shared_from_this<Transfer> {
    HttpStream* owner = nullptr;
    CurlMulti* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* fields = nullptr;
    HttpRequest request;
    Handlers handlers;
    QDeadlineTimer deadline;
    int hops = 0;  // redirects this client followed itself
    bool headTaken = false;
    bool paused = false;
    bool tooLarge = false;
    QString refusal;                 // why the reply was not taken
    std::optional<HttpRequest> hop;  // the next request of a redirect this client follows
    qint64 taken = 0;                // body bytes handed on
    Head head;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(fields);
    }

    void begin();
    void finish(CURLcode code);

  private:
    [[nodiscard]] bool libraryFollows() const {
        return request.followRedirects && isLibraryVerb(request);
    }
    bool open();
    void failLater(const QString& error);
    bool takeHead();
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
};

namespace {

class CurlMulti : public QObject {
  public:
    static CurlMulti& current() {
        if (!s_current) {
            static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
            Q_UNUSED(ready);
            s_current = new CurlMulti(QCoreApplication::instance());
        }
        return *s_current;
    }
    // Later transfers go to a new handle; this one closes its connections as soon as its
    // last transfer is over.
    static void retireCurrent() {
        CurlMulti* old = std::exchange(s_current, nullptr);
        if (!old) return;
        old->_retired = true;
        old->_cleanUpWhenIdle();
    }

    // Hands the transfer to libcurl, now or as soon as no callback of libcurl runs.
    void add(const std::shared_ptr<HttpStream::Transfer>& t) {
        t->multi = this;
        _transfers.insert(t.get(), t);
        if (_depth > 0) {
            _joining.insert(t.get());
            return;
        }
        curl_multi_add_handle(_multi, t->easy);
    }
    // Takes the transfer out of libcurl, now or as soon as no callback of libcurl runs.
    void remove(HttpStream::Transfer* t) {
        if (_depth > 0) {
            _leaving.insert(t);
            return;
        }
        _drop(t);
    }
    void resume(HttpStream::Transfer* t) {
        ++_depth;
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
        --_depth;
        _settle(false);
    }

    ~CurlMulti() override {
        for (auto it = _transfers.begin(); it != _transfers.end(); ++it) {
            curl_multi_remove_handle(_multi, it.key()->easy);
            it.key()->multi = nullptr;
        }
        _transfers.clear();
        curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_cleanup(_multi);
        qDeleteAll(_watches);
    }

  private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    explicit CurlMulti(QObject* parent) : QObject(parent), _multi(curl_multi_init()) {
        curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
        curl_multi_setopt(_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
        curl_multi_setopt(_multi, CURLMOPT_TIMERDATA, this);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { _act(CURL_SOCKET_TIMEOUT, 0); });
    }

    static int onSocket(CURL*, curl_socket_t s, int what, void* self, void* socketData) {
        auto* m = static_cast<CurlMulti*>(self);
        auto* w = static_cast<Watch*>(socketData);
        if (what == CURL_POLL_REMOVE) {
            if (w) {
                for (QSocketNotifier* n : {w->read, w->write}) {
                    if (!n) continue;
                    n->setEnabled(false);
                    n->deleteLater();  // it may be the one whose signal runs now
                }
                m->_watches.remove(w);
                delete w;
                curl_multi_assign(m->_multi, s, nullptr);
            }
            return 0;
        }
        if (!w) {
            w = new Watch;
            m->_watches.insert(w);
            curl_multi_assign(m->_multi, s, w);
        }
        auto watch = [m, s](QSocketNotifier*& n, QSocketNotifier::Type type, int event, bool on) {
            if (!n && !on) return;
            if (!n) {
                n = new QSocketNotifier(s, type, m);
                connect(n, &QSocketNotifier::activated, m, [m, s, event] { m->_act(s, event); });
            }
            n->setEnabled(on);
        };
        watch(w->read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
        watch(w->write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
        return 0;
    }

    static int onTimer(CURLM*, long ms, void* self) {
        auto* m = static_cast<CurlMulti*>(self);
        if (ms < 0) {
            m->_timer.stop();
        } else {
            // Never from inside this callback: libcurl is called again on the next turn.
            m->_timer.start(static_cast<int>(std::min<long>(ms, std::numeric_limits<int>::max())));
        }
        return 0;
    }

    void _act(curl_socket_t s, int event) {
        int running = 0;
        ++_depth;
        curl_multi_socket_action(_multi, s, event, &running);
        --_depth;
        _settle(true);
    }

    // After a call into libcurl: the transfers that asked to leave go, and (unless `ending`
    // is false) the finished ones are told.
    void _settle(bool ending) {
        if (_depth > 0) return;
        for (HttpStream::Transfer* t : std::exchange(_leaving, {})) _drop(t);
        for (HttpStream::Transfer* t : std::exchange(_joining, {})) {
            if (_transfers.contains(t)) curl_multi_add_handle(_multi, t->easy);
        }
        if (ending) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(_multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                HttpStream::Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                const CURLcode code = msg->data.result;
                std::shared_ptr<HttpStream::Transfer> keep = _transfers.value(t);
                if (!keep) continue;
                _drop(t);
                if (keep->owner) keep->finish(code);
            }
        }
        _cleanUpWhenIdle();
    }

    void _drop(HttpStream::Transfer* t) {
        auto it = _transfers.find(t);
        if (it == _transfers.end()) return;
        if (!_joining.remove(t)) curl_multi_remove_handle(_multi, t->easy);
        _transfers.erase(it);
    }

    void _cleanUpWhenIdle() {
        if (_retired && _transfers.isEmpty() && _depth == 0) deleteLater();
    }

    static inline QPointer<CurlMulti> s_current;
    CURLM* _multi;
    QTimer _timer;
    int _depth = 0;
    QHash<HttpStream::Transfer*, std::shared_ptr<HttpStream::Transfer>> _transfers;
    QSet<HttpStream::Transfer*> _leaving;
    QSet<HttpStream::Transfer*> _joining;
    QSet<Watch*> _watches;
    bool _retired = false;
};

}  // namespace

void HttpStream::Transfer::begin() {
    if (!validRequest(request) || !open()) {
        failLater(QStringLiteral("not a request that can be sent"));
        return;
    }
    CurlMulti::current().add(shared_from_this());
}

bool HttpStream::Transfer::open() {
    easy = curl_easy_init();
    if (!easy) return false;
    bool ok = true;
    auto set = [this, &ok](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    const HttpRequest& r = request;
    const bool tls = r.url.scheme() == QLatin1String("https");
    const QByteArray address =
        r.url.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toEncoded();
    set(CURLOPT_URL, address.constData());
    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Certificates are always checked; extra authorities are trusted besides the system's.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (tls && !r.extraCa.isEmpty()) {
        const QByteArray bundle = authoritiesWith(r);
        curl_blob blob{const_cast<char*>(bundle.constData()), size_t(bundle.size()),
                       CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    // The system's proxy (libcurl reads it from the environment, as Qt does), never for a
    // loopback address or a request that must go straight to its peer.
    const QString host = r.url.host();
    if (r.direct || QHostAddress(host).isLoopback() ||
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        set(CURLOPT_NOPROXY, "*");
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_FOLLOWLOCATION, libraryFollows() ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects - hops);
    set(CURLOPT_REDIR_PROTOCOLS_STR, tls ? "https" : "http,https");
    if (r.connectTimeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, long(r.connectTimeoutMs));
    if (!deadline.isForever()) {
        set(CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (r.maxBytes > 0) set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(r.maxBytes));

    const bool sendsBody =
        !r.body.isEmpty() || r.verb == "POST" || r.verb == "PUT" || r.verb == "PATCH";
    if (r.verb == "GET" && isLibraryVerb(r)) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (r.verb == "HEAD" && isLibraryVerb(r)) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        if (r.verb != "POST") set(CURLOPT_CUSTOMREQUEST, r.verb.constData());
        if (sendsBody) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            set(CURLOPT_COPYPOSTFIELDS, r.body.constData());
        }
    }

    bool userAgent = false;
    bool language = false;
    bool accept = false;
    bool type = false;
    auto add = [this](const QByteArray& line) {
        fields = curl_slist_append(fields, line.constData());
    };
    for (const auto& [name, value] : r.headers) {
        const QByteArray lower = name.toLower();
        // The framing and the connection are this client's to say.
        if (lower == "host" || lower == "content-length" || lower == "transfer-encoding" ||
            lower == "connection" || lower == "accept-encoding" || lower == "expect") {
            continue;
        }
        userAgent = userAgent || lower == "user-agent";
        language = language || lower == "accept-language";
        accept = accept || lower == "accept";
        type = type || lower == "content-type";
        // libcurl drops a field given as "Name:"; an empty one is written "Name;".
        add(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // Identity only: a compressed body could not be held to its cap before it is decoded.
    add("Accept-Encoding: identity");
    if (!language) add("Accept-Language: " + acceptLanguage());
    if (!userAgent) add("User-Agent: Mozilla/5.0");
    // None of libcurl's own defaults: what is sent is what the caller asked for.
    if (!accept) add("Accept:");
    if (!type) add("Content-Type:");
    add("Expect:");
    set(CURLOPT_HTTPHEADER, fields);
    return ok;
}

void HttpStream::Transfer::failLater(const QString& error) {
    HttpReply reply;
    reply.error = QStringLiteral("network error: ") + error;
    QMetaObject::invokeMethod(
        owner,
        [done = handlers.done, reply] {
            if (done) done(reply);
        },
        Qt::QueuedConnection);
}

// At the end of a final reply's head: false when it is not taken.
bool HttpStream::Transfer::takeHead() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    head = Head();
    head.status = int(status);
    curl_header* previous = nullptr;
    while (curl_header* h = curl_easy_nextheader(easy, CURLH_HEADER, -1, previous)) {
        head.headers.append({QByteArray(h->name).toLower(), QByteArray(h->value)});
        previous = h;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    head.length = length;
    headTaken = true;
    // Lengths that differ leave the body's end unknown: never guessed at.
    for (const QByteArray& other : head.all("content-length")) {
        if (other.trimmed() != head.value("content-length").trimmed())
            refusal = QStringLiteral("a reply whose body length is contradictory");
    }
    if (refusal.isEmpty() && handlers.head) refusal = handlers.head(head);
    return owner && refusal.isEmpty();
}

size_t HttpStream::Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (!t->owner) return 0;
    if (t->headTaken) return n;  // a trailer
    const QByteArrayView line(data, qsizetype(n));
    if (line != "\r\n" && line != "\n") return n;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;  // an interim answer; the real one follows
    curl_header* location = nullptr;
    const bool located =
        curl_easy_header(t->easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
    // One libcurl follows: the next reply's head comes.
    if (t->libraryFollows() && status >= 300 && status < 400 && located) return n;
    if (t->request.followRedirects && isRedirect(int(status)) && located) {
        // A verb libcurl would keep on a 303 (it writes its own verb on every hop): the same
        // rule by hand, on a new transfer.
        HttpRequest r = t->request;
        r.url = t->request.url.resolved(
            QUrl::fromEncoded(QByteArray(location->value), QUrl::StrictMode));
        r.url.setFragment(QString());
        if (status == 303) {
            r.verb = "GET";
            r.body.clear();
        }
        if (t->hops + 1 > kMaxRedirects) {
            t->refusal = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
        } else if (!r.url.isValid() || (t->request.url.scheme() == QLatin1String("https") &&
                                        r.url.scheme() != QLatin1String("https"))) {
            t->refusal = QStringLiteral("a redirect to an address that is not as safe");
        } else if (!validRequest(r)) {
            t->refusal = QStringLiteral("a redirect to an address that cannot be asked");
        } else {
            t->hop = std::move(r);
        }
        return 0;
    }
    return t->takeHead() ? n : 0;
}

size_t HttpStream::Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (!t->owner) return 0;
    if (!t->headTaken && !t->takeHead()) return 0;
    if (t->request.maxBytes > 0 && t->taken + qint64(n) > t->request.maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (t->handlers.body && !t->handlers.body(QByteArrayView(data, qsizetype(n)))) {
        if (!t->owner) return 0;
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!t->owner) return 0;
    t->taken += qint64(n);
    return n;
}

void HttpStream::Transfer::finish(CURLcode code) {
    if (hop) {
        auto next = std::make_shared<Transfer>();
        next->owner = owner;
        next->request = std::move(*hop);
        next->handlers = handlers;
        next->deadline = deadline;
        next->hops = hops + 1;
        owner->_transfer = next;
        next->begin();
        return;
    }
    // libcurl takes a head cut off by the close for a whole reply without a body: it is not.
    if (code == CURLE_OK && !headTaken) refusal = QStringLiteral("the reply ended within its head");
    HttpReply reply;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK && refusal.isEmpty()) {
        reply.transportOk = true;
        reply.status = int(status);
        reply.contentType = head.value("content-type");
    } else {
        tooLarge = tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        // A reply refused for its head has no status of its own.
        reply.status = refusal.isEmpty() ? int(status) : 0;
        if (headTaken && refusal.isEmpty()) reply.contentType = head.value("content-type");
        reply.tooLarge = tooLarge;
        reply.timedOut = code == CURLE_OPERATION_TIMEDOUT && !tooLarge;
        reply.error = tooLarge ? QStringLiteral("reply larger than %1 bytes").arg(request.maxBytes)
                      : !refusal.isEmpty() ? QStringLiteral("network error: ") + refusal
                                           : QStringLiteral("network error: ") +
                                                 QString::fromUtf8(curl_easy_strerror(code));
    }
    // The stream may be deleted in `done`: nothing of it is used after.
    const Handlers keep = handlers;
    if (keep.done) keep.done(std::move(reply));
}

QList<QByteArray> HttpStream::Head::all(const QByteArray& name) const {
    QList<QByteArray> out;
    for (const auto& [n, v] : headers) {
        if (n == name) out.append(v);
    }
    return out;
}

HttpStream::HttpStream(HttpRequest request, Handlers handlers, QObject* parent)
    : QObject(parent), _transfer(std::make_shared<Transfer>()) {
    _transfer->owner = this;
    _transfer->deadline = request.timeoutMs > 0 ? QDeadlineTimer(request.timeoutMs)
                                                : QDeadlineTimer(QDeadlineTimer::Forever);
    _transfer->request = std::move(request);
    _transfer->handlers = std::move(handlers);
    _transfer->begin();
}

HttpStream::~HttpStream() {
    _transfer->owner = nullptr;
    if (_transfer->multi) _transfer->multi->remove(_transfer.get());
}

void HttpStream::resume() {
    if (!_transfer->paused || !_transfer->multi) return;
    _transfer->paused = false;
    _transfer->multi->resume(_transfer.get());
}

void HttpStream::closeIdleConnections() { CurlMulti::retireCurrent(); }

namespace httpfields {

bool isToken(QByteArrayView name) {
    if (name.isEmpty()) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;:\\\"/[]?={}", ch)) return false;
    }
    return true;
}

bool isFieldValue(QByteArrayView value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

bool hasBareLineBreak(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return true;
    }
    return false;
}

}  // namespace httpfields

}  // namespace korvane
