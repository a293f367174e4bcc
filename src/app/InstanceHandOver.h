#pragma once
// Hand-over between two starts of the program: the running window listens on a local socket
// reachable by the user only; a second start sends it the absolute path of the file named on its
// command line (or nothing, to bring the window to the front) and ends.
//
// Message: the path in UTF-8 followed by one NUL byte (an empty path: just the NUL); the window
// answers "ok\n" once it has queued the request.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace app {

// The socket's path: in $XDG_RUNTIME_DIR when that is a folder of the user's own; otherwise in a
// folder "ZelVellumark-<uid>" of the temporary folder, created with mode 0700 and refused (empty
// result, no hand-over) when it exists but is not a private folder of the user.
QString HandOverSocketPath();

// The file argument of the window's command line (Qt's own options already removed): the first
// argument after the program name that is not an option, made absolute; empty when there is none.
QString FileArgument(const QStringList& arguments);

// Sends a request to the running window. True when it confirmed the request in time.
bool SendHandOver(const QString& absolutePath, int timeoutMs = 5000);

class HandOverServer : public QObject {
    Q_OBJECT
public:
    explicit HandOverServer(QObject* parent = nullptr);
    ~HandOverServer() override;
    // Starts listening (only the instance holding the single-instance lock calls this, so a socket
    // file already there is a leftover of a killed run and is replaced). False when impossible.
    bool listen();
    QString socketPath() const;

signals:
    // A request arrived: a file to open (absolute), or an empty path to come to the front.
    void requestReceived(const QString& path);

private:
    void readFrom(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};

} // namespace app
