/*
 * Wraps the tuner's gRPC calls so that a failed call normally still gives its caller a reply. A
 * typical wrapper fills a request, takes a client from the pool and hands the call's future to
 * guarded, which on failure does what the Guard says and resolves with a default reply. Callers
 * must therefore test the result code, since most failures do not arrive as errors. The state
 * reader supplies the ports, the connection state and the toast sink, and a null reader is
 * replaced by a shared default. The firmware update and the ping stream skip guarded and pass
 * their errors on.
 */
#include "tuner/grpc_request.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <QElapsedTimer>
#include <QLocale>

namespace korvane {

using namespace dovur::v1;

namespace {

// The field a receiver-message or EMM-mail update writes: the message's read mark.
constexpr std::uint32_t kMessageUpdateRead = 2;

// The fallback is static, so the reference stays valid when ref is null. Otherwise it lives only
// as long as the reader behind ref, so use it before ref is released and do not capture it in a
// continuation.
const StateReader& readerOf(const StateReaderPtr& ref) {
    static const BasicStateReader fallback;
    return ref ? *ref : fallback;
}

bool isDeadline(const std::exception_ptr& e) {
    // An error that carries no gRPC status compares unequal and so counts as an ordinary failure,
    // not as a deadline.
    return grpcStatusOf(e) == grpc::StatusCode::DEADLINE_EXCEEDED;
}

// The default reply of a failed call.
template <class R>
R failureReply() {
    // R must be a reply message with a result code. Its other fields keep their protobuf defaults,
    // so empty text or 0 in such a reply says nothing about the tuner.
    R r;
    r.set_resultcode(kFailureResultCode);
    return r;
}
// The default reply of a call that tells an expired deadline apart.
template <class R>
R failureReplyFor(const std::exception_ptr& e) {
    R r;
    // The difference matters for calls that change something: after an expired deadline the tuner
    // may still have carried out the request, because only the wait for the reply has ended.
    r.set_resultcode(isDeadline(e) ? kDeadlineResultCode : kFailureResultCode);
    return r;
}

// The first three all end in the fallback reply and differ only in what is shown or logged. With
// rethrow the fallback is not called and the caller's future fails.
enum class OnFailure { silent, toast, log, rethrow };

// Holds copies, because a failure arrives after the wrapper has returned. The address, reader,
// context and name are used only for a toast; the other modes leave them unread, which is why such
// wrappers can pass an empty name.
struct Guard {
    QString address;
    StateReaderPtr ref;
    UiContext context;
    QString funcName;
    OnFailure how = OnFailure::silent;
};

// Turns a failed call into `fallback(error)` after doing what `how` says. The wrapper is the
// call's one reader, so a reply moves on to the caller without a copy.
template <class R, class Fallback>
Future<R> guarded(Future<R> call, Guard g, Fallback fallback) {
    Promise<R> next;
    call.subscribe([next, g = std::move(g), fallback = std::move(fallback)](const Future<R>& done) {
        if (!done.hasError()) {
            // This empties the value held by the source future, so a second subscriber to `call`
            // would read a moved-from reply. Hand over only a future that nobody else reads.
            next.resolve(std::move(const_cast<R&>(done.value())));
            return;
        }
        const std::exception_ptr e = done.error();
        // Showing the toast or building the fallback may throw. Without the catch below, `next`
        // would then stay unsettled and the caller would wait forever.
        try {
            switch (g.how) {
                case OnFailure::silent:
                    break;
                case OnFailure::toast:
                    // A null context drops the log line as well as the toast, since showException
                    // writes both. A wrapper that passes UiContext() with toast mode therefore
                    // fails without a trace except for its result code.
                    if (!g.context.isNull())
                        showException(g.context, g.ref, e, g.address, g.funcName);
                    break;
                case OnFailure::log:
                    Logger::e(errorText(e));
                    break;
                case OnFailure::rethrow:
                    // Returns before the fallback is built, because `next` is already settled
                    // here.
                    next.reject(e);
                    return;
            }
            next.resolve(fallback(e));
        } catch (...) {
            next.reject(std::current_exception());
        }
    });
    return next.future();
}

// For replies whose callers treat all failures alike: an expired deadline gets kFailureResultCode
// too.
template <class R>
auto plainFailure() {
    return [](const std::exception_ptr&) { return failureReply<R>(); };
}
// Passes the error on, so an expired deadline comes back as kDeadlineResultCode and anything else
// as kFailureResultCode.
template <class R>
auto deadlineAwareFailure() {
    return [](const std::exception_ptr& e) { return failureReplyFor<R>(e); };
}

// The default applies to most wrappers; the test call, the reset and the drive format pass a limit
// of their own.
CallOptions deadline(std::chrono::milliseconds t = kDefaultCallDeadline) {
    return CallOptions::withTimeout(t);
}

// Gives the tuner's text for a wave; note that TR becomes "tb". The switch has no default label,
// so compilers can warn when an enumerator is added, and the last return catches a value cast from
// outside the enum, which is sent as "tb".
std::string waveText(WaveSource w) {
    switch (w) {
        case WaveSource::TR:
            return "tb";
        case WaveSource::BS:
            return "bs";
        case WaveSource::CS:
            return "cs";
    }
    return "tb";
}

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

// The defaults of GrpcPorts serve as fallbacks. The cast to quint16 keeps only 16 bits, so a
// default must stay within 0 to 65,535; 65,536 would turn into 0.
GrpcPorts grpcPortsFromConfig() {
    const AppConfig& c = AppConfig::instance();
    GrpcPorts p;
    p.general = c.port(QStringLiteral("grpc/port"), static_cast<quint16>(p.general));
    p.epg = c.port(QStringLiteral("grpc/port_epg"), static_cast<quint16>(p.epg));
    p.thumbnail = c.port(QStringLiteral("grpc/port_thumbnail"), static_cast<quint16>(p.thumbnail));
    p.content = c.port(QStringLiteral("grpc/port_content"), static_cast<quint16>(p.content));
    p.channel = c.port(QStringLiteral("grpc/port_channel"), static_cast<quint16>(p.channel));
    return p;
}

// Read at each reset, so a changed setting applies to the next one. The fallback of 120,000 ms is
// two minutes.
std::chrono::milliseconds resetAllDeadline() {
    return std::chrono::milliseconds(
        AppConfig::instance().integer(QStringLiteral("grpc/reset_all_timeout_ms"), 120'000));
}

// --- clients -------------------------------------------------------------------------------

QString tunerHost(const QString& address) { return GrpcClientManagerPool::hostOfAddress(address); }

int tunerAddressPort(const QString& address) {
    // -1 lies outside the valid port range, so a caller can tell an address without a port from
    // one with any real port.
    return GrpcClientManagerPool::portOfAddress(address, -1);
}

// The pool remembers the address's manager, so that a call does not parse the address
// again: the port is read from the state reader every time, so a tuner switch (another
// address or other ports) finds its own channel.
DOVURClient getClient(const QString& address, const StateReaderPtr& ref, const QString& purpose) {
    // A port written in the address has no effect: for "tuner:8080" with a general port of 50051
    // the channel goes to port 50051. Use getClientWithPort for any other port.
    return DOVURClient(GrpcClientManagerPool::instance().managerForAddress(
        address, readerOf(ref).grpcPorts().general, purpose));
}

DOVURClient getClientWithPort(const QString& address, std::optional<int> port,
                              const QString& purpose) {
    // The given port wins, then the one in the address, then 80. For "tuner:8080" and no given
    // port the result is 8080; for plain "tuner" it is 80.
    const int p = port.value_or(GrpcClientManagerPool::portOfAddress(address, 80));
    return DOVURClient(GrpcClientManagerPool::instance().managerForAddress(address, p, purpose));
}

Future<void> terminateWithPort(const QString& address, int port) {
    // Closes only the channel made with exactly this host, port and purpose. Clients of the same
    // tuner under another purpose keep theirs, and if no such channel exists the future is ready
    // at once.
    return GrpcClientManagerPool::instance().shutdown(tunerHost(address), port,
                                                      QStringLiteral("contents"));
}

// --- failure toast -------------------------------------------------------------------------

QString failureToastText(const std::exception_ptr& error) {
    // The user sees one of four texts: unstable connection, slow communication, internal error
    // with the status number (UNIMPLEMENTED shows code:12), or, for an error without a gRPC
    // status, unknown error with the error's own text.
    if (auto code = grpcStatusOf(error)) {
        switch (*code) {
            case grpc::StatusCode::UNAVAILABLE:
                return QStringLiteral("接続が不安定になっています");
            case grpc::StatusCode::DEADLINE_EXCEEDED:
                return QStringLiteral("通信に時間がかかっています");
            default:
                return QStringLiteral("内部エラーが発生しています (code:%1)")
                    .arg(static_cast<int>(*code));
        }
    }
    return QStringLiteral("不明なエラーが発生しています (%1)").arg(errorText(error));
}

void showException(const UiContext& context, const StateReaderPtr& ref,
                   const std::exception_ptr& error, const QString& address,
                   const QString& funcName) {
    const StateReader& r = readerOf(ref);
    RequestToastSink* sink = r.toastSink();
    // If any of these fails, the function returns without a log line too: an inactive app, a
    // context that is gone, no sink, or a sink with no messenger.
    if (!r.isAppActive() || context.isNull() || !sink || !sink->hasMessenger()) return;
    const QString text = failureToastText(error);
    bool known = false;
    for (const ConnectedTuner& t : r.connectedDevices()) {
        // Looks for the device's "ip:port" inside the address, since the address may have a scheme
        // in front. An address written without a port matches no device.
        if (address.contains(t.ipAddress + QLatin1Char(':') + QString::number(t.port))) {
            known = true;
            break;
        }
    }
    // A tuner that is not among the connected devices gets a log line only, so the user is not
    // told about a device the app no longer lists.
    if (!known) {
        Logger::e(QStringLiteral("[GRPC] showException> %1 is not found. %2").arg(address, text));
        return;
    }
    if (context.isNull()) return;
    sink->showTopOverlayToast(context.data(), text);
    // The log gets the call's name and the full error text; the toast above shows only the short
    // message.
    Logger::e(QStringLiteral("[GRPC] %1 call fail %2").arg(funcName, errorText(error)));
}

// --- health check --------------------------------------------------------------------------

void PerformanceCounter::commit(qint64 ms) {
    // Only running figures are kept, not the samples, so the counter's size does not grow with the
    // number of checks.
    worst = std::max(worst, ms);
    sum += ms;
    ++count;
    last = ms;
}

QString PerformanceCounter::text() const {
    // With sum 93 and count 3 the average is 31, printed as "31.0". The test on count avoids a
    // division by zero before the first commit and gives "0.0".
    const double avg = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
    QString a = QString::number(avg, 'g', QLocale::FloatingPointShortest);
    // Adds ".0" to a whole number only. Text with a point or an exponent stays as it is, and the
    // test for "n" leaves "nan" and "inf" alone.
    if (!a.contains(QLatin1Char('.')) && !a.contains(QLatin1Char('e')) &&
        !a.contains(QLatin1Char('n')))
        a += QStringLiteral(".0");
    return QStringLiteral("last:%1(ms), avg:%2(ms), worst:%3(ms)").arg(last).arg(a).arg(worst);
}

PerformanceCounter& healthCheckPerformance() {
    // One counter for the whole process: checks of different tuners go into the same average and
    // worst value.
    static PerformanceCounter counter;
    return counter;
}

Future<bool> callHealthCheck(const DOVURClient& client, std::chrono::milliseconds wait) {
    XKrcX_TestRequest req;
    req.set_testtype("health_check");
    // Any reply counts as healthy, because its result code is not looked at. Errors of every kind,
    // an expired deadline included, become false, so callers need no error handler.
    return client.funcXKrcX_Test(req, CallOptions::withTimeout(wait))
        .then([](const XKrcX_Test&) { return true; })
        .onError([](std::exception_ptr) { return false; });
}

Future<bool> TunerHealthCheck(const QString& address, const StateReaderPtr& ref) {
    const StateReader& r = readerOf(ref);
    // The general port is passed explicitly, so a port written in the address is ignored, as in
    // getClient.
    const DOVURClient client = getClientWithPort(address, r.grpcPorts().general);
    const auto wait = r.isOutsideConnect() ? kHealthCheckWaitOutside : kHealthCheckWait;
    // Shared, because the continuation below runs after this function has returned. It captures
    // the clock alone, so the reader is needed only until the call has started.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return callHealthCheck(client, wait).then([clock](bool ok) {
        // A failed check is not committed, so the average covers answered checks only. Nothing is
        // tried again here: the caller gets false and decides.
        if (!ok) {
            Logger::trace(QStringLiteral("health check retry (0)"), QStringLiteral("connection"));
            return false;
        }
        // Whole milliseconds, rounded down: 1,999,999 ns counts as 1 ms. The time includes any
        // wait for the event loop before this continuation runs.
        healthCheckPerformance().commit(clock->nsecsElapsed() / 1000 / 1000);
        Logger::trace(
            QStringLiteral("health check performance: ") + healthCheckPerformance().text(),
            QStringLiteral("connection"));
        return true;
    });
}

ResponseStream<PingDeviceResponse> createPingDeviceDispatcher(const QString& address,
                                                              const StateReaderPtr& ref) {
    // The purpose must stay one that isStreamPurpose knows, or the stream's channel gets no
    // keep-alive pings. The stream does not pass through guarded, so its consumer has to handle
    // the errors.
    return getClient(address, ref, QStringLiteral("firstSetting"))
        .funcPingDevice(PingDeviceRequest());
}

// --- the wrappers --------------------------------------------------------------------------

Future<CdsUpdateObjectVideoItem> callCdsUpdateObjectVideoItem(const QString& address,
                                                              const StateReaderPtr& ref,
                                                              const UiContext& context,
                                                              std::uint32_t flag,
                                                              const VideoItemProp& item) {
    CdsUpdateObjectVideoItemRequest req;
    // The flag tells which field of the item is to be written. The three wrappers below each set
    // the content id and the one field that belongs to their flag.
    req.set_videoitemflag(flag);
    *req.mutable_property() = item;
    return guarded(
        getClient(address, ref).funcCdsUpdateObjectVideoItem(req, deadline()),
        {address, ref, context, QStringLiteral("funcCdsUpdateObjectVideoItem"), OnFailure::toast},
        plainFailure<CdsUpdateObjectVideoItem>());
}

Future<CdsUpdateObjectVideoItem> callUpdateVideoItemProtection(const QString& address,
                                                               const StateReaderPtr& ref,
                                                               const UiContext& context,
                                                               std::uint32_t contentId,
                                                               bool protect) {
    // Only the id and the protection mark are set; the other fields go out at their defaults. The
    // flag must therefore name the protection alone.
    VideoItemProp item;
    item.set_contentid(contentId);
    item.set_krprotection(protect);
    return callCdsUpdateObjectVideoItem(address, ref, context, kVideoItemUpdateProtection, item);
}

Future<CdsUpdateObjectVideoItem> callUpdateVideoItemResumeOffset(const QString& address,
                                                                 const StateReaderPtr& ref,
                                                                 std::uint32_t contentId,
                                                                 std::uint32_t offset) {
    VideoItemProp item;
    item.set_contentid(contentId);
    item.set_krresumeoffset(offset);
    // The empty context keeps a failed save of the playback position quiet: no toast and no log
    // line. Only the result code of the reply tells.
    return callCdsUpdateObjectVideoItem(address, ref, UiContext(), kVideoItemUpdateResumeOffset,
                                        item);
}

Future<CdsUpdateObjectVideoItem> callUpdateVideoItemViewingState(const QString& address,
                                                                 const StateReaderPtr& ref,
                                                                 std::uint32_t contentId,
                                                                 VideoItemKRViewingState state) {
    VideoItemProp item;
    item.set_contentid(contentId);
    item.set_krviewingstate(state);
    // Fails as quietly as the resume offset above, for the same reason.
    return callCdsUpdateObjectVideoItem(address, ref, UiContext(), kVideoItemUpdateViewingState,
                                        item);
}

Future<CdsDestroyObjectVideoItem> callCdsDestroyObjectVideoItem(const QString& address,
                                                                const StateReaderPtr& ref,
                                                                const UiContext& context,
                                                                std::uint32_t contentId) {
    CdsDestroyObjectVideoItemRequest req;
    req.set_contentid(contentId);
    // kDeadlineResultCode here leaves it open whether the recording is gone, so reload the list
    // before relying on either outcome.
    return guarded(
        getClient(address, ref).funcCdsDestroyObjectVideoItem(req, deadline()),
        {address, ref, context, QStringLiteral("funcCdsDestroyObjectVideoItem"), OnFailure::toast},
        deadlineAwareFailure<CdsDestroyObjectVideoItem>());
}

Future<CdsGetTunerInfoProperty> callCdsGetTunerInfoProperty(const QString& address,
                                                            const StateReaderPtr& ref,
                                                            const UiContext& context) {
    // The braces make a request with no field set; the property reads below do the same.
    return guarded(
        getClient(address, ref).funcCdsGetTunerInfoProperty({}, deadline()),
        {address, ref, context, QStringLiteral("callCdsGetTunerInfoProperty"), OnFailure::toast},
        deadlineAwareFailure<CdsGetTunerInfoProperty>());
}

Future<CdsGetCardInfoProperty> callCdsGetCardInfoProperty(const QString& address,
                                                          const StateReaderPtr& ref,
                                                          const UiContext& context) {
    return guarded(
        getClient(address, ref).funcCdsGetCardInfoProperty({}, deadline()),
        {address, ref, context, QStringLiteral("funcCdsGetCardInfoProperty"), OnFailure::toast},
        [](const std::exception_ptr&) {
            // The failure reply carries a filled card record, so a card in the reply does not
            // prove that the tuner answered. Test the result code before using any of these
            // values. An expired deadline is not told apart here.
            CdsGetCardInfoProperty r = failureReply<CdsGetCardInfoProperty>();
            CardInfoProp* card = r.mutable_property();
            card->set_krenable(true);
            card->set_krcasystemid(1);
            card->set_krcardid("0000 1111 2222 3333 4444");
            card->set_krcardidmakertype(10);
            card->set_krcardidversion(1);
            card->set_kroriginalrmpmakerid("dummy-maker");
            CardGroupInfoProp* group = card->add_groupproperty();
            group->set_groupid(std::string("\x01\x02\x03\x04", 4));
            group->set_makertype(10);
            group->set_version(1);
            return r;
        });
}

Future<CdsGetEmmMailProperty> callCdsGetEmmMailProperty(const QString& address,
                                                        const StateReaderPtr& ref,
                                                        const UiContext& context) {
    // On failure only the result code is set, so an empty reply means "no mail" only when the code
    // reports success.
    return guarded(
        getClient(address, ref).funcCdsGetEmmMailProperty({}, deadline()),
        {address, ref, context, QStringLiteral("funcCdsGetEmmMailProperty"), OnFailure::toast},
        deadlineAwareFailure<CdsGetEmmMailProperty>());
}

Future<CdsGetReceiverMessageProperty> callCdsGetReceiverMessageProperty(const QString& address,
                                                                        const StateReaderPtr& ref,
                                                                        const UiContext& context) {
    return guarded(getClient(address, ref).funcCdsGetReceiverMessageProperty({}, deadline()),
                   {address, ref, context, QStringLiteral("funcCdsGetReceiverMessageProperty"),
                    OnFailure::toast},
                   deadlineAwareFailure<CdsGetReceiverMessageProperty>());
}

Future<CdsGetNetworkInfoProperty> callCdsGetNetworkInfoProperty(const QString& address,
                                                                const StateReaderPtr& ref,
                                                                const UiContext& context) {
    return guarded(
        getClient(address, ref).funcCdsGetNetworkInfoProperty({}, deadline()),
        {address, ref, context, QStringLiteral("funcCdsGetNetworkInfoProperty"), OnFailure::toast},
        deadlineAwareFailure<CdsGetNetworkInfoProperty>());
}

Future<CdsGetProgressInfoProperty> callCdsGetProgressInfoProperty(const QString& address,
                                                                  const StateReaderPtr& ref,
                                                                  const UiContext& context) {
    return guarded(
        getClient(address, ref).funcCdsGetProgressInfoProperty({}, deadline()),
        {address, ref, context, QStringLiteral("callCdsGetProgressInfoProperty"), OnFailure::toast},
        [](const std::exception_ptr& e) {
            // Only UNIMPLEMENTED leads to the list below. Other failures, also those without a
            // gRPC status, give a reply without progress entries.
            if (grpcStatusOf(e) != grpc::StatusCode::UNIMPLEMENTED)
                return failureReplyFor<CdsGetProgressInfoProperty>(e);
            // A firmware without the method: the channel-scan page reads this list.
            CdsGetProgressInfoProperty r = failureReply<CdsGetProgressInfoProperty>();
            // The figures are constants, so asking again shows the same three rows: EPG 50 of 100
            // canceled, tuner 20 of 30 in progress, board 2 of 2 completed. The result code still
            // says failure.
            auto add = [&r](CdsPropertyProgressType type, int current, int total,
                            CdsPropertyProgressState state) {
                ProgressInfoProp* p = r.add_props();
                p->set_progress(type);
                p->set_krprogresscurrent(current);
                p->set_krprogresstotal(total);
                p->set_krprogressstate(state);
            };
            add(CDS_PROPERTY_PROGRESS_TYPE_EPG, 50, 100, CDS_PROPERTY_PROGRESS_STATE_CANCELED);
            add(CDS_PROPERTY_PROGRESS_TYPE_TUNER, 20, 30, CDS_PROPERTY_PROGRESS_STATE_IN_PROGRESS);
            add(CDS_PROPERTY_PROGRESS_TYPE_BOARD, 2, 2, CDS_PROPERTY_PROGRESS_STATE_COMPLETED);
            return r;
        });
}

Future<CdsGetAutomessageProperty> callCdsGetAutomessageProperty(const QString& address, int port) {
    // The reader may be null because the log mode does not use it, and the port comes from the
    // caller instead of the reader's settings.
    return guarded(getClientWithPort(address, port).funcCdsGetAutomessageProperty({}, deadline()),
                   {address, nullptr, UiContext(), {}, OnFailure::log},
                   deadlineAwareFailure<CdsGetAutomessageProperty>());
}

Future<CdsUpdateObjectReceiverMessage> callCdsUpdateObjectReceiverMessageKrRead(
    const QString& address, const StateReaderPtr& ref, const UiContext& context,
    const ReceiverMessageProperty& message) {
    // The message is sent as it stands: this function does not set the read mark, so `message`
    // must already hold the value to be written.
    CdsUpdateObjectReceiverMessageRequest req;
    req.set_receivermessageflag(kMessageUpdateRead);
    *req.mutable_property() = message;
    return guarded(getClient(address, ref).funcCdsUpdateObjectReceiverMessage(req, deadline()),
                   {address, ref, context, QStringLiteral("funcCdsUpdateObjectReceiverMessage"),
                    OnFailure::toast},
                   plainFailure<CdsUpdateObjectReceiverMessage>());
}

Future<CdsUpdateObjectEmmMail> callCdsUpdateObjectEmmMailKrRead(const QString& address,
                                                                const StateReaderPtr& ref,
                                                                const UiContext& context,
                                                                const EmmMailProperty& mail) {
    // As with receiver messages, the caller sets the read mark in `mail` before the call; the flag
    // only says that this is the field to write.
    CdsUpdateObjectEmmMailRequest req;
    req.set_emmmailflag(kMessageUpdateRead);
    *req.mutable_property() = mail;
    return guarded(
        getClient(address, ref).funcCdsUpdateObjectEmmMail(req, deadline()),
        {address, ref, context, QStringLiteral("funcCdsUpdateObjectEmmMail"), OnFailure::toast},
        plainFailure<CdsUpdateObjectEmmMail>());
}

Future<XKrcGetDeviceInfo> callXKrcGetDeviceInfo(const QString& address, const StateReaderPtr& ref,
                                                const UiContext& context) {
    return guarded(
        getClient(address, ref).funcXKrcGetDeviceInfo({}, deadline()),
        {address, ref, context, QStringLiteral("funcXKrcGetDeviceInfo"), OnFailure::toast},
        [](const std::exception_ptr&) {
            // Model, version and serial are filled in on failure too. Check the result code before
            // storing them or using the serial to identify a device, or several unreachable tuners
            // would look like the same one.
            XKrcGetDeviceInfo r = failureReply<XKrcGetDeviceInfo>();
            r.set_model("dummy");
            r.set_version("0.0");
            r.set_serial("dummy-serial");
            return r;
        });
}

Future<XKrcX_SetCloudStorageAccountUserID> callXKrcX_SetCloudStorageAccountUserID(
    const QString& address, const StateReaderPtr& ref, const QString& userId) {
    XKrcX_SetCloudStorageAccountUserIDRequest req;
    // The text is passed on unchecked; an empty user ID is sent as such and not refused here.
    req.set_userid(utf8(userId));
    return guarded(getClient(address, ref).funcXKrcX_SetCloudStorageAccountUserID(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<XKrcX_SetCloudStorageAccountUserID>());
}

Future<XKrcX_GetCloudStorageAccountUserID> callXKrcX_GetCloudStorageAccountUserID(
    const QString& address, const StateReaderPtr& ref) {
    // Unlike the setter above, this does not tell an expired deadline from other failures.
    return guarded(getClient(address, ref).funcXKrcX_GetCloudStorageAccountUserID({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XKrcX_GetCloudStorageAccountUserID>());
}

Future<XKrcX_GetCloudStorageStorageQuota> callXKrcX_GetCloudStorageStorageQuota(
    const QString& address, const StateReaderPtr& ref) {
    // The quota fields stay at their defaults on failure, so a 0 must not be read as "no space"
    // before the result code is checked.
    return guarded(getClient(address, ref).funcXKrcX_GetCloudStorageStorageQuota({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XKrcX_GetCloudStorageStorageQuota>());
}

Future<XKrcX_GetCloudStorageDownloadQuota> callXKrcX_GetCloudStorageDownloadQuota(
    const QString& address, const StateReaderPtr& ref) {
    // Here, unlike for the storage quota, a caller can see from the code that the deadline ran
    // out.
    return guarded(getClient(address, ref).funcXKrcX_GetCloudStorageDownloadQuota({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<XKrcX_GetCloudStorageDownloadQuota>());
}

Future<XKrcX_GetXmppAccount> callXKrcX_GetXmppAccount(const QString& address,
                                                      const StateReaderPtr& ref) {
    return guarded(getClient(address, ref).funcXKrcX_GetXmppAccount({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<XKrcX_GetXmppAccount>());
}

Future<XKrcX_Test> callXKrcX_Test(const QString& address, const StateReaderPtr& ref,
                                  std::chrono::milliseconds wait) {
    // Sends the same test as callHealthCheck, but returns the reply itself and takes no part in
    // the performance counter. The caller sets the time limit.
    XKrcX_TestRequest req;
    req.set_testtype("health_check");
    return guarded(getClient(address, ref).funcXKrcX_Test(req, deadline(wait)),
                   {address, ref, UiContext(), {}, OnFailure::silent}, plainFailure<XKrcX_Test>());
}

Future<ResetAllOutcome> callXKrcX_ResetAll(const QString& address, const StateReaderPtr& ref,
                                           const UiContext& context) {
    XKrcX_ResetAllRequest req;
    req.set_tofactory(false);
    return guarded(getClient(address, ref)
                       .funcXKrcX_ResetAll(req, deadline(resetAllDeadline()))
                       .then([](const XKrcX_ResetAll& r) {
                           // true says that the tuner replied, even if the result code in `r`
                           // reports a failure. The fallback below sets false.
                           return ResetAllOutcome{r, true};
                       }),
                   {address, ref, context, QStringLiteral("funcXKrcX_ResetAll"), OnFailure::toast},
                   [](const std::exception_ptr& e) {
                       // If the reset outlasts its limit, the outcome is kDeadlineResultCode with
                       // false: the tuner may still be resetting, so this is not proof that
                       // nothing happened.
                       return ResetAllOutcome{failureReplyFor<XKrcX_ResetAll>(e), false};
                   });
}

Future<XKrcX_FormatDrive> callXKrcX_FormatDrive(const QString& address, const StateReaderPtr& ref,
                                                const UiContext& context,
                                                const QString& storageNumber) {
    XKrcX_FormatDriveRequest req;
    req.set_storagenumber(utf8(storageNumber));
    // Formatting has a limit of its own in place of the default. When it expires only the wait
    // ends; the tuner may still be at work on the drive.
    return guarded(
        getClient(address, ref).funcXKrcX_FormatDrive(req, deadline(kFormatDriveDeadline)),
        {address, ref, context, QStringLiteral("funcXKrcX_FormatDrive"), OnFailure::toast},
        deadlineAwareFailure<XKrcX_FormatDrive>());
}

Future<XKrcX_SetTunerSetting> callXKrcX_SetTunerSetting(const QString& address,
                                                        const StateReaderPtr& ref,
                                                        const UiContext& context,
                                                        bool onAttenuator) {
    XKrcX_SetTunerSettingRequest req;
    req.set_onattenuator(onAttenuator);
    // Both settings travel in one request, so each change of the attenuator also sends the power
    // supply as on. No parameter lets a caller send it as off.
    req.set_onpowersupply(true);
    return guarded(
        getClient(address, ref).funcXKrcX_SetTunerSetting(req, deadline()),
        {address, ref, context, QStringLiteral("funcXKrcX_SetTunerSetting"), OnFailure::toast},
        deadlineAwareFailure<XKrcX_SetTunerSetting>());
}

Future<XKrcX_GetOfdmTunerInfo> callXKrcX_GetOfdmTunerInfo(const QString& address,
                                                          const StateReaderPtr& ref) {
    return guarded(getClient(address, ref).funcXKrcX_GetOfdmTunerInfo({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<XKrcX_GetOfdmTunerInfo>());
}

Future<XKrcX_SetTuning> callXKrcX_SetTuning(const QString& address, WaveSource wave,
                                            qint64 frequencyMHz, const StateReaderPtr& ref) {
    XKrcX_SetTuningRequest req;
    req.set_broadcastwave(waveText(wave));
    // The frequency goes out as decimal text without a unit, so 557 becomes "557". It must already
    // be in MHz, as nothing is converted here.
    req.set_frequency(std::to_string(frequencyMHz));
    return guarded(getClient(address, ref).funcXKrcX_SetTuning(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<XKrcX_SetTuning>());
}

Future<XKrcX_StartChannelScan> callFuncXKrcX_StartChannelScan(const QString& address,
                                                              const StateReaderPtr& ref,
                                                              const UiContext& context,
                                                              WaveSource wave, int areaCode) {
    XKrcX_StartChannelScanRequest req;
    // Uses the same wave names as callXKrcX_SetTuning, so TR is sent as "tb" here too.
    req.set_broadcastwave(waveText(wave));
    req.set_range("");
    req.set_frequencylist("");
    req.set_transportstreamidlist("");
    req.set_scantype("initial");
    // Passed on without a range check; a wrong area code has to be caught by the caller or
    // answered by the tuner.
    req.set_areacode(areaCode);
    return guarded(
        getClient(address, ref).funcXKrcX_StartChannelScan(req, deadline()),
        {address, ref, context, QStringLiteral("funcXKrcX_StartChannelScan"), OnFailure::toast},
        plainFailure<XKrcX_StartChannelScan>());
}

Future<XKrcX_StopChannelScan> callXKrcX_StopChannelScan(const QString& address,
                                                        const StateReaderPtr& ref,
                                                        const UiContext& context, int scanId) {
    XKrcX_StopChannelScanRequest req;
    req.set_scanid(scanId);
    // Reports a failure with a toast, in contrast to the cancel call below, which takes no context
    // and stays silent.
    return guarded(
        getClient(address, ref).funcXKrcX_StopChannelScan(req, deadline()),
        {address, ref, context, QStringLiteral("funcXKrcX_StopChannelScan"), OnFailure::toast},
        plainFailure<XKrcX_StopChannelScan>());
}

Future<XKrcX_CancelChannelScan> callXKrcX_CancelChannelScan(const QString& address,
                                                            const StateReaderPtr& ref, int scanId) {
    XKrcX_CancelChannelScanRequest req;
    req.set_scanid(scanId);
    // A separate method of the tuner, not another name for stop. The caller learns of a failure
    // from the result code alone.
    return guarded(getClient(address, ref).funcXKrcX_CancelChannelScan(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XKrcX_CancelChannelScan>());
}

Future<XKrcX_UpdateFirmware> callXKrcX_UpdateFirmware(const QString& address,
                                                      const StateReaderPtr& ref,
                                                      const QString& firmwareUrl) {
    XKrcX_UpdateFirmwareRequest req;
    req.set_updatemode("immediately");
    req.set_firmwareurl(utf8(firmwareUrl));
    // Not guarded: a failed call rejects the returned future with the original error, and nothing
    // is logged or shown here. The caller must handle the error as well as the result code.
    return getClient(address, ref).funcXKrcX_UpdateFirmware(req, deadline());
}

Future<XSRGetScheduledRecordingItemList> callXSRGetScheduledRecordingItemList(
    const QString& address, const StateReaderPtr& ref, bool canRethrow) {
    // With canRethrow the caller must handle a failed future. Without it a failure gives an empty
    // list with kFailureResultCode, which looks like "nothing scheduled" to code that skips the
    // result code.
    return guarded(
        getClient(address, ref).funcXSRGetScheduledRecordingItemList({}, deadline()),
        {address, ref, UiContext(), {}, canRethrow ? OnFailure::rethrow : OnFailure::silent},
        plainFailure<XSRGetScheduledRecordingItemList>());
}

Future<XSRGetRecordState> callXSRGetRecordState(const QString& address, const StateReaderPtr& ref,
                                                bool canRethrow) {
    // canRethrow works as in the list call above: true passes the error on, false turns it into a
    // failure reply.
    return guarded(
        getClient(address, ref).funcXSRGetRecordState({}, deadline()),
        {address, ref, UiContext(), {}, canRethrow ? OnFailure::rethrow : OnFailure::silent},
        plainFailure<XSRGetRecordState>());
}

Future<XSRCreateRecordSchedule> callXSRCreateRecordSchedule(const QString& address,
                                                            const StateReaderPtr& ref,
                                                            X_ScheduledRecordingItem& item) {
    // Changes the caller's item and overwrites any length it held. The length counts UTF-8 bytes,
    // not characters: "番組" has two characters and gives 6. It must be set before the item is
    // copied into the request below.
    item.set_titlelength(static_cast<std::uint32_t>(item.title().size()));
    XSRCreateRecordScheduleRequest req;
    *req.mutable_item() = item;
    return guarded(getClient(address, ref).funcXSRCreateRecordSchedule(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XSRCreateRecordSchedule>());
}

Future<XSRDeleteRecordSchedule> callXSRDeleteRecordSchedule(const QString& address,
                                                            const StateReaderPtr& ref,
                                                            std::uint32_t id) {
    XSRDeleteRecordScheduleRequest req;
    // The parameter is matched as the state update ID, so pass that value of the schedule and not
    // some other number from the item.
    req.set_stateupdateid(id);
    return guarded(getClient(address, ref).funcXSRDeleteRecordSchedule(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XSRDeleteRecordSchedule>());
}

Future<XSRBGetOtrInfo> callXSRBGetOtrInfo(const QString& address, const StateReaderPtr& ref) {
    // While the reader reports unmounted, no call is made and the reply is ready at once. It has
    // the same code as a failed call, so callers cannot tell the two apart.
    if (!readerOf(ref).isMounted()) return makeReadyFuture(failureReply<XSRBGetOtrInfo>());
    return guarded(getClient(address, ref).funcXSRBGetOtrInfo({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   plainFailure<XSRBGetOtrInfo>());
}

Future<XSRBErrList> callXSRBErrList(const QString& address, const StateReaderPtr& ref) {
    // The same short cut as for the OTR info: no client is fetched from the pool while unmounted.
    if (!readerOf(ref).isMounted()) return makeReadyFuture(failureReply<XSRBErrList>());
    return guarded(getClient(address, ref).funcXSRBErrList({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent}, plainFailure<XSRBErrList>());
}

Future<GetRegisteredRemotePlayClientListResponse> callGetRegisteredRemotePlayClientList(
    const QString& address, const StateReaderPtr& ref, const QString& uuid) {
    GetRegisteredRemotePlayClientListRequest req;
    // mutable_client creates the nested message on first use, so the client is present in the
    // request even when the uuid is empty.
    req.mutable_client()->set_uuid(utf8(uuid));
    return guarded(getClient(address, ref).funcGetRegisteredRemotePlayClientList(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<GetRegisteredRemotePlayClientListResponse>());
}

Future<RegisterRemotePlayClientResponse> callRegisterRemotePlayClient(const QString& address,
                                                                      const StateReaderPtr& ref,
                                                                      const QString& deviceName,
                                                                      const QString& uuid) {
    RegisterRemotePlayClientRequest req;
    // The uuid is what the unregister call below sends to name the client; the device name goes
    // out only here. Keep the uuid, or this device cannot be unregistered through that call.
    req.mutable_client()->set_uuid(utf8(uuid));
    req.mutable_client()->set_devicename(utf8(deviceName));
    return guarded(getClient(address, ref).funcRegisterRemotePlayClient(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::silent},
                   deadlineAwareFailure<RegisterRemotePlayClientResponse>());
}

Future<UnregisterRemotePlayClientResponse> callUnregisterRemotePlayClient(const QString& address,
                                                                          const StateReaderPtr& ref,
                                                                          const QString& uuid) {
    UnregisterRemotePlayClientRequest req;
    req.mutable_client()->set_uuid(utf8(uuid));
    // The failure is logged because no context is taken and so no toast can appear; the caller
    // still gets a reply with kFailureResultCode.
    return guarded(getClient(address, ref).funcUnregisterRemotePlayClient(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::log},
                   plainFailure<UnregisterRemotePlayClientResponse>());
}

Future<GetRemoteFunctionOffResponse> callGetRemoteFunctionOff(const QString& address,
                                                              const StateReaderPtr& ref) {
    // The fallback holds nothing but the result code. Check it before reading the setting, or a
    // failed call looks like a setting at its default.
    return guarded(getClient(address, ref).funcGetRemoteFunctionOff({}, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::log},
                   plainFailure<GetRemoteFunctionOffResponse>());
}

Future<SetRemoteFunctionOffResponse> callSetRemoteFunctionOff(const QString& address,
                                                              const StateReaderPtr& ref, bool off) {
    SetRemoteFunctionOffRequest req;
    // The sense is inverted: true turns the remote function off, so a switch labelled "enabled"
    // has to pass its negated state.
    req.set_off(off);
    return guarded(getClient(address, ref).funcSetRemoteFunctionOff(req, deadline()),
                   {address, ref, UiContext(), {}, OnFailure::log},
                   plainFailure<SetRemoteFunctionOffResponse>());
}

}  // namespace korvane
