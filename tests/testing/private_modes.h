#pragma once

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace testing_support {

// The folder and whatever under it another account of the machine could read, write or
// enter: anything with a group or other permission bit (links are not followed).
inline QStringList openToOthers(const QString& root) {
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    QStringList out;
    const auto check = [&out, kOthers](const QFileInfo& info) {
        if (!info.isSymLink() && (info.permissions() & kOthers)) out.append(info.filePath());
    };
    check(QFileInfo(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        check(it.fileInfo());
    }
    return out;
}

}  // namespace testing_support
