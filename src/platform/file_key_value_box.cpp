/*
 * Keeps string pairs in insertion order and, given a path, mirrors them to a JSON file. order_
 * lists the keys and values_ maps them to their values; both must hold the same keys, each once. A
 * change builds new versions of the two and passes them to commit(), so a failed write leaves
 * memory unchanged. load() fills them without writing.
 */
#include "platform/file_key_value_box.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "base/errors.h"

namespace platform {
namespace {

constexpr int kFormatVersion = 1;

}  // namespace

// Doesn't touch the file; stored content appears only after load().
FileKeyValueBox::FileKeyValueBox(QString name, QString filePath)
    : name_(std::move(name)), filePath_(std::move(filePath)) {}

void FileKeyValueBox::load() {
    // Cleared before anything can fail, so a load that throws leaves the box empty.
    order_.clear();
    values_.clear();
    if (filePath_.isEmpty() || !QFile::exists(filePath_)) return;
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        throw base::Error(
            QStringLiteral("Couldn't read box \"%1\": %2").arg(name_, file.errorString()));
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        throw base::Error(
            QStringLiteral("Box \"%1\" is damaged: %2").arg(name_, error.errorString()));
    }
    // Items that aren't a pair of strings are skipped; missing "entries" reads as an empty array.
    for (const auto& item : doc.object().value(QStringLiteral("entries")).toArray()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString()) {
            apply(pair.at(0).toString(), pair.at(1).toString());
        }
    }
}

std::optional<QString> FileKeyValueBox::get(const QString& key) const {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

BoxEntries FileKeyValueBox::entries() const {
    BoxEntries out;
    out.reserve(order_.size());
    for (const QString& key : order_) out.append({key, values_.value(key)});
    return out;
}

QCoro::Task<> FileKeyValueBox::put(QString key, QString value) {
    BoxEntries one;
    one.append(qMakePair(key, value));
    co_await putAll(std::move(one));
}

// The whole batch is one commit, so either all pairs are taken or none. With a and b held, putting
// b=2, c=3, c=4 keeps the order a, b, c and ends with b=2 and c=4.
QCoro::Task<> FileKeyValueBox::putAll(BoxEntries entries) {
    QStringList order = order_;
    QHash<QString, QString> values = values_;
    for (const auto& [key, value] : entries) {
        if (!values.contains(key)) order.append(key);
        values.insert(key, value);
    }
    commit(std::move(order), std::move(values));
    co_return;
}

QCoro::Task<> FileKeyValueBox::remove(QString key) {
    // Nothing is written for a missing key, so this succeeds even while writes fail.
    if (!values_.contains(key)) co_return;
    QStringList order = order_;
    QHash<QString, QString> values = values_;
    // One removal is enough, since a key is listed once.
    order.removeOne(key);
    values.remove(key);
    commit(std::move(order), std::move(values));
}

QCoro::Task<> FileKeyValueBox::clear() {
    commit({}, {});
    co_return;
}

QCoro::Task<> FileKeyValueBox::replaceAll(BoxEntries entries) {
    // Starts from nothing, so the order is that of the new entries and the old content goes in the
    // same write.
    QStringList order;
    QHash<QString, QString> values;
    for (const auto& [key, value] : entries) {
        if (!values.contains(key)) order.append(key);
        values.insert(key, value);
    }
    commit(std::move(order), std::move(values));
    co_return;
}

// A key repeated in the file keeps its first place and takes its last value.
void FileKeyValueBox::apply(const QString& key, const QString& value) {
    if (!values_.contains(key)) order_.append(key);
    values_.insert(key, value);
}

void FileKeyValueBox::commit(QStringList order, QHash<QString, QString> values) {
    // Disk first: memory changes only once the new content is safely written.
    persist(order, values);
    order_ = std::move(order);
    values_ = std::move(values);
}

void FileKeyValueBox::persist(const QStringList& order,
                              const QHash<QString, QString>& values) const {
    // Tested before the empty path, so that boxes in memory can fail too.
    if (failWrites_) throw base::Error(QStringLiteral("Couldn't write box \"%1\"").arg(name_));
    if (filePath_.isEmpty()) return;
    // An array of pairs keeps the order, which a QJsonObject would lose by sorting its keys: b=2
    // followed by a=1 is stored as [["b","2"],["a","1"]].
    QJsonArray entries;
    for (const QString& key : order) entries.append(QJsonArray{key, values.value(key)});
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion},
                           {QStringLiteral("entries"), entries}};
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        throw base::Error(
            QStringLiteral("Couldn't write box \"%1\": %2").arg(name_, file.errorString()));
    }
    // The result needs no check here, as QSaveFile remembers a write error and makes commit()
    // fail.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        throw base::Error(
            QStringLiteral("Couldn't write box \"%1\": %2").arg(name_, file.errorString()));
    }
}

}  // namespace platform
