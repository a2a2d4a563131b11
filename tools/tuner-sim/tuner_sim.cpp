/*
 * Runs a simulated tuner as five gRPC servers, one for each port role, that share one scenario. An
 * incoming call becomes a reactor that reads one request, records it, takes the fault set for its
 * method, runs the method's handler on the scenario and writes the encoded reply; open streams
 * stay registered for pushed items. One mutex guards the scenario, faults, call records and stream
 * registry, and each call has its own for its write queue. Bound sockets reserve the ports between
 * a stop and the next start, so the tuner can come back on the same ones.
 */
#include "tuner_sim.h"

#include "sim_handlers.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include <grpcpp/alarm.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

namespace korvane::sim {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// --- small helpers ---------------------------------------------------------------------

int SimPorts::port(PortRole role) const { return toGrpcPorts().port(role); }

namespace {

// A TCP socket bound to address:port with SO_REUSEPORT and never listening: the port
// number stays ours on that address (nobody else can bind it, and the system never hands it
// out as a free port), while our own gRPC servers, which bind with SO_REUSEPORT too, can
// listen on it. Connections to it are refused while no server of ours listens. -1 when the
// port is taken there.
int holdPort(const QString& address, int port) {
    const QHostAddress parsed(address);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (parsed.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        const Q_IPV6ADDR raw = parsed.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &raw, sizeof raw);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(port));
        in4->sin_addr.s_addr = htonl(parsed.toIPv4Address());
        length = sizeof *in4;
    }
    // Close-on-exec, or a program started from here would inherit the descriptor and keep the port
    // bound after this process closes it.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The option has to be set before bind(), which checks it against the sockets already on the
    // port.
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void SimPorts::setPort(PortRole role, int p) {
    switch (role) {
        case PortRole::general:
            general = p;
            break;
        case PortRole::epg:
            epg = p;
            break;
        case PortRole::thumbnail:
            thumbnail = p;
            break;
        case PortRole::content:
            content = p;
            break;
        case PortRole::channel:
            channel = p;
            break;
    }
}

// The one table of names: nonsenseFromName() searches through it, so a new value needs a case here
// and a place in the list there.
QString nonsenseName(Nonsense n) {
    switch (n) {
        case Nonsense::none:
            return QStringLiteral("none");
        case Nonsense::empty:
            return QStringLiteral("empty");
        case Nonsense::unknownEnums:
            return QStringLiteral("unknownEnums");
        case Nonsense::hugeRepeated:
            return QStringLiteral("hugeRepeated");
        case Nonsense::unknownFields:
            return QStringLiteral("unknownFields");
        case Nonsense::garbageBytes:
            return QStringLiteral("garbageBytes");
    }
    return QStringLiteral("none");
}

std::optional<Nonsense> nonsenseFromName(const QString& name) {
    for (Nonsense n : {Nonsense::none, Nonsense::empty, Nonsense::unknownEnums,
                       Nonsense::hugeRepeated, Nonsense::unknownFields, Nonsense::garbageBytes}) {
        if (nonsenseName(n) == name) return n;
    }
    return std::nullopt;
}

namespace {

constexpr qsizetype kMaxRecordedCalls = 100'000;

constexpr std::array<PortRole, 5> kRoles = {PortRole::general, PortRole::epg, PortRole::thumbnail,
                                            PortRole::content, PortRole::channel};

// Makes an empty message from its full type name, using the types compiled into the program. A
// name that is not among them gives null, which OnReadDone() turns into an undecodable request.
std::unique_ptr<Message> newMessage(std::string_view typeName) {
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        std::string(typeName));
    if (!d) return nullptr;
    const Message* proto = google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
    return proto ? std::unique_ptr<Message>(proto->New()) : nullptr;
}

QString textOf(const Message& m) {
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    printer.SetUseUtf8StringEscaping(true);
    printer.SetTruncateStringFieldLongerThan(256);
    std::string out;
    printer.PrintToString(m, &out);
    return QString::fromStdString(out).trimmed();
}

// Writes "{host}" and "{port}" of resource addresses as the simulator's own.
void substitute(Message& m, const std::string& host, const std::string& port) {
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    auto fix = [&](std::string v) {
        for (const auto& [key, value] :
             {std::pair<std::string, const std::string&>{"{host}", host},
              std::pair<std::string, const std::string&>{"{port}", port}}) {
            for (size_t at = v.find(key); at != std::string::npos;
                 at = v.find(key, at + value.size()))
                v.replace(at, key.size(), value);
        }
        return v;
    };
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->type() == FieldDescriptor::TYPE_STRING) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k) {
                    const std::string v = r->GetRepeatedString(m, f, k);
                    if (v.find('{') != std::string::npos) r->SetRepeatedString(&m, f, k, fix(v));
                }
            } else {
                const std::string v = r->GetString(m, f);
                // Written back only when there is a brace, so an unset string is not marked as
                // set.
                if (v.find('{') != std::string::npos) r->SetString(&m, f, fix(v));
            }
        } else if (f->type() == FieldDescriptor::TYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k)
                    substitute(*r->MutableRepeatedMessage(&m, f, k), host, port);
            } else if (r->HasField(m, f)) {
                // Only messages that are present are entered: MutableMessage() would otherwise
                // create them in the reply.
                substitute(*r->MutableMessage(&m, f), host, port);
            }
        }
    }
}

// Does nothing for a message without a field of this name or with one of another type, so it can
// be called on any reply. In a signed field the bits are kept: 4294967295 becomes -1.
void setResultCode(Message& m, std::uint32_t code) {
    const auto* f = m.GetDescriptor()->FindFieldByName("resultCode");
    if (!f) return;
    if (f->type() == FieldDescriptor::TYPE_UINT32)
        m.GetReflection()->SetUInt32(&m, f, code);
    else if (f->type() == FieldDescriptor::TYPE_INT32)
        m.GetReflection()->SetInt32(&m, f, static_cast<std::int32_t>(code));
}

void setUnknownEnums(Message& m, int depth = 0) {
    // MutableMessage() creates singular sub-messages that were absent, so a message type that
    // contains itself would go on for ever without the limit: levels 0 to 6 are changed, deeper
    // ones left.
    if (depth > 6) return;
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (f->type() == FieldDescriptor::TYPE_ENUM) {
            if (f->is_repeated()) {
                // Existing entries are changed and one is added, so even an empty list shows an
                // unknown value: two entries become three, each 77.
                for (int k = 0; k < r->FieldSize(m, f); ++k) r->SetRepeatedEnumValue(&m, f, k, 77);
                r->AddEnumValue(&m, f, 77);
            } else {
                r->SetEnumValue(&m, f, 77);
            }
        } else if (f->type() == FieldDescriptor::TYPE_MESSAGE) {
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(m, f); ++k)
                    setUnknownEnums(*r->MutableRepeatedMessage(&m, f, k), depth + 1);
            } else if (f->message_type()->full_name() != "google.protobuf.Timestamp") {
                setUnknownEnums(*r->MutableMessage(&m, f), depth + 1);
            }
        }
    }
}

// A few long elements rather than many short ones: the reply is made and sent in moments even
// on a loaded machine, so the caller sees its size, not its own deadline.
void growRepeated(Message& m) {
    // Above the 4 MiB that a gRPC client accepts in one message by default.
    constexpr size_t kTarget = 5 * 1024 * 1024 + 4096;
    constexpr size_t kChunk = 64 * 1024;
    const auto* d = m.GetDescriptor();
    const auto* r = m.GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (!f->is_repeated()) continue;
        if (f->type() == FieldDescriptor::TYPE_MESSAGE) {
            std::unique_ptr<Message> element;
            if (r->FieldSize(m, f) > 0) element.reset(r->GetRepeatedMessage(m, f, 0).New());
            if (r->FieldSize(m, f) > 0)
                element->CopyFrom(r->GetRepeatedMessage(m, f, 0));
            else
                element.reset(r->AddMessage(&m, f)->New());
            // Something to carry: the first string field of the element made long, else a
            // field the protocol does not have.
            bool carried = false;
            for (int k = 0; k < element->GetDescriptor()->field_count() && !carried; ++k) {
                const FieldDescriptor* g = element->GetDescriptor()->field(k);
                if (g->type() == FieldDescriptor::TYPE_STRING && !g->is_repeated()) {
                    element->GetReflection()->SetString(element.get(), g, std::string(kChunk, 'x'));
                    carried = true;
                }
            }
            if (!carried)
                element->GetReflection()
                    ->MutableUnknownFields(element.get())
                    ->AddLengthDelimited(15000, std::string(kChunk, 'x'));
            const size_t size = std::max<size_t>(8, element->ByteSizeLong() + 3);
            for (size_t total = 0; total < kTarget; total += size)
                r->AddMessage(&m, f)->CopyFrom(*element);
            return;
        }
        if (f->type() == FieldDescriptor::TYPE_STRING || f->type() == FieldDescriptor::TYPE_BYTES) {
            // At 65,539 bytes a step this adds 81 entries, the last one starting at 5,243,120 of
            // 5,246,976.
            for (size_t total = 0; total < kTarget; total += kChunk + 3)
                r->AddString(&m, f, std::string(kChunk, 'x'));
            return;
        }
    }
    // No list to grow: carry the bulk in a field the protocol does not have.
    m.GetReflection()->MutableUnknownFields(&m)->AddLengthDelimited(15000,
                                                                    std::string(kTarget, 'x'));
}

void addUnknownFields(Message& m) {
    auto* u = m.GetReflection()->MutableUnknownFields(&m);
    u->AddVarint(9999, 42);
    u->AddLengthDelimited(9998, "a field of a newer firmware");
}

// The slice copies the string and the buffer takes a reference to the slice, so the argument may
// go once this returns.
grpc::ByteBuffer toBuffer(const std::string& bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

std::string fromBuffer(const grpc::ByteBuffer& buffer) {
    grpc::Slice slice;
    if (!buffer.DumpToSingleSlice(&slice).ok()) return {};
    return std::string(reinterpret_cast<const char*>(slice.begin()), slice.size());
}

// The bytes of a reply after the nonsense of a fault.
std::string encodeReply(Message& reply, Nonsense nonsense) {
    // A fault's result code is set before this step, so `empty` clears it too.
    switch (nonsense) {
        case Nonsense::none:
            break;
        case Nonsense::empty:
            reply.Clear();
            break;
        case Nonsense::unknownEnums:
            setUnknownEnums(reply);
            break;
        case Nonsense::hugeRepeated:
            growRepeated(reply);
            break;
        case Nonsense::unknownFields:
            addUnknownFields(reply);
            break;
        case Nonsense::garbageBytes:
            return std::string("\x0A\xFF\xFF\xFF\xFF\x0F\x01\x02", 8);
    }
    return reply.SerializeAsString();
}

class SimCall;

}  // namespace

// --- the simulator's state -----------------------------------------------------------------

struct TunerSim::Impl {
    // Guards the scenario, faults, call records and streams below. It is not recursive: the
    // methods named ...Locked, takeFault() and advertisedHost() expect it held, and code that runs
    // under it must use pushLocked(), not pushToStreams().
    mutable std::mutex mutex;
    SimScenario scenario;
    std::map<QString, SimFault> faults;
    QList<SimCallRecord> calls;
    // Calls open for pushed items, by method name. The pointers are not owned: a call takes itself
    // out in OnDone() before it deletes itself.
    std::map<std::string, std::set<SimCall*>> streams;

    QString address = QStringLiteral("127.0.0.1");
    // What start() was asked for, with 0 for a port the system is to choose; `bound` has the real
    // numbers once the servers listen.
    SimPorts requested = SimPorts::ephemeral();
    SimPorts bound = SimPorts::ephemeral();
    struct PortServer;
    std::vector<std::unique_ptr<PortServer>> servers;
    bool running = false;
    // The ports held for this tuner by address and port (holdPort): every port it has
    // listened on, and those it may move to, until it goes.
    std::map<std::pair<QString, int>, int> held;
    bool hold(const QString& on, int port) {
        if (held.count({on, port}) != 0) return true;
        const int fd = holdPort(on, port);
        if (fd < 0) return false;
        held[{on, port}] = fd;
        return true;
    }
    void releaseHeld() {
        for (const auto& [where, fd] : held) ::close(fd);
        held.clear();
    }
    ~Impl() { releaseHeld(); }
    // Seconds added to the system clock: the simulated tuner's "now", which tests move.
    std::atomic<qint64> clockOffset{0};
    [[nodiscard]] qint64 nowUtc() const {
        return QDateTime::currentSecsSinceEpoch() + clockOffset.load();
    }

    std::string advertisedHost() const {
        if (!scenario.httphost().empty()) return scenario.httphost();
        if (address == QLatin1String("0.0.0.0") || address == QLatin1String("::") ||
            address.isEmpty())
            return "127.0.0.1";
        return address.toStdString();
    }
    std::string advertisedPort() const {
        return std::to_string(scenario.httpport() > 0 ? scenario.httpport() : 8000);
    }

    // Whether the tuner is restarting after an update; the first call after the restart
    // finds it running the new version.
    bool rebootingLocked() {
        if (scenario.rebootuntilms() == 0) return false;
        // Measured on the system clock in milliseconds, without clockOffset, so moving the
        // simulated clock does not shorten a restart.
        if (QDateTime::currentMSecsSinceEpoch() < scenario.rebootuntilms()) return true;
        // The change of version happens here, on the first call at or after the end time, so until
        // some call arrives the scenario still shows the old one.
        if (!scenario.pendingversion().empty())
            scenario.mutable_device()->set_version(scenario.pendingversion());
        scenario.clear_pendingversion();
        scenario.set_rebootuntilms(0);
        return false;
    }

    // A method's fault, used up by one call.
    SimFault takeFault(const QString& method) {
        // A fault set for the method itself comes before the one for "*", which leaves the
        // latter's count untouched.
        for (const QString& key : {method, QStringLiteral("*")}) {
            auto it = faults.find(key);
            if (it == faults.end()) continue;
            // Copied before the count goes down, since erase() destroys the entry. With times = 2
            // the first call leaves 1 and the second removes the fault; a count of 0 is never used
            // up.
            SimFault f = it->second;
            if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
            return f;
        }
        return {};
    }

    void pushLocked(const std::string& method, const Message& item);
    bool startServers(QString* error);
    void stopServers();
};

namespace {

// One call on one port: reads the request, records it, applies the method's fault and
// answers from the scenario. Unary methods get one reply; streams get their opening items
// and stay registered for pushed items until they end.
class SimCall final : public grpc::ServerGenericBidiReactor {
  public:
    SimCall(TunerSim::Impl* sim, PortRole role, int port, grpc::GenericCallbackServerContext* ctx)
        : _sim(sim), _role(role), _port(port), _ctx(ctx), _shared(std::make_shared<Shared>()) {
        _shared->call = this;
        StartRead(&_in);
    }

    // Sends one stream item (already encoded).
    void push(std::string bytes) {
        std::lock_guard lock(_mutex);
        // A call that is ending drops the item silently, which is why pushToStreams() may count
        // more streams than receive it.
        if (_finished || _finishing || _cancelled) return;
        _out.push_back(toBuffer(bytes));
        _writeNext();
    }
    // Items already queued are still sent: with a write in progress the end is put off until the
    // queue is empty.
    void endStream(const grpc::Status& status) {
        std::lock_guard lock(_mutex);
        _finishLocked(status);
    }
    [[nodiscard]] Nonsense nonsense() const { return _fault.nonsense; }
    [[nodiscard]] std::optional<std::uint32_t> resultCode() const { return _fault.resultCode; }

    void OnReadDone(bool ok) override {
        if (!ok) {
            std::lock_guard lock(_mutex);
            _finishLocked(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
            return;
        }
        _method = findDovurMethod(_ctx->method());
        std::unique_ptr<Message> request =
            _method ? newMessage(_method->requestType) : std::unique_ptr<Message>();
        const bool parsed = request && request->ParseFromString(fromBuffer(_in));
        {
            std::lock_guard lock(_sim->mutex);
            SimCallRecord rec;
            rec.port = _port;
            rec.role = _role;
            rec.method = _method ? QString::fromLatin1(_method->name.data(),
                                                       static_cast<int>(_method->name.size()))
                                 : QString();
            rec.path = QString::fromStdString(_ctx->method());
            rec.peer = QString::fromStdString(_ctx->peer());
            rec.time = QDateTime::currentDateTimeUtc();
            rec.request = parsed ? textOf(*request) : QString();
            const auto deadline = _ctx->deadline();
            // A call without a deadline carries a time at the far end of the clock's range; the
            // margin of a year catches that, and deadlineMs then keeps its default.
            if (deadline <
                std::chrono::system_clock::time_point::max() - std::chrono::hours(24 * 365)) {
                rec.deadlineMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::system_clock::now())
                                     .count();
            }
            _sim->calls.push_back(rec);
            // A long demo run keeps the most recent calls only.
            if (_sim->calls.size() > kMaxRecordedCalls)
                _sim->calls.remove(0, _sim->calls.size() - kMaxRecordedCalls);
            // The fault is used up on arrival, even if the call is then refused for its port, its
            // request or a restart. An unknown method uses none.
            if (_method) _fault = _sim->takeFault(rec.method);
            if (_method) _rebooting = _sim->rebootingLocked();
            if (_method && _sim->scenario.strictports() && _method->port != _role)
                _wrongPort = true;
        }
        std::lock_guard lock(_mutex);
        // The first reason that applies decides the status: an unknown method, an undecodable
        // request, the wrong port, then a restart.
        if (!_method)
            return _finishLocked(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "no such method"));
        if (!parsed)
            return _finishLocked(
                grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "request not decodable"));
        if (_wrongPort)
            return _finishLocked(
                grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "not served on this port"));
        if (_rebooting)
            return _finishLocked(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
        _request = std::move(request);
        // No reply and no status: the call stays open until the client cancels, its deadline
        // passes or the servers stop, and OnCancel() ends it. This goes before the delay and the
        // status.
        if (_fault.hang) return;
        if (_fault.delay.count() > 0) {
            // Runs the handler now and keeps its reply, so the scenario changes even if the client
            // gives up during the delay. Otherwise the handler runs after the delay, and not at
            // all once the call is cancelled. A fault with a status never reaches the handler.
            if (_fault.applyBeforeDelay && _method->kind == MethodKind::unary && !_fault.status) {
                std::string host, port;
                {
                    std::lock_guard simLock(_sim->mutex);
                    host = _sim->advertisedHost();
                    port = _sim->advertisedPort();
                }
                _early = _unaryReplyLocked(host, port);
            }
            // The alarm may go off while the call is ending. Locking the weak pointer keeps the
            // shared block alive, and its mutex is held during _answer(), so OnDone() cannot
            // delete the call in the middle.
            std::weak_ptr<Shared> weak = _shared;
            _alarm.Set(std::chrono::system_clock::now() + _fault.delay, [weak](bool fired) {
                if (!fired) return;
                if (auto s = weak.lock()) {
                    std::lock_guard lock(s->mutex);
                    if (s->call) s->call->_answer();
                }
            });
            return;
        }
        _answerLocked();
    }

    void OnWriteDone(bool ok) override {
        std::lock_guard lock(_mutex);
        _writing = false;
        // The buffer just written may go only now, as StartWrite() was given a pointer to it.
        if (!_out.empty()) _out.pop_front();
        if (!ok || _cancelled) {
            _out.clear();
            _finishLocked(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
            return;
        }
        // The final status follows when the queue has run dry, so no item is lost at a regular
        // end.
        if (!_out.empty())
            _writeNext();
        else if (_finishing)
            _finishLocked(_finalStatus);
    }

    void OnCancel() override {
        std::lock_guard lock(_mutex);
        _cancelled = true;
        // A write in progress still owns the front buffer; OnWriteDone finishes then.
        if (_writing) return;
        _out.clear();
        _finishLocked(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
    }

    void OnDone() override {
        {
            // First out of the registry, so that no push can find the call; then out of the shared
            // block, which waits for an alarm callback in progress. Only after both may the object
            // go.
            std::lock_guard lock(_sim->mutex);
            if (_method) _sim->streams[std::string(_method->name)].erase(this);
        }
        {
            std::lock_guard lock(_shared->mutex);
            _shared->call = nullptr;
        }
        _alarm.Cancel();
        delete this;
    }

  private:
    struct Shared {
        std::mutex mutex;
        SimCall* call = nullptr;
    };

    void _answer() {
        std::lock_guard lock(_mutex);
        _answerLocked();
    }

    void _answerLocked() {
        if (_finished || _finishing || _cancelled) return;
        if (_fault.status) return _finishLocked(grpc::Status(*_fault.status, _fault.statusMessage));
        const std::string name(_method->name);
        const std::string host = [&] {
            std::lock_guard lock(_sim->mutex);
            return _sim->advertisedHost();
        }();
        const std::string port = [&] {
            std::lock_guard lock(_sim->mutex);
            return _sim->advertisedPort();
        }();
        if (_method->kind == MethodKind::unary) {
            std::string bytes = _early ? std::move(*_early) : _unaryReplyLocked(host, port);
            _out.push_back(toBuffer(bytes));
            _finalStatus = grpc::Status::OK;
            _finishing = true;
            _writeNext();
            return;
        }
        StreamPlan plan;
        {
            std::lock_guard lock(_sim->mutex);
            // Handlers run with the simulator's mutex held, hence pushLocked() for what they send
            // to open streams.
            HandlerContext ctx{
                _sim->scenario, _sim->nowUtc(),
                [this](const std::string& m, const Message& item) { _sim->pushLocked(m, item); }};
            auto it = streamHandlers().find(name);
            if (it != streamHandlers().end()) it->second(ctx, *_request, plan);
            // This call's own mutex is held until the opening items are queued, so an item pushed
            // right after the registration waits and comes behind them. From here on the call must
            // not take the simulator's mutex under its own: pushLocked() takes them the other way
            // round.
            if (!plan.finish) _sim->streams[name].insert(this);
        }
        for (auto& item : plan.items) {
            substitute(*item, host, port);
            if (_fault.resultCode) setResultCode(*item, *_fault.resultCode);
            _out.push_back(toBuffer(encodeReply(*item, _fault.nonsense)));
        }
        if (plan.finish) {
            _finalStatus = grpc::Status::OK;
            _finishing = true;
            // Without an item there is no write whose end could finish the call.
            if (_out.empty()) return _finishLocked(grpc::Status::OK);
        }
        _writeNext();
    }

    // Runs the method's handler on the scenario and encodes its reply.
    std::string _unaryReplyLocked(const std::string& host, const std::string& port) {
        std::unique_ptr<Message> reply = newMessage(_method->responseType);
        {
            std::lock_guard lock(_sim->mutex);
            HandlerContext ctx{
                _sim->scenario, _sim->nowUtc(),
                [this](const std::string& m, const Message& item) { _sim->pushLocked(m, item); }};
            // A method without a handler is answered with an empty reply and an OK status, unless
            // a fault changes it.
            auto it = unaryHandlers().find(std::string(_method->name));
            if (it != unaryHandlers().end()) it->second(ctx, *_request, *reply);
        }
        substitute(*reply, host, port);
        if (_fault.resultCode) setResultCode(*reply, *_fault.resultCode);
        return encodeReply(*reply, _fault.nonsense);
    }

    void _writeNext() {
        // gRPC allows one write at a time. The next one starts in OnWriteDone().
        if (_writing || _out.empty() || _finished) return;
        _writing = true;
        // The pointer stays valid while items are added, because push_back() on a deque does not
        // move its elements.
        StartWrite(&_out.front());
    }

    void _finishLocked(const grpc::Status& status) {
        // Finish() may be called once; a cancel, a failed write and endStreams() can each get here
        // for the same call.
        if (_finished) return;
        if (_writing) {
            // Finish once the write in progress is done.
            _finalStatus = status;
            _finishing = true;
            return;
        }
        _finished = true;
        Finish(_cancelled ? grpc::Status(grpc::StatusCode::CANCELLED, "cancelled") : status);
    }

    TunerSim::Impl* _sim;
    PortRole _role;
    int _port;
    grpc::GenericCallbackServerContext* _ctx;
    std::shared_ptr<Shared> _shared;
    grpc::ByteBuffer _in;
    const MethodInfo* _method = nullptr;
    std::unique_ptr<Message> _request;
    // Taken once on arrival and not changed after, so pushLocked() reads it without the call's
    // mutex, and a stream keeps its fault for as long as it is open.
    SimFault _fault;
    std::optional<std::string> _early;  // a reply computed at arrival, sent after the delay
    bool _wrongPort = false;
    bool _rebooting = false;

    // Guards the queue and the flags below, which gRPC callbacks, the alarm and pushes from other
    // calls' threads reach.
    std::mutex _mutex;
    std::deque<grpc::ByteBuffer> _out;
    bool _writing = false;
    bool _finishing = false;
    bool _finished = false;
    bool _cancelled = false;
    grpc::Status _finalStatus;
    grpc::Alarm _alarm;
};

// Hands each call on one port to a new SimCall, which deletes itself. setPort() comes after the
// start, because a port chosen by the system is not known sooner.
class PortService final : public grpc::CallbackGenericService {
  public:
    PortService(TunerSim::Impl* sim, PortRole role) : _sim(sim), _role(role) {}
    void setPort(int port) { _port = port; }
    grpc::ServerGenericBidiReactor* CreateReactor(
        grpc::GenericCallbackServerContext* ctx) override {
        return new SimCall(_sim, _role, _port, ctx);
    }

  private:
    TunerSim::Impl* _sim;
    PortRole _role;
    int _port = 0;
};

}  // namespace

struct TunerSim::Impl::PortServer {
    // Declared before the server so that it is destroyed after it: the server calls into the
    // service.
    std::unique_ptr<PortService> service;
    std::unique_ptr<grpc::Server> server;
};

void TunerSim::Impl::pushLocked(const std::string& method, const Message& item) {
    auto it = streams.find(method);
    if (it == streams.end()) return;
    const std::string host = advertisedHost(), port = advertisedPort();
    for (SimCall* call : it->second) {
        // Each stream gets a copy of its own, since the addresses, the result code and the
        // nonsense of its fault are written into the message.
        std::unique_ptr<Message> copy(item.New());
        copy->CopyFrom(item);
        substitute(*copy, host, port);
        if (call->resultCode()) setResultCode(*copy, *call->resultCode());
        call->push(encodeReply(*copy, call->nonsense()));
    }
}

bool TunerSim::Impl::startServers(QString* error) {
    const bool v6 = address.contains(QLatin1Char(':'));
    const std::string host = v6 ? "[" + address.toStdString() + "]" : address.toStdString();
    for (PortRole role : kRoles) {
        auto ps = std::make_unique<PortServer>();
        ps->service = std::make_unique<PortService>(this, role);
        grpc::ServerBuilder builder;
        int selected = 0;
        const int want = requested.port(role);
        builder.AddListeningPort(host + ":" + std::to_string(want),
                                 grpc::InsecureServerCredentials(), &selected);
        builder.RegisterCallbackGenericService(ps->service.get());
        // Let clients ping as often as they like: keep-alive on stream channels is wanted.
        builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 1000);
        builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
        builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
        builder.SetMaxSendMessageSize(64 * 1024 * 1024);
        // Beside the port held for this tuner (holdPort), which binds with SO_REUSEPORT too.
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 1);
        ps->server = builder.BuildAndStart();
        // gRPC leaves `selected` at 0 when the port could not be bound. hold() is part of the
        // start: a port that is not held could go to another program at the next stop.
        if (!ps->server || selected == 0 || !hold(address, selected)) {
            if (error) *error = QStringLiteral("cannot listen on %1:%2").arg(address).arg(want);
            // This server is not in `servers` yet, so stopServers() would miss it.
            if (ps->server) ps->server->Shutdown();
            stopServers();
            return false;
        }
        ps->service->setPort(selected);
        bound.setPort(role, selected);
        servers.push_back(std::move(ps));
    }
    running = true;
    return true;
}

void TunerSim::Impl::stopServers() {
    // A deadline of now cancels hanging calls and open streams instead of waiting for them. Their
    // OnDone() takes the simulator's mutex, so the caller must not hold it during Wait().
    for (auto& ps : servers) ps->server->Shutdown(std::chrono::system_clock::now());
    for (auto& ps : servers) ps->server->Wait();
    servers.clear();
    running = false;
}

// --- TunerSim ------------------------------------------------------------------------------

TunerSim::TunerSim() : TunerSim(defaultScenario(QDateTime::currentSecsSinceEpoch())) {}

TunerSim::TunerSim(SimScenario scenario) : _impl(std::make_unique<Impl>()) {
    _impl->scenario = std::move(scenario);
}

// The servers have to be down before Impl goes, as running calls point to it. Closing the held
// ports is left to Impl.
TunerSim::~TunerSim() { stop(); }

bool TunerSim::startWithPortsFreeOn(const QString& address, const QStringList& others,
                                    QString* error) {
    // The system chooses the ports on `address`; they are then held on the others. One
    // taken on another address there already (rare: anything may have it) means new ports.
    for (int attempt = 0; attempt < 20; ++attempt) {
        stop();
        _impl->releaseHeld();
        if (!start(address, SimPorts::ephemeral(), error)) return false;
        bool all = true;
        for (const QString& other : others) {
            // After the first failure the rest are not tried, as the whole set is given up anyway.
            // With two other addresses, up to ten ports are held beside the five of start().
            for (PortRole role : kRoles) all = all && _impl->hold(other, _impl->bound.port(role));
        }
        if (all) return true;
    }
    stop();
    if (error)
        *error = QStringLiteral("no ports of %1 could be held on %2 too")
                     .arg(address, others.join(QStringLiteral(", ")));
    return false;
}

bool TunerSim::start(const QString& address, const SimPorts& ports, QString* error) {
    stop();
    _impl->address = address;
    _impl->requested = ports;
    return _impl->startServers(error);
}

// Leaves the held ports bound, so connections are refused until the next start and no one else can
// take the numbers. Does nothing when stopped.
void TunerSim::stop() {
    if (_impl->running) _impl->stopServers();
}

bool TunerSim::isRunning() const { return _impl->running; }
QString TunerSim::address() const { return _impl->address; }
SimPorts TunerSim::ports() const { return _impl->bound; }

QString TunerSim::tunerAddress(int webPort) const {
    const QString host = _impl->address.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + _impl->address + QLatin1Char(']')
                             : _impl->address;
    return QStringLiteral("http://%1:%2").arg(host).arg(webPort);
}

bool TunerSim::dropConnections(QString* error) {
    if (!_impl->running) return false;
    _impl->stopServers();
    // The ports in use become the requested ones; a request for 0 would otherwise bring the tuner
    // back on other ports.
    _impl->requested = _impl->bound;
    return _impl->startServers(error);
}

// Keeps the port numbers and changes the address. If one of them is taken there, the tuner stays
// stopped with the new address set; startWithPortsFreeOn() avoids that for the addresses it was
// given by holding them beforehand.
bool TunerSim::moveTo(const QString& address, QString* error) {
    if (!_impl->running) return false;
    _impl->stopServers();
    _impl->address = address;
    _impl->requested = _impl->bound;
    return _impl->startServers(error);
}

// Replaces a fault already set for the method, with its remaining count. Calls that have taken
// theirs are not affected.
void TunerSim::setFault(const QString& method, const SimFault& fault) {
    std::lock_guard lock(_impl->mutex);
    _impl->faults[method] = fault;
}

void TunerSim::clearFault(const QString& method) {
    std::lock_guard lock(_impl->mutex);
    _impl->faults.erase(method);
}

void TunerSim::clearFaults() {
    std::lock_guard lock(_impl->mutex);
    _impl->faults.clear();
}

std::map<QString, SimFault> TunerSim::faults() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->faults;
}

QList<SimCallRecord> TunerSim::calls() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->calls;
}

// Calls of unknown methods are recorded under an empty name, so an empty `method` finds those.
QList<SimCallRecord> TunerSim::callsTo(const QString& method) const {
    std::lock_guard lock(_impl->mutex);
    QList<SimCallRecord> out;
    for (const auto& c : _impl->calls)
        if (c.method == method) out << c;
    return out;
}

void TunerSim::clearCalls() {
    std::lock_guard lock(_impl->mutex);
    _impl->calls.clear();
}

// Returns the number of streams registered when the item was sent, 0 when there are none. Unlike
// in endStreams(), an empty name does not mean all methods.
int TunerSim::pushToStreams(const QString& method, const Message& item) {
    std::lock_guard lock(_impl->mutex);
    const std::string name = method.toStdString();
    auto it = _impl->streams.find(name);
    const int n = it == _impl->streams.end() ? 0 : static_cast<int>(it->second.size());
    _impl->pushLocked(name, item);
    return n;
}

int TunerSim::endStreams(const QString& method, const grpc::Status& status) {
    std::lock_guard lock(_impl->mutex);
    int n = 0;
    for (auto& [name, set] : _impl->streams) {
        if (!method.isEmpty() && name != method.toStdString()) continue;
        // OnDone() needs the mutex held here to take a call out of the set, so the set does not
        // change during the loop.
        for (SimCall* call : set) {
            call->endStream(status);
            ++n;
        }
    }
    return n;
}

int TunerSim::openStreams(const QString& method) const {
    std::lock_guard lock(_impl->mutex);
    int n = 0;
    for (const auto& [name, set] : _impl->streams)
        if (method.isEmpty() || name == method.toStdString()) n += static_cast<int>(set.size());
    return n;
}

void TunerSim::setClockOffset(qint64 seconds) { _impl->clockOffset = seconds; }
qint64 TunerSim::clockOffset() const { return _impl->clockOffset.load(); }
void TunerSim::advanceClock(qint64 seconds) { _impl->clockOffset += seconds; }
qint64 TunerSim::nowUtc() const { return _impl->nowUtc(); }

SimScenario TunerSim::scenario() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->scenario;
}

void TunerSim::setScenario(SimScenario scenario) {
    std::lock_guard lock(_impl->mutex);
    _impl->scenario = std::move(scenario);
}

// `change` runs under a mutex that is not recursive, so it must not call methods here that take
// it, such as scenario() or setFault(). Open streams are not told of the change.
void TunerSim::mutateScenario(const std::function<void(SimScenario&)>& change) {
    std::lock_guard lock(_impl->mutex);
    change(_impl->scenario);
}

bool TunerSim::changeRecording(std::uint32_t contentId,
                               const std::function<void(dovur::v1::VideoItemProp&)>& change) {
    std::lock_guard lock(_impl->mutex);
    for (auto& r : *_impl->scenario.mutable_recordings()) {
        if (r.contentid() != contentId) continue;
        change(r);
        dovur::v1::CdsNotifyContainerUpdate item;
        item.set_containertype(dovur::v1::CDS_CONTAINER_TYPE_REC);
        item.add_updatedidlist(contentId);
        // Sent under the same lock as the change, so a client that asks again on this notice sees
        // the new recording.
        _impl->pushLocked("FuncCdsNotifyContainerUpdate", item);
        return true;
    }
    return false;
}

// Stores the message in the scenario and pushes nothing to open streams.
void TunerSim::setAutoMessage(const dovur::v1::AutoMessageProperty& message) {
    std::lock_guard lock(_impl->mutex);
    *_impl->scenario.mutable_automessage() = message;
}

}  // namespace korvane::sim
