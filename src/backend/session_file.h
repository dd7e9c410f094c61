#pragma once

#include <QString>

namespace backend {

// The file in which an instance keeps the secret that names its sign-in between runs: in the
// instance's own data folder, readable by this account alone.
class SessionFile final {
public:
    explicit SessionFile(QString path) : path_(std::move(path)) {}

    // The file of this instance (its XDG data location) for a backend folder, one per folder.
    [[nodiscard]] static QString defaultPathFor(const QString& backendFolder);

    [[nodiscard]] const QString& path() const { return path_; }
    // Empty when there is none.
    [[nodiscard]] QString load() const;
    // False when it could not be written (logged).
    bool store(const QString& secret) const;
    void clear() const;

private:
    QString path_;
};

}  // namespace backend
