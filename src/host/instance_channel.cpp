#include "host/instance_channel.h"

#include "core/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace korvane::host {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
// More than any request we know: a peer that sends it is not one of us.
constexpr qint64 kMaxRequestBytes = 64;

// A folder that only this user may enter: nobody else reaches a socket inside, whatever its
// own mode.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

InstanceChannel::InstanceChannel(const QString& dataDirectory, QObject* parent)
    : QObject(parent), _name(serverNameFor(dataDirectory)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::serverNameFor(const QString& dataDirectory) {
    // The folder need not exist yet: a clean absolute path, with the links resolved where
    // they can be, names it.
    QString path = QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) path = canonical;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    const QString name =
        QStringLiteral("korvane-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A bare name goes to the temporary folder; a unix socket path is limited to 107 bytes.
    if (!runtime.isEmpty() && QFile::encodeName(runtime).size() + name.size() + 6 < 100) {
        return runtime + QLatin1Char('/') + name + QStringLiteral(".sock");
    }
    return name;
}

bool InstanceChannel::poke(std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count()))) return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kMaxRequestBytes) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(timeout.count())))
            break;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer == kDone;
}

bool InstanceChannel::listen() {
    if (isListening()) return true;
    _server = std::make_unique<QLocalServer>();
    // Elsewhere than in a private folder Qt makes the socket private by binding it in a
    // private folder of its own and moving it out. That folder's removal can wait on the disk
    // (a discard, on some file systems) while the first frame waits for it; in the runtime
    // folder, which only this user may enter, the socket is bound in place and then made the
    // user's alone.
    const QFileInfo socketPath(_name);
    const bool inPrivateFolder = socketPath.isAbsolute() && isPrivateFolder(socketPath.path());
    if (!inPrivateFolder) _server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(_name);
    if (!_server->listen(_name)) {
        _server.reset();
        return false;
    }
    if (inPrivateFolder && ::chmod(QFile::encodeName(_server->fullServerName()).constData(),
                                   private_files::kFileMode) != 0) {
        _server.reset();
        QLocalServer::removeServer(_name);
        return false;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, &InstanceChannel::_onConnection);
    return true;
}

bool InstanceChannel::isListening() const { return _server && _server->isListening(); }

int InstanceChannel::connectionCount() const {
    return static_cast<int>(
        std::count_if(_open.begin(), _open.end(), [](const QPointer<QLocalSocket>& s) {
            return s && s->state() != QLocalSocket::UnconnectedState;
        }));
}

void InstanceChannel::_onConnection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        std::erase_if(_open, [](const QPointer<QLocalSocket>& s) {
            return !s || s->state() == QLocalSocket::UnconnectedState;
        });
        while (static_cast<int>(_open.size()) >= kMaxConnections) {
            if (QLocalSocket* oldest = _open.front()) oldest->abort();
            _open.pop_front();
        }
        _open.emplace_back(socket);
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(kIdleLimitMs, socket, [guarded] {
            if (guarded) guarded->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded) return;
            if (!guarded->canReadLine()) {
                if (guarded->bytesAvailable() > kMaxRequestBytes) guarded->abort();
                return;
            }
            const QByteArray line = guarded->readLine(kMaxRequestBytes);
            if (line == kRaise) {
                guarded->write(kDone);
                guarded->flush();
                emit raiseRequested();
            }
            guarded->disconnectFromServer();
        });
    }
}

}  // namespace korvane::host
