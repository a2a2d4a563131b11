/*
 * Asks a tuner for the services of one wave and turns the ones worth listing into channel maps,
 * which are both saved and returned. The request goes out as a plan of tries, and a continuation
 * handles the reply once the tries have ended. There each service passes the filter, becomes a map
 * and is put into the database before the next is looked at. The map takes its key and play
 * address from the first resource entry kept for the service, so the resource step decides how a
 * channel is identified later.
 */
#include "store/channels/channel_list_loader.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/loader_retry.h"
#include "tuner/grpc_request.h"

#include <QDateTime>
#include <QUrl>
#include <QVariant>

namespace korvane::store {

using namespace dovur::v1;

namespace {

const QString kCategory = QStringLiteral("GRPC");

// Gives 0 for a scheme it does not know. The caller relies on that twice: as a sign that no port
// could be found, and as a value no real port equals, so the port is then written out.
int schemeDefaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http")) return 80;
    if (scheme == QLatin1String("https")) return 443;
    return 0;
}

// The tuner seen through the tunnel's local end: every address goes there.
void moveToTunnel(QUrl& url, const QUrl& tuner) {
    // An empty address stays empty. Setting a host on it would make an absent address look like a
    // present one.
    if (url.isEmpty()) return;
    url.setHost(tuner.host());
    // QUrl::port() is -1 when the tuner address names no port, and setting -1 clears the port the
    // url had.
    url.setPort(tuner.port());
}

QVariantList stringList(const google::protobuf::RepeatedPtrField<std::string>& list) {
    QVariantList out;
    for (const std::string& s : list) out.push_back(QString::fromStdString(s));
    return out;
}

}  // namespace

VideoSource convertToVideoSource(WaveSource wave) {
    switch (wave) {
        case WaveSource::TR:
            return VIDEO_SRC_TR;
        case WaveSource::BS:
            return VIDEO_SRC_BS;
        case WaveSource::CS:
            return VIDEO_SRC_CS;
    }
    // Reached just for a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a wave is added.
    return VIDEO_SRC_TR;
}

bool isListedChannel(const VideoBroadcastProp& service, bool withSubchannel) {
    const unsigned type = service.stream().krservicetype();
    if (type != 1 && type != 0xA5) return false;
    const unsigned network = service.stream().krnetworkid();
    if (network == 4 || network == 6 || network == 7) return true;
    // Number 11 leaves 1 and is listed, while 12 leaves 2 and is listed just when sub-channels are
    // wanted.
    return withSubchannel || service.directselectionnumber() % 10 == 1;
}

QList<QVariantMap> channelResourceEntries(const VideoBroadcastProp& service,
                                          const QString& address) {
    const QUrl tuner(address);
    // The address has to be a full URL with a scheme. QUrl reads a bare host as a path, which
    // leaves host() empty.
    const bool throughTunnel = tuner.host() == QLatin1String("127.0.0.1");
    QList<QVariantMap> out;
    for (const VideoBroadcastResProp& res : service.res()) {
        QUrl resUri(QString::fromStdString(res.resuri()));
        QUrl protocol(QString::fromStdString(res.protocolinfo()));
        if (throughTunnel) {
            moveToTunnel(resUri, tuner);
            moveToTunnel(protocol, tuner);
        }
        const QString uri = res.resuri().empty() ? QString() : resUri.toString();
        // This test comes before the entry is built, so a skipped resource cannot become the first
        // entry and supply the channel's key.
        if (uri.endsWith(QLatin1String("mpd"))) continue;
        QString target = protocol.path();
        // A path "/live/x.dtcp.ts" is cut at ".dtcp" and loses its leading slash, giving the
        // target "live/x". Any other path is kept whole, slash included.
        if (target.startsWith(QLatin1String("/live"))) {
            const int dtcp = target.indexOf(QLatin1String(".dtcp"));
            if (dtcp >= 0) target.truncate(dtcp);
            target.remove(0, 1);
        }
        QUrl live;
        // An empty protocolInfo yields neither scheme nor host, so the address falls back to http
        // on the tuner's own host.
        const QString scheme =
            protocol.scheme().isEmpty() ? QStringLiteral("http") : protocol.scheme();
        live.setScheme(scheme);
        live.setHost(protocol.host().isEmpty() ? tuner.host() : protocol.host());
        // An explicit port wins, then the scheme's default, then 8000 for a scheme without a known
        // default. With http and port 80 the port is left out of the text; with http and port 8080
        // it is written.
        int port = protocol.port(schemeDefaultPort(scheme));
        if (port <= 0) port = 8000;
        if (port != schemeDefaultPort(scheme)) live.setPort(port);
        live.setPath(QStringLiteral("/live/") + target);
        QVariantMap entry;
        entry.insert(QStringLiteral("duration"), qint64(0));
        entry.insert(QStringLiteral("protocolInfo"), live.toString());
        entry.insert(QStringLiteral("uri"), uri);
        entry.insert(QStringLiteral("target"), target);
        out.push_back(entry);
    }
    return out;
}

QVariantMap channelMapFromBroadcast(const VideoBroadcastProp& service, const QString& address) {
    const QList<QVariantMap> res = channelResourceEntries(service, address);
    const VideoKRStreamProp& stream = service.stream();
    const VideoEPGBaseProp& epg = service.epgbase();
    QVariantMap epgBase;
    epgBase.insert(QStringLiteral("dc_description"),
                   toHalfWidth(QString::fromStdString(epg.dcdescription())));
    epgBase.insert(QStringLiteral("arib_long_description"), stringList(epg.ariblongdescription()));
    epgBase.insert(QStringLiteral("referServiceId"), qint64(epg.referserviceid()));
    epgBase.insert(QStringLiteral("referEventId"), qint64(epg.refereventid()));
    QVariantList resList;
    for (const QVariantMap& r : res) resList.push_back(r);

    QVariantMap m;
    // The first kept entry names the channel, so the order of the tuner's resources matters. The
    // home live list compares this key to avoid adding a channel twice.
    m.insert(QStringLiteral("key"),
             res.isEmpty() ? QString() : res.first().value(QStringLiteral("target")).toString());
    // The number is stored as the tuner sends it; toWaveSource reads it back, with 2 for BS and 3
    // for CS.
    m.insert(QStringLiteral("source"), qint64(service.source()));
    m.insert(QStringLiteral("broadcaster_id"), qint64(service.broadcasterid()));
    m.insert(QStringLiteral("channel_id"), QString::number(service.directselectionnumber()));
    m.insert(QStringLiteral("branch_number"), qint64(service.branchnumber()));
    m.insert(QStringLiteral("channel_name"),
             toHalfWidth(QString::fromStdString(service.servicename())));
    m.insert(QStringLiteral("title"), toHalfWidth(QString::fromStdString(service.title())));
    m.insert(QStringLiteral("genre"), qint64(stream.krgenrecode()));
    m.insert(QStringLiteral("start_time"),
             KorvaneConverter::toJstDateTime(epg.scheduledstarttime()));
    m.insert(QStringLiteral("end_time"), KorvaneConverter::toJstDateTime(epg.scheduledendtime()));
    m.insert(QStringLiteral("epg_base"), epgBase);
    m.insert(QStringLiteral("res"), resList);
    m.insert(
        QStringLiteral("target_uri"),
        res.isEmpty() ? QString() : res.first().value(QStringLiteral("protocolInfo")).toString());
    m.insert(QStringLiteral("network_id"), qint64(stream.krnetworkid()));
    m.insert(QStringLiteral("service_id"), qint64(stream.krserviceid()));
    // The whole message travels inside the map, so values without a key of their own can still be
    // read from it.
    m.insert(QStringLiteral("origin"), QVariant::fromValue(service));
    m.insert(QStringLiteral("ts_id"), qint64(stream.krtsid()));
    // Base64 turns the raw image bytes into plain ASCII, which is why the Latin-1 conversion loses
    // nothing.
    m.insert(QStringLiteral("logo_image_base64"),
             QString::fromLatin1(QByteArray::fromStdString(service.logoimage()).toBase64()));
    m.insert(QStringLiteral("remocon_number"), qint64(service.remoconnumber()));
    m.insert(QStringLiteral("remote_prohibit"), qint64(service.krremoteprohibit()));
    return m;
}

Future<QList<QVariantMap>> fetchChannelList(const QString& address, const StateReaderPtr& ref,
                                            WaveSource wave, const UiContext& context,
                                            bool withSubchannel, bool throwException) {
    // Without an address or a state reader the result is an empty list at once, with no log entry
    // and no toast.
    if (address.isEmpty() || !ref) return makeReadyFuture(QList<QVariantMap>());
    VideoCondition condition;
    condition.set_source(convertToVideoSource(wave));
    condition.set_showsharedevent(true);
    PlayingBroadcastState* state = condition.mutable_stateinfo();
    state->set_ischange(true);
    state->set_serviceid(10);
    state->set_signalstrength(10);
    state->set_signallocked(10);
    state->set_tuned(10);
    state->set_aribcaprograminfoavailable(true);

    detail::TryPlan<VideoBroadcastProps> plan;
    plan.ref = ref;
    plan.client = getClientWithPort(address, ref->grpcPorts().channel, QStringLiteral("channel"));
    // The condition is captured by value because a try may run after this function has returned.
    // The deadline applies to each call, not to all tries together.
    plan.call = [condition](const DOVURClient& client) {
        return client.getVideoBroadcastProps(condition,
                                             CallOptions::withTimeout(kChannelListDeadline));
    };
    // A failed try is just logged here; the user is told once, after the last try.
    plan.onFailure = [address, wave](const std::exception_ptr& error, int) {
        Logger::e(
            QStringLiteral("[GRPC] %1 :fetchChannelList: <%2> %3 Err %4")
                .arg(address, toString(wave),
                     QDateTime::currentDateTime().toString(Qt::ISODateWithMs), errorText(error)),
            kCategory);
    };
    return detail::runTries(std::move(plan))
        .then([address, ref, context, withSubchannel, throwException](
                  const detail::TryOutcome<VideoBroadcastProps>& outcome) -> QList<QVariantMap> {
            QList<QVariantMap> list;
            if (!outcome.reply) {
                // An abandoned load ends quietly. A load that failed is logged and shown, yet
                // still gives an empty list even when throwException is set, since that flag
                // covers the saving step below.
                if (outcome.abandoned) return list;
                Logger::e(
                    QStringLiteral("fail %1, %2")
                        .arg(outcome.lastHealthy ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(outcome.tries),
                    kCategory);
                if (!context.isNull()) showException(context, ref, outcome.lastError, address);
                return list;
            }
            try {
                // The collection is opened with the first listed service, so a reply without one
                // leaves the database alone.
                std::optional<ChannelCollection> channels;
                for (const VideoBroadcastProp& service : outcome.reply->broadcastprops()) {
                    if (!isListedChannel(service, withSubchannel)) continue;
                    if (service.servicename().empty()) continue;
                    const QVariantMap map = channelMapFromBroadcast(service, address);
                    // The map joins the list before it is saved. If put() throws, the returned
                    // list still holds this channel but none after it.
                    list.push_back(map);
                    if (!channels) channels.emplace(DatabaseService::instance().database());
                    channels->put(Channel::fromMap(map));
                }
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                Logger::e(QStringLiteral("[GRPC] %1 :fetchChannelList: save failed: %2")
                              .arg(address, errorText(error)),
                          kCategory);
                if (!context.isNull())
                    showException(context, ref, error, address,
                                  QStringLiteral("getVideoBroadcastProps"));
                // Rethrows the caught error after it has been logged and shown. Without the flag,
                // the channels gathered so far are returned.
                if (throwException) throw;
            }
            return list;
        });
}

}  // namespace korvane::store
