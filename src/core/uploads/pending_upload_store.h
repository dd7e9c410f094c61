#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QLockFile;

// What an upload needs to be sent again after the process that started it is gone: one
// record per message in the program's data folder, with the picked file's path or a copy of
// the bytes. Written when an upload starts, removed once it succeeded. The folder's lock
// tells records of a process that still runs from those a killed or closed one left.
class PendingUploadStore final {
public:
    struct Record {
        QString messageId;
        QString chatId;
        QString uploaderUid;
        std::optional<QString> file;  // the picked file; bytes are kept beside the record
        QByteArray bytes;
    };

    explicit PendingUploadStore(QString folder);
    ~PendingUploadStore();
    PendingUploadStore(const PendingUploadStore&) = delete;
    PendingUploadStore& operator=(const PendingUploadStore&) = delete;

    // Best effort: an upload still runs when its record cannot be written.
    void save(const Record& record);
    void remove(const QString& messageId);
    // The records of processes that no longer run, now this process's own; none while
    // another running process holds the folder.
    [[nodiscard]] std::vector<Record> takeOver();

private:
    [[nodiscard]] bool holdFolder();

    const QString folder_;
    std::unique_ptr<QLockFile> lock_;
};
