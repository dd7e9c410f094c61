/*
 * Stores typed preferences as text in an INI file and turns the text back into the type its
 * section stands for. A read tries the sections in turn and decodes the first match. Each change
 * follows one path: copy all entries, edit the QSettings object in memory, then commit, which
 * either syncs to disk or restores the copy, reopens the file and throws. The QSettings object is
 * shared by all the methods and may be replaced during a commit, so no reference to it should be
 * kept across one.
 */
#include "platform/desktop_preferences_store.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include "base/errors.h"

namespace platform {
namespace {

// The position is the link between type and section: encode() and decode() use the same indexes as
// PreferenceValue's alternatives, so a qint64 (index 1) goes under "int". Reordering one without
// the others files values under the wrong type, and renaming a section hides what is already
// stored there.
constexpr const char* kSections[] = {"bool", "int", "double", "string", "stringList"};

QString sectionOf(const PreferenceValue& v) {
    return QString::fromLatin1(kSections[v.index()]);
}

QString encode(const PreferenceValue& v) {
    switch (v.index()) {
        case 0:
            return std::get<bool>(v) ? QStringLiteral("true") : QStringLiteral("false");
        case 1:
            return QString::number(std::get<qint64>(v));
        case 2:
            // 17 significant digits bring any finite double back exactly: 0.1 is written as
            // 0.10000000000000001 and reads as the same value.
            return QString::number(std::get<double>(v), 'g', 17);
        case 3:
            return std::get<QString>(v);
        default:
            // JSON keeps item borders and empty lists intact in a single string: the items a and
            // b,c become ["a","b,c"].
            return QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(std::get<QStringList>(v)))
                    .toJson(QJsonDocument::Compact));
    }
}

// Gives nullopt for text that does not fit the section, such as "1" under bool or "abc" under int,
// so a damaged entry reads like an absent one.
std::optional<PreferenceValue> decode(int section, const QString& text) {
    bool ok = false;
    switch (section) {
        case 0:
            if (text == QLatin1String("true")) return PreferenceValue(true);
            if (text == QLatin1String("false")) return PreferenceValue(false);
            return std::nullopt;
        case 1: {
            const qint64 n = text.toLongLong(&ok);
            return ok ? std::optional<PreferenceValue>(n) : std::nullopt;
        }
        case 2: {
            const double d = text.toDouble(&ok);
            return ok ? std::optional<PreferenceValue>(d) : std::nullopt;
        }
        case 3:
            return PreferenceValue(text);
        default: {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (!doc.isArray()) return std::nullopt;
            QStringList list;
            for (const auto& item : doc.array()) list.append(item.toString());
            return PreferenceValue(list);
        }
    }
}

QString pathOf(const QString& section, const QString& key) {
    return section + u'/' + key;
}

}  // namespace

DesktopPreferencesStore::DesktopPreferencesStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

DesktopPreferencesStore::~DesktopPreferencesStore() = default;

std::optional<PreferenceValue> DesktopPreferencesStore::value(const QString& key) const {
    for (int i = 0; i < int(std::size(kSections)); ++i) {
        const QString path = pathOf(QString::fromLatin1(kSections[i]), key);
        // The first section holding the key decides. If its text does not decode, later sections
        // are not tried.
        if (settings_->contains(path)) return decode(i, settings_->value(path).toString());
    }
    return std::nullopt;
}

QStringList DesktopPreferencesStore::keys() const {
    QStringList out;
    for (const char* section : kSections) {
        // Inside the group allKeys() leaves out the section name, so "bool/sound" comes back as
        // "sound". The group must end before the next one begins, or the two would nest.
        settings_->beginGroup(QString::fromLatin1(section));
        out += settings_->allKeys();
        settings_->endGroup();
    }
    // A file changed from outside may hold one key under two types.
    out.removeDuplicates();
    return out;
}

QCoro::Task<> DesktopPreferencesStore::setValue(QString key, PreferenceValue value) {
    if (key.isEmpty()) throw base::ArgumentError(QStringLiteral("A preference needs a key"));
    const Entries before = entries();
    // The new value may have another type. If "size" went from the int 5 to the string "5" and
    // int/size stayed, value() would still find the int first.
    removeEverywhere(key);
    settings_->setValue(pathOf(sectionOf(value), key), encode(value));
    commit(before);
    co_return;
}

QCoro::Task<> DesktopPreferencesStore::remove(QString key) {
    const Entries before = entries();
    removeEverywhere(key);
    commit(before);
    co_return;
}

QCoro::Task<> DesktopPreferencesStore::clear() {
    const Entries before = entries();
    settings_->clear();
    commit(before);
    co_return;
}

DesktopPreferencesStore::Entries DesktopPreferencesStore::entries() const {
    Entries out;
    for (const QString& path : settings_->allKeys()) out.insert(path, settings_->value(path));
    return out;
}

void DesktopPreferencesStore::removeEverywhere(const QString& key) {
    for (const char* section : kSections)
        settings_->remove(pathOf(QString::fromLatin1(section), key));
}

void DesktopPreferencesStore::commit(const Entries& before) {
    // A QSettings keeps its first error (a file it could not read or write) for good, so an
    // object already in error is judged by the file the write left instead.
    const bool stale = settings_->status() != QSettings::NoError;
    settings_->sync();
    const QFileInfo written(settings_->fileName());
    const bool ok = stale ? written.isFile() && written.isWritable()
                          : settings_->status() == QSettings::NoError;
    if (ok) {
        // The write worked, but this object would report its old error for good. A new one starts
        // without it, so the next commit can go by status() again.
        if (stale) {
            const QString file = settings_->fileName();
            settings_.reset();
            settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
        }
        return;
    }
    // What could not be written is not kept either: a read must never show a value (the app
    // lock on) that the next start would not find.
    // Then a fresh reader of what the disk holds; the failed one goes first, or the new one
    // would share its changes.
    const QString file = settings_->fileName();
    // QSettings also writes pending changes when it is destroyed. With the old entries back in
    // place, such a late write cannot bring the refused change to disk.
    settings_->clear();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        settings_->setValue(it.key(), it.value());
    settings_.reset();
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    throw base::Error(QStringLiteral("Couldn't write the preferences file ") + file);
}

}  // namespace platform
