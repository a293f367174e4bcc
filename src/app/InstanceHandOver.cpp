/*
 * Lets a second start of the program pass a file path to the running window over a local socket.
 * HandOverSocketPath picks the socket's location. SendHandOver writes the path as UTF-8 ending in
 * a NUL and waits for a reply line that starts with "ok". HandOverServer keeps each connection's
 * bytes in pending_ until the NUL arrives, then answers, disconnects and emits the path. A socket
 * leaves pending_ once its request is complete, once it grows too large, or when it disconnects,
 * and readFrom ignores any socket no longer there.
 */
#include "InstanceHandOver.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "UtilPaths.h"

namespace app {

namespace {

const char* const kSocketName = "vadoriv_vellumark.socket";
// A path longer than this is no path; the connection is dropped.
constexpr qsizetype kMaxRequest = 64 * 1024;

// A folder of the user's own that nobody else may enter: owned by us, a real folder (not a
// link), no access for group or others.
bool isPrivateFolder(const char* path) {
    struct stat st;
    // lstat, not stat, so a symbolic link to a folder fails the S_ISDIR test; the 077 mask covers
    // the group and other bits, so mode 0700 passes and 0755 does not.
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString HandOverSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder that passes isPrivateFolder is used; anything else falls
    // back to a per-uid folder in the temporary folder.
    if (runtime && *runtime == '/' && isPrivateFolder(runtime))
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QString::fromLatin1(kSocketName));
    const std::string folder = vmutil::SystemTempFolder() + "ZelVellumark-" + std::to_string(::getuid());
    // EEXIST is accepted because the folder may remain from an earlier run; the next check still
    // refuses it unless it is ours, a real folder and private.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!isPrivateFolder(folder.c_str())) return {};
    return QDir(QString::fromLocal8Bit(folder.c_str())).filePath(QString::fromLatin1(kSocketName));
}

QString FileArgument(const QStringList& arguments) {
    // Index 0 is the program name; e.g. {"prog", "-x", "a.pdf"} skips "-x" and returns a.pdf
    // resolved against the current folder.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.isEmpty() || a.startsWith(QLatin1Char('-'))) continue;
        return QFileInfo(a).absoluteFilePath();
    }
    return {};
}

bool SendHandOver(const QString& absolutePath, int timeoutMs) {
    const QString path = HandOverSocketPath();
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message = absolutePath.toUtf8();
    message.append('\0');
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    // The reply may come in pieces, so reading goes on until a newline; each wait may take up to
    // timeoutMs, so the total can exceed it.
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        answer += socket.readAll();
    }
    return answer.startsWith("ok");
}

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // UserAccessOption limits access to the socket file to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            pending_.insert(socket, {});
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                // Dropping the entry here keeps pending_ from holding a pointer that deleteLater
                // frees.
                pending_.remove(socket);
                socket->deleteLater();
            });
            // Data may already be waiting when the connection is taken, so it is read now rather
            // than on a later readyRead.
            readFrom(socket);
        }
    });
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::listen() {
    const QString path = HandOverSocketPath();
    if (path.isEmpty()) return false;
    // A leftover socket file would make listen fail, so it is removed first.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

QString HandOverServer::socketPath() const { return server_->fullServerName(); }

void HandOverServer::readFrom(QLocalSocket* socket) {
    if (!pending_.contains(socket)) return;
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf('\0');
    if (end < 0) {
        // Without a NUL the buffer only grows; past kMaxRequest the connection is dropped without
        // an answer.
        if (buffer.size() > kMaxRequest) {
            pending_.remove(socket);
            socket->abort();
        }
        return;
    }
    const QString path = QString::fromUtf8(buffer.left(end));
    pending_.remove(socket);
    // "ok" goes out before the path is checked, so a relative path is still acknowledged but never
    // emitted.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    // Only absolute paths are taken: a relative one would depend on this process's folder.
    if (path.isEmpty() || QDir::isAbsolutePath(path)) emit requestReceived(path);
}

} // namespace app
