/*
 * Opens named key-value boxes as JSON files and hands out the same object for a name that is
 * already open.
 */
#include "platform/desktop_key_value_boxes.h"

#include <QDir>

#include "base/errors.h"
#include "platform/file_key_value_box.h"

namespace platform {

DesktopKeyValueBoxes::DesktopKeyValueBoxes(QString folder) : folder_(std::move(folder)) {}

DesktopKeyValueBoxes::~DesktopKeyValueBoxes() = default;

QCoro::Task<std::shared_ptr<KeyValueBox>> DesktopKeyValueBoxes::open(QString name) {
    // The name becomes part of a file name, so it is checked before anything touches the disk.
    if (!isValidName(name)) throw base::ArgumentError(QStringLiteral("Not a box name: ") + name);
    if (auto it = open_.constFind(name); it != open_.constEnd()) co_return *it;
    if (!QDir().mkpath(folder_))
        throw base::Error(QStringLiteral("Couldn't create the box folder ") + folder_);
    auto box = std::make_shared<FileKeyValueBox>(
        name, folder_ + u'/' + name + QStringLiteral(".box.json"));
    box->load();
    // Stored only after load(), so a box whose loading throws is not kept and the next open()
    // starts afresh.
    open_.insert(name, box);
    co_return box;
}

}  // namespace platform
