/*
 * Keeps one copy of the tool per user data directory, using a lock file and a local socket channel
 * named after that directory. The constructor tries to take the lock. A copy refused because
 * another holds the lock calls ask_first_to_raise, which connects to the channel, sends the raise
 * line and waits for the answer line. The copy that holds the lock calls serve, which listens on
 * the channel, runs the callback for each raise request and answers it. release closes the
 * listener and then frees the lock; the notice functions give the texts the user reads.
 */
#include "single_instance.h"

#include "Common/error_log.h"
#include "Common/messages.h"
#include "Data/utf8.h"
#include "lock_file.h"
#include "window_title.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace zarvo {
namespace {

constexpr const char* lock_file_name = ".zarvo_performance_tool.lock";
constexpr const char* raise_request = "raise\n";
constexpr const char* raised_answer = "raised\n";

QString to_qstring(const std::filesystem::path& path)
{
    return QString::fromStdString(path_to_utf8(path));
}

}  // namespace

QString SingleInstance::channel_name(const std::filesystem::path& user_dir)
{
    // Local socket names are short on some systems: a digest of the folder
    // stands for it.
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(to_qstring(user_dir)).toUtf8(), QCryptographicHash::Sha256);
    // The path is cleaned first, so spellings of one folder that differ only in redundant
    // separators or dot segments share a channel. SHA-256 gives 32 bytes, which is 64 hex digits;
    // the first 24 are kept, so every name is the fixed prefix plus 24 hex characters.
    return "zarvo_performance_tool-" + QString::fromLatin1(digest.toHex().left(24));
}

SingleInstance::SingleInstance(const std::filesystem::path& user_dir)
    : channel_(channel_name(user_dir)), path_(user_dir / lock_file_name), lock_(to_qstring(path_))
{
    const LockAttempt attempt = take_lock(lock_, path_);
    // Held means another running copy owns the lock, so this one is refused. Blocked means the
    // lock cannot be taken at all; the tool then runs and refuses no one.
    refused_ = attempt.outcome == LockAttempt::Outcome::Held;
    blocked_ = attempt.outcome == LockAttempt::Outcome::Blocked;
    if (blocked_)
        set_log_text("cannot take the instance lock " + path_to_utf8(path_) + ": " + attempt.reason +
                     "; a second copy of the tool will not be refused");
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::ask_first_to_raise(int timeout_ms) const
{
    // The running copy takes the lock before it listens: while it starts,
    // its channel may not be there yet.
    QLocalSocket socket;
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        socket.connectToServer(channel_);
        // Each attempt waits only for what is left of the overall deadline, so the connect retries
        // share one budget.
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(raise_request);
    // Writing and reading the answer each get a full timeout_ms of their own, apart from the
    // connect budget.
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    // The answer may arrive in pieces, so this waits until a whole line is buffered before
    // comparing it.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeout_ms))
            return false;
    }
    return socket.readLine() == raised_answer;
}

void SingleInstance::serve(std::function<void()> raise)
{
    if (refused_)
        return;
    server_ = std::make_unique<QLocalServer>();
    // Holding the lock, this copy is the only one: a channel left by a copy
    // that crashed is no one's.
    QLocalServer::removeServer(channel_);
    // UserAccessOption limits the channel to the same user account.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(channel_)) {
        set_log_text("cannot listen on " + channel_.toStdString() + " for a second copy's requests: " +
                     server_->errorString().toStdString());
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [server = server_.get(), raise = std::move(raise)] {
                         // One newConnection signal may stand for several pending connections, so
                         // all of them are taken. Each socket deletes itself once it is
                         // disconnected.
                         while (QLocalSocket* socket = server->nextPendingConnection()) {
                             QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                             QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, raise] {
                                 // A partial line waits for the next readyRead. A full line that
                                 // is not the raise request gets no answer, and the connection is
                                 // closed either way.
                                 if (!socket->canReadLine())
                                     return;
                                 if (socket->readLine() == raise_request) {
                                     raise();
                                     socket->write(raised_answer);
                                 }
                                 socket->disconnectFromServer();
                             });
                         }
                     });
}

void SingleInstance::release()
{
    // The server is closed first, so no request is accepted after the lock has been let go.
    server_.reset();
    lock_.unlock();
}

RefusalNotice already_running_notice()
{
    std::string title = _("ZARVO Performance Tool is already running");
    title.pop_back();  // no line feed in a window title
    return {title, _("ZARVO Performance Tool is already running for this account. Its window is brought to the "
                     "front where the system allows it: use that window, or close it before you start the tool "
                     "again.")};
}

RefusalNotice blocked_lock_notice(const std::filesystem::path& lock_path)
{
    return {window_title,
            filled_in(_("Cannot take the lock %1 that keeps a second copy of the tool from starting: a folder, or "
                        "a file that may not be changed, is in its place. Remove it (or make it writable), then "
                        "start the tool again. Until then a second copy of the tool is not refused."),
                      {path_to_utf8(lock_path)})};
}

}  // namespace zarvo
