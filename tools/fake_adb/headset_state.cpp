/*
 * Keeps the headset's state as one JSON object in a file. read_state parses the file whole, and
 * with_state_lock runs work while holding a sibling ".lock" file. update_state combines the two
 * into a locked read, change and write cycle. The write goes through QSaveFile, so readers see
 * either the old state or the new one.
 */
#include "headset_state.h"

#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>

#include <stdexcept>

namespace fake_adb {

QJsonObject read_state(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the state file " + file.toStdString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the state file " + file.toStdString() + " is not a JSON object: " +
                                 error.errorString().toStdString());
    return document.object();
}

void with_state_lock(const QString& file, const std::function<void()>& work)
{
    // QLockFile::lock() blocks until the lock is free; the lock is released when `lock` leaves
    // scope, also when `work` throws.
    QLockFile lock(file + ".lock");
    if (!lock.lock())
        throw std::runtime_error("cannot lock the state file " + file.toStdString());
    work();
}

void update_state(const QString& file, const std::function<void(QJsonObject&)>& change)
{
    with_state_lock(file, [&] {
        const QJsonObject before = read_state(file);
        QJsonObject state = before;
        change(state);
        // An unchanged state leaves the file untouched, so a call with nothing to add costs no
        // write.
        if (state == before)
            return;
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(QJsonDocument(state).toJson(QJsonDocument::Indented)) < 0 || !out.commit())
            throw std::runtime_error("cannot write the state file " + file.toStdString());
    });
}

std::filesystem::path state_path(const QString& file, const QJsonObject& state, const char* key)
{
    const std::filesystem::path path = state.value(key).toString().toStdU16String();
    // Empty and absolute paths come back as they are; e.g. "logs" under /tmp/h/state.json gives
    // /tmp/h/logs.
    if (path.empty() || path.is_absolute())
        return path;
    return std::filesystem::path(file.toStdU16String()).parent_path() / path;
}

}  // namespace fake_adb
